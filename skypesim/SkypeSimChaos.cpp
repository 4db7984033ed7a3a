// The chaos stream: a seeded random mix of everything the real client does unasked, for soak
// tests. Call life cycles go through the same acts as the control commands, so the stand-in's
// own call states stay the truth a test can compare the program with at the end.
#include <string>
#include <vector>

#include "SkypeSimCore.h"

namespace skypesim {

namespace {

// Names: friends, strangers, UTF-8 and protocol words.
const char* const kStrangers[] = {"zo\xC3\xAB", "j\xC3\xBCrgen.k", "\xE5\x90\x8D\xE5\x89\x8D", "live:caller_7", "echo123"};
// Mood words: the protocol's own words among ordinary ones.
const char* const kMoodWords[] = {"CALL", "MISSED", "STATUS", "RINGING", "INPROGRESS", "FINISHED", "USER", "1001",
                                  "ONLINE", "caf\xC3\xA9", "\xE2\x98\x8E", "at", "lunch", "back", "soon", ","};
const char* const kCallProperties[] = {"SEEN TRUE", "VIDEO_STATUS VIDEO_NONE", "CONF_ID 0", "FAILUREREASON 1",
                                       "VAA_INPUT_STATUS FALSE", "SUBJECT "};
const char* const kPresence[] = {"ONLINE", "OFFLINE", "AWAY", "DND", "NA", "SKYPEME", "INVISIBLE"};
const size_t kMaxLiveCalls = 4;

template <size_t N>
const char* Pick(std::mt19937& r, const char* const (&table)[N]) { return table[r() % N]; }

}  // namespace

bool CSkypeSimCore::ChaosStep()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_chaos.left == 0)
        return false;
    const uint64_t before = m_notices;
    const bool realistic = m_realistic;
    m_realistic = true;  // the stream chatters as the real client does
    ChaosEvent(m_chaos);
    m_realistic = realistic;
    const uint64_t raised = m_notices - before;
    m_chaos.left -= raised < m_chaos.left ? raised : m_chaos.left;
    return true;
}

void CSkypeSimCore::ChaosEvent(Chaos& chaos)
{
    std::mt19937& r = chaos.random;
    std::vector<Call*> live, calls;
    for (Call& c : m_calls) {
        calls.push_back(&c);
        if (!IsFinalStatus(c.status))
            live.push_back(&c);
    }
    auto anyName = [&]() -> std::string {
        if (!m_friends.empty() && r() % 2)
            return m_friends[r() % m_friends.size()].name;
        return Pick(r, kStrangers);
    };
    // A live call the act applies to, tried in random order; false when none does.
    auto actOnSome = [&](const std::string& act) {
        for (size_t tries = 0; tries < live.size(); ++tries)
            if (CallAct(act, *live[(r() + tries) % live.size()]).empty())
                return true;
        return false;
    };

    switch (r() % 13) {
    case 0:  // a call comes in
        if (live.size() < kMaxLiveCalls) {
            int id = NewCall(anyName(), true);
            SetStatus(*FindCall(id), "RINGING");
            return;
        }
        break;
    case 1:  // the user places a call in the client's own window
        if (live.size() < kMaxLiveCalls) {
            PlaceCall(anyName());
            return;
        }
        break;
    case 2:
        if (actOnSome("answer")) return;
        break;
    case 3:
        if (actOnSome("pickup")) return;
        break;
    case 4:
        if (actOnSome("hangup")) return;
        break;
    case 5: {
        static const char* const kEnds[] = {"busy", "refuse", "cancel"};
        if (actOnSome(Pick(r, kEnds))) return;
        break;
    }
    case 6:
        if (actOnSome("fail")) return;
        break;
    case 7:
        if (actOnSome(r() % 2 ? "hold" : "resume")) return;
        break;
    case 8:
        for (Call* c : live) {
            if (c->status == "INPROGRESS") {
                Notify("CALL " + std::to_string(c->id) + " DURATION " + std::to_string(++c->seconds));
                return;
            }
        }
        break;
    case 9:
        if (!m_friends.empty() && r() % 2) {
            Friend& f = m_friends[r() % m_friends.size()];
            f.status = Pick(r, kPresence);
            Notify("USER " + f.name + " ONLINESTATUS " + f.status);
        } else {
            Notify(std::string("USER ") + Pick(r, kStrangers) + " ONLINESTATUS " + Pick(r, kPresence));
        }
        return;
    case 10: {
        std::string mood;
        for (unsigned n = 1 + r() % 8; n > 0; --n)
            mood += std::string(mood.empty() ? "" : " ") + Pick(r, kMoodWords);
        Notify("USER " + anyName() + " MOOD_TEXT " + mood);
        return;
    }
    case 11:
        if (!calls.empty()) {
            Call& c = *calls[r() % calls.size()];
            Notify("CALL " + std::to_string(c.id) + " " + Pick(r, kCallProperties));
            return;
        }
        break;
    default:
        break;
    }
    // Nothing else applied: presence chatter of the user's own client.
    if (r() % 2) {
        Notify("CONNSTATUS CONNECTING");
        Notify("CONNSTATUS " + m_connStatus);
    } else {
        Notify(std::string("USERSTATUS ") + (r() % 2 ? "ONLINE" : "AWAY"));
    }
}

}  // namespace skypesim
