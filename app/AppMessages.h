// Window messages of the main dialog.
#pragma once

#include "VnIpSysAbi.h"

enum : unsigned {
    WM_TRAY_NOTIFY = 1124,     // tray icon callback (wParam icon ID, lParam mouse message)
    WM_PHONE_EVENT = 1225,     // event thread -> dialog: wParam PHONE_EVENT_KEY or PHONE_EVENT_LOST
    WM_DEVICE_ARRIVED = VNMSG_DEVICE_ARRIVED,  // lParam = product ID
    WM_DEVICE_REMOVED = VNMSG_DEVICE_REMOVED,  // lParam = product ID
    WM_DEVICE_INPUT = VNMSG_DEVICE_INPUT,      // low 16 bits of wParam = raw input code
    WM_SHOW_MAIN = 1427,       // wParam nonzero shows the dialog, 0 hides it
    WM_OPEN_SERIAL_DIALOG = 1428,  // open the serial-number dialog (a start with /serial)
    WM_SIP_SOCKET = 1429,      // the SIP softphone's control socket (WSAAsyncSelect: wParam socket, lParam event)
};

enum : unsigned {
    PHONE_EVENT_KEY = 100,   // lParam: the key code, a signed byte widened with its sign
    PHONE_EVENT_LOST = 101,  // the device went away (lParam 0)
};

// Timers of the main dialog; each handler first kills the timer that fired.
enum : unsigned {
    TIMER_TEARDOWN = 1,         // 10 ms after the removal of a device that is not polled
    TIMER_DETECT = 2,           // 3000 ms after an arrival
    TIMER_CLIENT = 100,         // every 2000 ms: the softphone client looks for its softphone
    TIMER_CLIENT_DEADLINE = 101,  // once, when the client's next deadline is due (a bell's cadence)
};
enum : unsigned {
    TEARDOWN_DELAY_MS = 10,
    DETECT_DELAY_MS = 3000,
    CLIENT_TIMER_PERIOD_MS = 2000,
};

// Quit request sent by WM_COPYDATA to the hidden window "VarnicVnInitApp": 1224 in the high
// half of dwData and 'i' in the low byte; bits 8-15 are not looked at.
enum : unsigned { QUIT_TAG_HIGH = 1224, QUIT_TAG_LOW = 0x69 };
inline bool IsQuitRequestTag(ULONG_PTR dwData)
{
    return (dwData >> 16) == QUIT_TAG_HIGH && (dwData & 0xFF) == QUIT_TAG_LOW;
}

#define INIT_WINDOW_NAME "VarnicVnInitApp"
#define COMPANION_WINDOW_TITLE "VarnicCallDesk"
