// The phone's side of the SIP softphone against a stand-in of baresip's control socket that keeps
// baresip's current call and answers as late as the test lets it: the phone's keys and hook as
// the commands that go out (and the call each acted on), and what the phone rings, plays and shows.
#include <gtest/gtest.h>

#include "BaresipStandIn.h"
#include "SipPhone.h"

namespace {

struct Outputs : ISipPhoneOutputs {
    void Ring(bool on) override { log += on ? "ring;" : "silent;"; }
    void Bell(bool on) override { log += on ? "bell;" : "bell off;"; }
    void Tone(TelephoneTone tone) override
    {
        const char* names[] = {"no tone", "dial tone", "busy", "ringback", "congestion", "call waiting"};
        log += std::string(names[static_cast<int>(tone)]) + ";";
    }
    void Beep(bool on) override { log += on ? "beep;" : "beep off;"; }
    void CallerId(const CallerIdentity& caller) override
    {
        log += caller.withheld ? "caller private;" : "caller " + caller.number + " " + caller.name + ";";
    }
    void ShowText(const std::string& text) override { log += "show " + text + ";"; }
    void LinkChanged(bool up) override { log += up ? "up;" : "down;"; }
    void Dialled(const std::string& target) override { dialled = target; }
    std::string log;
    std::string dialled;
};

class SipPhoneTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        phone.Link().Connected(&baresip, now);
        Settle();
        out.log.clear();
        baresip.commands.clear();
    }
    // baresip's answers to what went out, until nothing more goes out.
    void Settle()
    {
        while (!baresip.replies.empty()) {
            const std::string r = baresip.TakeReplies();
            ASSERT_TRUE(phone.Link().Received(r.data(), r.size(), now));
        }
    }
    // One read from the socket, then baresip's answers to what went out.
    void Read(const std::string& bytes)
    {
        ASSERT_TRUE(phone.Link().Received(bytes.data(), bytes.size(), now));
        Settle();
    }
    void Event(const char* type, const char* id, const char* param = "", const char* direction = "",
               const std::string& peer = "")
    {
        Read(baresip.CallEvent(type, id, param, direction, peer));
    }
    void Keys(std::initializer_list<BYTE> codes)
    {
        for (BYTE c : codes) {
            phone.OnKey(c, now);
            Settle();
        }
    }
    // Time passes; the phone's deadlines are met as a timer would meet them.
    void Wait(uint64_t ms)
    {
        const uint64_t end = now + ms;
        while (phone.NextDeadline() != 0 && phone.NextDeadline() <= end) {
            now = phone.NextDeadline();
            phone.Tick(now);
            Settle();
        }
        now = end;
        phone.Tick(now);
        Settle();
    }
    // The handset down for downMs, then up again.
    void HookDown(uint64_t downMs)
    {
        Keys({PHONE_KEY_ON_HOOK});
        Wait(downMs);
        Keys({PHONE_KEY_OFF_HOOK});
    }
    // The handset put down for longer than a flash: hung up.
    void HandsetDown()
    {
        Keys({PHONE_KEY_ON_HOOK});
        Wait(CSipPhone::kFlashWindow.maxMs);
    }
    std::string Took()
    {
        std::string c = baresip.commands;
        baresip.commands.clear();
        return c;
    }
    std::string Heard()
    {
        std::string l = out.log;
        out.log.clear();
        return l;
    }
    Outputs out;
    BaresipStandIn baresip;
    CSipPhone phone{out};
    uint64_t now = 1000;
};

TEST_F(SipPhoneTest, ACallRingsTheKeysAnswerAndEndItAndDigitsDuringItAreTones)
{
    Event("CALL_INCOMING", "c1", "", "incoming");
    EXPECT_EQ("ring;bell;", Heard());
    Keys({PHONE_KEY_ANSWER});
    EXPECT_EQ("accept;", Took());
    Event("CALL_ESTABLISHED", "c1");
    Keys({PhoneDigitKey(4), PHONE_KEY_HASH, PHONE_KEY_PLUS});
    EXPECT_EQ("sndcode 4;sndcode #;", Took()) << "'+' is no tone";
    EXPECT_EQ("", phone.Number()) << "tones, not a number";
    Keys({PHONE_KEY_HANG_UP});
    EXPECT_EQ("hangup;", Took());
    Event("CALL_CLOSED", "c1");
    EXPECT_EQ("silent;bell off;", Heard());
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
        Outputs o;
        CSipPhone fresh{o};
        BaresipStandIn b;
        fresh.Link().Connected(&b, now);
        b.commands.clear();
        for (BYTE k : c.keys) fresh.OnKey(k, now);
        const size_t at = o.log.rfind("show ");
        if (!c.shownLast)
            EXPECT_EQ(std::string::npos, at) << o.log;
        else
            EXPECT_EQ(std::string("show ") + c.shownLast + ";", o.log.substr(at)) << o.log;
        fresh.OnKey(PHONE_KEY_ENTER, now);
        EXPECT_EQ(*c.dialled ? std::string("dial ") + c.dialled + ";" : "", b.commands) << o.log;
    }
}

