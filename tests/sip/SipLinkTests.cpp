// The link against a fake socket: what the phone's keys send, and what baresip's events and
// responses (or their absence) do to the phone. The answers are the texts Debian's baresip
// 1.0.0 writes.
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
    void SipContactsFailed() override { log += "no contacts;"; }
    void SipCallEnded(const SipCall& call, const std::string& reason) override
    {
        log += "ended " + call.id + " " + reason + ";";
    }
    void SipRegistrationChanged() override { log += "registration;"; }
    void SipAudioRefused(const std::string& answer) override { log += "audio refused " + answer + ";"; }
    std::string log;
};

std::string Frame(const std::string& json) { return std::to_string(json.size()) + ":" + json + ","; }
std::string CallEvent(const char* type, const char* id, const char* param = "")
{
    return Frame(std::string(R"({"event":true,"class":"call","type":")") + type + R"(","id":")" + id +
                 R"(","param":")" + param + R"("})");
}
std::string Answer(const std::string& token, const std::string& data, bool ok = true)
{
    return Frame(R"({"response":true,"ok":)" + std::string(ok ? "true" : "false") + R"(,"data":")" + data +
                 R"(","token":")" + token + R"("})");
}
std::string Command(const std::string& command, const std::string& params, const std::string& token)
{
    std::string json = R"({"command":")" + command + "\"";
    if (!params.empty()) json += R"(,"params":")" + params + "\"";
    return Frame(json + R"(,"token":")" + token + R"("})");
}

class SipLinkTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        link.Connected(&socket, now);
        // What exists is asked for on every connection.
        EXPECT_EQ(Command("reginfo", "", "1") + Command("listcalls", "", "2"), socket.sent);
        EXPECT_TRUE(Feed(Answer("1", R"(\n--- User Agents (1) ---\n> sip:alice@127.0.0.1:5071   \n\n)") +
                         Answer("2", R"(\n--- Active calls (0) ---\n\n)")));
        socket.sent.clear();
    }
    bool Feed(const std::string& bytes) { return link.Received(bytes.data(), bytes.size(), now); }
    Recorder events;
    FakeSocket socket;
    CSipLink link{&events};
    uint64_t now = 1000;
};

TEST_F(SipLinkTest, ACallCommandGoesOnlyAfterBaresipConfirmedItsCallOneAtATime)
{
    EXPECT_FALSE(link.Answer(now)) << "nothing rings";
    EXPECT_TRUE(Feed(CallEvent("CALL_INCOMING", "a") + CallEvent("CALL_INCOMING", "b")));
    EXPECT_EQ("up;ring;", events.log);
    ASSERT_TRUE(link.Answer(now));
    // The other ringing call is declined first (baresip answers nothing while another rings),
    // and each command waits for its call's selection to be confirmed.
    EXPECT_EQ(Command("callfind", "a", "3"), socket.sent);
    EXPECT_TRUE(Feed(Answer("3", R"(setting current call: a\n)")));
    EXPECT_EQ(Command("callfind", "a", "3") + Command("hangup", "", "4"), socket.sent);
    EXPECT_TRUE(Feed(Answer("4", "")));
    EXPECT_EQ(Command("callfind", "b", "5"), socket.sent.substr(socket.sent.size() - Command("callfind", "b", "5").size()));
    EXPECT_TRUE(Feed(Answer("5", R"(setting current call: b\n)")));
    EXPECT_NE(std::string::npos, socket.sent.find(Command("accept", "", "6")));
    EXPECT_TRUE(Feed(Answer("6", R"(sip:alice@127.0.0.1:5071: Answering incoming call\n)")));
    EXPECT_EQ(0u, link.Queued());

    EXPECT_TRUE(Feed(CallEvent("CALL_ESTABLISHED", "b") + CallEvent("CALL_CLOSED", "a", "Connection reset by user")));
    EXPECT_EQ("up;ring;ended a Connection reset by user;silent;", events.log);
    socket.sent.clear();
    ASSERT_TRUE(link.SendTones("1", now));
    ASSERT_TRUE(link.SendTones("1", now)) << "a tone twice is the person's";
    EXPECT_FALSE(link.SendTones("1x", now)) << "not a tone";
    EXPECT_TRUE(Feed(Answer("7", R"(setting current call: b\n)")));
    EXPECT_TRUE(Feed(Answer("8", "")));
    EXPECT_TRUE(Feed(Answer("9", R"(setting current call: b\n)")));
    EXPECT_NE(std::string::npos, socket.sent.find(Command("sndcode", "1", "8")));
    EXPECT_NE(std::string::npos, socket.sent.find(Command("sndcode", "1", "10")));
}

