// SkypeSim.exe under Wine, seen from a client window as a program using Skype's API sees it.
#include <gtest/gtest.h>

#include "SkypeSimHarness.h"

namespace {

using Strings = std::vector<std::string>;

// Runs the simulator as a separate process against a client window owned by the test, and checks
// the attach handshake, command replies, calls, notifications and faulty timing. The client side
// sends API commands, while sim.Control plays the far side and reads back state and transcript.
// Texts and statuses pile up per API window for the whole test, so checks use either running
// totals or a count taken just before the step. Nearly everything arrives as window messages, so a
// check on it must pump first, except where the test proves that it came inside the send.
class SkypeSimTest : public ::testing::Test {
protected:
    // Declared before sim, so it is constructed first and its window can already hear the
    // announcement made when the process starts.
    CSkypeTestClient client;
    CSkypeSimProcess sim;

    // Started, discovered and attached; the attach statuses are forgotten.
    void StartAttached(const std::string& options = std::string())
    {
        // A failed ASSERT leaves only this helper; the calling test still runs its next line.
        ASSERT_TRUE(sim.Start(options));
        client.Discover();
        // The announcement 0x8001 and pending 1 can come before success 0, so the last status
        // counts. The empty test must stay first, because back() on an empty vector is undefined.
        ASSERT_TRUE(PumpUntil([&] { return !client.StatusesFrom(sim.ApiWindow()).empty() &&
                                           client.StatusesFrom(sim.ApiWindow()).back() == 0; }));
    }
    // One command; waits for `replies` texts more from the stand-in.
    Strings Exchange(const std::string& command, size_t replies)
    {
        // Counted before the send, so a reply that arrives during it is still seen as new.
        size_t before = client.TextsFrom(sim.ApiWindow()).size();
        EXPECT_EQ(1, client.Send(sim.ApiWindow(), command)) << command;
        EXPECT_TRUE(client.WaitTexts(sim.ApiWindow(), before + replies)) << command;
        Strings all = client.TextsFrom(sim.ApiWindow());
        // Returns whatever came after the earlier count, not just `replies` texts: a surplus text
        // that has already arrived makes the caller's comparison fail, and a timeout gives a
        // shorter list.
        return Strings(all.begin() + before, all.end());
    }
};

TEST_F(SkypeSimTest, DiscoveryIsAnsweredPendingThenSuccessWithTheApiWindow)
{
    ASSERT_TRUE(sim.Start());
    client.Discover();
    ASSERT_TRUE(PumpUntil([&] { return client.StatusesFrom(sim.ApiWindow()).size() >= 3; }));
    // Started after the client's window, the stand-in first announced its interface.
    EXPECT_EQ((std::vector<LPARAM>{0x8001, 1, 0}), client.StatusesFrom(sim.ApiWindow()));
    EXPECT_NE(std::string::npos, sim.Control("state").find("\"attached\":true"));
}

TEST_F(SkypeSimTest, AttachModesRefusePendingUnavailable)
{
    struct Row {
        const char* option;
        std::vector<LPARAM> statuses;
    };
    // Each row starts with the start-up announcement 0x8001; the second status is the mode's
    // answer to discovery: 2 refused, 3 not available, 1 pending.
    const Row rows[] = {{"--refuse", {0x8001, 2}}, {"--unavailable", {0x8001, 3}}, {"--pending", {0x8001, 1}}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.option);
        // Local to the row, so each option begins with an empty status list. The fixture's own sim
        // is not started in this test.
        CSkypeTestClient c;
        CSkypeSimProcess s;
        ASSERT_TRUE(s.Start(r.option));
        c.Discover();
        ASSERT_TRUE(PumpUntil([&] { return c.StatusesFrom(s.ApiWindow()).size() >= 2; }));
        // The condition never holds, so messages are pumped for the full 200 ms and a late third
        // status would show in the comparison below.
        PumpUntil([] { return false; }, 200);  // nothing more follows
        EXPECT_EQ(r.statuses, c.StatusesFrom(s.ApiWindow()));
        EXPECT_NE(std::string::npos, s.Control("state").find("\"attached\":false"));
        // Commands from a client that is not attached are not accepted (but are recorded).
        EXPECT_EQ(0, c.Send(s.ApiWindow(), "PING"));
        // The leading blank is the one between the time and the command in a transcript line.
        EXPECT_NE(std::string::npos, s.Control("transcript").find(" PING"));
        // A pending client can still be granted: "allow" adds status 0 as the third entry, and the
        // same PING that returned 0 above now returns 1.
        if (std::string(r.option) == "--pending") {
            EXPECT_EQ("", s.Control("allow"));
            ASSERT_TRUE(PumpUntil([&] { return c.StatusesFrom(s.ApiWindow()).size() == 3; }));
            EXPECT_EQ(0, c.StatusesFrom(s.ApiWindow()).back());
            EXPECT_EQ(1, c.Send(s.ApiWindow(), "PING"));
        }
    }
}

