// The link against a fake socket: what the phone's keys send, and what baresip's events and
// responses (or their absence) do to the phone.
#include <gtest/gtest.h>

#include "SipLink.h"

namespace {

struct FakeSocket : ISipSocket {
    bool Send(const std::string& bytes) override
    {
        sent += bytes;
        return accept;
    }
    std::string sent;
    bool accept = true;
};

struct Recorder : ISipLinkEvents {
    void SipLinkChanged(bool up) override { log += up ? "up;" : "down;"; }
    void SipRingingChanged(bool ringing) override { log += ringing ? "ring;" : "silent;"; }
    void SipContacts(const std::vector<BaresipContact>& online) override
    {
        log += "contacts";
        for (const BaresipContact& c : online) log += " " + c.name;
        log += ";";
    }
    std::string log;
};

std::string Frame(const std::string& json) { return std::to_string(json.size()) + ":" + json + ","; }
std::string CallEvent(const char* type, const char* id)
{
    return Frame(std::string(R"({"event":true,"class":"call","type":")") + type + R"(","id":")" + id + R"("})");
}

class SipLinkTest : public ::testing::Test {
protected:
    void SetUp() override { link.Connected(&socket); }
    bool Feed(const std::string& bytes) { return link.Received(bytes.data(), bytes.size(), now); }
    Recorder events;
    FakeSocket socket;
    CSipLink link{&events};
    uint64_t now = 1000;
};

TEST_F(SipLinkTest, TheKeysSelectTheirCallFirstAndActOnTheOneThatRangLast)
{
    EXPECT_FALSE(link.Answer(now)) << "nothing rings";
    EXPECT_TRUE(Feed(CallEvent("CALL_INCOMING", "a") + CallEvent("CALL_INCOMING", "b")));
    EXPECT_EQ("up;ring;", events.log);
    ASSERT_TRUE(link.Answer(now));
    // The other ringing call is declined first: baresip answers nothing while another rings.
    EXPECT_EQ(R"(47:{"command":"callfind","params":"a","token":"1"},)"
              R"(32:{"command":"hangup","token":"2"},)"
              R"(47:{"command":"callfind","params":"b","token":"3"},)"
              R"(32:{"command":"accept","token":"4"},)",
              socket.sent);
    // Answered; the hang-up key ends the answered one.
    EXPECT_TRUE(Feed(CallEvent("CALL_ESTABLISHED", "b")));
    EXPECT_EQ("up;ring;", events.log) << "the declined call rings until baresip closes it";
    socket.sent.clear();
    ASSERT_TRUE(link.SendTones("12#", now));
    EXPECT_NE(std::string::npos, socket.sent.find(R"("params":"b")"));
    EXPECT_NE(std::string::npos, socket.sent.find(R"({"command":"sndcode","params":"12#")"));
    EXPECT_FALSE(link.SendTones("1x", now)) << "not a tone";
    socket.sent.clear();
    ASSERT_TRUE(link.HangUp(now));
    EXPECT_NE(std::string::npos, socket.sent.find(R"("params":"b")"));
    EXPECT_TRUE(Feed(CallEvent("CALL_CLOSED", "a")));
    EXPECT_EQ("up;ring;silent;", events.log);
}

TEST_F(SipLinkTest, ContactsComeFromTheResponseToOurOwnRequest)
{
    ASSERT_TRUE(link.RequestContacts(now));
    const std::string text = R"(\n--- Contacts (2) ---\n>     \u001b[32mOnline\u001b[;m Bob <sip:bob@h>\n)"
                             R"(      \u001b[32mOffline\u001b[;m Carol <sip:carol@h>\n)";
    // A response with another token (a late one, or not ours) is not the list.
    EXPECT_TRUE(Feed(Frame(R"({"response":true,"ok":true,"data":")" + text + R"(","token":"99"})")));
    EXPECT_EQ("up;", events.log);
    EXPECT_TRUE(Feed(Frame(R"({"response":true,"ok":true,"data":")" + text + R"(","token":"1"})")));
    EXPECT_EQ("up;contacts Bob;", events.log);
    EXPECT_EQ(0u, link.Waiting());
}

TEST_F(SipLinkTest, AResponseThatNeverComesIsDroppedAndABrokenStreamOrALostLinkForgetsTheCalls)
{
    ASSERT_TRUE(link.RequestContacts(now));
    EXPECT_EQ(1u, link.Waiting());
    link.Tick(now + CSipLink::kCommandTimeoutMs);
    EXPECT_EQ(0u, link.Waiting());
    // Its late response is ignored.
    EXPECT_TRUE(Feed(Frame(R"({"response":true,"ok":true,"data":"","token":"1"})")));
    EXPECT_EQ("up;", events.log);

    EXPECT_TRUE(Feed(CallEvent("CALL_INCOMING", "a")));
    EXPECT_FALSE(Feed("12:{\"event\":tr"  "XX")) << "not a length: the stream is broken";
    link.Disconnected();
    EXPECT_EQ("up;ring;silent;down;", events.log);
    EXPECT_FALSE(link.Answer(now)) << "no link, no calls";
    EXPECT_FALSE(link.Up());

    // A connection that cannot take a command: nothing waits for its response.
    FakeSocket refusing;
    refusing.accept = false;
    link.Connected(&refusing);
    EXPECT_FALSE(link.RequestContacts(now));
    EXPECT_EQ(0u, link.Waiting());
}

}  // namespace
