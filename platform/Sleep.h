// Millisecond pause and a monotonic millisecond clock for the window-free code.
#pragma once
#include <cstdint>

void VnSleep(unsigned milliseconds);
uint64_t VnTickMs();

// Tests replace the pause (for example to count or skip the waits of a register sequence).
typedef void (*VnSleepHook)(unsigned milliseconds);
void VnSetSleepHook(VnSleepHook hook);
