// Key-scan rules of the handsets against a plain register file: scan codes outside the key
// table, the unused high bits of the register, and a failed read.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "DeviceTestSupport.h"
#include "SkypeFakes.h"
#include "SkypeNumberHook.h"
#include "Vn440Handset.h"
#include "VnIpApi.h"

namespace {


class HandsetScan : public ::testing::Test {
protected:
    void SetUp() override
    {
        FakeDriver::Get().Reset();
        SleepRecorder::Install();
        HandsetKeyScan = {0, 0};
    }
    void TearDown() override
    {
        SleepRecorder::Remove();
        DrvUnbind();
    }
    FakeDriver& F() { return FakeDriver::Get(); }
    AttachedSkype m_skype;
    SkypeNumberHook m_numberHook;
};

TEST_F(HandsetScan, ScanCodesOutsideTheTableAreIgnoredButLookedAtAgain)
{
    CVn440Handset handset;
    dialling = 0;
    F().chip[CHIP_KEY_SCAN] = 0x20;  // for example two keys held together
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(handset.PollEvent(), FALSE);
        EXPECT_EQ(handset.m_nEvent, -1);
        EXPECT_EQ(HandsetKeyScan.keyHeld, 0);
    }
    // No key, so nothing is brought forward and nobody waits under the device lock.
    const std::vector<std::string> sent = m_skype.transport.Commands();
    EXPECT_EQ(std::count(sent.begin(), sent.end(), "FOCUS"), 0);
    EXPECT_TRUE(SleepRecorder::Waits().empty());

    // The high bits of the register are not part of the scan code.
    dialling = 1;
    F().chip[CHIP_KEY_SCAN] = 0xC0 | 0x12;
    ASSERT_EQ(handset.PollEvent(), TRUE);
    EXPECT_EQ((BYTE)handset.GetKey(), PHONE_KEY_ANSWER);
    F().chip[CHIP_KEY_SCAN] = 0xFF;
    EXPECT_EQ(handset.PollEvent(), FALSE);
    EXPECT_EQ(HandsetKeyScan.keyHeld, 0);
}

TEST_F(HandsetScan, OnlyAKeyOfTheTableBringsSkypeForwardOnceBeforeItCounts)
{
    CVn440Handset handset;
    dialling = 0;
    // Failed reads (an unplugged handset, a driver that stopped answering): every poll, with no
    // number being entered.
    F().chip[CHIP_KEY_SCAN] = 0x1E;
    F().result = 0;
    for (int i = 0; i < 3; ++i) EXPECT_EQ(handset.PollEvent(), FALSE);
    EXPECT_TRUE(m_skype.transport.Commands().empty());
    EXPECT_TRUE(SleepRecorder::Waits().empty());

    // The first real key of a number: one FOCUS and its wait, then the key; held, nothing more.
    F().result = 1;
    ASSERT_EQ(handset.PollEvent(), TRUE);
    EXPECT_EQ((BYTE)handset.GetKey(), PhoneDigitKey(1));
    EXPECT_FALSE(handset.PollEvent());
    EXPECT_EQ(m_skype.transport.Commands(), std::vector<std::string>{"FOCUS"});
    EXPECT_EQ(SleepRecorder::Waits(), std::vector<unsigned>{CVn440Handset::FOCUS_WAIT_MS});
}

TEST_F(HandsetScan, AFailedReadIsNoKeyAndAnUnknownEventNoKeyCode)
{
    CVn440Handset handset;
    dialling = 1;
    F().chip[CHIP_KEY_SCAN] = 0x1E;  // key 1, but the read fails
    F().result = 0;
    EXPECT_EQ(handset.PollEvent(), FALSE);
    EXPECT_EQ(HandsetKeyScan.keyHeld, 0);
    // A failed read does not end a held key: the same press is not reported twice.
    F().result = 1;
    ASSERT_EQ(handset.PollEvent(), TRUE);
    F().result = 0;
    EXPECT_EQ(handset.PollEvent(), FALSE);
    F().result = 1;
    EXPECT_EQ(handset.PollEvent(), FALSE);
    for (int event : {-1, 16, 20, 256})
    {
        handset.m_nEvent = event;
        EXPECT_EQ(handset.GetKey(), 0) << event;
    }
}

// The hook is the application's: the handset asks it on every key and waits only after the
// hook brought the client forward; without a hook the first key counts at once.
struct RecordedHook {
    static bool underWay;
    static std::vector<std::string>& Log()
    {
        static std::vector<std::string> log;
        return log;
    }
    static bool NumberUnderWay()
    {
        Log().push_back("asked");
        return underWay;
    }
    static void BeforeFirstKey()
    {
        // The wait comes after the hook, never before it.
        Log().push_back(SleepRecorder::Waits().empty() ? "forward" : "forward after a wait");
    }
};
bool RecordedHook::underWay = false;

TEST_F(HandsetScan, TheNumberHookRunsBeforeTheWaitAndOnlyForTheFirstKey)
{
    CVn440Handset handset;
    RecordedHook::Log().clear();
    SetHandsetNumberHook({&RecordedHook::NumberUnderWay, &RecordedHook::BeforeFirstKey});
    RecordedHook::underWay = false;
    F().chip[CHIP_KEY_SCAN] = 0x1E;
    ASSERT_EQ(handset.PollEvent(), TRUE);
    EXPECT_EQ(RecordedHook::Log(), (std::vector<std::string>{"asked", "forward"}));
    EXPECT_EQ(SleepRecorder::Waits(), std::vector<unsigned>{CVn440Handset::FOCUS_WAIT_MS});

    RecordedHook::Log().clear();
    SleepRecorder::Waits().clear();
    RecordedHook::underWay = true;
    F().chip[CHIP_KEY_SCAN] = KEY_SCAN_NONE;
    EXPECT_EQ(handset.PollEvent(), FALSE);
    F().chip[CHIP_KEY_SCAN] = 0x1D;
    ASSERT_EQ(handset.PollEvent(), TRUE);
    EXPECT_EQ(RecordedHook::Log(), std::vector<std::string>{"asked"});
    EXPECT_TRUE(SleepRecorder::Waits().empty());

    // No hook, or half of one: the key counts at once and nothing is sent.
    for (HandsetNumberHook hook : {HandsetNumberHook{nullptr, nullptr},
                                   HandsetNumberHook{nullptr, &RecordedHook::BeforeFirstKey}}) {
        SetHandsetNumberHook(hook);
        RecordedHook::Log().clear();
        F().chip[CHIP_KEY_SCAN] = KEY_SCAN_NONE;
        handset.PollEvent();
        F().chip[CHIP_KEY_SCAN] = 0x1C;
        ASSERT_EQ(handset.PollEvent(), TRUE);
        EXPECT_EQ((BYTE)handset.GetKey(), PhoneDigitKey(3));
        EXPECT_TRUE(RecordedHook::Log().empty());
        EXPECT_TRUE(SleepRecorder::Waits().empty());
    }
    EXPECT_TRUE(m_skype.transport.Commands().empty());
}

}  // namespace
