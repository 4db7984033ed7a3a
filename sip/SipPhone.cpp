#include "SipPhone.h"

#include <cstring>

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace {
// The character a dialling key types, or 0 for keys that type none.
char DialChar(BYTE code)
{
    if (code >= PHONE_KEY_DIGIT_0 && code <= PHONE_KEY_DIGIT_9) return static_cast<char>(code);
    if (code == PHONE_KEY_STAR) return '*';
    if (code == PHONE_KEY_HASH) return '#';
    if (code == PHONE_KEY_PLUS) return '+';
    return 0;
}

bool Due(uint64_t deadline, uint64_t nowMs) { return deadline != 0 && nowMs >= deadline; }

// "m:ss" of a duration.
std::string Duration(uint64_t ms)
{
    const uint64_t seconds = ms / 1000;
    char text[32];
    snprintf(text, sizeof text, "%llu:%02llu", static_cast<unsigned long long>(seconds / 60),
             static_cast<unsigned long long>(seconds % 60));
    return text;
}
}  // namespace

namespace {
// The SIP status a reason starts with ("486 Busy Here"), or 0.
int FailureCode(const std::string& reason)
{
    if (reason.size() >= 3 && isdigit(static_cast<unsigned char>(reason[0])) && isdigit(static_cast<unsigned char>(reason[1])) &&
        isdigit(static_cast<unsigned char>(reason[2])) && (reason.size() == 3 || reason[3] == ' '))
        return std::stoi(reason.substr(0, 3));
    return 0;
}

// baresip's own words when the far side never answered the INVITE.
constexpr const char* kTimedOutReason = "Connection timed out";
}  // namespace

std::string SipFailureText(const std::string& reason)
{
    const int code = FailureCode(reason);
    const char* words = kSipFailedText;
    if (code == 486 || code == 600) words = kSipBusyText;
    else if (code == 603) words = kSipDeclinedText;
    else if (code == 404 || code == 484 || code == 604) words = kSipNotFoundText;
    else if (code == 480) words = kSipUnavailableText;
    else if (code == 408 || code == 487 || (code == 0 && reason == kTimedOutReason)) words = kSipNoAnswerText;
    return code ? std::string(words) + " " + std::to_string(code) : std::string(words);
}

bool SipFailureIsRefusal(const std::string& reason)
{
    const int code = FailureCode(reason);
    return code == 486 || code == 600 || code == 603;
}

std::string SipCallParty(const SipCall& call)
{
    if (!call.peerName.empty()) return call.peerName;
    std::string uri = call.peerUri;
    for (const char* scheme : {"sip:", "sips:"})
        if (uri.compare(0, strlen(scheme), scheme) == 0) uri.erase(0, strlen(scheme));
    const size_t at = uri.find('@');
    return at == std::string::npos || at == 0 ? uri : uri.substr(0, at);
}

void CSipPhone::OnKey(BYTE code, uint64_t nowMs)
{
    // The line circuit silences its tone generator on every key it reads: the tone the phone's
    // state calls for sounds again (once, whether the key changed it or not).
    m_toneStale = true;
    OnKeyCode(code, nowMs);
    if (m_toneStale && m_offHook) Update();
}

void CSipPhone::OnKeyCode(BYTE code, uint64_t nowMs)
{
    m_now = nowMs;
    // A key is the person at the phone: the notices have been seen.
    m_missed.clear();
    m_linkLost = false;
    m_failureUntil = 0;
    if (code == PHONE_KEY_OFF_HOOK) {
        OnOffHook(nowMs);
        return;
    }
    if (code == PHONE_KEY_ON_HOOK) {
        OnOnHook(nowMs);
        return;
    }
    if (const char c = DialChar(code)) {
        if (m_offHook)
            OnTelephoneDigit(c, nowMs);
        else
            OnDigit(c, nowMs);
        return;
    }
    switch (code) {
    case PHONE_KEY_DELETE:
        if (!m_number.empty()) {
            m_number.pop_back();
            Show(m_number);
        }
        Update();
        break;
    case PHONE_KEY_ANSWER:
        m_browsing = false;
        if (m_link.Calls().ToAnswer().empty() && m_link.Calls().Active().empty() && m_number.empty()) {
            // Nothing to answer and nothing typed: the last call placed, again.
            if (!m_redial.empty() && !Place(m_redial, SipCallParty(SipCall{"", m_redial}), nowMs)) Show(kSipNoLinkText);
            break;
        }
        Answer(nowMs);
        break;
    case PHONE_KEY_HANG_UP:
        // Ends (or declines) the call, and whatever was being typed or browsed goes with it.
        m_browsing = false;
        if (CancelDial(nowMs)) {
            // the call just dialled, before baresip named it
        } else if (const SipCall* call = m_link.Calls().Find(m_link.Calls().ToEnd())) {
            if (call->state == SipCallState::Ringing) m_declined.push_back(call->id);
            if (call->state == SipCallState::Outgoing) m_cancelled.push_back(call->id);
            m_link.HangUp(nowMs);
        }
        if (!m_number.empty()) {
            m_number.clear();
            Show(m_number);
        }
        Update();
        break;
    case PHONE_KEY_SKYPE:
        if (m_link.RequestContacts(nowMs)) {
            m_browsing = true;
            m_contactsAsked = true;
        } else {
            Show(kSipNoLinkText);
        }
        break;
    case PHONE_KEY_NEXT:
        Step(+1);
        break;
    case PHONE_KEY_PREVIOUS:
        Step(-1);
        break;
    case PHONE_KEY_ENTER:
        OnEnter(nowMs);
        break;
    default:
        break;
    }
}

