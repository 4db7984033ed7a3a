// The handsets' keypad model and the simulator's handset and PCI card commands.
#include "KeyScan.h"
#include "SimInProcess.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace vnsim;

namespace {

// The scan codes the host reads, n reads.
std::vector<int> Reads(CSimKeyScan& keys, int n) {
    std::vector<int> out;
    for (int i = 0; i < n; ++i) out.push_back(keys.Read() & CSimKeyScan::kNoKey);
    return out;
}

const int X = CSimKeyScan::kNoKey;

TEST(KeyScan, ATapIsDownForSomeScansThenUpBeforeTheNextTap) {
    CSimKeyScan keys;
    EXPECT_EQ(keys.Peek(), 0xFF) << "no key: scan code 0x3F with the unused lines high";
    ASSERT_TRUE(keys.Tap(0x1E));
    ASSERT_TRUE(keys.Tap(0x1E));
    EXPECT_EQ(Reads(keys, 12), (std::vector<int>{0x1E, 0x1E, 0x1E, X, X, 0x1E, 0x1E, 0x1E, X, X, X, X}));
    EXPECT_EQ(keys.Pending(), 0u);
}

TEST(KeyScan, AHeldKeyStaysDownUntilReleasedAndQueuedTapsWaitBehindIt) {
    CSimKeyScan keys;
    ASSERT_TRUE(keys.Down(0x12));
    ASSERT_TRUE(keys.Tap(0x10));
    EXPECT_EQ(Reads(keys, 50), std::vector<int>(50, 0x12));
    keys.Up();
    EXPECT_EQ(Reads(keys, 9), (std::vector<int>{0x12, X, X, 0x10, 0x10, 0x10, X, X, X}));
    keys.Up();  // nothing held: nothing changes
    EXPECT_EQ(Reads(keys, 1), std::vector<int>{X});

    // Pressed and released before any scan: still seen down once.
    keys.Down(0x35);
    keys.Up();
    EXPECT_EQ(Reads(keys, 4), (std::vector<int>{0x35, X, X, X}));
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

TEST(SimHandsetCommands, KeysRingerAndTheCardsCommands) {
    SimReset();
    ASSERT_TRUE(SimCommandOk("plug 0x9310"));
    std::string reply;
    EXPECT_TRUE(SimCommandOk("key answer"));
    EXPECT_TRUE(SimCommandOk("keydown 5"));
    EXPECT_TRUE(SimCommandOk("keyup"));
    for (const char* bad : {"key", "key 12", "key answer now", "keydown", "keyup 5"}) {
        EXPECT_FALSE(SimCommandOk(bad, &reply)) << bad;
        EXPECT_NE(reply.find("usage"), std::string::npos) << bad;
    }
    EXPECT_FALSE(SimCommandOk("hwid x")) << "a handset has no hardware ID";
    EXPECT_FALSE(SimCommandOk("hook off")) << "nor a hook switch";
    EXPECT_NE(SimCommand("state").find("\"keypad\":{\"scan\":18,\"pending\":4,"), std::string::npos);
    // The sounder on 0x1A: the handset's ring value and the bridge's ring pattern both sound it.
    for (const char* value : {"0x03", "0x09"}) {
        SimCommand(std::string("set chip 0x1A ") + value);
        EXPECT_NE(SimCommand("state").find("\"ringer\":true"), std::string::npos) << value;
    }
    SimCommand("set chip 0x1A 0x01");
    EXPECT_NE(SimCommand("state").find("\"ringer\":false"), std::string::npos);

    ASSERT_TRUE(SimCommandOk("plug 1"));
    EXPECT_FALSE(SimCommandOk("key 1")) << "the PCI card has no keypad";
    EXPECT_FALSE(SimCommandOk("hwid " + std::string(256, 'x'), &reply));
    EXPECT_FALSE(SimCommandOk("hwid"));
    EXPECT_FALSE(SimCommandOk("hwid a b"));
    EXPECT_TRUE(SimCommandOk("hwid " + std::string(255, 'x')));
    EXPECT_NE(SimCommand("state").find("\"hwid\":\"" + std::string(255, 'x') + "\""), std::string::npos);
    EXPECT_NE(SimCommand("state").find("\"echo\":false,\"gain\":false"), std::string::npos);
}

}  // namespace
