// The revision-B phones, their pin-level parts (segment display, buzzer, identity EEPROM) and
// the CallPort gateways against the in-process hardware simulator: what the user would see on
// the display, hear from the buzzer, find in the EEPROM and on the telephone line.
#include <gtest/gtest.h>

#include <string>

#include "ChipRegisters.h"
#include "EepromReady.h"
#include "SimDeviceFixture.h"
#include "SlicRegisters.h"
#include "Vn440BPcp.h"
#include "Vn440BPhone.h"
#include "VnIpApi.h"

namespace {

// A field of the simulator's state snapshot as its JSON text ("name":<this>).
std::string StateField(const std::string& name)
{
    const std::string state = SimCommand("state");
    const std::string key = "\"" + name + "\":";
    size_t at = state.find(key);
    if (at == std::string::npos) return "<missing>";
    at += key.size();
    size_t end = at;
    if (state[at] == '"') {
        end = state.find('"', at + 1) + 1;
    } else if (state[at] == '{') {
        end = state.find('}', at) + 1;
    } else {
        while (end < state.size() && state[end] != ',' && state[end] != '}') ++end;
    }
    return state.substr(at, end - at);
}

std::string Display() { return StateField("display"); }
std::string Quoted(const std::string& s) { return "\"" + s + "\""; }

// The words of the simulated EEPROM, 0..63.
std::vector<unsigned> EepromWords()
{
    std::vector<unsigned> words;
    std::string text = SimCommand("eeprom");
    size_t at = 0;
    while ((at = text.find("0x", at)) != std::string::npos) {
        words.push_back((unsigned)std::stoul(text.substr(at, 6), nullptr, 16));
        at += 6;
    }
    return words;
}

class RevBOnSim : public SimDeviceTest {};

}  // namespace

// Segment display ----------------------------------------------------------------------------

TEST_F(RevBOnSim, DisplayShowsDigitsScrollsAtTheFifteenthAndClearsAsAPersonExpects)
{
    Plug("0xA51C");
    CVn440BPhone phone(0);
    ASSERT_TRUE(phone.DisplayOn());
    EXPECT_EQ(Quoted("              "), Display());
    EXPECT_EQ("5", StateField("display_marker"));

    // Each digit is one frame: the select edge, one burst, the release.
    ClearCalls();
    phone.ShowKey('1', FALSE);
    std::vector<FakeCall> calls = Calls();
    ASSERT_EQ(3u, calls.size());
    EXPECT_EQ(VENDOR_REQ_BURST, calls[1].setup.request);
    EXPECT_EQ(34u, calls[1].setup.length);

    for (char c : std::string("2345678901234")) phone.ShowKey(c, FALSE);
    EXPECT_EQ(Quoted("12345678901234"), Display());
    ClearCalls();
    phone.ShowKey('5', FALSE);  // the fifteenth digit: everything moves left, one redraw
    calls = Calls();
    ASSERT_EQ(3u, calls.size());
    EXPECT_EQ(242u, calls[1].setup.length);
    EXPECT_EQ(Quoted("23456789012345"), Display());

    phone.ShowKey('\b', FALSE);
    EXPECT_EQ(Quoted("2345678901234 "), Display());
    phone.ShowKey('\r', FALSE);
    EXPECT_EQ(Quoted("              "), Display());
    phone.ShowKey('\b', FALSE);  // nothing entered: nothing changes
    EXPECT_EQ(Quoted("              "), Display());

    phone.DisplayOff();
    EXPECT_EQ("-1", StateField("display_marker")) << "switched off";
    EXPECT_EQ("0", StateField("display_garbage"));
}

TEST_F(RevBOnSim, WithoutADisplayOrBuzzerTheirOperationsDoNothing)
{
    Plug("0x651C");  // first-generation board: neither part fitted
    CVn440BPhone phone(0);
    EXPECT_FALSE(phone.DisplayOn());
    EXPECT_FALSE(phone.InitBuzzer());
    EXPECT_EQ(0u, Reg("chip", CHIP_BUZZER_CONTROL)) << "marked absent";
    ClearCalls();
    phone.ShowKey('7', TRUE);
    phone.ShowKey('\r', FALSE);
    EXPECT_TRUE(Calls().empty());
    EXPECT_FALSE(phone.LcdWriteDigit(14, 3));
    EXPECT_FALSE(phone.LcdWriteDigit(3, 11));
}

// Buzzer -------------------------------------------------------------------------------------

