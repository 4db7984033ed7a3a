#include "ControlPipe.h"

#include "PipeChannel.h"
#include "vnsim_client.h"

#include <windows.h>

namespace vnsim {

namespace {

const size_t kMaxLine = 65536;

struct ServerArgs {
    CSimulator* sim;
    std::string name;
};

DWORD WINAPI ServerThread(LPVOID param) {
    ServerArgs* args = static_cast<ServerArgs*>(param);
    HANDLE first = PipeChannelCreate(args->name, true);
    if (first == INVALID_HANDLE_VALUE) return 0;  // another simulator serves this name
    CSimulator* sim = args->sim;
    PipeChannelServe(first, args->name, [sim](const std::string& line, bool* ok) { return sim->Command(line, ok); },
                     kMaxLine, true);
    return 0;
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
