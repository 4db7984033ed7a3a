// What the bridge knows of the SIP softphone's calls, kept per SIP Call-ID (baresip names every
// call event with it, and it is the same on both sides of a call).
//
// baresip tells a call's life as events: an incoming call is CALL_INCOMING, a call placed from
// here CALL_RINGING/CALL_PROGRESS (the far side rings: not ours to ring), either becomes
// CALL_ESTABLISHED when answered, and CALL_CLOSED ends it, whatever the reason. The phone rings
// while at least one incoming call rings; the answer key answers the incoming call that rang
// last, and the hang-up key ends the call that rang or was answered last. baresip's own
// commands act on its "current" call, so each command for a call selects it by its Call-ID
// first ("callfind"); two calls ringing at once are kept apart that way.
//
// Window-free; everything runs on one thread.
#pragma once

#include <string>
#include <vector>

#include "BaresipMessage.h"

enum class SipCallState { Ringing, Outgoing, Established };

struct SipCall {
    std::string id;
    std::string peerUri;
    SipCallState state = SipCallState::Ringing;
    unsigned order = 0;  // when it last rang or was answered; the largest is the most recent
};

class CSipCalls {
public:
    static constexpr size_t kMaxCalls = 8;  // the least recent makes room, ringing calls last

    // One event from baresip; events of other classes, and call events without a Call-ID,
    // change nothing.
    void OnEvent(const BaresipMessage& event);
    // The softphone went away (or another one connected): its calls are gone with it.
    void Clear() { m_calls.clear(); }

    bool AnyRinging() const;
    // The Call-ID of the incoming call the answer key answers, or "" when none rings.
    std::string ToAnswer() const;
    // The Call-ID of the call the hang-up key ends, or "" when there is none.
    std::string ToEnd() const;
    // The Call-ID of the answered call that digits go to as tones, or "" when none is.
    std::string InProgress() const;
    const std::vector<SipCall>& Calls() const { return m_calls; }

private:
    SipCall* Find(const std::string& id);
    SipCall& Add(const std::string& id);
    std::vector<SipCall> m_calls;
    unsigned m_clock = 0;
};
