// A stand-in for baresip's control socket as the phone side meets it, with the habits measured of
// baresip 1.0.0 rather than those a client would wish for:
//  - commands for a call (accept, hangup, hold, resume, sndcode) act on baresip's current call,
//    whatever the client meant: `acted` records "command@call" so a test sees which call got it;
//  - "callfind" of a call it has makes it current and says so; of one that is gone it answers
//    ok with "call not found" and the current call stays;
//  - a new incoming call becomes the current one; when the current call closes, the most recent
//    other call does (a "hangup" then ends that one);
//  - "dial" makes the new call current at once and lists it OUTGOING, but no event names it
//    until the test sends one (an unreachable address: none for 32 s);
//  - answers are held in `replies` until the test hands them over, so a test decides what comes
//    late, out of order, or in the same read as an event (Read);
//  - "listcalls", "line" and "callstat" answer from the calls it has, in baresip's words.
// Events are the test's to send (CallEvent builds one and keeps the stand-in's calls in step).
#pragma once

#include <cstdlib>
#include <string>
#include <vector>

#include "BaresipMessage.h"
#include "BaresipWire.h"
#include "SipLink.h"

struct BaresipStandIn : ISipSocket {
    struct Call {
        std::string id;
        std::string state;  // INCOMING, OUTGOING, RINGING, ESTABLISHED
        bool incoming = false;
        bool held = false;
        std::string peerUri;
    };

    bool Send(const std::string& bytes) override
    {
        std::vector<std::string> frames;
        reader.Feed(bytes.data(), bytes.size(), &frames);
        for (const std::string& f : frames) {
            BaresipMessage m;
            ParseBaresipMessage(f, &m);
            const std::string command = Field(f, "command");
            const std::string params = Field(f, "params");
            std::string data;
            if (command == "callfind") {
                if (Lookup(params)) {
                    current = params;
                    data = "setting current call: " + params + "\\n";
                } else {
                    data = "call not found (id=" + params + ")\\n";
                }
            } else {
                commands += command + (params.empty() ? "" : " " + params) + ";";
            }
            if (command == "contacts") data = contactsText;
            if (command == "accept" || command == "hangup" || command == "hold" || command == "resume" ||
                command == "sndcode")
                acted += command + "@" + current + ";";
            if (command == "hold")
                if (Call* c = Lookup(current)) c->held = true;
            if (command == "resume")
                if (Call* c = Lookup(current)) c->held = false;
            if (command == "dial" && !dialAs.empty()) {
                calls.push_back(Call{dialAs, "OUTGOING", false, false, params});
                current = dialAs;
                dialAs.clear();
            }
            if (command == "listcalls") data = ListCalls();
            if (command == "line") {
                const size_t n = static_cast<size_t>(atoi(params.c_str()));
                if (n >= 1 && n <= calls.size()) {
                    current = calls[n - 1].id;
                    data = "setting current call: line " + params + "\\n";
                }
            }
            if (command == "callstat")
                if (const Call* c = Lookup(current))
                    data = "\\n===== Call debug (" + c->state + ") =====\\n local_uri: <sip:me@h>\\n peer_uri:  <" +
                           c->peerUri + ">\\n af=AF_INET id=" + c->id + "\\n direction: " +
                           (c->incoming ? "Incoming" : "Outgoing") + "\\n";
            const std::string json =
                R"({"response":true,"ok":true,"data":")" + data + R"(","token":")" + Field(f, "token") + R"("})";
            replies += std::to_string(json.size()) + ":" + json + ",";
        }
        return true;
    }

    // A call event as baresip sends it; the stand-in's calls and current call follow it.
    std::string CallEvent(const std::string& type, const std::string& id, const std::string& param = "",
                          const std::string& direction = "", const std::string& peer = "")
    {
        Call* c = Lookup(id);
        if (type == "CALL_CLOSED") {
            if (c) calls.erase(calls.begin() + (c - calls.data()));
            if (current == id) current = calls.empty() ? std::string() : calls.back().id;
        } else {
            if (!c) {
                calls.push_back(Call{id, "", direction == "incoming", false, Field(peer, "peeruri")});
                c = &calls.back();
                if (type == "CALL_INCOMING") current = id;
            }
            if (type == "CALL_INCOMING") c->state = "INCOMING";
            if (type == "CALL_RINGING" || type == "CALL_PROGRESS") c->state = "RINGING";
            if (type == "CALL_ESTABLISHED") c->state = "ESTABLISHED", c->held = false;
        }
        const std::string e = R"({"event":true,"class":"call","type":")" + type + R"(","id":")" + id + R"(","param":")" +
                              param + R"(","direction":")" + direction + "\"" + peer + "}";
        return std::to_string(e.size()) + ":" + e + ",";
    }

    // The answers held so far, handed over (the caller feeds them to the link).
    std::string TakeReplies()
    {
        std::string r;
        r.swap(replies);
        return r;
    }

    Call* Lookup(const std::string& id)
    {
        for (Call& c : calls)
            if (c.id == id && !id.empty()) return &c;
        return nullptr;
    }

    std::string ListCalls() const
    {
        std::string text = "\\n--- Active calls (" + std::to_string(calls.size()) + ") ---\\n";
        for (size_t i = 0; i < calls.size(); ++i)
            text += std::string(calls[i].id == current ? ">" : " ") + " [line " + std::to_string(i + 1) + "]  0:00:0" +
                    std::to_string(seconds % 10) + "  " + calls[i].state + (calls[i].held ? "  (on hold)" : "") + "  " +
                    calls[i].peerUri + "\\n";
        return text;
    }

    static std::string Field(const std::string& json, const std::string& key)
    {
        const std::string k = "\"" + key + "\":\"";
        const size_t at = json.find(k);
        if (at == std::string::npos) return std::string();
        const size_t from = at + k.size();
        return json.substr(from, json.find('"', from) - from);
    }

    CBaresipReader reader;
    std::vector<Call> calls;   // what baresip has, oldest first
    std::string current;       // baresip's current call
    std::string dialAs;        // the Call-ID the next "dial" gets ("": the dial makes no call)
    unsigned seconds = 0;      // how long every listed call has lasted
    std::string contactsText;  // the answer to "contacts" (JSON-escaped)
    std::string commands;      // what went out, selections left out
    std::string acted;         // "command@call;" of each command for the current call
    std::string replies;       // not yet handed to the link
};
