// The 14-digit segment display of the revision-B boards, on chip register 0x0A: bit 1 chip
// select (active low), bit 3 write clock (data taken on the rising edge), bit 5 data. Its
// driver takes frames while selected: 1 0 0 and a 9-bit command, or 1 0 1, a 6-bit nibble
// address (two per position) and 8 segment bits per position from there on. Segment bytes are
// decoded back to the characters a person reads; a frame that fits neither form is counted as
// garbage and changes nothing.
#pragma once

#include <cstdint>
#include <string>

namespace vnsim {

class CSimSegmentDisplay {
public:
    static constexpr int kPositions = 14;
    static constexpr uint8_t kMarkerSegment = 0x10;
    // Commands the driver acts on (others are taken and ignored).
    enum : uint16_t { kCmdSystemOff = 0x00, kCmdSystemOn = 0x02, kCmdLcdOff = 0x04, kCmdLcdOn = 0x06 };

    CSimSegmentDisplay();

    // Every value written to register 0x0A, in order.
    void OnRegisterWrite(uint8_t value);

    // What a person sees: 14 characters, ' ' for a blank position, '?' for a segment pattern
    // that is no digit; all blank while the display is switched off.
    std::string Text() const;
    // Position whose marker segment is lit, -1 if none.
    int Marker() const;
    bool Lit() const { return m_systemOn && m_lcdOn; }
    uint8_t Segments(int position) const { return m_ram[position]; }
    uint64_t Frames() const { return m_frames; }
    uint64_t GarbageFrames() const { return m_garbage; }

private:
    void EndFrame();

    uint8_t m_last = 0xFF;
    bool m_selected = false;
    uint64_t m_bitsIn = 0;     // bits clocked into the current frame
    uint8_t m_bits[256 * 8];   // a frame longer than this is garbage anyway
    uint8_t m_ram[kPositions];
    bool m_systemOn = false;
    bool m_lcdOn = false;
    uint64_t m_frames = 0;
    uint64_t m_garbage = 0;
};

}  // namespace vnsim
