// A program that crashes on purpose, with the crash report installed: "read" reads through a
// null pointer two calls deep, "throw" ends with an exception nobody catches.
#include <windows.h>

#include <cstring>
#include <stdexcept>

#include "CrashReport.h"

namespace {
volatile int* volatile g_nowhere = nullptr;

__attribute__((noinline)) int ReadNowhere() { return *g_nowhere; }
__attribute__((noinline)) int CallsReadNowhere() { return ReadNowhere() + 1; }
}  // namespace

int main(int argc, char** argv)
{
    InstallCrashReport("CrashProbe");
    if (argc > 1 && strcmp(argv[1], "read") == 0) return CallsReadNowhere();
    if (argc > 1 && strcmp(argv[1], "throw") == 0) throw std::runtime_error("nobody catches this");
    return 0;
}
