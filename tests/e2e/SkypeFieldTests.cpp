// The program against a Skype client that behaves as clients do in the field: calls placed
// from here, calls that end busy or failed, two calls at once, replies from inside the
// client's own message handler, error replies, presence notices, a client too slow for the
// command time-out, a client that goes away while a new one has attached, and clients that
// restart, log out or vanish while a call rings.
#include <string>

#include "SkypeFixture.h"

#include <tlhelp32.h>

using namespace e2e;

namespace {

enum { KEY_ENTER = 13, KEY_NEXT = 45, KEY_SKYPE = 47, KEY_ANSWER = 138, KEY_HANG_UP = 164 };

class SkypeFieldTest : public SkypeAppTest {
protected:
    void StartAttached(const char* pid = "0x651C")
    {
        StartSkype();
        StartWithPhone(pid);
        ASSERT_TRUE(Attached());
        Skype("transcript --clear");
    }
    // The stand-in's status of one call ("" when it has no such call).
    std::string CallStatus(const std::string& id)
    {
        std::string state = Skype("state");
        size_t at = state.find("{\"id\":" + id + ",");
        if (at == std::string::npos)
            return "";
        size_t s = state.find("\"status\":\"", at);
        return s == std::string::npos ? "" : state.substr(s + 10, state.find('"', s + 10) - s - 10);
    }
    // The id of the stand-in's latest call ("" when it has none).
    std::string LatestCallId()
    {
        std::string state = Skype("state");
        size_t at = state.rfind("{\"id\":");
        return at == std::string::npos ? "" : std::to_string(atoi(state.c_str() + at + 6));
    }
    // Every notice the stand-in has queued has been sent, and so handled by the program.
    bool NoticesHandled()
    {
        return WaitUntil([&] {
            std::string state = Skype("state");
            return JsonField(state, "queued") == JsonField(state, "delivered");
        }, 5000);
    }
    std::string RingIncoming(const char* from)
    {
        std::string id = Trim(Skype(std::string("ring ") + from));
        EXPECT_TRUE(WaitUntil([&] { return Buzzing(); }, 5000)) << "an incoming call rings the phone";
        return id;
    }
    // Places a call from the phone (the Skype key finds the friend online, Enter calls); the
    // call's id once its far side rings.
    std::string PlaceCall(const std::string& name)
    {
        Skype("transcript --clear");
        Key(KEY_SKYPE);
        EXPECT_TRUE(TranscriptHas("GET USER " + name + " ONLINESTATUS"));
        EXPECT_TRUE(NoticesHandled());
        std::string before = LatestCallId(), id;
        Key(KEY_ENTER);
        EXPECT_TRUE(TranscriptHas("call " + name));
        EXPECT_TRUE(WaitUntil([&] { return (id = LatestCallId()) != before && CallStatus(id) == "RINGING"; }, 5000));
        EXPECT_TRUE(NoticesHandled());
        return id;
    }
    // Buzzer-control writes (chip register 0x1A) of the value in the driver trace.
    int BuzzerWrites(int value)
    {
        std::string trace = Sim("trace"), needle = "\"reg\":26,\"len\":1,\"bytes\":[" + std::to_string(value) + "]";
        int n = 0;
        for (size_t at = 0; (at = trace.find(needle, at)) != std::string::npos; ++at) ++n;
        return n;
    }
    // How often the program passed the key on to the focused application.
    int KeysPassedOn(int code)
    {
        std::string list = JsonField(Sim("state"), "keys_sent");
        int n = 0;
        for (size_t at = 1; at < list.size();) {
            size_t end = list.find_first_of(",]", at);
            if (end == std::string::npos || end == at) break;
            n += atoi(list.substr(at, end - at).c_str()) == code;
            at = end + 1;
        }
        return n;
    }
};

// Enter calls the friend shown and the far side rings: only an incoming call rings this phone.
TEST_F(SkypeFieldTest, ACallPlacedFromThePhoneDoesNotSoundTheBuzzer)
{
    StartAttached();
    Skype("friends bob=ONLINE");
    Sim("trace --clear");
    PlaceCall("bob");
    EXPECT_EQ(BuzzerWrites(9), 0) << "the far side's ringing sounded this phone's buzzer";
    EXPECT_FALSE(Buzzing());
}

// A call that ends with any final status ends on the phone: buzzer off, and the keys have no
// call left to act on.
TEST_F(SkypeFieldTest, AnyFinalStatusEndsTheCallOnThePhone)
{
    StartAttached();
    Skype("friends bob=ONLINE");
    struct Row {
        bool incoming;
        const char* end;  // the stand-in's command that ends the call
        const char* status;
    };
    const Row rows[] = {{true, "fail", "FAILED"}, {false, "busy", "BUSY"}, {false, "cancel", "CANCELLED"},
                        {false, "fail", "FAILED"}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.status);
        std::string id = r.incoming ? RingIncoming("alice") : PlaceCall("bob");
        Skype(std::string(r.end) + " " + id);
        ASSERT_EQ(CallStatus(id), r.status);
        ASSERT_TRUE(NoticesHandled());
        EXPECT_FALSE(Buzzing()) << "the buzzer stays on after " << r.status;
        // Escape, passed on in place of the hang-up key, comes after the key's command.
        Skype("transcript --clear");
        int escapes = KeysPassedOn(27);
        Key(KEY_ANSWER);
        Key(KEY_HANG_UP);
        ASSERT_TRUE(WaitUntil([&] { return KeysPassedOn(27) > escapes; }, 5000));
        EXPECT_EQ(Transcript().find("SET CALL " + id), std::string::npos) << "the keys acted on a call that had ended";
    }
}

