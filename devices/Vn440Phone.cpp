#include "Vn440Phone.h"

#include <cmath>

#include "Sleep.h"
#include "SlicRegisters.h"
#include "VnIpApi.h"

const SlicIndirectDefault SlicIndirectDefaults[43] = {
    {0, "DTMF_ROW_0_PEAK", 0x55C2},
    {1, "DTMF_ROW_1_PEAK", 0x51E6},
    {2, "DTMF_ROW2_PEAK", 0x4B85},
    {3, "DTMF_ROW3_PEAK", 0x4937},
    {4, "DTMF_COL1_PEAK", 0x3333},
    {5, "DTMF_FWD_TWIST", 0x0202},
    {6, "DTMF_RVS_TWIST", 0x0202},
    {7, "DTMF_ROW_RATIO_TRES", 0x0198},
    {8, "DTMF_COL_RATIO_TRES", 0x0198},
    {9, "DTMF_ROW_2ND_ARM", 0x0611},
    {10, "DTMF_COL_2ND_ARM", 0x0202},
    {11, "DTMF_PWR_MIN_TRES", 0x00E5},
    {12, "DTMF_OT_LIM_TRES", 0x0A1C},
    {13, "OSC1_COEF", 0x6D40},
    {14, "OSC1X", 0x0470},
    {15, "OSC1Y", 0x0000},
    {16, "OSC2_COEF", 0x4A80},
    {17, "OSC2X", 0x0830},
    {18, "OSC2Y", 0x0000},
    {19, "RING_V_OFF", 0x0000},
    {20, "RING_OSC", 0x7EF0},
    {21, "RING_X", 0x0185},
    {22, "RING_Y", 0x0000},
    {23, "PULSE_ENVEL", 0x2000},
    {24, "PULSE_X", 0x2000},
    {25, "PULSE_Y", 0x0000},
    {26, "RECV_DIGITAL_GAIN", 0x2000},
    {27, "XMIT_DIGITAL_GAIN", 0x4000},
    {28, "LOOP_CLOSE_TRES", 0x1000},
    {29, "RING_TRIP_TRES", 0x3600},
    {30, "COMMON_MIN_TRES", 0x1000},
    {31, "COMMON_MAX_TRES", 0x0200},
    {32, "PWR_ALARM_Q1Q2", 0x0550},
    {33, "PWR_ALARM_Q3Q4", 0x2600},
    {34, "PWR_ALARM_Q5Q6", 0x1B80},
    {35, "LOOP_CLOSURE_FILTER", 0x8000},
    {36, "RING_TRIP_FILTER", 0x0320},
    {37, "TERM_LP_POLE_Q1Q2", 0x0100},
    {38, "TERM_LP_POLE_Q3Q4", 0x0100},
    {39, "TERM_LP_POLE_Q5Q6", 0x0010},
    {40, "CM_BIAS_RINGING", 0x0C00},
    {41, "DCDC_MIN_V", 0x0C00},
    {42, "DCDC_XTRA", 0x1000},
};

