// The stand-in's protocol logic without windows: malformed commands and control lines get
// clear answers, nothing a client sends can break the transcript, calls go through the real
// client's life cycles, and the faults and the chaos stream are what the tools ask for.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>

#include "SkypeSimCore.h"

namespace {

using skypesim::CSkypeSimCore;
using skypesim::Outgoing;

const uint64_t kClient = 0x100;

std::vector<std::string> Drain(CSkypeSimCore& core)
{
    std::vector<std::string> out;
    Outgoing o;
    while (core.PopOutgoing(&o))
        out.push_back(o.kind == Outgoing::Attach ? "attach " + std::to_string(o.status) : o.text);
    return out;
}

TEST(SkypeSimCore, MalformedCommandsGetErrorReplies)
{
    CSkypeSimCore core;
    core.OnDiscover(kClient);
    EXPECT_EQ((std::vector<std::string>{"attach 1", "attach 0"}), Drain(core));
    core.Control("friends al=ONLINE");
    struct Row { std::string command; std::string reply; };
    const Row rows[] = {
        {"PROTOCOL 99", "PROTOCOL 8"},
        {"PROTOCOL abc", "ERROR 3 PROTOCOL: invalid version"},
        {"search friends", "USERS al"},
        {"SEARCH FRIENDS NOW", "ERROR 2 Unknown command"},
        {"GET USER", "ERROR 7 GET: invalid WHAT"},
        {"GET USER al COLOUR", "ERROR 10 GET USER: invalid property"},
        {"GET CALL 99999999999 STATUS", "ERROR 11 Invalid call id"},
        {"SET CALL x STATUS FINISHED", "ERROR 11 Invalid call id"},
        {"SET CALL", "ERROR 2 Unknown command"},
        {"CALL", "ERROR 34 CALL: invalid target"},
        {"CALL a b", "ERROR 34 CALL: invalid target"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.command);
        EXPECT_TRUE(core.OnCommand(kClient, r.command, 5));
        EXPECT_EQ(std::vector<std::string>{r.reply}, Drain(core));
    }
    // Blank commands are recorded but answer nothing.
    EXPECT_TRUE(core.OnCommand(kClient, "", 5));
    EXPECT_TRUE(core.OnCommand(kClient, "   ", 5));
    EXPECT_TRUE(Drain(core).empty());
}

TEST(SkypeSimCore, TranscriptKeepsOneLinePerCommandAndBoundsTheText)
{
    CSkypeSimCore core;
    core.OnDiscover(kClient);
    core.OnCommand(kClient, "PING\nFOCUS", 7);
    EXPECT_FALSE(core.OnCommand(kClient, std::string(CSkypeSimCore::kMaxCommand + 10, 'x'), 9));
    EXPECT_FALSE(core.OnCommand(0x999, "PING", 11));  // not attached: recorded, not accepted
    std::string t = core.Control("transcript");
    ASSERT_EQ(0u, t.find("OK\n7 PING\\x0AFOCUS\n9 xxx"));
    EXPECT_EQ(std::string::npos, t.find(std::string(CSkypeSimCore::kMaxCommand + 1, 'x')));
    EXPECT_NE(std::string::npos, t.find("\n11 PING"));
    EXPECT_EQ("OK", core.Control("transcript --clear").substr(0, 2));
    EXPECT_EQ("OK", core.Control("transcript"));
}

TEST(SkypeSimCore, MalformedControlLinesAreRefused)
{
    CSkypeSimCore core;
    for (const char* line : {"", "friends =ONLINE", "friends al=", "friends al", "friends a,b=ONLINE", "ring",
                             "ring a b", "hangup", "hangup x", "hangup 1001", "answer 1001", "status al ONLINE",
                             "notify", "transcript --all", "state now", "bogus", "realistic maybe", "mode"}) {
        SCOPED_TRACE(line);
        EXPECT_EQ(0u, core.Control(line).find("ERR "));
    }
    // A line no command takes is answered with the commands there are.
    EXPECT_EQ("ERR unknown or malformed command: bogus (commands: friends, status, mood, fullname, ring, hangup, answer, busy, "
              "refuse, fail, cancel, pickup, hold, resume, logout, login, notify, allow, deny, detach, announce, mode, "
              "realistic, chaos, transcript, state, successor, stop)",
              core.Control("bogus"));
    EXPECT_EQ("OK\n1001", core.Control("ring a\"b"));
    EXPECT_NE(std::string::npos, core.Control("state").find("\"partner\":\"a\\\"b\""));
    // The failed "friends" lines left the list as it was.
    EXPECT_NE(std::string::npos, core.Control("state").find("\"friends\":[]"));
}

// Runs script lines against a core with one attached client: "> text" is a command from the
// client, anything else a control line. Each line's result is what it queued (texts joined by
// " | ", attach statuses as "attach N"), or "ERR" when a control line was refused.
class Scripted {
public:
    explicit Scripted(bool realistic = false)
    {
        core.SetRealistic(realistic);
        core.OnDiscover(kClient);
        Drain(core);
    }
    std::string Run(const std::string& line)
    {
        std::string out;
        if (line.compare(0, 2, "> ") == 0)
            core.OnCommand(kClient, line.substr(2), 1);
        else if (core.Control(line).compare(0, 3, "ERR") == 0)
            out = "ERR";
        for (const std::string& t : Drain(core))
            out += (out.empty() ? "" : " | ") + t;
        return out;
    }
    CSkypeSimCore core;
};

struct Step {
    const char* line;
    const char* queued;
};

TEST(SkypeSimCore, CallLifeCycles)
{
    const std::vector<std::vector<Step>> scripts = {
        // Outgoing: busy, refused, failed, cancelled in the client's window; ended calls take no more acts.
        {{"> CALL bob", "CALL 1001 STATUS ROUTING | CALL 1001 STATUS RINGING"},
         {"busy 1001", "CALL 1001 STATUS BUSY"},
         {"> CALL bob", "CALL 1002 STATUS ROUTING | CALL 1002 STATUS RINGING"},
         {"refuse 1002", "CALL 1002 STATUS REFUSED"},
         {"> CALL bob", "CALL 1003 STATUS ROUTING | CALL 1003 STATUS RINGING"},
         {"fail 1003", "CALL 1003 STATUS FAILED"},
         {"> CALL bob", "CALL 1004 STATUS ROUTING | CALL 1004 STATUS RINGING"},
         {"cancel 1004", "CALL 1004 STATUS CANCELLED"},
         {"hangup 1004", "ERR"}, {"fail 1003", "ERR"}, {"answer 1002", "ERR"}, {"resume 1001", "ERR"},
         {"> SET CALL 1001 STATUS FINISHED", "ERROR 14 SET CALL: call 1001 has ended"}},
        // Incoming: refused in the client's window, missed, answered there or by the client.
        {{"ring al", "CALL 1001 STATUS RINGING"},
         {"busy 1001", "ERR"}, {"hold 1001", "ERR"},
         {"cancel 1001", "CALL 1001 STATUS REFUSED"},
         {"ring al", "CALL 1002 STATUS RINGING"},
         {"hangup 1002", "CALL 1002 STATUS MISSED"},
         {"ring al", "CALL 1003 STATUS RINGING"},
         {"pickup 1003", "CALL 1003 STATUS INPROGRESS"},
         {"pickup 1003", "ERR"},
         {"hangup 1003", "CALL 1003 STATUS FINISHED"}},
        // Two calls: answering the second holds the first here; the far side holds and resumes.
        // Protocol 1 (the default) has one hold status, ONHOLD, whoever held.
        {{"ring al", "CALL 1001 STATUS RINGING"},
         {"> SET CALL 1001 STATUS INPROGRESS", "CALL 1001 STATUS INPROGRESS"},
         {"ring bo", "CALL 1002 STATUS RINGING"},
         {"> SET CALL 1002 STATUS INPROGRESS", "CALL 1001 STATUS ONHOLD | CALL 1002 STATUS INPROGRESS"},
         {"hold 1002", "CALL 1002 STATUS ONHOLD"},
         {"> SET CALL 1002 STATUS ONHOLD", "ERROR 16 SET CALL: cannot hold call 1002"},
         {"resume 1002", "CALL 1002 STATUS INPROGRESS"},
         {"resume 1001", "CALL 1002 STATUS ONHOLD | CALL 1001 STATUS INPROGRESS"},
         {"> SET CALL 1002 STATUS INPROGRESS", "CALL 1001 STATUS ONHOLD | CALL 1002 STATUS INPROGRESS"},
         {"> SET CALL 1002 STATUS ONHOLD", "CALL 1002 STATUS ONHOLD"},
         {"> CALL cy", "CALL 1003 STATUS ROUTING | CALL 1003 STATUS RINGING"},
         {"answer 1003", "CALL 1003 STATUS INPROGRESS"},
         {"> CALL dee", "CALL 1003 STATUS ONHOLD | CALL 1004 STATUS ROUTING | CALL 1004 STATUS RINGING"}},
    };
    for (size_t s = 0; s < scripts.size(); ++s) {
        Scripted run;
        for (const Step& step : scripts[s]) {
            SCOPED_TRACE("script " + std::to_string(s) + ": " + step.line);
            EXPECT_EQ(step.queued, run.Run(step.line));
        }
    }
}

// Who calls, as the client tells it: the handle, and the name the user shows (set by the
// "fullname" control line, any words; none shows nothing, never the handle in its place).
TEST(SkypeSimCore, ACallTellsItsPartnersHandleAndTheNameTheyShow)
{
    Scripted run;
    const std::vector<Step> script = {
        {"ring al", "CALL 1001 STATUS RINGING"},
        {"> GET CALL 1001 PARTNER_DISPNAME", "CALL 1001 PARTNER_DISPNAME "},
        {"fullname AL Alice  van Smith", ""},
        {"> GET CALL 1001 PARTNER_DISPNAME", "CALL 1001 PARTNER_DISPNAME Alice  van Smith"},
        {"> GET CALL 1001 PARTNER_HANDLE", "CALL 1001 PARTNER_HANDLE al"},
        {"> GET USER al FULLNAME", "USER al FULLNAME Alice  van Smith"},
        {"ring +15550100", "CALL 1002 STATUS RINGING"},
        {"> GET CALL 1002 PARTNER_HANDLE", "CALL 1002 PARTNER_HANDLE +15550100"},
        {"> GET CALL 1002 PARTNER_DISPNAME", "CALL 1002 PARTNER_DISPNAME "},
        {"fullname al", ""},
        {"> GET CALL 1001 PARTNER_DISPNAME", "CALL 1001 PARTNER_DISPNAME "},
        {"> GET USER al FULLNAME", "USER al FULLNAME al"},
        {"fullname", "ERR"},
    };
    for (const Step& step : script) {
        SCOPED_TRACE(step.line);
        EXPECT_EQ(step.queued, run.Run(step.line));
    }
}

TEST(SkypeSimCore, RealisticChatter)
{
    // Attach, then a call, a second of talk, a log-in burst, free text; unknown users are errors.
    CSkypeSimCore core;
    core.SetRealistic(true);
    core.Control("friends al=ONLINE bo=AWAY");
    core.OnDiscover(kClient);
    EXPECT_EQ((std::vector<std::string>{"attach 1", "attach 0", "CONNSTATUS ONLINE", "CURRENTUSERHANDLE simuser",
                                        "USERSTATUS ONLINE"}),
              Drain(core));
    Scripted run(true);
    run.core.Control("friends al=ONLINE bo=AWAY");
    const Step steps[] = {
        {"> CALL al", "CALL 1001 STATUS UNPLACED | CALL 1001 TYPE OUTGOING_P2P | CALL 1001 PARTNER_HANDLE al | "
                      "CALL 1001 PSTN_STATUS  | CALL 1001 STATUS ROUTING | CALL 1001 TYPE OUTGOING_P2P | "
                      "CALL 1001 PARTNER_HANDLE al | CALL 1001 PSTN_STATUS  | CALL 1001 STATUS RINGING | "
                      "CALL 1001 TYPE OUTGOING_P2P | CALL 1001 PARTNER_HANDLE al | CALL 1001 PSTN_STATUS "},
        {"login", "CONNSTATUS CONNECTING | CONNSTATUS ONLINE | USER al ONLINESTATUS ONLINE | USER bo ONLINESTATUS AWAY"},
        {"mood al CALL 5 STATUS  MISSED \xE2\x98\x8E", "USER al MOOD_TEXT CALL 5 STATUS  MISSED \xE2\x98\x8E"},
        {"> GET USER zed ONLINESTATUS", "ERROR 26 Invalid user handle"},
        {"> GET USER ONLINESTATUS", "ERROR 26 Invalid user handle"},
        {"> GET USER simuser ONLINESTATUS", "USER simuser ONLINESTATUS ONLINE"},
        {"> GET USER bo ONLINESTATUS", "USER bo ONLINESTATUS AWAY"},
        {"> GET USER Bo ONLINESTATUS", "USER bo ONLINESTATUS AWAY"},  // its own spelling of a handle
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.line);
        EXPECT_EQ(step.queued, run.Run(step.line));
    }
    run.core.Control("realistic off");
    run.core.Control("answer 1001");
    Drain(run.core);
    run.core.Tick();
    EXPECT_TRUE(Drain(run.core).empty()) << "polite: the time is counted, not told";
    run.core.Control("realistic on");
    run.core.Tick();
    EXPECT_EQ(std::vector<std::string>{"CALL 1001 DURATION 2"}, Drain(run.core));
    // A handle no Skype name can have is an error in either manner.
    run.core.Control("realistic off");
    EXPECT_EQ("ERROR 26 Invalid user handle", run.Run("> GET USER b!d ONLINESTATUS"));
    EXPECT_EQ("USER zed ONLINESTATUS UNKNOWN", run.Run("> GET USER zed ONLINESTATUS"));
}