TEST_F(SipPhoneTest, TheSkypeKeyShowsTheOnlineContactsOneByOneAndEnterCallsTheOneShown)
{
    baresip.contactsText = R"(\n--- Contacts (3) ---\n>     \u001b[32mOnline\u001b[;m Bob <sip:bob@h>\n)"
                           R"(      \u001b[31mOffline\u001b[;m Carol <sip:carol@h>\n)"
                           R"(      \u001b[32mOnline\u001b[;m  <sip:dave@h>\n)";
    Keys({PHONE_KEY_SKYPE});
    EXPECT_EQ("contacts;", Took());
    EXPECT_EQ("show *Bob;", Heard());
    Keys({PHONE_KEY_NEXT, PHONE_KEY_NEXT, PHONE_KEY_NEXT, PHONE_KEY_PREVIOUS});
    EXPECT_EQ("show *dave;show Carol;show *Bob;show Carol;", Heard()) << "online first; both ends wrap";
    Keys({PHONE_KEY_ENTER});
    EXPECT_EQ("dial sip:carol@h;", Took()) << "one that is not online is called too";
    EXPECT_FALSE(phone.Browsing());

    // A shorter list while the last of a longer one is shown: never read past its end.
    Keys({PHONE_KEY_SKYPE, PHONE_KEY_NEXT});
    baresip.contactsText = R"(      \u001b[32mOnline\u001b[;m Eve <sip:eve@h>\n)";
    Heard();
    Keys({PHONE_KEY_SKYPE, PHONE_KEY_NEXT, PHONE_KEY_PREVIOUS});
    EXPECT_EQ("show *Eve;show *Eve;show *Eve;", Heard());

    // Nobody in the book.
    baresip.contactsText = "";
    Keys({PHONE_KEY_SKYPE, PHONE_KEY_NEXT});
    EXPECT_EQ("show NoContact;show NoContact;", Heard());
}

TEST_F(SipPhoneTest, WithoutTheLinkTheKeysSaySoAndTheTypedNumberWaitsForItsReturn)
{
    Keys({PhoneDigitKey(4), PhoneDigitKey(2)});
    phone.Link().Disconnected();
    out.log.clear();
    Keys({PHONE_KEY_SKYPE, PHONE_KEY_ENTER, PHONE_KEY_ANSWER});
    EXPECT_EQ("show NoSipLink;show NoSipLink;", out.log);
    EXPECT_EQ("42", phone.Number());
    phone.Link().Connected(&baresip, now);
    Settle();
    baresip.commands.clear();
    Keys({PHONE_KEY_ENTER});
    EXPECT_EQ("dial 42;", Took());
    EXPECT_EQ("", phone.Number());
}

// An ordinary telephone on the line circuit: hook and dial, bell and tones.
TEST_F(SipPhoneTest, ATelephoneRingsInCadenceLiftingAnswersAndPuttingDownEnds)
{
    Event("CALL_INCOMING", "c1", "", "incoming");
    EXPECT_EQ("ring;bell;", Heard());
    Wait(kBellCadence.onMs);
    EXPECT_EQ("bell off;", Heard());
    Wait(kBellCadence.offMs - 1);
    EXPECT_EQ("", Heard());
    Wait(1);
    EXPECT_EQ("bell;", Heard());
    Keys({PHONE_KEY_OFF_HOOK});
    EXPECT_EQ("accept;", Took());
    EXPECT_EQ("silent;bell off;", Heard()) << "the bell stops as the handset is lifted";
    Keys({PhoneDigitKey(1), PHONE_KEY_HASH});
    EXPECT_EQ("", Took()) << "dialled while being answered: not yet";
    Event("CALL_ESTABLISHED", "c1");
    EXPECT_EQ("sndcode 1#;", Took()) << "as soon as it is answered";
    Keys({PhoneDigitKey(7)});
    EXPECT_EQ("sndcode 7;", Took());
    HandsetDown();
    EXPECT_EQ("hangup;", Took());
    Event("CALL_CLOSED", "c1", "Connection reset by user");
    EXPECT_EQ("", Heard()) << "no tone, no ring: the handset is down";

    // Lifted during a ring and put down at once: declined. The caller giving up stops the bell.
    Event("CALL_INCOMING", "c2", "", "incoming");
    Event("CALL_CLOSED", "c2", "Connection reset by peer");
    EXPECT_EQ("ring;bell;silent;bell off;", Heard());
}

TEST_F(SipPhoneTest, TheCallerIsToldOnceACallInTheSilenceAfterTheFirstRingAndOnlyToAPhoneThatRings)
{
    Event("CALL_INCOMING", "c1", "", "incoming", R"(,"peeruri":"sip:+15550100@example.com","peerdisplayname":"Bob")");
    EXPECT_EQ("ring;bell;show Bob;", Heard());
    Wait(kBellCadence.onMs);
    EXPECT_EQ("bell off;caller +15550100 Bob;", Heard());
    Wait(kBellCadence.offMs + kBellCadence.onMs);
    EXPECT_EQ("bell;bell off;", Heard()) << "once a call";
    Keys({PHONE_KEY_OFF_HOOK});
    Event("CALL_ESTABLISHED", "c1");
    Took();

    // A second call while talking only beeps: no caller is told.
    Event("CALL_INCOMING", "c2", "", "incoming", R"(,"peeruri":"sip:alice@example.com")");
    Wait(kBellCadence.onMs + kBellCadence.offMs);
    EXPECT_EQ(std::string::npos, Heard().find("caller"));
    Event("CALL_CLOSED", "c2");
    HandsetDown();
    Event("CALL_CLOSED", "c1");
    Took();
    Heard();

    // Lifted during the first ring: answered before the silence, nothing told.
    Event("CALL_INCOMING", "c3", "", "incoming", R"(,"peeruri":"sip:anonymous@anonymous.invalid")");
    Keys({PHONE_KEY_OFF_HOOK});
    Wait(kBellCadence.onMs);
    EXPECT_EQ(std::string::npos, Heard().find("caller"));
    Event("CALL_ESTABLISHED", "c3");
    HandsetDown();
    Event("CALL_CLOSED", "c3");
    Heard();

    // A withheld caller is told as private; the next call is told again.
    Event("CALL_INCOMING", "c4", "", "incoming", R"(,"peeruri":"sip:anonymous@anonymous.invalid")");
    Wait(kBellCadence.onMs);
    const std::string heard = Heard();
    EXPECT_NE(std::string::npos, heard.find("bell off;caller private;")) << heard;
}

