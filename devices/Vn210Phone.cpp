#include "Vn210Phone.h"

#include <cstring>

#include "SlicRegisters.h"
#include "Vn440Phone.h"
#include "VnIpApi.h"

namespace {

const double kCadenceUnit = 0.125;   // the card counts cadences in whole eighths of a second
const int kTicksPerUnit = 1000;

// The card reports the digit 0 as its own event besides 0..9.
const LineEventKey kVn210Keys[] = {
    {0, PhoneDigitKey(0)}, {1, PhoneDigitKey(1)}, {2, PhoneDigitKey(2)}, {3, PhoneDigitKey(3)},
    {4, PhoneDigitKey(4)}, {5, PhoneDigitKey(5)}, {6, PhoneDigitKey(6)}, {7, PhoneDigitKey(7)},
    {8, PhoneDigitKey(8)}, {9, PhoneDigitKey(9)}, {VN210_EVENT_ZERO, PhoneDigitKey(0)},
    {VN210_EVENT_STAR, PHONE_KEY_STAR}, {VN210_EVENT_POUND, PHONE_KEY_HASH},
    {PHONE_EVENT_ON_HOOK, PHONE_KEY_ON_HOOK}, {PHONE_EVENT_OFF_HOOK, PHONE_KEY_OFF_HOOK},
};

WORD CadenceTicks(double seconds) { return (WORD)(Vn440Truncate16(seconds / kCadenceUnit) * kTicksPerUnit); }

}  // namespace

CVn210Phone::CVn210Phone() : m_bEchoControls(FALSE)
{
    char id[HARDWARE_ID_SIZE] = {0};
    if (GetHardwareId(id, sizeof id)) {
        id[sizeof id - 1] = '\0';  // a reply that fills the buffer is cut, not overrun
        if (std::strstr(id, VN210_ECHO_CONTROLS_SUBSYS))
            m_bEchoControls = TRUE;
    }
}

BOOL CVn210Phone::Open()
{
    CLockGuard lock(m_csLock);
    DrvWriteDirect(SLIC_INT_ENABLE_2, SLIC_INT2_HOOK);
    return TRUE;
}

BOOL CVn210Phone::PollEvent()
{
    CLockGuard lock(m_csLock);
    m_nEvent = PHONE_EVENT_NONE;
    DWORD code = (DWORD)PHONE_EVENT_NONE;
    int result = DrvGetEvent(&code);
    m_nEvent = (int)code;
    return result;
}

char CVn210Phone::GetKey()
{
    return LineCircuitKey(*this, kVn210Keys, sizeof kVn210Keys / sizeof kVn210Keys[0]);
}

BOOL CVn210Phone::Ring(BOOL on)
{
    CLockGuard lock(m_csLock);
    return DrvWriteDirect(SLIC_LINEFEED, on ? SLIC_LINEFEED_RINGING : SLIC_LINEFEED_FORWARD_ACTIVE);
}

BOOL CVn210Phone::IsOffHook()
{
    CLockGuard lock(m_csLock);
    return (DrvReadDirect(SLIC_LOOP_STATUS) & SLIC_LOOP_CLOSED) ? TRUE : FALSE;
}

BOOL CVn210Phone::HasOwnKeyTones() { return TRUE; }

BOOL CVn210Phone::NeedsEventThread() { return TRUE; }

BOOL CVn210Phone::EnableEchoCanceller(BOOL on) { return DrvEnableEcho(on); }
BOOL CVn210Phone::ResetEchoCanceller() { return DrvResetEcho(); }
BOOL CVn210Phone::EnableGainControl(BOOL on) { return DrvEnableGain(on); }
BOOL CVn210Phone::GetHardwareId(char* buffer, int size) { return DrvGetHardwareId(buffer, size); }

BOOL CVn210Phone::PlayTone(int type, BOOL on)
{
    CLockGuard lock(m_csLock);
    if (!on) {
        DrvWriteDirect(SLIC_OSC1_CONTROL, 0x00);
        return DrvWriteDirect(SLIC_OSC2_CONTROL, 0x00);
    }
    if (type < 0 || type >= TONE_TYPE_COUNT)
        return FALSE;
    // The call-progress tones as on the USB phones; the DTMF tones as short bursts, with
    // oscillator 1 kept in the continuous mode.
    const ToneDefinition& tone = ToneTable[type];
    const bool dtmf = type >= TONE_DTMF_FIRST;
    SetToneOscillators(tone.freq1, tone.freq2, dtmf ? DTMF_ON_SECONDS : tone.onSeconds, tone.offSeconds);
    DrvWriteDirect(SLIC_OSC1_CONTROL, SLIC_OSC_TONE_CONTINUOUS);
    return DrvWriteDirect(SLIC_OSC2_CONTROL, dtmf ? SLIC_OSC_TONE_DTMF : SLIC_OSC_TONE_CONTINUOUS);
}

BOOL CVn210Phone::SetToneOscillators(double freq1, double freq2, double onSeconds, double offSeconds)
{
    CLockGuard lock(m_csLock);
    Vn440WriteToneOscillators(freq1, freq2, CadenceTicks(onSeconds), CadenceTicks(offSeconds));
    return TRUE;
}

CallerIdOutcome CVn210Phone::SendCallerId(const std::vector<bool>& bits, const CallerIdModem& modem,
                                          const std::atomic<bool>* cancel, unsigned* slowestUs)
{
    return SendCallerIdOnSlic(m_csLock, bits, modem, cancel, slowestUs);
}
