#include "ControlPipe.h"

#include "vnsim_client.h"

#include <windows.h>

namespace vnsim {

namespace {

const DWORD kBufferSize = 65536;
const size_t kMaxLine = 65536;

struct ServerArgs {
    CSimulator* sim;
    std::string name;
};

HANDLE CreateInstance(const std::string& name, bool first) {
    return CreateNamedPipeA(name.c_str(), PIPE_ACCESS_DUPLEX | (first ? FILE_FLAG_FIRST_PIPE_INSTANCE : 0),
                            PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT, PIPE_UNLIMITED_INSTANCES, kBufferSize,
                            kBufferSize, 0, nullptr);
}

bool WriteAll(HANDLE h, const char* p, size_t n) {
    while (n) {
        DWORD chunk = n > kBufferSize ? kBufferSize : static_cast<DWORD>(n);
        DWORD written = 0;
        if (!WriteFile(h, p, chunk, &written, nullptr) || written == 0) return false;
        p += written;
        n -= written;
    }
    return true;
}

void Serve(CSimulator* sim, HANDLE h) {
    std::string line;
    char buf[4096];
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(h, buf, sizeof buf, &got, nullptr) || got == 0) break;
        line.append(buf, got);
        if (line.find('\n') != std::string::npos || line.size() > kMaxLine) break;
    }
    std::string reply;
    bool ok = false;
    const size_t nl = line.find('\n');
    if (nl == std::string::npos && line.size() > kMaxLine) {
        reply = "error: command line too long";
    } else {
        if (nl != std::string::npos) line.resize(nl);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        reply = sim->Command(line, &ok);
    }
    const char status = ok ? '0' : '1';
    if (WriteAll(h, &status, 1)) WriteAll(h, reply.data(), reply.size());
    FlushFileBuffers(h);
    DisconnectNamedPipe(h);
}

struct Connection {
    CSimulator* sim;
    HANDLE pipe;
};

// Each client is served on a thread of its own, so one that never sends its line cannot
// hold up the others.
DWORD WINAPI ConnectionThread(LPVOID param) {
    Connection* c = static_cast<Connection*>(param);
    Serve(c->sim, c->pipe);
    CloseHandle(c->pipe);
    delete c;
    return 0;
}

DWORD WINAPI ServerThread(LPVOID param) {
    ServerArgs* args = static_cast<ServerArgs*>(param);
    HANDLE listening = CreateInstance(args->name, true);
    if (listening == INVALID_HANDLE_VALUE) return 0;  // another simulator serves this name
    for (;;) {
        const BOOL connected =
            ConnectNamedPipe(listening, nullptr) ? TRUE : (GetLastError() == ERROR_PIPE_CONNECTED);
        // Keep one instance listening while this client is served, so the name never vanishes.
        HANDLE next = CreateInstance(args->name, false);
        while (next == INVALID_HANDLE_VALUE) {
            Sleep(50);
            next = CreateInstance(args->name, false);
        }
        if (connected) {
            Connection* c = new Connection{args->sim, listening};
            HANDLE t = CreateThread(nullptr, 0, &ConnectionThread, c, 0, nullptr);
            if (t) {
                CloseHandle(t);
            } else {
                Serve(args->sim, listening);
                CloseHandle(listening);
                delete c;
            }
        } else {
            CloseHandle(listening);
        }
        listening = next;
    }
}

}  // namespace

// The server and its clients name the pipe the same way.
std::string ControlPipeName() { return SimClientPipeName(); }

void StartControlPipe(CSimulator* sim) {
    static LONG started = 0;
    if (InterlockedExchange(&started, 1)) return;
    // The thread runs for the whole process: keep this library mapped even after FreeLibrary.
    HMODULE self = nullptr;
    GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                       reinterpret_cast<LPCSTR>(&StartControlPipe), &self);
    ServerArgs* args = new ServerArgs{sim, ControlPipeName()};
    HANDLE t = CreateThread(nullptr, 0, &ServerThread, args, 0, nullptr);
    if (t)
        CloseHandle(t);
    else
        delete args;
}

}  // namespace vnsim