TEST_F(SipPhoneTest, ATelephoneDialsAfterTheDialToneWithHashOrAPauseAndHearsTheCallsProgress)
{
    const struct {
        const char* name;
        std::vector<BYTE> dial;
        uint64_t pause;         // waited after the digits
        const char* closedBy;   // how the placed call ends ("" = answered)
        const char* heard;
    } rows[] = {
        {"# sends at once; answered", {PhoneDigitKey(5), PhoneDigitKey(5), PHONE_KEY_HASH}, 0, "",
         "dial tone;no tone;ringback;no tone;"},
        {"a pause sends; busy", {PhoneDigitKey(1), PHONE_KEY_STAR}, CSipPhone::kDialPauseMs, "486 Busy Here",
         "dial tone;no tone;ringback;busy;"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Keys({PHONE_KEY_OFF_HOOK});
        for (BYTE k : row.dial) Keys({k});
        Wait(row.pause - (row.pause ? 1 : 0));
        if (row.pause) {
            EXPECT_EQ("", Took()) << "not before the pause is over";
            Wait(1);
        }
        const std::string number = row.pause ? "1*" : "55";
        EXPECT_EQ("dial " + number + ";", Took());
        Event("CALL_RINGING", "o", "", "outgoing");
        if (*row.closedBy)
            Event("CALL_CLOSED", "o", row.closedBy, "outgoing");
        else
            Event("CALL_ESTABLISHED", "o", "", "outgoing");
        EXPECT_EQ(row.heard, Heard());
        HandsetDown();
        if (!*row.closedBy) {
            EXPECT_EQ("hangup;", Took());
            Event("CALL_CLOSED", "o");
        }
        Heard();
        Took();
    }

    // The far side ends the conversation: busy. A dial that fails at once: busy too.
    Event("CALL_INCOMING", "c", "", "incoming");
    Keys({PHONE_KEY_OFF_HOOK});
    Event("CALL_ESTABLISHED", "c");
    Event("CALL_CLOSED", "c", "Connection reset by peer");
    EXPECT_EQ("ring;bell;silent;bell off;busy;", Heard());
    HandsetDown();
    Keys({PHONE_KEY_OFF_HOOK, PhoneDigitKey(9), PHONE_KEY_HASH});
    Event("CALL_CLOSED", "never-rang", "404 Not Found", "outgoing");
    EXPECT_EQ("no tone;dial tone;no tone;congestion;", Heard()) << "a number not found does not get through";
    EXPECT_EQ("accept;dial 9;", Took());
    // Lifted and nothing dialled: the dial tone gives way to busy.
    HandsetDown();
    Keys({PHONE_KEY_OFF_HOOK});
    Wait(CSipPhone::kDialToneMs);
    EXPECT_EQ("no tone;dial tone;busy;", Heard());
    EXPECT_EQ("", Took());
}

TEST_F(SipPhoneTest, ASecondCallDuringACallBeepsAndTheFirstIsHeldWhileIt)
{
    Event("CALL_INCOMING", "a", "", "incoming");
    Keys({PHONE_KEY_ANSWER});
    Event("CALL_ESTABLISHED", "a");
    Heard();
    Took();
    Event("CALL_INCOMING", "b", "", "incoming");
    EXPECT_EQ("beep;", Heard()) << "not the ring";
    Wait(CSipPhone::kBeepOnMs);
    Wait(CSipPhone::kBeepPeriodMs - CSipPhone::kBeepOnMs);
    EXPECT_EQ("beep off;beep;", Heard());
    Keys({PHONE_KEY_ANSWER});
    EXPECT_EQ("accept;", Took());
    Event("CALL_ESTABLISHED", "b");
    EXPECT_EQ("beep off;", Heard());
    EXPECT_TRUE(phone.Link().Calls().Find("a")->held);
    Keys({PHONE_KEY_HANG_UP});
    EXPECT_EQ("hangup;", Took()) << "the second call ends";
    Event("CALL_CLOSED", "b");
    EXPECT_EQ("a", phone.Link().Calls().InProgress());

    // A call placed during the conversation holds it first.
    Keys({PhoneDigitKey(3)});
    EXPECT_EQ("sndcode 3;", Took());
    phone.Link().Dial("sip:carol@h", now);
    Settle();
    EXPECT_EQ("hold;dial sip:carol@h;", Took());
}

TEST_F(SipPhoneTest, APhonePluggedInWhileACallRingsRingsAtOnce)
{
    Event("CALL_INCOMING", "c", "", "incoming");
    Heard();
    phone.Attached(now);
    EXPECT_EQ("ring;bell;show ;", Heard()) << "every output told again";
    // A handset put down while a call waits on hold rings until it is lifted again.
    Keys({PHONE_KEY_OFF_HOOK});
    Event("CALL_ESTABLISHED", "c");
    Event("CALL_INCOMING", "d", "", "incoming");
    Keys({PHONE_KEY_ANSWER});
    Event("CALL_ESTABLISHED", "d");
    Heard();
    Took();
    HandsetDown();
    EXPECT_EQ("hangup;", Took());
    EXPECT_EQ("", Heard()) << "the call being ended rings nothing";
    Event("CALL_CLOSED", "d");
    EXPECT_EQ("ring;bell;", Heard()) << "the call on hold is back";
    Keys({PHONE_KEY_OFF_HOOK});
    EXPECT_EQ("silent;bell off;", Heard());
    EXPECT_EQ("", Took()) << "baresip took it back already";
}

// The handset's display follows the call: who calls, the number dialled, who is talking and
// for how long, why a call failed, and a call that was missed.
TEST_F(SipPhoneTest, TheDisplayFollowsTheCall)
{
    const std::string bob = R"(,"peeruri":"sip:bob@h","peerdisplayname":"Bob Builder")";
    Event("CALL_INCOMING", "a", "", "incoming", bob);
    EXPECT_EQ("ring;bell;show Bob Builder;", Heard());
    Keys({PHONE_KEY_ANSWER});
    Event("CALL_ESTABLISHED", "a", "", "incoming", bob);
    Wait(CSipPhone::kPartyShownMs - 1);
    EXPECT_EQ("silent;bell off;", Heard()) << "who, for a while";
    Wait(1);
    Wait(1000);
    EXPECT_EQ("show 0:03 Bob Builder;show 0:04 Bob Builder;", Heard());
    Wait(60000);
    EXPECT_NE(std::string::npos, Heard().find("show 1:04 Bob Builder;")) << "refreshed every second";
    Keys({PHONE_KEY_HANG_UP});
    Event("CALL_CLOSED", "a");
    EXPECT_EQ("show ;", Heard()) << "idle is blank";

    // Dialled: the number stays while the far side rings, then why it failed, for a while.
    Keys({PhoneDigitKey(5), PhoneDigitKey(5), PHONE_KEY_ENTER});
    Event("CALL_RINGING", "o", "", "outgoing", R"(,"peeruri":"sip:55@h")");
    EXPECT_EQ("show 5;show 55;", Heard()) << "the typed number is what is being called";
    Event("CALL_CLOSED", "o", "486 Busy Here", "outgoing");
    EXPECT_EQ("show Busy 486;", Heard());
    Wait(CSipPhone::kFailureShownMs);
    EXPECT_EQ("show ;", Heard());

    // Missed, until a key is pressed; declined is not missed. A name without a display name
    // is the user part of the address.
    Event("CALL_INCOMING", "m", "", "incoming", R"(,"peeruri":"sip:carol@h")");
    Event("CALL_CLOSED", "m", "Connection reset by peer", "incoming");
    EXPECT_EQ("ring;bell;show carol;silent;bell off;show Missed: carol;", Heard());
    Keys({PhoneDigitKey(1)});
    EXPECT_EQ("show 1;", Heard());
    Keys({PHONE_KEY_DELETE});
    Event("CALL_INCOMING", "d", "", "incoming", R"(,"peeruri":"sip:dave@h")");
    Keys({PHONE_KEY_HANG_UP});
    Event("CALL_CLOSED", "d");
    EXPECT_EQ("show ;ring;bell;show dave;silent;bell off;show ;", Heard());
}

// A call declined just before the softphone went away is forgotten with the link: the phone
// keeps no list of calls it may never hear of again, and the call, found ringing once the link
// is back and not answered then, is missed.
TEST_F(SipPhoneTest, ADeclineIsForgottenWithTheLink)
{
    Event("CALL_INCOMING", "d", "", "incoming", R"(,"peeruri":"sip:dave@h")");
    Keys({PHONE_KEY_HANG_UP});
    phone.Link().Disconnected();  // before baresip told of the call's end
    out.log.clear();
    phone.Link().Connected(&baresip, now);
    Settle();
    EXPECT_EQ("up;ring;bell;show dave;", Heard()) << "still ringing at baresip: it rings again";
    Event("CALL_CLOSED", "d", "Connection reset by peer", "incoming");
    EXPECT_EQ("silent;bell off;show Missed: dave;", Heard());
}

TEST_F(SipPhoneTest, TheAnswerKeyWithNothingToAnswerRedialsTheLastCallPlaced)
{
    Keys({PHONE_KEY_ANSWER});
    EXPECT_EQ("", Took()) << "nothing called yet";
    phone.SetRedial("sip:carol@h");  // kept from the run before
    Keys({PHONE_KEY_ANSWER});
    EXPECT_EQ("dial sip:carol@h;", Took());
    EXPECT_EQ("show carol;", Heard());
    Event("CALL_CLOSED", "x", "486 Busy Here", "outgoing");
    Keys({PhoneDigitKey(4), PhoneDigitKey(2), PHONE_KEY_ENTER});
    EXPECT_EQ("42", out.dialled) << "told, to be kept";
    Event("CALL_CLOSED", "y", "404 Not Found", "outgoing");
    Took();
    Keys({PhoneDigitKey(7), PHONE_KEY_ANSWER});
    EXPECT_EQ("", Took()) << "something typed: the answer key does not redial";
    Keys({PHONE_KEY_DELETE, PHONE_KEY_ANSWER});
    EXPECT_EQ("dial 42;", Took());
    // A call that rings is answered, never redialled over.
    Event("CALL_CLOSED", "z", "404 Not Found", "outgoing");
    Event("CALL_INCOMING", "in", "", "incoming");
    Keys({PHONE_KEY_ANSWER});
    EXPECT_EQ("accept;", Took());
}

TEST(SipFailureText, TheStatusBecomesAShortReason)
{
    const std::pair<const char*, const char*> rows[] = {
        {"486 Busy Here", "Busy 486"},         {"600 Busy Everywhere", "Busy 600"},
        {"404 Not Found", "Not found 404"},    {"484 Address Incomplete", "Not found 484"},
        {"408 Request Timeout", "No answer 408"},
        {"503 Service Unavailable", "Failed 503"}, {"Connection reset by peer", "Failed"},
        {"603 Decline", "Declined 603"},       {"480 Temporarily Unavailable", "Unavailable 480"},
        {"Connection timed out", "No answer"},
        {"", "Failed"},                        {"4861", "Failed"},
    };
    for (const auto& row : rows) EXPECT_EQ(row.second, SipFailureText(row.first)) << row.first;
}

// Who a call is with, as the display names them: the display name, else the address's user part.
TEST(SipCallParty, TheNameElseTheUserPartOfEitherScheme)
{
    const struct {
        const char* uri;
        const char* name;
        const char* shown;
    } rows[] = {
        {"sip:bob@127.0.0.1:5073", "", "bob"},
        {"sips:carol@example.org;transport=tls", "", "carol"},
        {"sip:bob@h", "Bob Builder", "Bob Builder"},
        {"sip:example.org", "", "example.org"},
        {"42", "", "42"},
    };
    for (const auto& row : rows) {
        SipCall call;
        call.peerUri = row.uri;
        call.peerName = row.name;
        EXPECT_EQ(row.shown, SipCallParty(call)) << row.uri;
    }
}

}  // namespace

