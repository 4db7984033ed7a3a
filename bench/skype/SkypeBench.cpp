// Figures for the Skype link under Wine:
//  1. WM_COPYDATA command round trip program -> SkypeSim.exe -> program ("PING" -> "PONG"),
//     and the time until the stand-in has accepted a command (SendMessage returned);
//  2. the friend search over 200 friends, from the Skype key to the first online name on the
//     phone's display (bridge + Win32 transport + SkypeSim.exe + in-process simulator; the
//     only online friend is the last, so all 200 queries run).
//
//   skype_bench.exe [round trips, default 1000] [searches, default 10]
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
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

void Report(const char* what, std::vector<double> ms)
{
    std::sort(ms.begin(), ms.end());
    auto at = [&](double q) { return ms[std::min(ms.size() - 1, static_cast<size_t>(q * ms.size()))]; };
    printf("%-44s n=%-5zu median %8.3f ms  p99 %8.3f ms  min %8.3f ms  max %8.3f ms\n", what, ms.size(), at(0.5),
           at(0.99), ms.front(), ms.back());
}

LRESULT CALLBACK BenchDialogProc(HWND h, UINT m, WPARAM w, LPARAM l)
{
    LRESULT r = 0;
    return SkypeHandleWindowMessage(m, w, l, &r) ? r : DefWindowProcA(h, m, w, l);
}

class CBenchDialog : public ISkypeHost {
public:
    CBenchDialog()
    {
        WNDCLASSA wc = {};
        wc.lpfnWndProc = BenchDialogProc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = "SkypeBenchDialog";
        RegisterClassA(&wc);
        m_window = CreateWindowExA(0, wc.lpszClassName, "bench", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, wc.hInstance,
                                   nullptr);
    }
    HWND MainWindow() override { return m_window; }
    bool IsPhoneKeyInBackground() override { return true; }
    void KeyInputAppend(char) override {}
    void KeyInputDeleteLast() override {}
    void KeyInputClear() override {}
    void SetHookStatus(bool) override {}
    bool HasDevice() override { return false; }
    bool DeviceHasOwnKeyTones() override { return false; }
    void ShowMessageBox(const char*, const char*) override {}

private:
    HWND m_window;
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
        Report("command round trip PING -> PONG", roundTrip);
    }

    // 2. Friend search over 200 friends. Three-character names keep the USERS reply within
    //    the 1023 characters a notification may have.
    {
        CSkypeSimProcess sim;
        CBenchDialog dialog;
        SkypeUseWinTransport();
        SkypeSetHost(&dialog);
        SimReset();
        DrvBindEntry(nullptr, &SimVnIpSysCall);
        SimCommand("plug 0x651C");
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
            SimCommand("plug 0x651C");  // fresh display history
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
        Report("friend search, 200 friends, key -> name", search);
        sim.Stop();
        DrvUnbind();
        SkypeSetHost(nullptr);
        SkypeSetTransport(nullptr);
    }
    return 0;
}
