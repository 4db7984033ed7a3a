// Figures for the Skype link under Wine:
//  1. WM_COPYDATA command round trip program -> SkypeSim.exe -> program ("PING" -> "PONG"),
//     and the time until the stand-in has accepted a command (SendMessage returned); beside it
//     a WM_COPYDATA sent to a bare program that only answers TRUE (bare_program.exe --window);
//     a round trip is two such sends;
//  2. the friend search over 200 friends, from the Skype key to the first online name on the
//     phone's display (bridge + Win32 transport + SkypeSim.exe + in-process simulator; the
//     only online friend is the last, so all 200 queries run).
//
//   skype_bench.exe [round trips, default 1000] [searches, default 10]
// Also prints "figure <name> <value>" lines for bench/run-all.sh.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "SimInProcess.h"
#include "SkypeBridge.h"
#include "SkypeSimHarness.h"
#include "SkypeWinTransport.h"
#include "VnIpApi.h"

namespace {

double Now()
{
    LARGE_INTEGER f, c;
    QueryPerformanceFrequency(&f);
    QueryPerformanceCounter(&c);
    return 1000.0 * static_cast<double>(c.QuadPart) / static_cast<double>(f.QuadPart);
}

// `key`, when given, names the "figure <key>_p50_ms / _p99_ms" lines.
void Report(const char* what, std::vector<double> ms, const char* key = nullptr)
{
    std::sort(ms.begin(), ms.end());
    auto at = [&](double q) { return ms[std::min(ms.size() - 1, static_cast<size_t>(q * ms.size()))]; };
    printf("%-44s n=%-5zu median %8.3f ms  p99 %8.3f ms  min %8.3f ms  max %8.3f ms\n", what, ms.size(), at(0.5),
           at(0.99), ms.front(), ms.back());
    if (key) printf("figure %s_p50_ms %.3f\nfigure %s_p99_ms %.3f\n", key, at(0.5), key, at(0.99));
}

// A WM_COPYDATA of a short text to a bare program's window, sent the way the program sends.
std::vector<double> BareSends(int count)
{
    std::vector<double> ms;
    char exe[MAX_PATH] = {};
    DWORD n = GetModuleFileNameA(nullptr, exe, MAX_PATH);
    std::string path(exe, n);
    path = path.substr(0, path.find_last_of("\\/") + 1) + "bare_program.exe";
    std::string cmd = "\"" + path + "\" --window";
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    if (!CreateProcessA(path.c_str(), &cmd[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return ms;
    HWND bare = nullptr;
    for (int i = 0; i < 2000 && !(bare = FindWindowA("VnBareWindow", nullptr)); ++i) Sleep(5);
    char text[] = "PING";
    COPYDATASTRUCT cds = {0, sizeof text, text};
    for (int i = 0; bare && i < count; ++i) {
        double t0 = Now();
        SendMessageA(bare, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds));
        ms.push_back(Now() - t0);
    }
    if (bare) PostMessageA(bare, WM_CLOSE, 0, 0);
    WaitForSingleObject(pi.hProcess, 10000);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return ms;
}

LRESULT CALLBACK BenchDialogProc(HWND h, UINT m, WPARAM w, LPARAM l)
{
    LRESULT r = 0;
    return SkypeHandleWindowMessage(m, w, l, &r) ? r : DefWindowProcA(h, m, w, l);
}

class CBenchDialog : public ISkypeHost {
public:
    HWND MainWindow() override { return m_window.Get(); }
    bool IsPhoneKeyInBackground() override { return true; }
    void KeyInputAppend(char) override {}
    void KeyInputDeleteLast() override {}
    void KeyInputClear() override {}
    void SetHookStatus(bool) override {}
    bool HasDevice() override { return false; }
    bool DeviceHasOwnKeyTones() override { return false; }
    void ShowMessageBox(UINT, UINT) override {}

private:
    CHiddenWindow m_window{"SkypeBenchDialog", BenchDialogProc, this, "bench"};
};

}  // namespace

int main(int argc, char** argv)
{
    int trips = argc > 1 ? atoi(argv[1]) : 1000;
    int searches = argc > 2 ? atoi(argv[2]) : 10;
    if (trips < 1 || searches < 1) {
        fprintf(stderr, "usage: skype_bench.exe [round trips >= 1] [searches >= 1]\n");
        return 2;
    }

    // 1. Round trip with a plain client window.
    {
        CSkypeSimProcess sim;
        CSkypeTestClient client;
        if (!sim.Start()) {
            fprintf(stderr, "cannot start SkypeSim.exe\n");
            return 1;
        }
        client.Discover();
        if (!PumpUntil([&] { auto s = client.StatusesFrom(sim.ApiWindow()); return !s.empty() && s.back() == 0; })) {
            fprintf(stderr, "SkypeSim.exe did not attach\n");
            return 1;
        }
        std::vector<double> roundTrip, accepted;
        for (int i = 0; i < trips; ++i) {
            size_t before = client.TextsFrom(sim.ApiWindow()).size();
            double t0 = Now();
            client.Send(sim.ApiWindow(), "PING");
            double t1 = Now();
            if (!client.WaitTexts(sim.ApiWindow(), before + 1)) {
                fprintf(stderr, "no reply to PING %d\n", i);
                return 1;
            }
            double t2 = Now();
            accepted.push_back(t1 - t0);
            roundTrip.push_back(t2 - t0);
            if (client.texts.size() > 1000)
                client.texts.clear();
        }
        Report("command accepted (SendMessage WM_COPYDATA)", accepted);
        Report("command round trip PING -> PONG", roundTrip, "round_trip");
        std::vector<double> bare = BareSends(trips);
        if (!bare.empty()) Report("WM_COPYDATA to a bare program", bare, "bare_send");
    }

    // 2. Friend search over 200 friends. Three-character names keep the USERS reply within
    //    the 1023 characters a notification may have.
    {
        CSkypeSimProcess sim;
        CBenchDialog dialog;
        SkypeUseWinTransport();
        SkypeSetEvents(&SkypeBridgeEvents());
        SkypeSetHost(&dialog);
        SimReset();
        DrvBindEntry(nullptr, &SimVnIpSysCall);
        // The phone is opened as the program opens it: the simulated parts take no writes before.
        DWORD productId = 0;
        SimCommand("plug 0x651C");
        DrvOpen(&productId);
        if (!sim.Start()) {
            fprintf(stderr, "cannot start SkypeSim.exe\n");
            return 1;
        }
        std::string friends = "friends";
        for (int i = 0; i < 200; ++i) {
            char name[8];
            snprintf(name, sizeof(name), "%c%02d", 'a' + i / 100, i % 100);
            friends += std::string(" ") + name + (i == 199 ? "=ONLINE" : "=OFFLINE");
        }
        sim.Control(friends);
        SkypeInitialize();
        SkypeDiscover();
        if (!PumpUntil([&] { return SkypeLink.apiWindow == sim.ApiWindow(); })) {
            fprintf(stderr, "the bridge did not attach\n");
            return 1;
        }
        PumpUntil([] { return false; }, 300);  // let the attach's own SEARCH FRIENDS settle
        std::vector<double> search;
        for (int i = 0; i < searches; ++i) {
            SimCommand("plug 0x651C");  // fresh display history (a plug is a power cycle: open again)
            DrvOpen(&productId);
            double t0 = Now();
            OnPhoneKey(PHONE_KEY_SKYPE);
            bool shown = PumpUntil([] { return SimCommand("state").find("\"text\":\"b99\"") != std::string::npos; },
                                   60000);
            double t1 = Now();
            if (!shown || SkypeBridge.userCount != 200) {
                fprintf(stderr, "search %d did not finish (users %d)\n", i, SkypeBridge.userCount);
                return 1;
            }
            search.push_back(t1 - t0);
            sim.Control("transcript --clear");
        }
        Report("friend search, 200 friends, key -> name", search, "friend_search");
        sim.Stop();
        DrvUnbind();
        SkypeSetHost(nullptr);
        SkypeSetTransport(nullptr);
        SkypeSetEvents(nullptr);
    }
    return 0;
}
