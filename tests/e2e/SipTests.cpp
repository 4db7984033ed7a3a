// The program with the SIP softphone as its client, against Debian's baresip itself (see
// SipFixture.h), a simulated keypad handset or telephone as the phone.
#include <cstdio>
#include <string>

#include "ClientSettings.h"
#include "SipFixture.h"
#include "SipPhone.h"

using namespace e2e;

namespace {

TEST_F(SipAppTest, AFarCallRingsTheHandsetItsAnswerKeyAnswersAndItsHangUpKeyEndsIt)
{
    StartLinked();
    const std::string id = FarCalls(remoteControl);
    Press("answer");
    BaresipMessage m;
    ASSERT_TRUE(remoteControl.WaitEvent("CALL_ESTABLISHED", &m)) << desk.Log();
    EXPECT_EQ(id, m.id);
    EXPECT_TRUE(DeskLogHas("Call established")) << desk.Log();
    EXPECT_TRUE(WaitUntil([&] { return !Ringer(); }, 5000)) << "answered: the ringer stops";

    // During the call the digits are tones at the far side.
    Key(PhoneDigitKey(4));
    Key(PHONE_KEY_HASH);
    Key(PhoneDigitKey(0));
    std::string digits;
    for (int i = 0; i < 3 && remoteControl.WaitEvent("CALL_DTMF_START", &m); ++i) digits += m.param;
    EXPECT_EQ("4#0", digits);

    Press("hangup");
    ASSERT_TRUE(remoteControl.WaitEvent("CALL_CLOSED", &m));
    EXPECT_EQ(id, m.id);
}

TEST_F(SipAppTest, TheRingingStopsWhenTheFarSideGivesUpOrTheHangUpKeyDeclines)
{
    StartLinked();
    FarCalls(remoteControl);
    BaresipMessage m;
    ASSERT_TRUE(remoteControl.Command("hangup", "", &m));
    EXPECT_TRUE(WaitUntil([&] { return !Ringer(); }, 5000)) << "the far side gave up";

    FarCalls(remoteControl);
    Key(PHONE_KEY_HANG_UP);
    EXPECT_TRUE(remoteControl.WaitEvent("CALL_CLOSED", &m)) << "declined";
    EXPECT_TRUE(WaitUntil([&] { return !Ringer(); }, 5000));
}

TEST_F(SipAppTest, TheSkypeKeyShowsThePhoneBookOnlineFirstAndEnterCallsTheOneShown)
{
    StartLinked();
    Key(PHONE_KEY_SKYPE);
    ASSERT_TRUE(PhoneShows("Far Side")) << "in the phone book though not online: " << PhoneText();
    BaresipMessage m;
    ASSERT_TRUE(remoteControl.Command("presence_online", "", &m));
    // Presence has no event: the person presses the key again until the contact shows online.
    ASSERT_TRUE(WaitUntil([&] {
        Key(PHONE_KEY_SKYPE);
        return PhoneShows(std::string(kSipOnlineMark) + "Far Side", 300);
    }, 15000)) << PhoneText();
    Key(PHONE_KEY_ENTER);
    ASSERT_TRUE(remoteControl.WaitEvent("CALL_INCOMING", &m)) << desk.Log();
    EXPECT_FALSE(Ringer()) << "a call placed from the phone does not ring it";

    // Digits with no call up make a number on the display.
    ASSERT_TRUE(remoteControl.Command("hangup", "", &m));
    ASSERT_TRUE(remoteControl.WaitEvent("CALL_CLOSED", &m));
    for (BYTE k : {PhoneDigitKey(1), PhoneDigitKey(2), BYTE(PHONE_KEY_DELETE), PhoneDigitKey(3)}) Key(k);
    EXPECT_TRUE(PhoneShows("13")) << PhoneText();
}

// The link's retry runs on its real 2 s timer here; the other tests never wait for it.
TEST_F(SipAppTest, BaresipEndedMidCallSilencesThePhoneAndTheLinkComesBackByItself)
{
    UseOwnAppData();
    StartLinked();
    FarCalls(remoteControl);
    desk.Stop();
    EXPECT_TRUE(WaitUntil([&] { return !Ringer(); }, 5000)) << "the call went with the softphone";
    EXPECT_TRUE(TipSays(IDS_TIP_SIP_TRYING));
    ASSERT_TRUE(desk.Start("desk", BaresipPortsFor(0))) << desk.Log();
    ASSERT_TRUE(TipSays(IDS_TIP_SIP_LINKED, 10000)) << "the next attempt finds it";
    const std::string id = FarCalls(remoteControl);
    Key(PHONE_KEY_ANSWER);
    BaresipMessage m;
    ASSERT_TRUE(remoteControl.WaitEvent("CALL_ESTABLISHED", &m));
    EXPECT_EQ(id, m.id);

    // The log tells the link's ups and downs once each, around the calls.
    ASSERT_TRUE(QuitApp());
    const std::string log = ProgramLog();
    const std::string at = "127.0.0.1:" + std::to_string(desk.Ports().ctrl);
    size_t pos = 0;
    for (const std::string& e : {"SIP softphone linked at " + at, std::string("SIP call ringing"),
                                 "SIP softphone at " + at + " not linked", "SIP softphone linked at " + at,
                                 std::string("SIP call ringing"), std::string("SIP call no longer ringing")}) {
        size_t found = log.find(e, pos);
        EXPECT_NE(found, std::string::npos) << "missing after offset " << pos << ": " << e << "\n" << log;
        if (found != std::string::npos) pos = found + e.size();
    }
}

TEST_F(SipAppTest, OfTwoCallsAtOnceTheKeysAnswerTheLastAndTheOtherCallerHearsARefusal)
{
    StartLinked();
    StartOther();
    const std::string first = FarCalls(remoteControl);
    const std::string last = FarCalls(otherControl);
    // The desk's softphone has both ringing by now.
    ASSERT_TRUE(DeskLogHas(other.Uri())) << desk.Log();
    Key(PHONE_KEY_ANSWER);
    BaresipMessage m;
    ASSERT_TRUE(otherControl.WaitEvent("CALL_ESTABLISHED", &m)) << desk.Log();
    EXPECT_EQ(last, m.id);
    ASSERT_TRUE(remoteControl.WaitEvent("CALL_CLOSED", &m)) << "not left ringing unheard";
    EXPECT_EQ(first, m.id);
    EXPECT_TRUE(WaitUntil([&] { return !Ringer(); }, 5000));
    Key(PHONE_KEY_HANG_UP);
    EXPECT_TRUE(otherControl.WaitEvent("CALL_CLOSED", &m));
}

// The tray menu's choice, stored for the user: the program comes up with it again.
class ClientMenuTest : public SipAppTest {
protected:
    void TearDown() override
    {
        SipAppTest::TearDown();
        RegDeleteKeyA(HKEY_CURRENT_USER, CLIENT_SETTINGS_KEY);  // the other tests start with Skype
    }
    std::string Stored()
    {
        char value[32] = {};
        DWORD size = sizeof value - 1;
        if (RegGetValueA(HKEY_CURRENT_USER, CLIENT_SETTINGS_KEY, CLIENT_SETTINGS_CLIENT, RRF_RT_REG_SZ, nullptr, value,
                         &size) != ERROR_SUCCESS)
            return "";
        return value;
    }
    // The menu closes before the program stores the choice: wait for the value.
    bool StoredBecomes(const std::string& word)
    {
        return WaitUntil([&] { return Stored() == word; }, 3000);
    }
    // Opens the tray menu and types an item's mnemonic.
    void Choose(char mnemonic)
    {
        auto menuOpen = [&] { return !WindowsOf(m_app.Pid(), "#32768", true).empty(); };
        PostMessageA(m_dialog, WM_TRAY_NOTIFY, 0, WM_RBUTTONUP);
        ASSERT_TRUE(WaitUntil(menuOpen, 3000));
        PostMessageA(m_dialog, WM_CHAR, mnemonic, 0);
        ASSERT_TRUE(WaitUntil([&] { return !menuOpen(); }, 3000));
    }
    bool TipIs(const std::string& tip)
    {
        return WaitUntil([&] {
            TrayCall now;
            return m_tray->Current(&now, m_dialog) && now.tip == tip;
        }, 5000);
    }
};

TEST_F(ClientMenuTest, TheTrayMenuChoiceIsStoredForTheUserAndTheTipSaysWhichClient)
{
    RegDeleteKeyA(HKEY_CURRENT_USER, CLIENT_SETTINGS_KEY);
    // An address of this test's own, where nothing listens: on a shared machine another
    // softphone may listen at the default one.
    const std::string nowhere = "127.0.0.1:" + std::to_string(BaresipPortsFor(0).ctrl);
    ASSERT_EQ(ERROR_SUCCESS, RegSetKeyValueA(HKEY_CURRENT_USER, CLIENT_SETTINGS_KEY, CLIENT_SETTINGS_SIP_ADDRESS,
                                             REG_SZ, nowhere.c_str(), (DWORD)nowhere.size() + 1));
    StartApp();
    const std::string hardware = ProgramString(IDS_TIP_NO_HARDWARE);
    ASSERT_TRUE(TipIs(hardware)) << "Skype by default: the tip as ever";
    Choose('i');
    EXPECT_TRUE(StoredBecomes("sip"));
    char connecting[128];
    snprintf(connecting, sizeof connecting, ProgramString(IDS_TIP_SIP_TRYING).c_str(), hardware.c_str());
    EXPECT_TRUE(TipIs(connecting)) << "nothing listens at the stored address";

    ASSERT_TRUE(QuitApp());
    StartApp();
    EXPECT_TRUE(TipIs(connecting)) << "the stored choice holds at the next start";
    Choose('s');
    EXPECT_TRUE(StoredBecomes("skype"));
    EXPECT_TRUE(TipIs(hardware));
}

// The client chosen away is gone: the call it rang is forgotten and its softphone is no longer
// heard. The one chosen back is looked for at once, not on the next tick, and heard again.
TEST_F(ClientMenuTest, TheClientChosenAwayIsNoLongerHeardAndTheOneChosenBackIsFoundAtOnce)
{
    RegDeleteKeyA(HKEY_CURRENT_USER, CLIENT_SETTINGS_KEY);
    StartSkype();
    StartWithPhone();
    ASSERT_TRUE(Attached());
    ASSERT_FALSE(Trim(Skype("ring alice")).empty());
    ASSERT_TRUE(WaitUntil([&] { return Buzzing(); }, 5000));

    Choose('i');
    EXPECT_TRUE(WaitUntil([&] { return !Buzzing(); }, 5000)) << "the ringing call is forgotten";
    ASSERT_FALSE(Trim(Skype("ring alice")).empty());
    DrainPosted();
    EXPECT_FALSE(Buzzing()) << "Skype is not heard while the SIP softphone is chosen";

    const int before = Discoveries();
    Choose('s');
    EXPECT_TRUE(WaitUntil([&] { return Discoveries() > before; }, 5000));
    ASSERT_TRUE(Attached());
    ASSERT_FALSE(Trim(Skype("ring alice")).empty());
    EXPECT_TRUE(WaitUntil([&] { return Buzzing(); }, 5000)) << "Skype is heard again";
}

// The SIP client chosen away while a lifted telephone hears its dial tone: the tone stops on the
// phone that stays attached. (A ring goes quiet with the link the client closes, as the calls are
// forgotten; the dial tone is the telephone's own, and the Skype bridge never plays a tone.)
TEST_F(ClientMenuTest, TheSipClientChosenAwaySilencesTheToneItPlayed)
{
    StartLinked("0x651C");
    ASSERT_EQ("ok", Sim("hook off"));
    ASSERT_TRUE(Hears(350)) << "the dial tone";
    Choose('s');
    EXPECT_TRUE(StoredBecomes("skype"));
    EXPECT_TRUE(WaitUntil([&] { return ToneHz() == 0; }, 5000)) << Sim("state");
}

}  // namespace

