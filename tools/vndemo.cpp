// The live demo: runs VnDevDemo.exe on a simulated keypad handset and the Skype stand-in and
// tells, step by step, what a user would see and what Skype receives. Keys are pressed on the
// simulated keypad, as a finger does. With --sip the same scene runs on the SIP softphone, as a
// person sets it up: the program runs its own baresip (Debian's, through the stand-in that turns
// Windows paths into this machine's) with an account stored as the account dialog stores it, at a
// registrar on the loopback address, and a second baresip is the far side; then a second scene
// with an ordinary telephone on a USB phone's line circuit. With --sip-own the desk's baresip is
// one the person runs themselves, its control socket given on the command line.
#define _CRT_RAND_S  // rand_s: the demo account's password
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "BaresipPeer.h"
#include "ClientSettings.h"
#include "E2e.h"
#include "ManagedStandIn.h"
#include "SipAccountSettings.h"
#include "UserRegistry.h"
#include "UserSecret.h"
#include "SipPhone.h"
#include "SkypeSimPipe.h"
#include "vnsim_client.h"
#include "resource.h"

using namespace e2e;

namespace {

void Say(const char* format, const std::string& a = "", const std::string& b = "")
{
    printf("[demo] ");
    printf(format, a.c_str(), b.c_str());
    printf("\n");
    fflush(stdout);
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
    Say("panel: device \"%s\", vendor %s", ItemText(dlg, IDC_DEVICE_INFO), ItemText(dlg, IDC_VENDOR_ID));
    Say("panel: product %s, hook \"%s\"", ItemText(dlg, IDC_PRODUCT_ID), ItemText(dlg, IDC_HOOK_STATUS));
}

// Presses and releases a key of the handset and waits until the handset has read it.
void PhoneKey(const char* name)
{
    Say("pressing the handset's %s key", name);
    SimReply(std::string("key ") + name);
    WaitUntil([] { return JsonField(JsonField(SimReply("state"), "keypad"), "pending") == "0"; }, 5000);
}

std::string Ringer() { return JsonField(SimReply("state"), "ringer") == "true" ? "ringing" : "silent"; }

std::string Shown() { return JsonField(SimReply("state"), "text"); }

// The desk's softphone as the scenes see it, whoever runs it: the address the far side calls,
// what it has written to its output so far, and what it completes a bare number with.
struct DeskSoftphone {
    std::string uri;
    std::function<std::string()> log;
    std::string domain;  // host:port
};

// The scene on baresip: a call from the far side rung, answered, tones sent, ended; the far
// side comes online, the Skype key shows it and Enter calls it.
void SipScene(const DeskSoftphone& desk, CBaresipPeer& remote, CBaresipClient& remoteControl, DWORD presenceMs)
{
    BaresipMessage m;
    Say("the far side (%s) calls the desk's softphone", remote.Uri());
    remoteControl.Command("dial", desk.uri, &m);
    WaitUntil([] { return JsonField(SimReply("state"), "ringer") == "true"; }, 5000);
    Say("handset ringer: %s", Ringer());
    PhoneKey("answer");
    if (remoteControl.WaitEvent("CALL_ESTABLISHED", &m)) Say("far side: call established (Call-ID %s)", m.id);
    WaitUntil([] { return JsonField(SimReply("state"), "ringer") == "false"; }, 5000);
    Say("handset ringer: %s", Ringer());
    PhoneKey("5");
    PhoneKey("hash");
    std::string digits;
    for (int i = 0; i < 2 && remoteControl.WaitEvent("CALL_DTMF_START", &m); ++i) digits += m.param;
    Say("far side heard the tones \"%s\"", digits);
    PhoneKey("hangup");
    if (remoteControl.WaitEvent("CALL_CLOSED", &m)) Say("far side: call closed (%s)", m.param);

    Say("the far side comes online; the Skype key lists the contacts, those online first and marked %s",
        kSipOnlineMark);
    remoteControl.Command("presence_online", "", &m);
    // baresip tells no presence change: the key is pressed again until the contact shows online.
    const std::string online = std::string("\"") + kSipOnlineMark + "Far Side\"";
    WaitUntil([&] {
        PhoneKey("skype");
        return WaitUntil([&] { return Shown() == online; }, 300);
    }, presenceMs);
    Say("handset display: %s", Shown());
    PhoneKey("enter");
    if (remoteControl.WaitEvent("CALL_INCOMING", &m)) Say("far side: incoming call from %s", m.peerUri);
    remoteControl.Command("hangup", "", &m);
    remoteControl.WaitEvent("CALL_CLOSED", &m);

    Say("with no call up, digits make a number on the display");
    PhoneKey("4");
    PhoneKey("2");
    WaitUntil([] { return Shown() == "\"42\""; }, 3000);
    Say("handset display: %s", Shown());
}

size_t Count(const std::string& text, const std::string& part)
{
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
    return n;
}

// The tone the telephone hears on its line, as its frequencies ("none" when silent).
std::string ToneHeard()
{
    const std::string tone = JsonField(SimReply("state"), "tone");
    if (JsonField(tone, "on") != "true") return "none";
    const std::string f2 = JsonField(tone, "f2");
    return JsonField(tone, "f1") + (f2.empty() || f2 == "0" ? "" : " + " + f2) + " Hz";
}

// Lifts or replaces the telephone's handset.
void Hook(bool lift)
{
    Say(lift ? "lifting the telephone's handset" : "putting the telephone's handset down");
    SimReply(lift ? "hook off" : "hook on");
}

// Dials one digit on the telephone (a DTMF tone on its line).
void Dial(const std::string& digit)
{
    Say("dialling %s on the telephone", digit);
    SimReply("dtmf " + digit);
}

// The second scene on baresip: an ordinary telephone on a USB phone's line circuit. A call
// from the far side rings its bell, lifting the handset answers, its dial is DTMF in the call,
// putting it down ends it; lifted with no call it hears the dial tone and its digits make the
// desk's softphone dial.
void SipTelephoneScene(HWND dlg, const DeskSoftphone& desk, CBaresipPeer& remote, CBaresipClient& remoteControl)
{
    Say("unplugging the handset; plugging in a USB phone with a line circuit (product 0x651C) and a telephone on it");
    SimReply("unplug");
    SimReply("plug 0x651C");
    const std::string opening = StringResource("VnDevDemo.exe", IDS_OPENING_DEVICE);
    WaitUntil([&] { return ItemText(dlg, IDC_DEVICE_INFO) == opening; }, 5000);
    PostMessageA(dlg, WM_TIMER, TIMER_DETECT, 0);  // detection now rather than after the arrival delay
    WaitUntil([] { return JsonField(SimReply("state"), "opened") == "true"; }, 10000);
    ShowPanel(dlg);

    BaresipMessage m;
    const size_t establishedBefore = Count(desk.log(), "Call established");
    Say("the far side (%s) calls the desk's softphone", remote.Uri());
    remoteControl.Command("dial", desk.uri, &m);
    WaitUntil([] { return JsonField(SimReply("state"), "ringing") == "true"; }, 5000);
    Say("telephone's bell: %s", JsonField(SimReply("state"), "ringing") == "true" ? "ringing" : "silent");
    Hook(true);
    if (remoteControl.WaitEvent("CALL_ESTABLISHED", &m)) Say("far side: call established (Call-ID %s)", m.id);
    WaitUntil([] { return JsonField(SimReply("state"), "ringing") == "false"; }, 5000);
    Say("telephone's bell: %s", JsonField(SimReply("state"), "ringing") == "true" ? "ringing" : "silent");
    // The far side has the call before the desk's softphone tells the program: a digit is a tone
    // once the program heard it too (baresip logs it as it sends the event).
    WaitUntil([&] { return Count(desk.log(), "Call established") > establishedBefore; }, 5000);
    Dial("7");
    if (remoteControl.WaitEvent("CALL_DTMF_START", &m)) Say("far side heard the tone \"%s\"", m.param);
    Hook(false);
    if (remoteControl.WaitEvent("CALL_CLOSED", &m)) Say("far side: call closed (%s)", m.param);

    Say("with no call, lifting the handset gives the dial tone");
    Hook(true);
    WaitUntil([] { return ToneHeard() != "none"; }, 5000);
    Say("telephone hears: %s", ToneHeard());
    Dial("4");
    Dial("2");
    Dial("#");
    // baresip completes the bare number with the account's own host and port.
    const std::string dialled = "sip:42@" + desk.domain;
    if (WaitUntil([&] { return desk.log().find(dialled) != std::string::npos; }, 5000))
        Say("the desk's baresip dials %s (no such user there)", dialled);
    WaitUntil([] { return JsonField(JsonField(SimReply("state"), "tone"), "f1") == "480"; }, 10000);
    Say("telephone hears: %s", ToneHeard());
    Hook(false);
}

// The user's values of the program that the managed scene overwrites, put back as they were
// (type and bytes, or absent) when the demo ends.
class SavedUserValues {
public:
    SavedUserValues()
    {
        for (const char* name : {CLIENT_SETTINGS_CLIENT, CLIENT_SETTINGS_SIP_ADDRESS, CLIENT_SETTINGS_SIP_ACCOUNT,
                                 CLIENT_SETTINGS_SIP_AUTH_USER, CLIENT_SETTINGS_SIP_OUTBOUND_PROXY,
                                 CLIENT_SETTINGS_SIP_TRANSPORT, CLIENT_SETTINGS_SIP_PASSWORD, CLIENT_SETTINGS_BARESIP_PATH}) {
            Value v{name};
            HKEY key = nullptr;
            if (RegOpenKeyExA(HKEY_CURRENT_USER, CLIENT_SETTINGS_KEY, 0, KEY_QUERY_VALUE, &key) == ERROR_SUCCESS) {
                DWORD size = 0;
                if (RegQueryValueExA(key, name, nullptr, &v.type, nullptr, &size) == ERROR_SUCCESS) {
                    v.bytes.resize(size);
                    v.present = RegQueryValueExA(key, name, nullptr, &v.type, v.bytes.data(), &size) == ERROR_SUCCESS;
                    v.bytes.resize(size);
                }
                RegCloseKey(key);
            }
            m_values.push_back(v);
        }
    }
    ~SavedUserValues()
    {
        HKEY key = nullptr;
        if (RegCreateKeyExA(HKEY_CURRENT_USER, CLIENT_SETTINGS_KEY, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) !=
            ERROR_SUCCESS)
            return;
        for (const Value& v : m_values) {
            if (v.present)
                RegSetValueExA(key, v.name, 0, v.type, v.bytes.data(), static_cast<DWORD>(v.bytes.size()));
            else
                RegDeleteValueA(key, v.name);
        }
        RegCloseKey(key);
    }
    SavedUserValues(const SavedUserValues&) = delete;
    SavedUserValues& operator=(const SavedUserValues&) = delete;

private:
    struct Value {
        const char* name;
        bool present = false;
        DWORD type = 0;
        std::vector<BYTE> bytes;
    };
    std::vector<Value> m_values;
};

// A password made for this run only: the demo's registrar and the stored account share it.
std::string RunPassword()
{
    std::string password;
    for (int i = 0; i < 4; ++i) {
        unsigned int r = 0;
        rand_s(&r);
        char part[9];
        snprintf(part, sizeof part, "%08x", r);
        password += part;
    }
    return password;
}

// The desk's softphone as a person sets it up: the account stored (its password sealed) and the
// program told nothing on its command line; the program then runs baresip itself. The program's
// folders (its log, baresip's folder and log) are the demo's own, and the user's stored values
// come back when it ends. The far side is listed in the contacts file of baresip's folder, where
// a person keeps theirs.
class ManagedDesk {
public:
    bool Prepare(const CBaresipPeer& farSide)
    {
        m_ports = BaresipPortsFor(0);
        m_host = HostScratchPath("vn-demo");
        m_appData = TempDir("demo-appdata");
        SetEnvironmentVariableA("APPDATA", m_appData.c_str());
        SetEnvironmentVariableA("LOCALAPPDATA", m_appData.c_str());
        const std::string folder = m_appData + "\\DeskPhoneBridge";
        CreateDirectoryA(folder.c_str(), nullptr);
        CreateDirectoryA((folder + "\\baresip").c_str(), nullptr);
        std::ofstream(folder + "\\baresip\\contacts") << "\"Far Side\" <" << farSide.Uri() << ">;presence=p2p\n";

        const std::string password = RunPassword();
        if (!PrepareManagedStandIn(m_host, m_ports) ||
            !StartRegistrar(m_host, Registrar(), "desk", std::wstring(password.begin(), password.end())))
            return false;
        SipAccountSettings account;
        account.account.address = "sip:desk@" + Domain();
        account.account.password = password;
        account.baresipPath = StandInBaresipPath();
        CUserKeySeal seal;
        return SaveSipAccountSettings(seal, account, false) && SaveClient(PhoneClient::Sip) &&
               DeleteUserValue(CLIENT_SETTINGS_SIP_ADDRESS);
    }
    ~ManagedDesk()
    {
        if (!m_host.empty()) StopManagedStandIn(m_host);
    }
    bool WaitRegistered(DWORD timeoutMs) const
    {
        return WaitUntil([&] { return RegistrarLog(m_host).find("200 desk") != std::string::npos; }, timeoutMs);
    }
    DeskSoftphone Softphone() const
    {
        // On Windows the program keeps baresip's output in baresip.log; under Wine the stand-in
        // keeps it (see ManagedStandIn.h).
        const std::string host = m_host;
        return {"sip:desk@127.0.0.1:" + std::to_string(m_ports.sip), [host] { return StandInBaresipOutput(host); }, Domain()};
    }
    const std::string& Folder() const { return m_appData; }

private:
    // The registrar listens on the port BaresipPortsFor gives the desk's control socket, which
    // the program's own baresip does not use (it picks its own).
    int Registrar() const { return m_ports.ctrl; }
    std::string Domain() const { return "127.0.0.1:" + std::to_string(Registrar()); }
    SavedUserValues m_saved;
    BaresipPorts m_ports{};
    std::string m_host;
    std::string m_appData;
};

}  // namespace