const ToneDefinition ToneTable[TONE_TYPE_COUNT] = {
    {350, 440, 8, 0, SLIC_OSC_TONE_CONTINUOUS},       // dial tone
    {480, 620, 0.5, 0.5, SLIC_OSC_TONE_CONTINUOUS},   // busy
    {440, 480, 2, 4, SLIC_OSC_TONE_CONTINUOUS},       // ringback
    {440, 480, 1, 3, SLIC_OSC_TONE_CONTINUOUS},       // call progress
    {480, 620, 0.25, 0.25, SLIC_OSC_TONE_CONTINUOUS}, // call progress
    {480, 620, 0.3, 0.2, SLIC_OSC_TONE_CONTINUOUS},   // call progress
    {941, 1336, 0.2, 0, SLIC_OSC_TONE_DTMF},          // 0
    {697, 1209, 0.2, 0, SLIC_OSC_TONE_DTMF},          // 1
    {697, 1336, 0.2, 0, SLIC_OSC_TONE_DTMF},          // 2
    {697, 1477, 0.2, 0, SLIC_OSC_TONE_DTMF},          // 3
    {770, 1209, 0.2, 0, SLIC_OSC_TONE_DTMF},          // 4
    {770, 1336, 0.2, 0, SLIC_OSC_TONE_DTMF},          // 5
    {770, 1477, 0.2, 0, SLIC_OSC_TONE_DTMF},          // 6
    {852, 1209, 0.2, 0, SLIC_OSC_TONE_DTMF},          // 7
    {852, 1336, 0.2, 0, SLIC_OSC_TONE_DTMF},          // 8
    {852, 1477, 0.2, 0, SLIC_OSC_TONE_DTMF},          // 9
    {697, 1633, 0.2, 0, SLIC_OSC_TONE_DTMF},          // A
    {770, 1633, 0.2, 0, SLIC_OSC_TONE_DTMF},          // B
    {852, 1633, 0.2, 0, SLIC_OSC_TONE_DTMF},          // C
    {941, 1633, 0.2, 0, SLIC_OSC_TONE_DTMF},          // D
    {941, 1477, 0.2, 0, SLIC_OSC_TONE_DTMF},          // #
    {941, 1209, 0.2, 0, SLIC_OSC_TONE_DTMF},          // *
};

int ToneTableEntry(TelephoneTone tone)
{
    switch (tone) {
    case TelephoneTone::Dial: return TONE_DIAL;
    case TelephoneTone::Busy: return TONE_BUSY;
    case TelephoneTone::Ringback: return TONE_RINGBACK;
    case TelephoneTone::Congestion: return TONE_CONGESTION;
    case TelephoneTone::CallWaiting: return TONE_CALL_WAITING;
    case TelephoneTone::None: break;
    }
    return -1;
}

namespace {

const double kPi = 3.1415926535;
const double kSampleRate = 8000.0;  // the line circuit's sample clock

// Truncates toward zero and keeps the low 16 bits, as the 16-bit registers take it. Values
// that are no number or lie beyond any sensible register value give 0 instead of undefined
// behaviour.
WORD Truncate16(double x)
{
    if (!(x > -2147483648.0 && x < 2147483648.0))
        return 0;
    return (WORD)(uint32_t)(int32_t)x;
}

BYTE LowByte(WORD w) { return (BYTE)(w & 0xFF); }
BYTE HighByte(WORD w) { return (BYTE)(w >> 8); }

// Writes a table of direct registers in order; FALSE at the first failed write.
struct DirectWrite {
    BYTE reg;
    BYTE value;
};
template <size_t N>
BOOL WriteDirectSequence(const DirectWrite (&seq)[N])
{
    for (const DirectWrite& w : seq) {
        if (!DrvWriteDirect(w.reg, w.value))
            return FALSE;
    }
    return TRUE;
}

}  // namespace

CVn440Phone::CVn440Phone(int echoCancellerModel) : echoCanceller(echoCancellerModel) {}

BOOL CVn440Phone::Open()
{
    CLockGuard lock(m_csLock);
    // Reset the pins, then take the line circuit through reset into run with PCM configured.
    DrvSetReg(CHIP_GPIO_DATA, 0x00);
    DrvSetReg(CHIP_GPIO_ENABLE, CHIP_GPIO_ENABLE_INIT);
    DrvSetReg(CHIP_CONTROL, CHIP_CONTROL_RESET);
    DrvSetReg(CHIP_PCM_CONFIG, CHIP_PCM_CONFIG_VALUE);
    DrvSetReg(CHIP_CONTROL, CHIP_CONTROL_RUN);

    if (!InitLineCircuit(echoCanceller))
        return FALSE;

    // Hook interrupts (loop closure and ring trip) on, then the phone's pins.
    DrvWriteDirect(SLIC_INT_ENABLE_2, SLIC_INT2_HOOK);
    DrvSetGpio(GPIO_LINE_SWITCH, TRUE);
    DrvSetGpio(GPIO_PHONE_POWER, TRUE);
    return TRUE;
}