// An ordinary telephone works the SIP calls: on a USB phone's line circuit and on the PCI card,
// its bell rings, lifting the handset answers, its dial is DTMF in a call, putting it down ends.
class SipTelephoneTest : public SipAppTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(SipTelephoneTest, ATelephoneRingsAnswersByItsHookAndCarriesItsDial)
{
    StartLinked(GetParam());
    const std::string id = FarCalls(remoteControl);
    EXPECT_TRUE(WaitUntil([&] { return Bell(); }, 5000)) << "the telephone's bell rings";
    ASSERT_EQ("ok", Sim("hook off"));
    BaresipMessage m;
    ASSERT_TRUE(remoteControl.WaitEvent("CALL_ESTABLISHED", &m)) << desk.Log();
    EXPECT_EQ(id, m.id);
    EXPECT_TRUE(WaitUntil([&] { return !Bell() && !Ringer(); }, 5000)) << "answered: the bell stops";
    ASSERT_EQ("ok", Sim("dtmf 5"));
    ASSERT_TRUE(remoteControl.WaitEvent("CALL_DTMF_START", &m));
    EXPECT_EQ("5", m.param);
    ASSERT_EQ("ok", Sim("hook on"));
    ASSERT_TRUE(remoteControl.WaitEvent("CALL_CLOSED", &m));
    EXPECT_EQ(id, m.id);

