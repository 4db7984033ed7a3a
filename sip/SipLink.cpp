#include "SipLink.h"

#include <algorithm>
#include <cstring>

#include "BaresipReplies.h"

namespace {
// DTMF digits baresip sends as tones.
bool IsToneDigit(char c) { return (c >= '0' && c <= '9') || c == '*' || c == '#' || (c >= 'A' && c <= 'D'); }

bool IsCallStateEvent(const std::string& type)
{
    return type == "CALL_INCOMING" || type == "CALL_RINGING" || type == "CALL_PROGRESS" || type == "CALL_ESTABLISHED" ||
           type == "CALL_CLOSED";
}

// The table's state of a call as "listcalls" shows it.
SipCallState ListedState(const std::string& state)
{
    if (state == "INCOMING") return SipCallState::Ringing;
    if (state == "ESTABLISHED") return SipCallState::Established;
    return SipCallState::Outgoing;  // OUTGOING, RINGING, EARLY: placed from here, not answered yet
}
}  // namespace

void CSipLink::Connected(ISipSocket* socket, uint64_t nowMs)
{
    m_now = nowMs;
    m_reader.Reset();
    m_skippedSeen = 0;
    m_waiting.clear();
    m_steps.clear();
    m_calls.Clear();
    m_accounts.clear();
    SetRinging(false);
    m_heard = false;
    m_socket = socket;
    if (m_events) m_events->SipLinkChanged(true);
    // baresip tells a new client nothing of what exists: ask.
    SendNow("reginfo", "", Purpose::RegInfo, nowMs);
    SendNow("listcalls", "", Purpose::ListCalls, nowMs);
    SendAudioDevice(nowMs);
    SendAccount(nowMs);
}

void CSipLink::UseAccount(const std::string& aor, const std::string& line, uint64_t nowMs)
{
    if (aor == m_accountAor && line == m_accountLine) return;
    if (!m_accountAor.empty() && aor != m_accountAor) m_removedAor = m_accountAor;
    m_accountAor = aor;
    m_accountLine = line;
    SendAccount(nowMs);
}

void CSipLink::SendAccount(uint64_t nowMs)
{
    if (!m_removedAor.empty()) SendNow("uadel", m_removedAor, Purpose::Plain, nowMs);
    if (m_accountAor.empty()) return;
    SendNow("uadel", m_accountAor, Purpose::Plain, nowMs);
    SendNow("uanew", m_accountLine, Purpose::Plain, nowMs);
}

void CSipLink::UseAudioDevice(const std::string& device, uint64_t nowMs)
{
    if (device == m_audioDevice) return;
    m_audioDevice = device;
    SendAudioDevice(nowMs);
}

void CSipLink::SendAudioDevice(uint64_t nowMs)
{
    if (m_audioDevice.empty()) return;
    SendNow("ausrc", m_audioDevice, Purpose::AudioSource, nowMs);
    SendNow("auplay", m_audioDevice, Purpose::AudioPlayer, nowMs);
}

void CSipLink::Disconnected()
{
    const bool wasUp = m_socket != nullptr;
    const bool hadCalls = !m_calls.Calls().empty();
    std::string reason;
    const bool hadProblem = RegistrationProblem(&reason);
    m_socket = nullptr;
    m_reader.Reset();
    m_waiting.clear();
    m_steps.clear();
    m_calls.Clear();
    m_accounts.clear();
    SetRinging(false);
    if (hadCalls) CallsChanged();
    if (hadProblem && m_events) m_events->SipRegistrationChanged();
    if (wasUp && m_events) m_events->SipLinkChanged(false);
}

bool CSipLink::Received(const char* data, size_t size, uint64_t nowMs)
{
    m_now = nowMs;
    Tick(nowMs);
    std::vector<std::string> frames;
    const bool ok = m_reader.Feed(data, size, &frames);
    for (const std::string& frame : frames) {
        BaresipMessage m;
        if (!ParseBaresipMessage(frame, &m)) continue;
        m_heard = true;
        Handle(m, nowMs);
    }
    if (m_reader.Skipped() != m_skippedSeen) {
        // Too large to hold: the one answer that grows without bound is the contact list.
        m_skippedSeen = m_reader.Skipped();
        auto it = std::find_if(m_waiting.begin(), m_waiting.end(),
                               [](const Pending& p) { return p.purpose == Purpose::Contacts; });
        if (it != m_waiting.end()) {
            m_waiting.erase(it);
            if (m_events) m_events->SipContactsFailed();
        }
    }
    // A selection confirmed in this batch sends its command now that every event that came
    // with it is known.
    Pump(nowMs);
    return ok;
}

