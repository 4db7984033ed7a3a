// Register model of the Silicon Labs ProSLIC line circuit (Si321x family) as the phone's
// software sees it: 8-bit direct registers and 16-bit indirect registers with their reset
// values, interrupt status/enable with an active-low interrupt line, loop closure (hook),
// ring trip, DTMF decode, ringing, and the two tone oscillators.
#pragma once

#include <cstdint>
#include <string>

#include "CallerIdReceiver.h"

namespace vnsim {

// The telephone's bell as it sounded: the ringing linefeed switched on and off over time (the
// cadence is decoded from when it changed, on the simulator's clock).
struct BellInfo {
    uint64_t starts = 0;  // times the bell began to ring
    double on_ms = 0;     // the last ring, from its start to its end
    double off_ms = 0;    // the last silence between two rings
};

struct ToneInfo {
    bool on = false;   // either oscillator enabled
    double f1 = 0;     // Hz, from oscillator 1's coefficient
    double f2 = 0;     // Hz, from oscillator 2's coefficient
    double on_s = 0;   // active cadence of oscillator 1, seconds
    double off_s = 0;  // inactive cadence of oscillator 1, seconds
};

class CSimProSlic {
public:
    // Direct register numbers the model gives meaning to.
    enum : uint8_t {
        kRegId = 0,
        kRegPcmMode = 1,
        kRegAudioLoopback = 8,
        kRegPowerDown = 14,
        kRegIrqStatus1 = 18,
        kRegIrqStatus2 = 19,
        kRegIrqStatus3 = 20,
        kRegIrqEnable1 = 21,
        kRegIrqEnable2 = 22,
        kRegIrqEnable3 = 23,
        kRegDtmfDecode = 24,
        kRegOsc1Control = 32,
        kRegOsc2Control = 33,
        kRegRingOscControl = 34,
        kRegOsc1ActiveLo = 36,  // 36..39: osc 1 active lo/hi, inactive lo/hi
        kRegOsc2ActiveLo = 40,  // 40..43: the same for osc 2
        kRegFskData = 52,       // bit 0: the next FSK bit, loaded when oscillator 1's timer expires
        kRegLinefeed = 64,
        kRegLoopStatus = 68,
        kRegBatterySense = 82,
        kRegDcdcCal = 93,
        kRegCalibration1 = 96,
    };
    // Indirect register numbers of the tone oscillators and of oscillator 1's FSK: the
    // amplitude and frequency coefficient of a space (0) and of a mark (1).
    enum : uint8_t {
        kIndOsc1Coef = 13, kIndOsc1X = 14, kIndOsc2Coef = 16, kIndOsc2X = 17,
        kIndFskSpaceAmplitude = 99, kIndFskSpaceCoef = 100, kIndFskMarkAmplitude = 101, kIndFskMarkCoef = 102,
    };

    enum : uint8_t {
        kIrq2LoopClosure = 0x01,  // interrupt status 2: loop closure change (also the ring trip)
        kIrq3Dtmf = 0x01,         // interrupt status 3: a DTMF digit was decoded
        kDtmfValid = 0x10,        // direct 24: digit valid; low nibble = digit code
        kLoopClosed = 0x01,       // direct 68 bit 0: loop closed (off hook)
        kRingTrip = 0x02,         // direct 68 bit 1: ring trip detected
        kLinefeedOpen = 0,
        kLinefeedRinging = 4,
        kOscEnable = 0x04,        // oscillator control: oscillator on
        kOscTimers = 0x08,        // oscillator control: its active and inactive timers run
        kOscFskMode = 0x40,       // oscillator 1 control: FSK (the timers pace the bits)
        kIrq1Osc1Active = 0x01,   // interrupt status 1: oscillator 1's active timer expired
    };
    // In FSK mode oscillator 1's timers count at 24 kHz: 20 counts are one bit at 1200 baud.
    static const double kFskTimerHz;

    static const double kSampleRateHz;  // 8000

    CSimProSlic() { Reset(); }