    // Lifted while it rings (that answers) and put down again for good: the call ends. (A lift
    // and a replace faster than the program reads the line is, as on the hardware, not seen.)
    FarCalls(remoteControl);
    ASSERT_EQ("ok", Sim("hook off"));
    ASSERT_TRUE(remoteControl.WaitEvent("CALL_ESTABLISHED", &m)) << desk.Log();
    ASSERT_EQ("ok", Sim("hook on"));
    ASSERT_TRUE(remoteControl.WaitEvent("CALL_CLOSED", &m)) << desk.Log();
    EXPECT_TRUE(WaitUntil([&] { return !Bell(); }, 5000));
}

// Caller ID on the real clock: the bell's first ring, its silence, then who calls on the
// telephone's display; a caller who gives up after the first ring leaves nothing half-sent.
// The program times each bit itself (the part takes the next bit as the one before ends), on a
// thread that Windows runs before every normal one; here Linux is asked to (see above). Where
// the machine still held the thread up for longer than a bit (its log says how long it waited
// at most), the display must show no caller rather than a wrong one.
TEST_P(SipTelephoneTest, ATelephoneShowsWhoCallsInTheSilenceAfterTheFirstRing)
{
    UseOwnAppData();
    StartLinked(GetParam());
    // Before the third softphone starts: its start connects the test's control clients anew.
    if (GiveProgramTimeCriticalScheduling() == 0)
        std::printf("[ note ] this machine gives the program no real-time scheduling (Windows' time-critical thread)\n");
    StartOther("5550100", "Bob Builder");
    auto sent = [&] { return JsonField(Sim("state"), "caller_id_transmissions"); };

    const std::string before = CallerIdDateNow();
    FarCalls(otherControl);
    unsigned long waited = 0;
    ASSERT_TRUE(WaitForCallerIdSent(1, &waited)) << ProgramLog() << desk.Log();
    const std::string after = CallerIdDateNow();
    ASSERT_EQ("1", sent());
    ExpectCallerShownRight(JsonField(Sim("state"), "caller_id"), waited, "\"Bob Builder\"", "\"5550100\"", before, after);
    BaresipMessage m;
    ASSERT_TRUE(otherControl.Command("hangup", "", &m));
    ASSERT_TRUE(WaitUntil([&] { return !Bell() && !Ringer(); }, 5000));

    // Given up as the first ring ends: whatever went out is no caller on the display.
    FarCalls(otherControl);
    ASSERT_TRUE(WaitUntil([&] { return !Bell(); }, 8000)) << "the first ring ends";
    ASSERT_TRUE(otherControl.Command("hangup", "", &m));
    ASSERT_TRUE(WaitUntil([&] { return !Ringer(); }, 5000));
    const std::string last = JsonField(Sim("state"), "caller_id");
    EXPECT_TRUE(sent() == "1" || JsonField(last, "number").empty()) << last;
}

