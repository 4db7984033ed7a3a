// Detection, the device panel, the event thread and the device notifications of the real
// program, driven through the simulated phone and observed from outside.
#include <memory>
#include <string>

#include "DeviceFixture.h"

using namespace e2e;

#ifndef VN_STRESS_CYCLES
#define VN_STRESS_CYCLES 1000
#endif

namespace {

TEST_F(DeviceTest, PlugLiftHandsetAndUnplugAsSeenFromOutside)
{
    StartApp();
    int threadsBefore = ThreadCount(m_app.Pid());
    DWORD plugged = GetTickCount();
    Sim("plug 0x651C");
    ASSERT_TRUE(TrayIs("ready", IDS_TIP_HARDWARE_READY, 10000));
    EXPECT_GE(GetTickCount() - plugged, 2500u) << "detection follows the arrival after 3 s";
    EXPECT_EQ(Text(IDC_DEVICE_INFO), "Varnic 440 USB Phone");
    EXPECT_EQ(Text(IDC_VENDOR_ID), "0x0B5E");
    EXPECT_EQ(Text(IDC_PRODUCT_ID), "0x651C");
    EXPECT_EQ(Text(IDC_HOOK_STATUS), "On Hook");
    EXPECT_TRUE(Shown(IDC_HOOK_LABEL));
    EXPECT_EQ(ThreadCount(m_app.Pid()), threadsBefore + 1) << "one event thread polls the phone";

    Sim("hook off");
    EXPECT_TRUE(WaitText(IDC_HOOK_STATUS, "Off Hook"));
    // A digit dialled on the telephone lands in the key input and, the dialog being hidden, is
    // passed on as a key press; this phone sounds its own key tones.
    Sim("dtmf 5");
    EXPECT_TRUE(WaitText(IDC_KEY_INPUT, "5"));
    std::string state = Sim("state");
    EXPECT_EQ(JsonField(state, "keys_sent"), "[53]");
    EXPECT_EQ(JsonField(state, "key_tones"), "[]");
    Sim("hook on");
    EXPECT_TRUE(WaitText(IDC_HOOK_STATUS, "On Hook"));
    EXPECT_TRUE(WaitText(IDC_KEY_INPUT, "")) << "putting the handset down clears the key input";

    Sim("unplug");
    EXPECT_TRUE(WaitText(IDC_DEVICE_INFO, "Not found"));
    EXPECT_TRUE(TrayIs("nohw", IDS_TIP_NO_HARDWARE));
    EXPECT_EQ(Text(IDC_PRODUCT_ID), "N/A");
    EXPECT_FALSE(Shown(IDC_HOOK_LABEL));
    EXPECT_TRUE(WaitUntil([&] { return ThreadCount(m_app.Pid()) == threadsBefore; }, 5000))
        << "the event thread ended";
}

TEST_F(DeviceTest, UnplugDuringTheArrivalDelayLeavesNothingAndDetectionStillRuns)
{
    StartApp();
    Sim("plug 0x651C");
    ASSERT_TRUE(WaitText(IDC_DEVICE_INFO, "Opening VOIP device..."));
    EXPECT_EQ(Text(IDC_PRODUCT_ID), "0x651C");
    Sim("trace --clear");
    Sim("unplug");
    // The display still reads "Opening VOIP device..." until timer 2 runs detection.
    EXPECT_TRUE(TrayIs("nohw", IDS_TIP_NO_HARDWARE));
    EXPECT_EQ(Text(IDC_DEVICE_INFO), "Opening VOIP device...");
    ASSERT_TRUE(WaitText(IDC_DEVICE_INFO, "Not found", 6000)) << "timer 2 ran detection";
    EXPECT_NE(Sim("trace").find("\"op\":0,"), std::string::npos) << "detection asked the library again";
    EXPECT_EQ(Text(IDC_PRODUCT_ID), "N/A");
    TrayCall now;
    ASSERT_TRUE(m_tray->Current(&now, m_dialog));
    EXPECT_EQ(now.tip, ProgramString(IDS_TIP_NO_HARDWARE));
}

TEST_F(DeviceTest, AFailedOpenIsNoDeviceWhateverTheArrivalSaid)
{
    StartApp();
    // The library cannot open the phone that it announced: op 0 fails and writes nothing.
    Sim("refuse 0");
    PlugNow("0x9310");
    ASSERT_TRUE(WaitUntil([&] { return Sim("trace").find("\"op\":0,") != std::string::npos; }, 5000));
    EXPECT_TRUE(WaitText(IDC_DEVICE_INFO, "Not found"));
    EXPECT_EQ(Text(IDC_PRODUCT_ID), "N/A");
    EXPECT_TRUE(TrayIs("nohw", IDS_TIP_NO_HARDWARE));
    Send(WM_NULL, 0, 0);
    EXPECT_EQ(Sim("trace").find("\"op\":2,"), std::string::npos) << "no device object talks to the phone";
    EXPECT_EQ(JsonField(SimState("keypad"), "scans"), "0") << "nothing polls it";

    // Once the library opens it, the next arrival brings the phone up.
    Sim("refuse none");
    Sim("unplug");
    PlugNow("0x9310");
    EXPECT_TRUE(TrayIs("ready", IDS_TIP_HARDWARE_READY));
    EXPECT_EQ(Text(IDC_DEVICE_INFO), "Varnic 440 USB Handset/Keypad");
}

TEST_F(DeviceTest, ForeignRemovalAndSecondArrivalChangeNothing)
{
    StartApp();
    PlugNow("0x651C");
    ASSERT_TRUE(TrayIs("ready", IDS_TIP_HARDWARE_READY));
    SendMessageA(m_dialog, WM_DEVICE_REMOVED, 0, 0x651D);
    SendMessageA(m_dialog, WM_DEVICE_ARRIVED, 0, 0x645C);
    EXPECT_EQ(Text(IDC_DEVICE_INFO), "Varnic 440 USB Phone");
    EXPECT_EQ(Text(IDC_PRODUCT_ID), "0x651C");
    TrayCall now;
    ASSERT_TRUE(m_tray->Current(&now, m_dialog));
    EXPECT_EQ(now.icon, "ready");
    Sim("hook off");
    EXPECT_TRUE(WaitText(IDC_HOOK_STATUS, "Off Hook")) << "the phone is still polled";
}

// The shell that starts again (Explorer restarted, or after a crash) brings a notification area
// that knows no icons, and announces itself to every top-level window with "TaskbarCreated":
// the icon comes back as it was, not as it was at the start.
TEST_F(DeviceTest, TheTrayIconComesBackWithItsStateWhenTheShellStartsAgain)
{
    StartApp();
    PlugNow("0x9310");
    ASSERT_TRUE(TrayIs("ready", IDS_TIP_HARDWARE_READY));
    const UINT taskbarCreated = RegisterWindowMessageA("TaskbarCreated");
    ASSERT_NE(taskbarCreated, 0u);
    for (int restart = 0; restart < 2; ++restart) {
        m_tray.reset();  // the shell goes, its notification area with it
        m_tray = std::make_unique<TrayStandIn>();
        DWORD_PTR result = 0;
        SendMessageTimeoutA(HWND_BROADCAST, taskbarCreated, 0, 0, SMTO_ABORTIFHUNG, 5000, &result);
        EXPECT_TRUE(TrayIs("ready", IDS_TIP_HARDWARE_READY, 3000)) << "restart " << restart;
    }
    UnplugNow();
    m_tray.reset();
    m_tray = std::make_unique<TrayStandIn>();
    PostMessageA(HWND_BROADCAST, taskbarCreated, 0, 0);
    EXPECT_TRUE(TrayIs("nohw", IDS_TIP_NO_HARDWARE, 3000));
}

TEST_F(DeviceTest, PanelFollowsTheProduct)
{
    StartApp();
    // Nothing attached.
    EXPECT_EQ(Text(IDC_VENDOR_ID), "N/A");
    EXPECT_FALSE(Shown(IDC_HOOK_LABEL));
    EXPECT_FALSE(Shown(IDC_OFF_HOOK));
    EXPECT_FALSE(Enabled(IDC_CLEAR));

    // The gateway with line circuit: keys shown but disabled during the arrival delay.
    Sim("plug 0xA59C");
    ASSERT_TRUE(WaitText(IDC_DEVICE_INFO, "Opening VOIP device..."));
    EXPECT_TRUE(Shown(IDC_SWITCH_TO_PHONE));
    EXPECT_TRUE(Shown(IDC_KEY_1));
    EXPECT_FALSE(Enabled(IDC_KEY_1));
    EXPECT_FALSE(Enabled(IDC_SWITCH_TO_PHONE));
    PostMessageA(m_dialog, WM_TIMER, TIMER_DETECT, 0);
    ASSERT_TRUE(WaitText(IDC_DEVICE_INFO, "Varnic 440B USB PCP + Proslic"));
    EXPECT_TRUE(Enabled(IDC_KEY_1));
    EXPECT_TRUE(Enabled(IDC_SWITCH_TO_PHONE));
    EXPECT_FALSE(Shown(IDC_ECC));
    Sim("unplug");
    EXPECT_TRUE(TrayIs("nohw", IDS_TIP_NO_HARDWARE));
    EXPECT_TRUE(WaitText(IDC_DEVICE_INFO, "Not found"));

    // Removing a product that has no device object leaves the panel as it was; the tray and
    // the product ID go back to none.
    PlugNow("0x5110");
    ASSERT_TRUE(WaitText(IDC_DEVICE_INFO, ProgramString(IDS_NAME_VN440_HANDSET)));
    Sim("unplug");
    EXPECT_TRUE(TrayIs("nohw", IDS_TIP_NO_HARDWARE));
    EXPECT_EQ(Text(IDC_DEVICE_INFO), ProgramString(IDS_NAME_VN440_HANDSET));
}

TEST_F(DeviceTest, VolumeSliderAtItsEndSends65534AndMixerChangesReachThePanel)
{
    StartApp();
    PlugNow("0x651C");
    ASSERT_TRUE(TrayIs("ready", IDS_TIP_HARDWARE_READY));
    HWND slider = GetDlgItem(m_dialog, IDC_SPEAKER_VOLUME);
    ASSERT_TRUE(IsWindowEnabled(slider));
    SendMessageA(slider, TBM_SETPOS, TRUE, 0x7FFF);
    SendMessageA(m_dialog, WM_HSCROLL, MAKEWPARAM(TB_THUMBTRACK, 0x7FFF), (LPARAM)slider);
    std::string state = Sim("state");
    EXPECT_NE(state.find("\"speaker\":65534"), std::string::npos) << state;

    // A change made outside the program (the system mixer) moves the slider and the box.
    Sim("volume mic 20000");
    Sim("mute speaker on");
    EXPECT_TRUE(WaitUntil([&] { return SendMessageA(GetDlgItem(m_dialog, IDC_MIC_VOLUME), TBM_GETPOS, 0, 0) == 10000; }, 3000));
    EXPECT_TRUE(WaitUntil(
        [&] { return SendMessageA(GetDlgItem(m_dialog, IDC_SPEAKER_MUTE), BM_GETCHECK, 0, 0) == BST_CHECKED; }, 3000));
}

TEST_F(DeviceTest, ResumeOpensTheDeviceAgain)
{
    StartApp();
    PlugNow("0x651C");
    ASSERT_TRUE(TrayIs("ready", IDS_TIP_HARDWARE_READY));
    Sim("trace --clear");
    EXPECT_EQ(SendMessageA(m_dialog, WM_POWERBROADCAST, PBT_APMRESUMESUSPEND, 0), 1);
    std::string trace = Sim("trace");
    // The open sequence starts with the chip's GPIO and clock set-up and ends with the line
    // circuit active.
    EXPECT_NE(trace.find("\"dir\":\"w\",\"reg\":0,\"len\":1,\"bytes\":[80]"), std::string::npos);
    EXPECT_NE(trace.find("\"data\":{\"reg\":64,\"value\":17}"), std::string::npos);
    EXPECT_EQ(SendMessageA(m_dialog, WM_POWERBROADCAST, 4 /* suspend */, 0), 1);
    // A system device change goes to the library as it came (op 18, wParam and lParam).
    Sim("trace --clear");
    EXPECT_EQ(SendMessageA(m_dialog, WM_DEVICECHANGE, 7, 0x1234), 1);
    EXPECT_NE(Sim("trace").find("\"op\":18,\"p1\":7,\"p2\":4660,"), std::string::npos);
}

TEST_F(DeviceTest, StressUnplugAndReplugWhileTheDeviceIsInUse)
{
    StartApp();
    PlugNow("0x651C");
    ASSERT_TRUE(TrayIs("ready", IDS_TIP_HARDWARE_READY));
    Sim("unplug");
    ASSERT_TRUE(WaitText(IDC_DEVICE_INFO, "Not found"));
    Sleep(300);  // the thread count settles (a helper thread of the removal ends); nothing to wait on
    int threads = ThreadCount(m_app.Pid());
    long handles = HandleCount(m_app.Handle());

    const int kCycles = VN_STRESS_CYCLES;
    for (int i = 0; i < kCycles; ++i) {
        Sim("plug 0x651C");
        // The test's own messages are sent, so the loop goes at the pace of the program's
        // user-interface thread; the library's arrival and removal messages are posted.
        ASSERT_TRUE(Send(WM_TIMER, TIMER_DETECT, 0)) << "hung at " << i;
        if (i % 3 == 0) Sim("hook off");
        Send(WM_COMMAND, MAKEWPARAM(IDC_RING_ON, BN_CLICKED), 0);
        Send(WM_POWERBROADCAST, PBT_APMRESUMESUSPEND, 0);
        Send(WM_PHONE_EVENT, PHONE_EVENT_KEY, 0x35);
        if (i % 3 == 0) Sim("dtmf 7");
        if (i % 3 == 1) Sim("hook on");
        Send(WM_COMMAND, MAKEWPARAM(IDC_SPEAKER_MUTE, BN_CLICKED), 0);
        Sim("unplug");
    }
    ASSERT_TRUE(m_app.Running());
    ASSERT_TRUE(WaitText(IDC_DEVICE_INFO, "Not found", 10000));
    EXPECT_TRUE(WaitUntil([&] { return ThreadCount(m_app.Pid()) == threads; }, 10000))
        << ThreadCount(m_app.Pid()) << " threads against " << threads;
    long after = HandleCount(m_app.Handle());
    if (handles >= 0 && after >= 0) {
        EXPECT_LE(after, handles + 5) << "handles leaked";
    }
    // Still works: a last detection, a key, and a clean quit.
    PlugNow("0x651C");
    ASSERT_TRUE(TrayIs("ready", IDS_TIP_HARDWARE_READY)) << Text(IDC_DEVICE_INFO) << " / " << Text(IDC_PRODUCT_ID) << " / "
                                                    << Sim("state");
    Sim("hook on");  // the last cycles may have left the handset lifted
    EXPECT_TRUE(WaitText(IDC_HOOK_STATUS, "On Hook"));
    Sim("hook off");
    EXPECT_TRUE(WaitText(IDC_HOOK_STATUS, "Off Hook"));
    EXPECT_TRUE(QuitApp());
}

TEST_F(DeviceTest, AMixerThatCannotBeOpenedIsReportedAndTheDeviceWorksWithoutVolume)
{
    StartApp();
    Sim("refuse 31");
    PlugNow("0x651C");
    HWND box = WaitMessageBox(m_app.Pid(), 5000);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(MessageBoxText(box), ProgramString(IDS_CANNOT_OPEN_MIXER));
    PressOk(box);
    ASSERT_TRUE(TrayIs("ready", IDS_TIP_HARDWARE_READY));
    EXPECT_EQ(Text(IDC_DEVICE_INFO), "Varnic 440 USB Phone");
    EXPECT_FALSE(Enabled(IDC_SPEAKER_VOLUME));
    EXPECT_FALSE(Enabled(IDC_MIC_MUTE));
    Sim("hook off");
    EXPECT_TRUE(WaitText(IDC_HOOK_STATUS, "Off Hook"));
}

TEST_F(DeviceTest, ARemovalWhileTheMixerBoxIsOpenIsNotUndoneWhenItCloses)
{
    // The box runs a message loop inside detection; the removal is handled there. When the
    // box closes, detection must not report the gone phone.
    StartApp();
    Sim("refuse 31");
    PlugNow("0x651C");
    HWND box = WaitMessageBox(m_app.Pid(), 5000);
    ASSERT_NE(box, nullptr);
    Sim("trace --clear");
    Sim("unplug");
    ASSERT_TRUE(TrayIs("nohw", IDS_TIP_NO_HARDWARE));
    ASSERT_TRUE(WaitUntil([&] { return Sim("trace").find("\"op\":1,") != std::string::npos; }, 5000))
        << "the device was let go inside the box's loop";
    PressOk(box);
    ASSERT_TRUE(WaitUntil([&] { return !IsWindow(box); }, 3000));
    ASSERT_TRUE(Send(WM_NULL, 0, 0));  // detection has finished
    EXPECT_EQ(Text(IDC_DEVICE_INFO), "Not found");
    EXPECT_EQ(Text(IDC_PRODUCT_ID), "N/A");
    TrayCall now;
    ASSERT_TRUE(m_tray->Current(&now, m_dialog));
    EXPECT_EQ(now.icon, "nohw");
}

TEST_F(DeviceTest, SlidersAndMuteBoxesReachTheLibrarysMixer)
{
    StartApp();
    PlugNow("0x651C");
    ASSERT_TRUE(TrayIs("ready", IDS_TIP_HARDWARE_READY));
    ShowPanel();
    auto mixer = [&](const char* key) { return JsonField(SimState("mixer"), key); };
    HWND mic = GetDlgItem(m_dialog, IDC_MIC_VOLUME);
    SendMessageA(mic, TBM_SETPOS, TRUE, 1234);
    Send(WM_HSCROLL, MAKEWPARAM(TB_ENDTRACK, 0), (LPARAM)mic);
    EXPECT_EQ(mixer("mic"), "2468");
    for (int box : {IDC_SPEAKER_MUTE, IDC_MIC_MUTE}) {
        const char* key = box == IDC_SPEAKER_MUTE ? "speaker_mute" : "mic_mute";
        SCOPED_TRACE(key);
        ASSERT_TRUE(Click(box));
        EXPECT_EQ(mixer(key), "true");
        ASSERT_TRUE(Click(box));
        EXPECT_EQ(mixer(key), "false");
    }
}

TEST_F(DeviceTest, ASerialNumberThatFillsTheLibrarysBufferIsShownCut)
{
    StartApp();
    const std::string serial32 = "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345";
    Sim("serial " + serial32);
    PlugNow("0x651C");
    ASSERT_TRUE(TrayIs("ready", IDS_TIP_HARDWARE_READY));
    EXPECT_TRUE(Shown(IDC_SERIAL_LABEL));
    EXPECT_EQ(Text(IDC_SERIAL_NUMBER), serial32.substr(0, 31)) << "31 characters and the terminator";
}

TEST_F(DeviceTest, RingAndRegisterButtonsWriteTheirChipRegisters)
{
    StartApp();
    PlugNow("0x651C");
    ASSERT_TRUE(TrayIs("ready", IDS_TIP_HARDWARE_READY));
    ShowPanel();
    const struct {
        int button, reg;
        const char* value;
    } cases[] = {{1064, 0x1A, "0x09"}, {1065, 0x1A, "0x01"}, {1067, 0x1C, "0x03"}, {1068, 0x1C, "0x01"},
                 {1069, 0x1B, "0x03"}, {1070, 0x1B, "0x01"}, {1071, 0x1A, "0x03"}, {1072, 0x1A, "0x01"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        ASSERT_TRUE(Click(c.button));
        EXPECT_EQ(Sim("reg chip " + std::to_string(c.reg)), c.value);
    }
}

}  // namespace
