// phonelink.exe: the Windows half of tools/phone. It starts the program on one simulated
// product, the Skype stand-in and a stand-in for the shell's tray, then passes command lines
// from its input to the two control channels and writes each reply back, until "quit" or the
// end of its input; then it ends what it started.
//
//   phonelink.exe <product id>
//   input lines:  sim <command> | skype <command> | quit
//   output:       "ready" once everything runs (or "error <why>" and exit 1); then for every
//                 command "<status> <length>\n" and <length> bytes of reply, status 0 done,
//                 1 refused, 2 no answer
#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <iostream>
#include <string>

#include "E2e.h"
#include "SkypeSimPipe.h"
#include "vnsim_client.h"
#include "resource.h"

using namespace e2e;

namespace {


void Reply(int status, const std::string& text)
{
    printf("%d %zu\n", status, text.size());
    fwrite(text.data(), 1, text.size(), stdout);
    fflush(stdout);
}

int Fail(const char* why)
{
    printf("error %s\n", why);
    fflush(stdout);
    return 1;
}

}  // namespace

int main(int argc, char** argv)
{
    _setmode(_fileno(stdout), _O_BINARY);
    const std::string product = argc > 1 ? argv[1] : "0x9310";

    TrayStandIn tray;
    Process skype;
    std::string reply;
    if (!skype.Start("SkypeSim.exe") ||
        !WaitUntil([&] { return SkypeSimCall("ping", &reply, 200) == SKYPESIM_OK; }, 20000))
        return Fail("the Skype stand-in (SkypeSim.exe) did not start");
    SkypeSimCommand("friends alice=ONLINE bob=ONLINE carol=OFFLINE dave=OFFLINE", &reply);

    Process app;
    if (!app.Start("VnDevDemo.exe") ||
        !tray.WaitFor([](const TrayCall& c) { return c.message == NIM_ADD; }, 30000))
        return Fail("VnDevDemo.exe did not start (is another one running in this Wine prefix?)");
    HWND dialog = nullptr;
    if (!WaitUntil([&] { return (dialog = FindMainDialog(app.Pid())) != nullptr; }, 10000))
        return Fail("the program's main dialog did not appear");

    // Plug the product and let detection run now rather than after the arrival delay.
    if (!SimCommand("plug " + product, &reply, 5000)) return Fail(("plug " + product + ": " + reply).c_str());
    WaitUntil([&] { return ItemText(dialog, IDC_DEVICE_INFO) == "Opening VOIP device..."; }, 5000);
    PostMessageA(dialog, WM_TIMER, TIMER_DETECT, 0);
    if (!WaitUntil([] { return JsonField(SimReply("state"), "opened") == "true"; }, 10000))
        return Fail("the program did not open the simulated product");
    WaitUntil([] {
        std::string state;
        SkypeSimCommand("state", &state);
        return JsonField(state, "attached") == "true";
    }, 10000);
    printf("ready\n");
    fflush(stdout);

    std::string line;
    while (std::getline(std::cin, line)) {
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
        if (line == "quit") break;
        if (line.compare(0, 4, "sim ") == 0) {
            SimClientStatus st = SimClientCommand(line.substr(4), &reply, 5000);
            Reply(static_cast<int>(st), reply);
        } else if (line.compare(0, 6, "skype ") == 0) {
            SkypeSimResult st = SkypeSimCall(line.substr(6), &reply, 5000);
            Reply(static_cast<int>(st), reply);
        } else {
            Reply(1, "expected: sim <command> | skype <command> | quit");
        }
    }

    SkypeSimCommand("stop", &reply);
    SendQuitRequest();
    app.WaitExit(10000);
    skype.WaitExit(5000);
    return 0;
}
