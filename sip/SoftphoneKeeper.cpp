#include "SoftphoneKeeper.h"

uint64_t CSoftphoneKeeper::PauseAfter(unsigned failures)
{
    if (failures == 0) return 0;
    uint64_t pause = kFirstPauseMs;
    for (unsigned i = 1; i < failures && pause < kMaxPauseMs; ++i) pause *= 2;
    return pause < kMaxPauseMs ? pause : kMaxPauseMs;
}

void CSoftphoneKeeper::Started(uint64_t nowMs)
{
    m_running = true;
    m_waitingSince = nowMs;
    m_linkedAt = 0;
    m_everLinked = false;
}

void CSoftphoneKeeper::StartFailed(uint64_t nowMs)
{
    Started(nowMs);
    Ended(nowMs);
}

void CSoftphoneKeeper::Linked(uint64_t nowMs)
{
    if (!m_running || m_linkedAt != 0) return;
    m_linkedAt = nowMs;
    m_everLinked = true;
    m_silentRuns = 0;
}

void CSoftphoneKeeper::Unlinked(uint64_t nowMs)
{
    if (!m_running || m_linkedAt == 0) return;
    // A link kept a minute makes the run a kept one even if it ends after this.
    if (nowMs - m_linkedAt >= kSteadyMs) m_failures = 0;
    m_linkedAt = 0;
    m_waitingSince = nowMs;
}

void CSoftphoneKeeper::Ended(uint64_t nowMs)
{
    if (!m_running) return;
    if (m_linkedAt != 0 && nowMs - m_linkedAt >= kSteadyMs) m_failures = 0;
    if (!m_everLinked) ++m_silentRuns;
    ++m_failures;
    m_running = false;
    m_linkedAt = 0;
    m_nextStart = nowMs + PauseAfter(m_failures);
}

bool CSoftphoneKeeper::Unanswering(uint64_t nowMs) const
{
    return m_running && m_linkedAt == 0 && nowMs - m_waitingSince >= kAnswerWithinMs;
}
