#include "WindowPlacement.h"

ScreenPoint PlaceInside(const ScreenRect& work, int x, int y, int width, int height)
{
    if (x > work.right - width) x = work.right - width;
    if (y > work.bottom - height) y = work.bottom - height;
    if (x < work.left) x = work.left;
    if (y < work.top) y = work.top;
    return {x, y};
}

ScreenPoint PlaceBottomRight(const ScreenRect& work, int width, int height)
{
    return PlaceInside(work, work.right - width, work.bottom - height, width, height);
}
