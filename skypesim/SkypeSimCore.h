// The Skype client stand-in's own logic, free of windows: the attached clients, the friend
// list, the calls, the connection status, the transcript of received commands, and the
// control commands of the skypesim tool. The Windows shell (SkypeSimMain.cpp) feeds it the
// discovery and WM_COPYDATA messages and the control lines, and sends what it queues.
//
// Thread-safe: the window thread and the control-pipe thread share one instance.
#pragma once

#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

namespace skypesim {

enum class AttachMode { Success, Pending, Refuse, Unavailable };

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
    enum Kind { Attach, Text } kind;
    uint64_t client;  // window handle of the client
    long status;      // Attach: the attach status
    std::string text; // Text: the reply or notification (sent by WM_COPYDATA)
};

struct Call {
    int id;
    std::string partner;
    std::string status;  // ROUTING, RINGING, INPROGRESS, FINISHED, MISSED
    bool incoming;
};

struct Friend {
    std::string name;
    std::string status;  // ONLINE, OFFLINE, AWAY, ...
};

class CSkypeSimCore {
public:
    explicit CSkypeSimCore(AttachMode mode = AttachMode::Success);

    // The discovery broadcast from client: queues the attach statuses it earns.
    void OnDiscover(uint64_t client);
    // A command text from client by WM_COPYDATA, received nowMs after start. Every command is
    // written to the transcript; replies and notifications are queued. Returns whether the
    // command was accepted (the sender is attached): the value WM_COPYDATA returns.
    bool OnCommand(uint64_t client, const std::string& text, uint64_t nowMs);
    // A client window that no longer exists.
    void ClientGone(uint64_t client);

    // One control line; the reply is "OK" or "OK\n<payload>" or "ERR <message>".
    // stop is answered here; the shell ends the process after sending the reply.
    std::string Control(const std::string& line);

    bool PopOutgoing(Outgoing* out);
    bool StopRequested() const;
    // The stand-in's API window and process id (shown by state; stop answers the pid).
    void SetProcessInfo(uint64_t apiWindow, uint32_t pid);

    // Longest command text kept; longer ones are cut in the transcript and refused.
    static const size_t kMaxCommand = 65536;

private:
    struct Client {
        uint64_t window;
        bool attached;
    };

    std::string ReplyTo(const std::string& text);
    std::string SetCall(int id, const std::string& status);
    Call* FindCall(int id);
    Client* FindClient(uint64_t window);
    void Notify(const std::string& text);           // to every attached client
    void Send(uint64_t client, const std::string& text);
    void SendAttach(uint64_t client, long status);
    std::string StateJson();
    int NewCall(const std::string& partner, bool incoming, const char* status);

    mutable std::mutex m_mutex;
    AttachMode m_mode;
    uint64_t m_apiWindow = 0;
    uint32_t m_pid = 0;
    std::vector<Client> m_clients;
    std::vector<Friend> m_friends;
    std::vector<Call> m_calls;
    int m_nextCallId = 1001;
    std::string m_connStatus = "ONLINE";
    uint64_t m_discoveries = 0;  // discovery broadcasts received, from any client
    std::vector<std::string> m_transcript;
    std::deque<Outgoing> m_outbox;
    bool m_stop = false;
    uint64_t m_commands = 0;
};

// Helpers shared with the tools.
std::string JsonEscape(const std::string& s);
std::string Upper(std::string s);

}  // namespace skypesim
