#include "SimClock.h"

#include <atomic>
#include <chrono>

#ifdef _WIN32
#include <windows.h>
#endif

namespace vnsim {

namespace {
std::atomic<bool> g_manual{false};
std::atomic<uint64_t> g_manualUs{0};

#ifdef _WIN32
// The performance counter: every process of the machine reads the same count, so a program
// outside the simulator can set its own measures against the moments of the parts.
uint64_t RealUs()
{
    LARGE_INTEGER frequency, count;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&count);
    const uint64_t f = static_cast<uint64_t>(frequency.QuadPart), c = static_cast<uint64_t>(count.QuadPart);
    return c / f * 1000000 + c % f * 1000000 / f;
}
#else
uint64_t RealUs()
{
    using namespace std::chrono;
    return static_cast<uint64_t>(duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count());
}
#endif
}  // namespace

uint64_t SimClock::NowUs() { return g_manual.load() ? g_manualUs.load() : RealUs(); }

void SimClock::SetManual(bool manual)
{
    // The hand-moved clock starts where real time is, so time never runs backwards for a part.
    if (manual && !g_manual.load()) g_manualUs.store(RealUs());
    g_manual.store(manual);
}

void SimClock::AdvanceUs(uint64_t us) { g_manualUs.fetch_add(us); }

}  // namespace vnsim
