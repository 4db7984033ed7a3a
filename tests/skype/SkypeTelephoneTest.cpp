// The Skype bridge and an ordinary telephone: the bell in the ring cadence while an incoming call
// rings, and caller ID in the bell's first silence, against a recording dialog whose device has
// a telephone, a client that answers the partner questions from inside the send, and a clock the
// test moves.
#include <gtest/gtest.h>

#include <map>

#include "SkypeFakes.h"

namespace {

const HWND kSkype = reinterpret_cast<HWND>(0x5150);

class SkypeTelephone : public ::testing::Test {
protected:
    FakeTransport transport;
    FakeHost host;
    // The client's answers about each call's partner, by call id (none: it never answers).
    std::map<std::string, std::pair<std::string, std::string>> partners;  // id -> handle, display name

    void SetUp() override
    {
        SkypeResetState();
        SkypeSetTransport(&transport);
        SkypeSetEvents(&SkypeBridgeEvents());
        SkypeSetHost(&host);
        DrvBindEntry(nullptr, RecordingEntry);
        host.telephone = true;
        ASSERT_TRUE(SkypeInitialize());
        SkypeOnAttach(reinterpret_cast<WPARAM>(kSkype), SKYPE_ATTACH_SUCCESS);
        transport.sent.clear();
        transport.duringSend = [this](const std::string& command) { Answer(command); };
    }
    void TearDown() override
    {
        transport.duringSend = nullptr;
        DrvUnbind();
        SkypeSetTransport(nullptr);
        SkypeSetEvents(nullptr);
        SkypeSetHost(nullptr);
        SkypeResetState();
    }
    void Notify(const std::string& text)
    {
        SkypeOnCopyData(reinterpret_cast<WPARAM>(kSkype), static_cast<DWORD>(text.size() + 1), text.c_str());
    }
    void Answer(const std::string& command)
    {
        const std::string get = "GET CALL ";
        if (command.compare(0, get.size(), get) != 0)
            return;
        const std::string rest = command.substr(get.size());
        const std::string id = rest.substr(0, rest.find(' '));
        const std::string property = rest.substr(rest.find(' ') + 1);
        auto it = partners.find(id);
        if (it == partners.end())
            return;
        Notify("CALL " + id + " " + property + " " +
               (property == "PARTNER_HANDLE" ? it->second.first : it->second.second));
    }
    // One step: a notice ("CALL ..."), "+<ms>" (the clock moves on and the host's deadline
    // timer fires if it is due), "lift", "down", or "gone" (the client is forgotten).
    void Step(const std::string& step)
    {
        if (step[0] == '+') {
            host.now += std::stoull(step.substr(1));
            const uint64_t due = SkypeTelephoneDeadline();
            if (due != 0 && host.now >= due)
                SkypeTelephoneTick();
        } else if (step == "lift") {
            OnPhoneKey(PHONE_KEY_OFF_HOOK);
        } else if (step == "down") {
            OnPhoneKey(PHONE_KEY_ON_HOOK);
        } else if (step == "gone") {
            SkypeForgetClient();
        } else {
            Notify(step);
        }
    }
};

std::string Joined(const std::vector<std::string>& v)
{
    std::string out;
    for (const std::string& s : v)
        out += (out.empty() ? "" : " | ") + s;
    return out;
}

// What the telephone hears and shows for each course of calls. The bell's first silence begins
// 2 s after the ring starts; its next ring 4 s later.
TEST_F(SkypeTelephone, TheBellRingsInTheCadenceAndItsFirstSilenceTellsWhoCalls)
{
    struct Row {
        const char* what;
        std::vector<std::string> steps;
        std::string log;  // what reached the telephone, in order
    };
    const std::string longName(300, 'x');
    partners["5"] = {"alice.smith", "Alice Smith"};
    partners["6"] = {"+15550100", ""};
    partners["7"] = {"bob", longName};
    // Call 9's client never says who calls.
    const Row rows[] = {
        {"a friend: the display name, the handle as the number; the next ring cancels what is left",
         {"CALL 5 STATUS RINGING", "+1999", "+1", "+4000", "+2000", "+4000"},
         "bell on | bell off | caller Alice Smith/alice.smith | cancel | bell on | bell off | cancel | bell on"},
        {"a SkypeOut caller without a display name: the number named by its handle",
         {"CALL 6 STATUS RINGING", "+2000"}, "bell on | bell off | caller +15550100/+15550100"},
        {"a display name longer than the call keeps: cut, never past its buffer",
         {"CALL 7 STATUS RINGING", "+2000"}, "bell on | bell off | caller " + longName.substr(0, 63) + "/bob"},
        {"partner never told: nothing rather than a guess", {"CALL 9 STATUS RINGING", "+2000", "+4000"},
         "bell on | bell off | cancel | bell on"},
        {"answered before the silence: the bell stops, no caller ID",
         {"CALL 5 STATUS RINGING", "+1000", "CALL 5 STATUS INPROGRESS", "+6000"}, "bell on | bell off | cancel"},
        {"answered in the silence: what is under way is cancelled",
         {"CALL 5 STATUS RINGING", "+2000", "+500", "CALL 5 STATUS INPROGRESS", "+6000"},
         "bell on | bell off | caller Alice Smith/alice.smith | cancel"},
        {"ended, refused and missed stop it alike",
         {"CALL 5 STATUS RINGING", "CALL 5 STATUS REFUSED", "CALL 6 STATUS RINGING", "+2000",
          "CALL 6 STATUS MISSED", "+6000"},
         "bell on | bell off | cancel | bell on | bell off | caller +15550100/+15550100 | cancel"},
        {"a second call that waits during a conversation: neither bell nor caller ID",
         {"CALL 5 STATUS INPROGRESS", "CALL 6 STATUS RINGING", "+2000", "+6000"}, ""},
        {"the waiting call rings once the conversation ends, with its caller",
         {"CALL 5 STATUS INPROGRESS", "CALL 6 STATUS RINGING", "CALL 5 STATUS FINISHED", "+2000"},
         "bell on | bell off | caller +15550100/+15550100"},
        {"a call placed from here ringing at the far side rings nothing",
         {"CALL 5 STATUS ROUTING", "CALL 5 STATUS RINGING", "+2000"}, ""},
        {"the handset lifted stops the bell; put down while it still rings, it rings again",
         {"CALL 5 STATUS RINGING", "lift", "+2000", "down", "+2000"},
         "bell on | bell off | cancel | bell on | bell off | caller Alice Smith/alice.smith"},
        {"the client gone (logged out, another client): bell off, caller ID cancelled",
         {"CALL 5 STATUS RINGING", "+2500", "+4000", "gone", "+6000"},
         "bell on | bell off | caller Alice Smith/alice.smith | cancel | bell on | bell off | cancel"},
        {"logged out", {"CALL 5 STATUS RINGING", "CONNSTATUS LOGGEDOUT", "+6000"}, "bell on | bell off | cancel"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        SkypeResetState();
        SkypeLink.apiWindow = kSkype;
        SkypeLink.linkUp = 1;
        host.telephoneLog.clear();
        for (const std::string& step : r.steps)
            Step(step);
        EXPECT_EQ(r.log, Joined(host.telephoneLog));
        // Nothing rings any more: no deadline is left to wake the host.
        Step("gone");
        EXPECT_EQ(0u, SkypeTelephoneDeadline());
    }
}

// The questions about who calls go once per ringing call, and only to a telephone: a keypad
// handset hears the buzzer alone, as it always did, and Skype is asked nothing more.
TEST_F(SkypeTelephone, OnlyATelephoneAsksWhoCallsAndOnlyOnce)
{
    Notify("CALL 5 STATUS RINGING");
    Notify("CALL 5 STATUS RINGING");
    EXPECT_EQ((std::vector<std::string>{"GET CALL 5 PARTNER_HANDLE", "GET CALL 5 PARTNER_DISPNAME"}),
              transport.Commands());
    Notify("CALL 5 STATUS FINISHED");

    host.telephone = false;
    host.telephoneLog.clear();
    transport.sent.clear();
    DriverLog().clear();
    Notify("CALL 6 STATUS RINGING");
    Step("+2000");
    Step("+4000");
    EXPECT_TRUE(transport.Commands().empty());
    EXPECT_TRUE(host.telephoneLog.empty());
    EXPECT_EQ(0u, SkypeTelephoneDeadline());
    EXPECT_EQ((std::vector<DriverEvent>{RegW(0x18, 0x10), RegW(0x1A, 9)}), DriverLog());  // the buzzer, as before

    // A telephone attached while the call rings: asked then, and its bell rings.
    host.telephone = true;
    SkypePhoneAttached();
    EXPECT_EQ((std::vector<std::string>{"GET CALL 6 PARTNER_HANDLE", "GET CALL 6 PARTNER_DISPNAME"}),
              transport.Commands());
    EXPECT_EQ("bell on", Joined(host.telephoneLog));
}

}  // namespace