TEST_F(RevBOnSim, BuzzerDividerFollowsTheRequestedPitch)
{
    Plug("0xA51C");
    CVn440BPhone phone(0);
    ASSERT_TRUE(phone.InitBuzzer());
    struct {
        UINT hertz;
        unsigned divider;
    } cases[] = {{46875, 0}, {100000, 0}, {183, 255}, {0, 255}, {184, 253}, {1000, 45}};
    for (auto& c : cases) {
        SCOPED_TRACE(c.hertz);
        phone.SetBuzzerFrequency(c.hertz);
        EXPECT_EQ(c.divider, Reg("chip", CHIP_BUZZER_DIVIDER));
    }
    phone.Buzzer(TRUE);
    EXPECT_EQ("{\"on\":true,\"hz\":1019}", StateField("buzzer"));
    phone.Buzzer(FALSE);
    EXPECT_EQ("{\"on\":false,\"hz\":1019}", StateField("buzzer"));

    // A key beep sounds and stops again; the clear key's beep lasts 50 ms.
    phone.ShowKey('\b', TRUE);
    EXPECT_EQ(std::vector<unsigned>{50}, SleepRecorder::Waits());
    EXPECT_EQ("{\"on\":false,\"hz\":2232}", StateField("buzzer"));
}

// Identity EEPROM ----------------------------------------------------------------------------

TEST_F(RevBOnSim, IdentityBlockIsWrittenWithItsChecksumAndReadBack)
{
    Plug("0xA51C");
    CVn440BPhone phone(0);
    ASSERT_TRUE(phone.WriteSerialBlock("ABCDEFGHIJKL", 0x0B5E, 0xD450));
    const std::vector<unsigned> expected = {0, 0, 0x0B5E, 0xD450, 0x4241, 0x4443,
                                            0x4645, 0x4847, 0x4A49, 0x4C4B, 0x170F};
    std::vector<unsigned> words = EepromWords();
    ASSERT_EQ(64u, words.size());
    EXPECT_EQ(expected, std::vector<unsigned>(words.begin(), words.begin() + 11));
    EXPECT_EQ(0xFFFFu, words[11]) << "nothing beyond the block";
    EXPECT_EQ(0u, Reg("chip", CHIP_EEPROM_PINS)) << "released";

    WORD block[10] = {0};
    EXPECT_TRUE(phone.ReadSerialBlock(block));
    for (int i = 0; i < 10; ++i) EXPECT_EQ(expected[i], block[i]) << i;
    EXPECT_EQ(EEPROM_PIN_BUSY, Reg("chip", CHIP_EEPROM_PINS) & 0x0F) << "the read leaves bit 0 set";

    // A short serial is padded with zeros, not read past its end.
    ASSERT_TRUE(phone.WriteSerialBlock("AB", 0x0B5E, 0xD450));
    ASSERT_TRUE(phone.ReadSerialBlock(block));
    EXPECT_EQ(0x4241u, block[4]);
    EXPECT_EQ(0u, block[5]);
}

TEST_F(RevBOnSim, ErasedOrDamagedBlocksAreNotValid)
{
    Plug("0xA51C");
    CVn440BPhone phone(0);
    WORD block[10] = {0};
    EXPECT_FALSE(phone.ReadSerialBlock(block)) << "erased: checksum 0x2620 against 0xFFFF";
    EXPECT_EQ(0xFFFF, block[9]);

    ASSERT_TRUE(phone.WriteSerialBlock("ABCDEFGHIJKL", 0x0B5E, 0xD450));
    ASSERT_TRUE(SimCommandOk("eeprom set 6 0x4646"));
    EXPECT_FALSE(phone.ReadSerialBlock(block));
}

TEST_F(RevBOnSim, AWriteWaitsOutThePartsWriteCycleAndANeverReadyPartFails)
{
    Plug("0xA51C");
    CVn440BPhone phone(0);
    WORD block[10] = {0};
    // The 93C46's usual write cycle and its longest: every word is taken and reported taken,
    // however fast the bus answers meanwhile.
    for (const char* cycle : {"eeprom busy 5", "eeprom busy 10"}) {
        SCOPED_TRACE(cycle);
        ASSERT_TRUE(SimCommandOk("eeprom erase"));
        ASSERT_TRUE(SimCommandOk(cycle));
        EXPECT_TRUE(phone.WriteSerialBlock("ABCDEFGHIJKL", 0x0B5E, 0xD450));
        EXPECT_TRUE(phone.ReadSerialBlock(block));
        EXPECT_EQ(0x4C4Bu, block[9]);
    }
    // A part that never gets ready: each word's wait ends at its bound, and the write fails.
    ASSERT_TRUE(SimCommandOk("eeprom erase"));
    ASSERT_TRUE(SimCommandOk("eeprom busy 1000"));
    SleepRecorder::Waits().clear();
    EXPECT_FALSE(phone.WriteSerialBlock("ABCDEFGHIJKL", 0x0B5E, 0xD450));
    unsigned waited = 0;
    for (unsigned ms : SleepRecorder::Waits()) waited += ms;
    EXPECT_LE(waited, 11u * EEPROM_READY_WAIT_MS) << "eleven words, each wait bounded";
    EXPECT_GE(waited, (unsigned)EEPROM_READY_WAIT_MS);
    EXPECT_FALSE(phone.ReadSerialBlock(block)) << "words were lost while the part was busy";
}

