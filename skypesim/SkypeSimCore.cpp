// The client's side of Skype's text protocol: attachment, the commands a client sends, and
// the calls with their life cycles as the real client shows them.
#include "SkypeSimCore.h"

#include <algorithm>
#include <climits>
#include <cstdio>

#include "SimText.h"

namespace skypesim {

using vnsim::SplitWords;
using vnsim::Upper;

const char CSkypeSimCore::kUserHandle[] = "simuser";

bool IsFinalStatus(const std::string& status)
{
    static const char* const kFinal[] = {"FINISHED", "MISSED", "REFUSED", "BUSY", "FAILED", "CANCELLED"};
    for (const char* f : kFinal)
        if (status == f)
            return true;
    return false;
}

namespace {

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

// A Skype name: letters, digits, ". _ - :" and UTF-8 bytes.
bool ValidHandle(const std::string& s)
{
    if (s.empty())
        return false;
    for (unsigned char c : s)
        if (!(isalnum(c) || c == '.' || c == '_' || c == '-' || c == ':' || c >= 0x80))
            return false;
    return true;
}

// An outgoing call the far side has not answered yet.
bool Waiting(const Call& c)
{
    return !c.incoming &&
           (c.status == "UNPLACED" || c.status == "ROUTING" || c.status == "RINGING" || c.status == "EARLYMEDIA");
}

}  // namespace

CSkypeSimCore::CSkypeSimCore(AttachMode mode, int firstCallId) : m_mode(mode), m_nextCallId(firstCallId) {}

void CSkypeSimCore::SetClientPid(uint32_t pid)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_clientPid = pid;
}

bool IsHoldStatus(const std::string& status)
{
    return status == "ONHOLD" || status == "LOCALHOLD" || status == "REMOTEHOLD";
}

std::string CSkypeSimCore::HoldStatus(bool here) const
{
    if (!m_realistic)
        return "ONHOLD";
    return here ? "LOCALHOLD" : "REMOTEHOLD";
}

void CSkypeSimCore::SetProcessInfo(uint64_t apiWindow, uint32_t pid)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_apiWindow = apiWindow;
    m_pid = pid;
}

void CSkypeSimCore::SetRealistic(bool on)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_realistic = on;
}

Timing CSkypeSimCore::CurrentTiming(unsigned* slowMs) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (slowMs)
        *slowMs = m_slowMs;
    return m_timing;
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

// A call id as written in a command: decimal digits within int.
Call* CSkypeSimCore::FindCall(const std::string& id)
{
    uint64_t n = 0;
    if (!std::all_of(id.begin(), id.end(), [](char c) { return c >= '0' && c <= '9'; }) ||
        !vnsim::ParseNumber(id, INT_MAX, &n))
        return nullptr;
    return FindCall(static_cast<int>(n));
}

void CSkypeSimCore::SendAttach(uint64_t client, long status)
{
    m_outbox.push_back({Outgoing::Attach, client, status, {}});
    ++m_queued;
}

void CSkypeSimCore::Send(uint64_t client, const std::string& text)
{
    m_outbox.push_back({Outgoing::Text, client, 0, text});
    ++m_queued;
}

void CSkypeSimCore::Notify(const std::string& text)
{
    ++m_notices;
    for (const Client& c : m_clients)
        if (c.attached)
            Send(c.window, text);
}

// Granted: the real client then tells the new client where it stands.
void CSkypeSimCore::Attach(Client& c)
{
    c.attached = true;
    SendAttach(c.window, kAttachSuccess);
    if (m_realistic) {
        Send(c.window, "CONNSTATUS " + m_connStatus);
        Send(c.window, std::string("CURRENTUSERHANDLE ") + kUserHandle);
        Send(c.window, "USERSTATUS ONLINE");
    }
}

void CSkypeSimCore::DropClients(bool attached, long status)
{
    for (auto it = m_clients.begin(); it != m_clients.end();) {
        if (it->attached == attached) {
            SendAttach(it->window, status);
            it = m_clients.erase(it);
        } else {
            ++it;
        }
    }
}

