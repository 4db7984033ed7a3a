// A 93C46-type Microwire serial EEPROM in its 64 x 16-bit organisation, at the pin level: the
// board drives chip select (CS), clock (SK) and data in (DI) and samples data out (DO).
//
// While CS is high the part clocks DI in on each rising SK edge. Leading zeros are ignored; a 1
// is the start bit, then two opcode bits and six address bits, most significant first:
//   READ  10 aaaaaa        then one dummy 0 and the 16 data bits on DO, one per rising edge
//                          (further clocks continue with the next word)
//   WRITE 01 aaaaaa + 16 data bits; programming starts when CS falls
//   ERASE 11 aaaaaa        programming starts when CS falls
//   EWEN  00 11xxxx  /  EWDS 00 00xxxx  (write-enable latch; disabled at power-on)
//   ERAL  00 10xxxx  /  WRAL 00 01xxxx + 16 data bits
// Writes and erases only happen with the write-enable latch set. After programming starts the
// part is busy for its write cycle, measured on the clock (SimClock), whatever the bus does
// meanwhile: while selected, DO reads 0 (busy) and then 1 (ready), and the part ignores
// instructions until it is ready again. The cycle is 5 ms by default (the 93C46's typical
// write cycle; the part's data sheet allows up to 10 ms) and settable. Deselected, DO floats
// and reads 1 (the board's pull-up). Erased words read 0xFFFF. Power-on clears the
// write-enable latch; the words stay.
#pragma once

#include <cstdint>

namespace vnsim {

class CSimEeprom93C46 {
public:
    static constexpr int kWords = 64;
    static constexpr uint16_t kErased = 0xFFFF;
    static constexpr unsigned kDefaultWriteCycleMs = 5;
    static constexpr unsigned kMaxWriteCycleMs = 10;  // the longest a working part takes

    CSimEeprom93C46();

    // The levels the board drives onto the part's inputs.
    void SetPins(bool cs, bool sk, bool di);
    // The DO pin as the host samples it.
    bool ReadDataOut();
    // Power lost and back: write-enable latch off, nothing selected, no cycle running.
    void PowerCycle();

    uint16_t Word(int index) const;
    void SetWord(int index, uint16_t value);
    void Erase();
    // Length of the write cycle from now on (milliseconds; above kMaxWriteCycleMs the part is
    // beyond its data sheet, which is how tests model a failing part).
    void SetWriteCycleMs(unsigned ms) { m_cycleUs = static_cast<uint64_t>(ms) * 1000; }
    unsigned WriteCycleMs() const { return static_cast<unsigned>(m_cycleUs / 1000); }

    bool Busy() const;
    bool WriteEnabled() const { return m_writeEnabled; }
    // Words programmed since construction (writes, erases and ERAL/WRAL each count once).
    uint64_t Programs() const { return m_programs; }
    // Instructions refused: writes without the enable latch, anything started while busy.
    uint64_t Refused() const { return m_refused; }

private:
    enum Phase { kIdle, kOpcode, kData, kReading, kDone };
    void OnRisingEdge(bool di);
    void Decode();
    void StartProgramming();
    void Program(int index, uint16_t value);

    uint16_t m_words[kWords];
    uint64_t m_cycleUs = kDefaultWriteCycleMs * 1000;
    uint64_t m_busyUntilUs = 0;  // clock time at which the running cycle ends
    bool m_writeEnabled = false;
    bool m_cs = false;
    bool m_sk = false;
    bool m_do = true;

    Phase m_phase = kIdle;
    uint32_t m_shift = 0;    // bits collected after the start bit
    int m_bits = 0;
    int m_opcode = 0;        // 2 bits
    int m_address = 0;       // 6 bits
    uint16_t m_data = 0;     // data bits of WRITE / WRAL
    int m_pending = -1;      // programming to start at CS fall: 0 write, 1 erase, 2 eral, 3 wral
    uint16_t m_out = 0;      // word being shifted out
    int m_outBits = 0;

    uint64_t m_programs = 0;
    uint64_t m_refused = 0;
};

}  // namespace vnsim
