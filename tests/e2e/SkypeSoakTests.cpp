// The program with a phone attached under a long seeded chaos stream from the Skype stand-in,
// broken into rounds between which the stand-in restarts (its process ended at once, a new one
// started) or its user logs out and in: afterwards the program is alive, answers the quit
// request, and its buzzer and saved call agree with the last stand-in's own call states.
// Prints the notifications handled per second, the restarts and log-outs, the peak memory of
// the program and the machine's load average (figures, not assertions: the machines are
// shared).
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "SkypeFixture.h"

#include <psapi.h>

using namespace e2e;

namespace {

enum { KEY_ANSWER = 138, KEY_HANG_UP = 164 };

const unsigned kSeed = 20121215;
const unsigned kNotifications = 20000;
const unsigned kRounds = 6;  // restarts and log-outs take turns between the rounds

struct SimCall {
    std::string id, status;
    bool incoming;
};

// The calls of the stand-in's state.
std::vector<SimCall> Calls(const std::string& state)
{
    std::vector<SimCall> calls;
    std::string list = JsonField(state, "calls");
    for (size_t at = 0; (at = list.find("{\"id\":", at)) != std::string::npos; ++at) {
        std::string one = list.substr(at, list.find('}', at) - at + 1);
        std::string status = JsonField(one, "status");
        calls.push_back({JsonField(one, "id"), status.substr(1, status.size() - 2), JsonField(one, "incoming") == "true"});
    }
    return calls;
}

bool IsFinal(const std::string& s)
{
    return s == "FINISHED" || s == "MISSED" || s == "REFUSED" || s == "BUSY" || s == "FAILED" || s == "CANCELLED";
}

// The call id of the first "SET CALL <id> STATUS <status>" in a transcript, or "".
std::string SetCallId(const std::string& transcript, const std::string& status)
{
    size_t at = transcript.find(" SET CALL ");
    if (at == std::string::npos) return "";
    at += 10;
    size_t end = transcript.find(' ', at);
    if (transcript.compare(end, 8 + status.size(), " STATUS " + status) != 0) return "?";
    return transcript.substr(at, end - at);
}

using SkypeSoakTest = SkypeAppTest;

TEST_F(SkypeSoakTest, ChaosStreamLeavesTheProgramAliveAndInStepWithSkype)
{
    StartSkype();
    StartWithPhone();
    ASSERT_TRUE(Attached());
    Skype("friends alice=ONLINE bob=OFFLINE carol=AWAY dave=ONLINE");

    ULONGLONG start = GetTickCount64();
    std::string state;
    unsigned restarts = 0, logouts = 0;
    for (unsigned round = 0; round < kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        ASSERT_EQ(Skype("chaos " + std::to_string(kSeed + round) + " " + std::to_string(kNotifications / kRounds)), "");
        ASSERT_TRUE(WaitUntil([&] {
            state = Skype("state");
            return JsonField(state, "chaos_left") == "0" && JsonField(state, "queued") == JsonField(state, "delivered");
        }, 480000, 250)) << "the stream was not delivered: " << JsonField(state, "chaos_left") << " left";
        if (round + 1 == kRounds) break;
        // Calls are live or ringing as the client goes away.
        if (round % 2 == 0) {
            RestartSkype();
            ++restarts;
        } else {
            LogOutAndIn();
            ++logouts;
        }
        ASSERT_TRUE(WaitUntil([&] {
            state = Skype("state");
            return JsonField(state, "queued") == JsonField(state, "delivered");
        }, 5000)) << "the announcement has gone out";
        DiscoveryTick();
        ASSERT_TRUE(Attached()) << "attached again after the " << (round % 2 == 0 ? "restart" : "log-out");
    }
    double seconds = (GetTickCount64() - start) / 1000.0;

    DWORD_PTR ignored = 0;
    ASSERT_TRUE(SendMessageTimeoutA(m_dialog, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 5000, &ignored)) << "the program hangs";
    ASSERT_TRUE(m_app.Running());
    ASSERT_EQ(SkypeState("attached"), "true");
    PROCESS_MEMORY_COUNTERS memory = {};
    memory.cb = sizeof memory;
    GetProcessMemoryInfo(m_app.Handle(), &memory, sizeof memory);
    printf("[ figures  ] %u notifications in %.1f s: %.0f per second handled, with %u restarts and %u log-outs; "
           "peak working set %.1f MB, peak private bytes %.1f MB; load average %s\n",
           kNotifications, seconds, kNotifications / seconds, restarts, logouts, memory.PeakWorkingSetSize / 1048576.0,
           memory.PeakPagefileUsage / 1048576.0, LoadAverage().c_str());
    state = Skype("state");

    // The buzzer sounds exactly when an incoming call rings.
    std::vector<SimCall> calls = Calls(state);
    std::vector<std::string> ringing, live;
    for (const SimCall& c : calls) {
        if (c.incoming && c.status == "RINGING") ringing.push_back(c.id);
        if (!IsFinal(c.status)) live.push_back(c.id);
    }
    std::string summary;
    for (const SimCall& c : calls)
        if (!IsFinal(c.status)) summary += " " + c.id + (c.incoming ? " in " : " out ") + c.status;
    SCOPED_TRACE("live calls:" + summary);
    EXPECT_TRUE(WaitUntil([&] { return Buzzing() == !ringing.empty(); }, 3000))
        << "buzzer " << (Buzzing() ? "on" : "off") << " with " << ringing.size() << " incoming call(s) ringing";

    // The saved call is a live one: the answer key takes a ringing call, the hang-up key ends a
    // live one, and with none left it sends nothing.
    Skype("transcript --clear");
    const bool answering = !ringing.empty();
    Key(answering ? KEY_ANSWER : KEY_HANG_UP);
    const char* status = answering ? "INPROGRESS" : "FINISHED";
    const std::vector<std::string>& expected = answering ? ringing : live;
    if (expected.empty()) {
        Sleep(1000);
        EXPECT_EQ(SetCallId(Transcript(), status), "") << "no call is left to hang up";
    } else {
        std::string id;
        EXPECT_TRUE(WaitUntil([&] { return !(id = SetCallId(Transcript(), status)).empty(); }, 5000));
        EXPECT_TRUE(std::find(expected.begin(), expected.end(), id) != expected.end())
            << "the " << (answering ? "answer" : "hang-up") << " key acted on call '" << id << "'";
    }

    EXPECT_TRUE(QuitApp(10000)) << "the quit request is answered";
}

}  // namespace
