/*
 * Starts baresip processes on the loopback address for tests and talks to them over TCP, on Linux
 * directly and under Wine through /bin/sh. A peer's Start writes a configuration folder, launches
 * baresip on a block of ports chosen per process and returns once its control port takes a
 * connection; Stop ends the process and removes the folder. The control client sorts incoming
 * messages into an event queue and a response queue, and its waiting methods search a queue first
 * and read the socket only when nothing there fits. The SIP test connection instead hands received
 * bytes straight to a link and tells it when the connection ends.
 */
#include "BaresipPeer.h"

#ifdef _WIN32
// Under Wine: the sockets are Winsock's, and baresip (a Linux program) is started through
// /bin/sh, since Wine gives a Windows program no usable handle or process ID of a Unix one.
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

#ifdef _WIN32
// Winsock raises no signal when the other end has gone, so send needs no flag here.
const int kNoSignal = 0;
void CloseSocket(int s) { closesocket(static_cast<SOCKET>(s)); }
int PollIn(int s, int timeoutMs)
{
    WSAPOLLFD p{static_cast<SOCKET>(s), POLLRDNORM, 0};
    // The result is above zero for a hangup or error too, so the caller goes on to recv and learns
    // of the end there.
    return WSAPoll(&p, 1, timeoutMs);
}
// Wine shows the Unix root as drive Z:.
std::string HostPath(const std::string& unixPath) { return "Z:" + unixPath; }
bool HostFileExists(const std::string& unixPath)
{
    return GetFileAttributesA(HostPath(unixPath).c_str()) != INVALID_FILE_ATTRIBUTES;
}
}  // namespace

// True means only that the shell was launched: its exit code is not looked at and nothing waits
// for it. The script is put between double quotes, so it must not contain any itself.
bool RunHostShell(const std::string& script)
{
    std::string command = "/bin/sh -c \"" + script + "\"";
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    if (!CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return false;
    // The handles are closed only if set, since Wine may give none for a Unix program.
    if (pi.hThread) CloseHandle(pi.hThread);
    if (pi.hProcess) CloseHandle(pi.hProcess);
    return true;
}

namespace {
bool RunShell(const std::string& script) { return RunHostShell(script); }
// The global object starts Winsock during static initialisation, so sockets work by the time main
// runs.
struct WinsockUser {
    WinsockUser()
    {
        WSADATA d;
        WSAStartup(MAKEWORD(2, 2), &d);
    }
} g_winsock;
#else
// Without this flag, sending to a baresip that has gone would raise SIGPIPE and end the test; with
// it, send just fails.
const int kNoSignal = MSG_NOSIGNAL;
void CloseSocket(int s) { close(s); }
int PollIn(int s, int timeoutMs)
{
    pollfd p{s, POLLIN, 0};
    return poll(&p, 1, timeoutMs);
}
std::string HostPath(const std::string& unixPath) { return unixPath; }
#endif

// Never negative, because poll takes a negative timeout as waiting without end.
int Remaining(Clock::time_point deadline)
{
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// Returns -1 on failure with nothing left open. A port nobody listens on yet is refused, which
// lets Start use this as its test of readiness.
int ConnectTo(int port)
{
#ifdef _WIN32
    SOCKET w = socket(AF_INET, SOCK_STREAM, 0);
    if (w == INVALID_SOCKET) return -1;
    int s = static_cast<int>(w);
#else
    // Close-on-exec keeps a baresip started later from inheriting this socket and holding the
    // connection open after it is closed here.
    int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0) return -1;
#endif
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        CloseSocket(s);
        return -1;
    }
    return s;
}

void WriteText(const std::string& path, const std::string& text)
{
    std::ofstream out(HostPath(path));
    out << text;
}

}  // namespace

namespace {

int ProcessId()
{
#ifdef _WIN32
    return static_cast<int>(GetCurrentProcessId());
#else
    return static_cast<int>(getpid());
#endif
}

// A whole number from 0 to 99 in the environment variable, or -1.
int SmallNumberFromEnvironment(const char* name)
{
    const char* text = std::getenv(name);
    // Two digits at most keep the result in range without an overflow check: "07" gives 7, while
    // "100", "-1" and an empty text give -1.
    if (!text || !*text || std::strlen(text) > 2) return -1;
    int value = 0;
    for (const char* c = text; *c; ++c) {
        if (*c < '0' || *c > '9') return -1;
        value = value * 10 + (*c - '0');
    }
    return value;
}

}  // namespace

