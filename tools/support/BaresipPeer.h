// Real baresip instances for the tests, the demo and the benchmark: each with its own
// temporary configuration, SIP, RTP and control ports on the loopback address, so that tests
// may run side by side; ended by process ID (on Linux directly; under Wine, which gives a
// Windows program no handle of a Unix one, through /bin/sh with the ID kept in a file). And a
// plain control-socket client that speaks to one over TCP with the program's own framing.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

#include "BaresipMessage.h"
#include "BaresipWire.h"
#include "SipLink.h"

#ifdef _WIN32
// Starts `script` with this machine's /bin/sh (under Wine), not waiting for it: Wine gives no
// usable handle of a Unix process, so the caller waits on what the script does.
bool RunHostShell(const std::string& script);
#endif

// The Wine session this process runs in, 0 to sessions - 1 (VN_WINE_SESSION and VN_WINE_SESSIONS,
// set by the tests' runner, scripts/env.sh; 0 of 1 when unset or malformed). The sessions run side
// by side on one machine, and Wine numbers each session's processes from the same few values, so
// what a test takes of the machine (ports, scratch folders) is kept apart by session too.
int WineSession(int* sessions = nullptr);

// A path under this machine's /tmp for this process alone: /tmp/<stem>-s<session>-<process ID>.
std::string HostScratchPath(const std::string& stem);

// Which of the 700 blocks of 60 ports (from port 20000) a test process takes: one from its process
// ID and the time, within its Wine session's share of the blocks.
int BaresipPortBlock(int session, int sessions, int processId, long long now);

// Ports for one test process: its block of 60 (BaresipPortBlock; instances 0 to 2).
struct BaresipPorts {
    int sip;   // also sip + 1 (baresip's TLS listener)
    int ctrl;
    int rtpFirst;
};
BaresipPorts BaresipPortsFor(int instance);

class CBaresipPeer {
public:
    CBaresipPeer() = default;
    ~CBaresipPeer() { Stop(); }
    CBaresipPeer(const CBaresipPeer&) = delete;
    CBaresipPeer& operator=(const CBaresipPeer&) = delete;

    // `user` is the account's user part (sip:<user>@127.0.0.1:<sip>); `contacts` are lines of
    // baresip's contacts file. True once the control socket accepts connections.
    bool Start(const std::string& user, const BaresipPorts& ports, const std::vector<std::string>& contacts = {});
    // The display name its calls carry (set before Start; none by default).
    void SetDisplayName(const std::string& name) { m_displayName = name; }
    // SIGTERM, then SIGKILL when it has not ended within two seconds (baresip takes tens of
    // seconds to quit with presence peers down); atOnce: SIGKILL straight away, as a crash.
    void Stop(bool atOnce = false);
    bool Running() const { return m_pid > 0; }
    std::string Uri() const { return "sip:" + m_user + "@127.0.0.1:" + std::to_string(m_ports.sip); }
    const BaresipPorts& Ports() const { return m_ports; }
    std::string Log() const;

private:
    pid_t m_pid = -1;
    std::string m_user;
    std::string m_displayName;
    std::string m_dir;
    BaresipPorts m_ports{};
};

// The demo's and tools/phone's pair: the far side's baresip (instance 1), then the desk's
// (instance 0), which knows the far side as the contact "Far Side" with presence peer to peer.
// True when both run.
bool StartDeskAndFarSide(CBaresipPeer& desk, CBaresipPeer& farSide);
// The program's command-line switch that links it to this baresip's control socket.
std::string SipClientSwitch(const CBaresipPeer& desk);

// A test's own control connection (baresip takes one client at a time).
class CBaresipClient {
public:
    ~CBaresipClient();
    // Connects, or connects anew (the events and responses of an earlier connection dropped).
    // Under Wine a Unix program started by this process (another baresip) can leave the
    // connections opened before it deaf: connect after the last such start.
    bool Connect(int port);
    // Sends the command and waits (up to timeoutMs) for its response; the events that came
    // meanwhile are kept for WaitEvent.
    bool Command(const std::string& command, const std::string& params, BaresipMessage* response,
                 int timeoutMs = 5000);
    // Sends the command without waiting for its response (kept when it comes, like an event's).
    bool Send(const std::string& command, const std::string& params = "");
    // The next event of this type (kept ones first); false after timeoutMs.
    bool WaitEvent(const std::string& type, BaresipMessage* event, int timeoutMs = 5000);
    // The next event of any type (kept ones first); false after timeoutMs.
    bool NextEvent(BaresipMessage* event, int timeoutMs);

private:
    bool SendFrame(const std::string& command, const std::string& params, const std::string& token);
    bool ReadSome(int timeoutMs);
    // The first message of `from` that is wanted, reading until it comes or timeoutMs passed.
    bool TakeWhenCome(std::vector<BaresipMessage>& from, const std::function<bool(const BaresipMessage&)>& wanted,
                      BaresipMessage* out, int timeoutMs);
    int m_socket = -1;
    int m_token = 0;
    CBaresipReader m_reader;
    std::vector<BaresipMessage> m_events;
    std::vector<BaresipMessage> m_responses;
};

// The program's link over a plain socket: what the program's window does with the socket's
// events, done by polling here.
class CSipTestConnection : public ISipSocket {
public:
    ~CSipTestConnection() override;
    bool Connect(CSipLink& link, int port);
    bool Send(const std::string& bytes) override;
    // Hands what arrives within timeoutMs to the link, until until() holds; false on time-out
    // or when the connection is gone (the link is then told).
    template <class Until>
    bool PumpUntil(CSipLink& link, Until until, int timeoutMs = 5000);
    // Whether bytes wait to be read within timeoutMs, without reading them.
    bool WaitReadable(int timeoutMs);

private:
    bool PumpOnce(CSipLink& link, int timeoutMs);
    int m_socket = -1;
};

template <class Until>
bool CSipTestConnection::PumpUntil(CSipLink& link, Until until, int timeoutMs)
{
    for (int waited = 0; !until(); waited += 50)
        if (waited >= timeoutMs || !PumpOnce(link, 50) && m_socket < 0) return false;
    return true;
}
