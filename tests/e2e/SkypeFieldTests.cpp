// The program against a Skype client that behaves as clients do in the field: calls placed
// from here, calls that end busy or failed, two calls at once, replies from inside the
// client's own message handler, error replies, presence chatter, a client too slow for the
// command time-out, and a client that goes away while a new one has attached.
#include <string>

#include "SkypeFixture.h"

#include <tlhelp32.h>

using namespace e2e;

namespace {

enum { KEY_ENTER = 13, KEY_NEXT = 45, KEY_SKYPE = 47, KEY_ANSWER = 138, KEY_HANG_UP = 164 };

// Suspends or resumes every thread of a process: a client that does not get to its messages.
void FreezeProcess(DWORD pid, bool freeze)
{
    HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    ASSERT_NE(snap, INVALID_HANDLE_VALUE);
    THREADENTRY32 te = {};
    te.dwSize = sizeof te;
    for (BOOL more = Thread32First(snap, &te); more; more = Thread32Next(snap, &te)) {
        if (te.th32OwnerProcessID != pid)
            continue;
        HANDLE thread = OpenThread(THREAD_SUSPEND_RESUME, FALSE, te.th32ThreadID);
        if (!thread)
            continue;
        if (freeze)
            SuspendThread(thread);
        else
            ResumeThread(thread);
        CloseHandle(thread);
    }
    CloseHandle(snap);
}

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
    std::string RingIncoming(const char* from)
    {
        std::string id = Trim(Skype(std::string("ring ") + from));
        EXPECT_TRUE(WaitUntil([&] { return Buzzing(); }, 5000)) << "an incoming call rings the phone";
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
    // The program's user-interface thread answers within a moment (no send of its own pending).
    bool ProgramResponsive(DWORD ms)
    {
        return WaitUntil([&] {
            DWORD_PTR r = 0;
            return SendMessageTimeoutA(m_dialog, WM_NULL, 0, 0, SMTO_NORMAL, 200, &r) != 0;
        }, ms);
    }
};

// Enter calls the friend shown; the far side rings, and only an incoming call rings this
// phone. The far side's answer (INPROGRESS) comes after its RINGING, so once its buzzer-off
// write is in the trace, a buzzer-on write from the RINGING would be there too.
TEST_F(SkypeFieldTest, ACallPlacedFromThePhoneDoesNotSoundTheBuzzer)
{
    StartAttached();
    Skype("friends bob=ONLINE");
    Key(KEY_SKYPE);
    ASSERT_TRUE(PhoneShows("bob"));
    Sim("trace --clear");
    Key(KEY_ENTER);
    ASSERT_TRUE(TranscriptHas("call bob"));
    std::string id;
    ASSERT_TRUE(WaitUntil([&] { return CallStatus(id = LatestCallId()) == "RINGING"; }, 5000));
    Skype("answer " + id);  // the far side picks up
    ASSERT_TRUE(WaitUntil([&] { return BuzzerWrites(1) > 0; }, 5000));
    EXPECT_EQ(BuzzerWrites(9), 0) << "the far side's ringing sounded this phone's buzzer";
    EXPECT_FALSE(Buzzing());
}

// A call that ends with any final status ends on the phone: buzzer off, and the keys have no
// call left to act on.
TEST_F(SkypeFieldTest, AnyFinalStatusEndsTheCallOnThePhone)
{
    StartAttached();
    for (const char* status : {"BUSY", "FAILED", "CANCELLED"}) {
        SCOPED_TRACE(status);
        std::string id = RingIncoming("alice");
        Skype("notify CALL " + id + " STATUS " + status);
        EXPECT_TRUE(WaitUntil([&] { return !Buzzing(); }, 5000)) << "the buzzer stays on after " << status;
        // Escape, passed on in place of the hang-up key, comes after the key's command.
        int escapes = KeysPassedOn(27);
        Key(KEY_ANSWER);
        Key(KEY_HANG_UP);
        ASSERT_TRUE(WaitUntil([&] { return KeysPassedOn(27) > escapes; }, 5000));
        EXPECT_FALSE(TranscriptHas("SET CALL " + id, 200)) << "the keys acted on a call that had ended";
        Skype("hangup " + id);  // the stand-in's own record of the call ends too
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
    ASSERT_TRUE(WaitUntil([&] { return !Buzzing(); }, 5000));
    ASSERT_EQ(CallStatus(second), "MISSED");
    Key(KEY_HANG_UP);
    EXPECT_TRUE(TranscriptHas("SET CALL " + first + " STATUS FINISHED"));
    EXPECT_TRUE(WaitUntil([&] { return CallStatus(first) == "FINISHED"; }, 5000));
}

// An error reply to a status query, and an empty friend list, end the search.
TEST_F(SkypeFieldTest, ErrorRepliesAndAnEmptyFriendListEndTheSearch)
{
    StartAttached();
    struct Row {
        std::string friends;
        const char* shown;
    };
    // A name of 64 characters or more is asked for cut to 63, which the client does not know.
    // Each row shows another text than the one before.
    const Row rows[] = {
        {"", "NoSkypeUser"},
        {std::string(70, 'x') + "=ONLINE bob=ONLINE", "bob"},
        {std::string(70, 'y') + "=ONLINE", "NoSkypeUser"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.friends);
        Skype("friends " + r.friends);
        Key(KEY_SKYPE);
        EXPECT_TRUE(PhoneShows(r.shown));
    }
}

// Presence notices after a search are no replies: the friend asked last (offline) is not
// credited with somebody else's presence, and Enter calls the friend who is online.
TEST_F(SkypeFieldTest, PresenceNoticesCountOnlyForTheFriendTheyName)
{
    StartAttached();
    Skype("friends alice=ONLINE bob=OFFLINE");
    Key(KEY_SKYPE);
    ASSERT_TRUE(PhoneShows("alice"));
    Skype("status alice ONLINE");
    // The stand-in sends in order: once a later call rings, the presence notice is in.
    std::string marker = RingIncoming("zed");
    Skype("hangup " + marker);
    ASSERT_TRUE(WaitUntil([&] { return !Buzzing(); }, 5000));
    Key(KEY_NEXT);
    Key(KEY_ENTER);
    EXPECT_TRUE(TranscriptHas("call alice"));
    EXPECT_FALSE(TranscriptHas("call bob", 200)) << "Enter called a friend who is offline";
}

// The client takes longer than the command time-out to answer the answer key: its late reply
// still counts, and the link stays.
TEST_F(SkypeFieldTest, ASlowClientKeepsItsLinkAndItsLateReplyCounts)
{
    StartAttached();
    int discoveries = Discoveries();
    RingIncoming("alice");
    FreezeProcess(m_skype.Pid(), true);
    Key(KEY_ANSWER);
    Sleep(200);
    ASSERT_FALSE(ProgramResponsive(100)) << "the command is on its way";
    ASSERT_TRUE(ProgramResponsive(15000)) << "the command timed out";
    FreezeProcess(m_skype.Pid(), false);
    EXPECT_TRUE(WaitUntil([&] { return !Buzzing(); }, 5000)) << "the late INPROGRESS was thrown away";
    Sleep(2500);  // one period of the discovery timer
    EXPECT_EQ(Discoveries(), discoveries) << "the link dropped: discovery resumed";
}

// The handset's FOCUS goes out on the phone's own thread to a client that hangs; meanwhile a
// new client attaches, and then the hung one goes away. Its failure must not cost the new
// client's link.
TEST_F(SkypeFieldTest, AFailedCommandClearsOnlyTheWindowThatFailed)
{
    StartAttached("0x9310");
    Process& first = m_skype;
    FreezeProcess(first.Pid(), true);
    ASSERT_EQ(Sim("key 1"), "ok");  // the first digit of a number: FOCUS, then the digit
    Sleep(300);

    Process second;
    char pipe[96];
    snprintf(pipe, sizeof pipe, "skypesim-%s-b-%lu", m_pipe.c_str(), (unsigned long)GetTickCount());
    SetEnvironmentVariableA("SKYPESIM_PIPE", pipe);
    ASSERT_TRUE(second.Start("SkypeSim.exe"));
    ASSERT_TRUE(WaitUntil([] { std::string r; return SkypeSimCall("ping", &r, 200) == SKYPESIM_OK; }, 10000));
    // "Skype Test": register and discover at once; the new client attaches.
    PostMessageA(m_dialog, WM_COMMAND, MAKEWPARAM(1063, BN_CLICKED), (LPARAM)GetDlgItem(m_dialog, 1063));
    ASSERT_TRUE(Attached(4000));
    Skype("transcript --clear");

    first.Kill();  // the pending FOCUS fails: its window is gone
    ASSERT_TRUE(WaitUntil([&] { return KeysPassedOn('1') > 0; }, 8000));
    Key(KEY_SKYPE);
    EXPECT_TRUE(TranscriptHas("SEARCH FRIENDS")) << "the new client's link was dropped";
    second.Kill();
}

}  // namespace