// Every start logs the user in and announces the interface, whoever started the stand-in.
TEST_F(SkypeSimTest, AStartAnnouncesTheApi)
{
    ASSERT_TRUE(sim.Start());
    ASSERT_TRUE(PumpUntil([&] { return !client.StatusesFrom(sim.ApiWindow()).empty(); }));
    // No discovery was sent, so neither pending nor success may stand beside the announcement.
    EXPECT_EQ(std::vector<LPARAM>{0x8001}, client.StatusesFrom(sim.ApiWindow()));
}

TEST_F(SkypeSimTest, WindowsOfOtherProcessesAreNotServedWhenLimited)
{
    ASSERT_TRUE(sim.Start("--client-pid 4"));  // the last --client-pid wins: not us
    client.Discover();
    // Silence cannot be waited for, so this pumps for a fixed time. Even the start-up announcement
    // must not reach this window.
    PumpUntil([] { return false; }, 500);
    EXPECT_TRUE(client.StatusesFrom(sim.ApiWindow()).empty());
    EXPECT_NE(std::string::npos, sim.Control("state").find("\"clients\":[]"));
}

TEST_F(SkypeSimTest, CommandsAreRepliedAfterTheSendReturnedAndTranscribed)
{
    StartAttached();
    // The replies below depend on this list: bob's status is read from it, and zed, who is not on
    // it, is UNKNOWN.
    ASSERT_EQ("", sim.Control("friends alice=ONLINE bob=AWAY carol=OFFLINE"));
    EXPECT_EQ(Strings{"PROTOCOL 5"}, Exchange("PROTOCOL 5", 1));
    EXPECT_EQ(Strings{"USERS alice, bob, carol"}, Exchange("SEARCH FRIENDS", 1));
    EXPECT_EQ(Strings{"USER bob ONLINESTATUS AWAY"}, Exchange("GET USER bob ONLINESTATUS", 1));
    EXPECT_EQ(Strings{"USER zed ONLINESTATUS UNKNOWN"}, Exchange("GET USER zed ONLINESTATUS", 1));
    EXPECT_EQ(Strings{"FOCUS"}, Exchange("FOCUS", 1));
    // Exchange also expects the send to return 1, so an unknown command is accepted as a message
    // and fails only in its reply text.
    EXPECT_EQ(Strings{"ERROR 2 Unknown command"}, Exchange("DANCE", 1));
    for (const CSkypeTestClient::Text& t : client.texts)
        EXPECT_FALSE(t.duringOwnSend) << t.text;

    std::string transcript = sim.Control("transcript --clear");
    Strings lines;
    // Splits at newlines. The last line may lack one and is then taken to the end; a final newline
    // adds no empty line.
    for (size_t at = 0; at < transcript.size();) {
        size_t end = transcript.find('\n', at);
        lines.push_back(transcript.substr(at, end == std::string::npos ? std::string::npos : end - at));
        at = end == std::string::npos ? transcript.size() : end + 1;
    }
    const Strings commands = {"PROTOCOL 5", "SEARCH FRIENDS", "GET USER bob ONLINESTATUS",
                              "GET USER zed ONLINESTATUS", "FOCUS", "DANCE"};
    // Must stop the test on a mismatch, since the loop indexes commands by the line number.
    ASSERT_EQ(commands.size(), lines.size()) << transcript;
    unsigned long long previous = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        // Only the first blank separates: "12 GET USER bob ONLINESTATUS" gives 12, where strtoull
        // stops, and "GET USER bob ONLINESTATUS".
        size_t blank = lines[i].find(' ');
        unsigned long long ms = strtoull(lines[i].c_str(), nullptr, 10);
        // Equal times are allowed, as two commands can fall in the same millisecond.
        EXPECT_GE(ms, previous);
        previous = ms;
        EXPECT_EQ(commands[i], lines[i].substr(blank + 1));
    }
    // Empty because the earlier read passed --clear and no command was sent since.
    EXPECT_EQ("", sim.Control("transcript"));
}

