// The text answers of baresip's commands that the link reads (baresip 1.0.0's words):
//
//   callfind <id>  "setting current call: <id>\n"        or "call not found (id=<id>)\n"
//   line <n>       "setting current call: line <n>\n"
//   listcalls      "\n--- Active calls (2) ---\n"
//                  "  [line 1]  0:00:06  ESTABLISHED  (on hold)  sip:bob@127.0.0.1:5073\n"
//                  "> [line 2]  0:00:00   INCOMING             sip:carol@127.0.0.1:5075\n"
//   callstat       "\n===== Call debug (INCOMING) =====\n local_uri: ...\n peer_uri:  Bob <sip:..>\n"
//                  " af=AF_INET id=<Call-ID>\n direction: Incoming\n..."
//   reginfo        "\n--- User Agents (1) ---\n> sip:dave@host   ESC[31mERR ESC[;m ...\n"
//                  (ESC[32mOK for a registered account, nothing for one that does not register)
//
// A command's "ok" says nothing about whether it found its call, so the text is what counts.
// Window-free.
#pragma once

#include <string>
#include <vector>

// The text without its ANSI colour sequences (ESC '[' parameters, then one final letter), which
// baresip puts around status words.
std::string BaresipWithoutColours(const std::string& text);

// A display name as baresip passes it on, in its contact list and in its events alike: with the
// backslash escapes of a SIP quoted string ("\"" for a quote, "\\" for a backslash) undone.
std::string BaresipUnescapedName(const std::string& name);

// Whether the answer to "callfind <id>" says that call is now the current one.
bool BaresipCallSelected(const std::string& answer, const std::string& id);
// Whether the answer to "line <n>" says that line is now the current call.
bool BaresipLineSelected(const std::string& answer, unsigned line);

struct BaresipListedCall {
    unsigned line = 0;
    std::string state;  // "INCOMING", "OUTGOING", "RINGING", "EARLY", "ESTABLISHED", ...
    bool held = false;
    std::string peerUri;
    unsigned seconds = 0;  // how long it has lasted ("0:00:06"; h:mm:ss)
};
// The calls of a "listcalls" answer; lines that are not a call are skipped.
std::vector<BaresipListedCall> ParseBaresipCallList(const std::string& answer);

struct BaresipCallStatus {
    std::string id;         // the Call-ID
    bool incoming = false;  // "direction: Incoming"
    std::string peerUri;    // from "peer_uri:", without the display name and brackets
    std::string peerName;   // the display name before it, if any
};
// The current call's status from a "callstat" answer; false when it names no call.
bool ParseBaresipCallStatus(const std::string& answer, BaresipCallStatus* out);

enum class BaresipRegistration { None, Ok, Failed };
struct BaresipAccount {
    std::string aor;
    BaresipRegistration registration = BaresipRegistration::None;
};
// The accounts of a "reginfo" answer.
std::vector<BaresipAccount> ParseBaresipRegInfo(const std::string& answer);
