#include "SipClient.h"

#include "AppMessages.h"
#include "ClientSettings.h"
#include "DiagnosticLog.h"
#include "PhoneDisplayText.h"
#include "PhoneOutputs.h"
#include "SipAccountProblemText.h"
#include "SipAccountSettings.h"

CSipClient::CSipClient(ISoftphoneHost& host, UINT socketMessage, const ClientChoice& choice)
    : m_host(host), m_window(host.Window()), m_message(socketMessage), m_address(choice.address),
      m_audioModule(choice.audioModule)
{
    m_phone.SetRedial(LoadRedial());
    if (!choice.ownBaresip) m_managed = std::make_unique<CManagedBaresip>();
}

void CSipClient::Start()
{
    const uint64_t now = ::GetTickCount64();
    m_phone.Link().UseAudioDevice(AudioDeviceSpec(), now);
    if (!m_managed) {
        m_socket.Connect(m_window, m_message, m_address);
        return;
    }
    LoadAccount(now);
    KeepBaresip(now);
}

CSipClient::~CSipClient()
{
    m_deadline.Stop();
    if (m_managed && m_keeper.Running()) {
        // Asked first, so that it unregisters and ends its calls; ended with its job if it has not.
        const bool asked = m_socket.Connected() && m_phone.Link().AskQuit(::GetTickCount64());
        const bool quit = asked && m_socket.WaitClosed(kQuitWaitMs);
        m_keeper.Ended(::GetTickCount64());
        m_phone.Link().Disconnected();
        m_managed->End();
        LogEvent(quit ? "baresip quit" : "baresip ended (it did not quit when asked)");
    }
    m_socket.Close(m_phone.Link());
    // No more of who called; the ringer then silences what it sounded (its destructor).
    m_host.CancelCallerId();
}

void CSipClient::OnTimer(uint64_t nowMs)
{
    m_phone.Tick(nowMs);
    // An attempt still under way after a whole period will not succeed: it starts again.
    if (!m_managed) {
        if (!m_socket.Connected()) m_socket.Connect(m_window, m_message, m_address);
    } else {
        KeepBaresip(nowMs);
    }
    ArmDeadline(nowMs);
}

void CSipClient::OnSocketMessage(WPARAM wParam, LPARAM lParam, uint64_t nowMs)
{
    m_socket.OnSocketMessage(wParam, lParam, m_phone.Link(), nowMs);
    WatchLink(nowMs);
    ArmDeadline(nowMs);
}

void CSipClient::WatchLink(uint64_t nowMs)
{
    if (!m_managed || !m_keeper.Running()) return;
    if (m_phone.Link().Heard() && !m_keeper.LinkedNow()) {
        m_keeper.Linked(nowMs);
        m_host.ClientStateChanged();
    }
    // Its own socket refused after it had linked: it is gone (where no process handle tells).
    if (!m_socket.Connected() && !m_socket.Connecting() && m_socket.Refused() && m_keeper.LinkedThisRun())
        EndBaresip(nowMs, "is gone (its control socket refused)");
}

void CSipClient::KeepBaresip(uint64_t nowMs)
{
    if (!m_managed) return;
    if (m_keeper.Running()) {
        if (m_managed->Watch() == CHiddenProcess::State::Ended)
            EndBaresip(nowMs, "ended");
        else if (m_keeper.Unanswering(nowMs))
            EndBaresip(nowMs, "gave no control link in time");
        else if (!m_socket.Connected() && !m_socket.Connecting())
            m_socket.Connect(m_window, m_message, m_address);
    }
    if (!m_keeper.Running() && m_keeper.StartDue(nowMs)) StartBaresip(nowMs);
}

void CSipClient::StartBaresip(uint64_t nowMs)
{
    const std::string program = CManagedBaresip::FindProgram(m_baresipPath);
    DWORD error = ERROR_SUCCESS;
    const CManagedBaresip::Outcome outcome = m_managed->Start(program, m_audioModule, &error);
    const bool told = outcome == m_lastStart && outcome != CManagedBaresip::Outcome::Started;
    m_lastStart = outcome;
    if (outcome != CManagedBaresip::Outcome::Started) {
        m_keeper.StartFailed(nowMs);
        if (!told) {
            if (outcome == CManagedBaresip::Outcome::NotFound)
                LogEvent("baresip not found (%s)", program.empty() ? (m_baresipPath.empty() ? "not on the PATH" : "no such file")
                                                                   : "could not be started");
            else
                LogEvent("baresip could not be started (%s, error %lu)",
                         outcome == CManagedBaresip::Outcome::NoFolder ? "its config folder" : "the program",
                         static_cast<unsigned long>(error));
        }
        m_host.ClientStateChanged();
        return;
    }
    m_keeper.Started(nowMs);
    m_address = SipAddress();
    m_address.port = m_managed->ControlPort();
    LogEvent("baresip started: %s, control socket %s", program.c_str(), m_address.Text().c_str());
    m_socket.Connect(m_window, m_message, m_address);
    m_host.ClientStateChanged();
}

void CSipClient::EndBaresip(uint64_t nowMs, const char* why)
{
    m_keeper.Ended(nowMs);  // first: the link's loss below then asks nothing of it
    m_managed->End();
    m_socket.Close(m_phone.Link());
    LogEvent("baresip %s: started again in %llu s", why,
             static_cast<unsigned long long>((m_keeper.NextStart() - nowMs + 999) / 1000));
    m_host.ClientStateChanged();
}

