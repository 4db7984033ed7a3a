// The link to a SIP softphone (baresip) over its control socket, window-free: what the phone's
// keys ask becomes baresip commands, and baresip's events become the phone's ringing, its
// link state, its calls, the account's registration and the contacts it can browse.
//
// Who owns what: the link owns the stream reader, the call table and the commands waiting for
// their response; the socket belongs to the caller (the program's window, which hears the
// socket's events and the timers), which hands received bytes in and tells of the connection
// coming and going; the phone side hears what changed through ISipLinkEvents.
//
// baresip's rough edges decide the shape:
//  - every command goes with a token and a time-out (bad JSON gets no response at all), and
//    parameters always as strings;
//  - a command's "ok" says little, so what a command did is judged by its text and the events
//    that follow;
//  - commands for a call (accept, hangup, hold, sndcode) act on baresip's current call and take
//    no Call-ID. So they go one at a time, in the order asked: "callfind <Call-ID>" first, and
//    the command itself only once the answer says that very call was set. A call that is gone
//    gets nothing, and no other call gets what was meant for it. A call that came in after the
//    selection was confirmed (baresip makes a new call its current one) sends the selection
//    again before the command;
//  - a new control client hears nothing of calls that exist, so on every connection the link
//    asks for them ("listcalls", then "line <n>" and "callstat" for each Call-ID) and for the
//    accounts' registration ("reginfo").
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "BaresipContacts.h"
#include "BaresipWire.h"
#include "SipCalls.h"

class ISipSocket {
public:
    virtual ~ISipSocket() = default;
    // Queues bytes for the peer; false when the connection cannot take them (it is then lost).
    virtual bool Send(const std::string& bytes) = 0;
};

class ISipLinkEvents {
public:
    virtual ~ISipLinkEvents() = default;
    virtual void SipLinkChanged(bool up) = 0;
    virtual void SipRingingChanged(bool ringing) = 0;
    // The answer to RequestContacts: every contact, in the softphone's order.
    virtual void SipContacts(const std::vector<BaresipContact>& contacts) = 0;
    // The contacts could not be had (no answer in time, or one too large to hold).
    virtual void SipContactsFailed() {}
    // Something of the calls changed (a call came, was answered, ended, was taken over, held).
    virtual void SipCallsChanged() {}
    // A call ended: as it was known (a call never seen has only its id and direction), and
    // baresip's reason ("486 Busy Here", "Connection reset by peer", ...).
    virtual void SipCallEnded(const SipCall& call, const std::string& reason) { (void)call, (void)reason; }
    // The accounts' registration changed (RegistrationProblem tells what it is now).
    virtual void SipRegistrationChanged() {}
    // baresip did not switch its sound source or player to the device asked for: its words.
    virtual void SipAudioRefused(const std::string& answer) { (void)answer; }
};

class CSipLink {
public:
    static constexpr uint64_t kCommandTimeoutMs = 5000;
    static constexpr size_t kMaxQueuedSteps = 32;  // call commands waiting their turn

    explicit CSipLink(ISipLinkEvents* events) : m_events(events) {}

    // The connection is up (socket: where commands go) or gone. Either way nothing of the
    // calls before is kept: what exists is asked for again on the new connection.
    void Connected(ISipSocket* socket, uint64_t nowMs);
    void Disconnected();
    bool Up() const { return m_socket != nullptr; }
    // A message of baresip's came on this connection: the peer is baresip, not just a socket.
    bool Heard() const { return m_socket != nullptr && m_heard; }
    // Asks baresip to end ("quit"); false without a link.
    bool AskQuit(uint64_t nowMs) { return SendNow("quit", "", Purpose::Plain, nowMs); }
    // Bytes from the socket; false when the stream broke and the connection must be dropped.
    bool Received(const char* data, size_t size, uint64_t nowMs);
    // Drops commands whose response did not come in time.
    void Tick(uint64_t nowMs);

