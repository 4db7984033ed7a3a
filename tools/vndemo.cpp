// The live demo: runs VnDevDemo.exe on the simulated phone and the Skype stand-in and tells,
// step by step, what a user would see and what Skype receives.
#include <cstdio>
#include <string>

#include "E2e.h"
#include "SkypeSimPipe.h"
#include "vnsim_client.h"

using namespace e2e;

namespace {

const UINT kPhoneEvent = 1225;
const WPARAM kKeyEvent = 100;

void Say(const char* format, const std::string& a = "", const std::string& b = "")
{
    printf("[demo] ");
    printf(format, a.c_str(), b.c_str());
    printf("\n");
    fflush(stdout);
}

std::string Sim(const std::string& line)
{
    std::string reply;
    SimCommand(line, &reply, 5000);
    return reply;
}

std::string Skype(const std::string& line)
{
    std::string reply;
    SkypeSimCommand(line, &reply);
    return reply;
}

void ShowTray(TrayStandIn& tray)
{
    TrayCall now;
    if (tray.Current(&now)) Say("tray icon: %s, tip \"%s\"", now.icon == "ready" ? "phone ready" : "no hardware", now.tip);
    else Say("tray icon: none");
}

void ShowPanel(HWND dlg)
{
    Say("panel: device \"%s\", vendor %s", ItemText(dlg, 1012), ItemText(dlg, 1019));
    Say("panel: product %s, hook \"%s\"", ItemText(dlg, 1013), ItemText(dlg, 1018));
}

void PhoneKey(HWND dlg, int code) { PostMessageA(dlg, kPhoneEvent, kKeyEvent, (LPARAM)(signed char)code); }

}  // namespace

int main()
{
    TrayStandIn tray;
    Process app;
    Say("starting VnDevDemo.exe with the simulator library beside it");
    if (!app.Start("VnDevDemo.exe")) {
        Say("could not start VnDevDemo.exe");
        return 1;
    }
    if (!tray.WaitFor([](const TrayCall& c) { return c.message == NIM_MODIFY; }, 20000)) {
        Say("the program did not come up");
        return 1;
    }
    HWND dlg = nullptr;
    WaitUntil([&] { return (dlg = FindMainDialog(app.Pid())) != nullptr; }, 5000);
    Sleep(300);
    Say("started; visible windows of the program: %s", WindowsOf(app.Pid(), nullptr, true).empty() ? "none" : "some");
    ShowTray(tray);

    Say("plugging in a Varnic 440 USB Phone (product 0x651C); detection follows 3 s later");
    Sim("plug 0x651C");
    tray.WaitFor([](const TrayCall& c) { return c.message == NIM_MODIFY && c.icon == "ready"; }, 10000);
    ShowTray(tray);
    ShowPanel(dlg);

    Say("lifting the handset");
    Sim("hook off");
    WaitUntil([&] { return ItemText(dlg, 1018) == "Off Hook"; }, 3000);
    Say("panel: hook \"%s\"", ItemText(dlg, 1018));
    Say("dialling 5 and # on the telephone (DTMF)");
    Sim("dtmf 5");
    Sleep(200);  // a person's pause between two digits
    Sim("dtmf #");
    WaitUntil([&] { return ItemText(dlg, 1015).size() >= 2; }, 3000);
    Say("panel: key input \"%s\"", ItemText(dlg, 1015));
    Say("putting the handset down");
    Sim("hook on");
    WaitUntil([&] { return ItemText(dlg, 1018) == "On Hook"; }, 3000);
    Say("panel: hook \"%s\"", ItemText(dlg, 1018));

    Say("starting the Skype stand-in; it announces itself and the program attaches");
    Process skypectl;
    if (skypectl.Start("skypectl.exe", "start --late") && skypectl.WaitExit(20000)) {
        WaitUntil([] { return JsonField(Skype("state"), "attached") == "true"; }, 10000);
        Say("Skype: attached = %s", JsonField(Skype("state"), "attached"));
        Skype("transcript --clear");
        std::string id = Skype("ring alice");
        while (!id.empty() && (id.back() == '\n' || id.back() == '\r')) id.pop_back();
        Say("alice calls (call %s)", id);
        WaitUntil([] { return JsonField(JsonField(Sim("state"), "buzzer"), "on") == "true"; }, 5000);
        Say("phone buzzer: %s", JsonField(Sim("state"), "buzzer"));
        Say("the answer key (code 138) is pressed");
        PhoneKey(dlg, 138);
        WaitUntil([] { return JsonField(JsonField(Sim("state"), "buzzer"), "on") == "false"; }, 5000);
        Say("phone buzzer: %s", JsonField(Sim("state"), "buzzer"));
        Sleep(500);
        Say("the hang-up key (code 164) is pressed");
        PhoneKey(dlg, 164);
        Sleep(800);
        Say("Skype received:\n%s", Skype("transcript"));
        Say("calls: %s", JsonField(Skype("state"), "calls"));
        Process stop;
        if (stop.Start("skypectl.exe", "stop")) stop.WaitExit(10000);
    } else {
        Say("the Skype stand-in could not be started");
    }

    Say("asking the program to quit (WM_COPYDATA to \"VarnicVnInitApp\")");
    SendQuitRequest(((ULONG_PTR)1224 << 16) | 0x69);
    bool ended = app.WaitExit(10000);
    Say("program ended: %s", ended ? "yes" : "no");
    ShowTray(tray);
    return ended ? 0 : 1;
}
