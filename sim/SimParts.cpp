#include "SimParts.h"

#include "SimClock.h"

namespace vnsim {

void CSimTextReceiver::Reset() {
    *this = CSimTextReceiver();
}

uint8_t CSimTextReceiver::DecodeChar(uint8_t reg0a, uint8_t reg0f) {
    uint8_t c = 0;
    for (int i = 0; i < 4; ++i)
        if (reg0a & (0x02 << (2 * i))) c |= static_cast<uint8_t>(1u << i);
    for (int i = 0; i < 3; ++i)
        if (reg0f & (0x02 << (2 * i))) c |= static_cast<uint8_t>(0x10u << i);
    return c;
}

void CSimTextReceiver::OnRegisterWrite(uint8_t reg, uint8_t value) {
    if (reg == 0x0A) {
        m_reg0a = value;
    } else if (reg == 0x0F) {
        const bool rising = !(m_reg0f & 0x80) && (value & 0x80);
        m_reg0f = value;
        if (rising) OnChar(DecodeChar(m_reg0a, m_reg0f));
    }
}

void CSimTextReceiver::OnChar(uint8_t c) {
    ++m_chars;
    if (c == 0x07) {  // a start always begins a new frame, even inside one
        m_state = kGotStart;
        m_current.clear();
        return;
    }
    switch (m_state) {
    case kIdle:
        break;
    case kGotStart:
        m_state = (c == 0x04) ? kInText : kIdle;
        break;
    case kInText:
        if (c == 0x03) {
            m_texts.push_back(m_current);
            m_lastTextUs = SimClock::NowUs();
            if (m_texts.size() > kMaxTexts) m_texts.pop_front();
            m_current.clear();
            m_state = kIdle;
        } else if (m_current.size() < kMaxText) {
            m_current += static_cast<char>(c);
        }
        break;
    }
}

}  // namespace vnsim