namespace {

// baresip's current call falls back to another call when the selected one closes: a command
// whose call closed with (or after) its confirmation goes nowhere, in whichever order they came.
TEST_F(SipPhoneTest, ACommandWhoseCallClosedWithItsSelectionIsDropped)
{
    for (const bool closeFirst : {true, false}) {
        SCOPED_TRACE(closeFirst ? "closed before the confirmation" : "closed after the confirmation");
        Event("CALL_INCOMING", "a", "", "incoming");
        Keys({PHONE_KEY_ANSWER});
        Event("CALL_ESTABLISHED", "a");
        Event("CALL_INCOMING", "b", "", "incoming");
        Keys({PHONE_KEY_ANSWER});
        Event("CALL_ESTABLISHED", "b");
        baresip.acted.clear();
        phone.OnKey(PHONE_KEY_HANG_UP, now);  // its selection goes out; the far side hangs up meanwhile
        const std::string confirmation = baresip.TakeReplies();
        const std::string closed = baresip.CallEvent("CALL_CLOSED", "b", "Connection reset by peer");
        Read(closeFirst ? closed + confirmation : confirmation + closed);
        EXPECT_EQ("", baresip.acted) << "the hang-up for b must not end a";
        ASSERT_NE(nullptr, phone.Link().Calls().Find("a"));
        Keys({PHONE_KEY_HANG_UP});
        EXPECT_EQ("hangup@a;", baresip.acted);
        Event("CALL_CLOSED", "a");
        Heard();
        Took();
    }
}

}  // namespace


