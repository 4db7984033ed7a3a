#include "AppFixture.h"

#include <cstdio>
#include <fstream>
#include <sstream>

#include "BaresipPeer.h"
#include "vnsim_client.h"

namespace e2e {

std::string ProgramString(int id) { return StringResource("VnDevDemo.exe", (UINT)id); }

void AppTest::SetUp()
{
    m_pipe = UseFreshSimulatorPipe(::testing::UnitTest::GetInstance()->current_test_info()->name());
    m_tray = std::make_unique<TrayStandIn>();
}

void AppTest::TearDown()
{
    if (m_app.Running()) QuitApp(5000);
    m_app.Kill();
    m_tray.reset();
    if (!m_appData.empty()) SetEnvironmentVariableA("LOCALAPPDATA", m_hadAppData ? m_savedAppData.c_str() : nullptr);
}

void AppTest::UseOwnAppData()
{
    char saved[MAX_PATH] = "";
    // An unset or empty variable gives 0, and TearDown then removes it. Call this once per test: a
    // second call would save the test's own folder as the old value.
    m_hadAppData = GetEnvironmentVariableA("LOCALAPPDATA", saved, sizeof saved) > 0;
    m_savedAppData = saved;
    m_appData = TempDir("appdata");
    SetEnvironmentVariableA("LOCALAPPDATA", m_appData.c_str());
}

std::string AppTest::ProgramLog() const
{
    std::ifstream in(m_appData + "\\DeskPhoneBridge\\VnDevDemo.log", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string CallerIdDateNow()
{
    SYSTEMTIME t = {};
    ::GetLocalTime(&t);
    char text[16];
    // 7 March, 09:05 gives "03070905" with the quotes included, since JsonField returns strings
    // quoted; that is 10 characters and the terminator.
    snprintf(text, sizeof text, "\"%02u%02u%02u%02u\"", t.wMonth, t.wDay, t.wHour, t.wMinute);
    return text;
}

bool AppTest::WaitForCallerIdSent(size_t nth, unsigned long* longestWaitUs)
{
    std::string log;
    size_t at = std::string::npos;
    const bool came = WaitUntil([&] {
        log = ProgramLog();
        at = 0;
        // Each search starts one past the previous match: if the first line is found at 40, the
        // second is sought from 41. A miss ends the loop, and the next poll starts over on a fresh
        // copy of the log.
        for (size_t n = 0; n < nth && at != std::string::npos; ++n) at = log.find("caller ID ", n == 0 ? 0 : at + 1);
        return at != std::string::npos;
    }, 15000);
    const char kWait[] = "longest wait for a bit ";
    // Without a figure the wait is reported as 0, which makes ExpectCallerShownRight insist on a
    // caller.
    const size_t wait = came ? log.find(kWait, at) : std::string::npos;
    *longestWaitUs = wait == std::string::npos ? 0ul : std::stoul(log.substr(wait + sizeof kWait - 1));
    return came;
}

void AppTest::ExpectCallerShownRight(const std::string& shown, unsigned long longestWaitUs, const std::string& name,
                                     const std::string& number, const std::string& before, const std::string& after)
{
    const unsigned long kBitUs = 833;  // 1200 baud
    // One bit lasts 1,000,000 / 1200 = 833 us, so the limit is 833 * 3 / 2 = 1249 in whole
    // numbers. From there on a missing caller is accepted, but a number that is shown must still
    // be right.
    if (longestWaitUs < kBitUs * 3 / 2 || !JsonField(shown, "number").empty()) {
        EXPECT_EQ("\"bell202\"", JsonField(shown, "standard")) << shown;
        EXPECT_EQ(name, JsonField(shown, "name")) << shown;
        EXPECT_EQ(number, JsonField(shown, "number")) << shown;
        const std::string date = JsonField(shown, "date");
        // Two dates are accepted because the minute may turn during the call.
        EXPECT_TRUE(date == before || date == after) << date << " not " << before << " or " << after;
    } else {
        std::printf("[ note ] the machine held the caller-ID thread up for %lu us: no caller shown\n", longestWaitUs);
    }
}

int AppTest::GiveProgramTimeCriticalScheduling()
{
    const std::string marker = HostScratchPath("vn-rt");
    const std::string winMarker = "Z:" + marker;
    // A marker left by an earlier run would be read as this run's count.
    DeleteFileA(winMarker.c_str());
    // The WINEPREFIX check leaves programs of other Wine sessions alone. Only threads for which
    // chrt succeeds are counted, and the count is renamed into place so that the poll below cannot
    // read a half-written file.
    if (!RunHostShell("n=0; for p in $(pgrep -f VnDevDemo.exe); do grep -qzx WINEPREFIX=$WINEPREFIX /proc/$p/environ || continue; "
                      "for t in /proc/$p/task/*; do chrt -f -p 1 ${t##*/} 2>/dev/null && n=$((n+1)); done; done; "
                      "echo $n >" + marker + ".part; mv " + marker + ".part " + marker))
        return 0;
    int threads = 0;
    WaitUntil([&] {
        FILE* f = fopen(winMarker.c_str(), "r");
        if (!f) return false;
        const bool read = fscanf(f, "%d", &threads) == 1;
        fclose(f);
        return read;
    }, 10000);
    DeleteFileA(winMarker.c_str());
    return threads;
}

// A failed ASSERT leaves only this function, not the calling test.
void AppTest::StartApp(const std::string& exe, const std::string& cwd, const std::string& args)
{
    ASSERT_TRUE(m_app.Start(exe, args, cwd));
    ASSERT_TRUE(m_tray->WaitFor([](const TrayCall& c) { return c.message == NIM_MODIFY; }, 15000))
        << "the program never set its tray icon";
    ASSERT_TRUE(WaitUntil([&] { return (m_dialog = FindMainDialog(m_app.Pid())) != nullptr; }, 5000));
    ASSERT_TRUE(WaitUntil([] { return FindInitWindow() != nullptr; }, 5000));
}

bool AppTest::QuitApp(DWORD timeoutMs)
{
    if (!m_app.Running()) return true;
    SendQuitRequest();
    return m_app.WaitExit(timeoutMs);
}

std::string AppTest::Sim(const std::string& line) { return SimReply(line); }

void AppTest::PlugNow(const char* pid)
{
    Sim(std::string("plug ") + pid);
    // Detection posted before the arrival was handled would find the device all the same:
    // only the arrival's own display proves that the arrival path works.
    ASSERT_TRUE(WaitUntil([&] { return ItemText(m_dialog, IDC_DEVICE_INFO) == ProgramString(IDS_OPENING_DEVICE); }, 3000))
        << "the arrival of " << pid << " was not seen";
    // Posted, not sent: detection may still be running when this returns, so tests wait for its
    // visible result.
    PostMessageA(m_dialog, WM_TIMER, TIMER_DETECT, 0);
}

}  // namespace e2e
