// StartTimer of the handsets: a timer on the given window. Only the Windows program has
// windows; elsewhere (and in builds without the window framework) there is none to start.
#include "Vn440Handset.h"

#if defined(_WIN32) && defined(VN_WINDOW_TIMERS)
#include "AfxWnd.h"

UINT CVn440Handset::StartTimer(CWnd* wnd, UINT id, UINT elapseMs)
{
    if (!wnd)
        return 0;
    return (UINT)wnd->SetTimer(id, elapseMs, NULL);
}
#else
UINT CVn440Handset::StartTimer(CWnd*, UINT, UINT) { return 0; }
#endif
