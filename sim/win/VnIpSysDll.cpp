// VnIpSys.dll: the driver-interface library's one entry point over the simulator.
#include "ControlPipe.h"
#include "Simulator.h"
#include "WinSink.h"

#include <windows.h>

#include <cstdlib>

namespace {

vnsim::CSimulator& Instance() {
    // Created on first use and never destroyed: calls may still arrive during process exit.
    static vnsim::CSimulator* sim = [] {
        vnsim::CSimulator* s = new vnsim::CSimulator();
        s->SetSink(new vnsim::CWinSink());
        // A device present from the start (as if plugged before the program ran).
        const char* plug = std::getenv("VNSIM_PLUG");
        if (plug && *plug) s->Command(std::string("plug ") + plug);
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
