#include "SipClient.h"

#include "DiagnosticLog.h"
#include "PhoneOutputs.h"

CSipClient::CSipClient(HWND window, UINT socketMessage, const SipAddress& address, std::function<void()> linkChanged)
    : m_window(window), m_message(socketMessage), m_address(address), m_linkChanged(std::move(linkChanged))
{
}

void CSipClient::Start() { m_socket.Connect(m_window, m_message, m_address); }

CSipClient::~CSipClient()
{
    // The phone does not ring on for a client that is no longer chosen.
    m_linkChanged = nullptr;
    m_socket.Close(m_phone.Link());
    if (m_ringing) SetBuzzer(BuzzerMode::Silent);
}

void CSipClient::OnTimer(uint64_t nowMs)
{
    m_phone.Link().Tick(nowMs);
    // An attempt still under way after a whole period will not succeed: it starts again.
    if (!m_socket.Connected()) m_socket.Connect(m_window, m_message, m_address);
}

void CSipClient::OnSocketMessage(WPARAM wParam, LPARAM lParam, uint64_t nowMs)
{
    m_socket.OnSocketMessage(wParam, lParam, m_phone.Link(), nowMs);
}

bool CSipClient::WindowMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    if (msg != m_message) return false;
    OnSocketMessage(wParam, lParam, ::GetTickCount64());
    *result = 1;
    return true;
}

void CSipClient::LookNow()
{
    if (!m_socket.Connected() && !m_socket.Connecting()) m_socket.Connect(m_window, m_message, m_address);
}

void CSipClient::Ring(bool on)
{
    if (on != m_ringing) LogEvent(on ? "SIP call ringing" : "SIP call no longer ringing");
    m_ringing = on;
    if (on)
        RingBuzzerForCall();
    else
        SetBuzzer(BuzzerMode::Silent);
}

void CSipClient::ShowText(const std::string& text) { PhoneShowText(text.c_str()); }

void CSipClient::LinkChanged(bool up)
{
    // Told once per change: a softphone that is not running fails every attempt.
    const int state = up ? 1 : 0;
    if (state != m_loggedLink) {
        m_loggedLink = state;
        if (up)
            LogEvent("SIP softphone linked at %s", m_address.Text().c_str());
        else
            LogEvent("SIP softphone at %s not linked: connecting every 2 s", m_address.Text().c_str());
    }
    if (m_linkChanged) m_linkChanged();
}
