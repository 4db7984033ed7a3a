// The handsets' keypad model and the simulator's handset and PCI card commands.
#include "KeyScan.h"
#include "SimClock.h"
#include "SimInProcess.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace vnsim;

namespace {

// Time stands still in these tests until they move it.
class KeyScanTime : public ::testing::Test {
protected:
    void SetUp() override { SimClock::SetManual(true); }
    void TearDown() override { SimClock::SetManual(false); }
};

// The scan codes a host reads looking once every stepMs, n looks.
std::vector<int> ReadsEvery(CSimKeyScan& keys, unsigned stepMs, int n) {
    std::vector<int> out;
    for (int i = 0; i < n; ++i) {
        out.push_back(keys.Read() & CSimKeyScan::kNoKey);
        SimClock::AdvanceMs(stepMs);
    }
    return out;
}

const int X = CSimKeyScan::kNoKey;

TEST_F(KeyScanTime, ATapIsDownForItsHoldTimeThenUpAsLongBeforeTheNextTap) {
    CSimKeyScan keys;
    EXPECT_EQ(keys.Peek(), 0xFF) << "no key: scan code 0x3F with the unused lines high";
    ASSERT_TRUE(keys.Tap(0x1E));      // a person's tap: 120 ms down, 120 ms up
    ASSERT_TRUE(keys.Tap(0x1D, 40));  // a quick one
    const int k1 = 0x1E, k2 = 0x1D;
    EXPECT_EQ(ReadsEvery(keys, 20, 18),
              (std::vector<int>{k1, k1, k1, k1, k1, k1, X, X, X, X, X, X, k2, k2, X, X, X, X}));
    EXPECT_EQ(keys.Pending(), 0u);
}

TEST_F(KeyScanTime, AHostThatDoesNotLookWhileTheKeyIsDownNeverSeesIt) {
    CSimKeyScan keys;
    ASSERT_TRUE(keys.Tap(0x1E));
    SimClock::AdvanceMs(2 * CSimKeyScan::kDefaultTapMs);
    EXPECT_EQ(keys.Read() & CSimKeyScan::kNoKey, X) << "looked only after the tap was over";
    // However many looks a host takes meanwhile, they do not hold the finger down.
    ASSERT_TRUE(keys.Tap(0x1C, 10));
    EXPECT_EQ(ReadsEvery(keys, 0, 100), std::vector<int>(100, 0x1C));
    SimClock::AdvanceMs(10);
    EXPECT_EQ(keys.Read() & CSimKeyScan::kNoKey, X);
}

TEST_F(KeyScanTime, AHeldKeyStaysDownUntilReleasedAndQueuedTapsWaitBehindIt) {
    CSimKeyScan keys;
    ASSERT_TRUE(keys.Down(0x12));
    ASSERT_TRUE(keys.Tap(0x10));
    EXPECT_EQ(ReadsEvery(keys, 100, 50), std::vector<int>(50, 0x12));
    keys.Up();
    EXPECT_EQ(ReadsEvery(keys, 60, 8), (std::vector<int>{X, X, 0x10, 0x10, X, X, X, X}));
    keys.Up();  // nothing held: nothing changes
    EXPECT_EQ(ReadsEvery(keys, 0, 1), std::vector<int>{X});

    // Pressed and released with no time between: no look can see it.
    keys.Down(0x35);
    keys.Up();
    EXPECT_EQ(ReadsEvery(keys, 10, 4), (std::vector<int>{X, X, X, X}));
}

TEST_F(KeyScanTime, TheLastKeyDownIsTimedFromWhenTheFingerPressedNotWhenAHostLooked) {
    CSimKeyScan keys;
    EXPECT_EQ(keys.LastDownUs(), 0u);
    const uint64_t t0 = SimClock::NowUs();
    ASSERT_TRUE(keys.Tap(0x1E));
    ASSERT_TRUE(keys.Tap(0x1D, 40));
    EXPECT_EQ(keys.LastDownUs(), t0);
    SimClock::AdvanceMs(1000);  // nobody looked while either was down
    EXPECT_EQ(keys.LastDownUs(), t0 + 240000) << "the second went down after the first's 120 ms down and 120 ms up";
    ASSERT_TRUE(keys.Down(0x12));
    EXPECT_EQ(keys.LastDownUs(), t0 + 1000000);
}

TEST(KeyScan, NamesAndAFullQueue) {
    struct { const char* name; int code; } names[] = {
        {"0", 0x1F}, {"9", 0x16}, {"star", 0x15}, {"delete", 0x14}, {"hash", 0x13}, {"answer", 0x12},
        {"enter", 0x11}, {"hangup", 0x10}, {"skype", 0x35}, {"up", 0x30}, {"down", 0x31},
        {"10", -1}, {"", -1}, {"ANSWER", -1}, {"*", -1},
    };
    for (auto& n : names) EXPECT_EQ(CSimKeyScan::CodeOf(n.name), n.code) << n.name;
    CSimKeyScan keys;
    int taps = 0;
    while (keys.Tap(0x1F)) ++taps;
    EXPECT_EQ(taps, CSimKeyScan::kMaxQueued / 2);
    EXPECT_FALSE(keys.Down(0x1F));
}

TEST_F(KeyScanTime, HandsetAndCardCommands) {
    SimReset();
    ASSERT_TRUE(SimCommandOk("plug 0x9310"));
    std::string reply;
    EXPECT_TRUE(SimCommandOk("key answer"));
    EXPECT_TRUE(SimCommandOk("key 1 400")) << "a tap held for 400 ms";
    EXPECT_TRUE(SimCommandOk("keydown 5"));
    EXPECT_TRUE(SimCommandOk("keyup"));
    for (const char* bad : {"key", "key 12", "key answer now", "key 1 0", "key 1 60001", "key 1 5 5", "keydown",
                            "keydown 5 100", "keyup 5"}) {
        EXPECT_FALSE(SimCommandOk(bad, &reply)) << bad;
        EXPECT_NE(reply.find("usage"), std::string::npos) << bad;
    }
    EXPECT_FALSE(SimCommandOk("hwid x")) << "a handset has no hardware ID";
    EXPECT_FALSE(SimCommandOk("hook off")) << "nor a hook switch";
    EXPECT_NE(SimCommand("state").find("\"keypad\":{\"scan\":18,\"pending\":6,"), std::string::npos);
    // The sounder on 0x1A: the handset's ring value and the bridge's ring pattern both sound it.
    for (const char* value : {"0x03", "0x09"}) {
        SimCommand(std::string("set chip 0x1A ") + value);
        EXPECT_NE(SimCommand("state").find("\"ringer\":true"), std::string::npos) << value;
    }
    SimCommand("set chip 0x1A 0x01");
    EXPECT_NE(SimCommand("state").find("\"ringer\":false"), std::string::npos);

    ASSERT_TRUE(SimCommandOk("plug 1"));
    EXPECT_FALSE(SimCommandOk("key 1")) << "the PCI card has no keypad";
    EXPECT_FALSE(SimCommandOk("hwid " + std::string(257, 'x'), &reply));
    EXPECT_FALSE(SimCommandOk("hwid"));
    EXPECT_FALSE(SimCommandOk("hwid a b"));
    EXPECT_TRUE(SimCommandOk("hwid " + std::string(256, 'x'))) << "as long as the program's buffer";
    EXPECT_NE(SimCommand("state").find("\"hwid\":\"" + std::string(256, 'x') + "\""), std::string::npos);
    EXPECT_NE(SimCommand("state").find("\"echo\":false,\"gain\":false"), std::string::npos);
}

}  // namespace
