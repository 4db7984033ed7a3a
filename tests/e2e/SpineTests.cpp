// Start, single instance, library binding, tray icon, quit request and show request of the
// real program, observed from outside.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <vector>

#include "DeviceFixture.h"

using namespace e2e;

namespace {

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

}  // namespace

TEST_F(AppTest, StartsHiddenWithNoHardwareTrayIcon)
{
    StartApp();
    TrayCall tray;
    ASSERT_TRUE(m_tray->WaitFor([](const TrayCall& c) { return c.message == NIM_MODIFY && !c.icon.empty(); }, 5000));
    ASSERT_TRUE(m_tray->Current(&tray));
    EXPECT_EQ(tray.icon, "nohw");
    EXPECT_EQ(tray.tip, ProgramString(IDS_TIP_NO_HARDWARE));
    EXPECT_EQ(tray.tip, "Desk Phone Bridge - No Hardware Found!");
    EXPECT_EQ(tray.id, 0u);
    EXPECT_EQ(tray.callback, WM_TRAY_NOTIFY);
    EXPECT_EQ(tray.window, (DWORD)(UINT_PTR)m_dialog);
    // The dialog's set-up posts a hide request (nothing outside marks the set-up's end: give it
    // its time); once that has run, nothing of the program is visible.
    Sleep(300);
    EXPECT_TRUE(WaitUntil([&] { return WindowsOf(m_app.Pid(), nullptr, true).empty(); }, 5000));
    SharedCell cell;
    ASSERT_TRUE(cell.Valid());
    EXPECT_EQ(cell.Get(), (LONG)(LONG_PTR)m_dialog);
}

TEST_F(AppTest, SecondStartRestoresRunningInstanceAndExits)
{
    StartApp();
    // The start posts its own hide request from the dialog's set-up, which nothing outside marks
    // the end of: give the set-up its time, then wait for the hide itself.
    Sleep(300);
    ASSERT_TRUE(WaitUntil([&] { return !IsWindowVisible(m_dialog); }, 5000)) << "the dialog was not hidden at the start";
    Process second;
    ASSERT_TRUE(second.Start("VnDevDemo.exe"));
    ASSERT_TRUE(second.WaitExit(10000));
    EXPECT_TRUE(IsWindowVisible(m_dialog)) << "the running instance was not restored";
    EXPECT_EQ(GetForegroundWindow(), m_dialog);
    EXPECT_TRUE(m_app.Running());
    SharedCell cell;
    EXPECT_EQ(cell.Get(), (LONG)(LONG_PTR)m_dialog);
}

TEST_F(AppTest, CellHeldAtStartingExitsSilently)
{
    SharedCell cell;
    ASSERT_TRUE(cell.Valid());
    cell.Set(-1);
    Process app;
    ASSERT_TRUE(app.Start("VnDevDemo.exe"));
    EXPECT_TRUE(app.WaitExit(10000));
    EXPECT_EQ(FindMessageBox(app.Pid()), nullptr);
    EXPECT_TRUE(m_tray->Calls().empty());
    EXPECT_EQ(cell.Get(), -1);
    cell.Set(0);
}

