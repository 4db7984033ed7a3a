// One message from baresip's control socket, read from its JSON. Three kinds arrive:
//   events     {"event":true,"class":"call","type":"CALL_INCOMING","id":"<Call-ID>",
//               "peeruri":"sip:...","direction":"incoming","param":"..."}
//   responses  {"response":true,"ok":true,"data":"<the command's text>","token":"t1"}
//   anything else (another program's JSON, or none) is Unknown and is ignored.
// Only the fields the bridge uses are kept; others, nested objects among them, are skipped.
#pragma once

#include <string>

enum class BaresipKind { Unknown, Event, Response };

struct BaresipMessage {
    BaresipKind kind = BaresipKind::Unknown;
    // Events
    std::string eventClass;  // "call", "register", "application", ...
    std::string type;        // "CALL_INCOMING", "CALL_CLOSED", ...
    std::string id;          // the SIP Call-ID: the same on both sides of a call
    std::string peerUri;
    std::string peerName;    // "peerdisplayname": only when the peer sent one, its escapes undone
    std::string account;     // "accountaor": the account the event is about
    std::string direction;   // "incoming" or "outgoing"
    std::string param;       // the close reason, the DTMF digit, ...
    // Responses
    bool ok = false;
    std::string data;
    std::string token;
};

// False (and kind Unknown) when `json` is not one well-formed JSON object; strings are
// unescaped to UTF-8, and a "\u0000" ends nothing (it is dropped).
bool ParseBaresipMessage(const std::string& json, BaresipMessage* out);
