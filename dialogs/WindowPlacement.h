// Where the service windows open, as functions of the desktop's work area (the screen less the
// taskbar): window-free, so that every taskbar position and size can be tried.
#pragma once

struct ScreenRect {
    int left, top, right, bottom;
};

struct ScreenPoint {
    int x, y;
};

// The top-left corner for a window of width x height that wants its top-left corner at
// (x, y), moved just as far as needed to lie inside `work`; a window larger than the work area
// keeps its top-left corner (and so its caption) inside it.
ScreenPoint PlaceInside(const ScreenRect& work, int x, int y, int width, int height);

// The top-left corner for a window of width x height in the bottom-right corner of `work`.
ScreenPoint PlaceBottomRight(const ScreenRect& work, int width, int height);
