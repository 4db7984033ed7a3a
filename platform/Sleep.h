// Millisecond pause and a monotonic millisecond clock for the window-free code.
#pragma once
#include <cstdint>

void VnSleep(unsigned milliseconds);
uint64_t VnTickMs();

// A pause of microseconds that keeps the thread running: for waits shorter than the system's
// timer can time, such as the next bit of a modem. It gives the processor up to no thread: a
// yield to the scheduler (SwitchToThread, sched_yield) may run another thread for a whole time
// slice, lower priorities included, which is longer than the wait itself.
void VnSpinUs(unsigned microseconds);

// Tests replace the pause (for example to count or skip the waits of a register sequence).
typedef void (*VnSleepHook)(unsigned milliseconds);
void VnSetSleepHook(VnSleepHook hook);
// ... and the clock with it, so that a wait bounded in time counts the same time as its
// pauses (a test whose pauses take no time must not have the wall clock run out meanwhile).
typedef uint64_t (*VnTickHook)();
void VnSetTickHook(VnTickHook hook);

// ... and the short pause (for example to move a simulated part's clock on).
typedef void (*VnSpinHook)(unsigned microseconds);
void VnSetSpinHook(VnSpinHook hook);