void CSipLink::Tick(uint64_t nowMs)
{
    m_now = nowMs;
    bool stepTimedOut = false, contactsTimedOut = false;
    for (auto it = m_waiting.begin(); it != m_waiting.end();) {
        if (nowMs < it->deadline) {
            ++it;
            continue;
        }
        if (!m_steps.empty() && m_steps.front().token == it->token) stepTimedOut = true;
        if (it->purpose == Purpose::Contacts) contactsTimedOut = true;
        it = m_waiting.erase(it);
    }
    if (contactsTimedOut && m_events) m_events->SipContactsFailed();
    if (stepTimedOut) FinishStep(nowMs);
}

void CSipLink::Handle(const BaresipMessage& m, uint64_t nowMs)
{
    if (m.kind == BaresipKind::Event) {
        if (m.eventClass == "register") {
            HandleRegistration(m);
            return;
        }
        if (m.eventClass != "call" || m.id.empty() || !IsCallStateEvent(m.type)) return;
        const SipCall* known = m_calls.Find(m.id);
        SipCall before;
        if (known) {
            before = *known;
        } else {
            before.id = m.id;
            before.peerUri = m.peerUri;
            before.peerName = m.peerName;
            before.incoming = m.direction == "incoming";
            // A call new to us becomes baresip's current one: a confirmed selection is stale.
            if (m.type == "CALL_INCOMING") m_newCallSinceConfirm = true;
        }
        m_calls.OnEvent(m);
        if (m.type == "CALL_CLOSED" && m_events) m_events->SipCallEnded(before, m.param);
        SetRinging(m_calls.AnyRinging());
        CallsChanged();
        return;
    }
    if (m.kind != BaresipKind::Response) return;
    auto it = std::find_if(m_waiting.begin(), m_waiting.end(), [&](const Pending& p) { return p.token == m.token; });
    if (it == m_waiting.end()) return;  // late (timed out) or not ours
    const Purpose purpose = it->purpose;
    m_waiting.erase(it);
    if (!m_steps.empty() && m_steps.front().token == m.token) {
        HandleStepAnswer(m, nowMs);
        return;
    }
    if (purpose == Purpose::Contacts && m_events) {
        if (!m.ok) {
            m_events->SipContactsFailed();
            return;
        }
        m_events->SipContacts(ParseBaresipContacts(m.data));
    } else if (purpose == Purpose::RegInfo) {
        std::string before;
        const bool hadProblem = RegistrationProblem(&before);
        for (const BaresipAccount& a : ParseBaresipRegInfo(m.data)) {
            auto known = std::find_if(m_accounts.begin(), m_accounts.end(), [&](const Account& k) { return k.aor == a.aor; });
            if (known == m_accounts.end()) known = m_accounts.insert(m_accounts.end(), Account{a.aor, false, ""});
            if (a.registration != BaresipRegistration::Failed) {
                known->failed = false;
                known->reason.clear();
            } else {
                known->failed = true;  // the reason an event gave stays
            }
        }
        std::string after;
        const bool hasProblem = RegistrationProblem(&after);
        if ((hadProblem != hasProblem || before != after) && m_events) m_events->SipRegistrationChanged();
    } else if (purpose == Purpose::ListCalls) {
        OnCallList(m.data, nowMs);
    } else if (purpose == Purpose::AudioSource || purpose == Purpose::AudioPlayer) {
        // baresip answers ok whatever happened: its words tell ("switch audio device: ..." and
        // "switch audio player: ...", or why not).
        const char* done = purpose == Purpose::AudioSource ? "switch audio device:" : "switch audio player:";
        if (m.data.compare(0, strlen(done), done) != 0 && m_events) m_events->SipAudioRefused(m.data);
    }
}

void CSipLink::OnCallList(const std::string& data, uint64_t nowMs)
{
    // Each listed call is made current by its line and then read for its Call-ID.
    for (const BaresipListedCall& listed : ParseBaresipCallList(data)) {
        Step line;
        line.command = "line";
        line.params = std::to_string(listed.line);
        line.purpose = Purpose::TakeLine;
        line.line = listed.line;
        Step status;
        status.command = "callstat";
        status.purpose = Purpose::TakeStatus;
        status.line = listed.line;
        status.listed.peerUri = listed.peerUri;
        status.listed.state = ListedState(listed.state);
        status.listed.held = listed.held;
        status.listed.lastedMs = static_cast<uint64_t>(listed.seconds) * 1000;
        if (m_steps.size() + 2 > kMaxQueuedSteps) break;
        m_steps.push_back(line);
        m_steps.push_back(status);
    }
    Pump(nowMs);
}

