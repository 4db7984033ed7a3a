// The window-free Skype link and bridge against a recording transport, dialog and driver.
#include <gtest/gtest.h>

#include <functional>

#include "SkypeFakes.h"

namespace {

const HWND kSkype = reinterpret_cast<HWND>(0x5150);
const HWND kOther = reinterpret_cast<HWND>(0x6160);

class SkypeCore : public ::testing::Test {
protected:
    FakeTransport transport;
    FakeHost host;

    void SetUp() override
    {
        SkypeResetState();
        SkypeSetTransport(&transport);
        SkypeSetEvents(&SkypeBridgeEvents());
        SkypeSetHost(&host);
        DriverLog().clear();
        DrvBindEntry(nullptr, RecordingEntry);
    }
    void TearDown() override
    {
        DrvUnbind();
        SkypeSetTransport(nullptr);
        SkypeSetEvents(nullptr);
        SkypeSetHost(nullptr);
        SkypeResetState();
    }
    // Initialised and attached; what that sent is forgotten.
    void Attach()
    {
        ASSERT_TRUE(SkypeInitialize());
        SkypeOnAttach(reinterpret_cast<WPARAM>(kSkype), SKYPE_ATTACH_SUCCESS);
        transport.sent.clear();
        DriverLog().clear();
    }
    void Notify(const std::string& text, HWND from = kSkype)
    {
        SkypeOnCopyData(reinterpret_cast<WPARAM>(from), static_cast<DWORD>(text.size() + 1), text.c_str());
    }
    std::vector<std::string> Commands() { return transport.Commands(); }
    std::vector<std::string> Texts() { return PhoneTexts(DriverLog()); }
    std::vector<DriverEvent> NonText() { return Without(DriverLog(), CHIP_TEXT_DATA, CHIP_TEXT_STROBE); }
    void Clear()
    {
        transport.sent.clear();
        DriverLog().clear();
    }
};

// ---- Link ---------------------------------------------------------------------------------

TEST_F(SkypeCore, LinkStateFollowsEveryEventOfTheTable)
{
    struct Row {
        const char* what;
        BYTE linkBefore;
        HWND apiBefore;
        std::function<void()> event;
        BYTE linkAfter;
        HWND apiAfter;
    };
    const Row rows[] = {
        {"initialize", 0, kSkype, [] { SkypeInitialize(); }, 1, kSkype},
        {"attach success", 1, nullptr, [] { SkypeOnAttach((WPARAM)kSkype, 0); }, 1, kSkype},
        {"attach pending", 1, kOther, [] { SkypeOnAttach((WPARAM)kSkype, 1); }, 1, kOther},
        {"attach refused", 1, kSkype, [] { SkypeOnAttach((WPARAM)kSkype, 2); }, 0, nullptr},
        {"attach not available", 1, kSkype, [] { SkypeOnAttach(0, 3); }, 0, kSkype},
        {"api available", 1, kSkype, [] { SkypeOnAttach(0, 0x8001); }, 0, kSkype},
        {"unknown status", 1, kSkype, [] { SkypeOnAttach(0, 7); }, 1, kSkype},
        {"send without window", 1, nullptr, [] { SkypeSendCommand("PING"); }, 0, nullptr},
        {"logged out", 1, kSkype, [this] { Notify("CONNSTATUS LOGGEDOUT"); }, 0, kSkype},
        {"online again", 0, kSkype, [this] { Notify("CONNSTATUS ONLINE"); }, 1, kSkype},
        {"send refused", 1, kSkype,
         [this] {
             transport.sendResult = SkypeDelivery::Refused;
             SkypeSendCommand("PING");
         },
         0, nullptr},
        // A slow Skype is no refusal: the link and the window stay for its late reply.
        {"send timed out", 1, kSkype,
         [this] {
             transport.sendResult = SkypeDelivery::TimedOut;
             EXPECT_FALSE(SkypeSendCommand("PING"));
         },
         1, kSkype},
        // Another thread attached a new window while the refused send was on its way: the
        // failure says nothing about the new window.
        {"refused after a new window was stored", 1, kSkype,
         [this] {
             transport.sendResult = SkypeDelivery::Refused;
             transport.duringSend = [](const std::string&) { SkypeLink.apiWindow = kOther; };
             SkypeSendCommand("FOCUS");
         },
         1, kOther},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        transport.sendResult = SkypeDelivery::Accepted;
        transport.duringSend = nullptr;
        SkypeLink.linkUp = r.linkBefore;
        SkypeLink.apiWindow = r.apiBefore;
        r.event();
        EXPECT_EQ(r.linkAfter, SkypeLink.linkUp.load());
        EXPECT_EQ(r.apiAfter, SkypeLink.apiWindow.load());
    }
    transport.duringSend = nullptr;
}

TEST_F(SkypeCore, InitializeRegistersBothMessagesAndDiscoveryCarriesTheMainWindow)
{
    ASSERT_TRUE(SkypeInitialize());
    EXPECT_EQ(0xC101u, SkypeLink.attachMsg.load());
    EXPECT_EQ(0xC102u, SkypeLink.discoverMsg.load());
    EXPECT_TRUE(SkypeIsAttachMessage(0xC101));
    EXPECT_FALSE(SkypeIsAttachMessage(0xC102));

    SkypeDiscover();
    ASSERT_EQ(1u, transport.broadcasts.size());
    EXPECT_EQ(0xC102u, transport.broadcasts[0].msg);
    EXPECT_EQ(reinterpret_cast<WPARAM>(host.mainWindow), transport.broadcasts[0].wParam);
    EXPECT_EQ(0, transport.broadcasts[0].lParam);

    // Armed (flag up, no window): the timer does not broadcast.
    SkypeDiscoverIfDown();
    EXPECT_EQ(1u, transport.broadcasts.size());
    SkypeOnAttach(0, SKYPE_ATTACH_API_AVAILABLE);
    SkypeDiscoverIfDown();
    EXPECT_EQ(2u, transport.broadcasts.size());
}

TEST_F(SkypeCore, FailedRegistrationLeavesTheFlagAndNeverBroadcastsMessageZero)
{
    transport.numbers.erase("SkypeControlAPIDiscover");
    for (BYTE before : {0, 1}) {
        SkypeLink.linkUp = before;
        EXPECT_FALSE(SkypeInitialize());
        EXPECT_EQ(before, SkypeLink.linkUp.load());
    }
    SkypeLink.linkUp = 0;
    SkypeDiscoverIfDown();
    SkypeDiscover();
    EXPECT_TRUE(transport.broadcasts.empty());
    // The attach message alone is registered; message 0 is never taken for it.
    EXPECT_TRUE(SkypeIsAttachMessage(0xC101));
    transport.numbers.clear();
    SkypeInitialize();
    EXPECT_FALSE(SkypeIsAttachMessage(0));
}

TEST_F(SkypeCore, AttachSuccessSearchesFriendsOnlyWhenTheLinkWasAlreadyUp)
{
    ASSERT_TRUE(SkypeInitialize());
    SkypeOnAttach(reinterpret_cast<WPARAM>(kSkype), SKYPE_ATTACH_SUCCESS);
    ASSERT_EQ(1u, transport.sent.size());
    EXPECT_EQ("SEARCH FRIENDS", transport.sent[0].text);
    EXPECT_EQ(kSkype, transport.sent[0].target);
    EXPECT_EQ(reinterpret_cast<WPARAM>(host.mainWindow), transport.sent[0].sender);
    EXPECT_EQ(0u, transport.sent[0].dwData);
    EXPECT_EQ(15u, transport.sent[0].cbData);  // the terminating zero travels too

    Clear();
    SkypeOnAttach(0, SKYPE_ATTACH_NOT_AVAILABLE);
    SkypeOnAttach(reinterpret_cast<WPARAM>(kOther), SKYPE_ATTACH_SUCCESS);
    EXPECT_TRUE(Commands().empty());
    EXPECT_EQ(1, SkypeLink.linkUp.load());
    EXPECT_EQ(kOther, SkypeLink.apiWindow.load());
}

TEST_F(SkypeCore, SendCommandChecksInOrder)
{
    // 1. link down: nothing else is looked at (the missing window does not matter).
    EXPECT_FALSE(SkypeSendCommand("PING"));
    EXPECT_FALSE(SkypeSendCommand(nullptr));
    EXPECT_EQ(0, SkypeLink.linkUp.load());
    // 2. the missing window is found before the null text, and drops the link.
    SkypeLink.linkUp = 1;
    EXPECT_FALSE(SkypeSendCommand(nullptr));
    EXPECT_EQ(0, SkypeLink.linkUp.load());
    // 3. null text with a window: false, the link stays.
    SkypeLink.linkUp = 1;
    SkypeLink.apiWindow = kSkype;
    EXPECT_FALSE(SkypeSendCommand(nullptr));
    EXPECT_EQ(1, SkypeLink.linkUp.load());
    // 5. empty text: accepted, nothing sent.
    EXPECT_TRUE(SkypeSendCommand(""));
    EXPECT_TRUE(transport.sent.empty());
    // Too long for the command buffer: refused whole, nothing sent, the link stays up.
    EXPECT_TRUE(SkypeSendCommand(std::string(1023, 'x').c_str()));
    EXPECT_FALSE(SkypeSendCommand(std::string(1024, 'x').c_str()));
    ASSERT_EQ(1u, transport.sent.size());
    EXPECT_EQ(1024u, transport.sent[0].cbData);
    EXPECT_EQ(1, SkypeLink.linkUp.load());
    EXPECT_EQ(kSkype, SkypeLink.apiWindow.load());
}

TEST_F(SkypeCore, NotificationsAreHeardOnlyFromTheAttachedWindow)
{
    Notify("CALL 5 STATUS RINGING");  // no window known yet
    ASSERT_TRUE(SkypeInitialize());
    SkypeOnAttach(reinterpret_cast<WPARAM>(kSkype), SKYPE_ATTACH_SUCCESS);
    Clear();
    Notify("CALL 5 STATUS RINGING", kOther);
    EXPECT_TRUE(DriverLog().empty());
    EXPECT_STREQ("", SkypeBridge.callNotification);
    // Still heard while the link is down with the window kept (status 3).
    SkypeOnAttach(0, SKYPE_ATTACH_NOT_AVAILABLE);
    Notify("CALL 5 STATUS RINGING");
    EXPECT_STREQ("CALL 5 STATUS RINGING", SkypeBridge.callNotification);
}

TEST_F(SkypeCore, ReceivedTextsAreBoundedByTheBlockAndTheBuffer)
{
    Attach();
    // Unterminated block: the text ends with the block.
    const char raw[] = {'C', 'A', 'L', 'L', ' ', '7', ' ', 'S', 'T', 'A', 'T', 'U', 'S', ' ',
                        'R', 'I', 'N', 'G', 'I', 'N', 'G', 'X', 'Y'};
    SkypeOnCopyData(reinterpret_cast<WPARAM>(kSkype), 21, raw);
    EXPECT_STREQ("CALL 7 STATUS RINGING", SkypeBridge.callNotification);
    SkypeOnCopyData(reinterpret_cast<WPARAM>(kSkype), 10, nullptr);  // no data: nothing

    // Overlong call text: cut to 1023 characters.
    std::string call = "CALL 8 STATUS RINGING " + std::string(3000, 'z');
    Notify(call);
    EXPECT_EQ(1023u, strlen(SkypeBridge.callNotification));

    // Overlong friend list: the names that arrived whole are kept, the cut one is dropped.
    std::string list = "USERS ";
    for (int i = 0; i < 300; ++i)
        list += (i ? ", " : "") + std::string("friend") + std::to_string(i);
    Notify(list);
    int n = SkypeBridge.userCount;
    ASSERT_GT(n, 50);
    for (int i = 0; i < n; ++i)
        ASSERT_EQ("friend" + std::to_string(i), SkypeBridge.users[i]);
    size_t used = 6;
    for (int i = 0; i < n; ++i)
        used += (i ? 2 : 0) + strlen(SkypeBridge.users[i]);
    EXPECT_LE(used, 1023u);
    EXPECT_GT(used + 2 + strlen("friend") + 3, 1023u);  // the next whole name would not have fit
}

// ---- Notifications ------------------------------------------------------------------------

TEST_F(SkypeCore, CallNotificationsDriveTheBuzzerAndTheSavedCall)
{
    Attach();
    struct Row {
        const char* text;
        std::vector<DriverEvent> writes;
        const char* saved;  // nullptr: unchanged
    };
    const Row rows[] = {
        {"CALL 17 STATUS RINGING", {RegW(0x18, 0x10), RegW(0x1A, 9)}, "CALL 17 STATUS RINGING"},
        {"CALL 17 DURATION 12", {}, nullptr},
        {"CALL 17 STATUS INPROGRESS", {RegW(0x1A, 1)}, "CALL 17 STATUS INPROGRESS"},
        {"CALL 17 STATUS FINISHED", {RegW(0x1A, 1)}, ""},
        {"CALL 18 STATUS RINGING", {RegW(0x18, 0x10), RegW(0x1A, 9)}, "CALL 18 STATUS RINGING"},
        {"CALL 18 STATUS MISSED", {RegW(0x1A, 1)}, ""},
        {"CALL 19 STATUS RINGING", {RegW(0x18, 0x10), RegW(0x1A, 9)}, "CALL 19 STATUS RINGING"},
        {"CALL 19 STATUS REFUSED", {RegW(0x1A, 1)}, ""},
        {"CALL 20 STATUS ROUTING", {}, nullptr},
        // The first matching group wins: a call text that mentions a user is still a call text.
        {"CALL 21 PARTNER_HANDLE USER bob ONLINESTATUS ONLINE", {}, nullptr},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.text);
        std::string before = SkypeBridge.callNotification;
        DriverLog().clear();
        Notify(r.text);
        EXPECT_EQ(r.writes, DriverLog());
        EXPECT_EQ(r.saved ? std::string(r.saved) : before, SkypeBridge.callNotification);
    }
    EXPECT_EQ(0, SkypeBridge.onlineCount);
    EXPECT_TRUE(Commands().empty());
}