INSTANTIATE_TEST_SUITE_P(LineCircuitAndPciCard, SipTelephoneTest, ::testing::Values("0x651C", "0x0001"));

// The bell's cadence on the real clock (the other tests never wait for it).
TEST_F(SipAppTest, TheTelephonesBellRingsInTheRingCadence)
{
    StartLinked("0x651C");
    FarCalls(remoteControl);
    ASSERT_TRUE(WaitUntil([&] { return JsonField(JsonField(Sim("state"), "bell"), "starts") == "2"; }, 10000));
    const std::string bell = JsonField(Sim("state"), "bell");
    EXPECT_NEAR(2000, std::stod(JsonField(bell, "on_ms")), 400) << bell;
    EXPECT_NEAR(4000, std::stod(JsonField(bell, "off_ms")), 400) << bell;
}

TEST_F(SipAppTest, ATelephoneDialsAfterTheDialToneByHashOrAPauseAndHearsHowItWent)
{
    StartLinked("0x651C");
    const std::string deskAt = "@127.0.0.1:" + std::to_string(desk.Ports().sip);
    ASSERT_EQ("ok", Sim("hook off"));
    for (const bool byHash : {true, false}) {
        SCOPED_TRACE(byHash ? "#" : "pause");
        ASSERT_TRUE(Hears(350)) << "the dial tone";
        // The keys in one command, dialled one after the other on the simulator's clock: a busy
        // machine cannot stretch the time between them into the dialling pause.
        ASSERT_EQ("ok", Sim(byHash ? "dtmf 42#" : "dtmf 78"));
        EXPECT_TRUE(Hears(0)) << "the first digit stops the dial tone";
        // baresip completes the number with the account's own address: it calls the desk, which
        // knows no such user, and the telephone hears busy.
        const std::string number = byHash ? "42" : "78";
        // The pause itself is 4 s of the program's own clock: the wait covers it and a busy machine.
        EXPECT_TRUE(DeskLogHas("sip:" + number + deskAt, 12000)) << desk.Log();
        EXPECT_TRUE(Hears(480, 10000)) << "busy (the number is not found: congestion, 480 + 620 Hz too)";
        // Down for longer than a hook flash, timed by the simulator, and lifted again.
        ASSERT_EQ("ok", Sim(byHash ? "hook flash 2500" : "hook on"));
    }
    EXPECT_TRUE(Hears(0));
}

