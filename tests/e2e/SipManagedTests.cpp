// The program running baresip itself: the stored account (its password sealed in the registry)
// given to it over the control socket, Debian's baresip as the managed program through a
// stand-in script (ManagedStandIn.h: it turns the Windows paths it is handed into this
// machine's), a registrar that checks the digest answer, a far side that calls.
#include <windows.h>

#include <fstream>
#include <sstream>
#include <string>

#include "ClientSettings.h"
#include "ManagedStandIn.h"
#include "SipAccountSettings.h"
#include "SipFixture.h"
#include "SipPhone.h"
#include "SoftphoneKeeper.h"
#include "UserRegistry.h"

using namespace e2e;

namespace {

// Blanks, a quote pair, '>', ';' at the end and a letter beyond ASCII: every one reaches the
// registrar's digest intact or the account does not register.
const char kPassword[] = "Zo\xC3\xAB \"q\"> s3cr;";
const wchar_t kPasswordWide[] = L"Zo\u00EB \"q\"> s3cr;";

std::string FileText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Every file under `folder` (a Windows path) whose bytes hold `secret`.
void FilesHolding(const std::string& folder, const std::string& secret, std::string* found)
{
    WIN32_FIND_DATAA entry;
    HANDLE h = FindFirstFileA((folder + "\\*").c_str(), &entry);
    if (h == INVALID_HANDLE_VALUE) return;
    do {
        const std::string name = entry.cFileName;
        if (name == "." || name == "..") continue;
        const std::string path = folder + "\\" + name;
        if (entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) continue;
        if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            FilesHolding(path, secret, found);
        else if (FileText(path).find(secret) != std::string::npos)
            *found += path + "\n";
    } while (FindNextFileA(h, &entry));
    FindClose(h);
}

bool Listens(int port)
{
    CBaresipClient probe;
    return probe.Connect(port);
}

class ManagedSipTest : public SipAppTest {
protected:
    void SetUp() override
    {
        SipAppTest::SetUp();
        UseOwnAppData();  // the program's log and baresip.log in this test's own folder
        m_ports = BaresipPortsFor(2);
        m_host = HostScratchPath("vn-managed");
        ASSERT_TRUE(PrepareManagedStandIn(m_host, m_ports));
        ClearSettings();
        ASSERT_TRUE(SaveClient(PhoneClient::Sip));
    }
    void TearDown() override
    {
        SipAppTest::TearDown();
        StopManagedStandIn(m_host);  // whatever of the managed baresip and the registrar is still there
        SetEnvironmentVariableA("VN_STANDIN_TAKE_CONTROL_PORT", nullptr);
        ClearSettings();
    }
    static void ClearSettings()
    {
        for (const char* v : {CLIENT_SETTINGS_CLIENT, CLIENT_SETTINGS_SIP_ADDRESS, CLIENT_SETTINGS_SIP_ACCOUNT,
                              CLIENT_SETTINGS_SIP_AUTH_USER, CLIENT_SETTINGS_SIP_OUTBOUND_PROXY, CLIENT_SETTINGS_SIP_TRANSPORT,
                              CLIENT_SETTINGS_SIP_PASSWORD, CLIENT_SETTINGS_BARESIP_PATH})
            DeleteUserValue(v);
    }
    std::string Aor() const { return "sip:desk@127.0.0.1:" + std::to_string(m_ports.ctrl); }
    std::string DeskUri() const { return "sip:desk@127.0.0.1:" + std::to_string(m_ports.sip); }
    // The registrar at the managed instance's spare port (UDP), knowing the password; its
    // verdicts in registrar.log. The password reaches it through its environment only.
    void StartRegistrar() { ASSERT_TRUE(::StartRegistrar(m_host, m_ports.ctrl, "desk", kPasswordWide)); }
    std::string RegistrarLog() const { return ::RegistrarLog(m_host); }
    void StoreAccount(const std::string& baresipPath)
    {
        SipAccountSettings s;
        s.account.address = Aor();
        s.account.password = kPassword;
        s.baresipPath = baresipPath;
        CUserKeySeal seal;
        ASSERT_TRUE(SaveSipAccountSettings(seal, s, false));
    }
    std::string StandIn() const { return StandInBaresipPath(); }
    std::string BaresipPid() const { return StandInBaresipPid(m_host); }
    // The control port the program wrote into baresip's config.
    int ControlPort() const
    {
        char appData[MAX_PATH] = "";
        GetEnvironmentVariableA("APPDATA", appData, MAX_PATH);
        const std::string config = FileText(std::string(appData) + "\\DeskPhoneBridge\\baresip\\config");
        const size_t at = config.find("ctrl_tcp_listen 127.0.0.1:");
        return at == std::string::npos ? 0 : std::stoi(config.substr(at + 26));
    }
    bool TipIs(UINT id, DWORD ms = 20000)
    {
        const std::string text = ProgramString(id);
        return WaitUntil([&] {
            TrayCall now;
            return m_tray->Current(&now, m_dialog) && now.tip == text.substr(0, 63);
        }, ms);
    }
    // The program started with the stored choice, a handset plugged, the managed baresip linked
    // and the account registered.
    void StartManaged(DWORD linkedWithinMs = 30000)
    {
        StartRegistrar();
        StoreAccount(StandIn());
        StartApp("VnDevDemo.exe", "", "");
        PlugNow("0x9310");
        ASSERT_TRUE(WaitUntil([&] { return JsonField(Sim("state"), "opened") == "true"; }, 8000));
        ASSERT_TRUE(TipSays(IDS_TIP_SIP_LINKED, linkedWithinMs)) << ProgramLog() << RegistrarLog();
        // The password reached baresip intact: the registrar's digest check passed.
        ASSERT_TRUE(WaitUntil([&] { return RegistrarLog().find("200 desk") != std::string::npos; }, 10000))
            << RegistrarLog() << ProgramLog();
    }
    // The far side, after every shell the test starts: a Unix process Wine starts from this one
    // breaks this process's open control connections (seen: no answer on it afterwards).
    void StartFarSide()
    {
        ASSERT_TRUE(remote.Start("far", BaresipPortsFor(1))) << remote.Log();
        ASSERT_TRUE(remoteControl.Connect(remote.Ports().ctrl));
    }
    std::string CallDesk()
    {
        BaresipMessage m;
        EXPECT_TRUE(remoteControl.Command("dial", DeskUri(), &m)) << ProgramLog();
        EXPECT_TRUE(remoteControl.WaitEvent("CALL_RINGING", &m)) << remote.Log();
        EXPECT_TRUE(WaitUntil([&] { return Ringer(); }, 5000)) << "the phone rings";
        return m.id;
    }

