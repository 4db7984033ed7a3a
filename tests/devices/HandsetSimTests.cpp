// The USB handsets against the in-process hardware simulator: keys pressed on the simulated
// keypad as a finger does, the ringer, the line switch, the composite model, and the "FOCUS"
// command with which the first key of a number brings Skype forward.
#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "ChipRegisters.h"
#include "EepromReady.h"
#include "PhoneOutputs.h"
#include "SimDeviceFixture.h"
#include "SkypeFakes.h"
#include "SkypeNumberHook.h"
#include "Vn440Handset.h"

namespace {

unsigned Reg(int n) { return ::Reg("chip", n); }

bool StateHas(const std::string& fragment) { return SimCommand("state").find(fragment) != std::string::npos; }


class HandsetOnSim : public SimDeviceTest {
protected:
    void SetUp() override
    {
        SimDeviceTest::SetUp();
        HandsetKeyScan = {0, 0};
    }
    // Polls as the event thread does, one poll every 5 ms, and returns the key codes reported.
    std::vector<int> Poll(CPhoneDevice& device, int polls)
    {
        std::vector<int> keys;
        for (int i = 0; i < polls; ++i) {
            if (device.PollEvent())
                keys.push_back((BYTE)device.GetKey());
            Elapse(kPollMs);
        }
        return keys;
    }
    static constexpr unsigned kPollMs = 5;
    AttachedSkype m_skype;
    SkypeNumberHook m_numberHook;
};

TEST_F(HandsetOnSim, EveryKeyOfTheKeypadGivesItsKeyCodeOnce)
{
    struct {
        const char* name;
        int code;
    } keys[] = {
        {"0", 0x30},      {"1", 0x31},      {"5", 0x35},       {"9", 0x39},      {"star", 0x6B},
        {"delete", 0x08}, {"hash", 0x88},   {"answer", 0x8A},  {"enter", 0x0D},  {"hangup", 0xA4},
        {"skype", 0x2F},  {"up", 0x2E},     {"down", 0x2D},
    };
    for (const char* pid : {"0x9310", "0xD410", "0xD450", "0xD510", "0x9311"}) {
        SCOPED_TRACE(pid);
        SimReset();
        Plug(pid);
        CVn440Handset handset;
        handset.Open();
        dialling = 1;
        for (auto& k : keys) {
            SCOPED_TRACE(k.name);
            ASSERT_TRUE(SimCommandOk(std::string("key ") + k.name));
            EXPECT_EQ(Poll(handset, 60), std::vector<int>{k.code});
        }
    }
}

TEST_F(HandsetOnSim, AHeldKeyIsReportedOnceAndAgainAfterItsRelease)
{
    Plug("0x9310");
    CVn440Handset handset;
    handset.Open();
    dialling = 1;
    ASSERT_TRUE(SimCommandOk("keydown 7"));
    EXPECT_EQ(Poll(handset, 500), std::vector<int>{0x37});
    ASSERT_TRUE(SimCommandOk("keyup"));
    ASSERT_TRUE(SimCommandOk("key 7"));
    EXPECT_EQ(Poll(handset, 60), std::vector<int>{0x37}) << "released and pressed again: a second event";
    // Two quick taps of one key are two presses; an idle poll is one register read.
    ASSERT_TRUE(SimCommandOk("key 3"));
    ASSERT_TRUE(SimCommandOk("key 3"));
    EXPECT_EQ(Poll(handset, 100), (std::vector<int>{0x33, 0x33}));
    ClearCalls();
    EXPECT_EQ(handset.PollEvent(), FALSE);
    std::vector<FakeCall> calls = Calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].op, VNOP_VENDOR_REQUEST);
    EXPECT_EQ(calls[0].setup.index, CHIP_KEY_SCAN);
    EXPECT_EQ(calls[0].setup.direction, VENDOR_DIR_READ);
}

TEST_F(HandsetOnSim, TheFirstKeyOfANumberBringsSkypeForwardAndWaits)
{
    Plug("0x9310");
    CVn440Handset handset;
    handset.Open();
    dialling = 0;
    ASSERT_TRUE(SimCommandOk("key 1"));
    EXPECT_EQ(Poll(handset, 60), std::vector<int>{0x31});
    EXPECT_EQ(m_skype.transport.Commands(), std::vector<std::string>{"FOCUS"});
    EXPECT_EQ(SleepRecorder::Waits(), std::vector<unsigned>{CVn440Handset::FOCUS_WAIT_MS});

    // While a number is being entered nothing is sent and nothing waited.
    dialling = 1;
    m_skype.transport.sent.clear();
    SleepRecorder::Waits().clear();
    ASSERT_TRUE(SimCommandOk("key 2"));
    EXPECT_EQ(Poll(handset, 60), std::vector<int>{0x32});
    EXPECT_TRUE(m_skype.transport.sent.empty());
    EXPECT_TRUE(SleepRecorder::Waits().empty());
}

