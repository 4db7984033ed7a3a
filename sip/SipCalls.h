// What the bridge knows of the SIP softphone's calls, kept per SIP Call-ID (baresip names every
// call event with it, and it is the same on both sides of a call).
//
// baresip tells a call's life as events: an incoming call is CALL_INCOMING, a call placed from
// here CALL_RINGING/CALL_PROGRESS (the far side rings: not ours to ring), either becomes
// CALL_ESTABLISHED when answered, and CALL_CLOSED ends it, whatever the reason. The phone rings
// while at least one incoming call rings; the answer key answers the incoming call that rang
// last, and the hang-up key ends the call that rang or was answered last and is not on hold.
// baresip's own commands act on its "current" call, so each command for a call selects it by
// its Call-ID first ("callfind"); two calls ringing at once are kept apart that way.
//
// One conversation at a time: when a call is answered (here or at the far side), baresip has
// every other established call on hold (its accept holds the first call; a call placed from
// here holds it first), and when that call ends, baresip takes the one on hold back.
//
// Window-free; everything runs on one thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "BaresipMessage.h"

enum class SipCallState { Ringing, Outgoing, Established };

struct SipCall {
    std::string id;
    std::string peerUri;
    std::string peerName;  // the display name the caller sent, if any
    SipCallState state = SipCallState::Ringing;
    bool incoming = false;
    bool held = false;
    unsigned order = 0;  // when it last rang or was answered; the largest is the most recent
    uint64_t lastedMs = 0;  // a call taken over: how long it had lasted then
};

class CSipCalls {
public:
    static constexpr size_t kMaxCalls = 8;  // the least recent makes room, ringing calls last

    // One event from baresip; events of other classes, and call events without a Call-ID,
    // change nothing.
    void OnEvent(const BaresipMessage& event);
    // The softphone went away (or another one connected): its calls are gone with it.
    void Clear() { m_calls.clear(); }
    // A call that existed before the link came up, as baresip lists it; one known already stays.
    void TakeOver(const SipCall& call);
    // A call baresip no longer knows (its selection found nothing).
    void Remove(const std::string& id);
    // The call marked held or taken back by a command of ours.
    void SetHeld(const std::string& id, bool held);

    bool AnyRinging() const;
    // The Call-ID of the incoming call the answer key answers, or "" when none rings.
    std::string ToAnswer() const;
    // The Call-ID of the call the hang-up key ends (the most recent that is not on hold), or ""
    // when there is none.
    std::string ToEnd() const;
    // The Call-ID of the answered call that digits go to as tones (not on hold), or "".
    std::string InProgress() const;
    // The Call-ID of the conversation under way or being placed (answered and not on hold, or
    // ringing at the far side), or "".
    std::string Active() const;
    // The Call-ID of the most recent call on hold, or "".
    std::string Held() const;
    const SipCall* Find(const std::string& id) const;
    const std::vector<SipCall>& Calls() const { return m_calls; }

private:
    SipCall* Lookup(const std::string& id);
    SipCall& Add(const std::string& id);
    void ResumeAfterEnd();
    std::vector<SipCall> m_calls;
    unsigned m_clock = 0;
};
