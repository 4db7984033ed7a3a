// StartTimer of the PCI card: a timer on the given window (Windows program only).
#include "Vn210Phone.h"

#if defined(_WIN32) && defined(VN_WINDOW_TIMERS)
#include "AfxWnd.h"

UINT CVn210Phone::StartTimer(CWnd* wnd, UINT id, UINT elapseMs)
{
    if (!wnd)
        return 0;
    return (UINT)wnd->SetTimer(id, elapseMs, NULL);
}
#else
UINT CVn210Phone::StartTimer(CWnd*, UINT, UINT) { return 0; }
#endif
