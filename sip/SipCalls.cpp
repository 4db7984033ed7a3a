#include "SipCalls.h"

#include <algorithm>

SipCall* CSipCalls::Find(const std::string& id)
{
    for (SipCall& c : m_calls)
        if (c.id == id) return &c;
    return nullptr;
}

SipCall& CSipCalls::Add(const std::string& id)
{
    if (m_calls.size() >= kMaxCalls) {
        // Room from the least recent call, a ringing one only when every call rings.
        auto victim = m_calls.end();
        for (auto it = m_calls.begin(); it != m_calls.end(); ++it) {
            const bool better = victim == m_calls.end() ||
                                (victim->state == SipCallState::Ringing && it->state != SipCallState::Ringing) ||
                                ((victim->state == SipCallState::Ringing) == (it->state == SipCallState::Ringing) &&
                                 it->order < victim->order);
            if (better) victim = it;
        }
        m_calls.erase(victim);
    }
    m_calls.push_back(SipCall());
    m_calls.back().id = id;
    return m_calls.back();
}

void CSipCalls::OnEvent(const BaresipMessage& event)
{
    if (event.kind != BaresipKind::Event || event.eventClass != "call" || event.id.empty()) return;
    SipCall* call = Find(event.id);
    if (event.type == "CALL_CLOSED") {
        if (call) m_calls.erase(m_calls.begin() + (call - m_calls.data()));
        return;
    }
    if (event.type == "CALL_INCOMING") {
        if (!call) call = &Add(event.id);
        call->state = SipCallState::Ringing;
    } else if (event.type == "CALL_RINGING" || event.type == "CALL_PROGRESS") {
        // The far side of a call placed here rings (or tells progress).
        if (!call) {
            call = &Add(event.id);
            call->state = SipCallState::Outgoing;
        } else if (call->state == SipCallState::Ringing && event.direction == "outgoing") {
            call->state = SipCallState::Outgoing;
        } else if (call->state == SipCallState::Established) {
            return;
        }
    } else if (event.type == "CALL_ESTABLISHED") {
        if (!call) call = &Add(event.id);
        call->state = SipCallState::Established;
    } else {
        return;  // tones, statistics, media: the call's state stays
    }
    if (!event.peerUri.empty()) call->peerUri = event.peerUri;
    call->order = ++m_clock;
}

bool CSipCalls::AnyRinging() const
{
    return std::any_of(m_calls.begin(), m_calls.end(), [](const SipCall& c) { return c.state == SipCallState::Ringing; });
}

namespace {
std::string MostRecent(const std::vector<SipCall>& calls, bool (*wanted)(const SipCall&))
{
    const SipCall* best = nullptr;
    for (const SipCall& c : calls)
        if (wanted(c) && (!best || c.order > best->order)) best = &c;
    return best ? best->id : std::string();
}
}  // namespace

std::string CSipCalls::ToAnswer() const
{
    return MostRecent(m_calls, [](const SipCall& c) { return c.state == SipCallState::Ringing; });
}

std::string CSipCalls::ToEnd() const
{
    return MostRecent(m_calls, [](const SipCall&) { return true; });
}

std::string CSipCalls::InProgress() const
{
    return MostRecent(m_calls, [](const SipCall& c) { return c.state == SipCallState::Established; });
}
