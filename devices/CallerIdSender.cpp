#include "CallerIdSender.h"

#include <chrono>

#include "SlicRegisters.h"
#include "Sleep.h"
#include "Vn440Phone.h"
#include "VnIpApi.h"

namespace {

bool Cancelled(const std::atomic<bool>* cancel) { return cancel && cancel->load(); }

// Waits for oscillator 1's timer to end the bit on the line and clears its interrupt.
CallerIdOutcome AwaitBitEnd(CReentrantLock& lock, const std::atomic<bool>* cancel)
{
    for (unsigned polls = 0;; ++polls) {
        if (Cancelled(cancel)) return CallerIdOutcome::Cancelled;
        if (polls == kCallerIdMaxPolls) return CallerIdOutcome::Failed;
        {
            CLockGuard guard(lock);
            const BYTE status = DrvReadDirect(SLIC_INT_STATUS_1);
            if (status & SLIC_INT1_OSC1_ACTIVE) {
                if (!DrvWriteDirect(SLIC_INT_STATUS_1, SLIC_INT1_OSC1_ACTIVE)) return CallerIdOutcome::Failed;
                return CallerIdOutcome::Sent;
            }
        }
        VnSpinUs(kCallerIdPollUs);
    }
}

}  // namespace

CallerIdOutcome SendCallerIdOnSlic(CReentrantLock& lock, const std::vector<bool>& bits, const CallerIdModem& modem,
                                   const std::atomic<bool>* cancel, unsigned* slowestUs)
{
    using Clock = std::chrono::steady_clock;
    if (slowestUs) *slowestUs = 0;
    if (bits.empty()) return CallerIdOutcome::Sent;
    BYTE enabled = 0;
    CallerIdOutcome outcome = CallerIdOutcome::Sent;
    {
        CLockGuard guard(lock);
        if (DrvReadDirect(SLIC_LOOP_STATUS) & SLIC_LOOP_CLOSED) return CallerIdOutcome::Lifted;
        WORD spaceCoef = 0, spaceAmplitude = 0, markCoef = 0, markAmplitude = 0;
        Vn440OscillatorFor(modem.spaceHz, &spaceCoef, &spaceAmplitude);
        Vn440OscillatorFor(modem.markHz, &markCoef, &markAmplitude);
        DrvWriteIndirect(SLIC_IND_FSK_SPACE_AMPLITUDE, spaceAmplitude);
        DrvWriteIndirect(SLIC_IND_FSK_SPACE, spaceCoef);
        DrvWriteIndirect(SLIC_IND_FSK_MARK_AMPLITUDE, markAmplitude);
        DrvWriteIndirect(SLIC_IND_FSK_MARK, markCoef);
        // The inactive timer times the first bit, the active timer every bit after it.
        const WORD counts = static_cast<WORD>(SLIC_FSK_TIMER_HZ / (modem.baud ? modem.baud : 1200));
        const BYTE countsLo = static_cast<BYTE>(counts & 0xFF), countsHi = static_cast<BYTE>(counts >> 8);
        DrvWriteDirect(SLIC_OSC1_ON_LO, countsLo);
        DrvWriteDirect(SLIC_OSC1_ON_HI, countsHi);
        DrvWriteDirect(SLIC_OSC1_OFF_LO, countsLo);
        DrvWriteDirect(SLIC_OSC1_OFF_HI, countsHi);
        enabled = DrvReadDirect(SLIC_INT_ENABLE_1);
        DrvWriteDirect(SLIC_INT_ENABLE_1, static_cast<BYTE>(enabled | SLIC_INT1_OSC1_ACTIVE));
        DrvWriteDirect(SLIC_INT_STATUS_1, SLIC_INT1_OSC1_ACTIVE);
        DrvWriteDirect(SLIC_FSK_DATA, bits[0] ? 1 : 0);
        // A part that takes no control write still gets its interrupt enable back below.
        if (!DrvWriteDirect(SLIC_OSC1_CONTROL, SLIC_OSC_FSK)) outcome = CallerIdOutcome::Failed;
    }

    Clock::time_point last = Clock::now();
    // The part's timer ends bit n-1 at the end of bit 0 plus n-1 bits: each interrupt's lateness
    // against that clock, relative to the interrupt seen soonest.
    const double bitUs = 1e6 / (modem.baud ? modem.baud : 1200);
    Clock::time_point firstEnd{};
    double soonestUs = 0, latestUs = 0;
    for (size_t next = 1; next <= bits.size() && outcome == CallerIdOutcome::Sent; ++next) {
        // The next bit waits in the data register while the one before is on the line.
        if (next < bits.size()) {
            CLockGuard guard(lock);
            if (!DrvWriteDirect(SLIC_FSK_DATA, bits[next] ? 1 : 0)) outcome = CallerIdOutcome::Failed;
        }
        if (outcome == CallerIdOutcome::Sent) outcome = AwaitBitEnd(lock, cancel);
        const Clock::time_point now = Clock::now();
        const auto us = std::chrono::duration_cast<std::chrono::microseconds>(now - last).count();
        if (slowestUs && us > static_cast<long long>(*slowestUs)) *slowestUs = static_cast<unsigned>(us);
        last = now;
        if (outcome == CallerIdOutcome::Sent) {
            if (next == 1) firstEnd = now;
            const double late = std::chrono::duration<double, std::micro>(now - firstEnd).count() - (next - 1) * bitUs;
            if (late < soonestUs) soonestUs = late;
            if (late > latestUs) latestUs = late;
            const double drift = bitUs + (latestUs - soonestUs);
            if (slowestUs && drift > *slowestUs) *slowestUs = static_cast<unsigned>(drift);
        }
        // A byte's worth of bits at a time, the telephone is asked whether it is still down.
        if (outcome == CallerIdOutcome::Sent && next % 10 == 0) {
            CLockGuard guard(lock);
            if (DrvReadDirect(SLIC_LOOP_STATUS) & SLIC_LOOP_CLOSED) outcome = CallerIdOutcome::Lifted;
        }
    }

    CLockGuard guard(lock);
    DrvWriteDirect(SLIC_OSC1_CONTROL, 0x00);
    DrvWriteDirect(SLIC_INT_ENABLE_1, enabled);
    DrvWriteDirect(SLIC_INT_STATUS_1, SLIC_INT1_OSC1_ACTIVE);
    return outcome;
}