// The two variables count only if they agree: session 3 of 4 is taken as it is, but session 4 of
// 4, or one variable without the other, falls back to session 0 of 1.
int WineSession(int* sessions)
{
    const int count = SmallNumberFromEnvironment("VN_WINE_SESSIONS");
    const int session = SmallNumberFromEnvironment("VN_WINE_SESSION");
    const bool known = count >= 1 && session >= 0 && session < count;
    if (sessions) *sessions = known ? count : 1;
    return known ? session : 0;
}

// The session is part of the name because two Wine sessions can have the same process ID. The
// result is a Unix path; Windows file calls need it passed through HostPath.
std::string HostScratchPath(const std::string& stem)
{
    return "/tmp/" + stem + "-s" + std::to_string(WineSession()) + "-" + std::to_string(ProcessId());
}

// Returns a block from 0 to 699. With session 2 of 4, process 100 and time 1000, the share is 700
// / 4 = 175, the mix is 100 * 31 + 1000 = 4100, 4100 % 175 = 75, and the block is 2 * 175 + 75 =
// 425.
int BaresipPortBlock(int session, int sessions, int processId, long long now)
{
    // Each Wine session has a share of the blocks of its own: two sessions' tests may have the
    // same process ID.
    if (sessions < 1 || sessions > 700) sessions = 1;
    if (session < 0 || session >= sessions) session = 0;
    // At least 1, as sessions is at most 700 by now, so the remainder below never divides by zero.
    const int share = 700 / sessions;
    const long long mixed = static_cast<long long>(processId) * 31 + now;
    // The second remainder brings a negative mix back into the share, which keeps the block out of
    // the neighbouring session's.
    return session * share + static_cast<int>(((mixed % share) + share) % share);
}

BaresipPorts BaresipPortsFor(int instance)
{
    // Three instances of 20 ports each (SIP, its TLS neighbour, control, RTP) per process, so
    // that the third instance of one test never takes the ports of the next process's first.
    // Wine hands out the same few process ids test after test: the second the process first
    // asked goes into its slot too, so that the next test does not find the last one's ports
    // still held (seen: "Address already in use" for the desk's SIP port).
    static const int block = [] {
        int sessions = 1;
        const int session = WineSession(&sessions);
        return BaresipPortBlock(session, sessions, ProcessId(), std::time(nullptr));
    }();
    // Block 425 with instance 1 gives 20000 + 25500 + 20 = 45520. The highest port in use, for
    // block 699 and instance 2, is 61999, still below the limit of 65535. Instances must stay from
    // 0 to 2, or they run into the next block.
    const int base = 20000 + block * 60 + instance * 20;
    return BaresipPorts{base, base + 2, base + 10};
}

bool StartDeskAndFarSide(CBaresipPeer& desk, CBaresipPeer& farSide)
{
    // The far side has to start first: its address goes into the desk's contacts, and Start is
    // what sets its user and ports. If the desk then fails, the far side is already running.
    return farSide.Start("far", BaresipPortsFor(1)) &&
           desk.Start("desk", BaresipPortsFor(0), {"\"Far Side\" <" + farSide.Uri() + ">;presence=p2p"});
}

std::string SipClientSwitch(const CBaresipPeer& desk)
{
    // Names the control port, not the SIP port: for block 0 the desk's switch ends in 20002.
    return "/client:sip=127.0.0.1:" + std::to_string(desk.Ports().ctrl);
}