void CSipPhone::OnDigit(char c, uint64_t nowMs)
{
    // During a call a digit is a tone for the far side ('+' is none and is dropped); one dialled
    // while the call is being answered goes as soon as it is.
    if (!m_link.Calls().InProgress().empty()) {
        m_link.SendTones(std::string(1, c), nowMs);
        return;
    }
    if (!m_answering.empty()) {
        if (c != '+' && m_earlyTones.size() < kMaxNumber) m_earlyTones += c;
        return;
    }
    m_browsing = false;
    if (m_number.size() < kMaxNumber) m_number += c;
    Show(m_number);
}

void CSipPhone::OnTelephoneDigit(char c, uint64_t nowMs)
{
    if (!m_link.Calls().InProgress().empty() || !m_answering.empty()) {
        OnDigit(c, nowMs);
        return;
    }
    if (!m_dialling) return;  // ringback, busy: the dial is not listened to
    if (c == '#') {
        if (!m_number.empty()) SendTelephoneNumber(nowMs);
        return;
    }
    if (m_number.size() < kMaxNumber) m_number += c;
    m_sendAt = nowMs + kDialPauseMs;
    Update();  // the first digit ends the dial tone
}

void CSipPhone::SendTelephoneNumber(uint64_t nowMs)
{
    m_dialling = false;
    m_sendAt = 0;
    if (Place(m_number, m_number, nowMs)) {
        m_number.clear();
    } else {
        m_failed = true;  // no softphone to take it: the call does not get through
        m_congestion = true;
    }
    Update();
}

void CSipPhone::OnOffHook(uint64_t nowMs)
{
    m_reanswer.clear();
    if (m_hookDownAt != 0) {
        // Lifted again within the flash window: the call goes on. A bounce shorter than the
        // window changes nothing; a flash answers the waiting call or swaps the two.
        // What counts is how long it was down, even when the timer that ends the window came
        // late: longer than the window is a hang-up, and this a new lift.
        const uint64_t down = nowMs - m_hookDownAt;
        m_hookDownAt = 0;
        if (down < kFlashWindow.maxMs) {
            if (down >= kFlashWindow.minMs) Flash(nowMs);
            Update();
            return;
        }
        HangUpTelephone(nowMs);
    }
    m_telephone = true;
    m_offHook = true;
    ResetDialling();
    m_number.clear();
    const CSipCalls& calls = m_link.Calls();
    if (!calls.ToAnswer().empty()) {
        Answer(nowMs);
    } else if (calls.InProgress().empty() && !calls.Held().empty()) {
        m_link.Resume(nowMs);  // the call left on hold when the handset went down
    } else if (calls.Active().empty()) {
        m_dialling = true;
        m_dialToneUntil = nowMs + kDialToneMs;
    }
    Update();
}

void CSipPhone::OnOnHook(uint64_t nowMs)
{
    if (m_offHook && m_hookDownAt == 0) {
        // Down: a hang-up only once it has stayed down past the flash window (Tick).
        m_hookDownAt = nowMs;
        Update();
        return;
    }
    if (m_hookDownAt == 0) HangUpTelephone(nowMs);
}

