// The phone event thread's loop against a scripted host: what it posts, how often it polls,
// and how it ends, the failures of its kernel objects and of its posts included.
#include <gtest/gtest.h>

#include <deque>
#include <utility>
#include <vector>

#include "AppMessages.h"
#include "EventLoop.h"
#include "PhoneDevice.h"

namespace {

// A device whose keys are queued by the test; every poll is counted.
class KeyedDevice : public CPhoneDevice {
public:
    std::deque<char> keys;
    int polls = 0;
    BOOL PollEvent() override
    {
        ++polls;
        return !keys.empty();
    }
    char GetKey() override
    {
        char k = keys.front();
        keys.pop_front();
        return k;
    }
};

class ScriptedHost : public IEventLoopHost {
public:
    KeyedDevice device;
    std::deque<LostWait> waits;      // answers of the waits in turn; then kTimedOut
    int stopAfterWaits = -1;         // ask to stop once this many waits were made
    bool postsFail = false;
    std::vector<std::pair<WPARAM, LPARAM>> posted;  // the posts that were queued
    int waitCount = 0;
    int raised = 0;

    CPhoneDevice* Device() override { return &device; }
    bool StopRequested() override { return stopAfterWaits >= 0 && waitCount >= stopAfterWaits; }
    bool PostPhoneEvent(WPARAM kind, LPARAM code) override
    {
        if (postsFail) return false;
        posted.push_back({kind, code});
        return true;
    }
    LostWait WaitDeviceLost(DWORD ms) override
    {
        EXPECT_EQ(kPollIntervalMs, ms);
        ++waitCount;
        if (waits.empty()) return LostWait::kTimedOut;
        LostWait w = waits.front();
        waits.pop_front();
        return w;
    }
    void RaiseDeviceLost() override { ++raised; }
};

TEST(EventLoop, KeysArePostedWithTheirSignAndFollowedByFiftyPollsWithoutWaiting)
{
    ScriptedHost host;
    host.device.keys = {'5', (char)0x8A};  // a digit and the answer key (above 127)
    host.stopAfterWaits = 1;
    int burst = 0;
    EXPECT_EQ(EventLoopEnd::kStopped, RunEventLoop(host, burst));
    ASSERT_EQ(2u, host.posted.size());
    EXPECT_EQ(std::make_pair((WPARAM)PHONE_EVENT_KEY, (LPARAM)'5'), host.posted[0]);
    EXPECT_EQ(std::make_pair((WPARAM)PHONE_EVENT_KEY, (LPARAM)-118), host.posted[1]) << "0x8A widened with its sign";
    // The second key came in the first burst and started a new one: 1 + 1 + 50 polls, then
    // the first wait.
    EXPECT_EQ(1, host.waitCount);
    EXPECT_EQ(2 + kPollBurst, host.device.polls);
    EXPECT_EQ(0, burst);
}

TEST(EventLoop, AnIdleDeviceIsPolledOncePerWait)
{
    ScriptedHost host;
    host.stopAfterWaits = 4;
    int burst = 0;
    EXPECT_EQ(EventLoopEnd::kStopped, RunEventLoop(host, burst));
    EXPECT_EQ(4, host.waitCount);
    EXPECT_EQ(4, host.device.polls);
    EXPECT_TRUE(host.posted.empty());
}

TEST(EventLoop, TheLossIsPostedOnceAndEndsTheLoop)
{
    ScriptedHost host;
    host.waits = {LostWait::kTimedOut, LostWait::kSignalled};
    int burst = 0;
    EXPECT_EQ(EventLoopEnd::kDeviceLost, RunEventLoop(host, burst));
    ASSERT_EQ(1u, host.posted.size());
    EXPECT_EQ(std::make_pair((WPARAM)PHONE_EVENT_LOST, (LPARAM)0), host.posted[0]);
    EXPECT_EQ(0, host.raised) << "the loss was handed on: nobody else may consume it";
}

TEST(EventLoop, ALossThatCannotBePostedIsRaisedAgainForTheTeardownTimer)
{
    ScriptedHost host;
    host.waits = {LostWait::kSignalled};
    host.postsFail = true;
    int burst = 0;
    EXPECT_EQ(EventLoopEnd::kLostNotPosted, RunEventLoop(host, burst));
    EXPECT_EQ(1, host.raised);
}

TEST(EventLoop, AWaitThatFailsEndsTheLoopInsteadOfSpinning)
{
    ScriptedHost host;
    for (int i = 0; i < 1000; ++i) host.waits.push_back(LostWait::kFailed);
    host.stopAfterWaits = 1000;  // without the fix the loop polls on until this stop
    int burst = 0;
    EXPECT_EQ(EventLoopEnd::kWaitFailed, RunEventLoop(host, burst));
    EXPECT_EQ(1, host.waitCount);
    EXPECT_EQ(1, host.device.polls);
}

}  // namespace
