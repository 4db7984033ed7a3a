/*
 * Carries one command over a named pipe and brings back one answer, with a fresh connection for
 * each command. The pipe name comes from the environment, connecting is retried until the timeout,
 * then the line is written and the answer read until the pipe ends. Its first byte is the status,
 * the rest the text for the caller.
 */
#include "vnsim_client.h"

#include <windows.h>


std::string SimClientPipeName() {
    // Read from the process environment itself (not a C runtime's copy of it).
    char env[256];
    const DWORD n = GetEnvironmentVariableA("VNSIM_PIPE", env, sizeof env);
    // A value that doesn't fit makes n the size needed, so 300 characters give 301 and the default
    // name is used.
    std::string id = (n > 0 && n < sizeof env) ? std::string(env, n) : std::string("vnsim");
    for (char& c : id)
        if (c == '\\') c = '_';
    if (id.size() > 200) id.resize(200);
    return "\\\\.\\pipe\\" + id;
}

namespace {

HANDLE Connect(const std::string& name, unsigned timeoutMs) {
    const DWORD start = GetTickCount();
    for (;;) {
        HANDLE h = CreateFileA(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        if (h != INVALID_HANDLE_VALUE) return h;
        const DWORD err = GetLastError();
        // Unsigned subtraction stays right when the tick count wraps; a timeout of 0 still gets
        // one attempt.
        const DWORD elapsed = GetTickCount() - start;
        if (elapsed >= timeoutMs) return INVALID_HANDLE_VALUE;
        if (err == ERROR_PIPE_BUSY)
            WaitNamedPipeA(name.c_str(), timeoutMs - elapsed);
        else
            Sleep(20);  // not there yet: the simulator starts its pipe on the first driver call
    }
}

}  // namespace

SimClientStatus SimClientCommand(const std::string& line, std::string* reply, unsigned timeoutMs) {
    const std::string name = SimClientPipeName();
    HANDLE h = Connect(name, timeoutMs);
    if (h == INVALID_HANDLE_VALUE) {
        if (reply) *reply = "no simulator running (pipe " + name + ")";
        return SIM_CLIENT_NO_SERVER;
    }
    std::string out = line;
    // The newline added below ends the command, so inner line breaks become spaces.
    for (char& c : out)
        if (c == '\n' || c == '\r') c = ' ';
    out += '\n';
    DWORD written = 0;
    bool good = WriteFile(h, out.data(), static_cast<DWORD>(out.size()), &written, nullptr) && written == out.size();
    std::string in;
    char buf[65536];
    while (good) {
        DWORD got = 0;
        if (!ReadFile(h, buf, sizeof buf, &got, nullptr) || got == 0) break;
        in.append(buf, got);
    }
    CloseHandle(h);
    if (in.empty()) {
        if (reply) *reply = "no answer from the simulator (pipe " + name + ")";
        return SIM_CLIENT_NO_SERVER;
    }
    // "0done" gives OK with "done"; any other first byte means refused.
    if (reply) *reply = in.substr(1);
    return in[0] == '0' ? SIM_CLIENT_OK : SIM_CLIENT_REFUSED;
}

bool SimCommand(const std::string& line, std::string* reply, unsigned timeoutMs) {
    return SimClientCommand(line, reply, timeoutMs) == SIM_CLIENT_OK;
}
