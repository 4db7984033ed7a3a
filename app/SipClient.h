// The SIP softphone as the program's client: the Winsock connection to baresip's control
// socket (its events come to the main dialog as WM_SIP_SOCKET), the phone's side of it
// (sip/SipPhone.h) and the phone's outputs it drives (buzzer or handset ringer, text receiver).
//
// Who owns what: the main dialog owns this object while the SIP softphone is the chosen client
// and hands it the socket's messages, the phone's keys and the 2 s client timer's ticks; this
// object owns the socket and the phone side (which owns the link). A connection that fails or
// ends is tried again on the next tick, as Skype is discovered again; the phone side keeps what
// the person typed or browsed meanwhile. Everything runs on the user-interface thread.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <functional>

#include "SipPhone.h"
#include "SipWinSocket.h"

class CSipClient : private ISipPhoneOutputs {
public:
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
    // Whether the SIP softphone is the client now (read on the phone event thread too): it has
    // no window for the handsets to bring forward before a number.
    static bool Chosen() { return s_live > 0; }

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
    static std::atomic<int> s_live;
};
