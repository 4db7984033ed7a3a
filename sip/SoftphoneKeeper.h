// When the program starts the softphone it runs itself (baresip) again, window-free: every run
// that ends without having stayed up makes the pause before the next start longer (1 s, 2 s,
// 4 s, ... up to a minute), so that a program that ends at once every time (a wrong path, a
// broken install) costs a start a minute, not a busy loop; a run that stayed linked a minute
// starts the count again. A run that gives no control link in time, from its start or from the
// loss of its link, is to be ended by the owner and counts as ended.
//
// Who owns what: the owner (the SIP client) starts and ends the process, tells the keeper what
// happened and asks it what is due; the keeper only keeps the times.
#pragma once

#include <cstdint>

class CSoftphoneKeeper {
public:
    static constexpr uint64_t kFirstPauseMs = 1000;
    static constexpr uint64_t kMaxPauseMs = 60000;
    // From a start, or the loss of the link, to a link: baresip opens its socket in about a second.
    static constexpr uint64_t kAnswerWithinMs = 15000;
    // Linked this long, a run counts as kept: the next pause is the first one again.
    static constexpr uint64_t kSteadyMs = 60000;
    // Runs in a row that never linked before the tip says the program does not start.
    static constexpr unsigned kSilentRunsTold = 3;

    // The pause after `failures` runs in a row that did not stay (0: none).
    static uint64_t PauseAfter(unsigned failures);

    // Not running, and the pause after the last run is over.
    bool StartDue(uint64_t nowMs) const { return !m_running && nowMs >= m_nextStart; }
    void Started(uint64_t nowMs);
    // The program could not be started at all: a run that ended at once.
    void StartFailed(uint64_t nowMs);
    void Linked(uint64_t nowMs);
    void Unlinked(uint64_t nowMs);
    // The run is over: its process ended, or the owner ended it.
    void Ended(uint64_t nowMs);
    // Running without a link for kAnswerWithinMs: the owner ends it and says Ended.
    bool Unanswering(uint64_t nowMs) const;

    bool Running() const { return m_running; }
    bool LinkedNow() const { return m_running && m_linkedAt != 0; }
    // This run has linked at least once: a control socket refused now means the program is gone.
    bool LinkedThisRun() const { return m_running && m_everLinked; }
    uint64_t NextStart() const { return m_nextStart; }
    unsigned Failures() const { return m_failures; }
    // The last kSilentRunsTold runs never gave a link.
    bool NeverAnswers() const { return m_silentRuns >= kSilentRunsTold; }

private:
    bool m_running = false;
    uint64_t m_linkedAt = 0;    // 0: not linked now
    uint64_t m_waitingSince = 0;  // the start, or the loss of the link
    bool m_everLinked = false;  // in this run
    uint64_t m_nextStart = 0;
    unsigned m_failures = 0;
    unsigned m_silentRuns = 0;
};
