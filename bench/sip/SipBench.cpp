// The program with the SIP softphone as its client, against Debian's baresip: how long from
// the answer key tapped on the simulated handset until the far side's baresip
// reports the call established; beside it the yardstick, one baresip command round trip over
// its control socket. Prints figures, and "figure <name> <value>" lines for bench/run-all.sh;
// asserts nothing.
//   sip_bench.exe [answers (20)] [round trips (200)]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "BaresipPeer.h"
#include "E2e.h"
#include "resource.h"
#include "vnsim_client.h"

using namespace e2e;

namespace {

double Percentile(std::vector<double> v, double p)
{
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, (size_t)(p * (double)v.size()))];
}

bool Ringer() { return JsonField(SimReply("state"), "ringer") == "true"; }

}  // namespace

int main(int argc, char** argv)
{
    const int answers = argc > 1 ? atoi(argv[1]) : 20;
    const int trips = argc > 2 ? atoi(argv[2]) : 200;
    UseFreshSimulatorPipe("sipbench");
    CBaresipPeer desk, remote;
    CBaresipClient remoteControl;
    if (!remote.Start("far", BaresipPortsFor(1)) || !desk.Start("desk", BaresipPortsFor(0)) ||
        !remoteControl.Connect(remote.Ports().ctrl)) {
        printf("baresip did not start\n%s\n", desk.Log().c_str());
        return 1;
    }

    // The yardstick: a command's round trip over the control socket.
    std::vector<double> tripMs;
    BaresipMessage m;
    for (int i = 0; i < trips; ++i) {
        const double t0 = NowSeconds();
        if (remoteControl.Command("listcalls", "", &m)) tripMs.push_back((NowSeconds() - t0) * 1000);
    }
    printf("baresip command round trip: n=%zu p50 %.3f ms, p99 %.3f ms\n", tripMs.size(), Percentile(tripMs, 0.5),
           Percentile(tripMs, 0.99));
    printf("figure sip_round_trip_p50_ms %.3f\nfigure sip_round_trip_p99_ms %.3f\n", Percentile(tripMs, 0.5),
           Percentile(tripMs, 0.99));

    TrayStandIn tray;
    Process app;
    const std::string linked = StringResource("VnDevDemo.exe", IDS_TIP_SIP_LINKED).substr(2);
    if (!app.Start("VnDevDemo.exe", "/client:sip=127.0.0.1:" + std::to_string(desk.Ports().ctrl))) {
        printf("the program did not start\n");
        return 1;
    }
    HWND dialog = nullptr;
    WaitUntil([&] { return (dialog = FindMainDialog(app.Pid())) != nullptr; }, 20000);
    SimReply("plug 0x9310");
    PostMessageA(dialog, WM_TIMER, TIMER_DETECT, 0);
    const bool ready =
        WaitUntil([&] { return JsonField(SimReply("state"), "opened") == "true"; }, 10000) &&
        WaitUntil([&] {
            TrayCall now;
            return tray.Current(&now, dialog) && now.tip.find(linked) != std::string::npos;
        }, 10000);
    if (!ready) {
        printf("the program did not open the phone or link to baresip\n");
        return 1;
    }

    std::vector<double> answerMs;
    for (int i = 0; i < answers; ++i) {
        if (!remoteControl.Command("dial", desk.Uri(), &m) || !remoteControl.WaitEvent("CALL_RINGING", &m) ||
            !WaitUntil([] { return Ringer(); }, 5000))
            continue;
        const double t0 = NowSeconds();
        SimReply("key answer");
        if (remoteControl.WaitEvent("CALL_ESTABLISHED", &m)) answerMs.push_back((NowSeconds() - t0) * 1000);
        remoteControl.Command("hangup", "", &m);
        remoteControl.WaitEvent("CALL_CLOSED", &m);
        WaitUntil([] { return !Ringer(); }, 5000);
    }
    printf("answer key to CALL_ESTABLISHED at the far side: n=%zu p50 %.1f ms, p99 %.1f ms\n", answerMs.size(),
           Percentile(answerMs, 0.5), Percentile(answerMs, 0.99));
    printf("figure sip_answer_p50_ms %.1f\nfigure sip_answer_p99_ms %.1f\n", Percentile(answerMs, 0.5),
           Percentile(answerMs, 0.99));
    SendQuitRequest();
    app.WaitExit(10000);
    return 0;
}
