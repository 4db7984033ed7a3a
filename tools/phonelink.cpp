// phonelink.exe: the Windows half of tools/phone. It starts the program on one simulated
// product, its softphone (the Skype stand-in, or with --sip two baresip instances: the desk's,
// which the program drives, and the far side's, which this link drives) and a stand-in for the
// shell's tray, then passes command lines from its input to the control channels and writes
// each reply back, until "quit" or the end of its input; then it ends what it started.
//
//   phonelink.exe [--sip] <product id>
//   input lines:  sim <command> | skype <command> | quit
//                 with --sip instead of skype:
//                 far <command> [<params>]   a command to the far side's baresip
//                 far events                 the far side's events since the last time, one a
//                                            line: type, call ID, peer URI, param (tab between)
//                 far desk                   the desk's SIP address (for the far side to dial)
//   output:       "ready" once everything runs (or "error <why>" and exit 1); then for every
//                 command "<status> <length>\n" and <length> bytes of reply, status 0 done,
//                 1 refused, 2 no answer
#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <iostream>
#include <string>

#include "BaresipPeer.h"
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

// Text carried in one field of a "far events" line.
std::string Field(std::string text)
{
    for (char& c : text)
        if (c == '\t' || c == '\n' || c == '\r') c = ' ';
    return text;
}

void FarSide(CBaresipClient& farControl, const CBaresipPeer& desk, const std::string& line)
{
    if (line == "events") {
        std::string out;
        BaresipMessage m;
        while (farControl.NextEvent(&m, 10))
            out += Field(m.type) + "\t" + Field(m.id) + "\t" + Field(m.peerUri) + "\t" + Field(m.param) + "\n";
        Reply(0, out);
        return;
    }
    if (line == "desk") {
        Reply(0, desk.Uri());
        return;
    }
    const size_t space = line.find(' ');
    BaresipMessage response;
    if (!farControl.Command(line.substr(0, space), space == std::string::npos ? "" : line.substr(space + 1), &response))
        Reply(2, "the far side's baresip did not answer");
    else
        Reply(response.ok ? 0 : 1, response.data);
}

}  // namespace

int main(int argc, char** argv)
{
    _setmode(_fileno(stdout), _O_BINARY);
    const bool sip = argc > 1 && std::string(argv[1]) == "--sip";
    const int productArg = sip ? 2 : 1;
    const std::string product = argc > productArg ? argv[productArg] : "0x9310";

    TrayStandIn tray;
    Process skype;
    CBaresipPeer desk, farPeer;
    CBaresipClient farControl;
    std::string reply;
    if (sip) {
        if (!StartDeskAndFarSide(desk, farPeer) || !farControl.Connect(farPeer.Ports().ctrl))
            return Fail("baresip could not be started on the loopback address (is it installed?)");
    } else {
        if (!skype.Start("SkypeSim.exe") ||
            !WaitUntil([&] { return SkypeSimCall("ping", &reply, 200) == SKYPESIM_OK; }, 20000))
            return Fail("the Skype stand-in (SkypeSim.exe) did not start");
        SkypeSimCommand("friends alice=ONLINE bob=ONLINE carol=OFFLINE dave=OFFLINE", &reply);
    }

    Process app;
    if (!app.Start("VnDevDemo.exe", sip ? SipClientSwitch(desk) : "") ||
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
    if (sip)
        WaitSipLinked(tray, 10000);
    else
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
        } else if (sip && line.compare(0, 4, "far ") == 0) {
            FarSide(farControl, desk, line.substr(4));
        } else if (!sip && line.compare(0, 6, "skype ") == 0) {
            SkypeSimResult st = SkypeSimCall(line.substr(6), &reply, 5000);
            Reply(static_cast<int>(st), reply);
        } else {
            Reply(1, sip ? "expected: sim <command> | far <command> | quit"
                         : "expected: sim <command> | skype <command> | quit");
        }
    }

    if (!sip) SkypeSimCommand("stop", &reply);
    SendQuitRequest();
    app.WaitExit(10000);
    if (!sip) skype.WaitExit(5000);
    return 0;
}
