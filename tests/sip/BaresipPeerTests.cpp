// The control-socket core against Debian's baresip itself: two instances on the loopback
// address, one as the desk phone's softphone, one as the far side.
#include <gtest/gtest.h>

#include "BaresipContacts.h"
#include "BaresipPeer.h"
#include "SipCalls.h"

namespace {

// Tests of two Wine sessions run side by side, and Wine numbers both sessions' processes from
// the same few values: a process of one session never takes a port block of the other's, and
// every block stays in the range, whatever the process ID and the time.
TEST(BaresipPortBlockTest, SessionsSideBySideNeverShareABlock)
{
    const int pids[] = {0, 32, 0x120, 0x7fffffff};
    const long long times[] = {0, 1766000000LL, -5};
    for (int sessions : {1, 2, 3, 7}) {
        for (int session = 0; session < sessions; ++session) {
            const int share = 700 / sessions;
            for (int pid : pids) {
                for (long long now : times) {
                    const int block = BaresipPortBlock(session, sessions, pid, now);
                    EXPECT_GE(block, session * share) << sessions << " " << session << " " << pid << " " << now;
                    EXPECT_LT(block, (session + 1) * share) << sessions << " " << session << " " << pid << " " << now;
                }
            }
        }
    }
    // What the environment may say wrongly (a session past the count, no count) falls back to
    // the whole range as one session.
    EXPECT_LT(BaresipPortBlock(5, 2, 0x120, 0), 700);
    EXPECT_LT(BaresipPortBlock(0, 0, 0x120, 0), 700);
}

class BaresipPeerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(far.Start("far", BaresipPortsFor(1))) << far.Log();
        ASSERT_TRUE(desk.Start("desk", BaresipPortsFor(0), {"\"Far Side\" <" + far.Uri() + ">;presence=p2p"}))
            << desk.Log();
        ASSERT_TRUE(deskControl.Connect(desk.Ports().ctrl));
        ASSERT_TRUE(farControl.Connect(far.Ports().ctrl));
    }
    CBaresipPeer desk, far;
    CBaresipClient deskControl, farControl;
};

TEST_F(BaresipPeerTest, ACallRingsIsAnsweredCarriesDigitsAndEnds)
{
    BaresipMessage m;
    ASSERT_TRUE(farControl.Command("dial", desk.Uri(), &m));
    EXPECT_TRUE(m.ok);
    BaresipMessage incoming;
    ASSERT_TRUE(deskControl.WaitEvent("CALL_INCOMING", &incoming)) << desk.Log();
    EXPECT_EQ("call", incoming.eventClass);
    EXPECT_EQ("incoming", incoming.direction);
    EXPECT_EQ(far.Uri(), incoming.peerUri);
    EXPECT_FALSE(incoming.id.empty());
    // The caller's side hears its call ring: an outgoing call, not one to ring a phone for.
    BaresipMessage ringing;
    ASSERT_TRUE(farControl.WaitEvent("CALL_RINGING", &ringing));
    CSipCalls farCalls, deskCalls;
    farCalls.OnEvent(ringing);
    deskCalls.OnEvent(incoming);
    EXPECT_FALSE(farCalls.AnyRinging()) << ringing.direction;
    EXPECT_EQ(incoming.id, deskCalls.ToAnswer());

    // The Call-ID selects the call; accept acts on the selected one.
    ASSERT_TRUE(deskControl.Command("callfind", incoming.id, &m));
    EXPECT_TRUE(m.ok) << m.data;
    ASSERT_TRUE(deskControl.Command("accept", "", &m));
    ASSERT_TRUE(deskControl.WaitEvent("CALL_ESTABLISHED", &m));
    EXPECT_EQ(incoming.id, m.id);
    ASSERT_TRUE(farControl.WaitEvent("CALL_ESTABLISHED", &m));
    EXPECT_EQ(incoming.id, m.id) << "the Call-ID is the same on both sides";

    ASSERT_TRUE(deskControl.Command("sndcode", "4#", &m));
    std::string digits;
    for (int i = 0; i < 2 && farControl.WaitEvent("CALL_DTMF_START", &m); ++i) digits += m.param;
    EXPECT_EQ("4#", digits);

    ASSERT_TRUE(deskControl.Command("hangup", "", &m));
    ASSERT_TRUE(farControl.WaitEvent("CALL_CLOSED", &m));
    EXPECT_EQ(incoming.id, m.id);
}

