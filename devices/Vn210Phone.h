// The PCI card (pseudo product ID 1): an ordinary analogue telephone on a ProSLIC line
// circuit. The card's driver decodes the line and hands over events (op 7): the DTMF digits
// dialled on the telephone and its hook changes. The program rings the telephone through the
// linefeed, plays call-progress and DTMF tones on the two tone oscillators, and switches the
// card's echo canceller and gain control (ops 48..50). Cards whose hardware ID names
// subsystem 0003 offer the echo-canceller reset and the gain control to the user.
#pragma once

#include "PhoneDevice.h"

// Event codes of the card in m_nEvent besides the hook events (0..9 are digits).
enum : int {
    VN210_EVENT_ZERO = 10,  // the line circuit reports the digit 0 as 10
    VN210_EVENT_STAR = 11,
    VN210_EVENT_POUND = 12,
};

// The text in the hardware ID of cards with the echo-canceller reset and gain control
// (compared case-sensitively).
#define VN210_ECHO_CONTROLS_SUBSYS "SUBSYS_0003"

class CVn210Phone : public CPhoneDevice {
public:
    CVn210Phone();

    BOOL Open() override;
    BOOL PollEvent() override;
    char GetKey() override;
    BOOL Ring(BOOL on) override;
    BOOL IsOffHook() override;
    BOOL HasOwnKeyTones() override;
    BOOL PlayTone(int type, BOOL on) override;
    UINT StartTimer(CWnd* wnd, UINT id, UINT elapseMs) override;
    BOOL NeedsEventThread() override;
    BOOL EnableEchoCanceller(BOOL on) override;
    BOOL ResetEchoCanceller() override;
    BOOL EnableGainControl(BOOL on) override;
    BOOL GetHardwareId(char* buffer, int size) override;
    CallerIdOutcome SendCallerId(const std::vector<bool>& bits, const CallerIdModem& modem,
                                 const std::atomic<bool>* cancel, unsigned* slowestUs) override;

    BOOL HasEchoControls() { return m_bEchoControls; }
    BOOL SetToneOscillators(double freq1, double freq2, double onSeconds, double offSeconds);

    BOOL m_bEchoControls;

    enum { HARDWARE_ID_SIZE = 256 };
    // DTMF tones of the card are short bursts.
    static constexpr double DTMF_ON_SECONDS = 0.1;
};