namespace {

// A telephone's hook flash: a short on-hook answers the waiting call and swaps the two; only an
// on-hook past the flash window hangs up.
TEST_F(SipPhoneTest, AHookFlashTakesTheWaitingCallAndSwapsAndOnlyALongOnHookHangsUp)
{
    Event("CALL_INCOMING", "a", "", "incoming");
    Keys({PHONE_KEY_OFF_HOOK});
    Event("CALL_ESTABLISHED", "a");
    Heard();
    Took();
    baresip.acted.clear();
    // One call and nothing waiting: a bounce, a flash at either end of the window change nothing.
    for (const uint64_t down : {uint64_t{40}, CSipPhone::kFlashWindow.minMs, CSipPhone::kFlashWindow.maxMs - 1}) {
        SCOPED_TRACE(down);
        HookDown(down);
        EXPECT_EQ("", Took());
        EXPECT_EQ("", Heard());
        EXPECT_EQ("a", phone.Link().Calls().InProgress());
    }
    // A second caller: the earpiece beeps; a flash answers it, and baresip's accept holds a.
    Event("CALL_INCOMING", "b", "", "incoming");
    EXPECT_EQ("beep;", Heard());
    HookDown(300);
    EXPECT_EQ("accept@b;", baresip.acted);
    Event("CALL_ESTABLISHED", "b");
    EXPECT_TRUE(phone.Link().Calls().Find("a")->held);
    EXPECT_EQ("beep off;", Heard()) << "no ring, no tone: a conversation";
    // Flash again: b held, a taken back, each after its own selection.
    baresip.acted.clear();
    HookDown(300);
    EXPECT_EQ("hold@b;resume@a;", baresip.acted);
    EXPECT_EQ("a", phone.Link().Calls().InProgress());
    EXPECT_EQ("b", phone.Link().Calls().Held());
    // Down for good: the conversation ends, the call on hold rings the bell, lifting takes it.
    baresip.acted.clear();
    Keys({PHONE_KEY_ON_HOOK});
    Wait(CSipPhone::kFlashWindow.maxMs - 1);
    EXPECT_EQ("", baresip.acted) << "not before the window is over";
    Wait(1);
    EXPECT_EQ("hangup@a;", baresip.acted);
    Event("CALL_CLOSED", "a");
    EXPECT_EQ("ring;bell;", Heard());
    Keys({PHONE_KEY_OFF_HOOK});
    EXPECT_EQ("silent;bell off;", Heard());
}

// The first caller hangs up while a second waits: the waiting call is never declined; it rings
// once the telephone's handset is down, and on a keypad handset at once.
TEST_F(SipPhoneTest, AWaitingCallerIsNeverDeclinedWhenTheFirstHangsUp)
{
    for (const bool telephone : {false, true}) {
        SCOPED_TRACE(telephone ? "telephone" : "keypad handset");
        Event("CALL_INCOMING", "a", "", "incoming");
        Keys({telephone ? PHONE_KEY_OFF_HOOK : PHONE_KEY_ANSWER});
        Event("CALL_ESTABLISHED", "a");
        Event("CALL_INCOMING", "b", "", "incoming");
        Heard();
        Event("CALL_CLOSED", "a", "Connection reset by peer");
        baresip.acted.clear();
        if (telephone) {
            EXPECT_EQ("busy;", Heard()) << "the lifted telephone hears its call ended";
            HandsetDown();
        }
        EXPECT_EQ("", baresip.acted) << "b is not declined";
        const std::string heard = Heard();
        EXPECT_NE(std::string::npos, heard.find("ring;")) << "b rings: " << heard;
        Keys({telephone ? PHONE_KEY_OFF_HOOK : PHONE_KEY_ANSWER});
        EXPECT_EQ("accept@b;", baresip.acted);
        Event("CALL_ESTABLISHED", "b");
        if (telephone)
            HandsetDown();
        else
            Keys({PHONE_KEY_HANG_UP});
        Event("CALL_CLOSED", "b");
        Heard();
        Took();
    }
}

// One tone generator: the end of a beep and every key the line circuit reads silence it; the
// tone the state calls for sounds again after either.
TEST_F(SipPhoneTest, TheCallProgressToneComesBackAfterTheBeepAndAfterAKey)
{
    Keys({PHONE_KEY_OFF_HOOK});
    EXPECT_EQ("dial tone;", Heard());
    Keys({PHONE_KEY_HASH});
    EXPECT_EQ("dial tone;", Heard()) << "# with nothing dialled: the dial tone again";
    Keys({PhoneDigitKey(5), PHONE_KEY_HASH});
    Event("CALL_RINGING", "o", "", "outgoing");
    EXPECT_EQ("no tone;ringback;", Heard());
    Keys({PhoneDigitKey(1)});
    EXPECT_EQ("ringback;", Heard()) << "a digit during ringback";
    Event("CALL_INCOMING", "w", "", "incoming");
    Wait(CSipPhone::kBeepOnMs);
    EXPECT_EQ("beep;beep off;ringback;", Heard());
    Event("CALL_CLOSED", "w", "Connection reset by peer");
    Event("CALL_CLOSED", "o", "486 Busy Here", "outgoing");
    Heard();
    Keys({PHONE_KEY_STAR});
    EXPECT_EQ("busy;", Heard());
}

}  // namespace