// baresip's rough edges as the program meets them: accept with no call still answers ok, the
// call commands exist only while there is a call, and an unknown command answers not ok; what
// a command did is told by the events that follow.
TEST_F(BaresipPeerTest, OkSaysLittleAndUnknownCommandsAreRefused)
{
    BaresipMessage m;
    ASSERT_TRUE(deskControl.Command("accept", "", &m));
    EXPECT_TRUE(m.ok) << "accept with no call";
    ASSERT_TRUE(deskControl.Command("callfind", "no-such-call", &m));
    EXPECT_FALSE(m.ok) << m.data;
    ASSERT_TRUE(deskControl.Command("nosuchcommand", "", &m));
    EXPECT_FALSE(m.ok);
    EXPECT_FALSE(deskControl.WaitEvent("CALL_ESTABLISHED", &m, 300));
}

// No event tells of presence: the list is asked for until the far side shows online.
TEST_F(BaresipPeerTest, AContactThatComesOnlineShowsInTheList)
{
    BaresipMessage m;
    ASSERT_TRUE(deskControl.Command("contacts", "", &m));
    std::vector<BaresipContact> contacts = ParseBaresipContacts(m.data);
    ASSERT_EQ(1u, contacts.size()) << m.data;
    EXPECT_EQ("Far Side", contacts[0].name);
    EXPECT_EQ(far.Uri(), contacts[0].uri);
    EXPECT_FALSE(contacts[0].Online());

    ASSERT_TRUE(farControl.Command("presence_online", "", &m));
    bool online = false;
    for (int i = 0; i < 100 && !online; ++i) {
        // Presence has no event to wait on: each look waits for the far side's next event or
        // 100 ms, whichever comes first.
        farControl.WaitEvent("NO_SUCH_EVENT", nullptr, 100);
        ASSERT_TRUE(deskControl.Command("contacts", "", &m));
        contacts = ParseBaresipContacts(m.data);
        online = contacts.size() == 1 && contacts[0].Online();
    }
    EXPECT_TRUE(online) << m.data;
}

// The program's link itself against baresip: two calls ring at once; the answer key answers
// the one that rang last, and the other's caller hears a refusal (baresip cannot answer one
// while another rings); ending baresip ends the link and the ringing.
struct LinkRecorder : ISipLinkEvents {
    void SipLinkChanged(bool up) override { linkUp = up; }
    void SipRingingChanged(bool on) override { ringing = on; }
    void SipContacts(const std::vector<BaresipContact>& all) override { contacts = all.size(); }
    bool linkUp = false, ringing = false;
    size_t contacts = 0;
};

// The program's link on the desk's softphone, and a second caller.
class BaresipLinkTest : public BaresipPeerTest {
protected:
    void SetUp() override
    {
        BaresipPeerTest::SetUp();
        ASSERT_TRUE(second.Start("second", BaresipPortsFor(2))) << second.Log();
        ASSERT_TRUE(secondControl.Connect(second.Ports().ctrl));
        ASSERT_TRUE(connection.Connect(link, desk.Ports().ctrl));
    }
    CBaresipPeer second;
    CBaresipClient secondControl;
    LinkRecorder phone;
    CSipLink link{&phone};
    CSipTestConnection connection;
};

TEST_F(BaresipLinkTest, TheLinkAnswersTheCallThatRangLastOfTwo)
{
    EXPECT_TRUE(phone.linkUp);

    BaresipMessage m;
    ASSERT_TRUE(farControl.Command("dial", desk.Uri(), &m));
    ASSERT_TRUE(connection.PumpUntil(link, [&] { return link.Calls().Calls().size() == 1; }));
    ASSERT_TRUE(secondControl.Command("dial", desk.Uri(), &m));
    ASSERT_TRUE(connection.PumpUntil(link, [&] { return link.Calls().Calls().size() == 2; }));
    EXPECT_TRUE(phone.ringing);
    const std::string last = link.Calls().ToAnswer();

    // Each command waits for its call's selection to be confirmed: the link is pumped meanwhile.
    ASSERT_TRUE(link.Answer(link.Now()));
    ASSERT_TRUE(connection.PumpUntil(link, [&] { return link.Calls().InProgress() == last; })) << desk.Log();
    ASSERT_TRUE(secondControl.WaitEvent("CALL_ESTABLISHED", &m)) << desk.Log();
    EXPECT_EQ(last, m.id);
    ASSERT_TRUE(farControl.WaitEvent("CALL_CLOSED", &m));
    EXPECT_FALSE(m.param.empty()) << "the first caller is told why";
    ASSERT_TRUE(connection.PumpUntil(link, [&] { return link.Calls().InProgress() == last && !phone.ringing; }));
    EXPECT_EQ(1u, link.Calls().Calls().size());

    desk.Stop();
    EXPECT_FALSE(connection.PumpUntil(link, [] { return false; }, 3000));
    EXPECT_FALSE(phone.linkUp);
    EXPECT_FALSE(phone.ringing);
}

