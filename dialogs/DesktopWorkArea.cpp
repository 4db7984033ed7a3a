#include "DesktopWorkArea.h"

#include <windows.h>

ScreenRect WorkArea()
{
    RECT work = {0, 0, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)};
    ::SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
    return {(int)work.left, (int)work.top, (int)work.right, (int)work.bottom};
}