    // Power-on reset (also what a glitch on the line circuit's supply does).
    void Reset();

    uint8_t ReadDirect(uint8_t reg);  // may change state (self-clearing calibration bits)
    void WriteDirect(uint8_t reg, uint8_t value);
    uint16_t ReadIndirect(uint8_t reg) const { return m_indirect[reg]; }
    void WriteIndirect(uint8_t reg, uint16_t value);

    // What a read would return, without its side effects (for inspection).
    uint8_t PeekDirect(uint8_t reg) const;
    // Sets a register from outside, bypassing the write semantics; the line state follows.
    void PokeDirect(uint8_t reg, uint8_t value);

    // The world side: the telephone set on the line.
    void SetOffHook(bool offHook);
    bool OffHook() const { return m_offHook; }
    // A hook flash: the handset down now and up again after ms, on the simulator's clock (so
    // the flash lasts what it says however late the program looks). false when it is not up.
    bool Flash(uint64_t ms);
    // Keys dialled one after the other, kDigitGapMs apart on the simulator's clock (the first
    // now), as a person dials them; false if one is not a key (then none is dialled).
    static constexpr uint64_t kDigitGapMs = 200;
    bool DialDtmfKeys(const std::string& keys);
    // Brings the line up to the simulator's clock (the end of a flash, the next key dialled);
    // the board does before the program reads anything of the line. What it changed:
    struct Changes {
        bool hook = false;
        std::string keys;
    };
    Changes CatchUp();
    // A DTMF key pressed on the telephone ('0'-'9', '*', '#', 'A'-'D'); false if not a key.
    bool DialDtmf(char key);
    static int DtmfCode(char key);  // the decoder's digit code, -1 if not a key

    // Derived state.
    bool InterruptAsserted() const;  // (status & enable) != 0 in any of the three pairs
    bool Ringing() const;
    BellInfo Bell() const { return m_bell; }
    ToneInfo Tone() const;
    static double CoefToHz(uint16_t coef);

    // Caller ID: what the display on the line made of the last FSK transmission (nullptr
    // before the first one), and how many transmissions there were.
    const CallerIdResult* CallerId();
    uint64_t CallerIdTransmissions() const { return m_fskTransmissions; }

private:
    void RaiseInterrupt(uint8_t statusReg, uint8_t bit);
    void UpdateLoop();  // re-evaluates loop closure after a hook or linefeed change
    void NoteBell();    // after any register change: the bell's cadence
    // FSK on oscillator 1: runs the timer up to the clock (each expiry ends a bit and loads the
    // next from the FSK data register), starts or ends a transmission as the control says.
    void CatchUpFsk();
    bool FskSelected() const;
    void StartFsk();
    void EndFsk();
    void NoteLine();    // the telephone lifted or the line unfed during a transmission
    FskSymbol Symbol(bool mark, double lengthUs) const;
    double TimerUs(uint8_t loReg) const;  // a timer's count in FSK mode, as microseconds

    uint8_t m_direct[256];
    uint16_t m_indirect[256];
    bool m_offHook = false;  // survives resets: it is the telephone, not the chip
    uint64_t m_flashEndUs = 0;  // a flash under way: when the handset comes up again
    std::string m_keysToDial;   // keys still to be dialled, the next at m_nextKeyUs
    uint64_t m_nextKeyUs = 0;
    bool m_loopClosed = false;
    BellInfo m_bell;
    bool m_bellOn = false;
    uint64_t m_bellChangedUs = 0;
    // FSK under way: the bit now on the line, since when, and when the timer ends it.
    bool m_fskOn = false;
    bool m_fskBit = false;
    double m_fskBitStartUs = 0;
    double m_fskBitEndUs = 0;  // infinity while the timer is zero: it never expires
    FskTransmission m_fsk;
    bool m_fskTooLong = false;
    bool m_hasCallerId = false;
    CallerIdResult m_callerId;
    uint64_t m_fskTransmissions = 0;
};

}  // namespace vnsim
