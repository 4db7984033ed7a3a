// The PCI card against the in-process simulator (events, ring, tones, echo canceller and gain
// control as the card holds them) and against a plain register file (a failed op 51).
#include <cstring>
#include <string>

#include "SimDeviceFixture.h"
#include "Vn210Phone.h"

namespace {

unsigned Direct(int n) { return Reg("direct", n); }

std::string State(const char* key)
{
    std::string s = SimCommand("state");
    std::string k = std::string("\"") + key + "\":";
    size_t at = s.find(k);
    if (at == std::string::npos) return "";
    at += k.size();
    size_t end = s.find_first_of(",}", at);
    return s.substr(at, end - at);
}

class Vn210OnSim : public SimDeviceTest {
protected:
    void SetUp() override
    {
        SimDeviceTest::SetUp();
        Plug("1");
    }
};

TEST_F(Vn210OnSim, DigitsAndHookChangesBecomeKeyCodes)
{
    CVn210Phone card;
    ASSERT_EQ(card.Open(), TRUE);
    EXPECT_EQ(Direct(22), 3u);
    EXPECT_EQ(card.PollEvent(), FALSE) << "no event pending";
    EXPECT_EQ(card.m_nEvent, -1);

    struct {
        const char* command;
        int event;
        int code;
    } steps[] = {
        {"hook off", 257, 0x8E}, {"dtmf 1", 1, 0x31}, {"dtmf 9", 9, 0x39}, {"dtmf 0", 10, 0x30},
        {"dtmf *", 11, 0x6A},    {"dtmf #", 12, 0x88}, {"hook on", 256, 0x8F},
    };
    for (auto& s : steps) {
        SCOPED_TRACE(s.command);
        ASSERT_TRUE(SimCommandOk(s.command));
        ASSERT_EQ(card.PlayTone(0, TRUE), TRUE);  // a tone left on: hook changes must stop it
        ASSERT_EQ(card.PollEvent(), TRUE);
        EXPECT_EQ(card.m_nEvent, s.event);
        EXPECT_EQ((BYTE)card.GetKey(), s.code);
        if (s.event >= 256) {
            EXPECT_EQ(Direct(32), 0u);
            EXPECT_EQ(Direct(33), 0u);
        }
        EXPECT_EQ(card.PollEvent(), FALSE);
    }
    EXPECT_EQ(card.IsOffHook(), FALSE);
    SimCommand("hook off");
    EXPECT_EQ(card.IsOffHook(), TRUE);
    EXPECT_EQ(card.HasOwnKeyTones(), TRUE);
    EXPECT_EQ(card.NeedsEventThread(), TRUE);
}

TEST_F(Vn210OnSim, RingDrivesTheLinefeed)
{
    CVn210Phone card;
    card.Open();
    EXPECT_EQ(card.Ring(TRUE), TRUE);
    EXPECT_EQ(Direct(64), 0x44u);
    EXPECT_EQ(State("ringer"), "true");
    EXPECT_EQ(card.Ring(FALSE), TRUE);
    EXPECT_EQ(Direct(64), 0x11u);
    EXPECT_EQ(State("ringer"), "false");
}

TEST_F(Vn210OnSim, TonesCountTheirCadenceInWholeEighthsOfASecond)
{
    CVn210Phone card;
    ASSERT_EQ(card.PlayTone(0, TRUE), TRUE);  // dial tone: 8 s on
    EXPECT_EQ(Direct(36), 0x00u);
    EXPECT_EQ(Direct(37), 0xFAu);
    EXPECT_EQ(Direct(38), 0x00u);
    EXPECT_EQ(Direct(39), 0x00u);
    EXPECT_EQ(Direct(32), 0x9Fu);
    EXPECT_EQ(Direct(33), 0x9Fu);
    std::string tone = SimCommand("state");
    EXPECT_NE(tone.find("\"f1\":350"), std::string::npos) << tone;
    EXPECT_NE(tone.find("\"f2\":440"), std::string::npos) << tone;

    ASSERT_EQ(card.PlayTone(5, TRUE), TRUE);  // 0.3 s on, 0.2 s off: 2000 and 1000 ticks
    EXPECT_EQ(Direct(36) | Direct(37) << 8, 2000u);
    EXPECT_EQ(Direct(38) | Direct(39) << 8, 1000u);

    ASSERT_EQ(card.PlayTone(6, TRUE), TRUE);  // DTMF 0: 0.1 s is less than one eighth
    EXPECT_EQ(Direct(36) | Direct(37) << 8, 0u);
    EXPECT_EQ(Direct(32), 0x9Fu);
    EXPECT_EQ(Direct(33), 0x97u);

    EXPECT_EQ(card.PlayTone(22, TRUE), FALSE);
    EXPECT_EQ(card.PlayTone(-1, TRUE), FALSE);
    for (int type : {0, 99, -5}) {
        card.PlayTone(1, TRUE);
        EXPECT_EQ(card.PlayTone(type, FALSE), TRUE);
        EXPECT_EQ(Direct(32), 0u);
        EXPECT_EQ(Direct(33), 0u);
    }
}

TEST_F(Vn210OnSim, EchoCancellerAndGainControlReachTheCard)
{
    CVn210Phone card;
    EXPECT_EQ(card.EnableEchoCanceller(TRUE), TRUE);
    EXPECT_EQ(card.EnableGainControl(TRUE), TRUE);
    EXPECT_EQ(State("echo"), "true");
    EXPECT_EQ(State("gain"), "true");
    EXPECT_EQ(card.ResetEchoCanceller(), TRUE);
    EXPECT_EQ(State("echo_resets"), "1");
    EXPECT_EQ(card.EnableEchoCanceller(FALSE), TRUE);
    EXPECT_EQ(card.EnableGainControl(FALSE), TRUE);
    EXPECT_EQ(State("echo"), "false");
    EXPECT_EQ(State("gain"), "false");
}

TEST_F(Vn210OnSim, OnlyAnIdNamingSubsystem0003OffersTheEchoControls)
{
    struct {
        const char* id;
        BOOL expected;
    } cases[] = {
        {"PCI\\VEN_0B5E&DEV_0210&SUBSYS_00030B5E&REV_01", TRUE},
        {"SUBSYS_0003", TRUE},
        {"pci\\ven_0b5e&dev_0210&subsys_00030b5e", FALSE},
        {"PCI\\VEN_0B5E&DEV_0210&SUBSYS_00040B5E&REV_01", FALSE},
        {"SUBSYS_000", FALSE},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.id);
        ASSERT_TRUE(SimCommandOk(std::string("hwid ") + c.id));
        CVn210Phone card;
        EXPECT_EQ(card.HasEchoControls(), c.expected);
    }
    // As the card's driver does, an ID as long as the buffer fills it with no terminator: the
    // card keeps the first 255 characters and looks only at those.
    const struct {
        std::string id;
        BOOL expected;
    } full[] = {
        {std::string(245, 'x') + "SUBSYS_0003", FALSE},        // its last character is cut
        {std::string(244, 'x') + "SUBSYS_0003" + "y", TRUE},
    };
    for (auto& c : full) {
        ASSERT_EQ(c.id.size(), 256u);
        ASSERT_TRUE(SimCommandOk("hwid " + c.id));
        CVn210Phone card;
        EXPECT_EQ(card.HasEchoControls(), c.expected) << c.id;
    }
    // A smaller buffer gets as much of the ID as fits, unterminated.
    char small[9];
    std::memset(small, '-', sizeof small);
    CVn210Phone card;
    ASSERT_EQ(card.GetHardwareId(small, 8), TRUE);
    EXPECT_EQ(std::string(small, 9), std::string(244, 'x').substr(0, 8) + "-");
}