    // The tray menu's "SIP account..." (its mnemonic), the dialog it opens.
    HWND OpenAccountDialog()
    {
        auto menuOpen = [&] { return !WindowsOf(m_app.Pid(), "#32768", true).empty(); };
        PostMessageA(m_dialog, WM_TRAY_NOTIFY, 0, WM_RBUTTONUP);
        if (!WaitUntil(menuOpen, 3000)) return nullptr;
        PostMessageA(m_dialog, WM_CHAR, 'c', 0);
        HWND found = nullptr;
        WaitUntil([&] {
            for (HWND w : WindowsOf(m_app.Pid(), "#32770", true)) {
                char title[64] = "";
                GetWindowTextA(w, title, sizeof title);
                if (std::string(title) == "SIP account") found = w;
            }
            return found != nullptr;
        }, 5000);
        return found;
    }

    BaresipPorts m_ports{};
    std::string m_host;  // this machine's folder of the stand-in's and the registrar's files
};

TEST_F(ManagedSipTest, TheStoredAccountRingsThePhoneItsKeyAnswersAndTheExitEndsBaresip)
{
    StartManaged();
    StartFarSide();
    const std::string id = CallDesk();
    Press("answer");
    BaresipMessage m;
    ASSERT_TRUE(remoteControl.WaitEvent("CALL_ESTABLISHED", &m)) << ProgramLog();
    EXPECT_EQ(id, m.id);
    ASSERT_TRUE(remoteControl.Command("hangup", "", &m));
    ASSERT_TRUE(remoteControl.WaitEvent("CALL_CLOSED", &m));

    const int control = ControlPort();
    ASSERT_NE(0, control);
    ASSERT_TRUE(QuitApp(15000));
    EXPECT_TRUE(WaitUntil([&] { return !Listens(control); }, 10000)) << "baresip ended with the program";
    EXPECT_NE(std::string::npos, ProgramLog().find("baresip quit")) << ProgramLog();

    // The password is in no file of the user's profile, no log, and the registry only sealed.
    std::string found;
    char profile[MAX_PATH] = "";
    GetEnvironmentVariableA("USERPROFILE", profile, MAX_PATH);
    FilesHolding(profile, kPassword, &found);
    FilesHolding(m_appData, kPassword, &found);
    char prefix[MAX_PATH] = "";
    GetEnvironmentVariableA("WINEPREFIX", prefix, MAX_PATH);
    if (FileText(std::string("Z:") + prefix + "/user.reg").find(kPassword) != std::string::npos) found += "user.reg\n";
    EXPECT_EQ("", found);
}

TEST_F(ManagedSipTest, BaresipKilledComesBackAndTheNextCallRings)
{
    StartManaged();
    const std::string first = BaresipPid();
    ASSERT_FALSE(first.empty());

    ASSERT_TRUE(RunHostShell("kill -9 " + first));
    ASSERT_TRUE(WaitUntil([&] { const std::string now = BaresipPid(); return !now.empty() && now != first; }, 20000))
        << ProgramLog();
    // Gone, told, and linked again to the new one.
    ASSERT_TRUE(WaitUntil([&] { return ProgramLog().find("baresip is gone") != std::string::npos; }, 20000)) << ProgramLog();
    ASSERT_TRUE(WaitUntil([&] { return ProgramLog().find("baresip started", ProgramLog().find("baresip is gone")) != std::string::npos; }, 20000))
        << ProgramLog();
    ASSERT_TRUE(TipSays(IDS_TIP_SIP_LINKED, 30000)) << ProgramLog();
    ASSERT_TRUE(WaitUntil([&] { return RegistrarLog().find("200 desk") != RegistrarLog().rfind("200 desk"); }, 10000))
        << "registered again: " << RegistrarLog();
    StartFarSide();
    CallDesk();
    Key(PHONE_KEY_HANG_UP);
    BaresipMessage m;
    EXPECT_TRUE(remoteControl.WaitEvent("CALL_CLOSED", &m)) << "declined by the phone's key";
}

// Another program takes the control port between the program's choice and baresip's start, and
// listens there saying nothing: the program never takes it for baresip, ends that run once it has
// not answered in time, and starts the next on another port, where the account and calls work.
TEST_F(ManagedSipTest, AControlPortTakenBeforeBaresipOpensItIsLeftForAnotherOnTheNextStart)
{
    SetEnvironmentVariableA("VN_STANDIN_TAKE_CONTROL_PORT", "1");
    // The program's own wait for an answer, a pause and a start, on a machine that may be busy.
    StartManaged(CSoftphoneKeeper::kAnswerWithinMs + 60000);
    const std::string taken = StandInTakenControlPort(m_host);
    ASSERT_FALSE(taken.empty()) << "the first start met the taken port";
    EXPECT_NE(taken, std::to_string(ControlPort()));
    const std::string log = ProgramLog();
    EXPECT_NE(log.find("baresip started"), log.rfind("baresip started")) << log;
    StartFarSide();
    CallDesk();
    Press("answer");
    BaresipMessage m;
    EXPECT_TRUE(remoteControl.WaitEvent("CALL_ESTABLISHED", &m)) << ProgramLog();
}

TEST_F(ManagedSipTest, AWrongPathIsToldOnceAndTriedAgainOnlyAfterAPause)
{
    StoreAccount("Z:\\nonexistent\\baresip.exe");
    StartApp("VnDevDemo.exe", "", "");
    ASSERT_TRUE(TipIs(IDS_TIP_SIP_NOT_FOUND)) << ProgramLog();
    // Ticks of the client's timer: no new attempt before its pause, and the log tells it once.
    for (int i = 0; i < 20; ++i) PostMessageA(m_dialog, WM_TIMER, TIMER_CLIENT, 0);
    ASSERT_TRUE(WaitUntil([&] { return ProgramLog().find("baresip not found") != std::string::npos; }, 5000));
    const std::string log = ProgramLog();
    EXPECT_EQ(log.find("baresip not found"), log.rfind("baresip not found")) << log;
}

TEST_F(ManagedSipTest, TheAccountDialogStoresTheAccountSealedRefusesWhatBaresipWouldNotReadAndTheClientTakesIt)
{
    StoreAccount("Z:\\nonexistent\\baresip.exe");
    StartApp("VnDevDemo.exe", "", "");
    ASSERT_TRUE(TipIs(IDS_TIP_SIP_NOT_FOUND));
    HWND dlg = OpenAccountDialog();
    ASSERT_TRUE(dlg) << "the tray menu's SIP account item opens the dialog";
    EXPECT_EQ(Aor(), ItemText(dlg, IDC_SIP_ADDRESS));
    EXPECT_EQ("", ItemText(dlg, IDC_SIP_PASSWORD)) << "a stored password is never shown back";
    EXPECT_NE(std::string::npos, ItemText(dlg, IDC_SIP_STATUS).find(ProgramString(IDS_TIP_SIP_NOT_FOUND)))
        << "the status line follows the client: " << ItemText(dlg, IDC_SIP_STATUS);

    // A password baresip would not read back intact: told, nothing stored, the dialog stays.
    SetDlgItemTextW(dlg, IDC_SIP_PASSWORD, L"a b\"c;");
    PostMessageA(dlg, WM_COMMAND, IDOK, 0);
    ASSERT_TRUE(WaitUntil([&] { return ItemText(dlg, IDC_SIP_STATUS) == ProgramString(IDS_SIP_ACCOUNT_BAD_PASSWORD); }, 5000))
        << ItemText(dlg, IDC_SIP_STATUS);
    EXPECT_TRUE(IsWindowVisible(dlg));
    EXPECT_EQ(kPassword, LoadSipAccountSettings(*std::make_unique<CUserKeySeal>()).account.password);

    // An address without "sip:" is completed; the new password is stored sealed; the path given
    // is where the client now finds baresip, at once.
    SetDlgItemTextA(dlg, IDC_SIP_ADDRESS, ("desk@127.0.0.1:" + std::to_string(m_ports.ctrl)).c_str());
    SetDlgItemTextW(dlg, IDC_SIP_PASSWORD, L"n\u00E9w ;");
    SetDlgItemTextA(dlg, IDC_SIP_BARESIP_PATH, StandIn().c_str());
    PostMessageA(dlg, WM_COMMAND, IDOK, 0);
    ASSERT_TRUE(WaitUntil([&] { return !IsWindow(dlg); }, 5000)) << ItemText(dlg, IDC_SIP_STATUS);
    CUserKeySeal seal;
    const SipAccountSettings stored = LoadSipAccountSettings(seal);
    EXPECT_EQ(Aor(), stored.account.address);
    EXPECT_EQ("n\xC3\xA9w ;", stored.account.password);
    EXPECT_EQ(StandIn(), stored.baresipPath);
    std::string sealed;
    ASSERT_TRUE(LoadUserBinary(CLIENT_SETTINGS_SIP_PASSWORD, &sealed));
    EXPECT_EQ(std::string::npos, sealed.find("n\xC3\xA9w")) << "sealed, not in the clear";
    EXPECT_TRUE(TipSays(IDS_TIP_SIP_LINKED, 30000)) << ProgramLog();
}

TEST_F(ManagedSipTest, AnAddressOfThePersonsOwnStartsNoBaresip)
{
    StoreAccount(StandIn());
    ASSERT_TRUE(SaveUserText(CLIENT_SETTINGS_SIP_ADDRESS, "127.0.0.1:" + std::to_string(m_ports.ctrl)));
    StartApp("VnDevDemo.exe", "", "");
    ASSERT_TRUE(TipSays(IDS_TIP_SIP_TRYING));
    for (int i = 0; i < 5; ++i) PostMessageA(m_dialog, WM_TIMER, TIMER_CLIENT, 0);
    ASSERT_TRUE(QuitApp(15000));
    EXPECT_EQ("", BaresipPid()) << "nothing started";
    EXPECT_EQ(std::string::npos, ProgramLog().find("baresip started")) << ProgramLog();
}

}  // namespace