    // The phone's keys. Each returns false when nothing was taken on (no link, no such call).
    // Answer: the incoming call that rang last (the others that ring are declined first).
    bool Answer(uint64_t nowMs);
    // HangUp: the call the hang-up key ends (SipCalls::ToEnd); End: the call named.
    bool HangUp(uint64_t nowMs);
    bool End(const std::string& id, uint64_t nowMs);
    // Takes the call on hold back (the one named, or the most recent).
    bool Resume(uint64_t nowMs);
    bool Resume(const std::string& id, uint64_t nowMs);
    // Puts the call named on hold.
    bool Hold(const std::string& id, uint64_t nowMs);
    // Places a call; a conversation under way is put on hold first.
    bool Dial(const std::string& uri, uint64_t nowMs);
    // Takes back the last call placed before baresip named it: true when its dial had not gone
    // out yet (nothing was dialled); otherwise the calls are asked for ("listcalls"), so that the
    // dialled call is known by its Call-ID even while baresip tells nothing of it.
    bool CancelDial(uint64_t nowMs);
    // Tones to the answered call; refused when no call is answered or a digit is no tone.
    bool SendTones(const std::string& digits, uint64_t nowMs);
    bool RequestContacts(uint64_t nowMs);
    // The sound device baresip is to use for both source and player ("<module>,<device>"), now
    // and again on every connection; "" leaves baresip's own choice.
    void UseAudioDevice(const std::string& device, uint64_t nowMs);
    // The account of a baresip the program runs itself: its address of record ("sip:user@host",
    // what baresip names it by) and its "uanew" line (BaresipAccount.h). Given now and on every
    // connection as "uadel <aor>" then "uanew <line>" (a baresip started anew has none; one that
    // kept it gets it afresh); a different account given before is removed first, and its
    // unregistration is no problem of the account in use. The line holds the password: the link
    // keeps it only to send it, and the answer (which echoes it) is not kept. "" for both: none.
    void UseAccount(const std::string& aor, const std::string& line, uint64_t nowMs);

    const CSipCalls& Calls() const { return m_calls; }
    size_t Waiting() const { return m_waiting.size(); }
    // Call commands not yet answered (the one under way included).
    size_t Queued() const { return m_steps.size(); }
    // The time given with the latest call into the link (for the events it raises).
    uint64_t Now() const { return m_now; }
    // Whether an account failed to register, and baresip's reason ("" when it gave none).
    bool RegistrationProblem(std::string* reason) const;

private:
    enum class Purpose { Plain, Contacts, RegInfo, ListCalls, TakeLine, TakeStatus, Hold, AudioSource, AudioPlayer };
    struct Pending {
        std::string token;
        Purpose purpose;
        uint64_t deadline;
    };
    // A command in the queue: for a call (callId set: its selection first) or one that changes
    // the current call itself (takeover).
    struct Step {
        std::string callId;
        std::string command;
        std::string params;
        Purpose purpose = Purpose::Plain;
        unsigned line = 0;      // TakeLine, TakeStatus: the line of "listcalls"
        SipCall listed;         // TakeStatus: the call as "listcalls" showed it
        // Under way:
        bool selecting = false;  // the selection is out, its answer awaited
        bool confirmed = false;  // the selection was confirmed; the command goes at the batch's end
        bool sent = false;       // the command itself is out
        std::string token;
    };
    bool SendNow(const std::string& command, const std::string& params, Purpose purpose, uint64_t nowMs,
                 std::string* token = nullptr);
    bool Queue(Step step, uint64_t nowMs);
    void Pump(uint64_t nowMs);
    void FinishStep(uint64_t nowMs);
    void Handle(const BaresipMessage& m, uint64_t nowMs);
    void HandleStepAnswer(const BaresipMessage& m, uint64_t nowMs);
    void HandleRegistration(const BaresipMessage& m);
    void OnCallList(const std::string& data, uint64_t nowMs);
    void SendAudioDevice(uint64_t nowMs);
    void SendAccount(uint64_t nowMs);
    void SetRinging(bool ringing);
    void CallsChanged();

    ISipLinkEvents* m_events;
    ISipSocket* m_socket = nullptr;
    CBaresipReader m_reader;
    CSipCalls m_calls;
    std::vector<Pending> m_waiting;
    std::deque<Step> m_steps;
    bool m_newCallSinceConfirm = false;
    unsigned m_nextToken = 0;
    uint64_t m_now = 0;
    bool m_ringing = false;
    size_t m_skippedSeen = 0;
    struct Account {
        std::string aor;
        bool failed = false;
        std::string reason;
    };
    std::vector<Account> m_accounts;
    std::string m_audioDevice;
    std::string m_accountAor;
    std::string m_accountLine;
    std::string m_removedAor;  // the account given before, to be removed
    bool m_heard = false;
};
