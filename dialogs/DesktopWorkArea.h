// The work area of the primary monitor, the one that shows the taskbar and the tray icon.
#pragma once

#include "WindowPlacement.h"

// SPI_GETWORKAREA: the primary monitor less the taskbar; the whole screen when it cannot be read.
ScreenRect WorkArea();
