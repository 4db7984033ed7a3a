// The phone's side of the SIP softphone, window-free: the phone's key codes (KeyCodes.h) become
// what the link asks of baresip, and what the link hears becomes the phone's ringing, its tones
// and the texts on its display. It plays the part the call bridge plays for Skype, with
// baresip's own notions: contacts instead of friends, a number typed on the phone instead of a
// key-input field. It is a desk phone whatever the family:
//
//  - Keypad handsets: an incoming call rings the phone while it rings at baresip; the answer key
//    answers the one that rang last, the hang-up key ends the call (or declines it while it
//    rings). The Skype key asks for the phone book: every contact, those online first (marked
//    with kSipOnlineMark); the first is shown, Up/Down browse, Enter calls the one shown. With no call up, digits collect into a number on the
//    display (delete takes the last one back) and Enter dials it; the answer key with nothing
//    typed and no call redials the last number or contact called from the phone.
//  - An ordinary telephone on the line circuit or the PCI card (hook and DTMF dial): an
//    incoming call rings its bell in the ring cadence (and the board's buzzer); lifting the
//    handset answers, putting it down ends the call. Lifting it with
//    no call plays the dial tone; the first digit stops it, '#' sends the digits at once and a
//    pause of kDialPauseMs after the last one sends them too. The far side ringing is heard as
//    ringback; a call that fails, is refused or is ended by the far side leaves the busy tone
//    until the handset goes down. The handset down and up again within kFlashWindow is a hook
//    flash, not a hang-up: it answers a waiting call (baresip holds the conversation) or swaps
//    the conversation and the call on hold; only a handset that stays down past the window
//    hangs up. A handset put down while a call is on hold or waits rings again. The line
//    circuit has one tone generator, silenced by the beep's end and by every key it reads: the
//    tone the state calls for (Update decides) sounds again after either.
//  - Either: during a call every digit goes to the far side as a tone; a second call that
//    comes during a call is announced by a short beep, not the ring.
//
// Time: the phone side keeps its deadlines (the bell's cadence, the beep, the dialling pause)
// and is told the time; the caller calls Tick at NextDeadline.
//
// Who owns what: the phone side owns the link (and so the call table) and what the person has
// typed or is browsing; the outputs (buzzer, bell, tones, text receiver, tray tip) belong to the
// caller, which also owns the socket and hands the link its bytes. A lost connection keeps the
// number typed and the contacts shown: they are the person's, not baresip's.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "KeyCodes.h"
#include "RingCadence.h"
#include "SipCallerId.h"
#include "TelephoneTone.h"
#include "SipLink.h"

// What the phone side drives. Each is told only when it changes.
class ISipPhoneOutputs {
public:
    virtual ~ISipPhoneOutputs() = default;
    // An incoming call rings: the board's buzzer or the handset's ringer (its own pattern).
    virtual void Ring(bool on) = 0;
    // The telephone's bell on the line circuit, switched on and off in the ring cadence.
    virtual void Bell(bool on) { (void)on; }
    virtual void Tone(TelephoneTone tone) { (void)tone; }
    // The call-waiting beep, switched on and off in its own cadence.
    virtual void Beep(bool on) { (void)on; }
    // The caller of the call that rings, for a telephone's caller-ID display: told once a call,
    // when the bell's first ring has ended (the silence the message goes in). The ring
    // stopping, or the bell ringing again, ends any message still under way.
    virtual void CallerId(const CallerIdentity& caller) { (void)caller; }
    virtual void ShowText(const std::string& text) = 0;
    virtual void LinkChanged(bool up) = 0;
    // The account's registration changed (the link's RegistrationProblem says how).
    virtual void RegistrationChanged() {}
    // baresip would not use the phone's sound device: its words.
    virtual void AudioRefused(const std::string& answer) { (void)answer; }
    // A call was placed from the phone: what the answer key redials (kept by the caller).
    virtual void Dialled(const std::string& target) { (void)target; }
};

