// Where the service windows open on desktops of every shape: the taskbar at each edge, a work
// area that does not start at 0, windows larger than the work area.
#include <gtest/gtest.h>

#include "WindowPlacement.h"

namespace {

const int kWidth = 150, kHeight = 100;  // about the Phone Switch window's size

}  // namespace

TEST(WindowPlacement, ThePhoneSwitchWindowSitsInTheWorkAreasBottomRightCorner)
{
    const struct {
        const char* desktop;
        ScreenRect work;
        ScreenPoint at;
    } cases[] = {
        {"no taskbar", {0, 0, 1920, 1080}, {1770, 980}},
        {"taskbar at the bottom", {0, 0, 1920, 1040}, {1770, 940}},
        {"taskbar on the right", {0, 0, 1858, 1080}, {1708, 980}},
        {"taskbar at the top", {0, 40, 1920, 1080}, {1770, 980}},
        {"taskbar on the left", {62, 0, 1920, 1080}, {1770, 980}},
        {"primary monitor right of another", {0, 0, 1280, 984}, {1130, 884}},
        {"work area smaller than the window: its caption stays on the screen", {0, 40, 120, 90}, {0, 40}},
    };
    for (const auto& c : cases) {
        ScreenPoint at = PlaceBottomRight(c.work, kWidth, kHeight);
        EXPECT_EQ(c.at.x, at.x) << c.desktop;
        EXPECT_EQ(c.at.y, at.y) << c.desktop;
    }
}

TEST(WindowPlacement, AWindowIsPulledInsideTheWorkAreaOnlyAsFarAsNeeded)
{
    const ScreenRect work = {0, 0, 1920, 1040};
    const struct {
        const char* where;
        ScreenPoint wanted, at;
    } cases[] = {
        {"inside: unchanged", {40, 230}, {40, 230}},
        {"below the main dialog hidden past the corner", {1920, 1080}, {1770, 940}},
        {"under the taskbar", {300, 1000}, {300, 940}},
        {"left of and above the work area", {-500, -20}, {0, 0}},
    };
    for (const auto& c : cases) {
        ScreenPoint at = PlaceInside(work, c.wanted.x, c.wanted.y, kWidth, kHeight);
        EXPECT_EQ(c.at.x, at.x) << c.where;
        EXPECT_EQ(c.at.y, at.y) << c.where;
    }
}