// The switch model keeps the side the person chose through a power cycle (resume from suspend)
// and through the repair of a glitched line circuit, both of which open the phone again.
TEST_F(RevBOnSim, TheSwitchPinFollowsTheSwitchStateAfterAResumeAndARepair)
{
    Plug("0xA51D");
    CVn440BPhoneSwitch phone;
    ASSERT_TRUE(phone.Open());
    for (BOOL on : {TRUE, FALSE, TRUE}) {
        SCOPED_TRACE(on);
        const std::string expected = on ? "true" : "false";
        phone.SetSwitch(on);
        ASSERT_EQ(expected, StateField("line_switch"));
        ASSERT_TRUE(SimCommandOk("resume"));
        EXPECT_EQ("false", StateField("line_switch")) << "the pins are inputs after power-up";
        phone.Open();  // what the program does after a resume
        EXPECT_EQ(expected, StateField("line_switch"));
        EXPECT_EQ(on, phone.m_bSwitch);

        ASSERT_TRUE(SimCommandOk("glitch"));
        EXPECT_FALSE(phone.PollEvent());  // sees the reset values and opens the phone again
        EXPECT_EQ(SLIC_LINEFEED_FORWARD_ACTIVE, Reg("direct", SLIC_LINEFEED)) << "repaired";
        EXPECT_EQ(expected, StateField("line_switch"));
    }
}

// Revision-B phones --------------------------------------------------------------------------

TEST_F(RevBOnSim, RevisionBPhonesOpenTheLineCircuitInTheirPcmModeAndReportHookAndDigits)
{
    struct {
        const char* pid;
        int echoCanceller;
        unsigned pcmMode;
    } models[] = {{"0xA51C", 0, 0x2A}, {"0xA51E", 0, 0x2A}, {"0xA45E", 1, 0x28}};
    for (auto& m : models) {
        SCOPED_TRACE(m.pid);
        SimReset();
        Plug(m.pid);
        CVn440BPhone phone(m.echoCanceller);
        ASSERT_TRUE(phone.Open());
        EXPECT_EQ(m.pcmMode, Reg("direct", SLIC_PCM_MODE));
        ASSERT_TRUE(SimCommandOk("hook off"));
        ASSERT_TRUE(phone.PollEvent());
        EXPECT_EQ((char)PHONE_KEY_OFF_HOOK, phone.GetKey());
        ASSERT_TRUE(SimCommandOk("dtmf 0"));
        ASSERT_TRUE(phone.PollEvent());
        EXPECT_EQ((char)PhoneDigitKey(0), phone.GetKey());
        phone.m_nEvent = 13;  // key A: no key code
        EXPECT_EQ(0, phone.GetKey());
    }
}

TEST_F(RevBOnSim, TheSwitchModelOpensTheLineCircuitAndHidesAFailedOpen)
{
    Plug("0xA51D");
    CVn440BPhoneSwitch phone;
    EXPECT_TRUE(phone.HasSwitch());
    EXPECT_EQ(TRUE, phone.Open());
    EXPECT_EQ(SLIC_LINEFEED_FORWARD_ACTIVE, Reg("direct", SLIC_LINEFEED)) << "opened, unlike the first generation";
    EXPECT_EQ(SLIC_PCM_MODE_NORMAL, Reg("direct", SLIC_PCM_MODE));

    FakeDriver::Get().hook = [](FakeCall& c) {
        if (c.op != VNOP_WRITE_INDIRECT) return false;
        c.result = 0;  // the line circuit refuses its start values
        return true;
    };
    EXPECT_EQ(TRUE, phone.Open());
    FakeDriver::Get().hook = nullptr;

    phone.SetSwitch(TRUE);
    EXPECT_EQ(GPIO_LINE_SWITCH, Reg("chip", CHIP_GPIO_DATA) & GPIO_LINE_SWITCH);
    phone.SetSwitch(FALSE);
    EXPECT_EQ(0u, Reg("chip", CHIP_GPIO_DATA) & GPIO_LINE_SWITCH);
    EXPECT_FALSE(phone.m_bSwitch);
}

// CallPort gateways --------------------------------------------------------------------------

