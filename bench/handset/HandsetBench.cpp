// Key-to-Skype latency of the running program on a simulated keypad handset: from a key
// pressed on the simulator's keypad to the command received by the Skype stand-in, for the
// answer key of a ringing call and for the Skype key; beside it a dialling key inside a number
// (no "FOCUS" round trip) and the cost of an idle handset poll in driver calls.
// Prints figures; asserts nothing.
//
// The latency is seen from this process: the press is the moment the simulator's control pipe
// accepted "key ...", the arrival the first poll (1 ms steps) of the stand-in's transcript or the
// simulator's state that shows it. Both polls add their own round trip (about a millisecond).
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "E2e.h"
#include "SkypeSimPipe.h"
#include "vnsim_client.h"

using namespace e2e;

namespace {

const double kPollPeriodMs = 5.0;  // the event thread's idle poll interval

std::string Skype(const std::string& line)
{
    std::string reply;
    SkypeSimCommand(line, &reply);
    return reply;
}

std::string Trim(std::string s)
{
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ')) s.pop_back();
    return s;
}

std::string SimState(const char* key) { return JsonField(SimReply("state"), key); }
long long KeypadField(const char* key) { return atoll(JsonField(SimState("keypad"), key).c_str()); }
bool TranscriptHas(const std::string& text) { return Skype("transcript").find(text) != std::string::npos; }

// `key` names the "figure <key>_p50_ms / _p99_ms" lines read by bench/run-all.sh.
void Report(const char* what, const char* key, std::vector<double> ms, int wanted)
{
    if (ms.empty()) {
        printf("%s: no sample\n", what);
        return;
    }
    std::sort(ms.begin(), ms.end());
    double p50 = ms[ms.size() / 2];
    double p99 = ms[std::min(ms.size() - 1, (ms.size() * 99) / 100)];
    printf("%s: n=%zu of %d, p50 %.1f ms, p99 %.1f ms, max %.1f ms; p99 / poll period (5 ms) = %.1f\n", what,
           ms.size(), wanted, p50, p99, ms.back(), p99 / kPollPeriodMs);
    printf("figure %s_p50_ms %.1f\nfigure %s_p99_ms %.1f\n", key, p50, key, p99);
    fflush(stdout);
}

}  // namespace

int main(int argc, char** argv)
{
    int presses = argc > 1 ? atoi(argv[1]) : 200;
    if (presses < 1) presses = 1;
    std::string pipe = UseFreshSimulatorPipe("handset-bench");
    char skypePipe[96];
    snprintf(skypePipe, sizeof skypePipe, "skypesim-%s", pipe.c_str());
    SetEnvironmentVariableA("SKYPESIM_PIPE", skypePipe);

    TrayStandIn tray;
    Process skype;
    std::string reply;
    if (!skype.Start("SkypeSim.exe") ||
        !WaitUntil([&] { return SkypeSimCall("ping", &reply, 200) == SKYPESIM_OK; }, 10000)) {
        printf("the Skype stand-in did not start\n");
        return 1;
    }
    Process app;
    if (!app.Start("VnDevDemo.exe") ||
        !tray.WaitFor([](const TrayCall& c) { return c.message == NIM_MODIFY; }, 20000)) {
        printf("the program did not start\n");
        return 1;
    }
    HWND dialog = nullptr;
    WaitUntil([&] { return (dialog = FindMainDialog(app.Pid())) != nullptr; }, 5000);
    if (!WaitUntil([] { return JsonField(Skype("state"), "attached") == "true"; }, 10000)) {
        printf("the program did not attach to the Skype stand-in\n");
        return 1;
    }

    // The handset, detected at once instead of after the arrival delay.
    SimReply("plug 0x9310");
    WaitUntil([&] { return ItemText(dialog, 1012) == "Opening VOIP device..."; }, 3000, 1);
    PostMessageA(dialog, WM_TIMER, TIMER_DETECT, 0);
    if (!WaitUntil([] { return SimState("opened") == "true" && KeypadField("scans") > 0; }, 5000)) {
        printf("the handset was not opened and polled\n");
        return 1;
    }

    // Idle poll cost: driver calls per key-scan read over a few seconds.
    Sleep(500);
    long long calls0 = atoll(SimState("calls").c_str()), scans0 = KeypadField("scans");
    double t0 = NowSeconds();
    Sleep(5000);
    long long calls1 = atoll(SimState("calls").c_str()), scans1 = KeypadField("scans");
    double wall = NowSeconds() - t0;
    // The state reads of this benchmark are control commands, not driver calls.
    if (scans1 > scans0)
    {
        printf("idle handset: %.0f polls per second, %.2f driver calls per poll\n", (double)(scans1 - scans0) / wall,
               (double)(calls1 - calls0) / (double)(scans1 - scans0));
        printf("figure handset_polls_per_s %.0f\n", (double)(scans1 - scans0) / wall);
    }

    // The answer key of a ringing call: key to SET CALL ... STATUS INPROGRESS.
    std::vector<double> answer;
    for (int i = 0; i < presses; ++i) {
        std::string id = Trim(Skype("ring alice"));
        if (id.empty() || !WaitUntil([] { return SimState("ringer") == "true"; }, 5000, 1)) continue;
        Skype("transcript --clear");
        std::string expected = "SET CALL " + id + " STATUS INPROGRESS";
        double p0 = NowSeconds();
        SimReply("key answer");
        if (WaitUntil([&] { return TranscriptHas(expected); }, 5000, 1)) answer.push_back((NowSeconds() - p0) * 1000.0);
        Skype("hangup " + id);
        WaitUntil([] { return SimState("ringer") == "false" && KeypadField("pending") == 0; }, 5000, 1);
    }
    Report("answer key to INPROGRESS at Skype", "answer_key", answer, presses);

    // The Skype key: key to SEARCH FRIENDS.
    Skype("friends bob=ONLINE carol=ONLINE");
    std::vector<double> search;
    for (int i = 0; i < presses; ++i) {
        Skype("transcript --clear");
        double p0 = NowSeconds();
        SimReply("key skype");
        if (WaitUntil([] { return TranscriptHas("SEARCH FRIENDS"); }, 5000, 1)) search.push_back((NowSeconds() - p0) * 1000.0);
        WaitUntil([] { return KeypadField("pending") == 0; }, 5000, 1);
        Sleep(20);  // the friends' statuses come back before the next press
    }
    Report("Skype key to SEARCH FRIENDS at Skype", "skype_key", search, presses);

    // A digit inside a number (no FOCUS): key to the digit passed on to the focused window.
    SimReply("key 1");
    WaitUntil([] { return SimState("keys_sent").find("49") != std::string::npos; }, 5000, 1);
    std::vector<double> digit;
    for (int i = 0; i < presses; ++i) {
        size_t before = SimState("keys_sent").size();
        double p0 = NowSeconds();
        SimReply("key 2");
        if (WaitUntil([&] { return SimState("keys_sent").size() > before; }, 5000, 1))
            digit.push_back((NowSeconds() - p0) * 1000.0);
        WaitUntil([] { return KeypadField("pending") == 0; }, 5000, 1);
    }
    Report("digit inside a number to the key passed on (no FOCUS)", "digit_key", digit, presses);

    Skype("stop");
    skype.WaitExit(5000);
    SendQuitRequest();
    app.WaitExit(10000);
    return 0;
}
