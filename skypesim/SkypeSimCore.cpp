#include "SkypeSimCore.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace skypesim {

std::string Upper(std::string s)
{
    for (char& c : s)
        c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    return s;
}

std::string JsonEscape(const std::string& s)
{
    std::string out;
    for (unsigned char c : s) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char buf[8];
            snprintf(buf, sizeof(buf), "\\u%04x", c);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

namespace {

std::vector<std::string> Words(const std::string& text)
{
    std::vector<std::string> words;
    std::istringstream in(text);
    std::string w;
    while (in >> w)
        words.push_back(w);
    return words;
}

// A call id or a number: digits only, within int.
bool ParseNumber(const std::string& s, int* value)
{
    if (s.empty() || s.size() > 9 || !std::all_of(s.begin(), s.end(), [](char c) { return isdigit((unsigned char)c); }))
        return false;
    *value = atoi(s.c_str());
    return true;
}

// Transcript lines stay one line each: control characters are shown as \xNN.
std::string Printable(const std::string& s)
{
    std::string out;
    for (unsigned char c : s) {
        if (c < 0x20 || c == 0x7F) {
            char buf[8];
            snprintf(buf, sizeof(buf), "\\x%02X", c);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

bool IsFinal(const std::string& status) { return status == "FINISHED" || status == "MISSED" || status == "REFUSED"; }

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

std::string Ok(const std::string& payload = std::string()) { return payload.empty() ? "OK" : "OK\n" + payload; }
std::string Err(const std::string& message) { return "ERR " + message; }

}  // namespace

CSkypeSimCore::CSkypeSimCore(AttachMode mode) : m_mode(mode) {}

void CSkypeSimCore::SetProcessInfo(uint64_t apiWindow, uint32_t pid)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_apiWindow = apiWindow;
    m_pid = pid;
}

CSkypeSimCore::Client* CSkypeSimCore::FindClient(uint64_t window)
{
    for (Client& c : m_clients)
        if (c.window == window)
            return &c;
    return nullptr;
}

Call* CSkypeSimCore::FindCall(int id)
{
    for (Call& c : m_calls)
        if (c.id == id)
            return &c;
    return nullptr;
}

void CSkypeSimCore::SendAttach(uint64_t client, long status) { m_outbox.push_back({Outgoing::Attach, client, status, {}}); }

void CSkypeSimCore::Send(uint64_t client, const std::string& text) { m_outbox.push_back({Outgoing::Text, client, 0, text}); }

void CSkypeSimCore::Notify(const std::string& text)
{
    for (const Client& c : m_clients)
        if (c.attached)
            Send(c.window, text);
}

void CSkypeSimCore::OnDiscover(uint64_t client)
{
    if (client == 0)
        return;
    std::lock_guard<std::mutex> lock(m_mutex);
    ++m_discoveries;
    Client* c = FindClient(client);
    switch (m_mode) {
    case AttachMode::Success:
    case AttachMode::Pending:
        // The user is asked first; the stand-in's user allows at once unless told to wait.
        if (!c) {
            m_clients.push_back({client, false});
            c = &m_clients.back();
        }
        SendAttach(client, kAttachPending);
        if (m_mode == AttachMode::Success) {
            c->attached = true;
            SendAttach(client, kAttachSuccess);
        }
        break;
    case AttachMode::Refuse:
        SendAttach(client, kAttachRefused);
        break;
    case AttachMode::Unavailable:
        SendAttach(client, kAttachNotAvailable);
        break;
    }
}

void CSkypeSimCore::ClientGone(uint64_t client)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_clients.erase(std::remove_if(m_clients.begin(), m_clients.end(), [&](const Client& c) { return c.window == client; }),
                    m_clients.end());
}

bool CSkypeSimCore::OnCommand(uint64_t client, const std::string& received, uint64_t nowMs)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::string text = received.size() > kMaxCommand ? received.substr(0, kMaxCommand) : received;
    m_transcript.push_back(std::to_string(nowMs) + " " + Printable(text));
    ++m_commands;
    Client* c = FindClient(client);
    if (!c || !c->attached || received.size() > kMaxCommand)
        return false;
    std::string reply = ReplyTo(text);
    if (!reply.empty())
        Send(client, reply);
    return true;
}

int CSkypeSimCore::NewCall(const std::string& partner, bool incoming, const char* status)
{
    int id = m_nextCallId++;
    m_calls.push_back({id, partner, status, incoming});
    return id;
}

std::string CSkypeSimCore::SetCall(int id, const std::string& status)
{
    Call* call = FindCall(id);
    call->status = status;
    Notify("CALL " + std::to_string(id) + " STATUS " + status);
    return std::string();
}

// The reply to one command of Skype's text protocol. Notifications caused by the command go
// to every attached client (the sender among them); the returned text goes to the sender only.
std::string CSkypeSimCore::ReplyTo(const std::string& text)
{
    std::vector<std::string> w = Words(text);
    if (w.empty())
        return std::string();
    std::string verb = Upper(w[0]);

    if (verb == "PING")
        return "PONG";
    if (verb == "FOCUS" || verb == "MINIMIZE")
        return verb;
    if (verb == "PROTOCOL") {
        int wanted = 1;
        if (w.size() > 1 && !ParseNumber(w[1], &wanted))
            return "ERROR 3 PROTOCOL: invalid version";
        return "PROTOCOL " + std::to_string(std::min(std::max(wanted, 1), 8));
    }
    if (verb == "SEARCH" && w.size() == 2 && Upper(w[1]) == "FRIENDS") {
        std::string list;
        for (size_t i = 0; i < m_friends.size(); ++i)
            list += (i ? ", " : "") + m_friends[i].name;
        return "USERS " + list;
    }
    if (verb == "GET" && w.size() >= 2) {
        std::string what = Upper(w[1]);
        if (what == "CONNSTATUS" && w.size() == 2)
            return "CONNSTATUS " + m_connStatus;
        if (what == "CURRENTUSERHANDLE" && w.size() == 2)
            return "CURRENTUSERHANDLE simuser";
        if (what == "USER" && w.size() == 4) {
            std::string property = Upper(w[3]);
            const Friend* f = nullptr;
            for (const Friend& candidate : m_friends)
                if (candidate.name == w[2])
                    f = &candidate;
            if (property == "ONLINESTATUS")
                return "USER " + w[2] + " ONLINESTATUS " + (f ? f->status : "UNKNOWN");
            if (property == "HANDLE" || property == "FULLNAME")
                return "USER " + w[2] + " " + property + " " + w[2];
            return "ERROR 10 GET USER: invalid property";
        }
        if (what == "CALL" && w.size() == 4) {
            int id = 0;
            Call* call = ParseNumber(w[2], &id) ? FindCall(id) : nullptr;
            if (!call)
                return "ERROR 11 Invalid call id";
            std::string property = Upper(w[3]);
            if (property == "STATUS")
                return "CALL " + w[2] + " STATUS " + call->status;
            if (property == "PARTNER_HANDLE")
                return "CALL " + w[2] + " PARTNER_HANDLE " + call->partner;
            if (property == "TYPE")
                return "CALL " + w[2] + " TYPE " + (call->incoming ? "INCOMING_P2P" : "OUTGOING_P2P");
            return "ERROR 12 GET CALL: invalid property";
        }
        return "ERROR 7 GET: invalid WHAT";
    }
    if (verb == "CALL") {
        if (w.size() != 2)
            return "ERROR 34 CALL: invalid target";
        int id = NewCall(w[1], false, "ROUTING");
        Notify("CALL " + std::to_string(id) + " STATUS ROUTING");
        SetCall(id, "RINGING");
        return std::string();
    }
    if (verb == "SET" && w.size() == 5 && Upper(w[1]) == "CALL" && Upper(w[3]) == "STATUS") {
        int id = 0;
        Call* call = ParseNumber(w[2], &id) ? FindCall(id) : nullptr;
        if (!call)
            return "ERROR 11 Invalid call id";
        std::string status = Upper(w[4]);
        if (status == "INPROGRESS") {
            // Answering: only an incoming call that rings can be answered here.
            if (!call->incoming || call->status != "RINGING")
                return "ERROR 13 SET CALL: cannot answer call " + w[2];
            return SetCall(id, "INPROGRESS");
        }
        if (status == "FINISHED") {
            if (IsFinal(call->status))
                return "ERROR 14 SET CALL: call " + w[2] + " has ended";
            return SetCall(id, "FINISHED");
        }
        return "ERROR 15 SET CALL: unsupported status";
    }
    return "ERROR 2 Unknown command";
}

std::string CSkypeSimCore::StateJson()
{
    bool attached = false;
    for (const Client& c : m_clients)
        attached = attached || c.attached;
    std::ostringstream o;
    o << "{\"attached\":" << (attached ? "true" : "false") << ",\"mode\":\"" << ModeName(m_mode) << "\""
      << ",\"api_window\":" << m_apiWindow << ",\"pid\":" << m_pid << ",\"connstatus\":\"" << m_connStatus << "\",\"discoveries\":" << m_discoveries << ",\"clients\":[";
    for (size_t i = 0; i < m_clients.size(); ++i)
        o << (i ? "," : "") << "{\"window\":" << m_clients[i].window
          << ",\"attached\":" << (m_clients[i].attached ? "true" : "false") << "}";
    o << "],\"calls\":[";
    for (size_t i = 0; i < m_calls.size(); ++i)
        o << (i ? "," : "") << "{\"id\":" << m_calls[i].id << ",\"partner\":\"" << JsonEscape(m_calls[i].partner)
          << "\",\"status\":\"" << m_calls[i].status << "\",\"incoming\":" << (m_calls[i].incoming ? "true" : "false")
          << "}";
    o << "],\"friends\":[";
    for (size_t i = 0; i < m_friends.size(); ++i)
        o << (i ? "," : "") << "{\"name\":\"" << JsonEscape(m_friends[i].name) << "\",\"status\":\""
          << JsonEscape(m_friends[i].status) << "\"}";
    o << "],\"commands\":" << m_commands << "}";
    return o.str();
}

std::string CSkypeSimCore::Control(const std::string& line)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<std::string> w = Words(line);
    if (w.empty())
        return Err("empty command");
    const std::string& verb = w[0];

    if (verb == "ping")
        return Ok("pong");
    if (verb == "state" && w.size() == 1)
        return Ok(StateJson());
    if (verb == "stop" && w.size() == 1) {
        m_stop = true;
        return Ok(std::to_string(m_pid));
    }
    if (verb == "friends") {
        std::vector<Friend> list;
        for (size_t i = 1; i < w.size(); ++i) {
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
    }
    if (verb == "status" && w.size() == 3) {
        for (Friend& f : m_friends) {
            if (f.name == w[1]) {
                f.status = Upper(w[2]);
                Notify("USER " + f.name + " ONLINESTATUS " + f.status);
                return Ok();
            }
        }
        return Err("status: no friend '" + w[1] + "'");
    }
    if (verb == "ring" && w.size() == 2) {
        int id = NewCall(w[1], true, "RINGING");
        Notify("CALL " + std::to_string(id) + " STATUS RINGING");
        return Ok(std::to_string(id));
    }
    if ((verb == "hangup" || verb == "answer") && w.size() == 2) {
        int id = 0;
        Call* call = ParseNumber(w[1], &id) ? FindCall(id) : nullptr;
        if (!call)
            return Err(verb + ": no call " + w[1]);
        if (verb == "hangup") {
            if (IsFinal(call->status))
                return Err("hangup: call " + w[1] + " has already ended");
            // An incoming call that nobody answered is missed.
            SetCall(id, call->incoming && call->status == "RINGING" ? "MISSED" : "FINISHED");
            return Ok();
        }
        if (call->incoming || (call->status != "ROUTING" && call->status != "RINGING"))
            return Err("answer: call " + w[1] + " is not an outgoing call waiting for an answer");
        SetCall(id, "INPROGRESS");
        return Ok();
    }
    if ((verb == "logout" || verb == "login") && w.size() == 1) {
        m_connStatus = verb == "logout" ? "LOGGEDOUT" : "ONLINE";
        Notify("CONNSTATUS " + m_connStatus);
        return Ok();
    }
    if (verb == "notify" && w.size() >= 2) {
        // The text as given after the word (inner blanks kept).
        size_t at = line.find("notify") + 6;
        while (at < line.size() && line[at] == ' ')
            ++at;
        Notify(line.substr(at));
        return Ok();
    }
    if (verb == "allow" && w.size() == 1) {
        for (Client& c : m_clients) {
            if (!c.attached) {
                c.attached = true;
                SendAttach(c.window, kAttachSuccess);
            }
        }
        return Ok();
    }
    if (verb == "transcript" && (w.size() == 1 || (w.size() == 2 && w[1] == "--clear"))) {
        std::string out;
        for (const std::string& entry : m_transcript)
            out += entry + "\n";
        if (!out.empty())
            out.pop_back();
        if (w.size() == 2)
            m_transcript.clear();
        return Ok(out);
    }
    return Err("unknown or malformed command: " + line +
               " (commands: friends, status, ring, hangup, answer, logout, login, notify, allow, transcript, "
               "state, stop)");
}

bool CSkypeSimCore::PopOutgoing(Outgoing* out)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_outbox.empty())
        return false;
    *out = m_outbox.front();
    m_outbox.pop_front();
    return true;
}

bool CSkypeSimCore::StopRequested() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_stop;
}

}  // namespace skypesim
