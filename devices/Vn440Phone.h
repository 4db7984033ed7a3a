// The first-generation USB phone: a 440 USB controller with a ProSLIC line circuit to which an
// ordinary analogue telephone is attached. The line circuit rings the telephone, reports its
// hook state, decodes the DTMF digits dialled on it and plays call-progress and DTMF tones.
// CVn440Phone is also the base of every later USB product with a line circuit: it adds the six
// line-circuit operations after the common ones.
#pragma once

#include <cstddef>

#include "PhoneDevice.h"
#include "TelephoneTone.h"

// One start value of the line circuit's indirect registers.
struct SlicIndirectDefault {
    uint32_t index;
    const char* name;  // the register's name in the ProSLIC register map
    uint32_t value;    // 16-bit value
};
extern const SlicIndirectDefault SlicIndirectDefaults[43];

// One tone of PlayTone: oscillator 1 and 2 frequencies, cadence, oscillator control value.
struct ToneDefinition {
    double freq1;
    double freq2;
    double onSeconds;
    double offSeconds;
    BYTE control;
};
enum {
    TONE_TYPE_COUNT = 22,
    TONE_DIAL = 0,
    TONE_BUSY = 1,
    TONE_RINGBACK = 2,
    TONE_CALL_WAITING = 3,  // 440 + 480 Hz, played for a moment as the call-waiting beep
    TONE_CONGESTION = 4,    // 480 + 620 Hz, 0.25 s on, 0.25 s off: the call did not get through
    TONE_DTMF_FIRST = 6,
};
extern const ToneDefinition ToneTable[TONE_TYPE_COUNT];
// The tone table's entry that sounds a tone by its meaning (-1 for None, which is no entry).
int ToneTableEntry(TelephoneTone tone);

// Event codes of this family in m_nEvent besides the hook events.
enum : int {
    VN440_EVENT_DIGIT_0 = 0,  // 0..9: DTMF digits (0 also for key D)
    VN440_EVENT_STAR = 11,
    VN440_EVENT_POUND = 12,
    VN440_EVENT_KEY_A = 13,   // 13, 14, 15: keys A, B, C (no key code)
};

// Truncates toward zero and keeps the low 16 bits, as the 16-bit registers take it; a value
// that is no number or lies far beyond any register value gives 0.
WORD Vn440Truncate16(double x);
// Programs the line circuit's two tone oscillators (frequencies in Hz) with one cadence for
// both, counted in whatever unit the device's line circuit counts (samples, or ticks).
void Vn440WriteToneOscillators(double freq1, double freq2, WORD onCount, WORD offCount);
// One oscillator's registers for a frequency: the coefficient cos(w) in Q15 and the start
// amplitude that gives a peak of 1/8 of full scale.
void Vn440OscillatorFor(double hz, WORD* coef, WORD* amplitude);

// Moves the line switch of the switch models (GPIO pin 0x08) and records its position.
BOOL Vn440SetLineSwitch(CPhoneDevice& device, BOOL on);

// Event code of a DTMF decode status (direct register 24): the digit, with the decoder's 10
// for digit 0 mapped to 0; PHONE_EVENT_NONE when the status holds no valid digit.
int Vn440DtmfEvent(BYTE decodeStatus);

// One row of a line-circuit family's key table: an event in m_nEvent and the key it gives.
struct LineEventKey {
    int event;
    BYTE keyCode;
};
// The key of `device`'s current event by its family's table, 0 for an event without one. The
// hook keys also stop the tone, and going off hook starts the dial tone where m_bDialTone asks.
char LineCircuitKey(CPhoneDevice& device, const LineEventKey* table, size_t rows);

class CVn440Phone : public CPhoneDevice {
public:
    explicit CVn440Phone(int echoCanceller);

    BOOL Open() override;
    BOOL PollEvent() override;
    char GetKey() override;
    BOOL Ring(BOOL on) override;
    BOOL IsOffHook() override;
    BOOL HasOwnKeyTones() override;
    BOOL PlayTone(int type, BOOL on) override;
    UINT StartTimer(CWnd* wnd, UINT id, UINT elapseMs) override;
    BOOL NeedsEventThread() override;
    BOOL ReadAuxInput() override;
    CallerIdOutcome SendCallerId(const std::vector<bool>& bits, const CallerIdModem& modem,
                                 const std::atomic<bool>* cancel, unsigned* slowestUs) override;

    // Line-circuit operations.
    virtual BOOL SetToneOscillators(double freq1, double freq2, double onSeconds, double offSeconds);
    virtual BOOL LoadIndirectDefaults();
    virtual BOOL CalibrateLineCircuit();
    virtual BOOL InitLineCircuit(BOOL echoCanceller);
    virtual BOOL PowerUpConverter();
    virtual BOOL CheckConverterLeakage();

    int echoCanceller;  // 1 for the echo-canceller model: selects the PCM mode

    // Upper bound of the re-reads in each converter wait of PowerUpConverter.
    enum { CONVERTER_WAIT_READS = 1000 };
    // Pause before re-checking a line circuit that looks reset, and before reading the hook
    // state after a hook interrupt (lets the loop settle).
    enum { SETTLE_MS = 50, LEAKAGE_WAIT_MS = 1000 };
};

// The same phone with a line switch (enable / disable the IP phone). Its open leaves the
// hardware alone, except that once the switch has been set it re-applies it.
class CVn440PhoneSwitch : public CVn440Phone {
public:
    explicit CVn440PhoneSwitch(int echoCanceller);

    BOOL Open() override;
    BOOL SetSwitch(BOOL on) override;
    BOOL HasSwitch() override;

    BOOL m_bSwitchSet = FALSE;  // SetSwitch has run: the opens re-apply m_bSwitch
};