void CSkypeSimCore::OnDiscover(uint64_t client)
{
    if (client == 0)
        return;
    std::lock_guard<std::mutex> lock(m_mutex);
    ++m_discoveries;
    if (m_timing == Timing::Mute)
        return;
    if (LoggedOut()) {
        // Nobody is logged in: the interface is not available until somebody is.
        SendAttach(client, kAttachNotAvailable);
        return;
    }
    Client* c = FindClient(client);
    if (m_deny || m_mode == AttachMode::Success || m_mode == AttachMode::Pending) {
        // The user is asked first; the stand-in's user allows at once unless told to wait or deny.
        if (!c) {
            m_clients.push_back({client, false});
            c = &m_clients.back();
        }
        c->attached = false;
        SendAttach(client, kAttachPending);
        if (m_deny)
            DropClients(false, kAttachRefused);
        else if (m_mode == AttachMode::Success)
            Attach(*c);
        return;
    }
    SendAttach(client, m_mode == AttachMode::Refuse ? kAttachRefused : kAttachNotAvailable);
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
    if (c && LoggedOut()) {
        // A client that was attached when the user logged out is still heard, and told no.
        Send(client, "ERROR 68 Not logged in");
        return true;
    }
    if (!c || !c->attached || received.size() > kMaxCommand || m_timing == Timing::Drop)
        return false;
    std::string reply = ReplyTo(text);
    if (reply.empty())
        return true;
    std::vector<std::string> w = SplitWords(text);
    if (m_timing == Timing::Lag && w.size() >= 2 && Upper(w[0]) == "GET" && Upper(w[1]) == "USER") {
        m_lagging.push_back({nowMs + m_slowMs, {Outgoing::Text, client, 0, reply}});
        ++m_queued;
        return true;
    }
    Send(client, reply);
    return true;
}

uint64_t CSkypeSimCore::ReleaseDue(uint64_t nowMs)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    while (!m_lagging.empty() && m_lagging.front().dueMs <= nowMs) {
        m_outbox.push_back(m_lagging.front().message);
        m_lagging.pop_front();
    }
    return m_lagging.empty() ? 0 : m_lagging.front().dueMs - nowMs;
}

void CSkypeSimCore::Tick()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (Call& c : m_calls) {
        if (c.status != "INPROGRESS")
            continue;
        ++c.seconds;
        if (m_realistic)
            Notify("CALL " + std::to_string(c.id) + " DURATION " + std::to_string(c.seconds));
    }
}

void CSkypeSimCore::Delivered()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    ++m_delivered;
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

void CSkypeSimCore::ForgetEndedCalls()
{
    size_t ended = std::count_if(m_calls.begin(), m_calls.end(), [](const Call& c) { return IsFinalStatus(c.status); });
    for (auto it = m_calls.begin(); ended > kEndedCallsKept && it != m_calls.end();) {
        if (IsFinalStatus(it->status)) {
            it = m_calls.erase(it);
            --ended;
        } else {
            ++it;
        }
    }
}

int CSkypeSimCore::NewCall(const std::string& partner, bool incoming)
{
    ForgetEndedCalls();
    int id = m_nextCallId++;
    m_calls.push_back({id, partner, std::string(), incoming, 0});
    return id;
}

void CSkypeSimCore::SetStatus(Call& call, const std::string& status)
{
    call.status = status;
    std::string prefix = "CALL " + std::to_string(call.id) + " ";
    Notify(prefix + "STATUS " + status);
    if (m_realistic) {
        Notify(prefix + "TYPE " + (call.incoming ? "INCOMING_P2P" : "OUTGOING_P2P"));
        Notify(prefix + "PARTNER_HANDLE " + call.partner);
        Notify(prefix + "PSTN_STATUS ");
    }
}

// One call talks at a time: the others in progress go on hold on this side.
void CSkypeSimCore::HoldOthers(int exceptId)
{
    for (Call& c : m_calls)
        if (c.id != exceptId && c.status == "INPROGRESS")
            SetStatus(c, HoldStatus(true));
}

int CSkypeSimCore::PlaceCall(const std::string& partner)
{
    int id = NewCall(partner, false);
    HoldOthers(id);
    Call& call = *FindCall(id);
    if (m_realistic)
        SetStatus(call, "UNPLACED");
    SetStatus(call, "ROUTING");
    SetStatus(call, "RINGING");
    return id;
}

