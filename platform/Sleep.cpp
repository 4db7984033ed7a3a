#include "Sleep.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace {
std::atomic<VnSleepHook> g_sleepHook{nullptr};
}

void VnSetSleepHook(VnSleepHook hook) { g_sleepHook.store(hook); }

void VnSleep(unsigned milliseconds)
{
    if (VnSleepHook hook = g_sleepHook.load()) {
        hook(milliseconds);
        return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

uint64_t VnTickMs()
{
    using namespace std::chrono;
    return (uint64_t)duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}