void CSipLink::HandleStepAnswer(const BaresipMessage& m, uint64_t nowMs)
{
    Step& s = m_steps.front();
    if (s.selecting) {
        s.selecting = false;
        s.token.clear();
        if (BaresipCallSelected(m.data, s.callId)) {
            s.confirmed = true;
            m_newCallSinceConfirm = false;
            return;  // the command goes at the end of this batch (Pump)
        }
        // baresip knows no such call: it is gone, and nothing else gets its command.
        const bool known = m_calls.Find(s.callId) != nullptr;
        m_calls.Remove(s.callId);
        if (known) {
            SetRinging(m_calls.AnyRinging());
            CallsChanged();
        }
        FinishStep(nowMs);
        return;
    }
    if (s.purpose == Purpose::Hold) {
        m_calls.SetHeld(s.callId, true);
        CallsChanged();
    } else if (s.command == "resume") {
        m_calls.SetHeld(s.callId, false);
        CallsChanged();
    } else if (s.purpose == Purpose::TakeLine) {
        // A line that is gone leaves the current call as it was: its status is not read.
        if (!BaresipLineSelected(m.data, s.line) && m_steps.size() > 1 && m_steps[1].purpose == Purpose::TakeStatus)
            m_steps.erase(m_steps.begin() + 1);
    } else if (s.purpose == Purpose::TakeStatus) {
        BaresipCallStatus status;
        // The status is of the call listed on that line only if it names the same peer.
        if (ParseBaresipCallStatus(m.data, &status) && status.peerUri == s.listed.peerUri) {
            SipCall call = s.listed;
            call.id = status.id;
            call.peerName = status.peerName;
            call.incoming = status.incoming;
            if (!m_calls.Find(call.id)) {
                m_calls.TakeOver(call);
                SetRinging(m_calls.AnyRinging());
                CallsChanged();
            }
        }
    }
    FinishStep(nowMs);
}

void CSipLink::HandleRegistration(const BaresipMessage& m)
{
    const bool fail = m.type == "REGISTER_FAIL" || m.type == "UNREGISTERING";
    if (!fail && m.type != "REGISTER_OK") return;  // REGISTERING: the outcome is still to come
    std::string before;
    const bool hadProblem = RegistrationProblem(&before);
    auto known = std::find_if(m_accounts.begin(), m_accounts.end(), [&](const Account& k) { return k.aor == m.account; });
    if (!m_removedAor.empty() && m.account == m_removedAor && m.account != m_accountAor) {
        // The account replaced: what it did last is nobody's problem now.
        if (known != m_accounts.end()) m_accounts.erase(known);
        std::string after;
        if ((hadProblem != RegistrationProblem(&after) || before != after) && m_events) m_events->SipRegistrationChanged();
        return;
    }
    if (known == m_accounts.end()) known = m_accounts.insert(m_accounts.end(), Account{m.account, false, ""});
    known->failed = fail;
    known->reason = m.type == "REGISTER_FAIL" ? m.param : std::string();
    std::string after;
    const bool hasProblem = RegistrationProblem(&after);
    if ((hadProblem != hasProblem || before != after) && m_events) m_events->SipRegistrationChanged();
}

bool CSipLink::RegistrationProblem(std::string* reason) const
{
    for (const Account& a : m_accounts) {
        if (!a.failed) continue;
        if (reason) *reason = a.reason;
        return true;
    }
    if (reason) reason->clear();
    return false;
}

void CSipLink::SetRinging(bool ringing)
{
    if (ringing == m_ringing) return;
    m_ringing = ringing;
    if (m_events) m_events->SipRingingChanged(ringing);
}

void CSipLink::CallsChanged()
{
    if (m_events) m_events->SipCallsChanged();
}

bool CSipLink::SendNow(const std::string& command, const std::string& params, Purpose purpose, uint64_t nowMs,
                       std::string* token)
{
    if (!m_socket) return false;
    const std::string t = std::to_string(++m_nextToken);
    const std::string frame = BaresipCommandFrame(command, params, t);
    if (frame.empty()) return false;
    m_waiting.push_back(Pending{t, purpose, nowMs + kCommandTimeoutMs});
    if (!m_socket->Send(frame)) {
        m_waiting.pop_back();
        return false;
    }
    if (token) *token = t;
    return true;
}

bool CSipLink::Queue(Step step, uint64_t nowMs)
{
    m_now = nowMs;
    if (!m_socket || m_steps.size() >= kMaxQueuedSteps) return false;
    // A key pressed twice asks once (tones and numbers are the person's to repeat).
    if (step.command != "sndcode" && step.command != "dial")
        for (const Step& s : m_steps)
            if (s.callId == step.callId && s.command == step.command && !s.sent) return true;
    m_steps.push_back(std::move(step));
    Pump(nowMs);
    return true;
}