void CSipPhone::Flash(uint64_t nowMs)
{
    const CSipCalls& calls = m_link.Calls();
    if (!calls.ToAnswer().empty()) {
        Answer(nowMs);  // baresip's accept holds the conversation
        return;
    }
    const std::string talking = calls.InProgress();
    const std::string held = calls.Held();
    if (talking.empty() || held.empty()) return;  // one call, nothing waiting: nothing to do
    // The swap: each command goes after its own confirmed selection.
    if (m_link.Hold(talking, nowMs)) m_link.Resume(held, nowMs);
}

void CSipPhone::HangUpTelephone(uint64_t nowMs)
{
    m_telephone = true;
    m_offHook = false;
    ResetDialling();
    m_number.clear();
    const CSipCalls& calls = m_link.Calls();
    // The conversation, or the call still being answered (its hang-up goes after the answer).
    const std::string active = !calls.Active().empty() ? calls.Active() : m_answering;
    m_answering.clear();
    m_earlyTones.clear();
    // A call that came while the handset was up and still waits is not declined: with the
    // handset down it rings the bell (Update), and lifting answers it.
    if (CancelDial(nowMs)) {
        // the call just dialled, before baresip named it
    } else if (!active.empty() && m_link.End(active, nowMs)) {
        m_ending.push_back(active);
    }
    Update();
}

void CSipPhone::ResetDialling()
{
    m_dialling = false;
    m_sendAt = 0;
    m_failed = false;
    m_congestion = false;
    m_reanswer.clear();
}

void CSipPhone::OnEnter(uint64_t nowMs)
{
    if (m_browsing) {
        if (m_cursor < m_contacts.size()) {
            const BaresipContact& c = m_contacts[m_cursor];
            if (Place(c.uri, c.name.empty() ? c.uri : c.name, nowMs)) m_browsing = false;
        }
        return;
    }
    // The number stays when it could not go out: Enter tries again once the link is back.
    if (m_number.empty()) return;
    if (Place(m_number, m_number, nowMs)) {
        m_number.clear();
        Update();
    } else {
        Show(kSipNoLinkText);
    }
}

void CSipPhone::Answer(uint64_t nowMs)
{
    const std::string id = m_link.Calls().ToAnswer();
    if (id.empty()) return;
    // A call of ours still ringing out ends first: the answered call is the conversation
    // (baresip's accept would keep it ringing on hold).
    CancelDial(nowMs);
    for (const SipCall& c : m_link.Calls().Calls())
        if (c.state == SipCallState::Outgoing && !c.held) {
            m_cancelled.push_back(c.id);
            m_link.End(c.id, nowMs);
        }
    if (!m_link.Answer(nowMs)) return;
    m_answering = id;
    m_earlyTones.clear();
}

bool CSipPhone::Place(const std::string& target, const std::string& shown, uint64_t nowMs)
{
    if (!m_link.Dial(target, nowMs)) return false;
    m_dialled = shown;
    m_dialPending = true;
    m_cancelDial = false;
    if (target != m_redial) {
        m_redial = target;
        m_outputs.Dialled(target);
    }
    Update();
    return true;
}

bool CSipPhone::CancelDial(uint64_t nowMs)
{
    if (!m_dialPending) return false;
    m_dialPending = false;
    m_failure = kSipCancelledText;
    m_failureUntil = nowMs + kFailureShownMs;
    if (m_link.CancelDial(nowMs)) return true;  // it never went out
    m_cancelDial = true;
    m_knownAtCancel.clear();
    for (const SipCall& c : m_link.Calls().Calls()) m_knownAtCancel.push_back(c.id);
    return true;
}

void CSipPhone::Step(int step)
{
    if (!m_browsing) return;
    if (m_contacts.empty()) {
        Show(kSipNoContactText);
        return;
    }
    const size_t last = m_contacts.size() - 1;
    if (step > 0)
        m_cursor = m_cursor >= last ? 0 : m_cursor + 1;
    else
        m_cursor = m_cursor == 0 || m_cursor > last ? last : m_cursor - 1;
    ShowContact();
}

void CSipPhone::ShowContact()
{
    if (m_cursor >= m_contacts.size()) return;
    const BaresipContact& c = m_contacts[m_cursor];
    Show((c.Online() ? kSipOnlineMark : "") + (c.name.empty() ? c.uri : c.name));
}

void CSipPhone::Show(const std::string& text)
{
    m_shown = text;
    m_outputs.ShowText(text);
}

