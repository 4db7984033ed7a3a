#include "ProSlic.h"

#include "SimClock.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace vnsim {

const double CSimProSlic::kSampleRateHz = 8000.0;
const double CSimProSlic::kFskTimerHz = 24000.0;

namespace {

struct ResetValue {
    uint8_t reg;
    uint8_t value;
};

// Power-on values of the direct registers that do not reset to zero.
const ResetValue kDirectResetValues[] = {
    {0, 0x05},   // part number / revision
    {1, 0x28},   // PCM mode
    {8, 0x02},   // audio loopback: analog loopback on until software configures the part
    {10, 0x08},  // hybrid
    {11, 0x33},  // hybrid
    {14, 0x10},  // power-down: DC-DC converter off
    {65, 0x61},  // external bipolar transistor settings
    {66, 0x03},  // battery feed control
    {67, 0x1F},  // automatic/manual control
    {69, 0x0A},  // loop closure debounce
    {70, 0x0A},  // ring trip debounce
    {71, 0x01},  // loop current limit
    {72, 0x20},  // on-hook line voltage
    {73, 0x02},  // common mode voltage
    {74, 0x32},  // high battery voltage
    {75, 0x10},  // low battery voltage
    {92, 0xFF},  // DC-DC converter PWM period
    {93, 0x14},  // DC-DC converter switching delay / calibration
};

// A transmission the display stops listening to: about seven seconds of bits.
const size_t kMaxFskSymbols = 8192;

bool LinefeedFeeds(uint8_t linefeed) {
    // forward or reverse, active or on-hook transmission
    const uint8_t mode = linefeed & 0x07;
    return mode == 1 || mode == 2 || mode == 5 || mode == 6;
}

}  // namespace

void CSimProSlic::Reset() {
    if (m_fskOn) EndFsk();  // the line drops what was under way
    std::memset(m_direct, 0, sizeof m_direct);
    std::memset(m_indirect, 0, sizeof m_indirect);
    for (const ResetValue& r : kDirectResetValues) m_direct[r.reg] = r.value;
    m_loopClosed = false;
    UpdateLoop();
    NoteBell();
}

void CSimProSlic::NoteBell() {
    const bool on = Ringing();
    if (on == m_bellOn) return;
    const uint64_t now = SimClock::NowUs();
    const double ms = (now - m_bellChangedUs) / 1000.0;
    if (on) {
        if (m_bell.starts > 0) m_bell.off_ms = ms;
        ++m_bell.starts;
    } else {
        m_bell.on_ms = ms;
    }
    m_bellOn = on;
    m_bellChangedUs = now;
}

uint8_t CSimProSlic::PeekDirect(uint8_t reg) const {
    switch (reg) {
    case kRegDcdcCal:
        // Bit 7 starts the converter calibration; it completes at once and clears itself.
        return m_direct[reg] & 0x7F;
    case kRegCalibration1:
        // Calibration bits clear themselves when the calibrations are done (at once here).
        return 0;
    case kRegBatterySense:
        // Battery voltage: up (about -75 V) while the converter runs, low when powered down.
        return (m_direct[kRegPowerDown] & 0x10) ? 0x30 : 0xC8;
    default:
        return m_direct[reg];
    }
}

uint8_t CSimProSlic::ReadDirect(uint8_t reg) {
    CatchUpFsk();
    const uint8_t v = PeekDirect(reg);
    if (reg == kRegDcdcCal || reg == kRegCalibration1) m_direct[reg] = v;
    return v;
}

void CSimProSlic::WriteIndirect(uint8_t reg, uint16_t value) {
    CatchUpFsk();
    m_indirect[reg] = value;
}

void CSimProSlic::WriteDirect(uint8_t reg, uint8_t value) {
    CatchUpFsk();
    switch (reg) {
    case kRegIrqStatus1:
    case kRegIrqStatus2:
    case kRegIrqStatus3:
        m_direct[reg] &= static_cast<uint8_t>(~value);  // writing ones clears pending bits
        return;
    case kRegId:
    case kRegLoopStatus:
    case kRegDtmfDecode:
    case kRegBatterySense:
        return;  // read-only
    case kRegLinefeed:
        // The low three bits select the linefeed; the high ones report the state reached,
        // which follows at once.
        m_direct[reg] = static_cast<uint8_t>(((value & 0x07) << 4) | (value & 0x07));
        UpdateLoop();
        NoteBell();
        NoteLine();
        return;
    case kRegOsc1Control:
        m_direct[reg] = value;
        if (FskSelected() && !m_fskOn) StartFsk();
        else if (!FskSelected() && m_fskOn) EndFsk();
        return;
    default:
        m_direct[reg] = value;
        NoteBell();
        return;
    }
}

