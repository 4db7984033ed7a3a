// A caller-ID display on the line: what it makes of the FSK the line circuit sent in the
// silence after a ring. It hears tones, not bits: each of the line circuit's bit periods
// arrives as a frequency and a length, and the display judges them as a real one would:
//  - the modem: two tones that are Bell 202's (mark 1200 Hz, space 2200 Hz) or V.23's (1300 Hz,
//    2100 Hz), each within 1.5 %, at 1200 baud within 1 %;
//  - the preamble: a channel seizure of at least kMinSeizureBits alternating bits, then a mark
//    of at least kMinMarkBits ones;
//  - each byte: a start bit (space), eight bits least significant first, a stop bit (mark);
//    at most kMaxMarksBetweenBytes marks between two bytes;
//  - the message: a multiple-data message (type 0x80) whose bytes, checksum included, add up to
//    zero; its date (MMDDhhmm), number or reason, name or reason;
//  - the moment: on hook, on a fed line, starting at least kMinGapAfterRingMs after a ring
//    ended and finished before the next ring.
// Anything else is no caller ID: the result names why. Window-free.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vnsim {

// One bit period as the line carried it.
struct FskSymbol {
    double hz;         // 0: silence (the oscillator's amplitude was zero)
    double lengthUs;
};

// One transmission: from the moment the line circuit went into FSK until it left it.
struct FskTransmission {
    std::vector<FskSymbol> symbols;
    bool offHook = false;          // the telephone was off hook at some time during it
    bool lineUnfed = false;        // the linefeed was open or ringing at some time during it
    bool rangBefore = false;       // a ring had ended before it started
    double msSinceRingEnded = 0;   // from that ring's end to the first symbol
};

struct CallerIdResult {
    std::string standard;  // "bell202" or "v23"
    std::string number;    // the digits, or "private" / "unavailable"
    std::string name;      // the name, or "private" / "unavailable"
    std::string date;      // MMDDhhmm
    std::string error;     // why it is no caller ID; empty when it is one
};

class CCallerIdReceiver {
public:
    static constexpr unsigned kMinSeizureBits = 250;
    static constexpr unsigned kMinMarkBits = 150;
    static constexpr unsigned kMaxMarksBetweenBytes = 10;
    static constexpr double kMinGapAfterRingMs = 500;

    static CallerIdResult Decode(const FskTransmission& transmission);
};

}  // namespace vnsim
