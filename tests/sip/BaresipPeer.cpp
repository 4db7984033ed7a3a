#include "BaresipPeer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

int Remaining(Clock::time_point deadline)
{
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

int ConnectTo(int port)
{
    int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0) return -1;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        close(s);
        return -1;
    }
    return s;
}

void WriteFile(const std::string& path, const std::string& text)
{
    std::ofstream out(path);
    out << text;
}

}  // namespace

BaresipPorts BaresipPortsFor(int instance)
{
    const int base = 20000 + (getpid() % 1000) * 40 + instance * 20;
    return BaresipPorts{base, base + 2, base + 10};
}

bool CBaresipPeer::Start(const std::string& user, const BaresipPorts& ports, const std::vector<std::string>& contacts)
{
    Stop();
    m_user = user;
    m_ports = ports;
    char dir[] = "/tmp/vn-baresip-XXXXXX";
    if (!mkdtemp(dir)) return false;
    m_dir = dir;
    std::ostringstream config;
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
    WriteFile(m_dir + "/config", config.str());
    WriteFile(m_dir + "/accounts", "<" + Uri() + ">;regint=0;answermode=manual\n");
    std::string contactText;
    for (const std::string& c : contacts) contactText += c + "\n";
    WriteFile(m_dir + "/contacts", contactText);

    const std::string log = m_dir + "/baresip.log";
    pid_t pid = fork();
    if (pid < 0) return false;
    if (pid == 0) {
        FILE* out = freopen(log.c_str(), "w", stdout);
        (void)out;
        dup2(fileno(stdout), STDERR_FILENO);
        FILE* in = freopen("/dev/null", "r", stdin);
        (void)in;
        execlp("baresip", "baresip", "-f", m_dir.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    m_pid = pid;
    // Ready when its control socket takes a connection (about a second after the start).
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(20);
    while (Remaining(deadline) > 0) {
        int status = 0;
        if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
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
}

void CBaresipPeer::Stop()
{
    if (m_pid > 0) {
        kill(m_pid, SIGTERM);
        const Clock::time_point deadline = Clock::now() + std::chrono::seconds(2);
        int status = 0;
        while (waitpid(m_pid, &status, WNOHANG) == 0) {
            if (Remaining(deadline) == 0) {
                kill(m_pid, SIGKILL);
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
        rmdir(m_dir.c_str());
        m_dir.clear();
    }
}

std::string CBaresipPeer::Log() const
{
    std::ifstream in(m_dir + "/baresip.log");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

CBaresipClient::~CBaresipClient()
{
    if (m_socket >= 0) close(m_socket);
}

bool CBaresipClient::Connect(int port)
{
    m_socket = ConnectTo(port);
    return m_socket >= 0;
}

bool CBaresipClient::ReadSome(int timeoutMs)
{
    pollfd p{m_socket, POLLIN, 0};
    if (poll(&p, 1, timeoutMs) <= 0) return false;
    char buffer[4096];
    ssize_t n = recv(m_socket, buffer, sizeof buffer, 0);
    if (n <= 0) return false;
    std::vector<std::string> frames;
    if (!m_reader.Feed(buffer, static_cast<size_t>(n), &frames)) return false;
    for (const std::string& f : frames) {
        BaresipMessage m;
        if (!ParseBaresipMessage(f, &m)) continue;
        if (m.kind == BaresipKind::Event) m_events.push_back(m);
        if (m.kind == BaresipKind::Response) m_responses.push_back(m);
    }
    return true;
}

bool CBaresipClient::TakeWhenCome(std::vector<BaresipMessage>& from, const std::function<bool(const BaresipMessage&)>& wanted,
                                  BaresipMessage* out, int timeoutMs)
{
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        for (auto it = from.begin(); it != from.end(); ++it) {
            if (wanted(*it)) {
                if (out) *out = *it;
                from.erase(it);
                return true;
            }
        }
        if (Remaining(deadline) == 0 || !ReadSome(Remaining(deadline))) return false;
    }
}

bool CBaresipClient::Command(const std::string& command, const std::string& params, BaresipMessage* response,
                             int timeoutMs)
{
    const std::string token = "t" + std::to_string(++m_token);
    const std::string frame = BaresipCommandFrame(command, params, token);
    if (frame.empty() || send(m_socket, frame.data(), frame.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(frame.size()))
        return false;
    return TakeWhenCome(m_responses, [&](const BaresipMessage& m) { return m.token == token; }, response, timeoutMs);
}

bool CBaresipClient::WaitEvent(const std::string& type, BaresipMessage* event, int timeoutMs)
{
    return TakeWhenCome(m_events, [&](const BaresipMessage& m) { return m.type == type; }, event, timeoutMs);
}

CSipTestConnection::~CSipTestConnection()
{
    if (m_socket >= 0) close(m_socket);
}

bool CSipTestConnection::Connect(CSipLink& link, int port)
{
    m_socket = ConnectTo(port);
    if (m_socket < 0) return false;
    link.Connected(this);
    return true;
}

bool CSipTestConnection::Send(const std::string& bytes)
{
    return m_socket >= 0 && send(m_socket, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
}

bool CSipTestConnection::PumpOnce(CSipLink& link, int timeoutMs)
{
    pollfd p{m_socket, POLLIN, 0};
    if (m_socket < 0 || poll(&p, 1, timeoutMs) <= 0) return false;
    char buffer[4096];
    ssize_t n = recv(m_socket, buffer, sizeof buffer, 0);
    const uint64_t now = static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count());
    if (n <= 0 || !link.Received(buffer, static_cast<size_t>(n), now)) {
        close(m_socket);
        m_socket = -1;
        link.Disconnected();
        return false;
    }
    return true;
}