// Realistic, the client tells who held: LOCALHOLD here, REMOTEHOLD at the far side.
TEST(SkypeSimCore, RealisticHoldsTellWhoHeld)
{
    Scripted run(true);
    run.core.Control("realistic off");
    run.Run("ring al");
    run.Run("> SET CALL 1001 STATUS INPROGRESS");
    run.core.Control("realistic on");
    EXPECT_EQ(0u, run.Run("hold 1001").find("CALL 1001 STATUS REMOTEHOLD"));
    run.Run("resume 1001");
    EXPECT_EQ(0u, run.Run("> SET CALL 1001 STATUS ONHOLD").find("CALL 1001 STATUS LOCALHOLD"));
}

// Logged out is logged out: the calls end without a word, attachments are taken back,
// discovery is answered "not available" and every command an ERROR. Logging in announces the
// interface, and attachment goes through discovery again.
TEST(SkypeSimCore, LoggedOutAnswersNothingButNoUntilTheLogInAnnouncesTheInterface)
{
    Scripted run;
    run.Run("ring al");
    EXPECT_EQ("CONNSTATUS LOGGEDOUT", run.Run("logout"));
    EXPECT_NE(std::string::npos, run.core.Control("state").find("\"status\":\"FINISHED\""));
    EXPECT_NE(std::string::npos, run.core.Control("state").find("\"attached\":false"));
    EXPECT_EQ("ERR", run.Run("logout"));
    EXPECT_EQ("ERROR 68 Not logged in", run.Run("> SEARCH FRIENDS"));
    EXPECT_EQ("", run.Run("ring bo")) << "nobody attached hears of calls";
    run.core.OnDiscover(kClient);
    EXPECT_EQ(std::vector<std::string>{"attach 3"}, Drain(run.core));

    run.core.Control("login");
    Outgoing o;
    ASSERT_TRUE(run.core.PopOutgoing(&o));
    EXPECT_EQ(Outgoing::Announce, o.kind);
    EXPECT_EQ(skypesim::kAttachApiAvailable, o.status);
    EXPECT_FALSE(run.core.OnCommand(kClient, "PING", 9)) << "not attached until discovery";
    run.core.OnDiscover(kClient);
    EXPECT_EQ((std::vector<std::string>{"attach 1", "attach 0"}), Drain(run.core));
    EXPECT_EQ("PONG", run.Run("> PING"));
}