TEST_F(RevBOnSim, TheGatewayWithoutEchoCancellerSeizesTheLineThroughItsRelayPin)
{
    struct {
        const char* pid;
        int echoCanceller;
        bool gpio;
    } models[] = {{"0xA491", 0, true}, {"0xA490", 1, false}};
    for (auto& m : models) {
        SCOPED_TRACE(m.pid);
        SimReset();
        FakeDriver::Get().ClearCalls();
        Plug(m.pid);
        CVn440BPcp pcp(m.echoCanceller);
        EXPECT_FALSE(pcp.NeedsEventThread());
        ASSERT_TRUE(pcp.Open());
        EXPECT_EQ((std::vector<BYTE>{CHIP_CONTROL_PCP_RESET, CHIP_CONTROL_PCP_RUN}), ChipWrites(Calls(), CHIP_CONTROL));

        ClearCalls();
        pcp.SetHook(TRUE);
        std::vector<FakeCall> calls = Calls();
        int relay = FindCall(calls, [](const FakeCall& c) { return c.IsChipWrite(CHIP_GPIO_DATA); });
        int seize = FindCall(calls, [](const FakeCall& c) { return c.op == VNOP_LINE_OFF_HOOK; });
        ASSERT_GE(seize, 0);
        EXPECT_EQ(m.gpio, relay >= 0 && relay < seize) << "the pin goes up before the line op";
        EXPECT_EQ("{\"offhook\":true,\"dialled\":\"\"}", StateField("line"));

        for (int key : {4, 10, 11, 0}) pcp.DialKey(key);
        EXPECT_EQ("{\"offhook\":true,\"dialled\":\"4*#0\"}", StateField("line"));

        pcp.Open();  // a re-open puts the line back on hook
        EXPECT_FALSE(pcp.GetHook());
        EXPECT_EQ("{\"offhook\":false,\"dialled\":\"4*#0\"}", StateField("line"));
        EXPECT_EQ(m.gpio ? (unsigned)GPIO_LINE_RELAY : 0u, Reg("chip", CHIP_GPIO_ENABLE) & GPIO_LINE_RELAY);
        if (m.gpio) {
            EXPECT_EQ(0u, Reg("chip", CHIP_GPIO_DATA) & GPIO_LINE_RELAY) << "relay released";
        }
    }
}

TEST_F(RevBOnSim, GatewayWithLineCircuitReappliesLineAndPathOnEveryOpen)
{
    Plug("0xA59C");
    CVn440BPcpSlic pcp;
    EXPECT_EQ(1, pcp.echoCanceller);
    ASSERT_TRUE(pcp.Open());
    EXPECT_EQ("true", StateField("gateway_started"));
    EXPECT_EQ("0", StateField("path"));
    EXPECT_EQ(SLIC_PCM_MODE_ECHO_CANCELLER, Reg("direct", SLIC_PCM_MODE));
    EXPECT_EQ((std::vector<BYTE>{CHIP_CONTROL_GATEWAY_RESET, CHIP_CONTROL_GATEWAY_RUN}), ChipWrites(Calls(), CHIP_CONTROL));

    pcp.SelectPhonePath(TRUE);
    pcp.SetHook(TRUE);
    EXPECT_EQ("1", StateField("path"));

    // Suspend and resume: the board comes back at its reset state; the open restores both.
    ASSERT_TRUE(SimCommandOk("resume"));
    EXPECT_EQ("0", StateField("path"));
    ClearCalls();
    ASSERT_TRUE(pcp.Open());
    std::vector<FakeCall> calls = Calls();
    int path = FindCall(calls, [](const FakeCall& c) { return c.op == VNOP_SET_PHONE_PATH; });
    ASSERT_GE(path, 0);
    EXPECT_EQ(1, calls[path].p1);
    EXPECT_EQ("1", StateField("path"));
    EXPECT_EQ("true", StateField("gateway_started"));
    EXPECT_EQ("{\"offhook\":true,\"dialled\":\"\"}", StateField("line"));
}

TEST_F(RevBOnSim, GatewayWithLineCircuitReportsAHookChangeWithoutWaiting)
{
    Plug("0xA59C");
    CVn440BPcpSlic pcp;
    ASSERT_TRUE(pcp.Open());
    SleepRecorder::Waits().clear();
    EXPECT_FALSE(pcp.PollEvent());
    ASSERT_TRUE(SimCommandOk("hook off"));
    ASSERT_TRUE(pcp.PollEvent());
    EXPECT_EQ(PHONE_EVENT_OFF_HOOK, pcp.m_nEvent);
    EXPECT_EQ((char)PHONE_KEY_OFF_HOOK, pcp.GetKey());
    ASSERT_TRUE(SimCommandOk("dtmf #"));
    ASSERT_TRUE(pcp.PollEvent());
    EXPECT_EQ((char)PHONE_KEY_HASH, pcp.GetKey());
    EXPECT_TRUE(SleepRecorder::Waits().empty()) << "no settling pause";

    // A glitched line circuit is left to the next open: this poll never re-opens.
    ASSERT_TRUE(SimCommandOk("glitch"));
    ClearCalls();
    pcp.PollEvent();
    EXPECT_EQ(-1, FindCall(Calls(), [](const FakeCall& c) { return c.op == VNOP_START_GATEWAY; }));
}