// A telephone's hook flash against three softphones: talking with one caller, a second calls
// (the earpiece beeps); a flash takes the second and holds the first; a flash again swaps back;
// the handset put down ends the conversation and the call on hold rings the bell.
TEST_F(SipAppTest, AHookFlashTakesTheWaitingCallAndSwapsBackAndTheHeldCallRingsAfterTheHangUp)
{
    StartOther();
    StartLinked("0x651C");
    const std::string first = FarCalls(remoteControl);
    ASSERT_EQ("ok", Sim("hook off"));
    BaresipMessage m;
    ASSERT_TRUE(remoteControl.WaitEvent("CALL_ESTABLISHED", &m)) << desk.Log();
    ASSERT_TRUE(otherControl.Command("dial", desk.Uri(), &m));
    ASSERT_TRUE(otherControl.WaitEvent("CALL_RINGING", &m)) << desk.Log();
    EXPECT_TRUE(Hears(440)) << "the call-waiting beep";
    ASSERT_EQ("ok", Sim("hook flash"));
    ASSERT_TRUE(otherControl.WaitEvent("CALL_ESTABLISHED", &m)) << "the flash answers the second\n" << desk.Log();
    EXPECT_FALSE(remoteControl.WaitEvent("CALL_CLOSED", &m, 1500)) << "the first is held, not closed";
    ASSERT_EQ("ok", Sim("hook flash"));
    EXPECT_TRUE(DeskLogHas("call: hold " + other.Uri())) << "the second held\n" << desk.Log();
    EXPECT_TRUE(DeskLogHas("call: resume " + remote.Uri())) << "the first taken back\n" << desk.Log();
    EXPECT_FALSE(otherControl.WaitEvent("CALL_CLOSED", &m, 500));
    ASSERT_EQ("ok", Sim("hook on"));
    ASSERT_TRUE(remoteControl.WaitEvent("CALL_CLOSED", &m)) << "the conversation ends\n" << desk.Log();
    EXPECT_EQ(first, m.id);
    EXPECT_TRUE(WaitUntil([&] { return Bell(); }, 5000)) << "the call on hold rings the bell";
    EXPECT_FALSE(otherControl.WaitEvent("CALL_CLOSED", &m, 200));
    ASSERT_EQ("ok", Sim("hook off"));
    EXPECT_TRUE(WaitUntil([&] { return !Bell(); }, 5000));
    ASSERT_EQ("ok", Sim("hook on"));
    EXPECT_TRUE(otherControl.WaitEvent("CALL_CLOSED", &m)) << desk.Log();
}

