// The caller-ID message a line circuit sends to an ordinary telephone in the silence after the
// first ring, and the bits that carry it on the line.
//
// The message is a multiple-data message (type 0x80): the date and time of the call (MMDDhhmm),
// the caller's number or the reason there is none, the caller's name or the reason there is
// none, then a checksum that makes the sum of every byte zero (mod 256). On the line it follows
// the channel seizure (alternating bits, starting with a space) and the mark (ones); each byte
// goes as a start bit (space), its eight bits least significant first and a stop bit (mark).
// Bell 202 and ITU-T V.23 (the European timing) carry the same message at 1200 baud on
// different tones. Window-free.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

enum class CallerIdStandard { Off, Bell202, V23 };

// The setting's names: "bell202", "v23", "off". false for any other text (out unchanged).
bool ParseCallerIdStandard(const std::string& text, CallerIdStandard* out);
const char* CallerIdStandardName(CallerIdStandard standard);

// The modem's side of a standard: its tones and how long the preamble lasts.
struct CallerIdModem {
    double markHz;          // a one
    double spaceHz;         // a zero
    unsigned baud;
    unsigned seizureBits;   // alternating 0101...
    unsigned markBits;      // ones before the first byte
};
CallerIdModem CallerIdModemOf(CallerIdStandard standard);  // Off: the Bell 202 figures

// Parameter types and the reasons a number or a name is absent.
enum : uint8_t {
    kCallerIdMessageType = 0x80,
    kCallerIdParamDateTime = 0x01,
    kCallerIdParamNumber = 0x02,
    kCallerIdParamNumberAbsent = 0x04,
    kCallerIdParamName = 0x07,
    kCallerIdParamNameAbsent = 0x08,
    kCallerIdReasonPrivate = 'P',
    kCallerIdReasonUnavailable = 'O',
};
constexpr size_t kCallerIdNameMax = 15;    // what a caller-ID display shows of a name
constexpr size_t kCallerIdNumberMax = 20;  // the longest number the message carries

// Who calls, as the softphone tells it.
struct CallerIdentity {
    std::string number;   // a telephone number ('+' first allowed, then digits); else absent
    std::string name;     // UTF-8; shown as 7-bit text, cut to kCallerIdNameMax
    bool withheld = false;  // the caller withheld their identity: both absent as private
};

struct CallerIdTime {
    unsigned month, day, hour, minute;
};

// The number as the message carries it: '+' (only first) and digits, the visual separators of
// a dialled number (space, '-', '.', '(', ')') dropped; empty when the text is no telephone
// number or is too long.
std::string CallerIdNumber(const std::string& text);

// The whole message: type, length, parameters, checksum.
std::vector<uint8_t> CallerIdMessage(const CallerIdentity& caller, const CallerIdTime& when);

// The bits on the line for a message, preamble first (true = mark).
std::vector<bool> CallerIdBits(const std::vector<uint8_t>& message, CallerIdStandard standard);