TEST_F(SkypeSimTest, CallsFromBothSides)
{
    StartAttached();
    // Incoming: ring, answered by the client, ended by the far side.
    std::string id = sim.Control("ring bob");
    // The counts given to WaitTexts are totals for the whole test: bob's call makes texts 1 to 3,
    // carol's 4 and 5, alice's ROUTING and RINGING 6 and 7, the refused answer 8, her pick-up 9. A
    // step added in between shifts all later numbers.
    ASSERT_TRUE(client.WaitTexts(sim.ApiWindow(), 1));
    EXPECT_EQ(Strings{"CALL " + id + " STATUS RINGING"}, client.TextsFrom(sim.ApiWindow()));
    EXPECT_EQ(Strings{"CALL " + id + " STATUS INPROGRESS"}, Exchange("SET CALL " + id + " STATUS INPROGRESS", 1));
    EXPECT_EQ("", sim.Control("hangup " + id));
    ASSERT_TRUE(client.WaitTexts(sim.ApiWindow(), 3));
    EXPECT_EQ("CALL " + id + " STATUS FINISHED", client.TextsFrom(sim.ApiWindow()).back());
    // Control answers an accepted hangup with an empty string and a rejected one with text
    // starting "refused"; this call has already finished.
    EXPECT_EQ(0u, sim.Control("hangup " + id).find("refused"));

    // Incoming and never answered: missed.
    std::string missed = sim.Control("ring carol");
    // The same control line ends an answered call as FINISHED and an unanswered one as MISSED.
    EXPECT_EQ("", sim.Control("hangup " + missed));
    ASSERT_TRUE(client.WaitTexts(sim.ApiWindow(), 5));
    EXPECT_EQ("CALL " + missed + " STATUS MISSED", client.TextsFrom(sim.ApiWindow()).back());

    // Outgoing: placed by the client, answered by the far side, ended by the client.
    Strings placed = Exchange("call alice", 2);
    ASSERT_EQ(2u, placed.size());
    // The id starts after the five characters of "CALL ". In "CALL 12 STATUS ROUTING" the next
    // blank is at 7, so 7 - 5 = 2 characters give "12".
    std::string out = placed[0].substr(5, placed[0].find(' ', 5) - 5);
    EXPECT_EQ((Strings{"CALL " + out + " STATUS ROUTING", "CALL " + out + " STATUS RINGING"}), placed);
    // An outgoing call can be answered only by the far side, through the control line below; the
    // client's attempt leaves it ringing.
    EXPECT_EQ(Strings{"ERROR 13 SET CALL: cannot answer call " + out},
              Exchange("SET CALL " + out + " STATUS INPROGRESS", 1));
    EXPECT_EQ("", sim.Control("answer " + out));
    ASSERT_TRUE(client.WaitTexts(sim.ApiWindow(), 9));
    EXPECT_EQ("CALL " + out + " STATUS INPROGRESS", client.TextsFrom(sim.ApiWindow()).back());
    EXPECT_EQ(Strings{"CALL " + out + " STATUS FINISHED"}, Exchange("SET CALL " + out + " STATUS FINISHED", 1));

    std::string state = sim.Control("state");
    // Finished calls stay listed in the state, so both can be checked at the end.
    EXPECT_NE(std::string::npos, state.find("{\"id\":" + out + ",\"partner\":\"alice\",\"status\":\"FINISHED\""));
    EXPECT_NE(std::string::npos, state.find("{\"id\":" + id + ",\"partner\":\"bob\",\"status\":\"FINISHED\""));
    EXPECT_EQ(0u, sim.Control("answer 99999").find("refused"));
}

