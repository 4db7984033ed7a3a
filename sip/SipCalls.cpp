#include "SipCalls.h"

#include <algorithm>

SipCall* CSipCalls::Lookup(const std::string& id)
{
    for (SipCall& c : m_calls)
        if (c.id == id) return &c;
    return nullptr;
}

const SipCall* CSipCalls::Find(const std::string& id) const
{
    for (const SipCall& c : m_calls)
        if (c.id == id) return &c;
    return nullptr;
}

void CSipCalls::TakeOver(const SipCall& call)
{
    if (call.id.empty() || Find(call.id)) return;
    SipCall& added = Add(call.id);
    const unsigned order = ++m_clock;
    added = call;
    added.order = order;
}

void CSipCalls::Remove(const std::string& id)
{
    if (SipCall* call = Lookup(id)) m_calls.erase(m_calls.begin() + (call - m_calls.data()));
    ResumeAfterEnd();
}

void CSipCalls::SetHeld(const std::string& id, bool held)
{
    if (SipCall* call = Lookup(id)) call->held = held;
}

void CSipCalls::ResumeAfterEnd()
{
    // baresip takes a call on hold back when no other conversation is left.
    if (!InProgress().empty()) return;
    SipCall* best = nullptr;
    for (SipCall& c : m_calls)
        if (c.held && (!best || c.order > best->order)) best = &c;
    if (best) best->held = false;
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
    SipCall* call = Lookup(event.id);
    if (event.type == "CALL_CLOSED") {
        if (call) Remove(event.id);
        return;
    }
    if (event.type == "CALL_INCOMING") {
        if (!call) call = &Add(event.id);
        call->state = SipCallState::Ringing;
        call->incoming = true;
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
        const bool heldWhileRinging = call->state == SipCallState::Outgoing && call->held;
        call->state = SipCallState::Established;
        if (heldWhileRinging) {
            // A call placed here that baresip held while it rang out (another was answered):
            // answered at the far side, it stays on hold behind the conversation.
            call->order = ++m_clock;
            return;
        }
        call->held = false;
        // One conversation at a time: the others, answered or still ringing out, are on hold now.
        for (SipCall& other : m_calls)
            if (other.id != event.id && other.state != SipCallState::Ringing) other.held = true;
    } else {
        return;  // tones, statistics, media: the call's state stays
    }
    if (event.direction == "incoming") call->incoming = true;
    if (event.direction == "outgoing") call->incoming = false;
    if (!event.peerUri.empty()) call->peerUri = event.peerUri;
    if (!event.peerName.empty()) call->peerName = event.peerName;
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
    return MostRecent(m_calls, [](const SipCall& c) { return !c.held; });
}

std::string CSipCalls::InProgress() const
{
    return MostRecent(m_calls, [](const SipCall& c) { return c.state == SipCallState::Established && !c.held; });
}

std::string CSipCalls::Active() const
{
    return MostRecent(m_calls, [](const SipCall& c) { return c.state != SipCallState::Ringing && !c.held; });
}

std::string CSipCalls::Held() const
{
    return MostRecent(m_calls, [](const SipCall& c) { return c.held; });
}
