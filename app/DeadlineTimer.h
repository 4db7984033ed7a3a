// A client's deadline timer on the main dialog (TIMER_CLIENT_DEADLINE): set for the next
// deadline, killed when none is due. A client arms it after everything it hears (a Skype friend
// search hears two hundred replies), and under Wine every SetTimer and KillTimer is a round trip
// to the wineserver (some 50 us on a busy machine): so a timer already set for the same deadline
// is left as it is, and one that is not set is not killed. User-interface thread only.
#pragma once

#include <cstdint>

#include <windows.h>

class CDeadlineTimer {
public:
    CDeadlineTimer(HWND window, UINT_PTR id) : m_window(window), m_id(id) {}
    ~CDeadlineTimer() { Stop(); }
    CDeadlineTimer(const CDeadlineTimer&) = delete;
    CDeadlineTimer& operator=(const CDeadlineTimer&) = delete;

    // Due at deadlineMs on GetTickCount64's clock (0: nothing due); nowMs is that clock now.
    void Arm(uint64_t deadlineMs, uint64_t nowMs);
    void Stop();
    // The dialog killed the timer as its WM_TIMER came (it kills every timer it is told of).
    void Fired() { m_armedFor = 0; }

private:
    HWND m_window;
    UINT_PTR m_id;
    uint64_t m_armedFor = 0;  // the deadline the timer is set for; 0: not set
};