std::string CSipPhone::CallDisplay() const
{
    const CSipCalls& calls = m_link.Calls();
    if (const SipCall* ringing = calls.Find(calls.ToAnswer())) return SipCallParty(*ringing);
    if (const SipCall* talking = calls.Find(calls.InProgress())) {
        const std::string party = SipCallParty(*talking);
        const uint64_t since = m_talkId == talking->id ? m_talkSince : m_now;
        if (m_now - since < kPartyShownMs) return party;
        return Duration(m_now - since) + " " + party;
    }
    const SipCall* placed = calls.Find(calls.Active());
    if ((placed && placed->state == SipCallState::Outgoing) || m_dialPending)
        return m_dialled.empty() && placed ? SipCallParty(*placed) : m_dialled;
    if (!m_failure.empty() && m_failureUntil != 0 && m_now < m_failureUntil) return m_failure;
    if (m_linkLost) return kSipNoLinkText;
    if (!m_missed.empty()) return kSipMissedText + m_missed;
    return std::string();
}

void CSipPhone::Tick(uint64_t nowMs)
{
    m_now = nowMs;
    m_link.Tick(nowMs);
    if (m_hookDownAt != 0 && nowMs >= m_hookDownAt + kFlashWindow.maxMs) {
        m_hookDownAt = 0;
        HangUpTelephone(nowMs);
    }
    if (Due(m_sendAt, nowMs)) SendTelephoneNumber(nowMs);
    if (m_dialling && m_number.empty() && Due(m_dialToneUntil, nowMs)) {
        m_dialling = false;
        m_failed = true;
    }
    Update();
}

uint64_t CSipPhone::NextDeadline() const
{
    uint64_t next = 0;
    auto consider = [&next](uint64_t t) {
        if (t != 0 && (next == 0 || t < next)) next = t;
    };
    consider(m_sendAt);
    if (m_hookDownAt != 0) consider(m_hookDownAt + kFlashWindow.maxMs);
    if (m_dialling && m_number.empty()) consider(m_dialToneUntil);
    if (m_bell.running) consider(m_bell.next);
    if (m_beep.running) consider(m_beep.next);
    consider(m_failureUntil);
    if (!m_telephone && !m_talkId.empty()) {
        // The duration changes on the second.
        const uint64_t elapsed = m_now - m_talkSince;
        consider(m_talkSince + (elapsed / 1000 + 1) * 1000);
    }
    return next;
}

void CSipPhone::Attached(uint64_t nowMs)
{
    m_now = nowMs;
    // A clean phone: the one attached may be another kind (a handset after a telephone, or the
    // other way round); a telephone says so again with its hook.
    m_telephone = false;
    m_offHook = false;
    m_hookDownAt = 0;
    ResetDialling();
    m_displayStale = true;
    // Told again, as the new phone heard none of it.
    if (m_ringOut) m_outputs.Ring(true);
    m_bell.running = m_bell.on = false;
    m_beep.running = m_beep.on = false;
    m_callerIdTold = false;
    m_toneOut = TelephoneTone::None;
    Update();
}

