// When the softphone the program runs itself is started again.
#include <gtest/gtest.h>

#include <string>

#include "SoftphoneKeeper.h"

namespace {

TEST(SoftphoneKeeper, ThePauseGrowsToAMinute)
{
    const struct {
        unsigned failures;
        uint64_t pauseMs;
    } rows[] = {{0, 0}, {1, 1000}, {2, 2000}, {3, 4000}, {6, 32000}, {7, 60000}, {8, 60000}, {1000, 60000}, {~0u, 60000}};
    for (const auto& row : rows) EXPECT_EQ(row.pauseMs, CSoftphoneKeeper::PauseAfter(row.failures)) << row.failures;
}

// Each row is a life of the keeper: events at times ("s" started, "f" start failed, "l" linked,
// "u" unlinked, "e" ended), then when the next start is due and what the tip would tell.
TEST(SoftphoneKeeper, RunsThatDoNotStayWaitLonger)
{
    const struct {
        const char* what;
        const char* events;  // "<event><ms> ..."
        uint64_t nextStart;
        bool neverAnswers;
    } rows[] = {
        {"the first start is due at once", "", 0, false},
        {"ended at once: 1 s", "s0 e100", 1100, false},
        {"ended at once three times: 1, 2, 4 s, and told", "s0 e100 s1100 e1200 s3200 e3300", 7300, true},
        {"a wrong path: a minute at most between tries", "f0 f1000 f3000 f7000 f15000 f31000 f63000 f123000", 183000,
         true},
        {"linked a while and lost: still counted", "s0 l900 e30000 s31000 l31900 e40000", 42000, false},
        {"linked a minute: starts the count again", "f0 f1000 s3000 l3900 e70000", 71000, false},
        {"a link kept a minute, lost, then ended", "s0 l900 u61000 e62000", 63000, false},
        {"one run linking stops the tip", "f0 f1000 f3000 s7000 l8000 e9000", 9000 + 8000, false},
    };
    for (const auto& row : rows) {
        CSoftphoneKeeper keeper;
        const std::string events = row.events;
        for (size_t at = 0; at < events.size();) {
            const char kind = events[at];
            size_t end = events.find(' ', at);
            if (end == std::string::npos) end = events.size();
            const uint64_t ms = std::stoull(events.substr(at + 1, end - at - 1));
            if (kind == 's' || kind == 'f') EXPECT_TRUE(keeper.StartDue(ms)) << row.what << ": start at " << ms;
            switch (kind) {
            case 's': keeper.Started(ms); break;
            case 'f': keeper.StartFailed(ms); break;
            case 'l': keeper.Linked(ms); break;
            case 'u': keeper.Unlinked(ms); break;
            case 'e': keeper.Ended(ms); break;
            default: FAIL() << row.what;
            }
            at = end + 1;
        }
        EXPECT_EQ(row.nextStart, keeper.NextStart()) << row.what;
        if (row.nextStart > 0) EXPECT_FALSE(keeper.StartDue(row.nextStart - 1)) << row.what;
        EXPECT_TRUE(keeper.StartDue(row.nextStart)) << row.what;
        EXPECT_EQ(row.neverAnswers, keeper.NeverAnswers()) << row.what;
    }
}

TEST(SoftphoneKeeper, ARunWithoutALinkInTimeIsToBeEnded)
{
    CSoftphoneKeeper keeper;
    keeper.Started(1000);
    EXPECT_FALSE(keeper.Unanswering(1000 + CSoftphoneKeeper::kAnswerWithinMs - 1));
    EXPECT_TRUE(keeper.Unanswering(1000 + CSoftphoneKeeper::kAnswerWithinMs));
    keeper.Linked(2000);
    EXPECT_FALSE(keeper.Unanswering(100000)) << "linked";
    keeper.Unlinked(100000);
    EXPECT_FALSE(keeper.Unanswering(100000 + CSoftphoneKeeper::kAnswerWithinMs - 1)) << "counted from the loss";
    EXPECT_TRUE(keeper.Unanswering(100000 + CSoftphoneKeeper::kAnswerWithinMs));
    keeper.Ended(120000);
    EXPECT_FALSE(keeper.Unanswering(200000)) << "not running";
    EXPECT_FALSE(keeper.StartDue(120000));
    EXPECT_TRUE(keeper.StartDue(121000)) << "the link had stayed a minute: the first pause again";
}

}  // namespace
