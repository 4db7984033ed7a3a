// The bridge with its real Win32 transport against SkypeSim.exe, the phone being the
// in-process simulator: discovery, attach, friend search, calls and log-out end to end.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <thread>

#include "SimInProcess.h"
#include "SkypeBridge.h"
#include "SkypeSimHarness.h"
#include "SkypeWinTransport.h"
#include "VnIpApi.h"
#include "resource.h"

namespace {

// The main dialog as far as the bridge sees it: a hidden top-level window handing the
// link's messages to the bridge, with the phone keys always in background.
class CTestDialog : public ISkypeHost {
public:
    HWND MainWindow() override { return m_window.Get(); }
    bool IsPhoneKeyInBackground() override { return true; }
    void KeyInputAppend(char c) override { keyInput += c; }
    void KeyInputDeleteLast() override
    {
        if (!keyInput.empty())
            keyInput.pop_back();
    }
    void KeyInputClear() override { keyInput.clear(); }
    void SetHookStatus(bool) override {}
    bool HasDevice() override { return false; }
    bool DeviceHasOwnKeyTones() override { return false; }
    void ShowMessageBox(UINT textId, UINT captionId) override
    {
        boxes.push_back(std::to_string(captionId) + ": " + std::to_string(textId));
    }

    std::string keyInput;
    std::vector<std::string> boxes;

private:
    static LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
    {
        LRESULT result = 0;
        if (SkypeHandleWindowMessage(msg, wParam, lParam, &result))
            return result;
        return DefWindowProcA(hwnd, msg, wParam, lParam);
    }
    CHiddenWindow m_window{"SkypeBridgeTestDialog", Proc, this, "bridge test"};
};

class SkypeBridgeWine : public ::testing::Test {
protected:
    CTestDialog dialog;
    CSkypeSimProcess sim;

