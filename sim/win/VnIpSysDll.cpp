// VnIpSys.dll: the driver-interface library's one entry point over the simulator.
#include "ControlPipe.h"
#include "Simulator.h"
#include "WinSink.h"

#include <windows.h>

#include <cstdio>
#include <string>

namespace {

vnsim::CSimulator& Instance() {
    // Created on first use and never destroyed: calls may still arrive during process exit.
    static vnsim::CSimulator* sim = [] {
        vnsim::CSimulator* s = new vnsim::CSimulator();
        s->SetSink(new vnsim::CWinSink());
        // A device present from the start (as if plugged before the program ran).
        char plug[64];
        const DWORD n = GetEnvironmentVariableA("VNSIM_PLUG", plug, sizeof plug);
        if (n > 0 && n < sizeof plug) s->Command(std::string("plug ") + std::string(plug, n));
        return s;
    }();
    return *sim;
}

// With VNSIM_TRACE_FILE set, every call is also appended to that file as it happens, so a test
// can read the calls of a program that has ended.
class CTraceFile {
public:
    CTraceFile() {
        char path[MAX_PATH];
        const DWORD n = GetEnvironmentVariableA("VNSIM_TRACE_FILE", path, sizeof path);
        if (n > 0 && n < sizeof path)
            m_file = CreateFileA(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
        InitializeCriticalSection(&m_lock);
    }
    void Append(int op, VnArg p1, VnArg p2, int result) {
        if (m_file == INVALID_HANDLE_VALUE) return;
        char line[160];
        const int n = snprintf(line, sizeof line, "{\"op\":%d,\"p1\":%lld,\"p2\":%lld,\"result\":%d}\n", op,
                               static_cast<long long>(p1), static_cast<long long>(p2), result);
        DWORD written = 0;
        EnterCriticalSection(&m_lock);
        WriteFile(m_file, line, static_cast<DWORD>(n), &written, nullptr);
        LeaveCriticalSection(&m_lock);
    }

private:
    HANDLE m_file = INVALID_HANDLE_VALUE;
    CRITICAL_SECTION m_lock;
};

CTraceFile& TraceFile() {
    static CTraceFile* file = new CTraceFile();
    return *file;
}

}  // namespace

extern "C" int VNIPSYS_CALL VnIpSysCall(int op, VnArg p1, VnArg p2) {
    vnsim::CSimulator& sim = Instance();
    vnsim::StartControlPipe(&sim);
    const int result = sim.Call(op, p1, p2);
    TraceFile().Append(op, p1, p2, result);
    return result;
}