BOOL CVn440Phone::InitLineCircuit(BOOL echoCancellerModel)
{
    CLockGuard lock(m_csLock);
    // Ringing cadence in samples of the 8 kHz clock: 0x3E80 on (2 s), 0x7D00 off (4 s).
    static const DirectWrite kSetup[] = {
        {SLIC_AUTO_MANUAL_CONTROL, 0x1E}, {SLIC_RING_OSC_CONTROL, 0x18}, {SLIC_BAT_V_HIGH, 0x34},
        {SLIC_RING_ON_LO, 0x80},          {SLIC_RING_ON_HI, 0x3E},       {SLIC_RING_OFF_LO, 0x00},
        {SLIC_RING_OFF_HI, 0x7D},         {SLIC_AUDIO_LOOPBACK, 0x00},
    };
    if (!WriteDirectSequence(kSetup))
        return FALSE;
    if (LoadIndirectDefaults() != TRUE)
        return FALSE;
    if (!CalibrateLineCircuit())
        return FALSE;
    if (!DrvWriteIndirect(SLIC_IND_97, 0x0000))
        return FALSE;
    if (!DrvWriteDirect(SLIC_PCM_MODE, echoCancellerModel ? SLIC_PCM_MODE_ECHO_CANCELLER : SLIC_PCM_MODE_NORMAL))
        return FALSE;
    static const DirectWrite kPcmAndInterrupts[] = {
        {SLIC_PCM_TX_START_LO, 0x00},            {SLIC_PCM_TX_START_HI, 0x00},
        {SLIC_PCM_RX_START_LO, 0x00},            {SLIC_PCM_RX_START_HI, 0x00},
        {SLIC_AUDIO_LOOPBACK, 0x00},             {SLIC_INT_STATUS_1, SLIC_INT_CLEAR_ALL},
        {SLIC_INT_STATUS_2, SLIC_INT_CLEAR_ALL}, {SLIC_INT_STATUS_3, SLIC_INT_CLEAR_ALL},
        {SLIC_INT_ENABLE_1, 0x00},               {SLIC_INT_ENABLE_2, 0x02},
        {SLIC_INT_ENABLE_3, 0x01},
    };
    return WriteDirectSequence(kPcmAndInterrupts);
}

BOOL CVn440Phone::LoadIndirectDefaults()
{
    CLockGuard lock(m_csLock);
    for (int i = 0; i < SLIC_IND_DEFAULTS_COUNT; ++i) {
        if (!DrvWriteIndirect((BYTE)i, (WORD)SlicIndirectDefaults[i].value))
            return FALSE;
    }
    return TRUE;
}

BOOL CVn440Phone::CalibrateLineCircuit()
{
    CLockGuard lock(m_csLock);
    static const DirectWrite kConverter[] = {
        {SLIC_DCDC_PWM_PERIOD, 0xC8}, {SLIC_CALIBRATION_2, 0x00},    {SLIC_DCDC_SWITCH_DELAY, 0x19},
        {SLIC_POWER_DOWN, 0x00},      {SLIC_DCDC_SWITCH_DELAY, 0x99},
    };
    if (!WriteDirectSequence(kConverter))
        return FALSE;
    DrvReadDirect(SLIC_DCDC_SWITCH_DELAY);  // read back, not examined
    static const DirectWrite kCalibrate[] = {{SLIC_CALIBRATION_2, 0x00}, {SLIC_CALIBRATION_1, 0x78}};
    if (!WriteDirectSequence(kCalibrate))
        return FALSE;
    DrvReadDirect(SLIC_CALIBRATION_1);  // read back, not examined
    return DrvWriteDirect(SLIC_LINEFEED, SLIC_LINEFEED_FORWARD_ACTIVE);
}

