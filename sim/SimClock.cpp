#include "SimClock.h"

#include <atomic>
#include <chrono>

namespace vnsim {

namespace {
std::atomic<bool> g_manual{false};
std::atomic<uint64_t> g_manualUs{0};

uint64_t RealUs()
{
    using namespace std::chrono;
    return static_cast<uint64_t>(duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count());
}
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