TEST_F(SkypeCore, LoggedOutShowsTheBoxThenDropsTheLinkAndTheCounts)
{
    Attach();
    SkypeBridge.userCount = 3;
    SkypeBridge.nextQuery = 2;
    SkypeBridge.onlineCount = 1;
    SkypeBridge.cursor = 0;
    SkypeBridge.searchActive = 1;
    strcpy(SkypeBridge.users[0], "alice");
    Notify("CONNSTATUS LOGGEDOUT");
    ASSERT_EQ(kLoggedOutBox, host.boxes);
    EXPECT_EQ(std::vector<int>{1}, host.linkUpWhenBoxShown);  // the flag drops after the box
    EXPECT_EQ(0, SkypeLink.linkUp.load());
    EXPECT_EQ(0, SkypeBridge.userCount);
    EXPECT_EQ(0, SkypeBridge.nextQuery);
    EXPECT_EQ(0, SkypeBridge.onlineCount);
    EXPECT_EQ(1, SkypeBridge.searchActive);
    EXPECT_STREQ("alice", SkypeBridge.users[0]);

    Notify("CONNSTATUS CONNECTING");
    EXPECT_EQ(0, SkypeLink.linkUp.load());
    Notify("CONNSTATUS ONLINE");
    EXPECT_EQ(1, SkypeLink.linkUp.load());
    EXPECT_EQ(1u, host.boxes.size());
}