void CSipClient::LoadAccount(uint64_t nowMs)
{
    CUserKeySeal seal;
    SipPasswordState password = SipPasswordState::None;
    SipAccountSettings settings = LoadSipAccountSettings(seal, &password);
    m_baresipPath = settings.baresipPath;
    if (password == SipPasswordState::Unreadable) LogEvent("SIP account: the stored password cannot be read by this user");
    std::string line, aor;
    m_hasAccount = !settings.account.address.empty();
    m_accountProblem = m_hasAccount ? BaresipAccountLine(settings.account, &line) : SipAccountProblem::None;
    if (m_accountProblem == SipAccountProblem::None && m_hasAccount) CompleteSipAccountAddress(settings.account.address, &aor);
    if (m_accountProblem != SipAccountProblem::None)
        LogEvent("SIP account %s not given to baresip (problem %d)", settings.account.address.c_str(),
                 static_cast<int>(m_accountProblem));
    else if (m_hasAccount)
        LogEvent("SIP account %s given to baresip", aor.c_str());
    if (m_accountProblem != SipAccountProblem::None) line.clear(), aor.clear();
    m_phone.Link().UseAccount(aor, line, nowMs);
    WipeSecret(&settings.account.password);
    WipeSecret(&line);
}

void CSipClient::AccountChanged()
{
    if (!m_managed) return;
    const uint64_t now = ::GetTickCount64();
    const std::string path = m_baresipPath;
    LoadAccount(now);
    if (m_keeper.Running() && path != m_baresipPath) {
        // Another program given: the one running makes way for it.
        m_keeper.Ended(now);
        m_managed->End();
        m_socket.Close(m_phone.Link());
        LogEvent("baresip ended: another program was given");
        StartBaresip(now);
    } else if (!m_keeper.Running() && m_lastStart != CManagedBaresip::Outcome::Started) {
        StartBaresip(now);  // a baresip that could not be found may be there now
    }
    m_host.ClientStateChanged();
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
    m_deadline.Fired();
    const uint64_t now = ::GetTickCount64();
    m_phone.Tick(now);
    KeepBaresip(now);
    ArmDeadline(now);
    return true;
}

void CSipClient::ArmDeadline(uint64_t nowMs)
{
    uint64_t next = m_phone.NextDeadline();
    // The program's baresip started again when its pause is over, not at the next tick.
    if (m_managed && !m_keeper.Running() && (next == 0 || m_keeper.NextStart() < next)) next = m_keeper.NextStart();
    m_deadline.Arm(next, nowMs);
}

void CSipClient::LookNow()
{
    if (m_managed)
        KeepBaresip(::GetTickCount64());
    else if (!m_socket.Connected() && !m_socket.Connecting())
        m_socket.Connect(m_window, m_message, m_address);
}

UINT CSipClient::TipFormat() const
{
    // The program's own baresip counts as linked once it has answered: at a port taken by
    // another program between the pick and baresip's start, something else may have taken the
    // connection (it is ended and started again at another port when nothing answers in time).
    if (m_managed && !m_keeper.LinkedNow()) {
        if (m_lastStart == CManagedBaresip::Outcome::NotFound) return IDS_TIP_SIP_NOT_FOUND;
        if (m_keeper.NeverAnswers()) return IDS_TIP_SIP_NOT_STARTING;
        return m_keeper.Running() ? IDS_TIP_SIP_STARTING : IDS_TIP_SIP_RESTARTING;
    }
    if (!Linked()) return IDS_TIP_SIP_TRYING;
    if (m_managed && m_accountProblem != SipAccountProblem::None) return IDS_TIP_SIP_ACCOUNT_REFUSED;
    if (m_managed && !m_hasAccount) return IDS_TIP_SIP_NO_ACCOUNT;
    return m_phone.Link().RegistrationProblem(nullptr) ? IDS_TIP_SIP_NOT_REGISTERED : IDS_TIP_SIP_LINKED;
}

std::string CSipClient::TipDetail() const
{
    if (m_managed && Linked() && m_accountProblem != SipAccountProblem::None) {
        char words[128] = {};
        ::LoadStringA(::GetModuleHandleA(nullptr), SipAccountProblemText(m_accountProblem), words, sizeof words);
        return words;
    }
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
    m_ringer.NewPhone();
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
    if (on != m_ringer.Ringing()) LogEvent(on ? "SIP call ringing" : "SIP call no longer ringing");
    m_ringer.Ring(on);
    if (!on) m_host.CancelCallerId();  // answered or given up: no more of who called
}

void CSipClient::Bell(bool on)
{
    // The bell ringing again ends a caller-ID message that has not finished in the silence.
    if (on) m_host.CancelCallerId();
    m_ringer.Bell(on);
}

void CSipClient::Tone(TelephoneTone tone) { m_ringer.Tone(tone); }

void CSipClient::Beep(bool on) { m_ringer.Beep(on, m_phone.OffHook()); }

void CSipClient::ShowText(const std::string& text)
{
    PhoneShowText(PhoneDisplayText(text, kPhoneDisplayWidth).c_str());
}

void CSipClient::LinkChanged(bool up)
{
    if (m_managed && !up) {
        m_keeper.Unlinked(m_phone.Link().Now());
        // Looked at again at once: a refused socket tells that baresip is gone.
        if (m_keeper.Running()) m_socket.Connect(m_window, m_message, m_address);
    }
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
