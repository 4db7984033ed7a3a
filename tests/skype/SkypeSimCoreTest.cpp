// The stand-in's protocol logic without windows: malformed commands and control lines get
// clear answers, and nothing a client sends can break the transcript.
#include <gtest/gtest.h>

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
                             "notify", "transcript --all", "state now", "bogus"}) {
        SCOPED_TRACE(line);
        EXPECT_EQ(0u, core.Control(line).find("ERR "));
    }
    EXPECT_EQ("OK\n1001", core.Control("ring a\"b"));
    EXPECT_NE(std::string::npos, core.Control("state").find("\"partner\":\"a\\\"b\""));
    // The failed "friends" lines left the list as it was.
    EXPECT_NE(std::string::npos, core.Control("state").find("\"friends\":[]"));
}

}  // namespace