// Texts of the phone's display (the display's own words, as "NoSkypeUser" is for Skype).
constexpr const char* kSipNoContactText = "NoContact";
constexpr const char* kSipNoLinkText = "NoSipLink";
constexpr const char* kSipMissedText = "Missed: ";
constexpr const char* kSipOnlineMark = "*";  // before a contact that is online
// Why a call placed from here did not come about, from the SIP status baresip gives.
constexpr const char* kSipBusyText = "Busy";
constexpr const char* kSipNoAnswerText = "No answer";
constexpr const char* kSipNotFoundText = "Not found";
constexpr const char* kSipDeclinedText = "Declined";
constexpr const char* kSipUnavailableText = "Unavailable";
constexpr const char* kSipFailedText = "Failed";
constexpr const char* kSipCancelledText = "Cancelled";  // a call placed here and ended before it was answered

// The display's words for a call that ended before it was answered: "Busy 486", "Declined 603",
// "Not found 404", "Unavailable 480", "No answer 408" (and "No answer" for baresip's time-out),
// "Failed 503", or "Failed" when the reason carries no SIP status.
std::string SipFailureText(const std::string& reason);
// Whether that failure is the far side's busy or refusal (the busy tone) rather than the call
// not getting through (the congestion tone).
bool SipFailureIsRefusal(const std::string& reason);
// Who a call is with, for the display: the name the peer sent, else the user part of its URI.
std::string SipCallParty(const SipCall& call);

class CSipPhone : private ISipLinkEvents {
public:
    static constexpr size_t kMaxNumber = 32;            // digits kept of a number typed on the phone
    static constexpr uint64_t kDialPauseMs = 4000;      // a telephone's digits go after this pause
    static constexpr uint64_t kDialToneMs = 15000;      // lifted and nothing dialled: then busy
    static constexpr uint64_t kBeepOnMs = 300;          // the call-waiting beep
    static constexpr uint64_t kBeepPeriodMs = 10000;
    static constexpr CadenceTimes kBeepCadence{kBeepOnMs, kBeepPeriodMs - kBeepOnMs};
    static constexpr uint64_t kPartyShownMs = 3000;     // an answered call shows who, then its duration
    static constexpr uint64_t kFailureShownMs = 3000;   // why a call failed, then idle
    // A telephone's handset down and up again within this window is a hook flash: shorter is a
    // bounce, longer is a hang-up.
    struct HookWindow {
        uint64_t minMs, maxMs;
    };
    static constexpr HookWindow kFlashWindow{100, 900};

    explicit CSipPhone(ISipPhoneOutputs& outputs) : m_outputs(outputs), m_link(this) {}
    CSipPhone(const CSipPhone&) = delete;
    CSipPhone& operator=(const CSipPhone&) = delete;

    CSipLink& Link() { return m_link; }
    const CSipLink& Link() const { return m_link; }
    // One key code of the phone, the hook included.
    void OnKey(BYTE code, uint64_t nowMs);
    // The deadlines that are due; NextDeadline is the next one (0: none).
    void Tick(uint64_t nowMs);
    uint64_t NextDeadline() const;
    // What the answer key redials (the last target called, kept across runs by the caller).
    void SetRedial(const std::string& target) { m_redial = target; }
    const std::string& Redial() const { return m_redial; }
    // A phone was attached (or came back after a resume): its handset is down, and what rings
    // now rings it at once (every output is told again).
    void Attached(uint64_t nowMs);

    const std::string& Number() const { return m_number; }
    bool Browsing() const { return m_browsing; }
    bool OffHook() const { return m_offHook; }

private:
    void SipLinkChanged(bool up) override;
    void SipRingingChanged(bool ringing) override;
    void SipContacts(const std::vector<BaresipContact>& contacts) override;
    void SipContactsFailed() override;
    void SipCallsChanged() override;
    void SipCallEnded(const SipCall& call, const std::string& reason) override;
    void SipRegistrationChanged() override;
    void SipAudioRefused(const std::string& answer) override { m_outputs.AudioRefused(answer); }