    void SetUp() override
    {
        SkypeResetState();
        SkypeUseWinTransport();
        SkypeSetEvents(&SkypeBridgeEvents());
        SkypeSetHost(&dialog);
        SimReset();
        DrvBindEntry(nullptr, &SimVnIpSysCall);
        ASSERT_TRUE(SimCommandOk("plug 0x651C"));
        DWORD product = 0;
        ASSERT_TRUE(DrvOpen(&product));  // as detection does: the library opens the phone first
        ASSERT_TRUE(sim.Start());
        // The stand-in announced itself as it started: take that in before attaching.
        PumpUntil([] { return true; });
        ASSERT_TRUE(SkypeInitialize());
        SkypeDiscover();
        ASSERT_TRUE(PumpUntil([&] { return SkypeLink.apiWindow == sim.ApiWindow(); }));
        ASSERT_TRUE(PumpUntil([&] { return Transcript().find("SEARCH FRIENDS") != std::string::npos; }));
    }
    void TearDown() override
    {
        sim.Stop();
        DrvUnbind();
        SkypeSetHost(nullptr);
        SkypeSetTransport(nullptr);
        SkypeSetEvents(nullptr);
        SkypeResetState();
    }
    std::string Transcript() { return sim.Control("transcript"); }
    bool PhoneShows(const std::string& text)
    {
        return PumpUntil([&] { return SimCommand("state").find("\"text\":\"" + text + "\"") != std::string::npos; });
    }
    bool Buzzer(bool on)
    {
        std::string want = std::string("\"buzzer\":{\"on\":") + (on ? "true" : "false");
        return PumpUntil([&] { return SimCommand("state").find(want) != std::string::npos; });
    }
    bool SimShows(const std::string& part)
    {
        return PumpUntil([&] { return sim.Control("state").find(part) != std::string::npos; });
    }
    // Until everything the stand-in queued has reached the bridge (and been taken in): a mode
    // set then cannot meet a notification still on its way, or the bridge's answer to one.
    static bool AllDelivered(CSkypeSimProcess& client)
    {
        return PumpUntil([&] {
            const std::string state = client.Control("state");
            const size_t queued = state.find("\"queued\":"), delivered = state.find("\"delivered\":");
            return queued != std::string::npos && delivered != std::string::npos &&
                   strtoull(state.c_str() + queued + 9, nullptr, 10) ==
                       strtoull(state.c_str() + delivered + 12, nullptr, 10);
        });
    }
};

TEST_F(SkypeBridgeWine, FriendSearchAndCallFromThePhone)
{
    ASSERT_EQ("", sim.Control("friends alice=ONLINE bob=OFFLINE carol=ONLINE"));
    OnPhoneKey(PHONE_KEY_SKYPE);
    ASSERT_TRUE(PhoneShows("alice"));
    EXPECT_EQ(2, SkypeBridge.onlineCount);
    std::string t = Transcript();
    for (const char* q : {"GET USER alice ONLINESTATUS", "GET USER bob ONLINESTATUS", "GET USER carol ONLINESTATUS"})
        EXPECT_NE(std::string::npos, t.find(q)) << t;

    OnPhoneKey(PHONE_KEY_NEXT);
    ASSERT_TRUE(PhoneShows("carol"));
    OnPhoneKey(PHONE_KEY_ENTER);
    ASSERT_TRUE(SimShows("\"partner\":\"carol\",\"status\":\"RINGING\""));
    EXPECT_EQ(0, SkypeBridge.searchActive);

    // The far side answers; the phone then hangs up.
    std::string state = sim.Control("state");
    std::string id = state.substr(state.find("\"id\":") + 5, 4);
    EXPECT_EQ("", sim.Control("answer " + id));
    ASSERT_TRUE(PumpUntil([&] { return std::string(SkypeBridge.callNotification).find(" INPROGRESS") != std::string::npos; }));
    OnPhoneKey(PHONE_KEY_HANG_UP);
    ASSERT_TRUE(SimShows("\"partner\":\"carol\",\"status\":\"FINISHED\""));
    ASSERT_TRUE(PumpUntil([&] { return SkypeBridge.callNotification[0] == 0; }));
}

TEST_F(SkypeBridgeWine, IncomingCallRingsAndIsAnsweredFromThePhone)
{
    std::string id = sim.Control("ring bob");
    ASSERT_TRUE(Buzzer(true));
    OnPhoneKey(PHONE_KEY_ANSWER);
    ASSERT_TRUE(SimShows("\"partner\":\"bob\",\"status\":\"INPROGRESS\""));
    ASSERT_TRUE(Buzzer(false));
    EXPECT_NE(std::string::npos, Transcript().find("SET CALL " + id + " STATUS INPROGRESS"));
}

TEST_F(SkypeBridgeWine, LogOutDropsTheLinkAndLogInAttachesThroughDiscovery)
{
    EXPECT_EQ("", sim.Control("logout"));
    ASSERT_TRUE(PumpUntil([&] { return !dialog.boxes.empty(); }));
    EXPECT_EQ(std::vector<std::string>{std::to_string(IDS_SKYPE_MESSAGE) + ": " + std::to_string(IDS_SKYPE_LOGGED_OUT)},
              dialog.boxes);
    EXPECT_EQ(0, SkypeLink.linkUp.load());
    OnPhoneKey(PHONE_KEY_SKYPE);
    EXPECT_TRUE(PhoneShows("SkypeLogout"));
    // Logged out, discovery is answered "not available".
    SkypeDiscoverIfDown();
    ASSERT_TRUE(SimShows("\"discoveries\":2"));
    PumpUntil([] { return false; }, 300);
    EXPECT_EQ(0, SkypeLink.linkUp.load());
    EXPECT_EQ("", sim.Control("login"));
    // The log-in announces the interface; the link comes back only through discovery.
    ASSERT_TRUE(SimShows("\"connstatus\":\"ONLINE\""));
    ASSERT_TRUE(PumpUntil([&] {
        std::string state = sim.Control("state");
        return e2e::JsonField(state, "queued") == e2e::JsonField(state, "delivered");
    }));
    PumpUntil([] { return true; });
    EXPECT_EQ(0, SkypeLink.linkUp.load());
    SkypeDiscoverIfDown();
    ASSERT_TRUE(PumpUntil([&] { return SkypeLink.linkUp == 1 && SkypeLink.apiWindow == sim.ApiWindow(); }));
}

// Protocol-1 errors carry no command number. While a friend's status is being looked up (the
// client answers user look-ups late), another command's ERROR comes back: it is not the
// friend's answer, and the friend's own reply still counts.
TEST_F(SkypeBridgeWine, AnotherCommandsErrorIsNotCreditedToTheFriendAsked)
{
    ASSERT_EQ("", sim.Control("friends alice=ONLINE bob=OFFLINE"));
    ASSERT_EQ("", sim.Control("mode lag 1500"));
    OnPhoneKey(PHONE_KEY_SKYPE);
    ASSERT_TRUE(PumpUntil([&] { return Transcript().find("GET USER alice ONLINESTATUS") != std::string::npos; }));
    // The hang-up key's command for a call the client no longer has: answered ERROR at once.
    EXPECT_TRUE(SkypeSendCommand("SET CALL 999 STATUS FINISHED"));
    EXPECT_TRUE(PhoneShows("alice"));
    EXPECT_EQ(1, SkypeBridge.onlineCount);
}

// A client whose message loop hangs gets nothing: a status query to it fails at once and
// nothing will come late, so the search moves on instead of waiting for good.
TEST_F(SkypeBridgeWine, AQueryToAHungClientMovesTheSearchOn)
{
    ASSERT_EQ("", sim.Control("mode hang"));
    ASSERT_TRUE(PumpUntil([&] { return IsHungAppWindow(sim.ApiWindow()) != FALSE; }, 20000))
        << "the system does not count the stand-in hung";
    SkypeBridge.searchActive = 1;
    // The friend list that came just before the client hung.
    const char users[] = "USERS alice, bob";
    ULONGLONG start = GetTickCount64();
    SkypeOnCopyData(reinterpret_cast<WPARAM>(sim.ApiWindow()), sizeof users, users);
    ULONGLONG took = GetTickCount64() - start;
    EXPECT_TRUE(PhoneShows("NoSkypeUser"));
    EXPECT_EQ(0, SkypeBridge.queryPending);
    EXPECT_LT(took, CSkypeWinTransport::kCommandTimeoutMs) << "a query waited for the time-out";
    EXPECT_EQ(sim.ApiWindow(), SkypeLink.apiWindow.load()) << "a hung client is still there";
    ASSERT_EQ("", sim.Control("mode normal"));
}

// The handset's FOCUS is on its way (on another thread) to a client that never answers; a new
// client attaches meanwhile, then the first one's process ends. The failed FOCUS must not cost
// the new client's link. Everything between the FOCUS and its failure is done here at once, so
// the test does not lean on the command time-out.
TEST_F(SkypeBridgeWine, AFailedCommandClearsOnlyTheWindowThatFailed)
{
    // The second client is running (and has announced itself) before the FOCUS goes out, but
    // ignores discovery until told: the first one is attached again.
    CSkypeSimProcess second;
    ASSERT_TRUE(second.Start());
    ASSERT_EQ("", second.Control("mode mute"));
    PumpUntil([] { return true; });
    ASSERT_TRUE(SkypeInitialize());
    SkypeDiscover();
    ASSERT_TRUE(PumpUntil([&] { return SkypeLink.apiWindow == sim.ApiWindow() && SkypeLink.linkUp == 1; }));
    ASSERT_TRUE(AllDelivered(sim));

    ASSERT_EQ("", sim.Control("mode hang"));
    std::atomic<bool> sending{false};
    std::atomic<int> focus{-1};
    std::thread phone([&] {
        sending = true;
        focus = static_cast<int>(SkypeSend("FOCUS"));
    });
    ASSERT_TRUE(PumpUntil([&] { return sending.load(); }));
    ASSERT_EQ("", second.Control("mode normal"));
    SkypeDiscover();  // the "Skype Test" button's discovery: the second client attaches
    ASSERT_TRUE(PumpUntil([&] { return SkypeLink.apiWindow == second.ApiWindow() && SkypeLink.linkUp == 1; }));
    EXPECT_EQ(-1, focus.load()) << "the FOCUS ended before its window went";
    sim.Kill();
    ASSERT_TRUE(PumpUntil([&] { return focus.load() != -1; }));
    phone.join();
    EXPECT_EQ(static_cast<int>(SkypeDelivery::Refused), focus.load()) << "the FOCUS did not fail on the window that went";
    EXPECT_EQ(second.ApiWindow(), SkypeLink.apiWindow.load());
    EXPECT_EQ(1, SkypeLink.linkUp.load());
}

TEST_F(SkypeBridgeWine, AStoppedSkypeRefusesTheNextCommandAndTheLinkGoesDown)
{
    sim.Stop();
    EXPECT_FALSE(SkypeSendCommand("PING"));
    EXPECT_EQ(0, SkypeLink.linkUp.load());
    EXPECT_EQ(nullptr, SkypeLink.apiWindow.load());
}

}  // namespace
