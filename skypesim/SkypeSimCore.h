// The Skype client stand-in's own logic, free of windows: the attached clients, the friend
// list, the calls and their life cycles, the connection status, the transcript of received
// commands, the timing faults the window shell acts out, and the seeded chaos stream.
//   SkypeSimCore.cpp     the client's side of Skype's text protocol (attach, commands, calls)
//   SkypeSimControl.cpp  the control channel of the skypesim tool and the state snapshot
//   SkypeSimChaos.cpp    the seeded random stream of notifications for soak tests
// The Windows shell (SkypeSimMain.cpp) feeds it the discovery and WM_COPYDATA messages, the
// control lines and a one-second tick, and sends what it queues.
//
// Thread-safe: the window thread and the control-pipe thread share one instance.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <vector>

namespace skypesim {

// How discoveries are answered at start (the --refuse/--pending/--unavailable options).
enum class AttachMode { Success, Pending, Refuse, Unavailable };

// How the window shell handles messages ("skypesim mode ...").
enum class Timing {
    Normal,  // replies queued and sent after the client's send has returned
    Sync,    // attach statuses sent from inside the discovery broadcast, replies from inside WM_COPYDATA
    Slow,    // each command handled only after a delay, then carried out and replied
    Drop,    // WM_COPYDATA answered 0 while attached, the command not carried out
    Mute,    // discovery broadcasts ignored
    Hang,    // the window's message loop stops: the window stays but answers nothing
    Lag,     // replies to GET USER (a look-up on the network) come a while after the command
};

// Attach statuses of Skype's interface.
enum : long {
    kAttachSuccess = 0,
    kAttachPending = 1,
    kAttachRefused = 2,
    kAttachNotAvailable = 3,
    kAttachApiAvailable = 0x8001,
};

// One message for the window thread to send to a client window.
struct Outgoing {
    enum Kind { Attach, Text, Announce } kind;
    uint64_t client;  // window handle of the client (Announce: 0, every window)
    long status;      // Attach: the attach status
    std::string text; // Text: the reply or notification (sent by WM_COPYDATA)
};

struct Call {
    int id;
    std::string partner;
    std::string status;  // UNPLACED, ROUTING, RINGING, EARLYMEDIA, INPROGRESS, ONHOLD (protocol 1;
                         // LOCALHOLD, REMOTEHOLD when realistic), and the final ones: FINISHED,
                         // MISSED, REFUSED, BUSY, FAILED, CANCELLED
    bool incoming;
    unsigned seconds;    // time in progress, counted by the tick
};

struct Friend {
    std::string name;
    std::string status;  // ONLINE, OFFLINE, AWAY, ...
};

bool IsFinalStatus(const std::string& status);
bool IsHoldStatus(const std::string& status);

class CSkypeSimCore {
public:
    // firstCallId: the id of the first call; a restarted client numbers its calls anew.
    explicit CSkypeSimCore(AttachMode mode = AttachMode::Success, int firstCallId = 1001);

    // The discovery broadcast from client: queues the attach statuses it earns.
    void OnDiscover(uint64_t client);
    // A command text from client by WM_COPYDATA, received nowMs after start. Every command is
    // written to the transcript; replies and notifications are queued. Returns whether the
    // command was accepted (the sender is attached): the value WM_COPYDATA returns.
    bool OnCommand(uint64_t client, const std::string& text, uint64_t nowMs);
    // A client window that no longer exists.
    void ClientGone(uint64_t client);
    // Once a second: calls in progress count their time (DURATION when realistic).
    void Tick();
    // Lagging replies whose time has come (nowMs after start) go to the outbox; the result is
    // the wait in ms until the next one is due, 0 when none is left.
    uint64_t ReleaseDue(uint64_t nowMs);

    // One control line; the reply is "OK" or "OK\n<payload>" or "ERR <message>".
    // stop is answered here; the shell ends the process after sending the reply.
    std::string Control(const std::string& line);

