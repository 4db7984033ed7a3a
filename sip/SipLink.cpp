#include "SipLink.h"

#include <algorithm>

namespace {
// DTMF digits baresip sends as tones.
bool IsToneDigit(char c) { return (c >= '0' && c <= '9') || c == '*' || c == '#' || (c >= 'A' && c <= 'D'); }
}  // namespace

void CSipLink::Connected(ISipSocket* socket)
{
    m_reader.Reset();
    m_waiting.clear();
    m_calls.Clear();
    SetRinging(false);
    m_socket = socket;
    if (m_events) m_events->SipLinkChanged(true);
}

void CSipLink::Disconnected()
{
    const bool wasUp = m_socket != nullptr;
    m_socket = nullptr;
    m_reader.Reset();
    m_waiting.clear();
    m_calls.Clear();
    SetRinging(false);
    if (wasUp && m_events) m_events->SipLinkChanged(false);
}

bool CSipLink::Received(const char* data, size_t size, uint64_t nowMs)
{
    Tick(nowMs);
    std::vector<std::string> frames;
    const bool ok = m_reader.Feed(data, size, &frames);
    for (const std::string& frame : frames) {
        BaresipMessage m;
        if (ParseBaresipMessage(frame, &m)) Handle(m);
    }
    return ok;
}

void CSipLink::Tick(uint64_t nowMs)
{
    m_waiting.erase(std::remove_if(m_waiting.begin(), m_waiting.end(),
                                   [nowMs](const Pending& p) { return nowMs >= p.deadline; }),
                    m_waiting.end());
}

void CSipLink::Handle(const BaresipMessage& m)
{
    if (m.kind == BaresipKind::Event) {
        m_calls.OnEvent(m);
        SetRinging(m_calls.AnyRinging());
        return;
    }
    if (m.kind != BaresipKind::Response) return;
    auto it = std::find_if(m_waiting.begin(), m_waiting.end(), [&](const Pending& p) { return p.token == m.token; });
    if (it == m_waiting.end()) return;  // late (timed out) or not ours
    const std::string command = it->command;
    m_waiting.erase(it);
    if (command == "contacts" && m.ok && m_events) {
        std::vector<BaresipContact> online;
        for (const BaresipContact& c : ParseBaresipContacts(m.data))
            if (c.Online()) online.push_back(c);
        m_events->SipContacts(online);
    }
}

void CSipLink::SetRinging(bool ringing)
{
    if (ringing == m_ringing) return;
    m_ringing = ringing;
    if (m_events) m_events->SipRingingChanged(ringing);
}

bool CSipLink::Send(const std::string& command, const std::string& params, uint64_t nowMs)
{
    if (!m_socket) return false;
    Tick(nowMs);
    const std::string token = std::to_string(++m_nextToken);
    const std::string frame = BaresipCommandFrame(command, params, token);
    if (frame.empty()) return false;
    m_waiting.push_back(Pending{token, command, nowMs + kCommandTimeoutMs});
    if (!m_socket->Send(frame)) {
        m_waiting.pop_back();
        return false;
    }
    return true;
}

bool CSipLink::ForCall(const std::string& id, const char* command, uint64_t nowMs)
{
    return !id.empty() && Send("callfind", id, nowMs) && Send(command, "", nowMs);
}

bool CSipLink::Answer(uint64_t nowMs)
{
    const std::string id = m_calls.ToAnswer();
    if (id.empty() || !m_socket) return false;
    // baresip's accept puts every other call on hold first, and a call still ringing cannot be
    // held: with two ringing it answers nothing. The other ringing calls are declined first, so
    // their callers hear a refusal instead of ringing on unanswered.
    for (const SipCall& c : m_calls.Calls())
        if (c.state == SipCallState::Ringing && c.id != id && !ForCall(c.id, "hangup", nowMs)) return false;
    return ForCall(id, "accept", nowMs);
}

bool CSipLink::HangUp(uint64_t nowMs) { return ForCall(m_calls.ToEnd(), "hangup", nowMs); }

bool CSipLink::Dial(const std::string& uri, uint64_t nowMs) { return !uri.empty() && Send("dial", uri, nowMs); }

bool CSipLink::SendTones(const std::string& digits, uint64_t nowMs)
{
    const std::string id = m_calls.InProgress();
    if (id.empty() || digits.empty() || !std::all_of(digits.begin(), digits.end(), IsToneDigit)) return false;
    return Send("callfind", id, nowMs) && Send("sndcode", digits, nowMs);
}

bool CSipLink::RequestContacts(uint64_t nowMs) { return Send("contacts", "", nowMs); }
