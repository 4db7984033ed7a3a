// The link to a SIP softphone (baresip) over its control socket, window-free: what the phone's
// keys ask becomes baresip commands, and baresip's events become the phone's ringing, its
// link state and the contacts it can browse.
//
// Who owns what: the link owns the stream reader, the call table and the commands waiting for
// their response; the socket belongs to the caller (the program's window, which hears the
// socket's events and the timers), which hands received bytes in and tells of the connection
// coming and going; the phone side hears what changed through ISipLinkEvents.
//
// baresip's rough edges decide the shape: every command goes with a token and a time-out (bad
// JSON gets no response at all), parameters always as strings, and a command's "ok" says
// little, so what a command did is judged by the events that follow. Commands for a call act
// on baresip's current call, so each is preceded by "callfind <Call-ID>".
#pragma once

#include <cstdint>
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
    // The answer to RequestContacts: the contacts that are online, in the softphone's order.
    virtual void SipContacts(const std::vector<BaresipContact>& online) = 0;
};

class CSipLink {
public:
    static constexpr uint64_t kCommandTimeoutMs = 5000;

    explicit CSipLink(ISipLinkEvents* events) : m_events(events) {}

    // The connection is up (socket: where commands go) or gone. Either way nothing of the
    // calls before is kept: baresip does not replay what happened while no client listened.
    void Connected(ISipSocket* socket);
    void Disconnected();
    bool Up() const { return m_socket != nullptr; }
    // Bytes from the socket; false when the stream broke and the connection must be dropped.
    bool Received(const char* data, size_t size, uint64_t nowMs);
    // Drops commands whose response did not come in time.
    void Tick(uint64_t nowMs);

    // The phone's keys. Each returns false when nothing went out (no link, no such call).
    bool Answer(uint64_t nowMs);
    bool HangUp(uint64_t nowMs);
    bool Dial(const std::string& uri, uint64_t nowMs);
    bool SendTones(const std::string& digits, uint64_t nowMs);
    bool RequestContacts(uint64_t nowMs);

    const CSipCalls& Calls() const { return m_calls; }
    size_t Waiting() const { return m_waiting.size(); }

private:
    struct Pending {
        std::string token;
        std::string command;
        uint64_t deadline;
    };
    bool Send(const std::string& command, const std::string& params, uint64_t nowMs);
    bool ForCall(const std::string& id, const char* command, uint64_t nowMs);
    void Handle(const BaresipMessage& m);
    void SetRinging(bool ringing);

    ISipLinkEvents* m_events;
    ISipSocket* m_socket = nullptr;
    CBaresipReader m_reader;
    CSipCalls m_calls;
    std::vector<Pending> m_waiting;
    unsigned m_nextToken = 0;
    bool m_ringing = false;
};