BOOL CVn440Phone::PowerUpConverter()
{
    CLockGuard lock(m_csLock);
    int converter = (DrvReadDirect(SLIC_ID) & SLIC_ID_CONVERTER_MASK) >> SLIC_ID_CONVERTER_SHIFT;
    if (converter == 3) {
        DrvWriteDirect(SLIC_DCDC_PWM_PERIOD, 0x60);
        DrvWriteDirect(SLIC_DCDC_SWITCH_DELAY, 0x38);
    } else {
        DrvWriteDirect(SLIC_DCDC_SWITCH_DELAY, 0x19);
        DrvWriteDirect(SLIC_DCDC_PWM_PERIOD, 0xFF);
    }
    DrvWriteDirect(SLIC_POWER_DOWN, 0x00);

    BOOL ok = TRUE;
    // Battery voltage up: one read and up to CONVERTER_WAIT_READS re-reads.
    int reads = 0;
    while (DrvReadDirect(SLIC_VBAT_SENSE) < SLIC_VBAT_READY) {
        if (++reads > CONVERTER_WAIT_READS) {
            ok = FALSE;
            break;
        }
    }
    if (converter == 3)
        DrvWriteDirect(SLIC_DCDC_PWM_PERIOD, 0xE0);
    else
        DrvWriteDirect(SLIC_DCDC_SWITCH_DELAY, 0x99);
    // Converter calibration done.
    reads = 0;
    while (DrvReadDirect(SLIC_DCDC_SWITCH_DELAY) & SLIC_DCDC_CALIBRATING) {
        if (++reads > CONVERTER_WAIT_READS) {
            ok = FALSE;
            break;
        }
    }
    return ok;
}

BOOL CVn440Phone::CheckConverterLeakage()
{
    CLockGuard lock(m_csLock);
    DrvWriteDirect(SLIC_LINEFEED, SLIC_LINEFEED_OPEN);
    DrvWriteDirect(SLIC_POWER_DOWN, SLIC_POWER_DOWN_CONVERTER);
    VnSleep(LEAKAGE_WAIT_MS);
    return DrvReadDirect(SLIC_VBAT_SENSE) >= SLIC_VBAT_LEAKAGE_MIN ? TRUE : FALSE;
}

BOOL CVn440Phone::PollEvent()
{
    CLockGuard lock(m_csLock);

    // A configured line circuit never shows these reset values; after a glitch (power dip,
    // reset) it does. Look again after a pause so that a passing reading does not re-open.
    auto looksReset = [] {
        BYTE loopback = DrvReadDirect(SLIC_AUDIO_LOOPBACK);
        BYTE linefeed = DrvReadDirect(SLIC_LINEFEED);
        return loopback == SLIC_LOOPBACK_RESET_VALUE || linefeed == SLIC_LINEFEED_OPEN;
    };
    if (looksReset()) {
        VnSleep(SETTLE_MS);
        if (looksReset())
            Open();
    }

    m_nEvent = PHONE_EVENT_NONE;

    BYTE pins = 0;
    if (!DrvReadRegs(CHIP_GPIO_DATA, &pins, 1))
        return FALSE;
    if (pins & GPIO_SLIC_INT)
        return FALSE;  // interrupt line idle (active low)

    BYTE status2 = DrvReadDirect(SLIC_INT_STATUS_2);
    BYTE status3 = DrvReadDirect(SLIC_INT_STATUS_3);
    BYTE dtmf = 0;
    if (status2 & SLIC_INT2_HOOK)
        Ring(FALSE);  // the handset was lifted or put down: ringing stops first
    else if (status3 & SLIC_INT3_DTMF)
        dtmf = DrvReadDirect(SLIC_DTMF_DECODE);

    // Writing the pending bits back clears them; a failure leaves them for the next poll.
    if (!DrvWriteDirect(SLIC_INT_STATUS_2, status2))
        return FALSE;
    if (!DrvWriteDirect(SLIC_INT_STATUS_3, status3))
        return FALSE;

    if (status2 & SLIC_INT2_HOOK) {
        VnSleep(SETTLE_MS);
        m_nEvent = (DrvReadDirect(SLIC_LOOP_STATUS) & SLIC_LOOP_CLOSED) ? PHONE_EVENT_OFF_HOOK : PHONE_EVENT_ON_HOOK;
        return TRUE;
    }
    if ((status3 & SLIC_INT3_DTMF) && Vn440DtmfEvent(dtmf) != PHONE_EVENT_NONE) {
        m_nEvent = Vn440DtmfEvent(dtmf);
        return TRUE;
    }
    return FALSE;
}

