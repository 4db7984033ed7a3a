#include "SimInProcess.h"

namespace {

vnsim::CSimRecordingSink& Recorder() {
    static vnsim::CSimRecordingSink sink;
    return sink;
}

}  // namespace

vnsim::CSimulator& SimInstance() {
    static vnsim::CSimulator* sim = [] {
        vnsim::CSimulator* s = new vnsim::CSimulator();  // lives for the whole process
        s->SetSink(&Recorder());
        return s;
    }();
    return *sim;
}

int VNIPSYS_CALL SimVnIpSysCall(int op, VnArg p1, VnArg p2) { return SimInstance().Call(op, p1, p2); }

std::string SimCommand(const std::string& line) { return SimInstance().Command(line); }

bool SimCommandOk(const std::string& line, std::string* reply) {
    bool ok = false;
    std::string r = SimInstance().Command(line, &ok);
    if (reply) *reply = std::move(r);
    return ok;
}

void SimReset() {
    SimInstance().Reset();
    Recorder().Clear();
}

std::vector<vnsim::SimPostedMessage> SimRecordedMessages() { return Recorder().Messages(); }

std::vector<std::pair<int, bool>> SimRecordedKeys() { return Recorder().Keys(); }
