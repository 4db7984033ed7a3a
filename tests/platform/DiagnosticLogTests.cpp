// The diagnostic log as its reader meets it: whole lines in order, one rotation within the
// bound, lines from outside kept to one line, and events from several threads none lost.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "DiagnosticLog.h"

#ifdef __linux__
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdlib>
#endif

namespace {

std::string Read(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The event texts of a log file, without their time stamps ("YYYY-MM-DD hh:mm:ss.mmm ").
std::vector<std::string> Events(const std::string& path)
{
    std::vector<std::string> events;
    std::string text = Read(path);
    size_t start = 0, end;
    while ((end = text.find("\r\n", start)) != std::string::npos) {
        std::string line = text.substr(start, end - start);
        EXPECT_GE(line.size(), 24u) << line;
        EXPECT_EQ(line[4], '-');
        EXPECT_EQ(line[19], '.');
        EXPECT_EQ(line[23], ' ');
        events.push_back(line.size() >= 24 ? line.substr(24) : line);
        start = end + 2;
    }
    EXPECT_EQ(start, text.size()) << "a line without its end";
    return events;
}

class DiagnosticLogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_path = ::testing::TempDir() + "vn-diag-" + ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".log";
        std::remove(m_path.c_str());
        std::remove((m_path + ".1").c_str());
    }
    void TearDown() override
    {
        LogClose();
        std::remove(m_path.c_str());
        std::remove((m_path + ".1").c_str());
    }
    std::string m_path;
};

TEST_F(DiagnosticLogTest, EventsAreWholeLinesInOrderAndTextFromOutsideStaysOnOneLine)
{
    ASSERT_TRUE(LogOpen(m_path));
    LogEvent("start pid %d", 42);
    LogEvent("skype user %s", "mallory\r\n2026-01-01 00:00:00.000 forged\tline\x7f");
    LogEvent("%s", std::string(LOG_MAX_LINE + 50, 'x').c_str());
    LogClose();
    LogEvent("after the close");  // dropped, harmlessly
    std::vector<std::string> events = Events(m_path);
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0], "start pid 42");
    EXPECT_EQ(events[1], "skype user mallory??2026-01-01 00:00:00.000 forged?line?");
    EXPECT_EQ(events[2], std::string(LOG_MAX_LINE, 'x'));

    // A second run appends to what the first wrote.
    ASSERT_TRUE(LogOpen(m_path));
    LogEvent("second run");
    LogClose();
    EXPECT_EQ(Events(m_path).size(), 4u);
}

TEST_F(DiagnosticLogTest, AFullFileRotatesOnceAndBothStayWithinTheBound)
{
    const size_t limit = 2000;
    ASSERT_TRUE(LogOpen(m_path, limit));
    const int count = 200;  // about 6 KB of lines: the file rotates several times
    for (int i = 0; i < count; ++i) LogEvent("event %03d", i);
    LogClose();
    std::vector<std::string> older = Events(m_path + ".1"), newer = Events(m_path);
    EXPECT_LE(Read(m_path).size(), limit);
    EXPECT_LE(Read(m_path + ".1").size(), limit);
    EXPECT_GT(Read(m_path + ".1").size(), limit - 40) << "rotated only when full";
    ASSERT_FALSE(newer.empty());
    ASSERT_FALSE(older.empty());
    // The two files hold the last events, in order, without a gap between them.
    std::vector<std::string> all(older);
    all.insert(all.end(), newer.begin(), newer.end());
    for (size_t i = 0; i < all.size(); ++i) {
        char want[32];
        std::snprintf(want, sizeof want, "event %03d", (int)(count - all.size() + i));
        EXPECT_EQ(all[i], want);
    }
    EXPECT_EQ(all.back(), "event 199");
}

TEST_F(DiagnosticLogTest, EventsFromSeveralThreadsAreAllWrittenWhole)
{
    ASSERT_TRUE(LogOpen(m_path));
    const int threads = 4, each = 500;
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([t] {
            for (int i = 0; i < each; ++i) LogEvent("thread %d event %d", t, i);
        });
    for (std::thread& w : workers) w.join();
    LogClose();
    std::vector<std::string> events = Events(m_path);
    std::vector<int> next(threads, 0);
    size_t notLogged = 0;
    for (const std::string& e : events) {
        int t = -1, i = -1;
        unsigned long n = 0;
        if (std::sscanf(e.c_str(), "thread %d event %d", &t, &i) == 2) {
            ASSERT_TRUE(t >= 0 && t < threads) << e;
            EXPECT_GE(i, next[t]) << "out of order: " << e;
            next[t] = i + 1;
        } else if (std::sscanf(e.c_str(), "%lu events not logged", &n) == 1) {
            notLogged += n;
        } else {
            ADD_FAILURE() << "not an event of the test: " << e;
        }
    }
    // Every event is either in the file or counted as not logged.
    size_t written = 0;
    for (const std::string& e : events) written += e.rfind("thread", 0) == 0;
    EXPECT_EQ(written + notLogged, (size_t)(threads * each));
}

TEST_F(DiagnosticLogTest, AFolderThatCannotHoldTheFileIsAFailedOpenAndEventsAreDropped)
{
    EXPECT_FALSE(LogOpen(::testing::TempDir() + "no-such-folder-vn/x/diag.log"));
    LogEvent("nowhere to go");
    LogClose();
}

#ifdef __linux__
// Whether this process still holds a file open: its descriptors name their files.
bool HoldsOpen(const std::string& path)
{
    DIR* fds = opendir("/proc/self/fd");
    if (!fds) return false;
    bool held = false;
    while (dirent* fd = readdir(fds)) {
        char target[4096];
        const ssize_t n = readlink(("/proc/self/fd/" + std::string(fd->d_name)).c_str(), target, sizeof target - 1);
        if (n > 0 && std::string(target, (size_t)n) == path) held = true;
    }
    closedir(fds);
    return held;
}

// A rotation whose new file cannot be opened (its folder gone for a moment) does not end the
// log: the next line tries again and tells how many were lost.
TEST_F(DiagnosticLogTest, ALogWhoseFileCouldNotBeReopenedGoesOnAndTellsTheLoss)
{
    char real[4096];
    ASSERT_NE(realpath(::testing::TempDir().c_str(), real), nullptr);
    const std::string dir = std::string(real) + "/vn-diag-reopen-" + std::to_string(getpid());
    const std::string away = dir + "-away", path = dir + "/diag.log";
    ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
    {
        std::ofstream full(path, std::ios::binary);
        full << std::string(3000, 'x') << "\r\n";  // over the limit: the first event rotates
    }
    ASSERT_TRUE(LogOpen(path, 2000));
    // The folder moves away (the open file with it) and a plain file takes its name.
    ASSERT_EQ(rename(dir.c_str(), away.c_str()), 0);
    std::ofstream(dir).put('x');
    LogEvent("lost");
    // The rotation has failed once the log no longer holds its file.
    for (int i = 0; i < 1000 && HoldsOpen(away + "/diag.log"); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const bool rotated = !HoldsOpen(away + "/diag.log");
    std::remove(dir.c_str());
    ASSERT_EQ(rename(away.c_str(), dir.c_str()), 0);
    ASSERT_TRUE(rotated);

    LogEvent("kept");
    LogClose();
    EXPECT_EQ(Events(path), (std::vector<std::string>{"1 events not logged: the log file could not be opened", "kept"}));
    std::remove(path.c_str());
    std::remove((path + ".1").c_str());
    rmdir(dir.c_str());
}
#endif

}  // namespace