// The selection's answer decides: only the text that names the very call lets the command go.
TEST_F(SipLinkTest, ACallThatIsGoneGetsNothingAndNoOtherCallGetsItsCommand)
{
    const struct {
        const char* name;
        std::string answer;  // to "callfind a"; "" = none comes
        bool hangupSent;
        bool stillKnown;     // the call stays in the table
    } rows[] = {
        {"confirmed", Answer("3", R"(setting current call: a\n)"), true, true},
        {"gone (baresip still says ok)", Answer("3", R"(call not found (id=a)\n)"), false, false},
        {"another call was set", Answer("3", R"(setting current call: ab\n)"), false, false},
        {"no call named", Answer("3", R"(setting current call: \n)"), false, false},
        {"refused", Answer("3", "", false), false, false},
        {"no answer in time", "", false, true},
    };
    for (const auto& row : rows) {
        Recorder rec;
        FakeSocket sock;
        CSipLink l{&rec};
        l.Connected(&sock, now);
        const std::string setup = CallEvent("CALL_INCOMING", "a");
        ASSERT_TRUE(l.Received(setup.data(), setup.size(), now));
        ASSERT_TRUE(l.HangUp(now)) << row.name;
        if (!row.answer.empty()) ASSERT_TRUE(l.Received(row.answer.data(), row.answer.size(), now));
        l.Tick(now + CSipLink::kCommandTimeoutMs);
        EXPECT_EQ(row.hangupSent, sock.sent.find(R"("command":"hangup")") != std::string::npos) << row.name;
        EXPECT_EQ(row.stillKnown, l.Calls().Find("a") != nullptr) << row.name;
        EXPECT_EQ(0u, l.Queued()) << row.name;
    }
}

TEST_F(SipLinkTest, ACallThatCameAfterTheSelectionMakesItBeSentAgain)
{
    EXPECT_TRUE(Feed(CallEvent("CALL_ESTABLISHED", "a")));
    ASSERT_TRUE(link.HangUp(now));
    // baresip makes a new call its current one: in the same read as the confirmation, it
    // comes before the command would go.
    EXPECT_TRUE(Feed(Answer("3", R"(setting current call: a\n)") + CallEvent("CALL_INCOMING", "b")));
    EXPECT_EQ(std::string::npos, socket.sent.find(R"("command":"hangup")"));
    EXPECT_NE(std::string::npos, socket.sent.find(Command("callfind", "a", "4")));
    EXPECT_TRUE(Feed(Answer("4", R"(setting current call: a\n)")));
    EXPECT_NE(std::string::npos, socket.sent.find(Command("hangup", "", "5")));
}