// A successor (after a restart) starts alike with the same friends and numbers its calls on
// from where the one before stopped.
TEST(SkypeSimCore, SuccessorKeepsTheMannerAndFriendsWithNewCallIds)
{
    CSkypeSimCore core(skypesim::AttachMode::Pending, 2001);
    core.SetClientPid(77);
    core.Control("friends al=ONLINE bo=AWAY");
    EXPECT_EQ("OK\n2001", core.Control("ring al"));
    EXPECT_EQ("OK\n--first-call 2002 --client-pid 77 --pending\nfriends al=ONLINE bo=AWAY", core.Control("successor"));
}

// Lag: the reply to a user look-up comes a while after the command; other replies at once.
TEST(SkypeSimCore, LagHoldsUserLookUpsBack)
{
    Scripted run;
    run.core.Control("friends al=ONLINE");
    EXPECT_EQ("OK", run.core.Control("mode lag 300"));
    EXPECT_EQ("", run.Run("> GET USER al ONLINESTATUS"));
    EXPECT_EQ("PONG", run.Run("> PING"));
    EXPECT_EQ(299u, run.core.ReleaseDue(2));
    EXPECT_TRUE(Drain(run.core).empty());
    EXPECT_EQ(0u, run.core.ReleaseDue(301));
    EXPECT_EQ(std::vector<std::string>{"USER al ONLINESTATUS ONLINE"}, Drain(run.core));
}