// A caller gives up just as the hang-up key is pressed for them, while a conversation with
// someone else is under way: baresip's "callfind" finds nothing, and the conversation must not
// get the hang-up (baresip's current call would be the conversation).
TEST_F(BaresipLinkTest, AKeyForACallThatIsGoneReachesNoOtherCall)
{

    BaresipMessage m;
    ASSERT_TRUE(secondControl.Command("dial", desk.Uri(), &m));
    ASSERT_TRUE(connection.PumpUntil(link, [&] { return !link.Calls().ToAnswer().empty(); }));
    const std::string conversation = link.Calls().ToAnswer();
    ASSERT_TRUE(link.Answer(link.Now()));
    ASSERT_TRUE(connection.PumpUntil(link, [&] { return link.Calls().InProgress() == conversation; })) << desk.Log();

    ASSERT_TRUE(farControl.Command("dial", desk.Uri(), &m));
    ASSERT_TRUE(connection.PumpUntil(link, [&] { return link.Calls().AnyRinging(); }));
    const std::string caller = link.Calls().ToEnd();
    ASSERT_NE(conversation, caller);
    // The caller gives up; the desk's baresip tells of it, but the link has not read it yet.
    ASSERT_TRUE(farControl.Command("hangup", "", &m));
    ASSERT_TRUE(connection.WaitReadable(5000));
    ASSERT_TRUE(secondControl.WaitEvent("CALL_ESTABLISHED", &m));
    ASSERT_TRUE(link.HangUp(link.Now()));
    ASSERT_TRUE(connection.PumpUntil(link, [&] { return link.Queued() == 0 && !link.Calls().AnyRinging(); }));
    EXPECT_EQ(conversation, link.Calls().InProgress());
    EXPECT_FALSE(secondControl.WaitEvent("CALL_CLOSED", &m, 500)) << "the conversation was ended";
}

// A link that comes up while a call rings at baresip takes the call over and can answer it.
TEST_F(BaresipPeerTest, ACallThatRangBeforeTheLinkCameUpIsTakenOver)
{
    BaresipMessage m;
    ASSERT_TRUE(farControl.Command("dial", desk.Uri(), &m));
    ASSERT_TRUE(farControl.WaitEvent("CALL_RINGING", &m));
    const std::string id = m.id;
    LinkRecorder phone;
    CSipLink link(&phone);
    CSipTestConnection connection;
    ASSERT_TRUE(connection.Connect(link, desk.Ports().ctrl));
    ASSERT_TRUE(connection.PumpUntil(link, [&] { return phone.ringing; })) << desk.Log();
    EXPECT_EQ(id, link.Calls().ToAnswer());
    ASSERT_TRUE(link.Answer(link.Now()));
    ASSERT_TRUE(connection.PumpUntil(link, [&] { return link.Calls().InProgress() == id; })) << desk.Log();
    ASSERT_TRUE(farControl.WaitEvent("CALL_ESTABLISHED", &m));
    EXPECT_EQ(id, m.id);
}

// About a thousand contacts: baresip answers "contacts" in one frame of about 95 KB, far more
// than one read; the link takes it whole and goes on, and a ringing call is answered.
TEST(BaresipPhoneBook, AThousandContactsComeWholeAndTheLinkGoesOn)
{
    CBaresipPeer desk, far;
    CBaresipClient farControl;
    ASSERT_TRUE(far.Start("far", BaresipPortsFor(1))) << far.Log();
    ASSERT_TRUE(farControl.Connect(far.Ports().ctrl));
    std::vector<std::string> book;
    for (int i = 0; i < 1000; ++i)
        book.push_back("\"Contact " + std::to_string(i) + "\" <sip:contact" + std::to_string(i) + "@127.0.0.1:9>");
    ASSERT_TRUE(desk.Start("desk", BaresipPortsFor(0), book)) << desk.Log();
    LinkRecorder phone;
    CSipLink link(&phone);
    CSipTestConnection connection;
    ASSERT_TRUE(connection.Connect(link, desk.Ports().ctrl));
    BaresipMessage m;
    ASSERT_TRUE(farControl.Command("dial", desk.Uri(), &m));
    ASSERT_TRUE(connection.PumpUntil(link, [&] { return phone.ringing; })) << desk.Log();
    ASSERT_TRUE(link.RequestContacts(link.Now()));
    ASSERT_TRUE(connection.PumpUntil(link, [&] { return phone.contacts == 1000; })) << phone.contacts;
    EXPECT_TRUE(phone.linkUp && phone.ringing) << "the link stayed up: the call still rings";
    ASSERT_TRUE(link.Answer(link.Now()));
    ASSERT_TRUE(connection.PumpUntil(link, [&] { return !link.Calls().InProgress().empty(); })) << desk.Log();
    EXPECT_TRUE(farControl.WaitEvent("CALL_ESTABLISHED", &m));
}

}  // namespace