void CSipPhone::Update()
{
    const uint64_t now = m_now;
    const CSipCalls& calls = m_link.Calls();
    const bool incoming = calls.AnyRinging();
    const bool talking = !calls.InProgress().empty();
    // Busy with a call (talking, or our own call placed or ringing out) or at the telephone
    // (dialling, hearing busy): a call that comes now only beeps.
    const bool busy = talking || !calls.Active().empty() || m_dialPending || (m_offHook && (m_dialling || m_failed));
    const bool waiting = incoming && busy;
    // A telephone put down while a call is still up (on hold) rings until it is lifted, once
    // the call it ended is gone.
    bool recall = false;
    if (m_telephone && !m_offHook && m_ending.empty())
        for (const SipCall& c : calls.Calls())
            if (c.state == SipCallState::Established) recall = true;
    // A lifted handset stops the bell at once: the call is being answered.
    const bool ring = (incoming && !waiting && !m_offHook) || recall;

    if (ring != m_ringOut) {
        m_ringOut = ring;
        m_outputs.Ring(ring);
    }
    // The bell in the ring cadence while the phone rings; the call-waiting beep short, then
    // again every kBeepPeriodMs.
    if (m_bell.Update(kBellCadence, ring, now)) m_outputs.Bell(m_bell.on);
    // In the silence after the first ring the telephone's display is told who calls; a call
    // that was put down and rings again (recall) is no new caller.
    if (!ring) {
        m_callerIdTold = false;
    } else if (m_bell.running && !m_bell.on && !m_callerIdTold) {
        m_callerIdTold = true;
        const SipCall* caller = recall ? nullptr : calls.Find(calls.ToAnswer());
        if (caller && !caller->peerUri.empty()) m_outputs.CallerId(SipCallerIdentity(caller->peerUri, caller->peerName));
    }
    if (m_beep.Update(kBeepCadence, waiting, now)) {
        m_outputs.Beep(m_beep.on);
        // The beep took the tone generator: what the state calls for sounds again after it.
        if (!m_beep.on) m_toneStale = true;
    }
    // The telephone's call-progress tone.
    TelephoneTone tone = TelephoneTone::None;
    if (m_offHook && m_hookDownAt == 0 && !talking) {
        const SipCall* placed = calls.Find(calls.Active());
        if (placed && placed->state == SipCallState::Outgoing)
            tone = TelephoneTone::Ringback;
        else if (m_failed)
            tone = m_congestion ? TelephoneTone::Congestion : TelephoneTone::Busy;
        else if (m_dialling && m_number.empty())
            tone = TelephoneTone::Dial;
    }
    if (tone != m_toneOut || (m_toneStale && tone != TelephoneTone::None && !m_beep.on)) {
        m_toneOut = tone;
        m_outputs.Tone(tone);
    }
    m_toneStale = false;
    // The display follows the calls (handsets: a telephone has none).
    const std::string talkingId = calls.InProgress();
    // Each answered call keeps the time it was answered: one taken back from hold, or taken
    // over on a new connection, shows how long it has really lasted.
    m_answered.erase(std::remove_if(m_answered.begin(), m_answered.end(),
                                    [&](const Answered& a) {
                                        const SipCall* c = calls.Find(a.id);
                                        return !c || c->state != SipCallState::Established;
                                    }),
                     m_answered.end());
    for (const SipCall& c : calls.Calls()) {
        if (c.state != SipCallState::Established) continue;
        if (std::none_of(m_answered.begin(), m_answered.end(), [&](const Answered& a) { return a.id == c.id; }))
            m_answered.push_back(Answered{c.id, now >= c.lastedMs ? now - c.lastedMs : 0});
    }
    if (talkingId != m_talkId) {
        m_talkId = talkingId;
        m_talkSince = now;
        for (const Answered& a : m_answered)
            if (a.id == talkingId) m_talkSince = a.since;
    }
    if (Due(m_failureUntil, now)) {
        m_failureUntil = 0;
        m_failure.clear();
    }
    if (!m_telephone && !m_browsing) {
        std::string text = CallDisplay();
        if (text.empty()) text = m_number;
        if (text != m_shown || m_displayStale) Show(text);
    }
    m_displayStale = false;
}

void CSipPhone::SipLinkChanged(bool up)
{
    // An answer that will never come no longer starts a browse.
    if (!up) m_contactsAsked = false;
    if (!up) LinkLost();  // (a dial that made no call yet: the calls did not change)
    if (up) m_linkLost = false;
    m_cancelDial = false;
    m_cancelled.clear();
    m_declined.clear();  // a call that rings once the link is back was not declined
    m_ending.clear();
    m_answering.clear();
    m_earlyTones.clear();
    m_outputs.LinkChanged(up);
    m_now = m_link.Now();
    Update();
}

void CSipPhone::SipRingingChanged(bool) {}

void CSipPhone::LinkLost()
{
    // The softphone went away with its calls: a conversation (or one being answered or placed)
    // ended. The lifted telephone hears busy; a handset's display says so. A call being
    // answered is answered again if it is there when the link is back.
    const bool hadCall = !m_talkId.empty() || !m_answering.empty() || m_dialPending ||
                         (m_offHook && m_toneOut == TelephoneTone::Ringback);
    if (!hadCall) return;
    m_linkLost = true;
    m_dialPending = false;
    if (!m_answering.empty()) m_reanswer = m_answering;
    if (m_offHook) {
        m_failed = true;
        m_congestion = false;
        m_dialling = false;
        m_sendAt = 0;
    }
}