TEST_F(SipLinkTest, CallsThatExistAreTakenOverOnEveryConnection)
{
    Recorder rec;
    FakeSocket sock;
    CSipLink l{&rec};
    l.Connected(&sock, now);
    auto feed = [&](const std::string& bytes) { ASSERT_TRUE(l.Received(bytes.data(), bytes.size(), now)); };
    feed(Answer("2", R"(\n--- Active calls (2) ---\n  [line 1]  0:00:06  ESTABLISHED  (on hold)  sip:bob@127.0.0.1:5073\n)"
                     R"(> [line 2]  0:00:00   INCOMING             sip:carol@127.0.0.1:5075\n\n)"));
    EXPECT_NE(std::string::npos, sock.sent.find(Command("line", "1", "3")));
    feed(Answer("3", R"(setting current call: line 1\n)"));
    EXPECT_NE(std::string::npos, sock.sent.find(Command("callstat", "", "4")));
    feed(Answer("4", R"(\n===== Call debug (ESTABLISHED) =====\n local_uri:  <sip:alice@127.0.0.1:5071>\n)"
                     R"( peer_uri:  Bob Builder <sip:bob@127.0.0.1:5073>\n af=AF_INET id=4a6bdbfb10f828f7\n)"
                     R"( direction: Outgoing\nSDP session\n)"));
    feed(Answer("5", R"(setting current call: line 2\n)"));
    // A status that names another peer than the line listed (the call changed meanwhile) is
    // not believed.
    feed(Answer("6", R"(\n===== Call debug (INCOMING) =====\n peer_uri:  Dave <sip:dave@h>\n af=AF_INET id=zz\n)"));
    EXPECT_EQ("up;", rec.log);
    ASSERT_EQ(1u, l.Calls().Calls().size());
    const SipCall& bob = l.Calls().Calls()[0];
    EXPECT_EQ("4a6bdbfb10f828f7", bob.id);
    EXPECT_TRUE(bob.held);
    EXPECT_EQ("Bob Builder", bob.peerName);
    EXPECT_EQ(SipCallState::Established, bob.state);
    EXPECT_FALSE(bob.incoming) << "placed from here: its end is no missed call";
    EXPECT_EQ(6000u, bob.lastedMs) << "how long it has lasted, from the list";

    // Reconnected: the ringing call is found this time, and it rings.
    l.Disconnected();
    sock.sent.clear();
    l.Connected(&sock, now);
    feed(Answer("8", R"(\n--- Active calls (1) ---\n> [line 1]  0:00:00   INCOMING             sip:carol@127.0.0.1:5075\n\n)"));
    feed(Answer("9", R"(setting current call: line 1\n)"));
    feed(Answer("10", R"(\n===== Call debug (INCOMING) =====\n peer_uri:  Carol <sip:carol@127.0.0.1:5075>\n)"
                      R"( af=AF_INET id=885e54706c83b0e6\n direction: Incoming\n)"));
    EXPECT_EQ("up;down;up;ring;", rec.log);
    EXPECT_EQ("885e54706c83b0e6", l.Calls().ToAnswer());
    EXPECT_TRUE(l.Calls().Find("885e54706c83b0e6")->incoming);
}

TEST_F(SipLinkTest, APlacedCallHoldsTheConversationFirst)
{
    EXPECT_TRUE(Feed(CallEvent("CALL_ESTABLISHED", "a")));
    ASSERT_TRUE(link.Dial("sip:carol@h", now));
    EXPECT_EQ(Command("callfind", "a", "3"), socket.sent) << "nothing dialled before the hold";
    EXPECT_TRUE(Feed(Answer("3", R"(setting current call: a\n)")));
    EXPECT_TRUE(Feed(Answer("4", "")));
    EXPECT_NE(std::string::npos, socket.sent.find(Command("hold", "", "4") + Command("dial", "sip:carol@h", "5")));
    EXPECT_TRUE(link.Calls().Find("a")->held);
    // The hang-up key ends the new call, not the one on hold; when it ends, baresip takes the
    // first one back.
    EXPECT_TRUE(Feed(Answer("5", "") + CallEvent("CALL_RINGING", "b") + CallEvent("CALL_ESTABLISHED", "b")));
    EXPECT_EQ("b", link.Calls().ToEnd());
    EXPECT_TRUE(Feed(CallEvent("CALL_CLOSED", "b", "Connection reset by peer")));
    EXPECT_FALSE(link.Calls().Find("a")->held);
    EXPECT_EQ("a", link.Calls().InProgress());
}

TEST_F(SipLinkTest, TheAnswerKeyNeverTouchesAnAnsweredCallAndTonesNeedOne)
{
    EXPECT_TRUE(Feed(CallEvent("CALL_RINGING", "out")));
    EXPECT_FALSE(link.SendTones("1", now)) << "the far side has not answered";
    EXPECT_TRUE(Feed(CallEvent("CALL_ESTABLISHED", "out")));
    EXPECT_FALSE(link.Answer(now)) << "nothing rings";
    EXPECT_EQ("", socket.sent);
}

