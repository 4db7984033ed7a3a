// Small parts on the USB controller's registers: the phone's text receiver (registers 0x0A
// and 0x0F), the buzzer (0x18 divider, 0x1A control) and the audio mixer of the device.
#pragma once

#include <cstdint>
#include <deque>
#include <string>

namespace vnsim {

// The text display's receiver. The host sends one 7-bit character per four register writes:
// register 0x0A carries character bits 0-3 on its odd bits 1, 3, 5, 7, register 0x0F bits 4-6
// on its odd bits 1, 3, 5; the character is taken when bit 7 of 0x0F rises. Characters form
// frames 0x07 0x04 <text> 0x03; every complete frame is one text shown on the display.
class CSimTextReceiver {
public:
    static constexpr size_t kMaxText = 1024;   // longer frames are cut (the display shows far less)
    static constexpr size_t kMaxTexts = 1000;  // history kept for readers; the oldest drop out

    void Reset();
    // Register writes as they reach the chip (only 0x0A and 0x0F matter).
    void OnRegisterWrite(uint8_t reg, uint8_t value);

    static uint8_t DecodeChar(uint8_t reg0a, uint8_t reg0f);

    const std::deque<std::string>& Texts() const { return m_texts; }
    std::string LastText() const { return m_texts.empty() ? std::string() : m_texts.back(); }
    uint64_t CharsReceived() const { return m_chars; }
    // When the last text was complete, on the simulator's clock (0: none yet).
    uint64_t LastTextUs() const { return m_lastTextUs; }

private:
    void OnChar(uint8_t c);

    enum State { kIdle, kGotStart, kInText };
    uint8_t m_reg0a = 0;
    uint8_t m_reg0f = 0;
    State m_state = kIdle;
    std::string m_current;
    std::deque<std::string> m_texts;
    uint64_t m_chars = 0;
    uint64_t m_lastTextUs = 0;
};

// The buzzer: control register 0x1A sounds it while bit 1 or bit 3 is set (3 and 9 are the
// values software writes to sound it, 1 and 0 silence it); the divider in 0x18 sets the pitch.
struct CSimBuzzer {
    static constexpr uint32_t kClockHz = 46875;
    static bool Sounding(uint8_t control) { return (control & 0x0A) != 0; }
    static uint32_t Hz(uint8_t divider) { return kClockHz / (divider + 1u); }
};

// The device's audio mixer: volumes 0..65535 and mute switches, plus whether a program has
// opened it (and which window it told us to notify about changes).
struct CSimMixer {
    uint32_t speakerVolume = 0xC000;
    uint32_t micVolume = 0xC000;
    bool speakerMute = false;
    bool micMute = false;
    bool open = false;
    uint64_t notifyWindow = 0;
    std::string openedName;
};

}  // namespace vnsim
