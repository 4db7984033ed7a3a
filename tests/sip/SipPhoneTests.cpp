// The phone's side of the SIP softphone on a fake socket: the phone's keys as the commands that
// go out, and what the phone rings and shows.
#include <gtest/gtest.h>

#include "SipPhone.h"

namespace {

struct FakeSocket : ISipSocket {
    bool Send(const std::string& bytes) override
    {
        sent += bytes;
        return true;
    }
    std::string sent;
};

struct Outputs : ISipPhoneOutputs {
    void Ring(bool on) override { log += on ? "ring;" : "silent;"; }
    void ShowText(const std::string& text) override { log += "show " + text + ";"; }
    void LinkChanged(bool up) override { log += up ? "up;" : "down;"; }
    std::string log;
};

std::string Frame(const std::string& json) { return std::to_string(json.size()) + ":" + json + ","; }
std::string CallEvent(const char* type, const char* id)
{
    return Frame(std::string(R"({"event":true,"class":"call","type":")") + type + R"(","id":")" + id + R"("})");
}
std::string Command(const std::string& command, const std::string& params = "")
{
    return "\"command\":\"" + command + "\"" + (params.empty() ? "" : ",\"params\":\"" + params + "\"");
}

class SipPhoneTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        phone.Link().Connected(&socket);
        out.log.clear();
    }
    void Feed(const std::string& bytes) { ASSERT_TRUE(phone.Link().Received(bytes.data(), bytes.size(), now)); }
    void Keys(std::initializer_list<BYTE> codes)
    {
        for (BYTE c : codes) phone.OnKey(c, now);
    }
    bool Sent(const std::string& command, const std::string& params = "")
    {
        return socket.sent.find(Command(command, params)) != std::string::npos;
    }
    Outputs out;
    FakeSocket socket;
    CSipPhone phone{out};
    uint64_t now = 1000;
};

TEST_F(SipPhoneTest, ACallRingsTheKeysAnswerAndEndItAndDigitsDuringItAreTones)
{
    Feed(CallEvent("CALL_INCOMING", "c1"));
    EXPECT_EQ("ring;", out.log);
    Keys({PHONE_KEY_ANSWER});
    EXPECT_TRUE(Sent("callfind", "c1") && Sent("accept"));
    Feed(CallEvent("CALL_ESTABLISHED", "c1"));
    socket.sent.clear();
    Keys({PhoneDigitKey(4), PHONE_KEY_HASH, PHONE_KEY_PLUS});
    EXPECT_TRUE(Sent("sndcode", "4") && Sent("sndcode", "#"));
    EXPECT_FALSE(Sent("sndcode", "+")) << "no tone";
    EXPECT_EQ("", phone.Number()) << "tones, not a number";
    Keys({PHONE_KEY_HANG_UP});
    EXPECT_TRUE(Sent("callfind", "c1") && Sent("hangup"));
    Feed(CallEvent("CALL_CLOSED", "c1"));
    EXPECT_EQ("ring;silent;", out.log);
}

TEST_F(SipPhoneTest, WithNoCallDigitsMakeANumberOnTheDisplayThatEnterDials)
{
    struct Case {
        std::vector<BYTE> keys;
        const char* shownLast;  // the display after the keys
        const char* dialled;    // "" when Enter sent nothing
    };
    const std::vector<BYTE> tooLong(CSipPhone::kMaxNumber + 5, PhoneDigitKey(7));
    const std::string kept(CSipPhone::kMaxNumber, '7');
    const Case cases[] = {
        {{PhoneDigitKey(1), PhoneDigitKey(2), PHONE_KEY_DELETE, PhoneDigitKey(3)}, "13", "13"},
        {{PHONE_KEY_PLUS, PhoneDigitKey(4), PHONE_KEY_STAR}, "+4*", "+4*"},
        {{PhoneDigitKey(1), PHONE_KEY_DELETE}, "", ""},
        {{PHONE_KEY_DELETE}, nullptr, ""},
        {{PhoneDigitKey(5), PHONE_KEY_HANG_UP}, "", ""},
        {tooLong, kept.c_str(), kept.c_str()},
    };
    for (const Case& c : cases) {
        CSipPhone fresh{out};
        FakeSocket s;
        fresh.Link().Connected(&s);
        out.log.clear();
        for (BYTE k : c.keys) fresh.OnKey(k, now);
        const size_t at = out.log.rfind("show ");
        if (!c.shownLast)
            EXPECT_EQ(std::string::npos, at) << out.log;
        else
            EXPECT_EQ(std::string("show ") + c.shownLast + ";", out.log.substr(at)) << out.log;
        fresh.OnKey(PHONE_KEY_ENTER, now);
        if (*c.dialled)
            EXPECT_NE(std::string::npos, s.sent.find(Command("dial", c.dialled))) << s.sent;
        else
            EXPECT_EQ("", s.sent) << out.log;
    }
}

TEST_F(SipPhoneTest, TheSkypeKeyShowsTheOnlineContactsOneByOneAndEnterCallsTheOneShown)
{
    Keys({PHONE_KEY_SKYPE});
    EXPECT_TRUE(Sent("contacts"));
    const std::string text = R"(\n--- Contacts (3) ---\n>     \u001b[32mOnline\u001b[;m Bob <sip:bob@h>\n)"
                             R"(      \u001b[31mOffline\u001b[;m Carol <sip:carol@h>\n)"
                             R"(      \u001b[32mOnline\u001b[;m  <sip:dave@h>\n)";
    Feed(Frame(R"({"response":true,"ok":true,"data":")" + text + R"(","token":"1"})"));
    EXPECT_EQ("show Bob;", out.log);
    Keys({PHONE_KEY_NEXT, PHONE_KEY_NEXT, PHONE_KEY_PREVIOUS, PHONE_KEY_PREVIOUS});
    EXPECT_EQ("show Bob;show dave;show Bob;show dave;show Bob;", out.log) << "both ends wrap";
    Keys({PHONE_KEY_NEXT, PHONE_KEY_ENTER});
    EXPECT_TRUE(Sent("dial", "sip:dave@h"));
    EXPECT_FALSE(phone.Browsing());

    // Nobody online.
    out.log.clear();
    Keys({PHONE_KEY_SKYPE});
    Feed(Frame(R"({"response":true,"ok":true,"data":"","token":"3"})"));
    Keys({PHONE_KEY_NEXT});
    EXPECT_EQ("show NoContact;show NoContact;", out.log);
}

TEST_F(SipPhoneTest, WithoutTheLinkTheKeysSaySoAndTheTypedNumberWaitsForItsReturn)
{
    Keys({PhoneDigitKey(4), PhoneDigitKey(2)});
    phone.Link().Disconnected();
    out.log.clear();
    Keys({PHONE_KEY_SKYPE, PHONE_KEY_ENTER, PHONE_KEY_ANSWER});
    EXPECT_EQ("show NoSipLink;show NoSipLink;", out.log);
    EXPECT_EQ("42", phone.Number());
    FakeSocket again;
    phone.Link().Connected(&again);
    Keys({PHONE_KEY_ENTER});
    EXPECT_NE(std::string::npos, again.sent.find(Command("dial", "42"))) << again.sent;
    EXPECT_EQ("", phone.Number());
}

}  // namespace
