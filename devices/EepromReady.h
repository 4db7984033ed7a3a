// How long the program waits for a 93C46-type serial EEPROM to finish a write. The part
// programs the word on its own after the write instruction and shows ready on its data output
// when done; its data sheet gives a write cycle of up to 10 ms. The wait is bounded in time,
// not in reads, so a fast bus does not give up before a slow part is done, and a part that
// never gets ready ends the wait.
#pragma once

#include "Sleep.h"
#include "VnTypes.h"

enum : unsigned {
    EEPROM_WRITE_CYCLE_MAX_MS = 10,
    EEPROM_READY_WAIT_MS = 2 * EEPROM_WRITE_CYCLE_MAX_MS,  // the bound, with room for a busy host
    EEPROM_READY_PAUSE_MS = 1,                             // between two looks at the ready signal
};

// Looks at ready() until it is true (TRUE) or the bound has passed (FALSE). The bound is
// counted both on the clock and in pauses, whichever ends first, so a host whose pauses last
// longer than asked still looks at least once after the part's write cycle.
template <class ReadyFn>
BOOL WaitEepromReady(ReadyFn ready)
{
    const uint64_t start = VnTickMs();
    for (unsigned paused = 0;; paused += EEPROM_READY_PAUSE_MS) {
        if (ready()) return TRUE;
        if (paused >= EEPROM_READY_WAIT_MS || VnTickMs() - start >= EEPROM_READY_WAIT_MS) return FALSE;
        VnSleep(EEPROM_READY_PAUSE_MS);
    }
}
