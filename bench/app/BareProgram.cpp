// The yardsticks of the benchmarks: a Win32 program that does nothing of its own, so that a
// figure of the real program can be set beside what Wine costs anyway.
//
//   bare_program.exe --window        a top-level window of class "VnBareWindow" that answers
//                                    WM_COPYDATA with TRUE; ends on WM_CLOSE
//   bare_program.exe --tray          the same window, with an icon in the tray once it is there
//                                    (the program's start is timed to its tray icon)
//   bare_program.exe --wait5 <s>     only waits 5 ms at a time for an event nobody signals, for
//                                    s seconds: the program's event thread waits so between its
//                                    polls (on the device-lost event), and under Wine such a wait
//                                    is a round trip to the wineserver where Sleep is not, so a
//                                    yardstick that slept would not be like for like
#include <windows.h>
#include <shellapi.h>

#include <cstdlib>
#include <cstring>

namespace {

LRESULT CALLBACK BareWndProc(HWND h, UINT m, WPARAM w, LPARAM l)
{
    if (m == WM_COPYDATA) return TRUE;
    if (m == WM_DESTROY) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcA(h, m, w, l);
}

int Window(bool withIcon)
{
    WNDCLASSA wc = {};
    wc.lpfnWndProc = BareWndProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "VnBareWindow";
    if (!RegisterClassA(&wc)) return 1;
    HWND window = CreateWindowExA(0, wc.lpszClassName, "bare", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, wc.hInstance,
                                  nullptr);
    if (!window) return 1;
    NOTIFYICONDATAA icon = {};
    icon.cbSize = sizeof icon;
    icon.hWnd = window;
    icon.uID = 1;
    icon.uFlags = NIF_ICON | NIF_TIP;
    icon.hIcon = LoadIconA(nullptr, MAKEINTRESOURCEA(32512));  // IDI_APPLICATION
    lstrcpynA(icon.szTip, "bare", sizeof icon.szTip);
    if (withIcon) Shell_NotifyIconA(NIM_ADD, &icon);
    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) DispatchMessageA(&msg);
    if (withIcon) Shell_NotifyIconA(NIM_DELETE, &icon);
    return 0;
}

int Wait5(int seconds)
{
    HANDLE never = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    if (!never) return 1;
    const ULONGLONG end = GetTickCount64() + static_cast<ULONGLONG>(seconds) * 1000;
    while (GetTickCount64() < end) WaitForSingleObject(never, 5);
    CloseHandle(never);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && !std::strcmp(argv[1], "--window")) return Window(false);
    if (argc > 1 && !std::strcmp(argv[1], "--tray")) return Window(true);
    if (argc > 2 && !std::strcmp(argv[1], "--wait5")) return Wait5(std::atoi(argv[2]));
    return 2;
}
