// The revision-B phones and the CallPort gateways in the real program: plugged through the
// simulator, driven by a person's clicks on the panel, observed on the simulated line and
// telephone.
#include <string>

#include "DeviceFixture.h"

using namespace e2e;

namespace {

TEST_F(DeviceTest, EveryRevisionBAndGatewayProductIsOpenedAndShown)
{
    StartApp();
    const struct {
        const char* pid;
        int nameId;
        const char* opened;  // a trace fragment of its open sequence
    } products[] = {
        {"0xA51C", 27, "\"data\":{\"reg\":1,\"value\":42}"},  // PCM mode without echo canceller
        {"0xA51D", 28, "\"data\":{\"reg\":64,\"value\":17}"},
        {"0xA51E", 29, "\"data\":{\"reg\":64,\"value\":17}"},
        {"0xA45C", 30, "\"data\":{\"reg\":1,\"value\":40}"},  // echo-canceller PCM mode
        {"0xA45F", 30, "\"data\":{\"reg\":1,\"value\":40}"},
        {"0xA490", 44, "\"op\":22,"},
        {"0xA491", 54, "\"op\":22,"},
        {"0xA59C", 45, "\"op\":24,"},
    };
    for (const auto& p : products) {
        SCOPED_TRACE(p.pid);
        Sim("trace --clear");
        PlugNow(p.pid);
        ASSERT_TRUE(TrayIs("ready", IDS_TIP_HARDWARE_READY));
        EXPECT_EQ(Text(IDC_DEVICE_INFO), ProgramString(p.nameId));
        EXPECT_NE(Sim("trace").find(p.opened), std::string::npos);
        UnplugNow();
    }
}

TEST_F(DeviceTest, RevisionBPhoneRingsAndReportsHookAndDigits)
{
    StartApp();
    PlugNow("0xA51E");
    ASSERT_TRUE(TrayIs("ready", IDS_TIP_HARDWARE_READY));
    EXPECT_TRUE(Shown(IDC_HOOK_LABEL));
    Send(WM_COMMAND, MAKEWPARAM(IDC_RING_ON, BN_CLICKED), 0);
    EXPECT_EQ(JsonField(SimState("buzzer"), "on"), "true");

    Sim("hook off");
    EXPECT_TRUE(WaitText(IDC_HOOK_STATUS, "Off Hook"));
    Sim("dtmf 8");  // one digit at a time, as a finger dials them
    EXPECT_TRUE(WaitText(IDC_KEY_INPUT, "8"));
    Sim("dtmf *");
    EXPECT_TRUE(WaitText(IDC_KEY_INPUT, "8*"));
    EXPECT_EQ(SimState("keys_sent"), "[56,106]");
    EXPECT_EQ(SimState("key_tones"), "[]") << "the phone sounds its own key tones";
    Sim("hook on");
    EXPECT_TRUE(WaitText(IDC_HOOK_STATUS, "On Hook"));
}

TEST_F(DeviceTest, CallPortHookButtonsAndKeypadDriveTheTelephoneLine)
{
    StartApp();
    ShowPanel();
    const struct {
        const char* pid;
        bool relayPin;  // the model without echo canceller seizes the line through GPIO 0x20
    } models[] = {{"0xA491", true}, {"0xA490", false}};
    for (const auto& m : models) {
        SCOPED_TRACE(m.pid);
        PlugNow(m.pid);
        ASSERT_TRUE(TrayIs("ready", IDS_TIP_HARDWARE_READY));
        EXPECT_FALSE(Shown(IDC_SWITCH_TO_PHONE));
        EXPECT_EQ(JsonField(SimState("line"), "offhook"), "false");

        ASSERT_TRUE(Click(IDC_OFF_HOOK));
        EXPECT_EQ(JsonField(SimState("line"), "offhook"), "true");
        unsigned enables = (unsigned)std::stoul(Sim("reg chip 0x13"), nullptr, 16);
        EXPECT_EQ(m.relayPin, (enables & 0x20) != 0);

        for (int id : {IDC_KEY_1, IDC_KEY_2, IDC_KEY_STAR, IDC_KEY_0, IDC_KEY_POUND}) ASSERT_TRUE(Click(id));
        EXPECT_EQ(JsonField(SimState("line"), "dialled"), "\"12*0#\"");
        EXPECT_EQ(Text(IDC_KEY_INPUT), "12*0#");

        ASSERT_TRUE(Click(IDC_ON_HOOK));
        EXPECT_EQ(JsonField(SimState("line"), "offhook"), "false");
        UnplugNow();
        EXPECT_FALSE(Click(IDC_OFF_HOOK)) << "no gateway: the buttons are gone";
    }
}

TEST_F(DeviceTest, CallPortWithTelephoneSwitchesPathKeepsItOverResumeAndReportsHook)
{
    StartApp();
    ShowPanel();
    PlugNow("0xA59C");
    ASSERT_TRUE(TrayIs("ready", IDS_TIP_HARDWARE_READY));
    EXPECT_EQ(SimState("gateway_started"), "true");
    EXPECT_EQ(SimState("path"), "0");

    ASSERT_TRUE(Click(IDC_SWITCH_TO_PHONE));
    EXPECT_EQ(SimState("path"), "1");
    ASSERT_TRUE(Click(IDC_SWITCH_TO_PCP));
    EXPECT_EQ(SimState("path"), "0");
    ASSERT_TRUE(Click(IDC_SWITCH_TO_PHONE));
    ASSERT_TRUE(Click(IDC_OFF_HOOK));

    // Suspend and resume: the board loses its state; the program's re-open restores it.
    Sim("resume");
    EXPECT_TRUE(WaitSimState("path", "1"));
    EXPECT_TRUE(WaitSimState("gateway_started", "true"));
    EXPECT_EQ(JsonField(SimState("line"), "offhook"), "true");

    // The attached telephone reports its hook and digits through the event thread.
    Send(WM_SHOW_MAIN, 0, 0);
    Sim("hook off");
    EXPECT_TRUE(WaitText(IDC_HOOK_STATUS, "Off Hook"));
    Sim("dtmf 4");
    EXPECT_TRUE(WaitText(IDC_KEY_INPUT, "4"));
    Sim("hook on");
    EXPECT_TRUE(WaitText(IDC_HOOK_STATUS, "On Hook"));
}

}  // namespace