// False can come before or after the launch. After a timeout the process may still be running, and
// m_pid and m_dir stay set so that Stop can end it and clear up.
bool CBaresipPeer::Start(const std::string& user, const BaresipPorts& ports, const std::vector<std::string>& contacts)
{
    // A peer can be started again: the old process and folder go before their names are
    // overwritten.
    Stop();
    m_user = user;
    m_ports = ports;
#ifdef _WIN32
    static int started = 0;
    // The tick count and the counter tell apart several peers, or several starts of one, within
    // the same process.
    m_dir = HostScratchPath("vn-baresip-w") + "-" + std::to_string(GetTickCount()) + "-" + std::to_string(++started);
    if (!CreateDirectoryA(HostPath(m_dir).c_str(), nullptr)) return false;
#else
    char dir[] = "/tmp/vn-baresip-XXXXXX";
    if (!mkdtemp(dir)) return false;
    m_dir = dir;
#endif
    std::ostringstream config;
    // No sound hardware is needed: the microphone is a generated tone and playback goes to the
    // null device. The RTP range takes the last ten of the instance's twenty ports, and the
    // ctrl_tcp module opens the port that the loops below wait for.
    config << "poll_method epoll\n"
           << "sip_listen 127.0.0.1:" << ports.sip << "\n"
           << "call_local_timeout 120\ncall_max_calls 4\n"
           << "audio_path /usr/share/baresip\n"
           << "audio_source ausine,440\nausrc_srate 48000\nausrc_channels 2\n"
           << "audio_player alsa,null\naudio_alert alsa,null\naudio_level no\n"
           << "rtp_ports " << ports.rtpFirst << "-" << ports.rtpFirst + 9 << "\n"
           << "module_path /usr/lib/baresip/modules\n"
           << "module g711.so\nmodule ausine.so\nmodule alsa.so\n"
           << "module_tmp account.so\n"
           << "module_app contact.so\nmodule_app menu.so\nmodule_app presence.so\nmodule_app ctrl_tcp.so\n"
           << "ctrl_tcp_listen 127.0.0.1:" << ports.ctrl << "\n";
    WriteText(m_dir + "/config", config.str());
    const std::string name = m_displayName.empty() ? "" : "\"" + m_displayName + "\" ";
    // Uri() is read only now that user and ports are set. With regint=0 the account does not
    // register anywhere, and with manual answering a call rings until a command answers it.
    WriteText(m_dir + "/accounts", name + "<" + Uri() + ">;regint=0;answermode=manual\n");
    std::string contactText;
    for (const std::string& c : contacts) contactText += c + "\n";
    WriteText(m_dir + "/contacts", contactText);

    const std::string log = m_dir + "/baresip.log";
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(20);
#ifdef _WIN32
    // Its process ID lands in a file; -t ends it by itself should the test never get to.
    if (!RunShell("echo $$ >" + m_dir + "/pid; exec baresip -f " + m_dir + " -t 900 </dev/null >" + log + " 2>&1"))
        return false;
    // Only a mark that something was started; Stop goes by the folder and the pid file on this
    // platform.
    m_pid = 1;  // known by the file
    // An early exit of baresip cannot be seen from here, so a failed start takes the full 20
    // seconds.
    while (Remaining(deadline) > 0) {
        int s = ConnectTo(ports.ctrl);
        if (s >= 0) {
            CloseSocket(s);
            return true;
        }
        Sleep(20);  // a child process's start: nothing to wait on
    }
    return false;
#else
    pid_t pid = fork();
    if (pid < 0) return false;
    if (pid == 0) {
        FILE* out = freopen(log.c_str(), "w", stdout);
        (void)out;
        // Done after stdout has been reopened, so that both streams end up in the same log.
        dup2(fileno(stdout), STDERR_FILENO);
        FILE* in = freopen("/dev/null", "r", stdin);
        (void)in;
        execlp("baresip", "baresip", "-f", m_dir.c_str(), static_cast<char*>(nullptr));
        // Reached only if baresip could not be executed. _exit skips the exit handlers and
        // buffered output copied from the parent, which sees the child end in the loop below.
        _exit(127);
    }
    m_pid = pid;
    // Ready when its control socket takes a connection (about a second after the start).
    while (Remaining(deadline) > 0) {
        int status = 0;
        if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
            // The child has been reaped and its ID may be given out again, so Stop must not signal
            // it.
            m_pid = -1;
            return false;
        }
        int s = ConnectTo(ports.ctrl);
        if (s >= 0) {
            close(s);
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));  // a child process's start: nothing to wait on
    }
    return false;
#endif
}

