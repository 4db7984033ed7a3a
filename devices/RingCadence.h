// The telephone's ring cadence, and an output switched on and off in a cadence while it is
// wanted: the clients' phone sides (the SIP phone, the Skype bridge) keep the bell's with it and
// tell the ringer each change. Window-free, header only.
#pragma once

#include <cstdint>

// How long an output sounds, then is silent, round after round.
struct CadenceTimes {
    uint64_t onMs, offMs;
};

// The bell of an ordinary telephone: 2 s ringing, 4 s silence (the first silence carries caller ID).
constexpr CadenceTimes kBellCadence{2000, 4000};

// An output in a cadence; zero-initialised it is idle (a plain aggregate, so it can live in
// state that is cleared with memset).
struct OutputCadence {
    bool running;   // wanted (on its current half)
    bool on;
    uint64_t next;  // when the half ends

    // Whether the output must be told `on` now: wanted starts it sounding, not wanted stops it
    // (told only if it was sounding), and a half that is over gives way to the other.
    bool Update(const CadenceTimes& times, bool wanted, uint64_t nowMs)
    {
        if (wanted && !running) {
            running = on = true;
            next = nowMs + times.onMs;
            return true;
        }
        if (!wanted && running) {
            running = false;
            const bool wasOn = on;
            on = false;
            return wasOn;
        }
        if (running && next != 0 && nowMs >= next) {
            on = !on;
            next = nowMs + (on ? times.onMs : times.offMs);
            return true;
        }
        return false;
    }
};
