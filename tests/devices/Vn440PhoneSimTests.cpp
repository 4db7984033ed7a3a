// The first-generation USB phone against the in-process hardware simulator: what the line
// circuit and the chip hold after each operation, and what the user sees happen.
#include <gtest/gtest.h>

#include <string>

#include "SimDeviceFixture.h"
#include "SlicRegisters.h"
#include "Vn440Phone.h"
#include "VnIpApi.h"

namespace {

bool StateHas(const std::string& fragment) { return SimCommand("state").find(fragment) != std::string::npos; }

class Vn440PhoneOnSim : public SimDeviceTest {};

TEST_F(Vn440PhoneOnSim, OpenLeavesTheLineCircuitActiveWithItsInterruptsAndPinsSet)
{
    struct {
        const char* pid;
        int echoCanceller;
        unsigned pcmMode;
    } models[] = {{"0x651C", 0, 0x2A}, {"0x651E", 0, 0x2A}, {"0x645D", 1, 0x28}};
    for (auto& m : models) {
        SCOPED_TRACE(m.pid);
        SimReset();
        Plug(m.pid);
        CVn440Phone phone(m.echoCanceller);
        for (int pass = 0; pass < 2; ++pass) {  // the second open is the one after a resume
            EXPECT_EQ(phone.Open(), TRUE);
            EXPECT_EQ(Reg("direct", 64), 0x11u);
            EXPECT_EQ(Reg("direct", 21), 0x00u);
            EXPECT_EQ(Reg("direct", 22), 0x03u);
            EXPECT_EQ(Reg("direct", 23), 0x01u);
            EXPECT_EQ(Reg("direct", 8), 0x00u);
            EXPECT_EQ(Reg("direct", 1), m.pcmMode);
            EXPECT_EQ(Reg("chip", 0x12) & 0x18u, 0x18u);
            EXPECT_EQ(Reg("chip", 0x13) & 0x18u, 0x18u);
            EXPECT_EQ(Reg("indirect", 20), 0x7EF0u);  // RING_OSC of the start values
        }
        EXPECT_TRUE(StateHas("\"rejected_requests\":0"));
    }
}

TEST_F(Vn440PhoneOnSim, AnIdlePollReadsThreeRegistersAndReportsNothing)
{
    Plug("0x651C");
    CVn440Phone phone(0);
    phone.Open();
    ClearCalls();
    phone.m_nEvent = 12;
    EXPECT_EQ(phone.PollEvent(), FALSE);
    EXPECT_EQ(phone.m_nEvent, -1);
    std::vector<FakeCall> calls = Calls();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].op, VNOP_READ_DIRECT);
    EXPECT_EQ(calls[0].p1, 8);
    EXPECT_EQ(calls[1].op, VNOP_READ_DIRECT);
    EXPECT_EQ(calls[1].p1, 64);
    EXPECT_EQ(calls[2].op, VNOP_VENDOR_REQUEST);
    EXPECT_EQ(calls[2].setup.index, CHIP_GPIO_DATA);
    EXPECT_TRUE(SleepRecorder::Waits().empty());
}

TEST_F(Vn440PhoneOnSim, LiftingTheHandsetWhileRingingStopsTheRingBeforeReportingOffHook)
{
    Plug("0x651C");
    CVn440Phone phone(0);
    phone.Open();
    ASSERT_EQ(phone.Ring(TRUE), TRUE);
    EXPECT_EQ(Reg("direct", 64), 0x44u);
    EXPECT_TRUE(StateHas("\"ringing\":true"));

    ASSERT_TRUE(SimCommandOk("hook off"));
    ClearCalls();
    ASSERT_EQ(phone.PollEvent(), TRUE);
    EXPECT_EQ(phone.m_nEvent, 257);
    EXPECT_TRUE(StateHas("\"ringing\":false"));
    // The ring is stopped before the interrupt is cleared and the hook state is read.
    std::vector<FakeCall> calls = Calls();
    int ringOff = FindCall(calls, [](const FakeCall& c) { return c.IsDirectWrite(64) && c.p2 == 0x11; });
    int clear = FindCall(calls, [](const FakeCall& c) { return c.IsDirectWrite(19); });
    int hookRead = FindCall(calls, [](const FakeCall& c) { return c.op == VNOP_READ_DIRECT && c.p1 == 68; });
    ASSERT_GE(ringOff, 0);
    EXPECT_LT(ringOff, clear);
    EXPECT_LT(clear, hookRead);
    EXPECT_EQ(SleepRecorder::Waits(), std::vector<unsigned>{50});
    EXPECT_EQ((BYTE)phone.GetKey(), 142);
    EXPECT_EQ(phone.PollEvent(), FALSE);  // the interrupt was cleared

    ASSERT_TRUE(SimCommandOk("hook on"));
    ASSERT_EQ(phone.PollEvent(), TRUE);
    EXPECT_EQ(phone.m_nEvent, 256);
    EXPECT_EQ((BYTE)phone.GetKey(), 143);
    EXPECT_EQ(phone.IsOffHook(), FALSE);
}

