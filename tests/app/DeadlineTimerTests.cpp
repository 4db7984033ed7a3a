// The clients' deadline timer is set exactly while a deadline is due, and a timer the dialog
// killed as it fired is set again even for the deadline it had. Whether the window has the timer
// is asked of KillTimer (false: no such timer), which also kills it as the dialog does when its
// WM_TIMER comes: no test waits for a timer to fire.
#include <gtest/gtest.h>

#include "DeadlineTimer.h"

namespace {

const UINT_PTR kId = 101;

bool TimerSetAndKilled(HWND window) { return ::KillTimer(window, kId) != FALSE; }

}  // namespace

TEST(DeadlineTimer, IsSetExactlyWhileADeadlineIsDue)
{
    HWND window = ::CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    const uint64_t now = 1000000;
    {
        CDeadlineTimer timer(window, kId);
        timer.Arm(0, now);
        EXPECT_FALSE(TimerSetAndKilled(window)) << "set with nothing due";

        timer.Arm(now + 500, now);
        EXPECT_TRUE(TimerSetAndKilled(window)) << "not set for a deadline due";
        timer.Fired();
        timer.Arm(now + 500, now + 500);
        EXPECT_TRUE(TimerSetAndKilled(window)) << "killed as it fired, and not set again for the deadline it had";
        timer.Fired();
        timer.Arm(now - 10, now);
        EXPECT_TRUE(TimerSetAndKilled(window)) << "not set for a deadline already past";
        timer.Fired();

        timer.Arm(now + 500, now);
        timer.Arm(0, now + 100);
        EXPECT_FALSE(TimerSetAndKilled(window)) << "still set once nothing is due";
        timer.Arm(now + 500, now);
        timer.Stop();
        EXPECT_FALSE(TimerSetAndKilled(window)) << "still set once stopped";
        timer.Arm(now + 500, now);
    }
    EXPECT_FALSE(TimerSetAndKilled(window)) << "the timer outlived its object";
    ::DestroyWindow(window);
}