// With a call in progress a second caller rings and gives up: the hang-up key still ends the
// call in progress.
TEST_F(SkypeFieldTest, ASecondCallerGivingUpLeavesTheCallInProgressToTheKeys)
{
    StartAttached();
    std::string first = RingIncoming("alice");
    Key(KEY_ANSWER);
    ASSERT_TRUE(TranscriptHas("SET CALL " + first + " STATUS INPROGRESS"));
    ASSERT_TRUE(WaitUntil([&] { return !Buzzing(); }, 5000));

    std::string second = RingIncoming("bob");
    Skype("hangup " + second);  // bob gives up: MISSED
    ASSERT_EQ(CallStatus(second), "MISSED");
    ASSERT_TRUE(NoticesHandled());
    Key(KEY_HANG_UP);
    EXPECT_TRUE(TranscriptHas("SET CALL " + first + " STATUS FINISHED"));
    EXPECT_TRUE(WaitUntil([&] { return CallStatus(first) == "FINISHED"; }, 5000));
}

// A client that replies from inside its WM_COPYDATA handler (and attaches from inside the
// discovery broadcast): the search runs through every friend, one query each.
TEST_F(SkypeFieldTest, FriendSearchWithAClientThatRepliesInsideItsHandler)
{
    StartSkype();
    Skype("mode sync");
    StartWithPhone();
    ASSERT_TRUE(Attached());
    std::string friends = "friends";
    for (int i = 0; i < 40; ++i)
        friends += " f" + std::to_string(i) + (i == 37 ? "=ONLINE" : "=OFFLINE");
    Skype(friends);
    Skype("transcript --clear");
    Key(KEY_SKYPE);
    EXPECT_TRUE(PhoneShows("f37"));
    std::string t = Transcript() + "\n";
    int askedOnce = 0;
    for (int i = 0; i < 40; ++i) {
        std::string query = " GET USER f" + std::to_string(i) + " ONLINESTATUS\n";
        size_t at = t.find(query);
        askedOnce += at != std::string::npos && t.find(query, at + 1) == std::string::npos;
    }
    EXPECT_EQ(askedOnce, 40) << "every friend is asked about exactly once";
    DWORD_PTR r = 0;
    EXPECT_TRUE(SendMessageTimeoutA(m_dialog, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 5000, &r)) << "the program hangs";
}

