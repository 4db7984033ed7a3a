// Window classes whose window procedure routes to window objects, registered once each.
#include "AfxWnd.h"

#include <cstdio>
#include <deque>
#include <string>

const char* AfxRegisterWndClass(UINT classStyle, HCURSOR cursor, HBRUSH background, HICON icon)
{
    // One class per combination, registered once; the names live as long as the program.
    static std::deque<std::string> names;
    char name[96];
    snprintf(name, sizeof name, "VnWnd:%x:%p:%p:%p", classStyle, (void*)cursor, (void*)background, (void*)icon);
    for (const std::string& known : names) {
        if (known == name) return known.c_str();
    }
    WNDCLASSA wc = {};
    wc.style = classStyle;
    wc.lpfnWndProc = AfxWndProc;
    wc.hInstance = AfxGetInstanceHandle();
    wc.hCursor = cursor;
    wc.hbrBackground = background;
    wc.hIcon = icon;
    wc.lpszClassName = name;
    if (!::RegisterClassA(&wc) && ::GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return nullptr;
    names.push_back(name);
    return names.back().c_str();
}