namespace {

// The hang-up key, or the handset put down, during the post-dial delay (baresip has named no
// call yet; an unreachable address is named by nothing for 32 s): the dialled call is ended as
// soon as it is known, whatever comes with the answer that makes it known, and it never
// becomes a conversation.
TEST_F(SipPhoneTest, ACallCancelledBeforeBaresipNamesItIsEndedOnceKnown)
{
    const struct {
        bool telephone;
        const char* withTheList;  // an event of the dialled call in the same read as the call list
    } rows[] = {
        {false, ""}, {false, "CALL_RINGING"}, {false, "CALL_ESTABLISHED"},
        {true, ""},  {true, "CALL_ESTABLISHED"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.telephone ? "telephone, " : "handset, ") + row.withTheList);
        baresip.dialAs = "o";
        if (row.telephone)
            Keys({PHONE_KEY_OFF_HOOK, PhoneDigitKey(4), PhoneDigitKey(2), PHONE_KEY_HASH});
        else
            Keys({PhoneDigitKey(4), PhoneDigitKey(2), PHONE_KEY_ENTER});
        EXPECT_EQ("dial 42;", Took());
        baresip.acted.clear();
        if (row.telephone) {
            Keys({PHONE_KEY_ON_HOOK});
            now += CSipPhone::kFlashWindow.maxMs;
            phone.Tick(now);
        } else {
            phone.OnKey(PHONE_KEY_HANG_UP, now);
        }
        std::string read = baresip.TakeReplies();
        if (*row.withTheList) read = baresip.CallEvent(row.withTheList, "o", "", "outgoing") + read;
        Read(read);
        EXPECT_EQ("hangup@o;", baresip.acted);
        Event("CALL_CLOSED", "o", "Connection reset by user", "outgoing");
        EXPECT_TRUE(phone.Link().Calls().Calls().empty());
        const std::string heard = Heard();
        if (!row.telephone) EXPECT_EQ("show Cancelled;", heard.substr(heard.rfind("show "))) << heard;
        EXPECT_EQ(std::string::npos, heard.find("busy")) << heard;
        Wait(CSipPhone::kFailureShownMs);
        Heard();
        Took();
    }
}

}  // namespace