// An error reply to a status query, and an empty friend list, end the search.
TEST_F(SkypeFieldTest, ErrorRepliesAndAnEmptyFriendListEndTheSearch)
{
    StartAttached();
    // "b!d" is no Skype name: its status query is answered ERROR. Each row shows another text
    // than the one before.
    const char* const rows[][2] = {
        {"", "NoSkypeUser"},
        {"al=OFFLINE b!d=ONLINE carol=ONLINE", "carol"},
        {"b!d=ONLINE", "NoSkypeUser"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r[0]);
        Skype(std::string("friends ") + r[0]);
        Key(KEY_SKYPE);
        EXPECT_TRUE(PhoneShows(r[1]));
    }
}

// A presence notice after a search is no reply: the friend asked last (offline) is not
// credited with somebody else's presence, and Enter calls the friend who is online.
TEST_F(SkypeFieldTest, PresenceNoticesCountOnlyForTheFriendTheyName)
{
    StartAttached();
    Skype("friends alice=ONLINE bob=OFFLINE");
    Key(KEY_SKYPE);
    ASSERT_TRUE(PhoneShows("alice"));
    Skype("status alice ONLINE");
    ASSERT_TRUE(NoticesHandled());
    Key(KEY_NEXT);
    Key(KEY_ENTER);
    EXPECT_TRUE(TranscriptHas("call alice"));
    EXPECT_EQ(Transcript().find("call bob"), std::string::npos) << "Enter called a friend who is offline";
}

// The client takes longer than the command time-out to answer the answer key: its late reply
// still counts, and the link stays.
TEST_F(SkypeFieldTest, ASlowClientKeepsItsLinkAndItsLateReplyCounts)
{
    StartAttached();
    int discoveries = Discoveries();
    std::string id = RingIncoming("alice");
    Skype("mode slow 6500");  // longer than the program waits for a command
    Key(KEY_ANSWER);
    // The client keeps each command 6.5 s, and a command the program sent just before the
    // answer may be taken first: up to 13 s before the status changes, more on a loaded machine
    // (a 32-bit run under emulation beside another session's test took over 15).
    EXPECT_TRUE(WaitUntil([&] { return CallStatus(id) == "INPROGRESS"; }, 40000));
    EXPECT_TRUE(WaitUntil([&] { return !Buzzing(); }, 5000)) << "the late INPROGRESS was thrown away";
    Skype("mode normal");
    Sleep(2500);  // one period of the discovery timer
    EXPECT_EQ(Discoveries(), discoveries) << "the link dropped: discovery resumed";
}

// The handset's FOCUS goes out on the phone's own thread to a client that hangs; meanwhile a
// new client attaches, and then the hung one goes away. Its failure must not cost the new
// client's link.
TEST_F(SkypeFieldTest, AFailedCommandClearsOnlyTheWindowThatFailed)
{
    StartAttached("0x9310");
    Skype("mode slow 20000");
    ASSERT_EQ(Sim("key 1 250"), "ok");  // the first digit of a number: FOCUS, then the digit
    // The phone's thread stops scanning the keypad while it waits on its FOCUS.
    std::string scans;
    ASSERT_TRUE(WaitUntil([&] {
        std::string now = JsonField(JsonField(Sim("state"), "keypad"), "scans");
        bool waiting = now == scans;
        scans = now;
        return waiting;
    }, 4000, 250)) << "the FOCUS is on its way";

    Process second;
    char pipe[96];
    snprintf(pipe, sizeof pipe, "skypesim-%s-b-%lu", m_pipe.c_str(), (unsigned long)GetTickCount());
    SetEnvironmentVariableA("SKYPESIM_PIPE", pipe);
    ASSERT_TRUE(second.Start("SkypeSim.exe"));
    ASSERT_TRUE(WaitUntil([] { std::string r; return SkypeSimCall("ping", &r, 200) == SKYPESIM_OK; }, 10000));
    // "Skype Test": register and discover at once; the new client attaches.
    PostMessageA(m_dialog, WM_COMMAND, MAKEWPARAM(IDC_SKYPE_TEST, BN_CLICKED), (LPARAM)GetDlgItem(m_dialog, IDC_SKYPE_TEST));
    ASSERT_TRUE(Attached(4000));
    Skype("transcript --clear");

    m_skype.Kill();  // the pending FOCUS fails: its window is gone
    ASSERT_TRUE(WaitUntil([&] { return KeysPassedOn('1') > 0; }, 8000));
    Key(KEY_SKYPE);
    EXPECT_TRUE(TranscriptHas("SEARCH FRIENDS")) << "the new client's link was dropped";
    second.Kill();
}

