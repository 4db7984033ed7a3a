// StartTimer of the device families that run on a timer (the line-circuit phones, the handsets
// and the PCI card): a timer on the given window. Only the Windows program has windows;
// elsewhere there is none to start.
#include "Vn210Phone.h"
#include "Vn440Handset.h"
#include "Vn440Phone.h"

#ifdef _WIN32
#include "AfxWnd.h"
#endif

namespace {
UINT StartWindowTimer(CWnd* wnd, UINT id, UINT elapseMs)
{
#ifdef _WIN32
    if (!wnd)
        return 0;
    return (UINT)wnd->SetTimer(id, elapseMs, NULL);
#else
    (void)wnd;
    (void)id;
    (void)elapseMs;
    return 0;
#endif
}
}  // namespace

UINT CVn440Phone::StartTimer(CWnd* wnd, UINT id, UINT elapseMs) { return StartWindowTimer(wnd, id, elapseMs); }
UINT CVn440Handset::StartTimer(CWnd* wnd, UINT id, UINT elapseMs) { return StartWindowTimer(wnd, id, elapseMs); }
UINT CVn210Phone::StartTimer(CWnd* wnd, UINT id, UINT elapseMs) { return StartWindowTimer(wnd, id, elapseMs); }
