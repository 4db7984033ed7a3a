// The simulator's clock. Parts that work in time (a finger on a key, the EEPROM's write
// cycle) read it instead of counting the program's polls, so a program that polls too slowly
// or judges a part too early shows it.
//
// By default the clock is the process's monotonic clock (on Windows the performance counter,
// which every process reads alike). Tests inside one process may stop it
// and move it on by hand (for example from the pause hook of the code under test), so that
// time passes exactly when the program waits.
#pragma once

#include <cstdint>

namespace vnsim {

class SimClock {
public:
    // Microseconds since an arbitrary start.
    static uint64_t NowUs();
    // true: the clock stands still until Advance moves it; false: real time again.
    static void SetManual(bool manual);
    static void AdvanceUs(uint64_t us);
    static void AdvanceMs(uint64_t ms) { AdvanceUs(ms * 1000); }
};

}  // namespace vnsim