TEST_F(AppTest, CompanionProgramStopsStartWithMessage49)
{
    HWND companion = CreateWindowExA(0, "STATIC", "VarnicCallDesk", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                     GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(companion, nullptr);
    SharedCell cell;
    Process app;
    ASSERT_TRUE(app.Start("VnDevDemo.exe"));
    HWND box = WaitMessageBox(app.Pid(), 10000);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(MessageBoxText(box),
              "Warning! CallDesk is still running. Please close it then run this application again.");
    EXPECT_EQ(cell.Get(), 0) << "the guard must not touch the cell";
    PressOk(box);
    EXPECT_TRUE(app.WaitExit(10000));
    EXPECT_EQ(cell.Get(), 0);
    EXPECT_TRUE(m_tray->Calls().empty());
    DestroyWindow(companion);
}

namespace {

// Starts the program copied to `exe` in the folder `cwd`, where it cannot bind its library: the
// load-failure box (message 1), OK, and the program ends without touching the single-instance
// cell or the tray.
void ExpectLoadFailure(const std::string& exe, const std::string& cwd, TrayStandIn& tray)
{
    SharedCell cell(exe);
    ASSERT_TRUE(cell.Valid());
    Process app;
    ASSERT_TRUE(app.Start(exe, "", cwd));
    HWND box = WaitMessageBox(app.Pid(), 10000);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(MessageBoxText(box), "Can't load vnipsys.dll. Please reinstall \nyour software and try again.");
    PressOk(box);
    ASSERT_TRUE(app.WaitExit(10000));
    EXPECT_EQ(cell.Get(), 0);
    EXPECT_TRUE(tray.Calls().empty()) << "no tray icon before the library is bound";
}

}  // namespace

TEST_F(AppTest, MissingLibraryShowsMessage1AndEndsThenALaterStartWorks)
{
    std::string dir = TempDir("nolib");
    std::string exe = dir + "\\VnDevDemo.exe";
    ASSERT_TRUE(CopyFileA(BinPath("VnDevDemo.exe").c_str(), exe.c_str(), FALSE));
    // A library planted in the working directory must not be taken.
    std::string cwd = TempDir("planted");
    ASSERT_TRUE(CopyFileA(BinPath("VnIpSys.dll").c_str(), (cwd + "\\VnIpSys.dll").c_str(), FALSE));

    ASSERT_NO_FATAL_FAILURE(ExpectLoadFailure(exe, cwd, *m_tray));

    // With the library beside the program the next start runs normally.
    ASSERT_TRUE(CopyFileA(BinPath("VnIpSys.dll").c_str(), (dir + "\\VnIpSys.dll").c_str(), FALSE));
    SharedCell cell(exe);
    ASSERT_TRUE(cell.Valid());
    StartApp(exe, cwd);
    EXPECT_NE(cell.Get(), 0);
    EXPECT_TRUE(QuitApp());
    EXPECT_EQ(cell.Get(), 0);
}

TEST_F(AppTest, QuitRequestTagsThatShutDown)
{
    char traceFile[MAX_PATH];
    for (unsigned middle : {0x00u, 0x4Au, 0xFFu}) {
        SCOPED_TRACE(middle);
        std::string dir = TempDir("trace");
        snprintf(traceFile, sizeof traceFile, "%s\\trace.jsonl", dir.c_str());
        SetEnvironmentVariableA("VNSIM_TRACE_FILE", traceFile);
        m_tray->Clear();
        StartApp();
        EXPECT_NE(SendQuitRequest(QuitTag(middle)), 0) << "the request is posted to the dialog";
        DWORD code = 0;
        ASSERT_TRUE(m_app.WaitExit(10000, &code));
        TrayCall last = m_tray->Calls().back();
        EXPECT_EQ(last.message, (DWORD)NIM_DELETE);
        EXPECT_FALSE(m_tray->Current(nullptr));
        // Notifications end, then the mixer and the device close; the calls are the last ones
        // the library sees before the program releases it.
        std::string trace = ReadFile(traceFile);
        size_t p17 = trace.find("\"op\":17,"), p32 = trace.find("\"op\":32,"), p1 = trace.find("\"op\":1,");
        ASSERT_NE(p17, std::string::npos);
        EXPECT_LT(p17, p32);
        EXPECT_LT(p32, p1);
        EXPECT_EQ(trace.find("\"op\"", p1 + 1), std::string::npos) << "a call after the device was closed";
        SharedCell cell;
        EXPECT_EQ(cell.Get(), 0);
    }
    SetEnvironmentVariableA("VNSIM_TRACE_FILE", nullptr);
}

TEST_F(AppTest, OtherQuitTagsDoNothing)
{
    StartApp();
    const ULONG_PTR others[] = {0, 0x69, ((ULONG_PTR)1225 << 16) | 0x69, ((ULONG_PTR)1224 << 16) | 0x68,
                                ((ULONG_PTR)1224 << 16) | 0x6900, ((ULONG_PTR)0x14C8 << 16) | 0x69};
    for (ULONG_PTR tag : others) SendQuitRequest(tag);
    EXPECT_FALSE(m_app.WaitExit(1500));
    TrayCall tray;
    EXPECT_TRUE(m_tray->Current(&tray));
}

TEST_F(AppTest, ShowMainShowsAndHidesTheDialog)
{
    StartApp();
    // The start posts its own hide request from the dialog's set-up, which nothing outside marks
    // the end of: give the set-up its time, then wait for the hide itself.
    Sleep(300);
    ASSERT_TRUE(WaitUntil([&] { return !IsWindowVisible(m_dialog); }, 5000)) << "the dialog was not hidden at the start";
    SendMessageA(m_dialog, WM_SHOW_MAIN, 1, 0);
    EXPECT_TRUE(IsWindowVisible(m_dialog));
    SendMessageA(m_dialog, WM_SHOW_MAIN, 0, 0);
    EXPECT_FALSE(IsWindowVisible(m_dialog));
}

TEST_F(AppTest, ClosingTheDialogRemovesTheTrayIconAndEnds)
{
    StartApp();
    PostMessageA(m_dialog, WM_CLOSE, 0, 0);
    ASSERT_TRUE(m_app.WaitExit(10000));
    EXPECT_FALSE(m_tray->Current(nullptr));
}

TEST_F(AppTest, TrayMenuOpensOnButtonUpAndGreysAboutWhileAnAboutBoxIsOpen)
{
    StartApp();
    auto menuOpen = [&] { return !WindowsOf(m_app.Pid(), "#32768", true).empty(); };
    auto aboutBoxes = [&] {
        int n = 0;
        for (HWND w : WindowsOf(m_app.Pid(), "#32770"))
            if (WindowText(w) == "Call Desk") ++n;
        return n;
    };
    // Presses, double clicks and other icon IDs open nothing.
    for (LPARAM mouse : {WM_LBUTTONDOWN, WM_RBUTTONDOWN, WM_LBUTTONDBLCLK}) PostMessageA(m_dialog, WM_TRAY_NOTIFY, 0, mouse);
    PostMessageA(m_dialog, WM_TRAY_NOTIFY, 1, WM_RBUTTONUP);
    Sleep(400);
    EXPECT_FALSE(menuOpen());

    // A release opens the menu; its "&About" mnemonic opens the About box.
    PostMessageA(m_dialog, WM_TRAY_NOTIFY, 0, WM_RBUTTONUP);
    ASSERT_TRUE(WaitUntil(menuOpen, 3000));
    PostMessageA(m_dialog, WM_CHAR, 'a', 0);
    ASSERT_TRUE(WaitUntil([&] { return aboutBoxes() == 1; }, 3000));
    for (HWND w : WindowsOf(m_app.Pid(), "#32770")) {
        if (WindowText(w) == "Call Desk") {
            EXPECT_TRUE(IsWindowVisible(w)) << "the About box is shown, not only created";
        }
    }

    // With the box open the item is greyed: choosing it again opens no second box.
    PostMessageA(m_dialog, WM_TRAY_NOTIFY, 0, WM_LBUTTONUP);
    ASSERT_TRUE(WaitUntil(menuOpen, 3000));
    PostMessageA(m_dialog, WM_CHAR, 'a', 0);
    Sleep(500);
    if (menuOpen()) PostMessageA(m_dialog, WM_KEYDOWN, VK_ESCAPE, 0);
    EXPECT_TRUE(WaitUntil([&] { return !menuOpen(); }, 3000));
    EXPECT_EQ(aboutBoxes(), 1);

    // Closing the box allows About again; the program still quits cleanly.
    for (HWND w : WindowsOf(m_app.Pid(), "#32770"))
        if (WindowText(w) == "Call Desk") PressOk(w);
    EXPECT_TRUE(WaitUntil([&] { return aboutBoxes() == 0; }, 3000));
    EXPECT_TRUE(QuitApp());
}

// Start and end with a phone, and libraries that lack what the program needs --------------

namespace {

class StartAndQuitTest : public DeviceTest {
protected:
    void TearDown() override
    {
        for (const char* v : {"VNSIM_PLUG", "VNSIM_REFUSE", "VNSIM_TRACE_FILE"}) SetEnvironmentVariableA(v, nullptr);
        DeviceTest::TearDown();
    }
};

// The driver ops of a trace file, in order.
std::vector<int> TracedOps(const std::string& trace)
{
    std::vector<int> ops;
    for (size_t at = 0; (at = trace.find("\"op\":", at)) != std::string::npos; at += 5) ops.push_back(atoi(trace.c_str() + at + 5));
    return ops;
}

TEST_F(StartAndQuitTest, APhonePluggedBeforeTheStartIsOpenedAndTheQuitReleasesItInOrder)
{
    std::string traceFile = TempDir("plugged") + "\\trace.jsonl";
    SetEnvironmentVariableA("VNSIM_TRACE_FILE", traceFile.c_str());
    SetEnvironmentVariableA("VNSIM_PLUG", "0x651C");
    StartApp();
    // The library announces the phone when the window registers, as for a plug.
    ASSERT_TRUE(WaitText(IDC_DEVICE_INFO, "Opening VOIP device...")) << Text(IDC_DEVICE_INFO);
    PostMessageA(m_dialog, WM_TIMER, TIMER_DETECT, 0);
    ASSERT_TRUE(TrayIs("ready", IDS_TIP_HARDWARE_READY));
    Sim("hook off");
    ASSERT_TRUE(WaitText(IDC_HOOK_STATUS, "Off Hook")) << "the phone is polled";

    ASSERT_TRUE(QuitApp());
    // The event thread has stopped before the notifications end (17); then only the mixer (32)
    // and the device (1) are closed, and nothing follows.
    std::vector<int> ops = TracedOps(ReadFile(traceFile));
    auto last17 = std::find(ops.rbegin(), ops.rend(), 17);
    ASSERT_NE(last17, ops.rend());
    std::vector<int> after(last17.base(), ops.end());
    EXPECT_EQ((std::vector<int>{32, 1}), after);
    EXPECT_NE(std::find(ops.begin(), last17.base(), 3), last17.base()) << "the phone was polled before";
}

// The end of the session (log-off, or a setup's Restart Manager in any session) ends the program
// as its quit does: the phone released in order; an end that is called off changes nothing.
TEST_F(StartAndQuitTest, TheEndOfTheSessionReleasesThePhoneAndEndsTheProgram)
{
    std::string traceFile = TempDir("endsession") + "\\trace.jsonl";
    SetEnvironmentVariableA("VNSIM_TRACE_FILE", traceFile.c_str());
    SetEnvironmentVariableA("VNSIM_PLUG", "0x651C");
    StartApp();
    ASSERT_TRUE(WaitText(IDC_DEVICE_INFO, "Opening VOIP device...")) << Text(IDC_DEVICE_INFO);
    PostMessageA(m_dialog, WM_TIMER, TIMER_DETECT, 0);
    ASSERT_TRUE(TrayIs("ready", IDS_TIP_HARDWARE_READY));

    DWORD_PTR answer = 0;
    ASSERT_TRUE(SendMessageTimeoutA(m_dialog, WM_QUERYENDSESSION, 0, ENDSESSION_CLOSEAPP, SMTO_BLOCK, 10000, &answer));
    EXPECT_EQ(answer, (DWORD_PTR)TRUE) << "the program lets the session end";
    SendMessageTimeoutA(m_dialog, WM_ENDSESSION, FALSE, ENDSESSION_CLOSEAPP, SMTO_BLOCK, 10000, &answer);
    Sim("hook off");
    ASSERT_TRUE(WaitText(IDC_HOOK_STATUS, "Off Hook")) << "a called-off end leaves the phone working";

    SendMessageTimeoutA(m_dialog, WM_ENDSESSION, TRUE, ENDSESSION_CLOSEAPP, SMTO_BLOCK, 10000, &answer);
    ASSERT_TRUE(m_app.WaitExit(10000)) << "the program did not end with the session";
    EXPECT_FALSE(m_tray->Current(nullptr)) << "the tray icon was removed";
    std::vector<int> ops = TracedOps(ReadFile(traceFile));
    auto last17 = std::find(ops.rbegin(), ops.rend(), 17);
    ASSERT_NE(last17, ops.rend());
    EXPECT_EQ((std::vector<int>{32, 1}), std::vector<int>(last17.base(), ops.end())) << "the phone released in order";
}

TEST_F(StartAndQuitTest, ALibraryThatCannotAnnounceDevicesIsAskedAtOnce)
{
    SetEnvironmentVariableA("VNSIM_REFUSE", "16");
    SetEnvironmentVariableA("VNSIM_PLUG", "0x651C");
    StartApp();
    // No arrival comes and no timer is posted: detection ran during the start.
    ASSERT_TRUE(TrayIs("ready", IDS_TIP_HARDWARE_READY));
    EXPECT_EQ(Text(IDC_DEVICE_INFO), "Varnic 440 USB Phone");
    EXPECT_EQ(Text(IDC_PRODUCT_ID), "0x651C");
    Sim("hook off");
    EXPECT_TRUE(WaitText(IDC_HOOK_STATUS, "Off Hook"));
    EXPECT_TRUE(QuitApp());
}

TEST_F(StartAndQuitTest, ALibraryWithoutTheEntryPointIsReportedAndTheProgramEnds)
{
    std::string dir = TempDir("noentry");
    std::string exe = dir + "\\VnDevDemo.exe";
    ASSERT_TRUE(CopyFileA(BinPath("VnDevDemo.exe").c_str(), exe.c_str(), FALSE));
    ASSERT_TRUE(CopyFileA((BinDir() + "\\no-entry\\VnIpSys.dll").c_str(), (dir + "\\VnIpSys.dll").c_str(), FALSE));
    ASSERT_NO_FATAL_FAILURE(ExpectLoadFailure(exe, dir, *m_tray));
}

TEST_F(StartAndQuitTest, TrayMenuExitEndsTheProgram)
{
    StartApp();
    PostMessageA(m_dialog, WM_TRAY_NOTIFY, 0, WM_RBUTTONUP);
    ASSERT_TRUE(WaitUntil([&] { return !WindowsOf(m_app.Pid(), "#32768", true).empty(); }, 3000));
    PostMessageA(m_dialog, WM_CHAR, 'e', 0);  // "&Exit"
    ASSERT_TRUE(m_app.WaitExit(10000));
    EXPECT_FALSE(m_tray->Current(nullptr)) << "the tray icon was removed";
    EXPECT_EQ(SharedCell().Get(), 0);
}

}  // namespace