// While a second call waits, the first caller hangs up: the waiting call is never declined. A
// lifted telephone hears busy and rings for it once put down; a keypad handset rings at once.
class SipWaitingCallTest : public SipAppTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(SipWaitingCallTest, AWaitingCallerIsNotDeclinedWhenTheFirstCallerHangsUp)
{
    const bool telephone = std::string(GetParam()) == "0x651C";
    StartOther();
    StartLinked(GetParam());
    FarCalls(remoteControl);
    if (telephone)
        ASSERT_EQ("ok", Sim("hook off"));
    else
        Press("answer");
    BaresipMessage m;
    ASSERT_TRUE(remoteControl.WaitEvent("CALL_ESTABLISHED", &m)) << desk.Log();
    ASSERT_TRUE(otherControl.Command("dial", desk.Uri(), &m));
    ASSERT_TRUE(otherControl.WaitEvent("CALL_RINGING", &m)) << desk.Log();
    ASSERT_TRUE(remoteControl.Command("hangup", "", &m));
    ASSERT_TRUE(remoteControl.WaitEvent("CALL_CLOSED", &m));
    if (telephone) {
        EXPECT_TRUE(Hears(480)) << "busy: the call ended";
        ASSERT_EQ("ok", Sim("hook on"));
        EXPECT_TRUE(WaitUntil([&] { return Bell(); }, 5000)) << "the waiting call rings the bell";
    } else {
        EXPECT_TRUE(WaitUntil([&] { return Ringer(); }, 5000)) << "the waiting call rings";
    }
    EXPECT_FALSE(otherControl.WaitEvent("CALL_CLOSED", &m, 300)) << "it is not declined";
    if (telephone)
        ASSERT_EQ("ok", Sim("hook off"));
    else
        Press("answer");
    ASSERT_TRUE(otherControl.WaitEvent("CALL_ESTABLISHED", &m)) << desk.Log();
    ASSERT_TRUE(otherControl.Command("hangup", "", &m));
    ASSERT_TRUE(otherControl.WaitEvent("CALL_CLOSED", &m));
}

INSTANTIATE_TEST_SUITE_P(TelephoneAndKeypadHandset, SipWaitingCallTest, ::testing::Values("0x651C", "0x9310"));

// The desk's softphone has a call up with one person when another caller gives up just as the
// answer key is pressed: the key must not reach the conversation.
TEST_F(SipAppTest, AnAnswerForACallerWhoGaveUpReachesNoOtherCall)
{
    StartLinked();
    StartOther();
    FarCalls(otherControl);
    Press("answer");
    BaresipMessage m;
    ASSERT_TRUE(otherControl.WaitEvent("CALL_ESTABLISHED", &m));
    ASSERT_TRUE(remoteControl.Command("dial", desk.Uri(), &m));
    ASSERT_TRUE(remoteControl.WaitEvent("CALL_RINGING", &m));
    ASSERT_TRUE(remoteControl.Command("hangup", "", &m));
    Key(PHONE_KEY_ANSWER);
    EXPECT_FALSE(otherControl.WaitEvent("CALL_CLOSED", &m, 1500)) << "the conversation was ended";
    Key(PHONE_KEY_HANG_UP);
    EXPECT_TRUE(otherControl.WaitEvent("CALL_CLOSED", &m)) << "the hang-up key still ends it";
}

// A call that rings when the program starts (or links again) rings the phone at once.
TEST_F(SipAppTest, ACallThatRingsWhenTheProgramStartsIsTakenOver)
{
    StartLinked();
    const std::string id = FarCalls(remoteControl);
    ASSERT_TRUE(QuitApp());
    StartApp("VnDevDemo.exe", "", "/client:sip=127.0.0.1:" + std::to_string(desk.Ports().ctrl));
    PlugNow("0x9310");
    EXPECT_TRUE(WaitUntil([&] { return Ringer(); }, 8000)) << "rings again without a new event";
    Press("answer");
    BaresipMessage m;
    ASSERT_TRUE(remoteControl.WaitEvent("CALL_ESTABLISHED", &m)) << desk.Log();
    EXPECT_EQ(id, m.id);
}

