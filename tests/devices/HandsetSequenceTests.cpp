// Key-scan rules of the handsets against a plain register file: scan codes outside the key
// table, the unused high bits of the register, and a failed read.
#include <gtest/gtest.h>

#include "DeviceTestSupport.h"
#include "SkypeLink.h"
#include "Vn440Handset.h"
#include "VnIpApi.h"

namespace {

struct CountingSkype : ISkypeTransport {
    int focus = 0;
    UINT RegisterMessage(const char*) override { return 0xC100; }
    void Broadcast(UINT, WPARAM, LPARAM) override {}
    LONG_PTR SendCopyData(HWND, WPARAM, UINT_PTR, DWORD, const void* data) override
    {
        focus += std::string(static_cast<const char*>(data)) == "FOCUS";
        return 1;
    }
};

class HandsetScan : public ::testing::Test {
protected:
    void SetUp() override
    {
        FakeDriver::Get().Reset();
        SleepRecorder::Install();
        HandsetKeyScan = {0, 0};
        SkypeResetState();
        SkypeSetTransport(&m_skype);
        SkypeLink.apiWindow = reinterpret_cast<HWND>(0x99);
        SkypeLink.linkUp = 1;
    }
    void TearDown() override
    {
        SkypeSetTransport(nullptr);
        SkypeResetState();
        SleepRecorder::Remove();
        DrvUnbind();
    }
    FakeDriver& F() { return FakeDriver::Get(); }
    CountingSkype m_skype;
};

TEST_F(HandsetScan, ScanCodesOutsideTheTableAreIgnoredButLookedAtAgain)
{
    CVn440Handset handset;
    F().chip[CHIP_KEY_SCAN] = 0x20;
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(handset.PollEvent(), FALSE);
        EXPECT_EQ(handset.m_nEvent, -1);
        EXPECT_EQ(HandsetKeyScan.keyHeld, 0);
    }
    // Not a key, so not held: each poll while no number is entered brings Skype forward again.
    EXPECT_EQ(m_skype.focus, 3);

    // The high bits of the register are not part of the scan code.
    dialling = 1;
    F().chip[CHIP_KEY_SCAN] = 0xC0 | 0x12;
    ASSERT_EQ(handset.PollEvent(), TRUE);
    EXPECT_EQ((BYTE)handset.GetKey(), PHONE_KEY_ANSWER);
    F().chip[CHIP_KEY_SCAN] = 0xFF;
    EXPECT_EQ(handset.PollEvent(), FALSE);
    EXPECT_EQ(HandsetKeyScan.keyHeld, 0);
}

TEST_F(HandsetScan, AFailedReadIsNoKeyAndAnUnknownEventNoKeyCode)
{
    CVn440Handset handset;
    dialling = 1;
    F().chip[CHIP_KEY_SCAN] = 0x1E;  // key 1, but the read fails
    F().result = 0;
    EXPECT_EQ(handset.PollEvent(), FALSE);
    EXPECT_EQ(HandsetKeyScan.keyHeld, 0);
    for (int event : {-1, 16, 20, 256})
    {
        handset.m_nEvent = event;
        EXPECT_EQ(handset.GetKey(), 0) << event;
    }
}

}  // namespace
