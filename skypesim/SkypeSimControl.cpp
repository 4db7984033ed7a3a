// The control channel of the Skype stand-in: the lines of the skypesim tool (the person at
// the client, the far sides of calls, and the faults to act out) and the state snapshot.
#include <climits>
#include <cstdint>
#include <functional>
#include <sstream>

#include "SimJson.h"
#include "SimText.h"
#include "SkypeSimCore.h"

namespace skypesim {

using vnsim::JsonString;
using vnsim::SplitWords;
using vnsim::Upper;

namespace {

// These words are also command-line options: the successor command puts "--" before them, so
// renaming one changes the option it prints.
const char* ModeName(AttachMode mode)
{
    switch (mode) {
    case AttachMode::Success: return "success";
    case AttachMode::Pending: return "pending";
    case AttachMode::Refuse: return "refuse";
    case AttachMode::Unavailable: return "unavailable";
    }
    return "?";
}

// The same words the mode command accepts, so a timing read from the state can be given back to
// it.
const char* TimingName(Timing timing)
{
    switch (timing) {
    case Timing::Normal: return "normal";
    case Timing::Sync: return "sync";
    case Timing::Slow: return "slow";
    case Timing::Drop: return "drop";
    case Timing::Mute: return "mute";
    case Timing::Hang: return "hang";
    case Timing::Lag: return "lag";
    }
    return "?";
}

// Ten minutes. The limit also keeps the parsed 64-bit number within the unsigned m_slowMs it is
// cast to.
const unsigned kMaxSlowMs = 600000;
const uint64_t kMaxChaos = 100000000;

// Without a payload there is no line break after OK, so an empty transcript answers just like a
// command that has nothing to tell.
std::string Ok(const std::string& payload = std::string()) { return payload.empty() ? "OK" : "OK\n" + payload; }
std::string Err(const std::string& message) { return "ERR " + message; }

// The text of line after its first n words, inner blanks kept.
std::string TextAfterWords(const std::string& line, size_t n)
{
    // Each pass moves to the start of a word and then to the blank behind it. For "mood bob  hi
    // there" and n = 2 the loop stops behind "bob", and the last search skips to "hi  there". A
    // line with too few words, or one that ends with its nth word, gives the empty text, since a
    // search from npos finds nothing.
    size_t at = 0;
    for (size_t i = 0; i < n; ++i) {
        at = line.find_first_not_of(" \t", at);
        at = line.find_first_of(" \t", at);
        if (at == std::string::npos)
            return std::string();
    }
    at = line.find_first_not_of(" \t", at);
    return at == std::string::npos ? std::string() : line.substr(at);
}

// One control command: its verb, how many words the line may have (the verb included), whether
// the list of commands names it, and what it does.
struct ControlRow {
    // Compared exactly, so a verb in capitals is not recognised.
    const char* verb;
    // Both bounds are inclusive and are checked before run is called, so run may index the words
    // up to minWords without a check of its own.
    size_t minWords, maxWords;
    bool listed;
    // Takes no arguments: the rows capture the locals of Control by reference and must not outlive
    // that call.
    std::function<std::string()> run;
};

const size_t kAnyWords = SIZE_MAX;

}  // namespace

// Takes no lock itself: Control calls it with m_mutex held, and locking that std::mutex again on
// the same thread would be undefined. Partner names, friend names and friend statuses are escaped
// through JsonString; the call status and connstatus go in as they are, so they must stay free of
// quotes and backslashes.
std::string CSkypeSimCore::StateJson()
{
    // True as soon as one client is attached; the clients array tells them apart.
    bool attached = false;
    for (const Client& c : m_clients)
        attached = attached || c.attached;
    std::ostringstream o;
    o << "{\"attached\":" << (attached ? "true" : "false") << ",\"mode\":\"" << ModeName(m_mode) << "\""
      << ",\"timing\":\"" << TimingName(m_timing) << "\",\"slow_ms\":" << m_slowMs
      << ",\"deny\":" << (m_deny ? "true" : "false") << ",\"realistic\":" << (m_realistic ? "true" : "false")
      << ",\"api_window\":" << m_apiWindow << ",\"pid\":" << m_pid << ",\"client_pid\":" << m_clientPid << ",\"connstatus\":\"" << m_connStatus
      << "\",\"discoveries\":" << m_discoveries << ",\"clients\":[";
    for (size_t i = 0; i < m_clients.size(); ++i)
        o << (i ? "," : "") << "{\"window\":" << m_clients[i].window
          << ",\"attached\":" << (m_clients[i].attached ? "true" : "false") << "}";
    o << "],\"calls\":[";
    for (size_t i = 0; i < m_calls.size(); ++i)
        o << (i ? "," : "") << "{\"id\":" << m_calls[i].id << ",\"partner\":" << JsonString(m_calls[i].partner)
          << ",\"status\":\"" << m_calls[i].status << "\",\"incoming\":" << (m_calls[i].incoming ? "true" : "false")
          << ",\"seconds\":" << m_calls[i].seconds << "}";
    o << "],\"friends\":[";
    for (size_t i = 0; i < m_friends.size(); ++i)
        o << (i ? "," : "") << "{\"name\":" << JsonString(m_friends[i].name)
          << ",\"status\":" << JsonString(m_friends[i].status) << "}";
    o << "],\"commands\":" << m_commands << ",\"queued\":" << m_queued << ",\"delivered\":" << m_delivered
      << ",\"chaos_left\":" << m_chaos.left << "}";
    return o.str();
}

std::string CSkypeSimCore::Control(const std::string& line)
{
    // Held for the whole command, as ChaosStep holds it for a whole step, so neither sees the
    // other's half-done work. Whatever the rows call must not lock m_mutex again.
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<std::string> w = SplitWords(line);
    if (w.empty())
        return Err("empty command");
    const std::string& verb = w[0];
    // The answer to a line no row takes: what it was, and the commands there are.
    std::string malformed;  // set below, once the rows exist
    // One action for all nine call verbs: it reads the verb when it runs. Their rows demand
    // exactly two words, so w[1] exists.
    auto callAction = [&] {
        Call* call = FindCall(w[1]);
        if (!call)
            return Err(verb + ": no call " + w[1]);
        // CallAct returns an empty text when the act applied, otherwise the reason, which is put
        // behind the call's number.
        std::string why = CallAct(verb, *call);
        return why.empty() ? Ok() : Err(verb + ": call " + w[1] + " " + why);
    };

    const ControlRow rows[] = {
        {"ping", 1, 1, false, [&] { return Ok("pong"); }},
        {"friends", 1, kAnyWords, true,
         [&] {
             // Filled aside and stored only after every entry has passed, so an error leaves the
             // old friends in place. The bare verb stores an empty list.
             std::vector<Friend> list;
             for (size_t i = 1; i < w.size(); ++i) {
                 // Splits at the first '=': "bob=away" gives bob and AWAY, while "=away" and
                 // "bob=" are errors for lack of a name or a status.
                 size_t eq = w[i].find('=');
                 if (eq == std::string::npos || eq == 0 || eq + 1 == w[i].size())
                     return Err("friends: expected name=STATUS, got '" + w[i] + "'");
                 std::string name = w[i].substr(0, eq);
                 if (name.find(',') != std::string::npos)
                     return Err("friends: a name cannot contain ','");
                 list.push_back({name, Upper(w[i].substr(eq + 1))});
             }
             m_friends = list;
             return Ok();
         }},
        {"status", 3, 3, true,
         [&] {
             // The name must match in case as well. The friends command does not look for
             // duplicates, and of two equal names only the first is changed here.
             for (Friend& f : m_friends) {
                 if (f.name == w[1]) {
                     f.status = Upper(w[2]);
                     Notify("USER " + f.name + " ONLINESTATUS " + f.status);
                     return Ok();
                 }
             }
             return Err("status: no friend '" + w[1] + "'");
         }},
        // Free text: any words, the protocol's own among them.
        {"mood", 2, kAnyWords, true,
         [&] {
             // The user need not be a friend, and "mood bob" alone sends an empty mood.
             Notify("USER " + w[1] + " MOOD_TEXT " + TextAfterWords(line, 2));
             return Ok();
         }},
        // The name a user shows (any words; none: the user shows none again).
        {"fullname", 2, kAnyWords, true,
         [&] {
             // Stored under the upper-cased user name, so "fullname bob Bob B" is undone by
             // "fullname BOB".
             std::string name = TextAfterWords(line, 2);
             if (name.empty())
                 m_fullNames.erase(Upper(w[1]));
             else
                 m_fullNames[Upper(w[1])] = name;
             return Ok();
         }},
        {"ring", 2, 2, true,
         [&] {
             // The call exists once NewCall returns, hence the unchecked FindCall. The answer
             // carries its number for the call commands that follow.
             int id = NewCall(w[1], true);
             SetStatus(*FindCall(id), "RINGING");
             return Ok(std::to_string(id));
         }},
        {"hangup", 2, 2, true, callAction},
        {"answer", 2, 2, true, callAction},
        {"busy", 2, 2, true, callAction},
        {"refuse", 2, 2, true, callAction},
        {"fail", 2, 2, true, callAction},
        {"cancel", 2, 2, true, callAction},
        {"pickup", 2, 2, true, callAction},
        {"hold", 2, 2, true, callAction},
        {"resume", 2, 2, true, callAction},
        {"logout", 1, 1, true,
         [&] {
             if (LoggedOut())
                 return Err("logout: nobody is logged in");
             Logout();
             return Ok();
         }},
        {"login", 1, 1, true,
         [&] {
             Login();
             return Ok();
         }},
        {"notify", 2, kAnyWords, true,
         [&] {
             Notify(TextAfterWords(line, 1));
             return Ok();
         }},
        {"allow", 1, 1, true,
         [&] {
             // Withdraws an earlier deny, then attaches the clients still waiting; those already
             // attached are passed over.
             m_deny = false;
             for (Client& c : m_clients)
                 if (!c.attached)
                     Attach(c);
             return Ok();
         }},
        // The user says no: clients left pending are refused, and so are the next ones asking.
        {"deny", 1, 1, true,
         [&] {
             m_deny = true;
             DropClients(false, kAttachRefused);
             return Ok();
         }},
        {"detach", 1, 1, true,
         [&] {
             DropClients(true, kAttachNotAvailable);
             return Ok();
         }},
        {"announce", 1, 1, true,
         [&] {
             // Goes into the outbox directly, so the queued count that the state reports has to be
             // raised here as well.
             m_outbox.push_back({Outgoing::Announce, 0, kAttachApiAvailable, {}});
             ++m_queued;
             return Ok();
         }},
        {"mode", 2, kAnyWords, true,
         [&] {
             uint64_t ms = 0;
             const std::string& m = w[1];
             // Only these two take a time. "mode slow" without one, or with 700000, matches
             // neither branch and ends in the error below.
             if ((m == "slow" || m == "lag") && w.size() == 3 && vnsim::ParseNumber(w[2], kMaxSlowMs, &ms)) {
                 m_timing = m == "slow" ? Timing::Slow : Timing::Lag;
                 m_slowMs = static_cast<unsigned>(ms);
                 return Ok();
             }
             if (w.size() == 2 && (m == "normal" || m == "sync" || m == "drop" || m == "mute" || m == "hang")) {
                 m_timing = m == "sync"   ? Timing::Sync
                            : m == "drop" ? Timing::Drop
                            : m == "mute" ? Timing::Mute
                            : m == "hang" ? Timing::Hang
                                          : Timing::Normal;
                 // The time belongs to slow and lag only, so the state shows 0 for the other
                 // timings.
                 m_slowMs = 0;
                 // Normal also withdraws a deny; the other words leave it standing. None of them
                 // touches m_mode, the attach mode.
                 if (m == "normal")
                     m_deny = false;
                 return Ok();
             }
             return Err("mode: expected sync, slow <ms up to " + std::to_string(kMaxSlowMs) +
                        ">, lag <ms>, drop, mute, hang or normal");
         }},
        {"realistic", 2, 2, true,
         [&] {
             // The word count was right but the word was not. By the time a row runs, malformed
             // has been filled in, and the capture by reference sees it.
             if (w[1] != "on" && w[1] != "off")
                 return malformed;
             m_realistic = w[1] == "on";
             return Ok();
         }},
        {"chaos", 3, 3, true,
         [&] {
             uint64_t seed = 0, count = 0;
             if (!vnsim::ParseNumber(w[1], UINT32_MAX, &seed) || !vnsim::ParseNumber(w[2], kMaxChaos, &count))
                 return Err("chaos: expected <seed 0..4294967295> <count up to " + std::to_string(kMaxChaos) + ">");
             // The same seed repeats the same random draws, but the events also depend on the
             // friends and calls there are, so a repeatable run has to start from the same state.
             m_chaos.random.seed(static_cast<uint32_t>(seed));
             // Counts notices, not steps: with 3 left, a step that raises 2 leaves 1, and the next
             // one that raises 2 leaves 0. A new count replaces what was left of the old one, so 0
             // ends a running stream.
             m_chaos.left = count;
             return Ok();
         }},
        {"transcript", 1, 2, true,
         [&] {
             if (w.size() == 2 && w[1] != "--clear")
                 return malformed;
             std::string out;
             for (const std::string& entry : m_transcript)
                 out += entry + "\n";
             // Drops the line break behind the last entry; pop_back on an empty string would be
             // undefined.
             if (!out.empty())
                 out.pop_back();
             // Cleared only after the copy and under the same lock, so no entry is lost between
             // the two.
             if (w.size() == 2)
                 m_transcript.clear();
             return Ok(out);
         }},
        {"state", 1, 1, true, [&] { return Ok(StateJson()); }},
        // How to start a client that takes over from this one after it ends: its options (the
        // same manner, new call ids), then the control line that gives it the same friends.
        {"successor", 1, 1, true,
         [&] {
             // Starting at the next free number keeps the successor from reusing a call number
             // this client has given out.
             std::string options = "--first-call " + std::to_string(m_nextCallId);
             if (m_clientPid)
                 options += " --client-pid " + std::to_string(m_clientPid);
             if (m_realistic)
                 options += " --realistic";
             // Success gets no option; the other modes are spelled by ModeName, as in "--pending".
             if (m_mode != AttachMode::Success)
                 options += std::string(" --") + ModeName(m_mode);
             // Written in the form the friends command reads. Without friends it is the bare verb,
             // which empties the successor's list.
             std::string friends = "friends";
             for (const Friend& f : m_friends)
                 friends += " " + f.name + "=" + f.status;
             return Ok(options + "\n" + friends);
         }},
        {"stop", 1, 1, true,
         [&] {
             // Only raises the flag and ends nothing here; the answer is the process id.
             m_stop = true;
             return Ok(std::to_string(m_pid));
         }},
    };

    // Built from the table, so a new row shows up in the error text by itself; ping is left out
    // through its listed flag.
    std::string listed;
    for (const ControlRow& row : rows)
        if (row.listed)
            listed += std::string(listed.empty() ? "commands: " : ", ") + row.verb;
    // Has to be set before a row runs, because realistic and transcript return it for a wrong
    // word.
    malformed = Err("unknown or malformed command: " + line + " (" + listed + ")");
    // A known verb with a wrong number of words matches no row: "hangup" without a call number
    // gets the malformed answer and never reaches callAction.
    for (const ControlRow& row : rows)
        if (verb == row.verb && w.size() >= row.minWords && w.size() <= row.maxWords)
            return row.run();
    return malformed;
}

}  // namespace skypesim