void CSipLink::Pump(uint64_t nowMs)
{
    while (m_socket && !m_steps.empty()) {
        Step& s = m_steps.front();
        if (s.sent || s.selecting) return;  // its answer is awaited
        // A call that ended while its command waited gets nothing, even once its selection was
        // confirmed: baresip's current call is another one by now.
        if (!s.callId.empty() && !m_calls.Find(s.callId)) {
            m_steps.pop_front();
            continue;
        }
        if (!s.callId.empty() && !s.confirmed) {
            s.selecting = true;
            if (!SendNow("callfind", s.callId, Purpose::Plain, nowMs, &s.token)) m_steps.pop_front();
            else return;
            continue;
        }
        if (s.confirmed && m_newCallSinceConfirm) {
            // A call came after the selection and is baresip's current one now: select again.
            s.confirmed = false;
            continue;
        }
        s.sent = true;
        if (SendNow(s.command, s.params, s.purpose, nowMs, &s.token)) return;
        m_steps.pop_front();
    }
}

void CSipLink::FinishStep(uint64_t nowMs)
{
    if (!m_steps.empty()) m_steps.pop_front();
    Pump(nowMs);
}

bool CSipLink::Answer(uint64_t nowMs)
{
    const std::string id = m_calls.ToAnswer();
    if (id.empty() || !m_socket) return false;
    // baresip's accept puts every other call on hold first, and a call still ringing cannot be
    // held: with two ringing it answers nothing. The other ringing calls are declined first, so
    // their callers hear a refusal instead of ringing on unanswered.
    for (const SipCall& c : m_calls.Calls()) {
        if (c.state != SipCallState::Ringing || c.id == id) continue;
        Step decline;
        decline.callId = c.id;
        decline.command = "hangup";
        if (!Queue(decline, nowMs)) return false;
    }
    Step accept;
    accept.callId = id;
    accept.command = "accept";
    return Queue(accept, nowMs);
}

bool CSipLink::HangUp(uint64_t nowMs) { return End(m_calls.ToEnd(), nowMs); }

bool CSipLink::End(const std::string& id, uint64_t nowMs)
{
    if (id.empty() || !m_calls.Find(id)) return false;
    Step step;
    step.callId = id;
    step.command = "hangup";
    return Queue(step, nowMs);
}

bool CSipLink::Resume(uint64_t nowMs) { return Resume(m_calls.Held(), nowMs); }

bool CSipLink::Hold(const std::string& id, uint64_t nowMs)
{
    if (id.empty() || !m_calls.Find(id)) return false;
    Step step;
    step.callId = id;
    step.command = "hold";
    step.purpose = Purpose::Hold;
    return Queue(step, nowMs);
}

bool CSipLink::Resume(const std::string& id, uint64_t nowMs)
{
    if (id.empty() || !m_calls.Find(id)) return false;
    Step step;
    step.callId = id;
    step.command = "resume";
    return Queue(step, nowMs);
}

bool CSipLink::Dial(const std::string& uri, uint64_t nowMs)
{
    if (uri.empty() || !m_socket) return false;
    // baresip's dial leaves a conversation under way up: the person would hear both.
    const std::string talking = m_calls.InProgress();
    if (!talking.empty()) {
        Step hold;
        hold.callId = talking;
        hold.command = "hold";
        hold.purpose = Purpose::Hold;
        if (!Queue(hold, nowMs)) return false;
    }
    Step dial;
    dial.command = "dial";
    dial.params = uri;
    return Queue(dial, nowMs);
}

bool CSipLink::CancelDial(uint64_t nowMs)
{
    for (auto it = m_steps.rbegin(); it != m_steps.rend(); ++it) {
        if (it->command != "dial") continue;
        if (it->sent) break;
        m_steps.erase(std::next(it).base());
        return true;
    }
    SendNow("listcalls", "", Purpose::ListCalls, nowMs);
    return false;
}

bool CSipLink::SendTones(const std::string& digits, uint64_t nowMs)
{
    const std::string id = m_calls.InProgress();
    if (id.empty() || digits.empty() || !std::all_of(digits.begin(), digits.end(), IsToneDigit)) return false;
    Step step;
    step.callId = id;
    step.command = "sndcode";
    step.params = digits;
    return Queue(step, nowMs);
}

bool CSipLink::RequestContacts(uint64_t nowMs) { return SendNow("contacts", "", Purpose::Contacts, nowMs); }
