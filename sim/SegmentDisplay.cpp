#include "SegmentDisplay.h"

#include <cstring>

namespace vnsim {

namespace {
enum : uint8_t { kSelectBit = 0x02, kClockBit = 0x08, kDataBit = 0x20 };
const int kHeaderBits = 3;
const int kCommandBits = 9;
const int kAddressBits = 6;
const int kSegmentBits = 8;

// Segment patterns of the digits as the board wires them.
const uint8_t kDigitSegments[10] = {0xAF, 0xA0, 0x6D, 0x4F, 0xC6, 0xCB, 0xEB, 0x8E, 0xEF, 0xCF};

char Character(uint8_t segments) {
    segments = static_cast<uint8_t>(segments & ~CSimSegmentDisplay::kMarkerSegment);
    if (segments == 0) return ' ';
    for (int d = 0; d < 10; ++d)
        if (kDigitSegments[d] == segments) return static_cast<char>('0' + d);
    return '?';
}
}  // namespace

CSimSegmentDisplay::CSimSegmentDisplay() { std::memset(m_ram, 0, sizeof m_ram); }

void CSimSegmentDisplay::OnRegisterWrite(uint8_t value) {
    const bool selected = (value & kSelectBit) == 0;
    if (selected && !m_selected) {
        m_bitsIn = 0;
    } else if (!selected && m_selected) {
        EndFrame();
    } else if (selected && (value & kClockBit) && !(m_last & kClockBit)) {
        if (m_bitsIn < sizeof m_bits) m_bits[m_bitsIn] = (value & kDataBit) ? 1 : 0;
        ++m_bitsIn;
    }
    m_selected = selected;
    m_last = value;
}

void CSimSegmentDisplay::EndFrame() {
    const uint64_t n = m_bitsIn;
    m_bitsIn = 0;
    if (n == 0) return;  // selected and released without a clock: not a frame
    ++m_frames;
    auto field = [this](int from, int count) {
        unsigned v = 0;
        for (int i = 0; i < count; ++i) v = (v << 1) | m_bits[from + i];
        return v;
    };
    if (n < kHeaderBits || n > sizeof m_bits || m_bits[0] != 1 || m_bits[1] != 0) {
        ++m_garbage;
        return;
    }
    if (m_bits[2] == 0) {
        if (n != kHeaderBits + kCommandBits) {
            ++m_garbage;
            return;
        }
        switch (field(kHeaderBits, kCommandBits)) {
        case kCmdSystemOff: m_systemOn = false; break;
        case kCmdSystemOn: m_systemOn = true; break;
        case kCmdLcdOff: m_lcdOn = false; break;
        case kCmdLcdOn: m_lcdOn = true; break;
        default: break;
        }
        return;
    }
    const uint64_t dataBits = n - kHeaderBits - kAddressBits;
    if (n < kHeaderBits + kAddressBits + kSegmentBits || dataBits % kSegmentBits != 0) {
        ++m_garbage;
        return;
    }
    const unsigned address = field(kHeaderBits, kAddressBits);
    const uint64_t count = dataBits / kSegmentBits;
    if (address % 2 != 0 || address / 2 + count > kPositions) {
        ++m_garbage;
        return;
    }
    for (uint64_t k = 0; k < count; ++k)
        m_ram[address / 2 + k] =
            static_cast<uint8_t>(field(static_cast<int>(kHeaderBits + kAddressBits + k * kSegmentBits), kSegmentBits));
}

std::string CSimSegmentDisplay::Text() const {
    std::string s(kPositions, ' ');
    if (!Lit()) return s;
    for (int i = 0; i < kPositions; ++i) s[i] = Character(m_ram[i]);
    return s;
}

int CSimSegmentDisplay::Marker() const {
    if (!Lit()) return -1;
    for (int i = 0; i < kPositions; ++i)
        if (m_ram[i] & kMarkerSegment) return i;
    return -1;
}

}  // namespace vnsim