TEST(Vn210Failures, AFailedIdReadLeavesTheEchoControlsOff)
{
    FakeDriver::Get().Reset();
    FakeDriver::Get().hook = [](FakeCall& call) {
        if (call.op != VNOP_GET_HARDWARE_ID) return false;
        // The library filled the buffer but reported failure.
        strcpy(reinterpret_cast<char*>(call.p2), "SUBSYS_0003");
        call.result = 0;
        return true;
    };
    CVn210Phone card;
    EXPECT_EQ(card.HasEchoControls(), FALSE);

    // A reply that fills the whole buffer without a terminator is cut at the buffer's end, not
    // searched beyond it.
    FakeDriver::Get().hook = [](FakeCall& call) {
        if (call.op != VNOP_GET_HARDWARE_ID) return false;
        memset(reinterpret_cast<char*>(call.p2), 'x', (size_t)call.p1);
        memcpy(reinterpret_cast<char*>(call.p2) + call.p1 - 6, "SUBSYS", 6);
        call.result = 1;
        return true;
    };
    CVn210Phone unterminated;
    EXPECT_EQ(unterminated.HasEchoControls(), FALSE);
    FakeDriver::Get().hook = nullptr;
    // A failed event read is no event.
    FakeDriver::Get().result = 0;
    EXPECT_EQ(card.PollEvent(), FALSE);
    EXPECT_EQ(card.m_nEvent, -1);
    DrvUnbind();
}

}  // namespace