void CSimProSlic::PokeDirect(uint8_t reg, uint8_t value) {
    CatchUpFsk();
    m_direct[reg] = value;
    if (reg == kRegLinefeed) UpdateLoop();
    NoteBell();
    NoteLine();
    if (FskSelected() != m_fskOn) {
        if (m_fskOn) EndFsk();
        else StartFsk();
    }
}

void CSimProSlic::RaiseInterrupt(uint8_t statusReg, uint8_t bit) {
    // A pending bit is only latched while its interrupt is enabled.
    const uint8_t enableReg = static_cast<uint8_t>(statusReg + (kRegIrqEnable1 - kRegIrqStatus1));
    if (m_direct[enableReg] & bit) m_direct[statusReg] |= bit;
}

void CSimProSlic::UpdateLoop() {
    // Loop current flows only when the linefeed is not open.
    const bool fed = (m_direct[kRegLinefeed] & 0x07) != kLinefeedOpen;
    const bool closed = m_offHook && fed;
    uint8_t status = m_direct[kRegLoopStatus] & static_cast<uint8_t>(~(kLoopClosed | kRingTrip));
    if (closed) status |= kLoopClosed;
    if (closed && Ringing()) status |= kRingTrip;
    m_direct[kRegLoopStatus] = status;
    if (closed != m_loopClosed) {
        m_loopClosed = closed;
        RaiseInterrupt(kRegIrqStatus2, kIrq2LoopClosure);
    }
}

void CSimProSlic::SetOffHook(bool offHook) {
    CatchUpFsk();
    // Lifting the handset while the line rings closes the loop too: the ring trip, reported
    // through the same loop-closure interrupt.
    m_flashEndUs = 0;
    m_offHook = offHook;
    UpdateLoop();
    NoteLine();
}

bool CSimProSlic::Flash(uint64_t ms) {
    if (!m_offHook) return false;
    SetOffHook(false);
    m_flashEndUs = SimClock::NowUs() + ms * 1000;
    return true;
}

bool CSimProSlic::DialDtmfKeys(const std::string& keys) {
    if (keys.empty()) return false;
    for (char k : keys)
        if (DtmfCode(k) < 0) return false;
    DialDtmf(keys[0]);
    m_keysToDial = keys.substr(1);
    m_nextKeyUs = SimClock::NowUs() + kDigitGapMs * 1000;
    return true;
}

CSimProSlic::Changes CSimProSlic::CatchUp() {
    CatchUpFsk();
    Changes changes;
    const uint64_t now = SimClock::NowUs();
    // In the order they happened: a key dialled before the flash ended comes first.
    while (!m_keysToDial.empty() && now >= m_nextKeyUs && (m_flashEndUs == 0 || m_nextKeyUs <= m_flashEndUs)) {
        DialDtmf(m_keysToDial[0]);
        changes.keys += m_keysToDial[0];
        m_keysToDial.erase(0, 1);
        m_nextKeyUs += kDigitGapMs * 1000;
    }
    if (m_flashEndUs != 0 && now >= m_flashEndUs) {
        SetOffHook(true);
        changes.hook = true;
    }
    while (!m_keysToDial.empty() && now >= m_nextKeyUs) {
        DialDtmf(m_keysToDial[0]);
        changes.keys += m_keysToDial[0];
        m_keysToDial.erase(0, 1);
        m_nextKeyUs += kDigitGapMs * 1000;
    }
    return changes;
}

int CSimProSlic::DtmfCode(char key) {
    switch (key) {
    case '0': return 10;
    case '*': return 11;
    case '#': return 12;
    case 'A': case 'a': return 13;
    case 'B': case 'b': return 14;
    case 'C': case 'c': return 15;
    case 'D': case 'd': return 0;
    default:
        if (key >= '1' && key <= '9') return key - '0';
        return -1;
    }
}

bool CSimProSlic::DialDtmf(char key) {
    const int code = DtmfCode(key);
    if (code < 0) return false;
    m_direct[kRegDtmfDecode] = static_cast<uint8_t>(kDtmfValid | code);
    RaiseInterrupt(kRegIrqStatus3, kIrq3Dtmf);
    return true;
}

bool CSimProSlic::InterruptAsserted() const {
    for (int i = 0; i < 3; ++i)
        if (m_direct[kRegIrqStatus1 + i] & m_direct[kRegIrqEnable1 + i]) return true;
    return false;
}

bool CSimProSlic::Ringing() const {
    return (m_direct[kRegLinefeed] & 0x07) == kLinefeedRinging && m_direct[kRegRingOscControl] != 0;
}

