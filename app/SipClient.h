// The SIP softphone as the program's client: the Winsock connection to baresip's control
// socket (its events come to the main dialog as WM_SIP_SOCKET), the phone's side of it
// (sip/SipPhone.h) and the phone's outputs it drives (buzzer or handset ringer, text receiver).
//
// Who owns what: the main dialog owns this object (as its ISoftphoneClient, SoftphoneClient.h)
// while the SIP softphone is the chosen client and hands it the socket's messages, the phone's
// keys (the hook keys included) and the 2 s client timer's ticks; this object owns the socket
// and the phone side (which owns the link). A connection that fails or ends is tried again on
// the next tick, as Skype is discovered again; the phone side keeps what the person typed or
// browsed meanwhile. Everything runs on the user-interface thread.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>

#include "SipPhone.h"
#include "SipWinSocket.h"
#include "SoftphoneClient.h"
#include "resource.h"

class CSipClient : public ISoftphoneClient, private ISipPhoneOutputs {
public:
    static constexpr UINT kMenuItem = ID_TRAY_CLIENT_SIP;

    // linkChanged is called when the connection comes or goes (the tray tip says so).
    CSipClient(HWND window, UINT socketMessage, const SipAddress& address, std::function<void()> linkChanged);
    ~CSipClient() override;
    CSipClient(const CSipClient&) = delete;
    CSipClient& operator=(const CSipClient&) = delete;

    // The client timer's tick: a new connection attempt while there is none, and the commands
    // whose response did not come in time dropped.
    void OnTimer(uint64_t nowMs);
    void OnSocketMessage(WPARAM wParam, LPARAM lParam, uint64_t nowMs);
    void OnKey(BYTE code, uint64_t nowMs) { m_phone.OnKey(code, nowMs); }
    bool Linked() const { return m_socket.Connected(); }

    // The client as the main dialog sees it (SoftphoneClient.h); it connects as it starts.
    void Start() override;
    void PhoneKey(BYTE code) override { OnKey(code, ::GetTickCount64()); }
    void TimerTick() override { OnTimer(::GetTickCount64()); }
    bool WindowMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    UINT TipFormat() const override { return Linked() ? IDS_TIP_SIP_LINKED : IDS_TIP_SIP_TRYING; }
    UINT MenuItem() const override { return kMenuItem; }
    void LookNow() override;
    // No window for the handsets to bring forward before a number.
    const HandsetNumberHook* NumberHook() const override { return nullptr; }

private:
    void Ring(bool on) override;
    void ShowText(const std::string& text) override;
    void LinkChanged(bool up) override;

    HWND m_window;
    UINT m_message;
    SipAddress m_address;
    std::function<void()> m_linkChanged;
    CSipPhone m_phone{*this};
    CSipWinSocket m_socket;
    bool m_ringing = false;
    int m_loggedLink = -1;  // the link state last written to the log (-1: none yet)
};
