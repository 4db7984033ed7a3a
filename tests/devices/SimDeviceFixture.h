// Device tests against the in-process hardware simulator: every driver call is recorded and
// answered by the simulator, pauses are recorded instead of slept, registers are read back
// through the simulator's own commands.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DeviceTestSupport.h"
#include "SimClock.h"
#include "SimInProcess.h"
#include "VnIpApi.h"

// A register as the simulator shows it ("chip", "direct" or "indirect").
inline unsigned Reg(const std::string& space, int n)
{
    return (unsigned)std::stoul(SimCommand("reg " + space + " " + std::to_string(n)), nullptr, 16);
}

class SimDeviceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        FakeDriver::Get().Reset();
        FakeDriver::Get().forward = &SimVnIpSysCall;  // record every call, the simulator answers
        SimReset();
        SleepRecorder::Install();
        // The simulated parts' time passes only when the code under test waits (or a test
        // says so), so that timing is exact and no test sleeps.
        vnsim::SimClock::SetManual(true);
        VnSetSleepHook(&SleepAndAdvance);
        VnSetTickHook(&SimNowMs);
    }
    void TearDown() override
    {
        VnSetTickHook(nullptr);
        SleepRecorder::Remove();
        vnsim::SimClock::SetManual(false);
        DrvUnbind();
    }
    static void SleepAndAdvance(unsigned ms)
    {
        vnsim::SimClock::AdvanceMs(ms);
        SleepRecorder::Hook(ms);
    }
    static uint64_t SimNowMs() { return vnsim::SimClock::NowUs() / 1000; }
    // Time passing without the program doing anything.
    static void Elapse(unsigned ms) { vnsim::SimClock::AdvanceMs(ms); }
    void Plug(const char* pid)
    {
        ASSERT_TRUE(SimCommandOk(std::string("plug ") + pid));
        DWORD product = 0;
        ASSERT_TRUE(DrvOpen(&product));
    }
    std::vector<FakeCall> Calls() { return FakeDriver::Get().Calls(); }
    void ClearCalls() { FakeDriver::Get().ClearCalls(); }
};
