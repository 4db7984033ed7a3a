// The SIP softphone as the program's client: the Winsock connection to baresip's control
// socket (its events come to the main dialog as WM_SIP_SOCKET), the phone's side of it
// (sip/SipPhone.h) and the phone's outputs it drives: the buzzer or the handset's ringer, the
// telephone's bell and call-progress tones on the line circuit (through the dialog, which holds
// the device), and the text receiver.
//
// Who owns what: the main dialog owns this object (as its ISoftphoneClient, SoftphoneClient.h)
// while the SIP softphone is the chosen client and hands it the socket's messages, the phone's
// keys (the hook keys included), the 2 s client timer's ticks and its own deadline timer
// (TIMER_CLIENT_DEADLINE, armed for the phone side's next deadline: the bell's cadence, the
// dialling pause, the display's clock); this object owns the socket, the phone side (which
// owns the link) and the ringer, which silences what it sounded when this object goes. A
// connection that fails or ends is tried again on the next tick, as Skype is discovered again;
// the phone side keeps what the person typed or browsed meanwhile.
// Without an address of the person's own (ClientChoice::ownBaresip) this object also runs
// baresip itself (ManagedBaresip.h): started at once, at the port it picked; started again after
// a pause (SoftphoneKeeper.h) when it ended (its process handle, or its control socket refused
// after it had linked) or gave no link in time; asked to quit when this object goes, and ended
// if it has not after kQuitWaitMs. The stored account (SipAccountSettings.h) goes to it over the
// link. Everything runs on the user-interface thread.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>

#include "AppMessages.h"
#include "BaresipAccount.h"
#include "ClientChoice.h"
#include "DeadlineTimer.h"
#include "ManagedBaresip.h"
#include "PhoneRinger.h"
#include "SoftphoneKeeper.h"
#include "SipPhone.h"
#include "SipWinSocket.h"
#include "SoftphoneClient.h"
#include "resource.h"

class CSipClient : public ISoftphoneClient, private ISipPhoneOutputs {
public:
    static constexpr UINT kMenuItem = ID_TRAY_CLIENT_SIP;
    static constexpr DWORD kQuitWaitMs = 3000;

    CSipClient(ISoftphoneHost& host, UINT socketMessage, const ClientChoice& choice);
    ~CSipClient() override;
    CSipClient(const CSipClient&) = delete;
    CSipClient& operator=(const CSipClient&) = delete;

    // The client timer's tick: a new connection attempt while there is none, and the commands
    // whose response did not come in time dropped.
    void OnTimer(uint64_t nowMs);
    void OnSocketMessage(WPARAM wParam, LPARAM lParam, uint64_t nowMs);
    void OnKey(BYTE code, uint64_t nowMs);
    bool Linked() const { return m_socket.Connected(); }

    // The client as the main dialog sees it (SoftphoneClient.h); it connects as it starts.
    void Start() override;
    void PhoneKey(BYTE code) override { OnKey(code, ::GetTickCount64()); }
    void TimerTick() override { OnTimer(::GetTickCount64()); }
    bool WindowMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    UINT TipFormat() const override;
    std::string TipDetail() const override;
    UINT MenuItem() const override { return kMenuItem; }
    void LookNow() override;
    // No window for the handsets to bring forward before a number.
    const HandsetNumberHook* NumberHook() const override { return nullptr; }
    void PhoneChanged(bool attached) override;
    bool TimerFired(UINT_PTR id) override;
    // The stored account changed (the account dialog): given to the program's baresip anew.
    void AccountChanged() override;

private:
    // ISipPhoneOutputs
    void Ring(bool on) override;
    void Bell(bool on) override;
    void Tone(TelephoneTone tone) override;
    void Beep(bool on) override;
    void CallerId(const CallerIdentity& caller) override { m_host.SendCallerId(caller); }
    void ShowText(const std::string& text) override;
    void LinkChanged(bool up) override;
    void RegistrationChanged() override;
    void AudioRefused(const std::string& answer) override;
    void Dialled(const std::string& target) override;

    // The deadline timer set for the phone side's next deadline (or killed when it has none).
    void ArmDeadline(uint64_t nowMs);
    // The phone's sound device for baresip ("<module>,<device>"), "" with no phone.
    std::string AudioDeviceSpec();
    // The program's own baresip: what is due now (a start, an end), and its start and end.
    void KeepBaresip(uint64_t nowMs);
    void StartBaresip(uint64_t nowMs);
    void EndBaresip(uint64_t nowMs, const char* why);
    // After socket events: the keeper told what the link did.
    void WatchLink(uint64_t nowMs);
    // Reads the stored account and hands its line to the link.
    void LoadAccount(uint64_t nowMs);

    ISoftphoneHost& m_host;
    HWND m_window;
    CDeadlineTimer m_deadline{m_window, TIMER_CLIENT_DEADLINE};
    UINT m_message;
    SipAddress m_address;
    std::string m_audioModule;
    // Declared before the phone side, so that it is destroyed after it: the last thing this
    // object does to the phone is silence what it sounded.
    CPhoneRinger m_ringer{[this] { return m_host.OpenDevice(); }};
    CSipPhone m_phone{*this};
    CSipWinSocket m_socket;
    int m_loggedLink = -1;  // the link state last written to the log (-1: none yet)
    std::string m_loggedRegistration;  // the registration problem last written ("" none)
    std::string m_loggedAudio;         // the sound device refusal last written
    // The baresip the program runs itself (null: the person's own, at m_address).
    std::unique_ptr<CManagedBaresip> m_managed;
    CSoftphoneKeeper m_keeper;
    CManagedBaresip::Outcome m_lastStart = CManagedBaresip::Outcome::Started;
    std::string m_baresipPath;  // as stored ("" none: baresip.exe on the PATH)
    bool m_hasAccount = false;
    SipAccountProblem m_accountProblem = SipAccountProblem::None;
};
