#include "Sleep.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace {
std::atomic<VnSleepHook> g_sleepHook{nullptr};
std::atomic<VnTickHook> g_tickHook{nullptr};
std::atomic<VnSpinHook> g_spinHook{nullptr};

// Tells the processor that this is a wait loop (the pause instruction), not the scheduler.
inline void SpinPause()
{
#if defined(__i386__) || defined(__x86_64__)
    __builtin_ia32_pause();
#endif
}
}  // namespace

void VnSetSleepHook(VnSleepHook hook) { g_sleepHook.store(hook); }

void VnSleep(unsigned milliseconds)
{
    if (VnSleepHook hook = g_sleepHook.load()) {
        hook(milliseconds);
        return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

void VnSetTickHook(VnTickHook hook) { g_tickHook.store(hook); }

uint64_t VnTickMs()
{
    if (VnTickHook hook = g_tickHook.load()) return hook();
    using namespace std::chrono;
    return (uint64_t)duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void VnSetSpinHook(VnSpinHook hook) { g_spinHook.store(hook); }

void VnSpinUs(unsigned microseconds)
{
    if (VnSpinHook hook = g_spinHook.load()) {
        hook(microseconds);
        return;
    }
    using namespace std::chrono;
    const auto until = steady_clock::now() + std::chrono::microseconds(microseconds);
    while (steady_clock::now() < until) SpinPause();
}