// Every way the client that told of a call can go away forgets the call: a ringing one stops
// the buzzer, and neither key sends anything about it to whichever client comes next.
TEST_F(SkypeCore, ACallIsForgottenWhenTheClientThatToldOfItIsGone)
{
    struct Row {
        const char* what;
        std::function<void()> event;
        bool forgotten;
    };
    const Row rows[] = {
        {"client (re)started: 0x8001", [] { SkypeOnAttach(0, SKYPE_ATTACH_API_AVAILABLE); }, true},
        {"attachment refused", [] { SkypeOnAttach(0, SKYPE_ATTACH_REFUSED); }, true},
        {"attachment not available", [] { SkypeOnAttach(0, SKYPE_ATTACH_NOT_AVAILABLE); }, true},
        {"a new window attaches", [] { SkypeOnAttach(reinterpret_cast<WPARAM>(kOther), SKYPE_ATTACH_SUCCESS); }, true},
        {"logged out", [this] { Notify("CONNSTATUS LOGGEDOUT"); }, true},
        {"window gone, noticed by the timer",
         [this] {
             transport.goneWindows.push_back(kSkype);
             SkypeDiscoverIfDown();
         },
         true},
        {"a refused command (another thread) forgot the window; the timer forgets its calls",
         [this] {
             transport.sendResult = SkypeDelivery::Refused;
             SkypeSendCommand("FOCUS");
             transport.sendResult = SkypeDelivery::Accepted;
             SkypeDiscoverIfDown();
         },
         true},
        // Not gone: the same window attaching again, a timer tick with the window there.
        {"the same window attaches again", [] { SkypeOnAttach(reinterpret_cast<WPARAM>(kSkype), SKYPE_ATTACH_SUCCESS); },
         false},
        {"timer with the window there", [] { SkypeDiscoverIfDown(); }, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        SkypeResetState();
        transport.goneWindows.clear();
        Attach();
        Notify("CALL 40 STATUS INPROGRESS");
        Notify("CALL 41 STATUS RINGING");
        ASSERT_EQ(RegW(0x1A, 9), DriverLog().back());
        r.event();
        host.boxes.clear();
        bool silent = DriverLog().back() == RegW(0x1A, 1);
        EXPECT_EQ(r.forgotten, silent) << "the buzzer";
        // Whoever is attached now (the same client, or a new one): what the keys send.
        SkypeLink.linkUp = 1;
        SkypeLink.apiWindow = kOther;
        transport.sent.clear();
        SkypeAnswerCall();
        SkypeEndCall();
        std::vector<std::string> expected;
        if (!r.forgotten)
            expected = {"SET CALL 41 STATUS INPROGRESS", "SET CALL 41 STATUS FINISHED"};
        EXPECT_EQ(expected, Commands());
    }
}

// The discovery timer notices a window that is gone while nothing is sent: the link drops
// and the same tick discovers again.
TEST_F(SkypeCore, TheTimerNoticesAGoneWindowAndDiscovers)
{
    Attach();
    SkypeDiscoverIfDown();
    EXPECT_TRUE(transport.broadcasts.empty());
    EXPECT_EQ(kSkype, SkypeLink.apiWindow.load());
    transport.goneWindows.push_back(kSkype);
    SkypeDiscoverIfDown();
    EXPECT_EQ(0, SkypeLink.linkUp.load());
    EXPECT_EQ(nullptr, SkypeLink.apiWindow.load());
    EXPECT_EQ(1u, transport.broadcasts.size());
    OnPhoneKey(PHONE_KEY_SKYPE);
    EXPECT_EQ(std::vector<std::string>{"SkypeLogout"}, Texts());
}

// ---- Calls from the phone -----------------------------------------------------------------

TEST_F(SkypeCore, AnswerAndHangUpKeysBuildTheirCommandsFromTheSavedCall)
{
    Attach();
    Notify("CALL 17 STATUS RINGING");
    Clear();
    OnPhoneKey(PHONE_KEY_ANSWER);
    EXPECT_EQ(std::vector<std::string>{"SET CALL 17 STATUS INPROGRESS"}, Commands());
    EXPECT_TRUE(DriverLog().empty());  // no key press passed on

    Clear();
    OnPhoneKey(PHONE_KEY_HANG_UP);  // while still ringing
    EXPECT_EQ(std::vector<std::string>{"SET CALL 17 STATUS FINISHED"}, Commands());
    EXPECT_EQ((std::vector<DriverEvent>{KeyP(27), RegW(0x1A, 1)}), DriverLog());

    Notify("CALL 17 STATUS INPROGRESS");
    Clear();
    OnPhoneKey(PHONE_KEY_ANSWER);  // already answered: nothing to send
    EXPECT_TRUE(Commands().empty());
    dialling = 1;
    OnPhoneKey(PHONE_KEY_HANG_UP);
    EXPECT_EQ(std::vector<std::string>{"SET CALL 17 STATUS FINISHED"}, Commands());
    EXPECT_EQ(0, dialling.load());

    Notify("CALL 17 STATUS FINISHED");
    Clear();
    OnPhoneKey(PHONE_KEY_ANSWER);
    OnPhoneKey(PHONE_KEY_HANG_UP);
    EXPECT_TRUE(Commands().empty());
    // Idle hang-up still passes Escape on and switches the buzzer off.
    EXPECT_EQ((std::vector<DriverEvent>{KeyP(27), RegW(0x1A, 1)}), DriverLog());
    EXPECT_FALSE(SkypeAnswerCall());
    EXPECT_FALSE(SkypeEndCall());
}

TEST_F(SkypeCore, HangUpOfAnUnknownCallStatusSendsTheTextUnchanged)
{
    Attach();
    strcpy(SkypeBridge.callNotification, "CALL 3 STATUS ONHOLD");
    EXPECT_TRUE(SkypeEndCall());
    EXPECT_EQ(std::vector<std::string>{"SET CALL 3 STATUS ONHOLD"}, Commands());
}

TEST_F(SkypeCore, AnswerOfALongCallTextDoesNotOverflow)
{
    Attach();
    // " RINGING" right at the end of a full-length text: the longer word would pass the end of
    // a 1028-byte buffer; the command is then too long to send.
    std::string text = "CALL " + std::string(1023 - 5 - 15, '7') + " STATUS RINGING";
    ASSERT_EQ(1023u, text.size());
    Notify(text);
    EXPECT_TRUE(SkypeAnswerCall());
    EXPECT_TRUE(SkypeEndCall());
    EXPECT_TRUE(Commands().empty());
    EXPECT_EQ(1, SkypeLink.linkUp.load());
}

TEST_F(SkypeCore, EachCallKeepsItsOwnStateAndTheKeysActOnTheRightOne)
{
    Attach();
    struct Row {
        const char* what;
        std::vector<const char*> notices;
        bool buzzerOnAtSomePoint;
        bool buzzing;        // at the end
        const char* answer;  // the answer key's command, "" for none
        const char* hangUp;  // the hang-up key's command, "" for none
    };
    const Row rows[] = {
        // The far side of a call placed from here rings: not this phone.
        {"outgoing", {"CALL 5 STATUS UNPLACED", "CALL 5 STATUS ROUTING", "CALL 5 STATUS RINGING"}, false, false, "",
         "SET CALL 5 STATUS FINISHED"},
        {"outgoing typed late", {"CALL 5 STATUS RINGING", "CALL 5 TYPE OUTGOING_P2P"}, true, false, "",
         "SET CALL 5 STATUS FINISHED"},
        // Every final status ends the call as FINISHED does.
        {"busy", {"CALL 5 STATUS ROUTING", "CALL 5 STATUS RINGING", "CALL 5 STATUS BUSY"}, false, false, "", ""},
        {"failed", {"CALL 6 STATUS RINGING", "CALL 6 STATUS FAILED"}, true, false, "", ""},
        {"cancelled", {"CALL 6 STATUS RINGING", "CALL 6 STATUS CANCELLED"}, true, false, "", ""},
        {"finished", {"CALL 6 STATUS RINGING", "CALL 6 STATUS INPROGRESS", "CALL 6 STATUS FINISHED"}, true, false, "",
         ""},
        // A second caller who gives up leaves the call in progress to the hang-up key.
        {"missed second call",
         {"CALL 1 STATUS RINGING", "CALL 1 STATUS INPROGRESS", "CALL 2 STATUS RINGING", "CALL 2 STATUS MISSED"}, true,
         false, "", "SET CALL 1 STATUS FINISHED"},
        {"two ringing, one missed", {"CALL 1 STATUS RINGING", "CALL 2 STATUS RINGING", "CALL 2 STATUS MISSED"}, true,
         true, "SET CALL 1 STATUS INPROGRESS", "SET CALL 1 STATUS FINISHED"},
        {"second answered then ended",
         {"CALL 1 STATUS INPROGRESS", "CALL 2 STATUS RINGING", "CALL 1 STATUS LOCALHOLD", "CALL 2 STATUS INPROGRESS",
          "CALL 2 STATUS FINISHED"},
         true, false, "", "SET CALL 1 STATUS FINISHED"},
        {"a ringing call while another is in progress",
         {"CALL 1 STATUS INPROGRESS", "CALL 2 STATUS RINGING", "CALL 2 DURATION 3", "CALL 1 DURATION 9"}, true, true,
         "SET CALL 2 STATUS INPROGRESS", "SET CALL 2 STATUS FINISHED"},
        // A ringing call is still there to answer after more calls than the bridge keeps.
        {"ringing call outlives the table",
         {"CALL 1 STATUS RINGING", "CALL 10 STATUS UNPLACED", "CALL 11 STATUS UNPLACED", "CALL 12 STATUS UNPLACED",
          "CALL 13 STATUS UNPLACED", "CALL 14 STATUS UNPLACED", "CALL 15 STATUS UNPLACED", "CALL 16 STATUS UNPLACED",
          "CALL 17 STATUS UNPLACED", "CALL 18 STATUS ROUTING"},
         true, true, "SET CALL 1 STATUS INPROGRESS", "SET CALL 1 STATUS FINISHED"},
        // Free text that mentions calls is no call status.
        {"mood text", {"CALL 3 STATUS RINGING", "USER bob MOOD_TEXT I MISSED your CALL 3 STATUS FINISHED"}, true, true,
         "SET CALL 3 STATUS INPROGRESS", "SET CALL 3 STATUS FINISHED"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        SkypeResetState();
        Attach();
        for (const char* n : r.notices)
            Notify(n);
        bool everOn = false;
        int buzzer = BUZZER_CONTROL_SILENT;
        for (const DriverEvent& e : DriverLog()) {
            if (e.kind == DriverEvent::Reg && e.a == CHIP_BUZZER_CONTROL) {
                buzzer = e.b;
                everOn = everOn || e.b == BUZZER_CONTROL_RINGING;
            }
        }
        EXPECT_EQ(r.buzzerOnAtSomePoint, everOn);
        EXPECT_EQ(r.buzzing, buzzer == BUZZER_CONTROL_RINGING);
        SkypeAnswerCall();
        SkypeEndCall();
        std::vector<std::string> expected;
        for (const char* c : {r.answer, r.hangUp})
            if (*c)
                expected.push_back(c);
        EXPECT_EQ(expected, Commands());
    }
}

// ---- Friend search ------------------------------------------------------------------------

TEST_F(SkypeCore, FriendSearchAgainstAClientThatRepliesFromInsideTheSend)
{
    Attach();
    FakeClient skype(transport, kSkype);
    skype.sync = true;
    skype.Friends({{"alice", "OFFLINE"}, {"bob", "ONLINE"}, {"carol", "ONLINE"}});
    OnPhoneKey(PHONE_KEY_SKYPE);
    EXPECT_EQ((std::vector<std::string>{"SEARCH FRIENDS", "GET USER alice ONLINESTATUS", "GET USER bob ONLINESTATUS",
                                        "GET USER carol ONLINESTATUS"}),
              Commands());
    EXPECT_EQ(std::vector<std::string>{"bob"}, Texts());
    EXPECT_EQ(2, SkypeBridge.onlineCount);

    // However long the list, the replies do not nest one send per friend.
    std::string many;
    skype.friends.clear();
    skype.order.clear();
    for (int i = 0; i < 150; ++i) {
        skype.order.push_back("f" + std::to_string(i));
        skype.friends[skype.order.back()] = i == 149 ? "ONLINE" : "OFFLINE";
    }
    Clear();
    skype.maxDepth = 0;
    OnPhoneKey(PHONE_KEY_SKYPE);
    EXPECT_EQ(151u, Commands().size());
    EXPECT_EQ(std::vector<std::string>{"f149"}, Texts());
    EXPECT_LE(skype.maxDepth, 2);
}

TEST_F(SkypeCore, FriendSearchEndsOnErrorRepliesAndEmptyLists)
{
    struct Row {
        const char* what;
        std::vector<std::pair<const char*, const char*>> friends;  // status nullptr: unknown to Skype
        const char* shown;
    };
    const Row rows[] = {
        {"empty list", {}, "NoSkypeUser"},
        {"error for the only friend", {{"ghost", nullptr}}, "NoSkypeUser"},
        {"error in the middle", {{"alice", "OFFLINE"}, {"ghost", nullptr}, {"carol", "ONLINE"}}, "carol"},
        {"error for the last friend", {{"bob", "ONLINE"}, {"ghost", nullptr}}, "bob"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        SkypeResetState();
        Attach();
        FakeClient skype(transport, kSkype);
        for (auto& f : r.friends) {
            skype.order.push_back(f.first);
            if (f.second)
                skype.friends[f.first] = f.second;
        }
        OnPhoneKey(PHONE_KEY_SKYPE);
        skype.Pump();
        EXPECT_EQ(std::vector<std::string>{r.shown}, Texts());
        for (const std::string& c : Commands())
            EXPECT_NE("GET USER  ONLINESTATUS", c) << "an empty name is nobody to ask about";
    }
}

// Protocol-1 errors carry no command number. An ERROR answers the pending status query only
// when it came back inside the query's own send or nothing else was sent after the query;
// else it is another command's, and the friend's own reply still counts.
TEST_F(SkypeCore, AnErrorCountsForTheQueryOnlyWhenItIsItsReply)
{
    struct Row {
        const char* what;
        std::function<void()> between;  // after alice's query went out, before the replies
        bool errorCounts;
    };
    const Row rows[] = {
        {"nothing else sent", [] {}, true},
        {"a FOCUS sent after the query (the handset's thread)", [] { SkypeSendCommand("FOCUS"); }, false},
        {"a hang-up's SET CALL sent after the query",
         [] { SkypeSendCommand("SET CALL 9 STATUS FINISHED"); }, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        SkypeResetState();
        Attach();
        OnPhoneKey(PHONE_KEY_SKYPE);
        Notify("USERS alice, bob");
        ASSERT_EQ("GET USER alice ONLINESTATUS", Commands().back());
        r.between();
        Clear();
        Notify("ERROR 14 SET CALL: call 9 has ended");
        Notify("USER alice ONLINESTATUS ONLINE");  // the query's own reply, later
        Notify("USER bob ONLINESTATUS OFFLINE");
        std::vector<std::string> expected;
        if (r.errorCounts)
            expected = {"NoSkypeUser"};  // alice was taken as offline, bob's reply ended it
        else
            expected = {"alice"};
        EXPECT_EQ(expected, Texts());
    }
    // An error that comes back inside the query's own send is its reply, even when the
    // handset's thread sent a FOCUS meanwhile.
    SkypeResetState();
    Attach();
    OnPhoneKey(PHONE_KEY_SKYPE);
    bool focused = false;
    transport.duringSend = [&](const std::string& c) {
        if (c != "GET USER ghost ONLINESTATUS" || focused)
            return;
        focused = true;
        SkypeSendCommand("FOCUS");
        Notify("ERROR 26 Invalid user handle");
    };
    Notify("USERS ghost, bob");
    transport.duringSend = nullptr;
    EXPECT_EQ("GET USER bob ONLINESTATUS", Commands().back()) << "the search moved on past ghost";
}

// A status query that cannot reach Skype gets no reply: the search moves on at once. A slow
// client that took it may still reply: that query stays pending. Names compare without
// regard to case, as Skype handles do.
TEST_F(SkypeCore, TheSearchMovesOnPastQueriesThatCannotBeDeliveredAndIgnoresCase)
{
    struct Row {
        const char* what;
        SkypeDelivery bobsQuery;
        std::vector<std::string> replies;  // after the sends
        std::vector<std::string> shown;
    };
    const Row rows[] = {
        {"the client hangs", SkypeDelivery::NotDelivered, {"USER carol ONLINESTATUS ONLINE"}, {"carol"}},
        {"refused", SkypeDelivery::Refused, {}, {"NoSkypeUser"}},  // the link is down: nobody else is asked
        {"slow: its late reply counts", SkypeDelivery::TimedOut,
         {"USER bob ONLINESTATUS ONLINE", "USER carol ONLINESTATUS OFFLINE"}, {"bob"}},
        {"a reply in another letter case", SkypeDelivery::Accepted,
         {"USER BOB ONLINESTATUS ONLINE", "USER Carol ONLINESTATUS ONLINE"}, {"bob"}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        SkypeResetState();
        Attach();
        transport.resultFor = [&](const std::string& c) {
            return c == "GET USER bob ONLINESTATUS" ? r.bobsQuery : SkypeDelivery::Accepted;
        };
        OnPhoneKey(PHONE_KEY_SKYPE);
        Notify("USERS alice, bob, carol");
        Notify("USER alice ONLINESTATUS OFFLINE");
        for (const std::string& reply : r.replies)
            Notify(reply);
        EXPECT_EQ(r.shown, Texts());
        EXPECT_EQ(0, SkypeBridge.queryPending);
    }
    transport.resultFor = nullptr;
}

TEST_F(SkypeCore, PresenceNoticesCountOnlyForTheFriendTheyName)
{
    Attach();
    OnPhoneKey(PHONE_KEY_SKYPE);
    Notify("USERS alice, bob");
    Notify("USER alice ONLINESTATUS ONLINE");
    ASSERT_EQ("GET USER bob ONLINESTATUS", Commands().back());
    // While bob's query is out, other friends' presence changes: no reply about bob.
    Notify("USER dave ONLINESTATUS ONLINE");
    Notify("USER alice ONLINESTATUS ONLINE");
    EXPECT_TRUE(Texts().empty());
    Notify("USER bob ONLINESTATUS OFFLINE");
    EXPECT_EQ(std::vector<std::string>{"alice"}, Texts());

    // After the search: no duplicates, the browsing position stays, Enter calls alice.
    Clear();
    Notify("USER alice ONLINESTATUS ONLINE");
    Notify("USER bob ONLINESTATUS ONLINE");
    EXPECT_TRUE(Texts().empty());
    EXPECT_EQ(1, SkypeBridge.onlineCount);
    OnPhoneKey(PHONE_KEY_NEXT);
    OnPhoneKey(PHONE_KEY_ENTER);
    EXPECT_EQ(std::vector<std::string>{"alice"}, Texts());
    EXPECT_EQ(std::vector<std::string>{"call alice"}, Commands());
}

TEST_F(SkypeCore, FriendSearchQueriesOneFriendAtATimeAndShowsTheFirstOnline)
{
    Attach();
    OnPhoneKey(PHONE_KEY_SKYPE);
    EXPECT_EQ(std::vector<std::string>{"SEARCH FRIENDS"}, Commands());
    EXPECT_EQ(std::vector<DriverEvent>{KeyP(47)}, DriverLog());
    EXPECT_EQ(1, SkypeBridge.searchActive);

    Clear();
    Notify("USERS alice, bob, carol");
    EXPECT_EQ(3, SkypeBridge.userCount);
    EXPECT_EQ(std::vector<std::string>{"GET USER alice ONLINESTATUS"}, Commands());
    Notify("USER alice ONLINESTATUS OFFLINE");
    Notify("USER bob ONLINESTATUS ONLINE");
    EXPECT_TRUE(Texts().empty());
    Notify("USER carol ONLINESTATUS ONLINE");
    EXPECT_EQ((std::vector<std::string>{"GET USER alice ONLINESTATUS", "GET USER bob ONLINESTATUS",
                                        "GET USER carol ONLINESTATUS"}),
              Commands());
    EXPECT_EQ(2, SkypeBridge.onlineCount);
    EXPECT_EQ(std::vector<std::string>{"bob"}, Texts());
    EXPECT_EQ(0, SkypeBridge.cursor);

    // Next, previous, with wrap-around at both ends.
    Clear();
    for (BYTE key : {PHONE_KEY_NEXT, PHONE_KEY_NEXT, PHONE_KEY_PREVIOUS, PHONE_KEY_PREVIOUS})
        OnPhoneKey(key);
    EXPECT_EQ((std::vector<std::string>{"carol", "bob", "carol", "bob"}), Texts());
    EXPECT_TRUE(NonText().empty());  // no key press passed on

    Clear();
    OnPhoneKey(PHONE_KEY_NEXT);
    OnPhoneKey(PHONE_KEY_ENTER);
    EXPECT_EQ(std::vector<std::string>{"call carol"}, Commands());
    EXPECT_EQ(0, SkypeBridge.searchActive);
    EXPECT_TRUE(NonText().empty());
}

TEST_F(SkypeCore, FriendSearchWithNobodyOnlineOrAnEmptyList)
{
    Attach();
    OnPhoneKey(PHONE_KEY_SKYPE);
    Notify("USERS ");  // one friend with an empty name
    EXPECT_EQ(1, SkypeBridge.userCount);
    EXPECT_STREQ("", SkypeBridge.users[0]);
    Notify("USER  ONLINESTATUS OFFLINE");
    EXPECT_EQ(std::vector<std::string>{"NoSkypeUser"}, Texts());

    Clear();
    for (BYTE key : {PHONE_KEY_NEXT, PHONE_KEY_PREVIOUS})
        OnPhoneKey(key);
    EXPECT_EQ((std::vector<std::string>{"NoSkypeUser", "NoSkypeUser"}), Texts());
    // Enter with an active search and nobody online: nothing at all.
    Clear();
    dialling = 1;
    OnPhoneKey(PHONE_KEY_ENTER);
    EXPECT_TRUE(DriverLog().empty());
    EXPECT_TRUE(Commands().empty());
    EXPECT_EQ(1, dialling.load());
    EXPECT_EQ(1, SkypeBridge.searchActive);
}

TEST_F(SkypeCore, SkypeKeyWithTheLinkDownShowsSkypeLogout)
{
    OnPhoneKey(PHONE_KEY_SKYPE);
    EXPECT_EQ(std::vector<std::string>{"SkypeLogout"}, Texts());
    EXPECT_EQ(std::vector<DriverEvent>{KeyP(47)}, NonText());
    EXPECT_EQ(0, SkypeBridge.searchActive);
    EXPECT_TRUE(Commands().empty());
}

TEST_F(SkypeCore, ListsThatDoNotFitAreCutSafely)
{
    Attach();
    // More than 200 names: the first 200 are kept.
    std::string list;
    for (int i = 0; i < 250; ++i)
        list += (i ? ", " : "") + std::to_string(i);
    EXPECT_EQ(200, SkypeSplitUserList(list.c_str()));
    EXPECT_STREQ("199", SkypeBridge.users[199]);

    // A name of 64 characters or more keeps 63.
    std::string longName(80, 'n');
    EXPECT_EQ(2, SkypeSplitUserList((longName + ", x").c_str()));
    EXPECT_EQ(std::string(63, 'n'), SkypeBridge.users[0]);
    EXPECT_STREQ("x", SkypeBridge.users[1]);

    // More than 30 online friends: the first 30 are kept, the search still ends properly.
    list.clear();
    for (int i = 0; i < 40; ++i)
        list += (i ? ", " : "") + std::string("u") + std::to_string(i);
    OnPhoneKey(PHONE_KEY_SKYPE);
    Notify("USERS " + list);
    for (int i = 0; i < 40; ++i)
        Notify("USER u" + std::to_string(i) + " ONLINESTATUS ONLINE");
    EXPECT_EQ(30, SkypeBridge.onlineCount);
    EXPECT_STREQ("u29", SkypeBridge.onlineUsers[29]);
    EXPECT_EQ(40, SkypeBridge.nextQuery);
    EXPECT_EQ(std::vector<std::string>{"u0"}, Texts());
    Clear();
    OnPhoneKey(PHONE_KEY_PREVIOUS);
    EXPECT_EQ(std::vector<std::string>{"u29"}, Texts());
}

TEST_F(SkypeCore, OnlineReplyBeforeAnyQueryIsCreditedToNobody)
{
    Attach();
    Notify("USER bob ONLINESTATUS ONLINE");  // never asked anything
    EXPECT_EQ(0, SkypeBridge.onlineCount);
    Notify("USERS alice, bob");  // the list from attaching, no search active
    EXPECT_TRUE(Commands().empty());
    Notify("USER bob ONLINESTATUS ONLINE");
    EXPECT_EQ(0, SkypeBridge.onlineCount);
    EXPECT_TRUE(DriverLog().empty());
}

// With alice's query pending, notices that are not her online status are no reply to it.
TEST_F(SkypeCore, OnlyTheAskedFriendsOnlineStatusAnswersAPendingQuery)
{
    const char* const notices[] = {
        "USER bob ONLINESTATUS ONLINE",          // another friend's presence
        "USER alice FULLNAME alice ONLINE",      // not an online status
        "USER alice MOOD_TEXT ONLINESTATUS ONLINE",  // free text
        "USER alicia ONLINESTATUS ONLINE",       // a longer name that begins alike
        "USER ali ONLINESTATUS ONLINE",          // a shorter one
        "USERSTATUS ONLINE",                     // the user's own status
    };
    for (const char* notice : notices) {
        SCOPED_TRACE(notice);
        SkypeResetState();
        Attach();
        OnPhoneKey(PHONE_KEY_SKYPE);
        Notify("USERS alice");
        ASSERT_EQ(1, SkypeBridge.queryPending);
        Notify(notice);
        EXPECT_EQ(1, SkypeBridge.queryPending) << "taken for alice's reply";
        EXPECT_EQ(0, SkypeBridge.onlineCount);
        EXPECT_TRUE(Texts().empty());
        Notify("USER alice ONLINESTATUS OFFLINE");
        EXPECT_EQ(std::vector<std::string>{"NoSkypeUser"}, Texts());
    }
}

TEST_F(SkypeCore, CursorLeftBeyondAShrunkenListStaysInside)
{
    Attach();
    SkypeBridge.onlineCount = 2;
    strcpy(SkypeBridge.onlineUsers[0], "a");
    strcpy(SkypeBridge.onlineUsers[1], "b");
    SkypeBridge.cursor = 25;  // from an earlier, longer list
    OnPhoneKey(PHONE_KEY_NEXT);
    SkypeBridge.cursor = 25;
    OnPhoneKey(PHONE_KEY_PREVIOUS);
    SkypeBridge.searchActive = 1;
    SkypeBridge.cursor = 25;
    OnPhoneKey(PHONE_KEY_ENTER);
    EXPECT_EQ((std::vector<std::string>{"a", "a"}), Texts());
    EXPECT_EQ(std::vector<std::string>{"call a"}, Commands());
}

// ---- Dialling and the foreground rule -----------------------------------------------------

TEST_F(SkypeCore, DiallingKeysFillTheFieldPassTheKeyOnAndPlayTheTone)
{
    struct Row {
        BYTE code;
        const char* field;  // key-input text after the key, starting from "12"
        int tone;           // -1: none
    };
    const Row rows[] = {
        {'0', "120", 0}, {'9', "129", 9}, {106, "12*", 10}, {136, "12#", 11},
        {107, "12+", -1}, {8, "1", -1},
    };
    for (bool background : {true, false}) {
        for (const Row& r : rows) {
            SCOPED_TRACE(testing::Message() << "code " << int(r.code) << (background ? " bg" : " fg"));
            host.background = background;
            host.keyInput = "12";
            dialling = 0;
            DriverLog().clear();
            int repaints = host.repaints;
            OnPhoneKey(r.code);
            EXPECT_EQ(r.field, host.keyInput);
            EXPECT_EQ(repaints + 1, host.repaints);
            EXPECT_EQ(1, dialling.load());
            std::vector<DriverEvent> expected;
            if (background)
                expected.push_back(KeyP(r.code));  // as received: 106 and 136, not '*' and '#'
            if (r.tone >= 0)
                expected.push_back(ToneP(r.tone));
            EXPECT_EQ(expected, DriverLog());
        }
    }
    // The tone is left to devices that make their own, and needs a device at all.
    host.background = true;
    for (bool device : {false, true}) {
        host.hasDevice = device;
        host.ownKeyTones = device;
        DriverLog().clear();
        OnPhoneKey('5');
        EXPECT_EQ(std::vector<DriverEvent>{KeyP('5')}, DriverLog());
    }
    // Delete on an empty field.
    host.keyInput.clear();
    OnPhoneKey(8);
    EXPECT_EQ("", host.keyInput);
}

TEST_F(SkypeCore, ForegroundDropsEveryKeyButDiallingAndHook)
{
    Attach();
    Notify("CALL 4 STATUS RINGING");
    SkypeBridge.onlineCount = 1;
    SkypeBridge.searchActive = 1;
    strcpy(SkypeBridge.onlineUsers[0], "bob");
    Clear();
    host.background = false;
    dialling = 1;
    for (BYTE code : {13, 45, 46, 47, 138, 164, 0, 65, 200})
        OnPhoneKey(code);
    EXPECT_TRUE(DriverLog().empty());
    EXPECT_TRUE(Commands().empty());
    EXPECT_EQ(1, dialling.load());
    EXPECT_EQ(1, SkypeBridge.searchActive);

    // Hook keys work in both; they only change the dialog's texts.
    host.keyInput = "123";
    OnPhoneKey(PHONE_KEY_OFF_HOOK);
    EXPECT_EQ("Off Hook", host.hookStatus);
    EXPECT_EQ("123", host.keyInput);
    host.background = true;
    OnPhoneKey(PHONE_KEY_ON_HOOK);
    EXPECT_EQ("On Hook", host.hookStatus);
    EXPECT_EQ("", host.keyInput);
    EXPECT_TRUE(DriverLog().empty());
    EXPECT_TRUE(Commands().empty());
    EXPECT_STREQ("CALL 4 STATUS RINGING", SkypeBridge.callNotification);

    // Other keys in background are passed on as they are.
    OnPhoneKey(65);
    EXPECT_EQ(std::vector<DriverEvent>{KeyP(65)}, DriverLog());
}

TEST_F(SkypeCore, EnterWithoutASearchPassesEnterOnAndEndsDialling)
{
    Attach();
    dialling = 1;
    OnPhoneKey(PHONE_KEY_ENTER);
    EXPECT_EQ(std::vector<DriverEvent>{KeyP(13)}, DriverLog());
    EXPECT_EQ(0, dialling.load());
    EXPECT_TRUE(Commands().empty());
}

}  // namespace
