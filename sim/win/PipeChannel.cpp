#include "PipeChannel.h"

#include "Handle.h"

namespace {

const DWORD kBufferSize = 65536;

bool WriteAll(HANDLE h, const char* p, size_t n)
{
    while (n) {
        DWORD chunk = n > kBufferSize ? kBufferSize : static_cast<DWORD>(n);
        DWORD written = 0;
        if (!WriteFile(h, p, chunk, &written, nullptr) || written == 0) return false;
        p += written;
        n -= written;
    }
    return true;
}

HANDLE CreateInstance(const std::string& path, bool first, bool concurrent)
{
    return CreateNamedPipeA(path.c_str(), PIPE_ACCESS_DUPLEX | (first ? FILE_FLAG_FIRST_PIPE_INSTANCE : 0),
                            PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT,
                            concurrent ? PIPE_UNLIMITED_INSTANCES : 1, kBufferSize, kBufferSize, 0, nullptr);
}

// Answers one connected client; the instance stays open (disconnected).
void ServeOne(HANDLE h, const PipeHandler& handler, size_t maxLine)
{
    std::string line;
    char buf[4096];
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(h, buf, sizeof buf, &got, nullptr) || got == 0) break;
        line.append(buf, got);
        if (line.find('\n') != std::string::npos || line.size() > maxLine) break;
    }
    std::string reply;
    bool ok = false;
    const size_t nl = line.find('\n');
    if (nl == std::string::npos ? line.size() > maxLine : nl > maxLine) {
        reply = "error: command line too long";
    } else {
        if (nl != std::string::npos) line.resize(nl);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        reply = handler(line, &ok);
    }
    const std::string frame = PipeChannelReplyFrame(ok, reply);
    WriteAll(h, frame.data(), frame.size());
    FlushFileBuffers(h);
    DisconnectNamedPipe(h);
}

struct Connection {
    HANDLE pipe;
    PipeHandler handler;
    size_t maxLine;
};

DWORD WINAPI ConnectionThread(LPVOID param)
{
    Connection* c = static_cast<Connection*>(param);
    ServeOne(c->pipe, c->handler, c->maxLine);
    CloseHandle(c->pipe);
    delete c;
    return 0;
}

}  // namespace

std::string PipeChannelPath(const char* envVar, const char* defaultName)
{
    char env[256];
    const DWORD n = GetEnvironmentVariableA(envVar, env, sizeof env);
    std::string id = (n > 0 && n < sizeof env) ? std::string(env, n) : std::string(defaultName);
    for (char& c : id)
        if (c == '\\') c = '_';
    if (id.size() > 200) id.resize(200);
    return "\\\\.\\pipe\\" + id;
}

std::string PipeChannelReplyFrame(bool ok, const std::string& text) { return (ok ? "0" : "1") + text; }

bool PipeChannelParseReply(const std::string& frame, bool* ok, std::string* text)
{
    if (frame.empty()) return false;
    *ok = frame[0] == '0';
    *text = frame.substr(1);
    return true;
}

PipeStatus PipeChannelRequest(const std::string& path, const std::string& line, std::string* reply,
                              unsigned timeoutMs, bool waitForServer)
{
    std::string ignored;
    if (!reply) reply = &ignored;
    const ULONGLONG deadline = GetTickCount64() + timeoutMs;
    CHandle pipe;
    for (;;) {
        pipe.Reset(CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
        if (pipe) break;
        const DWORD err = GetLastError();
        const ULONGLONG now = GetTickCount64();
        if (now >= deadline || (err != ERROR_PIPE_BUSY && !waitForServer)) {
            *reply = "pipe " + path;
            return PIPE_NO_SERVER;
        }
        if (err == ERROR_PIPE_BUSY)
            WaitNamedPipeA(path.c_str(), static_cast<DWORD>(deadline - now));
        else
            Sleep(20);  // not there yet: a server that starts on its first use
    }
    std::string out = line;
    for (char& c : out)
        if (c == '\n' || c == '\r') c = ' ';
    out += '\n';
    bool good = WriteAll(pipe.Get(), out.data(), out.size());
    std::string in;
    char buf[kBufferSize];
    while (good) {
        DWORD got = 0;
        if (!ReadFile(pipe.Get(), buf, sizeof buf, &got, nullptr) || got == 0) break;
        in.append(buf, got);
    }
    bool ok = false;
    if (!PipeChannelParseReply(in, &ok, reply)) {
        *reply = "pipe " + path + ", no answer";
        return PIPE_NO_SERVER;
    }
    return ok ? PIPE_OK : PIPE_REFUSED;
}

HANDLE PipeChannelCreate(const std::string& path, bool concurrent) { return CreateInstance(path, true, concurrent); }

void PipeChannelServe(HANDLE first, const std::string& path, const PipeHandler& handler, size_t maxLine,
                      bool concurrent, const std::function<bool()>& afterReply)
{
    CHandle listening(first);
    for (;;) {
        const BOOL connected =
            ConnectNamedPipe(listening.Get(), nullptr) ? TRUE : (GetLastError() == ERROR_PIPE_CONNECTED);
        if (!concurrent) {
            if (connected)
                ServeOne(listening.Get(), handler, maxLine);
            else
                DisconnectNamedPipe(listening.Get());
        } else {
            // Keep one instance listening while this client is served, so the name never vanishes.
            CHandle next(CreateInstance(path, false, true));
            while (!next) {
                Sleep(50);
                next.Reset(CreateInstance(path, false, true));
            }
            if (connected) {
                Connection* c = new Connection{listening.Get(), handler, maxLine};
                if (HANDLE t = CreateThread(nullptr, 0, &ConnectionThread, c, 0, nullptr)) {
                    listening.Release();  // the connection's thread closes it
                    CloseHandle(t);
                } else {
                    ServeOne(listening.Get(), handler, maxLine);
                    delete c;
                }
            }
            listening = std::move(next);
        }
        if (!connected) Sleep(10);
        if (afterReply && !afterReply()) return;
    }
}
