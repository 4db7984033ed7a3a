// The program with the SIP softphone as its client, against Debian's baresip: how long from
// the answer key going down on the simulated handset until the far side's baresip reports the
// call established; beside it its floor, measured in the same run with the same two baresip
// instances before the program starts: `accept` sent straight to the desk's baresip over its
// control socket, to the far side's CALL_ESTABLISHED; and one command's round trip. Prints
// figures with the machine's load average, and "figure <name> <value>" lines for
// bench/run-all.sh; asserts nothing.
//   sip_bench.exe [answers (20)] [round trips (200)]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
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

void Print(const char* what, const char* figure, const std::vector<double>& ms)
{
    const double p50 = Percentile(ms, 0.5), p90 = Percentile(ms, 0.9), p99 = Percentile(ms, 0.99);
    printf("%s: n=%zu p50 %.2f ms, p90 %.2f ms, p99 %.2f ms (load average %s)\n", what, ms.size(), p50, p90, p99,
           LoadAverage().c_str());
    printf("figure %s_p50_ms %.2f\nfigure %s_p90_ms %.2f\nfigure %s_p99_ms %.2f\n", figure, p50, figure, p90, figure, p99);
}

bool Ringer() { return JsonField(SimReply("state"), "ringer") == "true"; }
bool KeysAtRest() { return JsonField(JsonField(SimReply("state"), "keypad"), "pending") == "0"; }
// When the last key went down, on NowSeconds' clock.
double KeyDownSeconds() { return atof(JsonField(JsonField(SimReply("state"), "keypad"), "down_us").c_str()) / 1e6; }

// One call from the far side, answered by `answer` once the desk rings (false: it could not
// be given); the milliseconds from `started` (the moment the answer was given, on NowSeconds,
// asked only once the far side has its CALL_ESTABLISHED, so that finding it out takes nothing
// from the machine meanwhile) until that event, negative when a step failed. The far side
// hangs up afterwards.
double TimeOneAnswer(CBaresipClient& farSide, const std::string& deskUri, const std::function<bool()>& rings,
                     const std::function<bool()>& answer, const std::function<double()>& started)
{
    BaresipMessage m;
    if (!farSide.Command("dial", deskUri, &m) || !farSide.WaitEvent("CALL_RINGING", &m) || !WaitUntil(rings, 5000)) return -1;
    double ms = -1;
    if (answer() && farSide.WaitEvent("CALL_ESTABLISHED", &m)) {
        const double end = NowSeconds(), t0 = started();
        if (t0 > 0 && t0 <= end) ms = (end - t0) * 1000;
    }
    farSide.Command("hangup", "", &m);
    farSide.WaitEvent("CALL_CLOSED", &m);
    return ms;
}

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
    Print("baresip command round trip", "sip_round_trip", tripMs);

    // The floor: the desk's own control client accepts. baresip takes one client at a time, so
    // this one is gone before the program connects.
    std::vector<double> floorMs;
    {
        CBaresipClient deskControl;
        if (!deskControl.Connect(desk.Ports().ctrl)) {
            printf("no control connection to the desk's baresip\n");
            return 1;
        }
        double sent = 0;
        for (int i = 0; i < answers; ++i) {
            const double ms = TimeOneAnswer(
                remoteControl, desk.Uri(), [&] { return deskControl.WaitEvent("CALL_INCOMING", &m, 50); },
                [&] {
                    sent = NowSeconds();
                    return deskControl.Send("accept");
                },
                [&] { return sent; });
            if (ms >= 0) floorMs.push_back(ms);
            deskControl.WaitEvent("CALL_CLOSED", &m);
        }
    }
    Print("accept sent to the desk's baresip to CALL_ESTABLISHED at the far side (floor)", "sip_accept_floor", floorMs);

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
        double asked = 0;
        const double ms = TimeOneAnswer(
            remoteControl, desk.Uri(), [] { return Ringer(); },
            [&] {
                // A tap is a key down and as long up: the finger must be at rest, or this key
                // would go down only when the last tap's up time is over.
                if (!WaitUntil([] { return KeysAtRest(); }, 5000)) return false;
                asked = NowSeconds();
                return SimReply("key answer") == "ok";
            },
            // The clock starts when the simulator put the key down (its clock is the
            // performance counter), not when its pipe answered, which the program may well
            // have outrun.
            [&] {
                const double down = KeyDownSeconds();
                return down >= asked ? down : -1.0;
            });
        if (ms >= 0) answerMs.push_back(ms);
        WaitUntil([] { return !Ringer(); }, 5000);
    }
    Print("answer key to CALL_ESTABLISHED at the far side", "sip_answer", answerMs);
    const double floorP50 = Percentile(floorMs, 0.5);
    if (floorP50 > 0) printf("figure sip_answer_to_floor_p50 %.2f\n", Percentile(answerMs, 0.5) / floorP50);
    SendQuitRequest();
    app.WaitExit(10000);
    return 0;
}