TEST_F(Vn440PhoneOnSim, DialledKeysBecomeEventsAndKeyCodes)
{
    struct {
        const char* key;
        int event;
        BYTE code;
    } keys[] = {
        {"0", 0, 48},  {"1", 1, 49},   {"5", 5, 53},   {"9", 9, 57},    {"D", 0, 48},
        {"A", 13, 0},  {"B", 14, 0},   {"C", 15, 0},   {"*", 11, 106},  {"#", 12, 136},
    };
    Plug("0x651C");
    CVn440Phone phone(0);
    phone.Open();
    ASSERT_TRUE(SimCommandOk("hook off"));
    ASSERT_EQ(phone.PollEvent(), TRUE);
    ASSERT_EQ(phone.m_nEvent, 257);
    phone.PlayTone(TONE_DIAL, TRUE);
    for (auto& k : keys) {
        SCOPED_TRACE(k.key);
        ASSERT_TRUE(SimCommandOk(std::string("dtmf ") + k.key));
        ASSERT_EQ(phone.PollEvent(), TRUE);
        EXPECT_EQ(phone.m_nEvent, k.event);
        EXPECT_EQ((BYTE)phone.GetKey(), k.code);
        EXPECT_TRUE(StateHas("\"tone\":{\"on\":false")) << "a key stops the tone";
        EXPECT_EQ(phone.PollEvent(), FALSE);
    }
    EXPECT_TRUE(SleepRecorder::Waits().size() == 1u);  // only the hook event waited
}

TEST_F(Vn440PhoneOnSim, AGlitchedLineCircuitIsReopenedButATransientReadingIsNot)
{
    Plug("0x651C");
    CVn440Phone phone(0);
    phone.Open();

    // A real glitch: the line circuit falls back to its reset values and stays there.
    ASSERT_TRUE(SimCommandOk("glitch"));
    EXPECT_EQ(Reg("direct", 64), 0x00u);
    ClearCalls();
    phone.PollEvent();
    std::vector<FakeCall> calls = Calls();
    EXPECT_EQ(SleepRecorder::Waits(), std::vector<unsigned>{50});
    // read 8 and 64, wait, read both again, then the open sequence
    ASSERT_GE(calls.size(), 5u);
    EXPECT_EQ(calls[2].op, VNOP_READ_DIRECT);
    EXPECT_EQ(calls[2].p1, 8);
    EXPECT_EQ(calls[3].p1, 64);
    EXPECT_TRUE(calls[4].IsChipWrite(CHIP_GPIO_DATA));
    EXPECT_GE(FindCall(calls, [](const FakeCall& c) { return c.IsChipWrite(CHIP_CONTROL); }), 0);
    EXPECT_EQ(Reg("direct", 64), 0x11u);
    EXPECT_EQ(Reg("direct", 22), 0x03u);

    // A passing reading: register 8 shows its reset value, but has recovered after 50 ms.
    SleepRecorder::Waits().clear();
    ASSERT_TRUE(SimCommandOk("set direct 8 0x02"));
    SleepRecorder::OnWait() = [](unsigned) { SimCommand("set direct 8 0x00"); };
    ClearCalls();
    EXPECT_EQ(phone.PollEvent(), FALSE);
    EXPECT_EQ(SleepRecorder::Waits(), std::vector<unsigned>{50});
    calls = Calls();
    EXPECT_EQ(FindCall(calls, IsWriteCall), -1) << "no re-open";
    EXPECT_EQ(calls.size(), 5u);  // 8, 64, (wait) 8, 64, chip 0x12
}

TEST_F(Vn440PhoneOnSim, PlayToneProgramsTheOscillatorsTheSimulatorHears)
{
    Plug("0x651C");
    CVn440Phone phone(0);
    phone.Open();
    ASSERT_EQ(phone.PlayTone(TONE_DIAL, TRUE), TRUE);
    EXPECT_EQ(Reg("indirect", 13), 0x7B31u);
    EXPECT_EQ(Reg("indirect", 14), 0x0236u);
    EXPECT_EQ(Reg("direct", 36), 0x00u);
    EXPECT_EQ(Reg("direct", 37), 0xFAu);
    EXPECT_EQ(Reg("direct", 32), 0x9Fu);
    EXPECT_EQ(Reg("direct", 33), 0x9Fu);
    EXPECT_TRUE(StateHas("\"tone\":{\"on\":true,\"f1\":350,\"f2\":440"));

    ASSERT_EQ(phone.PlayTone(TONE_DTMF_FIRST + 3, TRUE), TRUE);  // DTMF 3
    EXPECT_TRUE(StateHas("\"f1\":697,\"f2\":1477"));
    EXPECT_EQ(Reg("direct", 32), 0x97u);
}