    bool PopOutgoing(Outgoing* out);
    // The shell has sent (or given up on) one popped message.
    void Delivered();
    // One step of a running chaos stream (notifications queued); false when none is running.
    bool ChaosStep();
    bool StopRequested() const;
    Timing CurrentTiming(unsigned* slowMs) const;
    // The stand-in's API window and process id (shown by state; stop answers the pid).
    void SetProcessInfo(uint64_t apiWindow, uint32_t pid);
    // Behave like the real client: property chatter, UNPLACED first, errors for unknown users.
    void SetRealistic(bool on);
    // The process whose windows alone are served (0: every process), shown by state so that a
    // restart can start the successor alike.
    void SetClientPid(uint32_t pid);

    // Longest command text kept; longer ones are cut in the transcript and refused.
    static constexpr size_t kMaxCommand = 65536;
    // Ended calls kept (oldest forgotten first), so that a long soak stays bounded.
    static constexpr size_t kEndedCallsKept = 200;
    static const char kUserHandle[];

private:
    struct Client {
        uint64_t window;
        bool attached;
    };
    struct Chaos {
        std::mt19937 random;
        uint64_t left = 0;  // notifications still to queue
    };

    // Lock held by every function below.
    std::string ReplyTo(const std::string& text);
    std::string SetCallCommand(const std::vector<std::string>& w);
    std::string GetUser(const std::vector<std::string>& w);
    void SetStatus(Call& call, const std::string& status);
    void HoldOthers(int exceptId);
    void ForgetEndedCalls();
    Call* FindCall(int id);
    Call* FindCall(const std::string& id);
    Client* FindClient(uint64_t window);
    void Notify(const std::string& text);  // to every attached client
    void Send(uint64_t client, const std::string& text);
    void SendAttach(uint64_t client, long status);
    void Attach(Client& c);
    // Tells the clients that are (or are not) attached the status and forgets them.
    void DropClients(bool attached, long status);
    std::string StateJson();
    int NewCall(const std::string& partner, bool incoming);
    int PlaceCall(const std::string& partner);
    void Login();
    void Logout();
    bool LoggedOut() const { return m_connStatus == "LOGGEDOUT"; }
    // Protocol 1 knows one hold status; the real client's richer chatter tells who held.
    std::string HoldStatus(bool here) const;

    // The far side's or the client window's acts on a call; "" when done, else why not.
    std::string CallAct(const std::string& act, Call& call);
    void ChaosEvent(Chaos& chaos);

    mutable std::mutex m_mutex;
    AttachMode m_mode;
    bool m_deny = false;
    Timing m_timing = Timing::Normal;
    unsigned m_slowMs = 0;
    bool m_realistic = false;
    uint64_t m_apiWindow = 0;
    uint32_t m_pid = 0;
    uint32_t m_clientPid = 0;
    struct Lagging {
        uint64_t dueMs;
        Outgoing message;
    };
    std::deque<Lagging> m_lagging;
    std::vector<Client> m_clients;
    std::vector<Friend> m_friends;
    // The names users show (the "fullname" control line), by handle in upper case: a call's
    // PARTNER_DISPNAME ("" for a handle with none) and the user's FULLNAME.
    std::map<std::string, std::string> m_fullNames;
    std::string FullName(const std::string& handle) const;
    std::vector<Call> m_calls;
    int m_nextCallId;
    std::string m_connStatus = "ONLINE";
    uint64_t m_discoveries = 0;  // discovery broadcasts received, from any client
    std::vector<std::string> m_transcript;
    std::deque<Outgoing> m_outbox;
    uint64_t m_queued = 0;     // messages queued since start
    uint64_t m_delivered = 0;  // of them sent by the shell
    uint64_t m_notices = 0;    // notifications raised, whether or not a client was attached
    Chaos m_chaos;
    bool m_stop = false;
    uint64_t m_commands = 0;
};

}  // namespace skypesim
