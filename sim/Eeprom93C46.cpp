#include "Eeprom93C46.h"

#include "SimClock.h"

namespace vnsim {

namespace {
enum : int {
    kOpExtended = 0,  // EWEN / EWDS / ERAL / WRAL, told apart by the top address bits
    kOpWrite = 1,
    kOpRead = 2,
    kOpErase = 3,
};
enum : int { kExtEwds = 0, kExtWral = 1, kExtEral = 2, kExtEwen = 3 };
enum : int { kProgWrite, kProgErase, kProgEraseAll, kProgWriteAll };
const int kInstructionBits = 8;  // two opcode bits and six address bits after the start bit
const int kDataBits = 16;
}  // namespace

CSimEeprom93C46::CSimEeprom93C46() { Erase(); }

uint16_t CSimEeprom93C46::Word(int index) const {
    return (index >= 0 && index < kWords) ? m_words[index] : kErased;
}

void CSimEeprom93C46::SetWord(int index, uint16_t value) {
    if (index >= 0 && index < kWords) m_words[index] = value;
}

void CSimEeprom93C46::Erase() {
    for (uint16_t& w : m_words) w = kErased;
}

bool CSimEeprom93C46::Busy() const { return m_busyUntilUs != 0 && SimClock::NowUs() < m_busyUntilUs; }

void CSimEeprom93C46::PowerCycle() {
    m_writeEnabled = false;
    m_cs = m_sk = false;
    m_do = true;
    m_phase = kIdle;
    m_pending = -1;
    m_busyUntilUs = 0;
}

void CSimEeprom93C46::SetPins(bool cs, bool sk, bool di) {
    if (cs && !m_cs) {
        // Selected: wait for a start bit. A part that is still programming shows busy on DO.
        m_phase = kIdle;
        m_pending = -1;
    } else if (!cs && m_cs) {
        if (m_phase == kDone && m_pending >= 0) StartProgramming();
        m_phase = kIdle;
        m_pending = -1;
        m_do = true;
    }
    if (cs && sk && !m_sk) OnRisingEdge(di);
    m_cs = cs;
    m_sk = sk;
}

bool CSimEeprom93C46::ReadDataOut() {
    if (!m_cs) return true;  // floating, pulled up
    if (m_phase == kReading) return m_do;
    return !Busy();
}

void CSimEeprom93C46::OnRisingEdge(bool di) {
    switch (m_phase) {
    case kIdle:
        if (!di) return;  // leading zeros
        if (Busy()) {
            ++m_refused;
            m_phase = kDone;
            return;
        }
        m_phase = kOpcode;
        m_shift = 0;
        m_bits = 0;
        return;
    case kOpcode:
        m_shift = (m_shift << 1) | (di ? 1u : 0u);
        if (++m_bits == kInstructionBits) Decode();
        return;
    case kData:
        m_data = static_cast<uint16_t>((m_data << 1) | (di ? 1 : 0));
        if (++m_bits == kDataBits) m_phase = kDone;
        return;
    case kReading:
        m_do = (m_out & 0x8000) != 0;
        m_out = static_cast<uint16_t>(m_out << 1);
        if (++m_outBits == kDataBits) {
            // Clocking on reads the next word.
            m_address = (m_address + 1) % kWords;
            m_out = m_words[m_address];
            m_outBits = 0;
        }
        return;
    case kDone:
        return;
    }
}

void CSimEeprom93C46::Decode() {
    m_opcode = static_cast<int>(m_shift >> 6) & 3;
    m_address = static_cast<int>(m_shift & 0x3F);
    m_phase = kDone;
    switch (m_opcode) {
    case kOpRead:
        m_phase = kReading;
        m_out = m_words[m_address];
        m_outBits = 0;
        m_do = false;  // the dummy zero before the data
        break;
    case kOpWrite:
        m_phase = kData;
        m_bits = 0;
        m_data = 0;
        m_pending = kProgWrite;
        break;
    case kOpErase:
        m_pending = kProgErase;
        break;
    default:
        switch (m_address >> 4) {
        case kExtEwen: m_writeEnabled = true; break;
        case kExtEwds: m_writeEnabled = false; break;
        case kExtEral: m_pending = kProgEraseAll; break;
        case kExtWral:
            m_phase = kData;
            m_bits = 0;
            m_data = 0;
            m_pending = kProgWriteAll;
            break;
        }
        break;
    }
}

void CSimEeprom93C46::StartProgramming() {
    if (!m_writeEnabled) {
        ++m_refused;
        return;
    }
    switch (m_pending) {
    case kProgWrite: Program(m_address, m_data); break;
    case kProgErase: Program(m_address, kErased); break;
    case kProgEraseAll: for (uint16_t& w : m_words) w = kErased; break;
    case kProgWriteAll: for (uint16_t& w : m_words) w = m_data; break;
    }
    ++m_programs;
    m_busyUntilUs = SimClock::NowUs() + m_cycleUs;
}

void CSimEeprom93C46::Program(int index, uint16_t value) { m_words[index] = value; }

}  // namespace vnsim
