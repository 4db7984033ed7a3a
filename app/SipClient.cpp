#include "SipClient.h"

#include "AppMessages.h"
#include "ClientSettings.h"
#include "DiagnosticLog.h"
#include "PhoneDisplayText.h"
#include "PhoneOutputs.h"

CSipClient::CSipClient(ISoftphoneHost& host, UINT socketMessage, const ClientChoice& choice)
    : m_host(host), m_window(host.Window()), m_message(socketMessage), m_address(choice.address),
      m_audioModule(choice.audioModule)
{
    m_phone.SetRedial(LoadRedial());
}

void CSipClient::Start()
{
    m_phone.Link().UseAudioDevice(AudioDeviceSpec(), ::GetTickCount64());
    m_socket.Connect(m_window, m_message, m_address);
}

CSipClient::~CSipClient()
{
    ::KillTimer(m_window, TIMER_CLIENT_DEADLINE);
    m_socket.Close(m_phone.Link());
    // The phone does not ring on for a client that is no longer chosen.
    if (m_ringing || m_beep) SetBuzzer(BuzzerMode::Silent);
    if (m_bell) m_host.RingTelephone(false);
    if (m_tone != TelephoneTone::None || m_beep) m_host.PlayTelephoneTone(TelephoneTone::None);
}

void CSipClient::OnTimer(uint64_t nowMs)
{
    m_phone.Tick(nowMs);
    // An attempt still under way after a whole period will not succeed: it starts again.
    if (!m_socket.Connected()) m_socket.Connect(m_window, m_message, m_address);
    ArmDeadline(nowMs);
}

void CSipClient::OnSocketMessage(WPARAM wParam, LPARAM lParam, uint64_t nowMs)
{
    m_socket.OnSocketMessage(wParam, lParam, m_phone.Link(), nowMs);
    ArmDeadline(nowMs);
}

void CSipClient::OnKey(BYTE code, uint64_t nowMs)
{
    m_phone.OnKey(code, nowMs);
    ArmDeadline(nowMs);
}

bool CSipClient::WindowMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    if (msg != m_message) return false;
    OnSocketMessage(wParam, lParam, ::GetTickCount64());
    *result = 1;
    return true;
}

bool CSipClient::TimerFired(UINT_PTR id)
{
    if (id != TIMER_CLIENT_DEADLINE) return false;
    const uint64_t now = ::GetTickCount64();
    m_phone.Tick(now);
    ArmDeadline(now);
    return true;
}

void CSipClient::ArmDeadline(uint64_t nowMs)
{
    const uint64_t next = m_phone.NextDeadline();
    if (next == 0) {
        ::KillTimer(m_window, TIMER_CLIENT_DEADLINE);
        return;
    }
    const uint64_t wait = next > nowMs ? next - nowMs : 0;
    ::SetTimer(m_window, TIMER_CLIENT_DEADLINE, static_cast<UINT>(wait < USER_TIMER_MINIMUM ? USER_TIMER_MINIMUM : wait),
               nullptr);
}

void CSipClient::LookNow()
{
    if (!m_socket.Connected() && !m_socket.Connecting()) m_socket.Connect(m_window, m_message, m_address);
}

UINT CSipClient::TipFormat() const
{
    if (!Linked()) return IDS_TIP_SIP_TRYING;
    return m_phone.Link().RegistrationProblem(nullptr) ? IDS_TIP_SIP_NOT_REGISTERED : IDS_TIP_SIP_LINKED;
}

std::string CSipClient::TipDetail() const
{
    std::string reason;
    if (!Linked() || !m_phone.Link().RegistrationProblem(&reason)) return std::string();
    if (reason.empty()) {
        char words[128] = {};
        ::LoadStringA(::GetModuleHandleA(nullptr), IDS_SIP_REGISTRATION_FAILED, words, sizeof words);
        reason = words;
    }
    return reason;
}

void CSipClient::PhoneChanged(bool attached)
{
    const uint64_t now = ::GetTickCount64();
    m_phone.Link().UseAudioDevice(AudioDeviceSpec(), now);
    if (!attached) return;  // the device and what it sounded are gone with it
    m_bell = false;
    m_tone = TelephoneTone::None;
    m_beep = false;
    m_phone.Attached(now);
    ArmDeadline(now);
}

std::string CSipClient::AudioDeviceSpec()
{
    const std::string device = m_host.PhoneAudioDevice();
    return device.empty() || m_audioModule.empty() ? std::string() : m_audioModule + "," + device;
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

void CSipClient::Bell(bool on)
{
    m_bell = on;
    m_host.RingTelephone(on);
}

void CSipClient::Tone(TelephoneTone tone)
{
    m_tone = tone;
    m_host.PlayTelephoneTone(tone);
}

void CSipClient::Beep(bool on)
{
    // A short sound of the board's buzzer, and in a lifted telephone's earpiece.
    m_beep = on;
    // The end of a beep does not silence a ring that began with it (the call it announced
    // rings on its own once the first call has ended).
    if (on || !m_ringing) SetBuzzer(on ? BuzzerMode::Steady : BuzzerMode::Silent);
    if (m_phone.OffHook()) m_host.PlayTelephoneTone(on ? TelephoneTone::CallWaiting : TelephoneTone::None);
}

void CSipClient::ShowText(const std::string& text)
{
    PhoneShowText(PhoneDisplayText(text, kPhoneDisplayWidth).c_str());
}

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
    m_host.ClientStateChanged();
}

void CSipClient::RegistrationChanged()
{
    std::string reason;
    const bool problem = m_phone.Link().RegistrationProblem(&reason);
    const std::string now = problem ? (reason.empty() ? std::string("failed") : reason) : std::string();
    if (now != m_loggedRegistration) {
        m_loggedRegistration = now;
        if (problem)
            LogEvent("SIP account not registered: %s", now.c_str());
        else
            LogEvent("SIP account registered (or not registering)");
    }
    m_host.ClientStateChanged();
}

void CSipClient::AudioRefused(const std::string& answer)
{
    // baresip's words, once per change (it is asked again on every connection).
    std::string words = answer;
    while (!words.empty() && (words.back() == '\n' || words.back() == '\r')) words.pop_back();
    if (words == m_loggedAudio) return;
    m_loggedAudio = words;
    LogEvent("SIP softphone did not switch to the phone's sound device: %s", words.c_str());
}

void CSipClient::Dialled(const std::string& target) { SaveRedial(target); }
