// The end of the program's running copies before the setup or the uninstaller touches its files,
// against a scripted process list: copies of other sessions are found by their image file, asked
// to end, and one that stays keeps every file untouched (the "try again" code).
#include <gtest/gtest.h>

#include <algorithm>

#include "RunningCopies.h"

using namespace inst;

namespace {

// Runs EndRunningCopies and ParseEndRunning without touching real processes. A fake service keeps
// a list of processes and logs each call as text, so a case can check the exit code together with
// the exact order of find, ask and wait. Asking removes the processes that are willing to end, and
// the next find sees what is left.
const char kImage[] = "C:\\Program Files (x86)\\Desk Phone Bridge\\bin\\VnDevDemo.exe";

struct FakeProcess {
    uint32_t id;
    std::string image;
    unsigned session;
    bool endsWhenAsked;
};

// Processes of several sessions; the path comparison (case, long form) is the real service's.
class FakeProcessService : public ProcessService {
public:
    std::vector<FakeProcess> processes;
    bool askFails = false;
    std::vector<std::string> log;  // "find", "ask <ids>", "wait <ids> <ms>"

    // Ids come back in list order, which fixes the order of the numbers in the log. The session is
    // not looked at, so copies in different sessions match alike.
    std::vector<uint32_t> FindByImage(const std::string& imagePath) override
    {
        log.push_back("find");
        std::vector<uint32_t> ids;
        for (const FakeProcess& p : processes)
            if (p.image == imagePath) ids.push_back(p.id);
        return ids;
    }
    // Success means only that the request went out: a process with endsWhenAsked false stays in
    // the list although true is returned. A failed request is logged too, but removes nothing.
    bool AskToEnd(const std::vector<uint32_t>& ids) override
    {
        log.push_back("ask" + Ids(ids));
        if (askFails) return false;
        processes.erase(std::remove_if(processes.begin(), processes.end(),
                                       [&](const FakeProcess& p) {
                                           return p.endsWhenAsked && std::count(ids.begin(), ids.end(), p.id);
                                       }),
                        processes.end());
        return true;
    }
    // Takes no time, since the willing processes have already left the list when they were asked.
    void WaitEnded(const std::vector<uint32_t>& ids, uint32_t ms) override
    {
        log.push_back("wait" + Ids(ids) + " " + std::to_string(ms));
    }

private:
    // Puts a space before each id, so 10 and 11 become " 10 11" and the log reads "ask 10 11".
    static std::string Ids(const std::vector<uint32_t>& ids)
    {
        std::string text;
        for (uint32_t id : ids) text += " " + std::to_string(id);
        return text;
    }
};

}  // namespace

TEST(RunningCopies, CopiesOfEverySessionAreAskedToEndAndOneThatStaysIsTryAgain)
{
    struct Case {
        const char* name;
        std::vector<FakeProcess> processes;
        bool askFails;
        int code;
        std::vector<std::string> log;
    } cases[] = {
        {"none runs: nothing asked", {{7, "C:\\other\\VnDevDemo.exe", 1, false}}, false, kExitNoneRunning, {"find"}},
        {"copies in the services' session and two users' sessions end",
         {{10, kImage, 1, true}, {11, kImage, 2, true}, {12, "C:\\Windows\\explorer.exe", 1, false}},
         false, kExitNoneRunning, {"find", "ask 10 11", "wait 10 11 30000", "find"}},
        {"one copy will not end: try again, nothing touched",
         {{10, kImage, 1, true}, {11, kImage, 2, false}}, false, kExitStillRunning,
         {"find", "ask 10 11", "wait 10 11 30000", "find"}},
        {"the copies cannot be asked: a fresh look decides", {{10, kImage, 2, true}}, true, kExitStillRunning,
         {"find", "ask 10", "find"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeProcessService s;
        s.processes = c.processes;
        s.askFails = c.askFails;
        // In the third case the first find gives 10 and 11, asking removes 10, and the second find
        // still gives 11, hence kExitStillRunning. In the fourth the request fails, so there is no
        // wait and the second find alone decides.
        EXPECT_EQ(EndRunningCopies(s, kImage), c.code);
        EXPECT_EQ(s.log, c.log);
    }
}

TEST(RunningCopies, TheSwitchAndItsPath)
{
    struct Case {
        const char* arguments;
        bool isSwitch;
        const char* path;
    } cases[] = {
        {"/end-running \"C:\\Program Files\\x\\VnDevDemo.exe\"", true, "C:\\Program Files\\x\\VnDevDemo.exe"},
        {"  /end-running   C:\\x\\VnDevDemo.exe  ", true, "C:\\x\\VnDevDemo.exe"},
        {"/end-running", true, ""},
        {"/end-running \"\"", true, ""},
        {"/end-runningX C:\\x", false, ""},
        {"/quiet", false, ""},
        {"", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        // A marker value tells two outcomes apart: a switch without a path has to set the path to
        // empty, while other arguments must leave it as it was. "/end-runningX" belongs to the
        // second kind, as the switch has to be a whole word.
        std::string path = "unchanged";
        EXPECT_EQ(ParseEndRunning(c.arguments, &path), c.isSwitch);
        EXPECT_EQ(path, c.isSwitch ? c.path : "unchanged");
    }
}