// The account of the baresip the program runs: given on every connection, replaced whole.
TEST_F(SipLinkTest, TheAccountGoesOnEveryConnectionAndAReplacedOneIsRemoved)
{
    const std::string line = R"(<sip:alice@h>;answermode=manual;auth_pass="p;w \"x")";
    const std::string lineJson = R"(<sip:alice@h>;answermode=manual;auth_pass=\"p;w \\\"x\")";
    link.UseAccount("sip:alice@h", line, now);
    EXPECT_EQ(Command("uadel", "sip:alice@h", "3") + Command("uanew", lineJson, "4"), socket.sent);
    socket.sent.clear();
    link.UseAccount("sip:alice@h", line, now);
    EXPECT_EQ("", socket.sent) << "the same account is not given twice on one connection";

    link.Disconnected();
    link.UseAccount("sip:bob@h", "<sip:bob@h>;answermode=manual", now);
    EXPECT_EQ("", socket.sent) << "no link";
    link.Connected(&socket, now);
    EXPECT_EQ(Command("reginfo", "", "5") + Command("listcalls", "", "6") + Command("uadel", "sip:alice@h", "7") +
                  Command("uadel", "sip:bob@h", "8") + Command("uanew", "<sip:bob@h>;answermode=manual", "9"),
              socket.sent);

    // The removed account's failure and unregistration are not the account's in use.
    EXPECT_TRUE(Feed(Frame(R"({"event":true,"class":"register","type":"REGISTER_FAIL","accountaor":"sip:alice@h","param":"403 Forbidden"})") +
                     Frame(R"({"event":true,"class":"register","type":"UNREGISTERING","accountaor":"sip:alice@h"})") +
                     Frame(R"({"event":true,"class":"register","type":"REGISTER_OK","accountaor":"sip:bob@h","param":"200 OK"})")));
    EXPECT_FALSE(link.RegistrationProblem(nullptr));
    EXPECT_TRUE(Feed(Frame(R"({"event":true,"class":"register","type":"REGISTER_FAIL","accountaor":"sip:bob@h","param":"403 Forbidden"})")));
    std::string reason;
    EXPECT_TRUE(link.RegistrationProblem(&reason));
    EXPECT_EQ("403 Forbidden", reason);
}

TEST_F(SipLinkTest, TheAccountsRegistrationIsToldOncePerChange)
{
    std::string reason;
    EXPECT_FALSE(link.RegistrationProblem(&reason));
    const std::string fail =
        Frame(R"({"event":true,"class":"register","type":"REGISTER_FAIL","accountaor":"sip:alice@h","param":"501 Not Implemented"})");
    EXPECT_TRUE(Feed(fail + fail));
    EXPECT_TRUE(link.RegistrationProblem(&reason));
    EXPECT_EQ("501 Not Implemented", reason);
    EXPECT_TRUE(Feed(Frame(R"({"event":true,"class":"register","type":"REGISTERING","accountaor":"sip:alice@h"})")));
    EXPECT_TRUE(link.RegistrationProblem(&reason)) << "still trying is no news";
    EXPECT_TRUE(Feed(Frame(R"({"event":true,"class":"register","type":"REGISTER_OK","accountaor":"sip:alice@h","param":"200 OK"})")));
    EXPECT_FALSE(link.RegistrationProblem(&reason));
    EXPECT_EQ("up;registration;registration;", events.log);

    // Each account for itself: another account's success leaves this one's failure standing.
    EXPECT_TRUE(Feed(fail));
    EXPECT_TRUE(Feed(Frame(R"({"event":true,"class":"register","type":"REGISTER_OK","accountaor":"sips:bob@h","param":"200 OK"})")));
    EXPECT_TRUE(link.RegistrationProblem(&reason));
    EXPECT_EQ("501 Not Implemented", reason);

    // At link-up only reginfo tells: a failed account without a reason.
    Recorder rec;
    FakeSocket sock;
    CSipLink l{&rec};
    l.Connected(&sock, now);
    const std::string info = Answer("1", R"(\n--- User Agents (2) ---\n  sip:erin@127.0.0.1:5075   \u001b[32mOK\u001b[;m\n)"
                                         R"(> sips:dave@127.0.0.1:5073   \u001b[31mERR\u001b[;m baresip\n\n)");
    ASSERT_TRUE(l.Received(info.data(), info.size(), now));
    EXPECT_TRUE(l.RegistrationProblem(&reason));
    EXPECT_EQ("", reason);
    l.Disconnected();
    EXPECT_FALSE(l.RegistrationProblem(&reason));
    EXPECT_EQ("up;registration;registration;down;", rec.log);
}