double CSimProSlic::CoefToHz(uint16_t coef) {
    // coef = cos(2 pi f / fs) * 32768, read as a signed 16-bit value.
    double c = static_cast<int16_t>(coef) / 32768.0;
    if (c > 1) c = 1;
    if (c < -1) c = -1;
    const double pi = 3.14159265358979323846;
    const double hz = std::acos(c) * kSampleRateHz / (2 * pi);
    return std::round(hz);  // whole hertz: the truncated coefficient is within 0.1 Hz above ~300 Hz
}

ToneInfo CSimProSlic::Tone() const {
    ToneInfo t;
    // Oscillator 1 in FSK mode sends caller ID, no tone.
    t.on = ((m_direct[kRegOsc1Control] & kOscEnable) && !FskSelected()) || (m_direct[kRegOsc2Control] & kOscEnable);
    t.f1 = CoefToHz(m_indirect[kIndOsc1Coef]);
    t.f2 = CoefToHz(m_indirect[kIndOsc2Coef]);
    const unsigned onCount = m_direct[kRegOsc1ActiveLo] | (m_direct[kRegOsc1ActiveLo + 1] << 8);
    const unsigned offCount = m_direct[kRegOsc1ActiveLo + 2] | (m_direct[kRegOsc1ActiveLo + 3] << 8);
    t.on_s = onCount / kSampleRateHz;
    t.off_s = offCount / kSampleRateHz;
    return t;
}

// Caller ID ------------------------------------------------------------------------------

bool CSimProSlic::FskSelected() const {
    const uint8_t all = kOscEnable | kOscTimers | kOscFskMode;
    return (m_direct[kRegOsc1Control] & all) == all;
}

double CSimProSlic::TimerUs(uint8_t loReg) const {
    const unsigned count = m_direct[loReg] | (m_direct[loReg + 1] << 8);
    return count == 0 ? std::numeric_limits<double>::infinity() : count * 1e6 / kFskTimerHz;
}

FskSymbol CSimProSlic::Symbol(bool mark, double lengthUs) const {
    const uint16_t amplitude = m_indirect[mark ? kIndFskMarkAmplitude : kIndFskSpaceAmplitude];
    const uint16_t coef = m_indirect[mark ? kIndFskMarkCoef : kIndFskSpaceCoef];
    return {amplitude == 0 ? 0.0 : CoefToHz(coef), lengthUs};
}

void CSimProSlic::StartFsk() {
    const double now = static_cast<double>(SimClock::NowUs());
    m_fskOn = true;
    m_fskTooLong = false;
    m_fsk = FskTransmission();
    m_fsk.rangBefore = m_bell.starts > 0 && !m_bellOn;
    m_fsk.msSinceRingEnded = m_fsk.rangBefore ? (now - static_cast<double>(m_bellChangedUs)) / 1000.0 : 0;
    // The first bit is the data register's now; the inactive timer times it, the active timer
    // every bit after it.
    m_fskBit = (m_direct[kRegFskData] & 1) != 0;
    m_fskBitStartUs = now;
    m_fskBitEndUs = now + TimerUs(kRegOsc1ActiveLo + 2);
    NoteLine();
}

void CSimProSlic::CatchUpFsk() {
    if (!m_fskOn) return;
    const double now = static_cast<double>(SimClock::NowUs());
    const double period = TimerUs(kRegOsc1ActiveLo);
    while (now >= m_fskBitEndUs) {
        if (m_fsk.symbols.size() < kMaxFskSymbols) m_fsk.symbols.push_back(Symbol(m_fskBit, m_fskBitEndUs - m_fskBitStartUs));
        else m_fskTooLong = true;
        // The timer loads the bit the data register holds as it expires.
        m_fskBit = (m_direct[kRegFskData] & 1) != 0;
        m_fskBitStartUs = m_fskBitEndUs;
        m_fskBitEndUs += period;
        RaiseInterrupt(kRegIrqStatus1, kIrq1Osc1Active);
    }
}

void CSimProSlic::EndFsk() {
    CatchUpFsk();
    // The bit cut off by the end is not a bit: a display that has its message ignores it, one
    // that has not misses it.
    m_fskOn = false;
    ++m_fskTransmissions;
    m_hasCallerId = true;
    if (m_fskTooLong) {
        m_callerId = CallerIdResult();
        m_callerId.error = "too long";
    } else {
        m_callerId = CCallerIdReceiver::Decode(m_fsk);
    }
    m_fsk = FskTransmission();
}

void CSimProSlic::NoteLine() {
    if (!m_fskOn) return;
    if (m_offHook) m_fsk.offHook = true;
    if (!LinefeedFeeds(m_direct[kRegLinefeed])) m_fsk.lineUnfed = true;
}

const CallerIdResult* CSimProSlic::CallerId() {
    CatchUpFsk();
    return m_hasCallerId ? &m_callerId : nullptr;
}

}  // namespace vnsim
