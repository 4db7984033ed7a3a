// The call table from baresip's call events: which call rings, which the keys act on, and that
// one call's event never changes another's.
#include <gtest/gtest.h>

#include "SipCalls.h"

namespace {

BaresipMessage Event(const char* type, const char* id, const char* direction = "")
{
    BaresipMessage m;
    m.kind = BaresipKind::Event;
    m.eventClass = "call";
    m.type = type;
    m.id = id;
    m.direction = direction;
    return m;
}

TEST(SipCalls, TheKeysActOnTheRightCallOfSeveral)
{
    const struct {
        const char* name;
        std::vector<BaresipMessage> events;
        bool ringing;
        const char* toAnswer;
        const char* toEnd;
        const char* inProgress;
    } rows[] = {
        {"none", {}, false, "", "", ""},
        {"one rings", {Event("CALL_INCOMING", "a", "incoming")}, true, "a", "a", ""},
        {"two ring: the last", {Event("CALL_INCOMING", "a"), Event("CALL_INCOMING", "b")}, true, "b", "b", ""},
        {"the last closes on the far side: the first still rings",
         {Event("CALL_INCOMING", "a"), Event("CALL_INCOMING", "b"), Event("CALL_CLOSED", "b")}, true, "a", "a", ""},
        {"answered", {Event("CALL_INCOMING", "a"), Event("CALL_ESTABLISHED", "a")}, false, "", "a", "a"},
        {"a second rings during a call",
         {Event("CALL_INCOMING", "a"), Event("CALL_ESTABLISHED", "a"), Event("CALL_INCOMING", "b")}, true, "b", "b", "a"},
        {"placed from here: the far side's ringing is not ours",
         {Event("CALL_RINGING", "o", "outgoing"), Event("CALL_PROGRESS", "o", "outgoing")}, false, "", "o", ""},
        {"placed and answered", {Event("CALL_RINGING", "o", "outgoing"), Event("CALL_ESTABLISHED", "o")}, false, "", "o", "o"},
        {"progress on an answered call changes nothing",
         {Event("CALL_ESTABLISHED", "a"), Event("CALL_INCOMING", "b"), Event("CALL_PROGRESS", "a")}, true, "b", "b", "a"},
        {"tones and statistics change nothing",
         {Event("CALL_INCOMING", "a"), Event("CALL_DTMF_START", "a"), Event("CALL_RTCP", "a")}, true, "a", "a", ""},
        {"a second call answered: the first is on hold",
         {Event("CALL_INCOMING", "a"), Event("CALL_ESTABLISHED", "a"), Event("CALL_INCOMING", "b"),
          Event("CALL_ESTABLISHED", "b")}, false, "", "b", "b"},
        {"the second ends: baresip takes the first back",
         {Event("CALL_INCOMING", "a"), Event("CALL_ESTABLISHED", "a"), Event("CALL_INCOMING", "b"),
          Event("CALL_ESTABLISHED", "b"), Event("CALL_CLOSED", "b")}, false, "", "a", "a"},
        {"closed", {Event("CALL_INCOMING", "a"), Event("CALL_ESTABLISHED", "a"), Event("CALL_CLOSED", "a")}, false, "", "", ""},
        {"closing a call never seen", {Event("CALL_INCOMING", "a"), Event("CALL_CLOSED", "zz")}, true, "a", "a", ""},
    };
    for (const auto& row : rows) {
        CSipCalls calls;
        for (const BaresipMessage& e : row.events) calls.OnEvent(e);
        EXPECT_EQ(row.ringing, calls.AnyRinging()) << row.name;
        EXPECT_EQ(row.toAnswer, calls.ToAnswer()) << row.name;
        EXPECT_EQ(row.toEnd, calls.ToEnd()) << row.name;
        EXPECT_EQ(row.inProgress, calls.InProgress()) << row.name;
    }
}

TEST(SipCalls, OtherEventsAndAFullTableAreSafe)
{
    CSipCalls calls;
    BaresipMessage registered = Event("REGISTER_OK", "a");
    registered.eventClass = "register";
    calls.OnEvent(registered);
    calls.OnEvent(Event("CALL_INCOMING", ""));  // no Call-ID: nothing to keep it by
    BaresipMessage response = Event("CALL_INCOMING", "r");
    response.kind = BaresipKind::Response;
    calls.OnEvent(response);
    EXPECT_TRUE(calls.Calls().empty());

    // A full table makes room from the least recent call that does not ring.
    calls.OnEvent(Event("CALL_INCOMING", "ringing"));
    for (int i = 0; i < 10; ++i) calls.OnEvent(Event("CALL_ESTABLISHED", std::to_string(i).c_str()));
    EXPECT_EQ(CSipCalls::kMaxCalls, calls.Calls().size());
    EXPECT_EQ("ringing", calls.ToAnswer());
    EXPECT_EQ("9", calls.InProgress());
    calls.Clear();
    EXPECT_FALSE(calls.AnyRinging());
    EXPECT_EQ("", calls.ToEnd());
}

}  // namespace