TEST_F(SipLinkTest, ContactsComeFromTheResponseToOurOwnRequest)
{
    ASSERT_TRUE(link.RequestContacts(now));
    const std::string text = R"(\n--- Contacts (2) ---\n>     \u001b[32mOnline\u001b[;m Bob <sip:bob@h>\n)"
                             R"(      \u001b[32mOffline\u001b[;m Carol <sip:carol@h>\n)";
    // A response with another token (a late one, or not ours) is not the list.
    EXPECT_TRUE(Feed(Answer("99", text)));
    EXPECT_EQ("up;", events.log);
    EXPECT_TRUE(Feed(Answer("3", text)));
    EXPECT_EQ("up;contacts Bob Carol;", events.log);
    EXPECT_EQ(0u, link.Waiting());
}

TEST_F(SipLinkTest, AContactListTooLargeToHoldIsSkippedAndTheLinkGoesOn)
{
    EXPECT_TRUE(Feed(CallEvent("CALL_INCOMING", "a")));
    ASSERT_TRUE(link.RequestContacts(now));
    std::string huge = R"(\n--- Contacts (5000) ---\n)";
    while (huge.size() <= kBaresipMaxFrame) huge += R"(      \u001b[32mOnline\u001b[;m Somebody <sip:somebody@example.org>\n)";
    const std::string frame = Answer("3", huge);
    for (size_t at = 0; at < frame.size(); at += 4096)
        ASSERT_TRUE(Feed(frame.substr(at, 4096))) << at;
    EXPECT_EQ("up;ring;no contacts;", events.log);
    ASSERT_TRUE(link.Answer(now)) << "the ringing call is still there";
    EXPECT_TRUE(Feed(Answer("4", R"(setting current call: a\n)")));
    EXPECT_NE(std::string::npos, socket.sent.find(R"("command":"accept")"));
}

TEST_F(SipLinkTest, AResponseThatNeverComesIsDroppedAndABrokenStreamOrALostLinkForgetsTheCalls)
{
    ASSERT_TRUE(link.RequestContacts(now));
    EXPECT_EQ(1u, link.Waiting());
    link.Tick(now + CSipLink::kCommandTimeoutMs);
    EXPECT_EQ(0u, link.Waiting());
    // Its late response is ignored.
    EXPECT_TRUE(Feed(Answer("3", "")));
    EXPECT_EQ("up;no contacts;", events.log);

    EXPECT_TRUE(Feed(CallEvent("CALL_INCOMING", "a")));
    EXPECT_FALSE(Feed("12:{\"event\":tr"  "XX")) << "not a length: the stream is broken";
    link.Disconnected();
    EXPECT_EQ("up;no contacts;ring;silent;down;", events.log);
    EXPECT_FALSE(link.Answer(now)) << "no link, no calls";
    EXPECT_FALSE(link.Up());

    // A connection that cannot take a command: nothing waits for its response.
    FakeSocket refusing;
    refusing.accept = false;
    link.Connected(&refusing, now);
    EXPECT_FALSE(link.RequestContacts(now));
    EXPECT_EQ(0u, link.Waiting());
}

TEST_F(SipLinkTest, TheSoundDeviceIsAskedForNowAndOnEveryConnectionAndARefusalIsTold)
{
    link.UseAudioDevice("winwave,USB Internet Phone By", now);
    EXPECT_EQ(Command("ausrc", "winwave,USB Internet Phone By", "3") + Command("auplay", "winwave,USB Internet Phone By", "4"),
              socket.sent);
    EXPECT_TRUE(Feed(Answer("3", R"(switch audio device: winwave,USB Internet Phone By\n)") +
                     Answer("4", R"(no such audio-player: winwave\n)")));
    EXPECT_EQ("up;audio refused no such audio-player: winwave\n;", events.log);
    link.UseAudioDevice("winwave,USB Internet Phone By", now);
    EXPECT_EQ(0u, link.Waiting()) << "the same device is not asked for again";
    link.Disconnected();
    socket.sent.clear();
    link.Connected(&socket, now);
    EXPECT_NE(std::string::npos, socket.sent.find(R"({"command":"ausrc","params":"winwave,USB Internet Phone By")"));
    EXPECT_NE(std::string::npos, socket.sent.find(R"({"command":"auplay","params":"winwave,USB Internet Phone By")"));
}

}  // namespace
