#include "DeadlineTimer.h"

void CDeadlineTimer::Arm(uint64_t deadlineMs, uint64_t nowMs)
{
    if (deadlineMs == 0) {
        Stop();
        return;
    }
    if (deadlineMs == m_armedFor) return;
    const uint64_t wait = deadlineMs > nowMs ? deadlineMs - nowMs : 0;
    // A deadline beyond what a timer can wait is set again when the timer fires.
    const UINT ms = wait < USER_TIMER_MINIMUM ? USER_TIMER_MINIMUM : wait > USER_TIMER_MAXIMUM ? USER_TIMER_MAXIMUM : static_cast<UINT>(wait);
    if (::SetTimer(m_window, m_id, ms, nullptr)) m_armedFor = deadlineMs;
}

void CDeadlineTimer::Stop()
{
    if (m_armedFor == 0) return;
    ::KillTimer(m_window, m_id);
    m_armedFor = 0;
}
