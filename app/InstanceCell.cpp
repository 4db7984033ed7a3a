#include "InstanceCell.h"

namespace {
// The image marks this section shared: every process of the program sees the same bytes.
struct SharedSection {
    LONG volatile cell;
    BYTE unused[0x104 - sizeof(LONG)];
};
static_assert(sizeof(SharedSection) == 0x104, "shared section size");
__attribute__((section("SharedHa"), shared)) SharedSection g_shared = {0, {0}};
}  // namespace

LONG volatile* SharedInstanceCell() { return &g_shared.cell; }

HWND SharedMainWindow() { return (HWND)(LONG_PTR)g_shared.cell; }