TEST_F(HandsetOnSim, OpenSilencesTheRingerAndRingSwitchesIt)
{
    for (const char* pid : {"0x9310", "0xD510"}) {
        SCOPED_TRACE(pid);
        SimReset();
        Plug(pid);
        CVn440Handset handset;
        for (int pass = 0; pass < 2; ++pass) {  // the second open is the one after a resume
            EXPECT_EQ(handset.Open(), TRUE);
            EXPECT_EQ(Reg(0x1A), 0x01u);
            EXPECT_EQ(Reg(0x1B), 0x03u);
            EXPECT_EQ(Reg(0x1C), 0x03u);
            EXPECT_EQ(Reg(0x0F), 0x40u);
            EXPECT_EQ(Reg(CHIP_GPIO_DATA) & GPIO_RINGER_OFF, (unsigned)GPIO_RINGER_OFF);
            EXPECT_TRUE(StateHas("\"ringer\":false"));
        }
        EXPECT_EQ(handset.Ring(TRUE), TRUE);
        EXPECT_EQ(Reg(0x1A), 0x03u);
        EXPECT_EQ(Reg(0x0F), 0xC0u);
        EXPECT_EQ(Reg(CHIP_GPIO_DATA) & GPIO_RINGER_OFF, 0u);
        EXPECT_TRUE(StateHas("\"ringer\":true"));
        EXPECT_EQ(handset.Ring(FALSE), TRUE);
        EXPECT_EQ(Reg(0x1A), 0x01u);
        EXPECT_EQ(Reg(0x0F), 0x40u);
        EXPECT_EQ(Reg(CHIP_GPIO_DATA) & GPIO_RINGER_OFF, (unsigned)GPIO_RINGER_OFF);
        EXPECT_TRUE(StateHas("\"ringer\":false"));
        EXPECT_TRUE(StateHas("\"rejected_requests\":0"));
    }
}

TEST_F(HandsetOnSim, TheSwitchModelLeavesTheControllerAloneAndSwitchesItsLine)
{
    Plug("0x9311");
    CVn440HandsetSwitch handset;
    ClearCalls();
    EXPECT_EQ(handset.Open(), TRUE);
    EXPECT_TRUE(Calls().empty());
    EXPECT_EQ(handset.HasSwitch(), TRUE);
    EXPECT_EQ(handset.IsKeypadHandset(), TRUE);
    EXPECT_EQ(handset.SetSwitch(TRUE), TRUE);
    EXPECT_EQ(handset.m_bSwitch, TRUE);
    EXPECT_TRUE(StateHas("\"line_switch\":true"));
    EXPECT_EQ(handset.SetSwitch(FALSE), TRUE);
    EXPECT_EQ(handset.m_bSwitch, FALSE);
    EXPECT_TRUE(StateHas("\"line_switch\":false"));

    // After a resume the board's pins are inputs again: the open puts the switch back.
    handset.SetSwitch(TRUE);
    ASSERT_TRUE(SimCommandOk("resume"));
    EXPECT_TRUE(StateHas("\"line_switch\":false"));
    EXPECT_EQ(handset.Open(), TRUE);
    EXPECT_TRUE(StateHas("\"line_switch\":true"));
}

TEST_F(HandsetOnSim, TheIdHandsetReadsAndWritesItsEepromThroughThePins)
{
    Plug("0x9312");
    ASSERT_TRUE(SimCommandOk("eeprom set 5 0x1234"));
    CVn440HandsetId handset;
    ASSERT_EQ(handset.Open(), TRUE);
    EXPECT_EQ(Reg(CHIP_GPIO_ENABLE) & 0xD0u, 0x50u) << "clock and data in are outputs, data out an input";
    EXPECT_EQ(handset.gpioDirShadow, Reg(CHIP_GPIO_ENABLE));

    WORD word = 0;
    ASSERT_EQ(handset.ReadEepromWord(5, &word), TRUE);
    EXPECT_EQ(word, 0x1234);
    ASSERT_EQ(handset.ReadEepromWord(6, &word), TRUE);
    EXPECT_EQ(word, 0xFFFF) << "an erased word";

    for (BYTE address : {0, 21, 63}) {
        WORD value = (WORD)(0xA5C3 ^ (address * 0x0101));
        ASSERT_EQ(handset.WriteEepromWord(address, value), TRUE);
        ASSERT_EQ(handset.ReadEepromWord(address, &word), TRUE);
        EXPECT_EQ(word, value) << (int)address;
    }
    std::string words = SimCommand("eeprom");
    EXPECT_EQ(words.substr(0, 6), "0xA5C3");
    EXPECT_EQ(Reg(CHIP_CONTROL) & CONTROL_ID_EEPROM_SELECT, 0u) << "left deselected";
    EXPECT_EQ(handset.gpioShadow & 0x7Fu, Reg(CHIP_GPIO_DATA) & 0x7Fu) << "the shadow holds what was last written";
}

