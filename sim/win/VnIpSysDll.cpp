// VnIpSys.dll: the driver-interface library's one entry point over the simulator.
#include "ControlPipe.h"
#include "Simulator.h"
#include "WinSink.h"

#include <windows.h>

#include <string>

namespace {

vnsim::CSimulator& Instance() {
    // Created on first use and never destroyed: calls may still arrive during process exit.
    static vnsim::CSimulator* sim = [] {
        // VNSIM_TRACE_CAPACITY: how many driver calls the trace keeps (a long run that measures
        // the program's memory keeps few, so the trace is full and flat early).
        char capacity[32];
        const DWORD c = GetEnvironmentVariableA("VNSIM_TRACE_CAPACITY", capacity, sizeof capacity);
        vnsim::CSimulator* s = new vnsim::CSimulator(vnsim::CSimulator::TraceCapacityFrom(
            c > 0 && c < sizeof capacity ? std::string(capacity, c) : std::string()));
        s->SetSink(new vnsim::CWinSink());
        // A device present from the start (as if plugged before the program ran).
        char plug[64];
        const DWORD n = GetEnvironmentVariableA("VNSIM_PLUG", plug, sizeof plug);
        if (n > 0 && n < sizeof plug) s->Command(std::string("plug ") + std::string(plug, n));
        // Driver ops that fail from the start (a library that cannot do them), e.g. "16 31".
        char refuse[128];
        const DWORD r = GetEnvironmentVariableA("VNSIM_REFUSE", refuse, sizeof refuse);
        if (r > 0 && r < sizeof refuse) s->Command(std::string("refuse ") + std::string(refuse, r));
        // With VNSIM_TRACE_FILE set, every call is also appended to that file as it happens, so
        // a test can read the calls of a program that has ended.
        char path[MAX_PATH];
        const DWORD len = GetEnvironmentVariableA("VNSIM_TRACE_FILE", path, sizeof path);
        if (len > 0 && len < sizeof path) {
            HANDLE file = CreateFileA(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
            if (file != INVALID_HANDLE_VALUE) {
                // Unbuffered: each line is in the file as soon as the call returns.
                s->SetTraceListener([file](const std::string& line) {
                    DWORD written = 0;
                    WriteFile(file, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
                });
            }
        }
        return s;
    }();
    return *sim;
}

}  // namespace

extern "C" int VNIPSYS_CALL VnIpSysCall(int op, VnArg p1, VnArg p2) {
    vnsim::CSimulator& sim = Instance();
    vnsim::StartControlPipe(&sim);
    return sim.Call(op, p1, p2);
}
