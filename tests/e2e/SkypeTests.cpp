// The program with the Skype stand-in: attachment, calls, the friend search, log-out, and what
// the simulated phone shows and sounds. Keys are posted the way the event thread posts them.
#include <string>

#include "SkypeFixture.h"

using namespace e2e;

namespace {

// Phone key codes.
enum { KEY_ENTER = 13, KEY_NEXT = 45, KEY_PREVIOUS = 46, KEY_SKYPE = 47, KEY_ANSWER = 138, KEY_HANG_UP = 164 };

using SkypeTest = SkypeAppTest;

TEST_F(SkypeTest, AttachesToARunningStandIn)
{
    StartSkype();
    StartApp();
    ASSERT_TRUE(Attached());
    // The attach answer arrives while the link is armed, so the friend list is asked for at once.
    EXPECT_TRUE(TranscriptHas("SEARCH FRIENDS"));
}

TEST_F(SkypeTest, AttachesToAStandInStartedLater)
{
    StartApp();
    // Started while the program runs, the stand-in announces itself (0x8001) whoever started
    // it: the announcement drops the link, and the next discovery tick attaches.
    StartSkype();
    DiscoveryTick();
    ASSERT_TRUE(Attached());
    EXPECT_GE(Discoveries(), 1);
}

TEST_F(SkypeTest, RefusedAndNotAvailableKeepDiscovering)
{
    // The first mode waits for the timer's real period; the second has its ticks posted.
    for (const char* mode : {"--refuse", "--unavailable"}) {
        SCOPED_TRACE(mode);
        StartSkype(mode);
        StartApp();
        if (std::string(mode) == "--unavailable") {
            DiscoveryTick();
            DiscoveryTick();
        }
        ASSERT_TRUE(WaitUntil([&] { return Discoveries() >= 3; }, 9000)) << "discovery repeats every 2 s";
        EXPECT_EQ(SkypeState("attached"), "false");
        EXPECT_TRUE(QuitApp());
        m_skype.Kill();
    }
}

TEST_F(SkypeTest, PendingWaitsWithoutDiscoveringUntilAllowed)
{
    StartSkype("--pending");
    StartApp();
    ASSERT_TRUE(WaitUntil([&] { return Discoveries() >= 1; }, 5000));
    DiscoveryTick();
    DiscoveryTick();
    DrainPosted();
    EXPECT_EQ(Discoveries(), 1) << "an armed link does not broadcast";
    EXPECT_EQ(SkypeState("attached"), "false");
    Skype("allow");
    ASSERT_TRUE(Attached());
    EXPECT_TRUE(TranscriptHas("SEARCH FRIENDS"));
}

TEST_F(SkypeTest, ARefusedSendDropsTheLinkAndDiscoveryResumes)
{
    StartSkype();
    StartApp();
    ASSERT_TRUE(Attached());
    m_skype.Kill();  // Skype is gone: the next command is not accepted
    Key(KEY_SKYPE);
    DrainPosted();
    StartSkype();
    DiscoveryTick();
    ASSERT_TRUE(Attached()) << "the dropped link discovers again";
    EXPECT_GE(Discoveries(), 1);
}

TEST_F(SkypeTest, IncomingCallRingsAnswersAndHangsUp)
{
    StartSkype();
    StartWithPhone();
    ASSERT_TRUE(Attached());
    std::string id = Trim(Skype("ring alice"));
    ASSERT_FALSE(id.empty());
    ASSERT_TRUE(WaitUntil([&] { return Buzzing(); }, 5000));
    EXPECT_EQ(Chip(0x1A), "0x09");
    EXPECT_EQ(Chip(0x18), "0x10");

    Key(KEY_ANSWER);
    EXPECT_TRUE(TranscriptHas("SET CALL " + id + " STATUS INPROGRESS"));
    EXPECT_TRUE(WaitUntil([&] { return !Buzzing(); }, 5000)) << "the INPROGRESS notification silences the buzzer";

    Sim("trace --clear");
    Key(KEY_HANG_UP);
    EXPECT_TRUE(TranscriptHas("SET CALL " + id + " STATUS FINISHED"));
    EXPECT_EQ(Chip(0x1A), "0x01");
    // Escape goes out after the command, which the client may have noted already.
    EXPECT_TRUE(WaitUntil([&] { return JsonField(Sim("state"), "keys_sent").find("27") != std::string::npos; }, 5000))
        << "Escape is passed on";
    // The buzzer-off write comes with the key itself, before Skype's answer.
    EXPECT_NE(Sim("trace").find("\"reg\":26,\"len\":1,\"bytes\":[1]"), std::string::npos);
}

TEST_F(SkypeTest, FriendSearchShowsOnlineFriendsAndCallsTheChosenOne)
{
    StartSkype();
    StartWithPhone();
    ASSERT_TRUE(Attached());
    Skype("friends alice=OFFLINE bob=ONLINE carol=ONLINE dave=AWAY");
    Skype("transcript --clear");

    Key(KEY_SKYPE);
    ASSERT_TRUE(PhoneShows("bob"));
    std::string t = Transcript();
    size_t search = t.find("SEARCH FRIENDS"), a = t.find("GET USER alice ONLINESTATUS"),
           b = t.find("GET USER bob ONLINESTATUS"), c = t.find("GET USER carol ONLINESTATUS"),
           d = t.find("GET USER dave ONLINESTATUS");
    ASSERT_NE(search, std::string::npos);
    ASSERT_NE(d, std::string::npos);
    EXPECT_LT(search, a);
    EXPECT_LT(a, b);
    EXPECT_LT(b, c);
    EXPECT_LT(c, d);

    Key(KEY_NEXT);
    EXPECT_TRUE(PhoneShows("carol"));
    Key(KEY_NEXT);
    EXPECT_TRUE(PhoneShows("bob")) << "moving past the last friend wraps round";
    Key(KEY_PREVIOUS);
    EXPECT_TRUE(PhoneShows("carol"));
    Key(KEY_ENTER);
    EXPECT_TRUE(TranscriptHas("call carol"));
}

TEST_F(SkypeTest, NobodyOnlineAndLinkDownTexts)
{
    StartSkype();
    StartWithPhone();
    ASSERT_TRUE(Attached());
    Skype("friends alice=OFFLINE bob=AWAY");
    Key(KEY_SKYPE);
    EXPECT_TRUE(PhoneShows("NoSkypeUser"));
    Key(KEY_NEXT);
    EXPECT_TRUE(PhoneShows("NoSkypeUser"));

    // Logged out: the link is down and the Skype key says so on the phone.
    Skype("logout");
    HWND box = WaitMessageBox(m_app.Pid(), 5000);
    ASSERT_NE(box, nullptr);
    PressOk(box);
    Sim("trace --clear");
    Key(KEY_SKYPE);
    EXPECT_TRUE(PhoneShows("SkypeLogout"));
}

TEST_F(SkypeTest, LoggedOutShowsTheBoxDropsTheLinkAndTheLogInAttachesAgain)
{
    StartSkype();
    StartApp();
    ASSERT_TRUE(Attached());
    int before = Discoveries();
    Skype("logout");
    HWND box = WaitMessageBox(m_app.Pid(), 5000);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(MessageBoxText(box), "logout");
    EXPECT_EQ(WindowText(box), "Message");
    PressOk(box);
    // Logged out, the client answers discovery "not available": the link stays down.
    DiscoveryTick();
    EXPECT_TRUE(WaitUntil([&] { return Discoveries() > before; }, 6000)) << "discovery resumes";
    DiscoveryTick();
    DrainPosted();
    EXPECT_EQ(SkypeState("attached"), "false") << "attached to a client nobody is logged in to";

    // The log-in announces the interface; the next tick discovers and attaches.
    Skype("login");
    ASSERT_TRUE(WaitUntil([&] {
        std::string state = Skype("state");
        return JsonField(state, "queued") == JsonField(state, "delivered");
    }, 5000));
    DiscoveryTick();
    ASSERT_TRUE(Attached());
    Skype("transcript --clear");
    Key(KEY_SKYPE);
    EXPECT_TRUE(TranscriptHas("SEARCH FRIENDS")) << "logged in again, the Skype key searches";
}

TEST_F(SkypeTest, AnEscapeThatReachesTheHiddenDialogDoesNotEndTheProgram)
{
    // After the log-out box closes the hidden dialog holds the focus, and the hang-up key
    // passes an Escape on: the dialog manager turns it into Cancel for the hidden dialog.
    StartSkype();
    StartWithPhone();
    ASSERT_TRUE(Attached());
    Skype("logout");
    HWND box = WaitMessageBox(m_app.Pid(), 5000);
    ASSERT_NE(box, nullptr);
    PressOk(box);
    ASSERT_TRUE(WaitUntil([&] { return !IsWindow(box); }, 5000));
    ASSERT_FALSE(IsWindowVisible(m_dialog));
    auto cancel = [&] {
        DWORD_PTR r = 0;
        return SendMessageTimeoutA(m_dialog, WM_COMMAND, IDCANCEL, 0, SMTO_ABORTIFHUNG, 10000, &r) != 0;
    };
    ASSERT_TRUE(cancel());
    DrainPosted();  // the program's loop still runs: it shows and hides the dialog on request
    EXPECT_TRUE(m_app.Running());

    // From the dialog a person sees, Escape still ends the program.
    PostMessageA(m_dialog, WM_SHOW_MAIN, 1, 0);
    ASSERT_TRUE(WaitUntil([&] { return IsWindowVisible(m_dialog) != FALSE; }, 5000));
    ASSERT_TRUE(cancel());
    EXPECT_TRUE(m_app.WaitExit(10000));
}

TEST_F(SkypeTest, ForeignAndOversizedTextsAreHandledSafely)
{
    StartSkype();
    StartWithPhone();
    ASSERT_TRUE(Attached());

    // A notification from a window that is not Skype's is answered but not read.
    HWND foreign = CreateWindowExA(0, "STATIC", "not skype", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                                   GetModuleHandleA(nullptr), nullptr);
    const char ring[] = "CALL 77 STATUS RINGING";
    COPYDATASTRUCT cds = {0, sizeof ring, (void*)ring};
    EXPECT_EQ(SendMessageA(m_dialog, WM_COPYDATA, (WPARAM)foreign, (LPARAM)&cds), 1);
    EXPECT_FALSE(Buzzing());
    DestroyWindow(foreign);

    // Oversized inputs from Skype itself: a 5000-character notification, and 300 online
    // friends with names of 63 characters (the most a name keeps), far more than one reply
    // holds. The names that arrived whole are searched and shown whole; browsing works.
    Skype("notify CALL 5 STATUS RINGING " + std::string(5000, 'x'));
    auto name = [](int i) { return ("friend" + std::to_string(i) + std::string(70, 'n')).substr(0, 63); };
    std::string friends = "friends";
    for (int i = 0; i < 300; ++i) friends += " " + name(i) + "=ONLINE";
    Skype(friends);
    Key(KEY_SKYPE);
    ASSERT_TRUE(PhoneShows(name(0), 20000)) << PhoneText();
    Key(KEY_NEXT);
    EXPECT_TRUE(PhoneShows(name(1))) << PhoneText();
    Key(KEY_PREVIOUS);
    EXPECT_TRUE(PhoneShows(name(0))) << PhoneText();
    EXPECT_TRUE(m_app.Running());
}

TEST_F(SkypeTest, SendTestStringReachesThePhoneInFortyFourWrites)
{
    StartWithPhone();
    Sim("trace --clear");
    SendMessageA(m_dialog, WM_COMMAND, MAKEWPARAM(IDC_SEND_TEST_STRING, BN_CLICKED), (LPARAM)GetDlgItem(m_dialog, IDC_SEND_TEST_STRING));
    EXPECT_TRUE(PhoneShows("Lumetrix"));
    std::string trace = Sim("trace");
    int writes = 0;
    for (size_t at = 0; (at = trace.find("\"dir\":\"w\",\"reg\":", at)) != std::string::npos; ++at) {
        int reg = atoi(trace.c_str() + at + 16);
        if (reg == 0x0A || reg == 0x0F) ++writes;
    }
    EXPECT_EQ(writes, 44);
}

TEST_F(SkypeTest, TheSkypeTestButtonDiscoversOnceMore)
{
    StartSkype();
    StartApp();
    ASSERT_TRUE(Attached());
    int before = Discoveries();
    SendMessageA(m_dialog, WM_COMMAND, MAKEWPARAM(IDC_SKYPE_TEST, BN_CLICKED), (LPARAM)GetDlgItem(m_dialog, IDC_SKYPE_TEST));
    EXPECT_EQ(Discoveries(), before + 1);
}

TEST_F(SkypeTest, CallKeysActOnlyWhileTheProgramIsNotInFront)
{
    // With the dialog shown and in front the user is working in it: a phone's Skype key is not
    // for Skype. Hidden again, the same key searches. The keys are posted in order with the
    // show and hide requests, so each is handled in the state before it.
    StartSkype();
    StartWithPhone();
    ASSERT_TRUE(Attached());
    Skype("transcript --clear");
    PostMessageA(m_dialog, WM_SHOW_MAIN, 1, 0);
    ASSERT_TRUE(WaitUntil([&] { return IsWindowVisible(m_dialog) && GetForegroundWindow() == m_dialog; }, 3000));
    Key(KEY_SKYPE);
    PostMessageA(m_dialog, WM_SHOW_MAIN, 0, 0);
    Key(KEY_SKYPE);
    ASSERT_TRUE(TranscriptHas("SEARCH FRIENDS"));
    std::string t = Transcript();
    EXPECT_EQ(t.find("SEARCH FRIENDS"), t.rfind("SEARCH FRIENDS")) << "the key pressed while in front searched too:\n" << t;
}

// An ordinary telephone and a Skype call: the bell rings, and in the silence after its first
// ring the display shows who calls (the name the partner shows, else the handle; the handle as
// the number when it is a telephone number) with the time of the call. A caller shown is shown
// right; none is shown only when the program's log says the sending thread was held up for
// more than a bit and a half (a machine too busy to keep the modem's time).
TEST_F(SkypeTest, ATelephoneRingsForASkypeCallAndShowsWhoCallsInTheFirstSilence)
{
    UseOwnAppData();
    StartSkype();
    StartWithPhone("0x651C");
    ASSERT_TRUE(Attached());
    if (GiveProgramTimeCriticalScheduling() == 0)
        std::printf("[ note ] this machine gives the program no real-time scheduling (Windows' time-critical thread)\n");
    ASSERT_TRUE(SkypeSimCommand("fullname alice Alice Smith", nullptr));
    struct Caller {
        const char* handle;
        const char* name;    // as the display shows it
        const char* number;
    };
    const Caller callers[] = {
        {"alice", "\"Alice Smith\"", "\"unavailable\""},  // a friend: no telephone number
        {"+15550100", "\"+15550100\"", "\"+15550100\""},    // SkypeOut, no display name
    };
    for (size_t i = 0; i < sizeof callers / sizeof callers[0]; ++i) {
        const Caller& c = callers[i];
        SCOPED_TRACE(c.handle);
        const std::string before = CallerIdDateNow();
        const std::string id = Trim(Skype(std::string("ring ") + c.handle));
        ASSERT_TRUE(WaitUntil([&] { return Bell(); }, 5000)) << "the bell rings";
        EXPECT_TRUE(Buzzing()) << "the buzzer beside it, as before";
        unsigned long waited = 0;
        ASSERT_TRUE(WaitForCallerIdSent(i + 1, &waited)) << ProgramLog();
        const std::string after = CallerIdDateNow();
        EXPECT_EQ(std::to_string(i + 1), JsonField(Sim("state"), "caller_id_transmissions"));
        ExpectCallerShownRight(JsonField(Sim("state"), "caller_id"), waited, c.name, c.number, before, after);
        // The far side gives up: bell and buzzer stop.
        ASSERT_TRUE(SkypeSimCommand("hangup " + id, nullptr));
        EXPECT_TRUE(WaitUntil([&] { return !Bell() && !Buzzing(); }, 5000));
    }
}

}  // namespace