void CBaresipPeer::Stop(bool atOnce)
{
#ifdef _WIN32
    // The shell ends it (SIGTERM, then SIGKILL after two seconds) and removes its folder once
    // it is gone: the folder's going is what is waited on.
    if (!m_dir.empty()) {
        const std::string& d = m_dir;
        // The number in the file is baresip's own, since Start's shell writes its ID and then
        // becomes baresip through exec. Forty rounds of 0.05 seconds make the two seconds of
        // grace. The folder name stands unquoted in the script and so must hold no spaces.
        RunShell("if [ -s " + d + "/pid ]; then p=$(cat " + d + "/pid); kill " + (atOnce ? "-9 " : "") + "$p; i=0; "
                 "while kill -0 $p 2>/dev/null && [ $i -lt 40 ]; do sleep 0.05; i=$((i+1)); done; kill -9 $p 2>/dev/null; "
                 "while kill -0 $p 2>/dev/null; do sleep 0.05; done; fi; rm -rf " + d);
        const Clock::time_point deadline = Clock::now() + std::chrono::seconds(10);
        while (HostFileExists(d) && Remaining(deadline) > 0) Sleep(20);
        // Cleared only after the wait, as d refers to m_dir itself. An empty name also makes a
        // second Stop do nothing.
        m_dir.clear();
    }
    m_pid = -1;
#else
    // The check matters: kill with -1 would signal every process this user may signal.
    if (m_pid > 0) {
        kill(m_pid, atOnce ? SIGKILL : SIGTERM);
        const Clock::time_point deadline = Clock::now() + std::chrono::seconds(2);
        int status = 0;
        // Zero means still running; once the child is reaped, or there is none to wait for, the
        // loop ends.
        while (waitpid(m_pid, &status, WNOHANG) == 0) {
            if (Remaining(deadline) == 0) {
                kill(m_pid, SIGKILL);
                // SIGKILL cannot be ignored, so this wait without a limit ends, and it leaves no
                // zombie.
                waitpid(m_pid, &status, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        m_pid = -1;
    }
    if (!m_dir.empty()) {
        for (const char* f : {"/config", "/accounts", "/contacts", "/baresip.log", "/current_contact", "/uuid"})
            unlink((m_dir + f).c_str());
        // rmdir removes only an empty folder, so a further file written by baresip has to join the
        // list above.
        rmdir(m_dir.c_str());
        m_dir.clear();
    }
#endif
}

// Gives what has been written so far, or an empty text if the file cannot be read. Call it before
// Stop, which deletes the log.
std::string CBaresipPeer::Log() const
{
    std::ifstream in(HostPath(m_dir + "/baresip.log"));
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

CBaresipClient::~CBaresipClient()
{
    if (m_socket >= 0) CloseSocket(m_socket);
}

bool CBaresipClient::Connect(int port)
{
    // Again: what the old connection held is gone with it.
    if (m_socket >= 0) CloseSocket(m_socket);
    // Half a frame left from the old connection would otherwise be joined to the first bytes of
    // the new one. The token counter runs on, so tokens do not repeat across connections.
    m_reader.Reset();
    m_events.clear();
    m_responses.clear();
    m_socket = ConnectTo(port);
    return m_socket >= 0;
}

// True means that bytes were taken in, not that a message came. False covers a timeout, a closed
// connection and input the reader rejects, without telling them apart.
bool CBaresipClient::ReadSome(int timeoutMs)
{
    if (PollIn(m_socket, timeoutMs) <= 0) return false;
    char buffer[4096];
    const int n = static_cast<int>(recv(m_socket, buffer, sizeof buffer, 0));
    if (n <= 0) return false;
    std::vector<std::string> frames;
    if (!m_reader.Feed(buffer, static_cast<size_t>(n), &frames)) return false;
    for (const std::string& f : frames) {
        BaresipMessage m;
        // A frame that cannot be parsed is passed over, and the ones after it still count.
        if (!ParseBaresipMessage(f, &m)) continue;
        if (m.kind == BaresipKind::Event) m_events.push_back(m);
        if (m.kind == BaresipKind::Response) m_responses.push_back(m);
    }
    return true;
}

// Takes the oldest message that fits and leaves the others in their order. If A, B and X are
// queued and X is wanted, A and B stay for later calls.
bool CBaresipClient::TakeWhenCome(std::vector<BaresipMessage>& from, const std::function<bool(const BaresipMessage&)>& wanted,
                                  BaresipMessage* out, int timeoutMs)
{
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        for (auto it = from.begin(); it != from.end(); ++it) {
            if (wanted(*it)) {
                // Copied before the erase, which makes the iterator invalid.
                if (out) *out = *it;
                from.erase(it);
                return true;
            }
        }
        // The queue has been searched by now, so even a timeout of 0 finds a message that is
        // already there. Should the time run out between the two calls, the poll simply does not
        // wait.
        if (Remaining(deadline) == 0 || !ReadSome(Remaining(deadline))) return false;
    }
}

bool CBaresipClient::SendFrame(const std::string& command, const std::string& params, const std::string& token)
{
    const std::string frame = BaresipCommandFrame(command, params, token);
    // An empty frame counts as a failure and is not sent. So does a partial send, and an error
    // too, since -1 turned into size_t matches no frame's length.
    return !frame.empty() &&
           static_cast<size_t>(send(m_socket, frame.data(), static_cast<int>(frame.size()), kNoSignal)) == frame.size();
}

// Does not wait for the answer. One that comes is queued under its own token, so a later Command
// does not mistake it for its own.
bool CBaresipClient::Send(const std::string& command, const std::string& params)
{
    return SendFrame(command, params, "t" + std::to_string(++m_token));
}

bool CBaresipClient::Command(const std::string& command, const std::string& params, BaresipMessage* response,
                             int timeoutMs)
{
    const std::string token = "t" + std::to_string(++m_token);
    if (!SendFrame(command, params, token)) return false;
    // Matching by token passes over late answers to earlier commands. Events that arrive during
    // the wait are kept in m_events for WaitEvent and NextEvent.
    return TakeWhenCome(m_responses, [&](const BaresipMessage& m) { return m.token == token; }, response, timeoutMs);
}

// Also finds an event that came before the call, so an earlier one of the same type must be taken
// out first if only a new one will do.
bool CBaresipClient::WaitEvent(const std::string& type, BaresipMessage* event, int timeoutMs)
{
    return TakeWhenCome(m_events, [&](const BaresipMessage& m) { return m.type == type; }, event, timeoutMs);
}

bool CBaresipClient::NextEvent(BaresipMessage* event, int timeoutMs)
{
    return TakeWhenCome(m_events, [](const BaresipMessage&) { return true; }, event, timeoutMs);
}

CSipTestConnection::~CSipTestConnection()
{
    if (m_socket >= 0) CloseSocket(m_socket);
}

bool CSipTestConnection::Connect(CSipLink& link, int port)
{
    m_socket = ConnectTo(port);
    if (m_socket < 0) return false;
    // The socket is open before the link is given this connection, so the link can send from then
    // on. The time is steady-clock milliseconds, as in PumpOnce, and is not a time of day.
    link.Connected(this, static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count()));
    return true;
}

bool CSipTestConnection::Send(const std::string& bytes)
{
    return m_socket >= 0 &&
           static_cast<size_t>(send(m_socket, bytes.data(), static_cast<int>(bytes.size()), kNoSignal)) == bytes.size();
}

bool CSipTestConnection::WaitReadable(int timeoutMs) { return m_socket >= 0 && PollIn(m_socket, timeoutMs) > 0; }

// Handles one recv at most. False means either that nothing came in time or that the connection
// has ended; after an end, further calls return false at once.
bool CSipTestConnection::PumpOnce(CSipLink& link, int timeoutMs)
{
    if (m_socket < 0 || PollIn(m_socket, timeoutMs) <= 0) return false;
    char buffer[4096];
    const int n = static_cast<int>(recv(m_socket, buffer, sizeof buffer, 0));
    const uint64_t now = static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count());
    // A link that refuses the bytes is treated like a closed connection.
    if (n <= 0 || !link.Received(buffer, static_cast<size_t>(n), now)) {
        CloseSocket(m_socket);
        // Set before the link is told, so that anything it tries to send from Disconnected fails
        // in Send instead of using a closed socket.
        m_socket = -1;
        link.Disconnected();
        return false;
    }
    return true;
}