// A call placed during a conversation holds it first; ending the second takes the first back.
TEST_F(SipAppTest, ASecondCallHoldsTheFirst)
{
    ASSERT_TRUE(other.Start("other", BaresipPortsFor(2))) << other.Log();
    ASSERT_TRUE(remote.Start("far", BaresipPortsFor(1))) << remote.Log();
    ASSERT_TRUE(desk.Start("desk", BaresipPortsFor(0), {"\"Other\" <" + other.Uri() + ">"})) << desk.Log();
    // After the last baresip started (see CBaresipClient::Connect).
    ASSERT_TRUE(otherControl.Connect(other.Ports().ctrl));
    ASSERT_TRUE(remoteControl.Connect(remote.Ports().ctrl));
    StartApp("VnDevDemo.exe", "", "/client:sip=127.0.0.1:" + std::to_string(desk.Ports().ctrl));
    PlugNow("0x9310");
    ASSERT_TRUE(TipSays(IDS_TIP_SIP_LINKED));
    FarCalls(remoteControl);
    Press("answer");
    BaresipMessage m;
    ASSERT_TRUE(remoteControl.WaitEvent("CALL_ESTABLISHED", &m));
    Key(PHONE_KEY_SKYPE);
    ASSERT_TRUE(PhoneShows("Other")) << PhoneText();
    Key(PHONE_KEY_ENTER);
    EXPECT_TRUE(DeskLogHas("call: hold " + remote.Uri())) << desk.Log();
    ASSERT_TRUE(otherControl.WaitEvent("CALL_INCOMING", &m)) << desk.Log();
    ASSERT_TRUE(otherControl.Command("accept", "", &m));
    ASSERT_TRUE(otherControl.WaitEvent("CALL_ESTABLISHED", &m));
    Key(PHONE_KEY_HANG_UP);
    ASSERT_TRUE(otherControl.WaitEvent("CALL_CLOSED", &m)) << "the second call ends, not the one on hold";
    // The display shows the first conversation again once the program knows it is back.
    EXPECT_TRUE(WaitUntil([&] { return PhoneText().find(" far\"") != std::string::npos; }, 5000)) << PhoneText();
    EXPECT_FALSE(remoteControl.WaitEvent("CALL_CLOSED", &m, 200));
    Key(PHONE_KEY_HANG_UP);
    EXPECT_TRUE(remoteControl.WaitEvent("CALL_CLOSED", &m)) << "then the first, taken back\n" << desk.Log();
}

// The handset's display follows the call, against baresip's own events: who calls, who is
// talking and for how long, why a call placed failed, a missed call; and the answer key with
// nothing to answer redials, also after the program started again.
TEST_F(SipAppTest, TheDisplayFollowsTheCallAndTheAnswerKeyRedials)
{
    UseOwnAppData();
    StartLinked();
    FarCalls(remoteControl);
    EXPECT_TRUE(PhoneShows("far")) << PhoneText();
    Press("answer");
    BaresipMessage m;
    ASSERT_TRUE(remoteControl.WaitEvent("CALL_ESTABLISHED", &m));
    EXPECT_TRUE(WaitUntil([&] {
        const std::string text = PhoneText();  // "0:03 far", quoted
        return text.compare(0, 4, "\"0:0") == 0 && text.size() > 5 && text.compare(text.size() - 5, 5, " far\"") == 0;
    }, 8000)) << "then the duration: " << PhoneText();
    Press("hangup");
    ASSERT_TRUE(remoteControl.WaitEvent("CALL_CLOSED", &m));
    EXPECT_TRUE(PhoneShows("")) << PhoneText();

    // A number nobody has: baresip answers ok, and the display tells why it failed.
    for (BYTE k : {PhoneDigitKey(5), PhoneDigitKey(5), PhoneDigitKey(5)}) Key(k);
    Key(PHONE_KEY_ENTER);
    EXPECT_TRUE(PhoneShows("Not found 404")) << PhoneText();
    EXPECT_TRUE(PhoneShows("", 6000)) << "then idle: " << PhoneText();

    // A caller who gives up leaves a notice until a key is pressed.
    FarCalls(remoteControl);
    ASSERT_TRUE(remoteControl.Command("hangup", "", &m));
    EXPECT_TRUE(PhoneShows(std::string(kSipMissedText) + "far")) << PhoneText();

    // After a new start, the answer key with nothing typed calls the last number again.
    ASSERT_TRUE(QuitApp());
    StartApp("VnDevDemo.exe", "", "/client:sip=127.0.0.1:" + std::to_string(desk.Ports().ctrl));
    PlugNow("0x9310");
    ASSERT_TRUE(TipSays(IDS_TIP_SIP_LINKED));
    Press("answer");
    EXPECT_TRUE(DeskLogHas("sip:555@")) << desk.Log();
    EXPECT_TRUE(PhoneShows("Not found 404")) << PhoneText();

    // The program asked baresip for the phone's sound device; this baresip has no such module,
    // and the log tells its refusal (once per change).
    ASSERT_TRUE(QuitApp());
    EXPECT_NE(std::string::npos, ProgramLog().find("did not switch to the phone's sound device: no such audio-source: winwave"))
        << ProgramLog();
}
