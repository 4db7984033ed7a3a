#include "CallerIdReceiver.h"

#include <cmath>

namespace vnsim {

namespace {

struct Modem {
    const char* name;
    double markHz;
    double spaceHz;
};
const Modem kModems[] = {{"bell202", 1200, 2200}, {"v23", 1300, 2100}};
const double kToneTolerance = 0.015;
const double kBaud = 1200;
const double kRateTolerance = 0.01;

bool Near(double hz, double nominal) { return std::fabs(hz - nominal) <= nominal * kToneTolerance; }

CallerIdResult Failed(const char* why)
{
    CallerIdResult result;
    result.error = why;
    return result;
}

std::string Reason(const std::string& value)
{
    if (value == "P") return "private";
    if (value == "O") return "unavailable";
    return "unknown reason '" + value + "'";
}

// The bytes of the message from the bits after the preamble; false with why when the framing
// breaks.
bool Bytes(const std::vector<bool>& bits, size_t at, std::vector<uint8_t>* bytes, const char** why)
{
    // type, length, the parameters, the checksum: the length byte says how many there are
    size_t wanted = 2;
    while (bytes->size() < wanted) {
        unsigned marks = 0;
        while (at < bits.size() && bits[at]) {
            ++at;
            ++marks;
        }
        if (at >= bits.size()) {
            *why = "message cut short";
            return false;
        }
        if (!bytes->empty() && marks > CCallerIdReceiver::kMaxMarksBetweenBytes) {
            *why = "gap inside the message";
            return false;
        }
        if (at + 10 > bits.size()) {
            *why = "message cut short";
            return false;
        }
        uint8_t byte = 0;
        for (int i = 0; i < 8; ++i)
            if (bits[at + 1 + i]) byte = static_cast<uint8_t>(byte | (1 << i));
        if (!bits[at + 9]) {
            *why = "framing error (no stop bit)";
            return false;
        }
        at += 10;
        bytes->push_back(byte);
        if (bytes->size() == 2) wanted = 2 + static_cast<size_t>(byte) + 1;
    }
    return true;
}

}  // namespace

CallerIdResult CCallerIdReceiver::Decode(const FskTransmission& t)
{
    if (t.offHook) return Failed("sent while off hook");
    if (t.lineUnfed) return Failed("the line was not fed");
    if (!t.rangBefore) return Failed("not after a ring");
    if (t.msSinceRingEnded < kMinGapAfterRingMs) return Failed("too soon after the ring");
    if (t.symbols.empty()) return Failed("no signal");

    // The modem: every period at 1200 baud, two tones of one standard.
    const double bitUs = 1e6 / kBaud;
    const Modem* modem = nullptr;
    for (const FskSymbol& s : t.symbols) {
        if (std::fabs(s.lengthUs - bitUs) > bitUs * kRateTolerance) return Failed("not 1200 baud");
        if (s.hz == 0) return Failed("no signal");
    }
    for (const Modem& m : kModems) {
        bool all = true;
        for (const FskSymbol& s : t.symbols) all = all && (Near(s.hz, m.markHz) || Near(s.hz, m.spaceHz));
        if (all) modem = &m;
    }
    if (!modem) return Failed("not a caller-ID modem's tones");
    std::vector<bool> bits;
    for (const FskSymbol& s : t.symbols) bits.push_back(Near(s.hz, modem->markHz));

    // The preamble: alternating bits, then marks.
    size_t at = 1;
    while (at < bits.size() && bits[at] != bits[at - 1]) ++at;
    if (at < kMinSeizureBits) return Failed("no channel seizure");
    // The seizure's last bit may be a mark: it counts for the alternation, not for the mark.
    size_t marks = 0;
    while (at < bits.size() && bits[at]) {
        ++at;
        ++marks;
    }
    if (marks < kMinMarkBits) return Failed("no mark signal");

    std::vector<uint8_t> bytes;
    const char* why = nullptr;
    if (!Bytes(bits, at, &bytes, &why)) return Failed(why);
    uint8_t sum = 0;
    for (uint8_t b : bytes) sum = static_cast<uint8_t>(sum + b);
    if (sum != 0) return Failed("checksum error");
    if (bytes[0] != 0x80) return Failed("not a multiple-data message");

    CallerIdResult result;
    result.standard = modem->name;
    const size_t end = bytes.size() - 1;  // the checksum
    for (size_t p = 2; p < end;) {
        if (p + 2 > end || p + 2 + bytes[p + 1] > end) return Failed("parameter overruns the message");
        const uint8_t type = bytes[p];
        const std::string value(bytes.begin() + static_cast<long>(p) + 2,
                                bytes.begin() + static_cast<long>(p) + 2 + bytes[p + 1]);
        switch (type) {
        case 0x01: result.date = value; break;
        case 0x02: result.number = value; break;
        case 0x04: result.number = Reason(value); break;
        case 0x07: result.name = value; break;
        case 0x08: result.name = Reason(value); break;
        default: break;  // a display shows what it knows and passes over the rest
        }
        p += 2 + bytes[p + 1];
    }
    return result;
}

}  // namespace vnsim