namespace {

// A call that comes while our own call rings out beeps; answering it ends our unanswered call
// first, so the call answered is the conversation: the display, the digits and the hang-up key
// act on it.
TEST_F(SipPhoneTest, ACallThatComesWhileOurOwnRingsOutBeepsAndAnsweringItEndsOurs)
{
    const std::string bob = R"(,"peeruri":"sip:bob@h")";
    baresip.dialAs = "o";
    Keys({PhoneDigitKey(4), PhoneDigitKey(2), PHONE_KEY_ENTER});
    Event("CALL_RINGING", "o", "", "outgoing");
    Heard();
    Event("CALL_INCOMING", "b", "", "incoming", bob);
    EXPECT_EQ("beep;show bob;", Heard()) << "a handset at the ear: no ring";
    baresip.acted.clear();
    Keys({PHONE_KEY_ANSWER});
    EXPECT_EQ("hangup@o;accept@b;", baresip.acted);
    Event("CALL_ESTABLISHED", "b", "", "incoming", bob);
    Event("CALL_CLOSED", "o", "Connection reset by user", "outgoing");
    EXPECT_EQ("b", phone.Link().Calls().InProgress());
    EXPECT_EQ("beep off;", Heard()) << "bob, the conversation, stays shown";
    baresip.acted.clear();
    Keys({PhoneDigitKey(1), PHONE_KEY_HANG_UP});
    EXPECT_EQ("sndcode@b;hangup@b;", baresip.acted);

    // baresip holds a call ringing out when another is answered; answered later at the far side
    // it stays on hold behind the conversation.
    Event("CALL_CLOSED", "b");
    Event("CALL_RINGING", "o2", "", "outgoing");
    Event("CALL_INCOMING", "c", "", "incoming");
    Event("CALL_ESTABLISHED", "c");
    Event("CALL_ESTABLISHED", "o2", "", "outgoing");
    EXPECT_EQ("c", phone.Link().Calls().InProgress());
    EXPECT_TRUE(phone.Link().Calls().Find("o2")->held);
}

}  // namespace

namespace {

// A call placed from the telephone that did not get through plays the congestion tone; busy is
// for busy, refusal and the far side's hang-up.
TEST_F(SipPhoneTest, ATelephoneHearsCongestionWhenACallDoesNotGetThroughAndBusyWhenRefused)
{
    const std::pair<const char*, const char*> rows[] = {
        {"486 Busy Here", "busy;"},           {"600 Busy Everywhere", "busy;"},
        {"603 Decline", "busy;"},             {"404 Not Found", "congestion;"},
        {"480 Temporarily Unavailable", "congestion;"}, {"408 Request Timeout", "congestion;"},
        {"503 Service Unavailable", "congestion;"},     {"Connection timed out", "congestion;"},
        {"Network is unreachable", "congestion;"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.first);
        Keys({PHONE_KEY_OFF_HOOK, PhoneDigitKey(7), PHONE_KEY_HASH});
        Event("CALL_RINGING", "o", "", "outgoing");
        Heard();
        Event("CALL_CLOSED", "o", row.first, "outgoing");
        EXPECT_EQ(row.second, Heard());
        HandsetDown();
        Heard();
        Took();
    }
    // Answered, then ended by the far side: busy.
    Keys({PHONE_KEY_OFF_HOOK, PhoneDigitKey(7), PHONE_KEY_HASH});
    Event("CALL_ESTABLISHED", "o", "", "outgoing");
    Heard();
    Event("CALL_CLOSED", "o", "Connection reset by peer", "outgoing");
    EXPECT_EQ("busy;", Heard());
}

// baresip gone in the middle of a call: a lifted telephone hears busy, a handset's display says
// the softphone is gone; a call being answered when the link dropped is answered once it is
// taken over on the new connection.
TEST_F(SipPhoneTest, BaresipGoneMidCallIsHeardAndACallBeingAnsweredIsAnsweredAfterTheTakeOver)
{
    for (const bool telephone : {true, false}) {
        SCOPED_TRACE(telephone ? "telephone" : "handset");
        phone.Attached(now);
        Event("CALL_INCOMING", "a", "", "incoming");
        Keys({telephone ? PHONE_KEY_OFF_HOOK : PHONE_KEY_ANSWER});
        Event("CALL_ESTABLISHED", "a");
        Heard();
        phone.Link().Disconnected();
        EXPECT_EQ(telephone ? "busy;down;" : "show NoSipLink;down;", Heard());
        baresip.calls.clear();
        phone.Link().Connected(&baresip, now);
        Settle();
        if (telephone) HandsetDown();
        Heard();
        Took();
    }
    // The handset lifted to answer; the link drops before the answer went; the call still rings
    // at baresip and is taken over on the new connection: the lifted telephone answers it.
    Event("CALL_INCOMING", "c", "", "incoming", R"(,"peeruri":"sip:carol@h")");
    phone.Attached(now);
    phone.OnKey(PHONE_KEY_OFF_HOOK, now);
    baresip.TakeReplies();  // the selection's answer is lost with the link
    Heard();
    phone.Link().Disconnected();
    phone.Link().Connected(&baresip, now);
    baresip.acted.clear();
    Settle();
    EXPECT_EQ("accept@c;", baresip.acted);
    Event("CALL_ESTABLISHED", "c");
    const std::string heard = Heard();
    EXPECT_EQ(std::string::npos, heard.find("ring;")) << heard;
    EXPECT_EQ("no tone;", heard.substr(heard.rfind(";", heard.size() - 2) + 1)) << heard;
}

// A keypad handset plugged in after a telephone (or a telephone after a handset) starts clean:
// no telephone rules for the handset, and the display written again.
TEST_F(SipPhoneTest, APhoneAttachedAfterAnotherKindStartsClean)
{
    Keys({PHONE_KEY_OFF_HOOK});
    HandsetDown();
    Heard();
    phone.Attached(now);
    EXPECT_EQ("show ;", Heard()) << "the new phone's display is written";
    Event("CALL_INCOMING", "a", "", "incoming", R"(,"peeruri":"sip:amy@h")");
    Keys({PHONE_KEY_ANSWER});
    Event("CALL_ESTABLISHED", "a");
    EXPECT_EQ("ring;bell;show amy;silent;bell off;", Heard()) << "no ring for an answered call on a handset";
    Keys({PhoneDigitKey(4), PHONE_KEY_NEXT});
    phone.Attached(now);
    EXPECT_EQ("show amy;", Heard()) << "written again";
}

// An incoming call ends browsing: the display shows who calls, and "Missed: <who>" after.
TEST_F(SipPhoneTest, ACallEndsBrowsingTheContacts)
{
    baresip.contactsText = R"(      \u001b[32mOnline\u001b[;m Bob <sip:bob@h>\n)";
    Keys({PHONE_KEY_SKYPE});
    EXPECT_EQ("show *Bob;", Heard());
    Event("CALL_INCOMING", "m", "", "incoming", R"(,"peeruri":"sip:carol@h")");
    Event("CALL_CLOSED", "m", "Connection reset by peer", "incoming");
    EXPECT_EQ("ring;bell;show carol;silent;bell off;show Missed: carol;", Heard());
    EXPECT_FALSE(phone.Browsing());
}

}  // namespace