TEST(SkypeSimCore, AttachmentAndTimingFaults)
{
    CSkypeSimCore core;
    const uint64_t other = 0x200;
    auto attached = [&] { return core.Control("state").find("\"attached\":true") != std::string::npos; };

    EXPECT_EQ("OK", core.Control("mode mute"));
    core.OnDiscover(kClient);
    EXPECT_TRUE(Drain(core).empty());
    EXPECT_NE(std::string::npos, core.Control("state").find("\"discoveries\":1"));

    EXPECT_EQ("OK", core.Control("mode normal"));
    core.OnDiscover(kClient);
    EXPECT_EQ((std::vector<std::string>{"attach 1", "attach 0"}), Drain(core));

    core.Control("mode drop");
    EXPECT_FALSE(core.OnCommand(kClient, "CALL bob", 3));
    EXPECT_TRUE(Drain(core).empty());
    EXPECT_NE(std::string::npos, core.Control("transcript").find("3 CALL bob"));
    EXPECT_NE(std::string::npos, core.Control("state").find("\"calls\":[]")) << "a dropped command is not done";

    core.Control("mode slow 2500");
    unsigned ms = 0;
    EXPECT_EQ(skypesim::Timing::Slow, core.CurrentTiming(&ms));
    EXPECT_EQ(2500u, ms);
    EXPECT_TRUE(core.OnCommand(kClient, "PING", 4)) << "slow is the shell's delay; the command is done";
    EXPECT_EQ(std::vector<std::string>{"PONG"}, Drain(core));
    core.Control("mode sync");
    EXPECT_EQ(skypesim::Timing::Sync, core.CurrentTiming(nullptr));

    EXPECT_EQ("OK", core.Control("detach"));
    EXPECT_EQ(std::vector<std::string>{"attach 3"}, Drain(core));
    EXPECT_FALSE(attached());
    EXPECT_FALSE(core.OnCommand(kClient, "PING", 5));

    EXPECT_EQ("OK", core.Control("deny"));
    core.OnDiscover(kClient);
    EXPECT_EQ((std::vector<std::string>{"attach 1", "attach 2"}), Drain(core));
    EXPECT_FALSE(attached());
    EXPECT_EQ("OK", core.Control("allow"));
    EXPECT_TRUE(Drain(core).empty()) << "a refused client has to ask again";
    core.OnDiscover(other);
    EXPECT_EQ((std::vector<std::string>{"attach 1", "attach 0"}), Drain(core)) << "allow ends the denial";

    EXPECT_EQ("OK", core.Control("announce"));
    Outgoing o;
    ASSERT_TRUE(core.PopOutgoing(&o));
    EXPECT_EQ(Outgoing::Announce, o.kind);
    EXPECT_EQ(skypesim::kAttachApiAvailable, o.status);

    EXPECT_EQ("OK", core.Control("mode hang"));
    EXPECT_EQ(skypesim::Timing::Hang, core.CurrentTiming(nullptr));
    for (const char* bad : {"mode", "mode slow", "mode slow -1", "mode slow 600001", "mode fast", "mode sync 5",
                            "mode hang 5", "mode lag",
                            "detach now", "chaos", "chaos 1", "chaos x 10", "chaos 1 -5", "realistic maybe"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(0u, core.Control(bad).find("ERR "));
    }
}

// What a chaos stream did, from the texts it queued: each call's last status.
std::map<int, std::string> LastStatuses(const std::vector<std::string>& texts)
{
    std::map<int, std::string> last;
    for (const std::string& t : texts) {
        int id = 0;
        char status[32] = {};
        if (sscanf(t.c_str(), "CALL %d STATUS %31s", &id, status) == 2)
            last[id] = status;
    }
    return last;
}

TEST(SkypeSimCore, ChaosIsSeededCountedAndTellsTheTruth)
{
    auto stream = [](const char* command, CSkypeSimCore& core) {
        core.OnDiscover(kClient);
        Drain(core);
        core.Control("friends al=ONLINE bo=OFFLINE");
        EXPECT_EQ("OK", core.Control(command));
        std::vector<std::string> all;
        while (core.ChaosStep())
            for (const std::string& t : Drain(core))
                all.push_back(t);
        return all;
    };
    CSkypeSimCore a, b, c;
    std::vector<std::string> first = stream("chaos 7 5000", a), again = stream("chaos 7 5000", b),
                             other = stream("chaos 8 5000", c);
    EXPECT_EQ(first, again);
    EXPECT_NE(first, other);
    EXPECT_GE(first.size(), 5000u);
    EXPECT_LT(first.size(), 5020u);
    EXPECT_NE(std::string::npos, a.Control("state").find("\"chaos_left\":0"));

    // Every kind of notice is in it, and the calls it kept end as its notifications said.
    std::string joined;
    for (const std::string& t : first)
        joined += t + "\n";
    for (const char* kind : {"STATUS RINGING", "STATUS EARLYMEDIA", "STATUS LOCALHOLD", "STATUS REMOTEHOLD",
                             "STATUS BUSY", "STATUS FAILED", "STATUS CANCELLED", "STATUS REFUSED", "STATUS MISSED",
                             "STATUS FINISHED", "STATUS UNPLACED", " DURATION ", " TYPE ", "ONLINESTATUS",
                             "MOOD_TEXT", "CONNSTATUS CONNECTING", "USERSTATUS"}) {
        EXPECT_NE(std::string::npos, joined.find(kind)) << kind;
    }
    std::map<int, std::string> told = LastStatuses(first);
    std::string state = a.Control("state");
    size_t live = 0, ended = 0;
    for (size_t at = 0; (at = state.find("{\"id\":", at)) != std::string::npos; ++at) {
        int id = atoi(state.c_str() + at + 6);
        size_t s = state.find("\"status\":\"", at) + 10;
        std::string status = state.substr(s, state.find('"', s) - s);
        EXPECT_EQ(told[id], status) << id;
        live += !skypesim::IsFinalStatus(status);
        ended += skypesim::IsFinalStatus(status);
    }
    EXPECT_LE(live, 4u);
    EXPECT_GE(ended, CSkypeSimCore::kEndedCallsKept);
    EXPECT_LE(ended, CSkypeSimCore::kEndedCallsKept + 4) << "a long stream keeps a bounded call history";
}

}  // namespace