// A call rings when the client restarts (its process ended, a new one started) or its user
// logs out and in: the phone forgets the call. The buzzer stops, the answer key sends nothing
// about the old call to the new client, and the new client's calls ring, are answered and end
// as usual. (The hang-up key is left out: after the log-out box its Escape reaches the
// program's own hidden dialog, which the box left active.)
TEST_F(SkypeFieldTest, ACallRingingWhenSkypeRestartsOrLogsOutIsForgotten)
{
    StartAttached();
    for (const char* what : {"restart", "log-out"}) {
        SCOPED_TRACE(what);
        std::string old = RingIncoming("alice");
        if (std::string(what) == "restart") {
            RestartSkype();
        } else {
            LogOutAndIn();
            ASSERT_TRUE(NoticesHandled()) << "the log-in's announcement has gone out";
        }
        DiscoveryTick();  // the announcement dropped the link: the next tick attaches
        ASSERT_TRUE(Attached());
        EXPECT_TRUE(WaitUntil([&] { return !Buzzing(); }, 5000)) << "the old call still rings";

        Skype("transcript --clear");
        Key(KEY_ANSWER);
        DrainPosted();
        EXPECT_EQ(Transcript().find("SET CALL " + old), std::string::npos) << "the answer key acted on the old call";

        std::string id = RingIncoming("bob");
        EXPECT_NE(id, old) << "the new client gives its calls new ids";
        Key(KEY_ANSWER);
        EXPECT_TRUE(TranscriptHas("SET CALL " + id + " STATUS INPROGRESS"));
        EXPECT_TRUE(WaitUntil([&] { return !Buzzing(); }, 5000));
        Skype("hangup " + id);
        EXPECT_EQ(CallStatus(id), "FINISHED");
        ASSERT_TRUE(NoticesHandled());
        ASSERT_TRUE(m_app.Running());
    }
}

// The client's process ends while a call rings and nothing is being sent: the discovery
// timer notices the window is gone, the buzzer stops and the link is down.
TEST_F(SkypeFieldTest, AClientThatVanishesIsNoticedOnTheDiscoveryTimer)
{
    StartAttached();
    RingIncoming("alice");
    m_skype.Kill();
    DiscoveryTick();
    EXPECT_TRUE(WaitUntil([&] { return !Buzzing(); }, 5000)) << "a call of a client that is gone still rings";
    Key(KEY_SKYPE);
    EXPECT_TRUE(PhoneShows("SkypeLogout")) << "the link still counts as up";
}

// Skype handles are case-insensitive, and the real client names a user in its own spelling:
// a reply in another letter case is the friend asked.
TEST_F(SkypeFieldTest, AStatusReplyInAnotherLetterCaseCountsForTheFriend)
{
    StartAttached();
    Skype("realistic on");
    Skype("friends Alice=OFFLINE Bob=ONLINE");
    Key(KEY_SKYPE);
    EXPECT_TRUE(PhoneShows("Bob"));
}

}  // namespace