int main(int argc, char** argv)
{
    const bool managed = argc > 1 && strcmp(argv[1], "--sip") == 0;
    const bool own = argc > 1 && strcmp(argv[1], "--sip-own") == 0;
    const bool sip = managed || own;
    CBaresipPeer ownDesk, remote;
    CBaresipClient remoteControl;
    ManagedDesk managedDesk;
    DeskSoftphone desk;
    std::string args;
    if (own) {
        Say("starting two baresip instances on the loopback address: the desk's softphone and the far side");
        if (!StartDeskAndFarSide(ownDesk, remote) || !remoteControl.Connect(remote.Ports().ctrl)) {
            Say("baresip could not be started:\n%s", ownDesk.Log());
            return 1;
        }
        args = SipClientSwitch(ownDesk);
        desk = {ownDesk.Uri(), [&] { return ownDesk.Log(); }, "127.0.0.1:" + std::to_string(ownDesk.Ports().sip)};
    } else if (managed) {
        Say("starting the far side's baresip and a SIP registrar on the loopback address");
        // The control connection after the last program this process starts (see BaresipPeer.h).
        if (!remote.Start("far", BaresipPortsFor(1)) || !managedDesk.Prepare(remote) ||
            !remoteControl.Connect(remote.Ports().ctrl)) {
            Say("the far side or the registrar could not be started:\n%s", remote.Log());
            return 1;
        }
        desk = managedDesk.Softphone();
        Say("the SIP account sip:desk@%s is stored as the account dialog stores it (its password sealed); "
            "the program will run baresip itself, its folders in %s",
            desk.domain, managedDesk.Folder());
    }
    TrayStandIn tray;
    Process app;
    Say("starting VnDevDemo.exe %s with the simulator library beside it", args);
    if (!app.Start("VnDevDemo.exe", args)) {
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

    Say("plugging in a Varnic 440 USB Handset/Keypad (product 0x9310); detection follows 3 s later");
    SimReply("plug 0x9310");
    tray.WaitFor([](const TrayCall& c) { return c.message == NIM_MODIFY && c.icon == "ready"; }, 10000);
    ShowTray(tray);
    ShowPanel(dlg);

    if (sip) {
        WaitSipLinked(tray, managed ? 30000 : 10000);
        if (managed && managedDesk.WaitRegistered(10000)) Say("the program's baresip registered the account");
        ShowTray(tray);
        // A baresip that gets its account only after it started (the program's own) watches its
        // contacts' presence only after a retry some seconds later.
        SipScene(desk, remote, remoteControl, managed ? 45000 : 15000);
        SipTelephoneScene(dlg, desk, remote, remoteControl);
    } else {
        Say("starting the Skype stand-in; it announces itself and the program attaches");
        Process skypectl;
        if (skypectl.Start("skypectl.exe", "start --late") && skypectl.WaitExit(20000)) {
            WaitUntil([] { return JsonField(Skype("state"), "attached") == "true"; }, 10000);
            Say("Skype: attached = %s", JsonField(Skype("state"), "attached"));
            Skype("transcript --clear");
            std::string id = Skype("ring alice");
            while (!id.empty() && (id.back() == '\n' || id.back() == '\r')) id.pop_back();
            Say("alice calls (call %s)", id);
            WaitUntil([] { return JsonField(SimReply("state"), "ringer") == "true"; }, 5000);
            Say("handset ringer: %s", Ringer());
            PhoneKey("answer");
            WaitUntil([] { return JsonField(SimReply("state"), "ringer") == "false"; }, 5000);
            Say("handset ringer: %s", Ringer());
            Sleep(500);
            PhoneKey("hangup");
            Sleep(500);

            Say("bob and carol are online; the Skype key searches the friends");
            Skype("friends alice=OFFLINE bob=ONLINE carol=ONLINE");
            PhoneKey("skype");
            WaitUntil([] { return JsonField(SimReply("state"), "text") == "\"bob\""; }, 5000);
            Say("handset display: %s", JsonField(SimReply("state"), "text"));
            PhoneKey("down");
            WaitUntil([] { return JsonField(SimReply("state"), "text") == "\"carol\""; }, 5000);
            Say("handset display: %s", JsonField(SimReply("state"), "text"));
            PhoneKey("enter");
            Sleep(500);
            PhoneKey("hangup");
            Sleep(500);

            Say("dialling 5 and # on the keypad: the digits go to the focused window");
            PhoneKey("5");
            PhoneKey("hash");
            WaitUntil([&] { return ItemText(dlg, IDC_KEY_INPUT).size() >= 2; }, 3000);
            Say("panel: key input \"%s\"", ItemText(dlg, IDC_KEY_INPUT));
            Say("Skype received:\n%s", Skype("transcript"));
            Say("calls: %s", JsonField(Skype("state"), "calls"));
            Process stop;
            if (stop.Start("skypectl.exe", "stop")) stop.WaitExit(10000);
        } else {
            Say("the Skype stand-in could not be started");
        }
    }

    Say("asking the program to quit (WM_COPYDATA to \"VarnicVnInitApp\")");
    SendQuitRequest();
    bool ended = app.WaitExit(10000);
    Say("program ended: %s", ended ? "yes" : "no");
    ShowTray(tray);
    return ended ? 0 : 1;
}
