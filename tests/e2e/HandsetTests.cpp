// The program on the keypad handsets, the composite handset and the PCI card, with keys pressed
// on the simulated hardware and Skype's side seen through the stand-in's transcript.
#include <string>
#include <vector>


#include "SkypeFixture.h"

using namespace e2e;

namespace {

class HandsetTest : public SkypeAppTest {
protected:
    std::string State(const char* key) { return JsonField(Sim("state"), key); }
    bool Ringer() { return State("ringer") == "true"; }
    // Presses and releases a key on the handset. These tests are not about a person's timing:
    // the key is held long enough that a busy machine's event thread still sees it.
    void Press(const std::string& key) { ASSERT_EQ(Sim("key " + key + " 250"), "ok"); }
    // Waits until the handset has read every key stroke pressed so far.
    bool KeysRead(DWORD ms = 5000)
    {
        return WaitUntil([&] { return JsonField(State("keypad"), "pending") == "0"; }, ms);
    }
    // The keys the program passed on to the focused application.
    std::vector<int> KeysSent()
    {
        std::string list = State("keys_sent");
        std::vector<int> keys;
        for (size_t at = 1; at < list.size();) {
            size_t end = list.find_first_of(",]", at);
            if (end == std::string::npos || end == at) break;
            keys.push_back(atoi(list.substr(at, end - at).c_str()));
            at = end + 1;
        }
        return keys;
    }
    int Count(const std::vector<int>& keys, int key)
    {
        int n = 0;
        for (int k : keys) n += k == key;
        return n;
    }
    int TranscriptCount(const std::string& command)
    {
        std::string t = Transcript() + "\n";
        int n = 0;
        for (size_t at = 0; (at = t.find(" " + command + "\n", at)) != std::string::npos; ++at) ++n;
        return n;
    }
    void StartAttached(const char* pid)
    {
        StartSkype();
        StartWithPhone(pid);
        ASSERT_TRUE(Attached());
        Skype("transcript --clear");
    }
    // Shown by the panel (the dialog itself is normally hidden).
    bool Shown(int id) { return (GetWindowLongA(GetDlgItem(m_dialog, id), GWL_STYLE) & WS_VISIBLE) != 0; }
    // A person's click: on the shown dialog, on a visible and enabled button.
    void Click(int id)
    {
        SendMessageA(m_dialog, WM_SHOW_MAIN, 1, 0);
        HWND button = GetDlgItem(m_dialog, id);
        ASSERT_TRUE(IsWindowVisible(button) && IsWindowEnabled(button)) << "button " << id;
        SendMessageA(button, BM_CLICK, 0, 0);
    }
};

TEST_F(HandsetTest, AnIncomingCallRingsTheHandsetAndItsKeysAnswerAndEndIt)
{
    StartAttached("0x9310");
    EXPECT_FALSE(Ringer()) << "the open silences the ringer";
    std::string id = Trim(Skype("ring alice"));
    ASSERT_FALSE(id.empty());
    ASSERT_TRUE(WaitUntil([&] { return Ringer(); }, 5000));

    Press("answer");
    EXPECT_TRUE(TranscriptHas("SET CALL " + id + " STATUS INPROGRESS"));
    EXPECT_TRUE(WaitUntil([&] { return !Ringer(); }, 5000)) << "answered: the ringer stops";

    Press("hangup");
    EXPECT_TRUE(TranscriptHas("SET CALL " + id + " STATUS FINISHED"));
    EXPECT_FALSE(Ringer());
}

// The diagnostic log of a short day, read as a person sending it in would: the start, the
// library, the phone found and opened, Skype attached, a call seen and how it ended, the phone
// gone and torn down, the end; in that order, one line each, and no notification's text.
TEST_F(HandsetTest, TheLogTellsTheRunInOrder)
{
    UseOwnAppData();
    StartAttached("0x9310");
    std::string id = Trim(Skype("ring alice"));
    ASSERT_FALSE(id.empty());
    ASSERT_TRUE(WaitUntil([&] { return Ringer(); }, 5000));
    Press("answer");
    ASSERT_TRUE(TranscriptHas("SET CALL " + id + " STATUS INPROGRESS"));
    Press("hangup");
    ASSERT_TRUE(TranscriptHas("SET CALL " + id + " STATUS FINISHED"));
    ASSERT_TRUE(WaitUntil([&] { return !Ringer(); }, 5000));
    Sim("trace --clear");
    Sim("unplug");
    ASSERT_TRUE(WaitUntil([&] { return Sim("trace").find("\"op\":1,") != std::string::npos; }, 5000)) << "not torn down";
    ASSERT_TRUE(QuitApp());

    const std::string log = ProgramLog();
    ASSERT_FALSE(log.empty()) << "no log in " << m_appData;
    const std::vector<std::string> expected = {
        "start: VnDevDemo 1.0.1.0, process " + std::to_string(m_app.Pid()),
        "driver library VnIpSys.dll loaded",
        "detection: library open ok, product 0x9310, class CVn440Handset",
        "device 0x9310 opened",
        "Skype call " + id + " seen: RINGING",
        "Skype call " + id + " ended: FINISHED",
        "device 0x9310 removed",
        "device torn down",
        "end\r\n",
    };
    size_t at = 0;
    for (const std::string& e : expected) {
        size_t found = log.find(e, at);
        EXPECT_NE(found, std::string::npos) << "missing after offset " << at << ": " << e << "\n" << log;
        if (found != std::string::npos) at = found + e.size();
    }
    // Skype attaches while the phone is being found: before the call, whichever comes first.
    const size_t attached = log.find("Skype attached");
    EXPECT_LT(attached, log.find("Skype call " + id + " seen")) << log;
    EXPECT_GT(attached, log.find("driver library VnIpSys.dll loaded")) << log;
    EXPECT_EQ(log.find("PARTNER"), std::string::npos) << "a notification's text in the log:\n" << log;
}

TEST_F(HandsetTest, TheSkypeKeySearchesAndTheArrowKeysBrowseAndCall)
{
    StartAttached("0xD410");
    Skype("friends alice=OFFLINE bob=ONLINE carol=ONLINE dave=ONLINE");
    Press("skype");
    EXPECT_TRUE(TranscriptHas("SEARCH FRIENDS"));
    ASSERT_TRUE(PhoneShows("bob"));
    Press("down");
    EXPECT_TRUE(PhoneShows("carol"));
    Press("down");
    EXPECT_TRUE(PhoneShows("dave"));
    Press("up");
    EXPECT_TRUE(PhoneShows("carol"));
    Press("enter");
    EXPECT_TRUE(TranscriptHas("call carol"));
}

TEST_F(HandsetTest, FocusReachesSkypeBeforeTheFirstDigitOfANumberOnly)
{
    StartAttached("0x9310");
    Press("1");
    ASSERT_TRUE(WaitUntil([&] { return Count(KeysSent(), '1') == 1; }, 5000));
    EXPECT_EQ(TranscriptCount("FOCUS"), 1) << "sent before the digit was passed on";
    Press("2");
    ASSERT_TRUE(WaitUntil([&] { return Count(KeysSent(), '2') == 1; }, 5000));
    EXPECT_EQ(TranscriptCount("FOCUS"), 1) << "not again for the second digit";

    // The hang-up key ends the number; the next digit starts a new one.
    Press("hangup");
    ASSERT_TRUE(WaitUntil([&] { return Count(KeysSent(), 27) == 1; }, 5000));
    Press("3");
    ASSERT_TRUE(WaitUntil([&] { return Count(KeysSent(), '3') == 1; }, 5000));
    EXPECT_EQ(TranscriptCount("FOCUS"), 2);
}

TEST_F(HandsetTest, AKeyHeldAcrossManyPollsIsReportedOnce)
{
    StartAttached("0x9310");
    Press("5");  // the first key of the number: its FOCUS wait is not part of what is measured
    ASSERT_TRUE(WaitUntil([&] { return Count(KeysSent(), '5') == 1; }, 5000));

    ASSERT_EQ(Sim("keydown 6"), "ok");
    long long before = atoll(JsonField(State("keypad"), "scans").c_str());
    ASSERT_TRUE(WaitUntil([&] { return atoll(JsonField(State("keypad"), "scans").c_str()) > before + 100; }, 10000))
        << "the handset is polled";
    ASSERT_EQ(Sim("keyup"), "ok");
    ASSERT_TRUE(KeysRead());
    Press("7");  // a later key shows that everything before it was handled
    ASSERT_TRUE(WaitUntil([&] { return Count(KeysSent(), '7') == 1; }, 5000));
    EXPECT_EQ(Count(KeysSent(), '6'), 1);
    EXPECT_EQ(ItemText(m_dialog, IDC_KEY_INPUT), "567");
}

TEST_F(HandsetTest, TheCompositeHandsetMakesNoRegisterAccess)
{
    StartApp();
    Sim("trace --clear");
    PlugNow("0x6450");
    ASSERT_TRUE(WaitUntil([&] { return State("opened") == "true"; }, 8000));
    ASSERT_TRUE(WaitUntil([&] { return ItemText(m_dialog, IDC_DEVICE_INFO) == ProgramString(IDS_NAME_VN440_HANDSET_COMPOSITE); }, 5000));
    Sleep(300);  // time for a poll that should not be there
    std::string trace = Sim("trace");
    for (int op : {2, 3, 4, 6}) {
        std::string call = "\"op\":" + std::to_string(op) + ",";
        EXPECT_EQ(trace.find(call), std::string::npos) << "op " << op << " in:\n" << trace;
    }
    EXPECT_NE(trace.find("\"op\":0,"), std::string::npos) << "the product was asked for";
}

TEST_F(HandsetTest, ThePciCardsDigitsHookAndEchoControls)
{
    StartAttached("1");
    EXPECT_EQ(ItemText(m_dialog, IDC_DEVICE_INFO), ProgramString(IDS_NAME_PCI_PHONE));
    // Detection switches both on.
    EXPECT_EQ(State("echo"), "true");
    EXPECT_EQ(State("gain"), "true");
    EXPECT_EQ(ItemText(m_dialog, IDC_ECC), ProgramString(IDS_TURN_ECC_OFF));
    EXPECT_EQ(ItemText(m_dialog, IDC_GC), ProgramString(IDS_TURN_GC_OFF));

    Sim("hook off");
    EXPECT_TRUE(WaitUntil([&] { return ItemText(m_dialog, IDC_HOOK_STATUS) == "Off Hook"; }, 5000));
    for (const char* d : {"5", "0", "#"}) Sim(std::string("dtmf ") + d);
    EXPECT_TRUE(WaitUntil([&] { return ItemText(m_dialog, IDC_KEY_INPUT) == "50#"; }, 5000));
    EXPECT_EQ(State("key_tones"), "[]") << "the telephone sounds its own keys";
    Sim("hook on");
    EXPECT_TRUE(WaitUntil([&] { return ItemText(m_dialog, IDC_HOOK_STATUS) == "On Hook"; }, 5000));

    Click(IDC_ECC);
    EXPECT_EQ(State("echo"), "false");
    EXPECT_EQ(ItemText(m_dialog, IDC_ECC), ProgramString(IDS_TURN_ECC_ON));
    Click(IDC_GC);
    EXPECT_EQ(State("gain"), "false");
    EXPECT_EQ(ItemText(m_dialog, IDC_GC), ProgramString(IDS_TURN_GC_ON));
    Click(IDC_RESET_ECC);
    EXPECT_EQ(State("echo_resets"), "1");
}

TEST_F(HandsetTest, APciCardWithoutSubsystem0003OffersOnlyTheEccButton)
{
    StartApp();
    Sim("plug 1");
    Sim("hwid PCI\\VEN_0B5E&DEV_0210&SUBSYS_00040B5E&REV_01");  // before detection, 3 s later
    ASSERT_TRUE(WaitUntil([&] { return ItemText(m_dialog, IDC_DEVICE_INFO) == ProgramString(IDS_NAME_PCI_PHONE); }, 8000));
    EXPECT_TRUE(Shown(1054));
    EXPECT_FALSE(Shown(1055));
    EXPECT_FALSE(Shown(1056));
    EXPECT_EQ(State("echo"), "true");
}

}  // namespace