int Vn440DtmfEvent(BYTE decodeStatus)
{
    if (!(decodeStatus & SLIC_DTMF_VALID))
        return PHONE_EVENT_NONE;
    int code = decodeStatus & SLIC_DTMF_DIGIT_MASK;
    return code == SLIC_DTMF_CODE_ZERO ? VN440_EVENT_DIGIT_0 : code;
}

namespace {
const LineEventKey kVn440Keys[] = {
    {0, PhoneDigitKey(0)}, {1, PhoneDigitKey(1)}, {2, PhoneDigitKey(2)}, {3, PhoneDigitKey(3)},
    {4, PhoneDigitKey(4)}, {5, PhoneDigitKey(5)}, {6, PhoneDigitKey(6)}, {7, PhoneDigitKey(7)},
    {8, PhoneDigitKey(8)}, {9, PhoneDigitKey(9)}, {VN440_EVENT_STAR, PHONE_KEY_STAR},
    {VN440_EVENT_POUND, PHONE_KEY_HASH}, {PHONE_EVENT_ON_HOOK, PHONE_KEY_ON_HOOK},
    {PHONE_EVENT_OFF_HOOK, PHONE_KEY_OFF_HOOK},
};
}  // namespace

char LineCircuitKey(CPhoneDevice& device, const LineEventKey* table, size_t rows)
{
    for (size_t i = 0; i < rows; ++i) {
        if (table[i].event != device.m_nEvent)
            continue;
        if (table[i].keyCode == PHONE_KEY_ON_HOOK)
            device.PlayTone(TONE_DIAL, FALSE);
        else if (table[i].keyCode == PHONE_KEY_OFF_HOOK)
            device.PlayTone(TONE_DIAL, device.m_bDialTone);
        return (char)table[i].keyCode;
    }
    return 0;
}

char CVn440Phone::GetKey()
{
    PlayTone(TONE_DIAL, FALSE);
    return LineCircuitKey(*this, kVn440Keys, sizeof kVn440Keys / sizeof kVn440Keys[0]);
}

BOOL CVn440Phone::Ring(BOOL on)
{
    CLockGuard lock(m_csLock);
    DrvWriteDirect(SLIC_RING_OSC_CONTROL, on ? SLIC_RING_OSC_ACTIVE : 0x00);
    return DrvWriteDirect(SLIC_LINEFEED, on ? SLIC_LINEFEED_RINGING : SLIC_LINEFEED_FORWARD_ACTIVE);
}

BOOL CVn440Phone::IsOffHook()
{
    CLockGuard lock(m_csLock);
    return (DrvReadDirect(SLIC_LOOP_STATUS) & SLIC_LOOP_CLOSED) ? TRUE : FALSE;
}

BOOL CVn440Phone::HasOwnKeyTones() { return TRUE; }

BOOL CVn440Phone::NeedsEventThread() { return TRUE; }

BOOL CVn440Phone::ReadAuxInput()
{
    CLockGuard lock(m_csLock);
    BYTE value = 0;
    DrvGetReg(CHIP_TEXT_STROBE, &value);
    return (value & CHIP_AUX_INPUT_BIT) ? TRUE : FALSE;
}

BOOL CVn440Phone::PlayTone(int type, BOOL on)
{
    CLockGuard lock(m_csLock);
    if (!on) {
        DrvWriteDirect(SLIC_OSC1_CONTROL, 0x00);
        return DrvWriteDirect(SLIC_OSC2_CONTROL, 0x00);
    }
    if (type < 0 || type >= TONE_TYPE_COUNT)
        return FALSE;
    const ToneDefinition& tone = ToneTable[type];
    SetToneOscillators(tone.freq1, tone.freq2, tone.onSeconds, tone.offSeconds);
    DrvWriteDirect(SLIC_OSC1_CONTROL, tone.control);
    return DrvWriteDirect(SLIC_OSC2_CONTROL, tone.control);
}