void CSipPhone::SipCallsChanged()
{
    m_now = m_link.Now();
    if (!m_link.Up()) LinkLost();
    if (!m_reanswer.empty() && m_offHook && m_hookDownAt == 0 && m_link.Calls().ToAnswer() == m_reanswer) {
        // Taken over after the link came back: the lifted telephone answers it.
        m_reanswer.clear();
        m_failed = false;
        Answer(m_now);
    }
    if (m_link.Calls().AnyRinging()) m_browsing = false;  // who calls, not the contact browsed
    if (!m_answering.empty()) {
        const SipCall* answering = m_link.Calls().Find(m_answering);
        if (!answering) {
            m_answering.clear();  // it ended first
            m_earlyTones.clear();
        } else if (answering->state == SipCallState::Established) {
            m_answering.clear();
            if (!m_earlyTones.empty()) m_link.SendTones(m_earlyTones, m_now);
            m_earlyTones.clear();
        }
    }
    if (m_cancelDial) {
        // The cancelled call is known now: it ends, whatever state it has reached.
        for (const SipCall& c : m_link.Calls().Calls()) {
            if (c.incoming || std::find(m_knownAtCancel.begin(), m_knownAtCancel.end(), c.id) != m_knownAtCancel.end())
                continue;
            m_cancelDial = false;
            m_cancelled.push_back(c.id);
            if (m_link.End(c.id, m_now)) m_ending.push_back(c.id);
            break;
        }
    }
    const SipCall* placed = m_link.Calls().Find(m_link.Calls().Active());
    if (placed && !placed->incoming && !m_cancelDial) m_dialPending = false;
    Update();
}

void CSipPhone::SipCallEnded(const SipCall& call, const std::string& reason)
{
    m_now = m_link.Now();
    const bool endedHere = std::find(m_ending.begin(), m_ending.end(), call.id) != m_ending.end();
    m_ending.erase(std::remove(m_ending.begin(), m_ending.end(), call.id), m_ending.end());
    const bool declined = std::find(m_declined.begin(), m_declined.end(), call.id) != m_declined.end();
    m_declined.erase(std::remove(m_declined.begin(), m_declined.end(), call.id), m_declined.end());
    bool cancelled = std::find(m_cancelled.begin(), m_cancelled.end(), call.id) != m_cancelled.end();
    m_cancelled.erase(std::remove(m_cancelled.begin(), m_cancelled.end(), call.id), m_cancelled.end());
    if (m_cancelDial && !call.incoming &&
        std::find(m_knownAtCancel.begin(), m_knownAtCancel.end(), call.id) == m_knownAtCancel.end()) {
        m_cancelDial = false;  // the cancelled call ended before it could be addressed
        cancelled = true;
    }
    if (call.incoming && call.state == SipCallState::Ringing) {
        if (!declined) {
            m_missed = SipCallParty(call);  // rang and was not answered
            m_browsing = false;
        }
    } else if (cancelled || (!call.incoming && call.state != SipCallState::Established)) {
        // placed from here and never answered (or ended by the person before it was)
        m_failure = cancelled ? std::string(kSipCancelledText) : SipFailureText(reason);
        m_failureUntil = m_now + kFailureShownMs;
    }
    if (!call.incoming) m_dialPending = false;
    // A call of the person at the telephone that failed, was refused or was ended by the far
    // side: busy until the handset goes down. A caller who gave up leaves no tone.
    const bool announced = call.incoming && call.state == SipCallState::Ringing;
    if (m_offHook && endedHere && m_link.Calls().Active().empty()) {
        // Ended by the handset put down, and lifted again since: a new lift.
        m_dialling = true;
        m_dialToneUntil = m_now + kDialToneMs;
    } else if (m_offHook && !announced && m_link.Calls().Active().empty()) {
        m_failed = true;
        m_dialling = false;
        // A call placed here that did not get through (not found, no route, time-out, server
        // error) is congestion; busy is for busy, refused, and the far side's hang-up.
        m_congestion = !cancelled && !call.incoming && call.state != SipCallState::Established &&
                       !SipFailureIsRefusal(reason);
    }
    Update();
}

void CSipPhone::SipRegistrationChanged() { m_outputs.RegistrationChanged(); }

void CSipPhone::SipContacts(const std::vector<BaresipContact>& contacts)
{
    // The phone book: those online first, each group in the softphone's order.
    m_contacts = contacts;
    std::stable_partition(m_contacts.begin(), m_contacts.end(), [](const BaresipContact& c) { return c.Online(); });
    m_cursor = 0;
    if (!m_contactsAsked || !m_browsing) return;
    m_contactsAsked = false;
    if (m_contacts.empty())
        Show(kSipNoContactText);
    else
        ShowContact();
}

void CSipPhone::SipContactsFailed()
{
    if (!m_contactsAsked || !m_browsing) return;
    m_contactsAsked = false;
    Show(kSipNoContactText);
}