// Each tone by its meaning sounds as a desk phone's does (the simulator decodes the oscillators).
TEST_F(Vn440PhoneOnSim, EachTelephoneToneSoundsAsItsMeaningDoes)
{
    Plug("0x651C");
    CVn440Phone phone(0);
    phone.Open();
    const struct {
        TelephoneTone tone;
        const char* heard;
    } cases[] = {
        {TelephoneTone::Dial, "\"f1\":350,\"f2\":440"},
        {TelephoneTone::Busy, "\"f1\":480,\"f2\":620,\"on_s\":0.5,\"off_s\":0.5"},
        {TelephoneTone::Ringback, "\"f1\":440,\"f2\":480,\"on_s\":2,\"off_s\":4"},
        {TelephoneTone::Congestion, "\"f1\":480,\"f2\":620,\"on_s\":0.25,\"off_s\":0.25"},
        {TelephoneTone::CallWaiting, "\"f1\":440,\"f2\":480"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.tone));
        ASSERT_EQ(phone.PlayTone(ToneTableEntry(c.tone), TRUE), TRUE);
        EXPECT_TRUE(StateHas(std::string("\"tone\":{\"on\":true,") + c.heard));
    }
    EXPECT_EQ(ToneTableEntry(TelephoneTone::None), -1) << "silence is no entry of the table";
}

TEST_F(Vn440PhoneOnSim, StoppingATonesWritesOnlyTheTwoControlsWhateverTheType)
{
    Plug("0x651C");
    CVn440Phone phone(0);
    phone.Open();
    for (int type : {0, 6, 21, 22, -1, 1000}) {
        SCOPED_TRACE(type);
        phone.PlayTone(TONE_DIAL, TRUE);
        ClearCalls();
        EXPECT_EQ(phone.PlayTone(type, FALSE), TRUE);
        std::vector<FakeCall> calls = Calls();
        ASSERT_EQ(calls.size(), 2u);
        EXPECT_TRUE(calls[0].IsDirectWrite(32));
        EXPECT_EQ(calls[0].p2, 0);
        EXPECT_TRUE(calls[1].IsDirectWrite(33));
        EXPECT_EQ(calls[1].p2, 0);
        EXPECT_TRUE(StateHas("\"tone\":{\"on\":false"));
    }
    for (int type : {22, -1, 255}) {
        ClearCalls();
        EXPECT_EQ(phone.PlayTone(type, TRUE), FALSE);
        EXPECT_TRUE(Calls().empty()) << "type " << type << " has no tone";
    }
}

TEST_F(Vn440PhoneOnSim, TheSwitchModelOpensNothingAndDrivesItsSwitchPin)
{
    Plug("0x651D");
    CVn440PhoneSwitch phone(0);
    ClearCalls();
    EXPECT_EQ(phone.Open(), TRUE);
    EXPECT_TRUE(Calls().empty());
    EXPECT_EQ(phone.HasSwitch(), TRUE);
    EXPECT_EQ(phone.NeedsEventThread(), TRUE);
    EXPECT_EQ(phone.m_bSwitch, FALSE);

    EXPECT_EQ(phone.SetSwitch(TRUE), TRUE);
    EXPECT_EQ(phone.m_bSwitch, TRUE);
    EXPECT_EQ(Reg("chip", 0x12) & 0x08u, 0x08u);
    EXPECT_EQ(Reg("chip", 0x13) & 0x08u, 0x08u);
    EXPECT_EQ(phone.SetSwitch(FALSE), TRUE);
    EXPECT_EQ(phone.m_bSwitch, FALSE);
    EXPECT_EQ(Reg("chip", 0x12) & 0x08u, 0x00u);
    EXPECT_EQ(Reg("chip", 0x13) & 0x08u, 0x08u);

    // After a resume the board's pins are inputs again: the open puts the switch back.
    phone.SetSwitch(TRUE);
    ASSERT_TRUE(SimCommandOk("resume"));
    EXPECT_NE(SimCommand("state").find("\"line_switch\":false"), std::string::npos);
    EXPECT_EQ(phone.Open(), TRUE);
    EXPECT_NE(SimCommand("state").find("\"line_switch\":true"), std::string::npos);
}

TEST_F(Vn440PhoneOnSim, UnpluggedDeviceGivesNoEventsAndNoCrash)
{
    Plug("0x651C");
    CVn440Phone phone(0);
    phone.Open();
    ASSERT_TRUE(SimCommandOk("unplug"));
    SleepRecorder::Waits().clear();
    EXPECT_EQ(phone.PollEvent(), FALSE);
    EXPECT_EQ(phone.m_nEvent, -1);
    EXPECT_EQ((BYTE)phone.GetKey(), 0);
    EXPECT_EQ(phone.Open(), FALSE);
    EXPECT_EQ(phone.IsOffHook(), FALSE);
}

}  // namespace
