#include "SkypeSimPipe.h"

#include <windows.h>

std::string SkypeSimPipePath()
{
    // The process environment (not the C library's copy), so that a test can set the name
    // for itself and for the stand-in it starts.
    char name[200] = {};
    DWORD n = GetEnvironmentVariableA("SKYPESIM_PIPE", name, sizeof(name));
    return std::string("\\\\.\\pipe\\") + (n > 0 && n < sizeof(name) ? name : "skypesim");
}

SkypeSimResult SkypeSimCall(const std::string& line, std::string* reply, unsigned timeoutMs)
{
    std::string path = SkypeSimPipePath();
    std::string dummy;
    if (!reply)
        reply = &dummy;
    ULONGLONG deadline = GetTickCount64() + timeoutMs;
    HANDLE pipe = INVALID_HANDLE_VALUE;
    for (;;) {
        pipe = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        if (pipe != INVALID_HANDLE_VALUE)
            break;
        // Busy: the one server instance is serving somebody else; wait for it.
        if (GetLastError() != ERROR_PIPE_BUSY || GetTickCount64() >= deadline) {
            *reply = "no Skype stand-in running (pipe " + path + ")";
            return SKYPESIM_NOT_RUNNING;
        }
        WaitNamedPipeA(path.c_str(), 200);
    }
    DWORD mode = PIPE_READMODE_MESSAGE;
    SetNamedPipeHandleState(pipe, &mode, nullptr, nullptr);

    DWORD written = 0;
    if (!WriteFile(pipe, line.data(), static_cast<DWORD>(line.size()), &written, nullptr)) {
        CloseHandle(pipe);
        *reply = "the Skype stand-in closed the pipe " + path;
        return SKYPESIM_NOT_RUNNING;
    }
    std::string answer;
    char buffer[4096];
    for (;;) {
        DWORD got = 0;
        BOOL done = ReadFile(pipe, buffer, sizeof(buffer), &got, nullptr);
        answer.append(buffer, got);
        if (done)
            break;
        if (GetLastError() != ERROR_MORE_DATA) {
            CloseHandle(pipe);
            *reply = "no reply from the Skype stand-in on " + path;
            return SKYPESIM_NOT_RUNNING;
        }
    }
    CloseHandle(pipe);
    if (answer.compare(0, 2, "OK") == 0) {
        *reply = answer.size() > 3 ? answer.substr(3) : std::string();
        return SKYPESIM_OK;
    }
    *reply = answer.compare(0, 4, "ERR ") == 0 ? answer.substr(4) : answer;
    return SKYPESIM_REFUSED;
}

bool SkypeSimCommand(const std::string& line, std::string* reply)
{
    return SkypeSimCall(line, reply) == SKYPESIM_OK;
}
