// The phone's text receiver as the tests speak it. A text travels as one frame - start 0x07,
// marker 0x04, the text, end 0x03 - one 7-bit character per four register writes (text data
// idle, strobe idle, the character's bits 0-3 on the odd bits of the data register, bits 4-6 on
// the odd bits of the strobe register with the strobe bit 7 rising). Reading back goes through
// the simulator's receiver model, the same decoder the simulated phone shows its texts with.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "ChipRegisters.h"
#include "SimParts.h"

typedef std::vector<std::pair<uint8_t, uint8_t>> RegisterWrites;  // (register, value) in order

inline RegisterWrites TextCharWrites(uint8_t c)
{
    uint8_t data = 0x55, strobe = 0xD5;
    for (int i = 0; i < 4; ++i)
        if (c & (1 << i)) data |= static_cast<uint8_t>(0x02 << (2 * i));
    for (int i = 0; i < 3; ++i)
        if (c & (0x10 << i)) strobe |= static_cast<uint8_t>(0x02 << (2 * i));
    return {{CHIP_TEXT_DATA, 0x55}, {CHIP_TEXT_STROBE, 0x55}, {CHIP_TEXT_DATA, data}, {CHIP_TEXT_STROBE, strobe}};
}

inline RegisterWrites TextFrameWrites(const std::string& text)
{
    RegisterWrites writes;
    for (char c : std::string("\x07\x04") + text + "\x03")
        for (const auto& w : TextCharWrites(static_cast<uint8_t>(c))) writes.push_back(w);
    return writes;
}

// The complete texts a run of register writes shows on the phone (other registers are ignored).
inline std::vector<std::string> DecodeTextFrames(const RegisterWrites& writes)
{
    vnsim::CSimTextReceiver receiver;
    for (const auto& w : writes) receiver.OnRegisterWrite(w.first, w.second);
    return std::vector<std::string>(receiver.Texts().begin(), receiver.Texts().end());
}