    void OnDigit(char c, uint64_t nowMs);
    void OnTelephoneDigit(char c, uint64_t nowMs);
    void OnOffHook(uint64_t nowMs);
    void OnOnHook(uint64_t nowMs);
    void OnKeyCode(BYTE code, uint64_t nowMs);
    // A hook flash: the waiting call answered (the conversation held), or the two calls swapped.
    void Flash(uint64_t nowMs);
    // The handset stayed down: the conversation ends; a call still waiting rings.
    void HangUpTelephone(uint64_t nowMs);
    // The telephone's dialling and its tone start over (lifted, put down, a phone attached):
    // no digits pending, no busy tone, no answer to repeat. The number typed is the caller's.
    void ResetDialling();
    // The link dropped: what it means for a call that was under way.
    void LinkLost();
    void OnEnter(uint64_t nowMs);
    void Answer(uint64_t nowMs);
    void SendTelephoneNumber(uint64_t nowMs);
    // Places a call from the phone to `target`, shown as `shown`; false when it could not go.
    bool Place(const std::string& target, const std::string& shown, uint64_t nowMs);
    // Ends the call placed from here that baresip has not named yet; false when none is pending.
    bool CancelDial(uint64_t nowMs);
    void Step(int step);
    void ShowContact();
    void Show(const std::string& text);
    // What the display shows for the calls now ("" when none is to be shown).
    std::string CallDisplay() const;
    // Brings the outputs in line with the calls, the hook and the clock.
    void Update();

    ISipPhoneOutputs& m_outputs;
    CSipLink m_link;
    std::string m_number;
    std::string m_redial;
    std::vector<BaresipContact> m_contacts;
    size_t m_cursor = 0;
    bool m_browsing = false;       // from the Skype key until a call is placed, answered or ended
    bool m_contactsAsked = false;  // the Skype key's request awaits its answer

    // The telephone (hook and dial).
    bool m_telephone = false;  // the phone has told of its hook: it has one
    bool m_offHook = false;
    uint64_t m_hookDownAt = 0; // the handset went down within a call and may come up as a flash
    bool m_dialling = false;   // lifted with no call: digits collect
    bool m_failed = false;     // the busy (or congestion) tone until the handset goes down
    bool m_congestion = false; // it is the congestion tone: the call did not get through
    std::string m_reanswer;    // the call being answered when the link dropped: answered once back
    uint64_t m_sendAt = 0;     // the dialling pause ends
    uint64_t m_dialToneUntil = 0;
    std::vector<std::string> m_ending;  // calls ended by putting the handset down, until they close
    std::string m_answering;   // the call being answered, until baresip says it is (or it ends)
    std::string m_earlyTones;  // digits dialled meanwhile: tones once it is answered

    // What the outputs were told, and the cadences.
    uint64_t m_now = 0;
    bool m_ringOut = false;
    OutputCadence m_bell{};  // in the ring cadence (kBellCadence, RingCadence.h)
    OutputCadence m_beep{};  // in kBeepCadence
    TelephoneTone m_toneOut = TelephoneTone::None;
    bool m_toneStale = false;  // the tone generator was silenced by a key or the beep
    bool m_callerIdTold = false;  // the ringing call's caller was told (once a ringing)

    // The display (the handsets').
    std::string m_shown;          // what it shows now
    std::string m_dialled;        // the number or contact being called from here
    bool m_dialPending = false;   // dialled, and baresip has not told of the call yet
    bool m_cancelDial = false;    // that call was cancelled: it ends as soon as it is known
    std::vector<std::string> m_knownAtCancel;  // the calls known then (the dialled one is not)
    std::vector<std::string> m_cancelled;      // calls placed here and ended by the person
    std::string m_talkId;         // the conversation under way, and since when
    uint64_t m_talkSince = 0;
    struct Answered {
        std::string id;
        uint64_t since;           // when it was answered (a call taken over: from its duration)
    };
    std::vector<Answered> m_answered;  // every answered call, held ones included
    std::string m_failure;        // why the last call placed failed, until m_failureUntil
    uint64_t m_failureUntil = 0;
    std::string m_missed;         // who called and was not answered, until a key is pressed
    bool m_linkLost = false;      // the softphone went away during a call, until it is back or a key
    bool m_displayStale = false;  // a phone was attached: its display is written again
    std::vector<std::string> m_declined;  // ringing calls the person declined: not missed
};