TEST_F(HandsetOnSim, TheIdEepromWaitsForItsWriteCycleBoundedInTimeAndInAddress)
{
    Plug("0x9312");
    CVn440HandsetId handset;
    handset.Open();
    WORD word = 0;
    // Its longest write cycle is waited out, so the next instruction finds it ready.
    ASSERT_TRUE(SimCommandOk("eeprom busy 10"));
    EXPECT_EQ(handset.WriteEepromWord(8, 0x0817), TRUE);
    ASSERT_EQ(handset.ReadEepromWord(8, &word), TRUE);
    EXPECT_EQ(word, 0x0817);

    // A part that never gets ready: the wait ends at its bound and the write reports failure.
    ASSERT_TRUE(SimCommandOk("eeprom busy 1000"));
    SleepRecorder::Waits().clear();
    EXPECT_EQ(handset.WriteEepromWord(9, 0x0042), FALSE);
    unsigned waited = 0;
    for (unsigned ms : SleepRecorder::Waits()) waited += ms;
    EXPECT_GE(waited, (unsigned)EEPROM_READY_WAIT_MS);
    EXPECT_LE(waited, EEPROM_READY_WAIT_MS + 1u);
    // The part took the word when chip select fell; it is only slow to say so.
    std::string words = SimCommand("eeprom");
    EXPECT_EQ(words.substr(9 * 7, 6), "0x0042") << words;

    // Six address bits: a larger address is refused, not folded onto another word.
    Elapse(1000);
    ASSERT_TRUE(SimCommandOk("eeprom busy 5"));
    SimCommand("trace --clear");
    EXPECT_EQ(handset.WriteEepromWord(64 + 8, 0xBAD0), FALSE);
    EXPECT_EQ(handset.ReadEepromWord(64, &word), FALSE);
    EXPECT_EQ(SimCommand("trace"), "") << "nothing reaches the part";
    ASSERT_EQ(handset.ReadEepromWord(8, &word), TRUE);
    EXPECT_EQ(word, 0x0817);
}

TEST_F(HandsetOnSim, TheCompositeHandsetTouchesNoRegister)
{
    Plug("0x6450");
    CVn440CompositeHandset handset;
    ClearCalls();
    EXPECT_EQ(handset.Open(), TRUE);
    EXPECT_EQ(handset.PollEvent(), FALSE);
    EXPECT_EQ(handset.m_nEvent, -1);
    EXPECT_EQ(handset.GetKey(), 0);
    EXPECT_EQ(handset.Ring(TRUE), FALSE);
    EXPECT_EQ(handset.IsOffHook(), TRUE);
    EXPECT_EQ(handset.IsKeypadHandset(), FALSE);
    EXPECT_EQ(handset.NeedsEventThread(), FALSE);
    EXPECT_EQ(handset.HasSwitch(), FALSE);
    EXPECT_EQ(handset.StartTimer(nullptr, 1, 10), 0u);
    EXPECT_TRUE(Calls().empty());
}

// The clients write the phone's outputs on their own thread, without the device's lock, while
// the attached phone may be unplugged and its object deleted: the writes go to the library, never
// to the object, so they are refused once the phone is gone, and a phone plugged in next starts
// with nothing of them.
TEST_F(HandsetOnSim, OutputsWrittenWhileThePhoneIsTornDownAreRefusedAndReachNoOtherPhone)
{
    Plug("0x9310");
    DrvBindEntry(nullptr, &SimVnIpSysCall);  // straight to the simulator: the recorder is one thread's
    auto handset = std::make_unique<CVn440Handset>();
    ASSERT_EQ(handset->Open(), TRUE);

    std::atomic<bool> stop{false};
    std::atomic<int> written{0}, refused{0};
    std::thread client([&] {
        for (int i = 0; !stop; ++i) {
            const bool on = i % 2 == 0;
            const BOOL a = SetBuzzer(on ? BuzzerMode::Ringing : BuzzerMode::Silent);
            const BOOL b = SetHandsetRinger(on);
            PhoneShowText(on ? "Bob" : "");
            ++(a && b ? written : refused);
        }
    });
    while (written == 0) std::this_thread::yield();
    ASSERT_TRUE(SimCommandOk("unplug"));
    handset.reset();  // the teardown: the object goes while the client still writes
    DrvClose();
    const int refusedBefore = refused;
    while (refused < refusedBefore + 3) std::this_thread::yield();
    stop = true;
    client.join();

    EXPECT_FALSE(SetBuzzer(BuzzerMode::Ringing));
    EXPECT_FALSE(SetHandsetRinger(TRUE));
    PhoneShowText("Carol");
    ASSERT_TRUE(SimCommandOk("plug 0x9310"));
    EXPECT_EQ(Reg(CHIP_BUZZER_CONTROL), 0u) << "the new phone's buzzer as it came";
    EXPECT_FALSE(StateHas("Carol"));
}

}  // namespace