TEST_F(SkypeSimTest, ConnectionAndUserNotifications)
{
    StartAttached();
    ASSERT_EQ("", sim.Control("friends alice=OFFLINE"));
    EXPECT_EQ("", sim.Control("logout"));
    // Logged out: commands are answered ERROR, discovery "not available".
    ASSERT_TRUE(client.WaitTexts(sim.ApiWindow(), 1));
    EXPECT_EQ(Strings{"ERROR 68 Not logged in"}, Exchange("PING", 1));
    // Taken before discovery, so an older status cannot satisfy the wait.
    size_t statuses = client.StatusesFrom(sim.ApiWindow()).size();
    client.Discover();
    ASSERT_TRUE(PumpUntil([&] { return client.StatusesFrom(sim.ApiWindow()).size() > statuses; }));
    EXPECT_EQ(3, client.StatusesFrom(sim.ApiWindow()).back());
    // The log-in announces the interface; attachment goes through discovery again.
    EXPECT_EQ("", sim.Control("login"));
    ASSERT_TRUE(PumpUntil([&] { return client.StatusesFrom(sim.ApiWindow()).back() == 0x8001; }));
    client.Discover();
    ASSERT_TRUE(PumpUntil([&] { return client.StatusesFrom(sim.ApiWindow()).back() == 0; }));
    EXPECT_EQ("", sim.Control("status alice ONLINE"));
    EXPECT_EQ("", sim.Control("notify CALL 5 DURATION 12"));
    ASSERT_TRUE(client.WaitTexts(sim.ApiWindow(), 4));
    // The exact list also shows that the log-in itself brought the client no text.
    EXPECT_EQ((Strings{"CONNSTATUS LOGGEDOUT", "ERROR 68 Not logged in", "USER alice ONLINESTATUS ONLINE",
                       "CALL 5 DURATION 12"}),
              client.TextsFrom(sim.ApiWindow()));
    EXPECT_NE(std::string::npos, sim.Control("state").find("\"connstatus\":\"ONLINE\""));
    // Refused because the entry lacks "=status"; the next line is refused because nobody is not on
    // the friends list.
    EXPECT_EQ(0u, sim.Control("friends alice").find("refused"));
    EXPECT_EQ(0u, sim.Control("status nobody ONLINE").find("refused"));
}

TEST_F(SkypeSimTest, ControlStaysAnsweredWhileTheClientBlocksInANotification)
{
    StartAttached();
    // The client's handler (like a message box) calls back into the control channel while
    // the stand-in's window thread waits for it.
    std::string seen;
    client.onText = [&](const std::string& text) {
        if (text == "CONNSTATUS LOGGEDOUT")
            seen = sim.Control("state");
    };
    EXPECT_EQ("", sim.Control("logout"));
    ASSERT_TRUE(client.WaitTexts(sim.ApiWindow(), 1));
    // A filled `seen` proves that the control call returned inside the handler, and its content
    // that the state changes before the notification goes out.
    EXPECT_NE(std::string::npos, seen.find("\"connstatus\":\"LOGGEDOUT\"")) << seen;
}