// Logged out, the client ends its calls without a word to the programs, tells them the
// connection status and takes their attachment back: they have to discover it again.
void CSkypeSimCore::Logout()
{
    for (Call& c : m_calls)
        if (!IsFinalStatus(c.status))
            c.status = "FINISHED";
    m_connStatus = "LOGGEDOUT";
    Notify("CONNSTATUS " + m_connStatus);
    for (Client& c : m_clients)
        c.attached = false;
}

void CSkypeSimCore::Login()
{
    if (LoggedOut()) {
        // After a log-in the client announces its interface to every window, as at its start.
        m_connStatus = "ONLINE";
        m_outbox.push_back({Outgoing::Announce, 0, kAttachApiAvailable, {}});
        ++m_queued;
        return;
    }
    if (m_realistic) {
        m_connStatus = "CONNECTING";
        Notify("CONNSTATUS CONNECTING");
    }
    m_connStatus = "ONLINE";
    Notify("CONNSTATUS ONLINE");
    if (m_realistic)
        for (const Friend& f : m_friends)
            Notify("USER " + f.name + " ONLINESTATUS " + f.status);
}

std::string CSkypeSimCore::CallAct(const std::string& act, Call& call)
{
    const bool ringingIn = call.incoming && call.status == "RINGING";
    if (act == "answer") {  // the far side answers an outgoing call
        if (!Waiting(call))
            return "is not an outgoing call waiting for an answer";
        if (m_realistic && call.status != "EARLYMEDIA")
            SetStatus(call, "EARLYMEDIA");
        SetStatus(call, "INPROGRESS");
    } else if (act == "hangup") {  // the far side ends it; an incoming call nobody answered is missed
        if (IsFinalStatus(call.status))
            return "has already ended";
        SetStatus(call, ringingIn ? "MISSED" : "FINISHED");
    } else if (act == "busy" || act == "refuse") {  // the far side is busy / declines
        if (!Waiting(call))
            return "is not an outgoing call waiting for an answer";
        SetStatus(call, act == "busy" ? "BUSY" : "REFUSED");
    } else if (act == "fail") {  // the network gives up
        if (IsFinalStatus(call.status))
            return "has already ended";
        SetStatus(call, "FAILED");
    } else if (act == "cancel") {  // the client's own window: cancel a call placed, refuse a ringing one
        if (!Waiting(call) && !ringingIn)
            return "is neither placed nor ringing";
        SetStatus(call, ringingIn ? "REFUSED" : "CANCELLED");
    } else if (act == "pickup") {  // the client's own window answers a ringing call
        if (!ringingIn)
            return "is not an incoming call that rings";
        HoldOthers(call.id);
        SetStatus(call, "INPROGRESS");
    } else if (act == "hold") {  // the far side holds
        if (call.status != "INPROGRESS")
            return "is not in progress";
        SetStatus(call, HoldStatus(false));
    } else if (act == "resume") {  // the far side, or the client's own window, takes it back
        if (!IsHoldStatus(call.status))
            return "is not on hold";
        if (call.status != "REMOTEHOLD")
            HoldOthers(call.id);
        SetStatus(call, "INPROGRESS");
    } else {
        return "unknown act";
    }
    return std::string();
}

std::string CSkypeSimCore::FullName(const std::string& handle) const
{
    auto it = m_fullNames.find(Upper(handle));
    return it == m_fullNames.end() ? std::string() : it->second;
}