BOOL CVn440Phone::SetToneOscillators(double freq1, double freq2, double onSeconds, double offSeconds)
{
    CLockGuard lock(m_csLock);
    Vn440WriteToneOscillators(freq1, freq2, Truncate16(onSeconds * kSampleRate), Truncate16(offSeconds * kSampleRate));
    return TRUE;
}

WORD Vn440Truncate16(double x) { return Truncate16(x); }

void Vn440OscillatorFor(double hz, WORD* coef, WORD* amplitude)
{
    const double c = std::cos(2 * kPi * hz / kSampleRate);
    *coef = Truncate16(c * 32768);
    *amplitude = Truncate16(std::sqrt((1 - c) / (1 + c)) * 0.125 * 32767);
}

void Vn440WriteToneOscillators(double freq1, double freq2, WORD onCount, WORD offCount)
{
    // Each oscillator is a digital resonator.
    WORD coef1 = 0, x1 = 0, coef2 = 0, x2 = 0;
    Vn440OscillatorFor(freq1, &coef1, &x1);
    Vn440OscillatorFor(freq2, &coef2, &x2);

    DrvWriteIndirect(SLIC_IND_OSC1_COEF, coef1);
    DrvWriteIndirect(SLIC_IND_OSC1X, x1);
    DrvWriteIndirect(SLIC_IND_OSC1Y, 0);
    DrvWriteDirect(SLIC_OSC1_ON_LO, LowByte(onCount));
    DrvWriteDirect(SLIC_OSC1_ON_HI, HighByte(onCount));
    DrvWriteDirect(SLIC_OSC1_OFF_LO, LowByte(offCount));
    DrvWriteDirect(SLIC_OSC1_OFF_HI, HighByte(offCount));
    DrvWriteIndirect(SLIC_IND_OSC2_COEF, coef2);
    DrvWriteIndirect(SLIC_IND_OSC2X, x2);
    DrvWriteIndirect(SLIC_IND_OSC2Y, 0);
    DrvWriteDirect(SLIC_OSC2_ON_LO, LowByte(onCount));
    DrvWriteDirect(SLIC_OSC2_ON_HI, HighByte(onCount));
    DrvWriteDirect(SLIC_OSC2_OFF_LO, LowByte(offCount));
    DrvWriteDirect(SLIC_OSC2_OFF_HI, HighByte(offCount));
}

// CVn440PhoneSwitch ------------------------------------------------------------------------

CVn440PhoneSwitch::CVn440PhoneSwitch(int echoCancellerModel) : CVn440Phone(echoCancellerModel) {}

BOOL CVn440PhoneSwitch::Open()
{
    // Writes nothing until the switch has been set; from then on an open (after a resume, when
    // the board came up with its pins as inputs) puts the switch back where the person left it.
    if (m_bSwitchSet)
        Vn440SetLineSwitch(*this, m_bSwitch);
    return TRUE;
}

BOOL CVn440PhoneSwitch::SetSwitch(BOOL on)
{
    m_bSwitchSet = TRUE;
    return Vn440SetLineSwitch(*this, on);
}

BOOL Vn440SetLineSwitch(CPhoneDevice& device, BOOL on)
{
    CLockGuard lock(device.m_csLock);
    // The state follows the pin: a phone that did not take the change keeps the side it is on.
    if (!DrvSetGpio(GPIO_LINE_SWITCH, on)) return FALSE;
    device.m_bSwitch = on;
    return TRUE;
}

BOOL CVn440PhoneSwitch::HasSwitch() { return TRUE; }

CallerIdOutcome CVn440Phone::SendCallerId(const std::vector<bool>& bits, const CallerIdModem& modem,
                                          const std::atomic<bool>* cancel, unsigned* slowestUs)
{
    return SendCallerIdOnSlic(m_csLock, bits, modem, cancel, slowestUs);
}