TEST_F(SkypeSimTest, TimingAndAttachmentFaultsAsAClientSeesThem)
{
    StartAttached();
    HWND api = sim.ApiWindow();
    auto statuses = [&] { return client.StatusesFrom(api).size(); };

    // sync: the reply comes inside the client's own send, the attach statuses inside its broadcast.
    ASSERT_EQ("", sim.Control("mode sync"));
    size_t before = client.TextsFrom(api).size();
    EXPECT_EQ(1, client.Send(api, "PING"));
    // Checked without pumping: a wait here would also let through a reply that came after the send
    // returned.
    ASSERT_EQ(before + 1, client.TextsFrom(api).size());
    EXPECT_TRUE(client.texts.back().duringOwnSend);
    size_t attaches = statuses();
    client.Discover();
    // Two more, pending and success, although this client was attached already.
    EXPECT_EQ(attaches + 2, statuses()) << "granted before the broadcast returned";

    // slow: the send returns late, the command is still done and replied.
    ASSERT_EQ("", sim.Control("mode slow 400"));
    ULONGLONG start = GetTickCount64();
    EXPECT_EQ(1, client.Send(api, "PING"));
    // The limit lies below the 400 ms asked for, because GetTickCount64 advances in coarse steps.
    EXPECT_GE(GetTickCount64() - start, 350u);
    EXPECT_TRUE(client.WaitTexts(api, before + 2));

    // drop: refused while attached, not done.
    ASSERT_EQ("", sim.Control("mode drop"));
    EXPECT_EQ(0, client.Send(api, "CALL bob"));
    EXPECT_NE(std::string::npos, sim.Control("transcript").find(" CALL bob"));
    // Holds only while no earlier step of this test rings or places a call.
    EXPECT_NE(std::string::npos, sim.Control("state").find("\"calls\":[]"));

    // mute: discovery unanswered; normal again: answered.
    ASSERT_EQ("", sim.Control("mode mute"));
    attaches = statuses();
    client.Discover();
    PumpUntil([] { return false; }, 300);
    EXPECT_EQ(attaches, statuses());
    ASSERT_EQ("", sim.Control("mode normal"));
    client.Discover();
    ASSERT_TRUE(PumpUntil([&] { return statuses() == attaches + 2; }));

    // announce, detach, and a denied discovery.
    const struct {
        // The control line that sets the fault. An empty status list marks a line that sends
        // nothing itself and shows only at the next discovery, as pending then refused.
        const char* line;
        std::vector<LPARAM> statuses;
    } rows[] = {{"announce", {0x8001}}, {"detach", {3}}, {"deny", {}}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.line);
        attaches = statuses();
        ASSERT_EQ("", sim.Control(r.line));
        if (r.statuses.empty()) {
            client.Discover();
            ASSERT_TRUE(PumpUntil([&] { return statuses() == attaches + 2; }));
            std::vector<LPARAM> all = client.StatusesFrom(api);
            // Only the last two are compared, since the list still holds the statuses of all
            // earlier steps.
            EXPECT_EQ((std::vector<LPARAM>{1, 2}), std::vector<LPARAM>(all.end() - 2, all.end()));
        } else {
            ASSERT_TRUE(PumpUntil([&] { return statuses() == attaches + 1; }));
            EXPECT_EQ(r.statuses.back(), client.StatusesFrom(api).back());
        }
    }
    EXPECT_EQ(0, client.Send(api, "PING")) << "detached and denied: not attached";
}

TEST_F(SkypeSimTest, RealisticCallTellsItsDurationEverySecond)
{
    StartAttached("--realistic");
    std::string id = sim.Control("ring bob");
    EXPECT_EQ("", sim.Control("pickup " + id));
    ASSERT_TRUE(PumpUntil([&] {
        // Searches all texts, not just the last, because a later DURATION may already have
        // followed. Two seconds of call fit well inside the 5000 ms limit.
        for (const std::string& t : client.TextsFrom(sim.ApiWindow()))
            if (t == "CALL " + id + " DURATION 2")
                return true;
        return false;
    }, 5000));
}

TEST(SkypeSimControl, NoStandInRunning)
{
    // Names a pipe that nobody serves, so a simulator running elsewhere is not reached. The
    // failure is reported twice, as the return code and as text in reply that names the pipe.
    SetEnvironmentVariableA("SKYPESIM_PIPE", "skypesim-test-nobody-here");
    std::string reply;
    EXPECT_EQ(SKYPESIM_NOT_RUNNING, SkypeSimCall("state", &reply));
    EXPECT_NE(std::string::npos, reply.find("no Skype stand-in running"));
    EXPECT_NE(std::string::npos, reply.find("skypesim-test-nobody-here"));
}

}  // namespace