std::string CSkypeSimCore::GetUser(const std::vector<std::string>& w)
{
    if (w.size() == 2)
        return "ERROR 7 GET: invalid WHAT";
    if (w.size() != 4)
        return "ERROR 26 Invalid user handle";
    // Handles are case-insensitive; the real client names the user in its own, lower-case
    // spelling, the polite stand-in as asked.
    std::string name = w[2];
    const Friend* f = nullptr;
    for (const Friend& candidate : m_friends)
        if (Upper(candidate.name) == Upper(name))
            f = &candidate;
    const bool self = Upper(name) == Upper(kUserHandle);
    if (!ValidHandle(name) || (m_realistic && !f && !self))
        return "ERROR 26 Invalid user handle";
    if (m_realistic)
        for (char& c : name)
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
    std::string property = Upper(w[3]);
    if (property == "ONLINESTATUS")
        return "USER " + name + " ONLINESTATUS " + (f ? f->status : self ? "ONLINE" : "UNKNOWN");
    if (property == "FULLNAME" && !FullName(name).empty())
        return "USER " + name + " FULLNAME " + FullName(name);
    if (property == "HANDLE" || property == "FULLNAME")
        return "USER " + name + " " + property + " " + name;
    return "ERROR 10 GET USER: invalid property";
}

std::string CSkypeSimCore::SetCallCommand(const std::vector<std::string>& w)
{
    Call* call = FindCall(w[2]);
    if (!call)
        return "ERROR 11 Invalid call id";
    std::string status = Upper(w[4]);
    if (status == "INPROGRESS") {
        // Answering a ringing incoming call, or taking back one held on this side.
        bool heldHere = call->status == "LOCALHOLD" || call->status == "ONHOLD";
        if (CallAct(heldHere ? "resume" : "pickup", *call).empty())
            return std::string();
        return "ERROR 13 SET CALL: cannot answer call " + w[2];
    }
    if (status == "ONHOLD") {
        if (call->status != "INPROGRESS")
            return "ERROR 16 SET CALL: cannot hold call " + w[2];
        SetStatus(*call, HoldStatus(true));
        return std::string();
    }
    if (status == "FINISHED") {
        if (IsFinalStatus(call->status))
            return "ERROR 14 SET CALL: call " + w[2] + " has ended";
        SetStatus(*call, "FINISHED");
        return std::string();
    }
    return "ERROR 15 SET CALL: unsupported status";
}

// The reply to one command of Skype's text protocol. Notifications caused by the command go
// to every attached client (the sender among them); the returned text goes to the sender only.
std::string CSkypeSimCore::ReplyTo(const std::string& text)
{
    std::vector<std::string> w = SplitWords(text);
    if (w.empty())
        return std::string();
    std::string verb = Upper(w[0]);

    if (verb == "PING")
        return "PONG";
    if (verb == "FOCUS" || verb == "MINIMIZE")
        return verb;
    if (verb == "PROTOCOL") {
        uint64_t wanted = 1;
        if (w.size() > 1 && !vnsim::ParseNumber(w[1], 999999, &wanted))
            return "ERROR 3 PROTOCOL: invalid version";
        return "PROTOCOL " + std::to_string(std::min<uint64_t>(std::max<uint64_t>(wanted, 1), 8));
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
            return std::string("CURRENTUSERHANDLE ") + kUserHandle;
        if (what == "USER")
            return GetUser(w);
        if (what == "CALL" && w.size() == 4) {
            Call* call = FindCall(w[2]);
            if (!call)
                return "ERROR 11 Invalid call id";
            std::string property = Upper(w[3]);
            if (property == "STATUS")
                return "CALL " + w[2] + " STATUS " + call->status;
            if (property == "PARTNER_HANDLE")
                return "CALL " + w[2] + " PARTNER_HANDLE " + call->partner;
            if (property == "PARTNER_DISPNAME")
                return "CALL " + w[2] + " PARTNER_DISPNAME " + FullName(call->partner);
            if (property == "TYPE")
                return "CALL " + w[2] + " TYPE " + (call->incoming ? "INCOMING_P2P" : "OUTGOING_P2P");
            if (property == "DURATION")
                return "CALL " + w[2] + " DURATION " + std::to_string(call->seconds);
            return "ERROR 12 GET CALL: invalid property";
        }
        return "ERROR 7 GET: invalid WHAT";
    }
    if (verb == "CALL") {
        if (w.size() != 2)
            return "ERROR 34 CALL: invalid target";
        PlaceCall(w[1]);
        return std::string();
    }
    if (verb == "SET" && w.size() == 5 && Upper(w[1]) == "CALL" && Upper(w[3]) == "STATUS")
        return SetCallCommand(w);
    return "ERROR 2 Unknown command";
}

}  // namespace skypesim