namespace {

// The timer that ends the flash window may come late on a busy machine: the time the handset
// was down decides, not whether the timer ran.
TEST_F(SipPhoneTest, AnOnHookLongerThanTheWindowHangsUpEvenWhenItsTimerCameLate)
{
    Event("CALL_INCOMING", "a", "", "incoming");
    Keys({PHONE_KEY_OFF_HOOK});
    Event("CALL_ESTABLISHED", "a");
    Took();
    baresip.acted.clear();
    Keys({PHONE_KEY_ON_HOOK});
    now += CSipPhone::kFlashWindow.maxMs + 300;  // no Tick meanwhile
    Heard();
    Keys({PHONE_KEY_OFF_HOOK});
    EXPECT_EQ("hangup@a;", baresip.acted);
    Event("CALL_CLOSED", "a");
    EXPECT_EQ("dial tone;", Heard()) << "a new lift";
}

}  // namespace

namespace {

// The display shows how long a conversation has really lasted: a call taken back from hold
// goes on counting from its answer, and one taken over on a new connection from the duration
// baresip lists for it.
TEST_F(SipPhoneTest, ACallBackFromHoldOrTakenOverShowsItsRealDuration)
{
    const std::string amy = R"(,"peeruri":"sip:amy@h")";
    Event("CALL_INCOMING", "a", "", "incoming", amy);
    Keys({PHONE_KEY_ANSWER});
    Event("CALL_ESTABLISHED", "a", "", "incoming", amy);
    Wait(5000);
    Event("CALL_INCOMING", "b", "", "incoming", R"(,"peeruri":"sip:bo@h")");
    Keys({PHONE_KEY_ANSWER});
    Event("CALL_ESTABLISHED", "b");
    Wait(10000);
    Keys({PHONE_KEY_HANG_UP});
    Event("CALL_CLOSED", "b");
    Heard();
    Wait(1000);
    EXPECT_EQ("show 0:16 amy;", Heard()) << "a counts from its own answer, without its name again";

    // A new connection: baresip lists the call as 7 s old.
    phone.Link().Disconnected();
    baresip.seconds = 7;
    phone.Link().Connected(&baresip, now);
    Settle();
    const std::string heard = Heard();
    EXPECT_EQ("show 0:07 amy;", heard.substr(heard.rfind("show "))) << heard;
}

// A number dialled that baresip never named, when the link drops: it leaves the display.
TEST_F(SipPhoneTest, ADialPendingWhenTheLinkDropsLeavesTheDisplay)
{
    Keys({PhoneDigitKey(4), PhoneDigitKey(2), PHONE_KEY_ENTER});
    EXPECT_EQ("show 4;show 42;", Heard());
    phone.Link().Disconnected();
    EXPECT_EQ("down;show NoSipLink;", Heard());
    phone.Link().Connected(&baresip, now);
    Settle();
    EXPECT_EQ("up;show ;", Heard());
}

}  // namespace

namespace {

// Lifted while it rings and put down for good before baresip said the call was answered: the
// call being answered ends all the same, and never stays up with the handset down.
TEST_F(SipPhoneTest, TheHandsetPutDownWhileTheCallIsBeingAnsweredEndsIt)
{
    Event("CALL_INCOMING", "c", "", "incoming");
    Keys({PHONE_KEY_OFF_HOOK});
    EXPECT_EQ("accept@c;", baresip.acted);
    HandsetDown();
    EXPECT_EQ("accept@c;hangup@c;", baresip.acted);
    Event("CALL_ESTABLISHED", "c");
    Event("CALL_CLOSED", "c");
    EXPECT_TRUE(phone.Link().Calls().Calls().empty());
    const std::string heard = Heard();
    EXPECT_EQ(std::string::npos, heard.find("busy")) << heard;
}

}  // namespace
