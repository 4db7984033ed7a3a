// Takes the README's pictures: runs VnDevDemo.exe on the simulated phone inside a Wine desktop
// drawn by an X server, brings up each window as a person would, and cuts the window out of the
// X server's frame buffer (an XWD file) into a PPM picture. scripts/screenshots.sh sets up the
// server and the desktop and turns the pictures into PNG files.
//
//   vnshots <frame buffer file> <output folder>
#include <cstdio>
#include <string>
#include <vector>

#include <windows.h>
#include <commctrl.h>

#include "AppMessages.h"
#include "E2e.h"
#include "vnsim_client.h"
#include "resource.h"

using namespace e2e;

namespace {

const char kAboutTitle[] = "Call Desk";
const char kSipAccountTitle[] = "SIP account";
const char kSwitchTitle[] = "Phone Switch";
const char kSerialTitle[] = "EEPROM Serial Number";

unsigned Be32(const unsigned char* p) { return (unsigned)p[0] << 24 | (unsigned)p[1] << 16 | (unsigned)p[2] << 8 | p[3]; }

// Cuts `rect` out of the frame buffer (32-bit ZPixmap, as Xvfb keeps it) into a binary PPM.
bool Cut(const std::string& fb, RECT rect, const std::string& out)
{
    FILE* f = fopen(fb.c_str(), "rb");
    if (!f) return false;
    std::vector<unsigned char> data;
    unsigned char chunk[65536];
    size_t n;
    while ((n = fread(chunk, 1, sizeof chunk, f)) > 0) data.insert(data.end(), chunk, chunk + n);
    fclose(f);
    if (data.size() < 100) return false;
    const unsigned headerSize = Be32(&data[0]), width = Be32(&data[16]), height = Be32(&data[20]);
    const unsigned byteOrder = Be32(&data[28]), bpp = Be32(&data[44]), stride = Be32(&data[48]);
    const unsigned ncolors = Be32(&data[76]);
    const size_t pixels = (size_t)headerSize + (size_t)ncolors * 12;
    if (bpp != 32 || byteOrder != 0 || pixels + (size_t)stride * height > data.size()) return false;
    if (rect.left < 0) rect.left = 0;
    if (rect.top < 0) rect.top = 0;
    if (rect.right > (LONG)width) rect.right = (LONG)width;
    if (rect.bottom > (LONG)height) rect.bottom = (LONG)height;
    if (rect.right <= rect.left || rect.bottom <= rect.top) return false;
    FILE* o = fopen(out.c_str(), "wb");
    if (!o) return false;
    fprintf(o, "P6\n%ld %ld\n255\n", rect.right - rect.left, rect.bottom - rect.top);
    for (LONG y = rect.top; y < rect.bottom; ++y) {
        for (LONG x = rect.left; x < rect.right; ++x) {
            const unsigned char* p = &data[pixels + (size_t)y * stride + (size_t)x * 4];
            const unsigned char rgb[3] = {p[2], p[1], p[0]};
            fwrite(rgb, 1, 3, o);
        }
    }
    fclose(o);
    return true;
}

HWND Titled(DWORD pid, const char* title)
{
    HWND found = nullptr;
    WaitUntil(
        [&] {
            for (HWND w : WindowsOf(pid, nullptr, true))
                if (WindowText(w) == title) found = w;
            return found != nullptr;
        },
        8000);
    return found;
}

bool Shot(const std::string& fb, const std::string& dir, const char* name, RECT rect)
{
    Sleep(700);  // let the X server draw what the windows painted
    bool ok = Cut(fb, rect, dir + "\\" + name + ".ppm");
    printf("[shots] %s %s\n", name, ok ? "taken" : "FAILED");
    fflush(stdout);
    return ok;
}

RECT WindowRect(HWND w, int margin = 0)
{
    RECT r = {0, 0, 0, 0};
    GetWindowRect(w, &r);
    InflateRect(&r, margin, margin);
    return r;
}

// The window size that holds every control of a dialog, with a margin like the template's.
SIZE DialogSize(HWND dialog)
{
    RECT extent = {0, 0, 0, 0};
    POINT origin = {0, 0};
    ClientToScreen(dialog, &origin);
    for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        if (!(GetWindowLongA(child, GWL_STYLE) & WS_VISIBLE)) continue;
        RECT r;
        GetWindowRect(child, &r);
        if (r.right - origin.x > extent.right) extent.right = r.right - origin.x;
        if (r.bottom - origin.y > extent.bottom) extent.bottom = r.bottom - origin.y;
    }
    extent.right += 12;
    extent.bottom += 12;
    AdjustWindowRectEx(&extent, (DWORD)GetWindowLongA(dialog, GWL_STYLE), FALSE, (DWORD)GetWindowLongA(dialog, GWL_EXSTYLE));
    return SIZE{extent.right - extent.left, extent.bottom - extent.top};
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        fprintf(stderr, "usage: vnshots <frame buffer file> <output folder>\n");
        return 2;
    }
    const std::string fb = argv[1], dir = argv[2];
    // The window that keeps the desktop up (scripts/screenshots.sh) is no part of the pictures:
    // hidden, it leaves the desktop and the taskbar to the program's own windows.
    if (HWND keeper = FindWindowA("Notepad", nullptr)) ShowWindow(keeper, SW_HIDE);
    UseFreshSimulatorPipe("shots");
    Process app;
    if (!app.Start("VnDevDemo.exe", "/serial")) return 1;
    HWND main = nullptr;
    if (!WaitUntil([&] { return (main = FindMainDialog(app.Pid())) != nullptr; }, 15000)) return 1;
    Sleep(500);
    bool ok = true;

    // A switch phone with an identity EEPROM: the Phone Switch window and the serial dialog.
    SimReply("plug 0xA51D");
    SimReply("eeprom erase");
    Sleep(300);
    PostMessageA(main, WM_TIMER, TIMER_DETECT, 0);
    HWND sw = Titled(app.Pid(), kSwitchTitle);
    HWND sn = Titled(app.Pid(), kSerialTitle);
    if (!sw || !sn) return 1;
    HWND edit = GetDlgItem(sn, IDC_SN_SERIAL);
    SendMessageA(edit, EM_SETSEL, 0, -1);
    for (char c : std::string("VN2026001234")) SendMessageA(edit, WM_CHAR, (WPARAM)c, 0);
    SendMessageA(GetDlgItem(sn, IDC_SN_WRITE_VERIFY), BM_CLICK, 0, 0);
    ok &= Shot(fb, dir, "serial-number", WindowRect(sn));
    // Both wait in the bottom-right corner; the switch window's turn once the dialog is gone.
    SendMessageA(GetDlgItem(sn, IDC_SN_QUIT), BM_CLICK, 0, 0);
    ok &= Shot(fb, dir, "phone-switch", WindowRect(sw));
    SendMessageA(GetDlgItem(sw, IDOK), BM_CLICK, 0, 0);

    // The main dialog, shown by the show request, with the phone attached. It waits hidden with
    // no size; give it the size its controls need.
    SendMessageA(main, WM_SHOW_MAIN, 1, 0);
    SetWindowPos(main, nullptr, 40, 30, DialogSize(main).cx, DialogSize(main).cy, SWP_NOZORDER);
    ok &= Shot(fb, dir, "main-dialog", WindowRect(main));
    SendMessageA(main, WM_SHOW_MAIN, 0, 0);

    // The tray menu as a person opens it: the pointer on the icon in the desktop's own
    // notification area, a right click, the menu beside it. Wine's notification area is the
    // strip of class "Shell_TrayWnd" along the bottom; the one icon in it sits at its right end.
    const int cx = GetSystemMetrics(SM_CXSCREEN), cy = GetSystemMetrics(SM_CYSCREEN);
    const int iconSize = GetSystemMetrics(SM_CXSMICON) + 4;
    RECT strip = {0, cy - iconSize, cx, cy};
    if (HWND trayWnd = FindWindowA("Shell_TrayWnd", nullptr)) GetWindowRect(trayWnd, &strip);
    RECT icon = {strip.right - iconSize, strip.top, strip.right, strip.top + iconSize};
    const POINT onIcon = {(icon.left + icon.right) / 2, (icon.top + icon.bottom) / 2};
    INPUT click[3] = {};
    for (INPUT& in : click) {
        in.type = INPUT_MOUSE;
        in.mi.dx = (LONG)(onIcon.x * 65535 / (cx - 1));
        in.mi.dy = (LONG)(onIcon.y * 65535 / (cy - 1));
        in.mi.dwFlags = MOUSEEVENTF_ABSOLUTE;
    }
    click[0].mi.dwFlags |= MOUSEEVENTF_MOVE;
    click[1].mi.dwFlags |= MOUSEEVENTF_RIGHTDOWN;
    click[2].mi.dwFlags |= MOUSEEVENTF_RIGHTUP;
    // Windows hides the icon's tip while its menu is open; Wine would show it over the menu.
    for (HWND tip = FindWindowA("tooltips_class32", nullptr); tip; tip = FindWindowExA(nullptr, tip, "tooltips_class32", nullptr)) {
        SendMessageA(tip, TTM_ACTIVATE, FALSE, 0);
        ShowWindow(tip, SW_HIDE);
    }
    SendInput(1, &click[0], sizeof(INPUT));
    WaitUntil([&] { POINT p; return GetCursorPos(&p) && p.x == onIcon.x && p.y == onIcon.y; }, 3000);
    SendInput(2, &click[1], sizeof(INPUT));
    std::vector<HWND> menus;
    auto menuUp = [&] { return !(menus = WindowsOf(app.Pid(), "#32768", true)).empty(); };
    if (!WaitUntil(menuUp, 3000)) {
        // The click did not reach the icon: the icon's own message, with the pointer on it.
        printf("[shots] the right click opened no menu: posting the icon's message\n");
        PostMessageA(main, WM_TRAY_NOTIFY, 0, WM_RBUTTONUP);
        WaitUntil(menuUp, 5000);
    }
    // The icon, the pointer and the menu, with the corner of the desktop and taskbar around them.
    RECT tray = icon;
    if (!menus.empty()) {
        RECT menu = WindowRect(menus[0]);
        UnionRect(&tray, &tray, &menu);
    }
    tray.left -= 160;
    tray.top -= 60;
    tray.right = cx;
    tray.bottom = cy;
    ok &= !menus.empty() && Shot(fb, dir, "tray-menu", tray);

    // The About box: the menu closed again, then opened with its "&About" mnemonic already
    // waiting in the queue.
    for (HWND m : menus) PostMessageA(m, WM_KEYDOWN, VK_ESCAPE, 0);
    WaitUntil([&] { return WindowsOf(app.Pid(), "#32768", true).empty(); }, 3000);
    PostMessageA(main, WM_TRAY_NOTIFY, 0, WM_RBUTTONUP);
    PostMessageA(main, WM_CHAR, 'a', 0);
    HWND about = Titled(app.Pid(), kAboutTitle);
    if (!about) printf("[shots] about FAILED\n");
    ok &= about && Shot(fb, dir, "about", WindowRect(about));
    if (about) PostMessageA(about, WM_COMMAND, IDOK, 0);

    // The SIP account dialog, from the menu's "SIP a&ccount..." item (the script stores an
    // address for it to show).
    WaitUntil([&] {
        for (HWND w : WindowsOf(app.Pid(), nullptr, true))
            if (WindowText(w) == kAboutTitle) return false;
        return true;
    }, 3000);
    PostMessageA(main, WM_TRAY_NOTIFY, 0, WM_RBUTTONUP);
    PostMessageA(main, WM_CHAR, 'c', 0);
    HWND account = Titled(app.Pid(), kSipAccountTitle);
    if (!account) printf("[shots] sip-account FAILED\n");
    ok &= account && Shot(fb, dir, "sip-account", WindowRect(account));
    if (account) PostMessageA(account, WM_COMMAND, IDCANCEL, 0);

    SendQuitRequest();
    app.WaitExit(10000);
    return ok ? 0 : 1;
}
