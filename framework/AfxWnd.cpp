// Window objects and the routing of a window's messages to its object: the message map first,
// then the object's DefWindowProc. A window object lets go of its handle when the window goes,
// and so do the control objects bound to its children.
#include "AfxWnd.h"

#include <algorithm>
#include <string>

namespace {
// A window of ours names its object twice: in a property, which anybody may ask about any window
// (FromHandlePermanent), and in its user data, where the window procedure finds it on every
// message. The user data is read within the process; a property is a round trip to the
// wineserver under Wine (two for a named one, some 50 us on a busy machine), on every message
// the window gets. Only the window procedure reads the user data: it runs for our windows alone,
// while another window's user data may hold anything.
const char kThisProp[] = "VnFrameworkWnd";

void NameObject(HWND hwnd, CWnd* wnd)
{
    if (wnd)
        ::SetPropA(hwnd, kThisProp, wnd);
    else
        ::RemovePropA(hwnd, kThisProp);
    ::SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(wnd));
}
}  // namespace

// CWnd -----------------------------------------------------------------------------------

CWnd::~CWnd()
{
    if (m_pBoundTo) {
        std::vector<CWnd*>& list = m_pBoundTo->m_boundControls;
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
        m_pBoundTo = nullptr;
    }
    if (m_hWnd && ::IsWindow(m_hWnd)) {
        Unhook();
        ::DestroyWindow(m_hWnd);
    }
    m_hWnd = nullptr;
    ReleaseBoundControls();
}

void CWnd::BindControl(CWnd& control)
{
    if (control.m_pBoundTo == this) return;
    if (control.m_pBoundTo) {
        std::vector<CWnd*>& old = control.m_pBoundTo->m_boundControls;
        old.erase(std::remove(old.begin(), old.end(), &control), old.end());
    }
    control.m_pBoundTo = this;
    m_boundControls.push_back(&control);
}

void CWnd::ReleaseBoundControls()
{
    for (CWnd* control : m_boundControls) {
        control->m_hWnd = nullptr;
        control->m_pBoundTo = nullptr;
    }
    m_boundControls.clear();
}

CWnd* CWnd::FromHandlePermanent(HWND hwnd)
{
    return hwnd ? static_cast<CWnd*>(::GetPropA(hwnd, kThisProp)) : nullptr;
}

const AFX_MSGMAP* CWnd::GetThisMessageMap()
{
    static const AFX_MSGMAP_ENTRY entries[] = {{0, 0, 0, 0, AfxSig_end, nullptr}};
    static const AFX_MSGMAP map = {nullptr, entries};
    return &map;
}

const AFX_MSGMAP* CWnd::GetMessageMap() const { return GetThisMessageMap(); }

void CWnd::SubclassToThis(HWND hwnd)
{
    m_hWnd = hwnd;
    NameObject(hwnd, this);
    WNDPROC current = (WNDPROC)::GetWindowLongPtrA(hwnd, GWLP_WNDPROC);
    if (current != AfxWndProc) {
        m_pfnSuper = current;
        ::SetWindowLongPtrA(hwnd, GWLP_WNDPROC, (LONG_PTR)AfxWndProc);
    }
}

void CWnd::Unhook()
{
    if (!m_hWnd) return;
    if (m_pfnSuper) {
        ::SetWindowLongPtrA(m_hWnd, GWLP_WNDPROC, (LONG_PTR)m_pfnSuper);
    }
    NameObject(m_hWnd, nullptr);
}

BOOL CWnd::CreateEx(DWORD exStyle, const char* className, const char* windowName, DWORD style,
                    const RECT& rect, HWND parent, UINT id)
{
    HWND hwnd = ::CreateWindowExA(exStyle, className, windowName, style, rect.left, rect.top,
                                  rect.right - rect.left, rect.bottom - rect.top, parent,
                                  (HMENU)(UINT_PTR)id, AfxGetInstanceHandle(), this);
    return hwnd != nullptr;
}

BOOL CWnd::DestroyWindow()
{
    if (!m_hWnd) return FALSE;
    HWND hwnd = m_hWnd;
    BOOL ok = ::DestroyWindow(hwnd);
    // A window that is still there (Windows refuses to destroy another thread's window) keeps
    // its object: forgetting the handle now would leave the window pointing at an object that
    // its owner is about to delete, and its next message would run a deleted object's code.
    // The destructor then unhooks it.
    if (!ok && ::IsWindow(hwnd)) return FALSE;
    m_hWnd = nullptr;
    ReleaseBoundControls();
    return ok;
}

CString CWnd::GetWindowText() const
{
    int n = ::GetWindowTextLengthA(m_hWnd);
    std::string text((size_t)(n > 0 ? n : 0) + 1, '\0');
    int got = ::GetWindowTextA(m_hWnd, &text[0], (int)text.size());
    text.resize(got > 0 ? (size_t)got : 0);
    return CString(text);
}

LRESULT CWnd::DefWindowProc(UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (m_pfnSuper) return ::CallWindowProcA(m_pfnSuper, m_hWnd, msg, wParam, lParam);
    return ::DefWindowProcA(m_hWnd, msg, wParam, lParam);
}

BOOL CWnd::OnWndMsg(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    UINT code = HIWORD(wParam);
    UINT id = LOWORD(wParam);
    for (const AFX_MSGMAP* map = GetMessageMap(); map; map = map->pfnGetBaseMap ? map->pfnGetBaseMap() : nullptr) {
        for (const AFX_MSGMAP_ENTRY* e = map->lpEntries; e->nSig != AfxSig_end; ++e) {
            if (e->nMessage != msg) continue;
            if (msg == WM_COMMAND) {
                // Control notifications are matched by code; menu and accelerator commands
                // (code 0 or 1) by ID only.
                bool codeMatches = e->nCode == code || (e->nCode == 0 && code <= 1);
                if (!codeMatches || id < e->nID || id > e->nLastID) continue;
            }
            *result = 0;
            switch (e->nSig) {
            case AfxSig_v:
                (this->*e->pfn)();
                break;
            case AfxSig_lwl:
                *result = (this->*reinterpret_cast<LRESULT (CWnd::*)(WPARAM, LPARAM)>(e->pfn))(wParam, lParam);
                break;
            case AfxSig_vt:
                (this->*reinterpret_cast<void (CWnd::*)(UINT_PTR)>(e->pfn))(wParam);
                break;
            case AfxSig_vhs:
                (this->*reinterpret_cast<void (CWnd::*)(UINT, UINT, HWND)>(e->pfn))(LOWORD(wParam), HIWORD(wParam),
                                                                                    (HWND)lParam);
                break;
            case AfxSig_l:
                *result = (this->*reinterpret_cast<LRESULT (CWnd::*)()>(e->pfn))();
                break;
            case AfxSig_vw:
                (this->*reinterpret_cast<void (CWnd::*)(UINT)>(e->pfn))(id);
                break;
            default:
                continue;
            }
            return TRUE;
        }
    }
    return FALSE;
}

LRESULT CWnd::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam)
{
    LRESULT result = 0;
    if (OnWndMsg(msg, wParam, lParam, &result)) return result;
    return DefWindowProc(msg, wParam, lParam);
}

LRESULT CALLBACK AfxWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    CWnd* wnd = reinterpret_cast<CWnd*>(::GetWindowLongPtrA(hwnd, GWLP_USERDATA));
    if (!wnd && msg == WM_NCCREATE) {
        // A window created by CWnd::CreateEx: bind it to its object.
        CREATESTRUCTA* cs = reinterpret_cast<CREATESTRUCTA*>(lParam);
        wnd = static_cast<CWnd*>(cs->lpCreateParams);
        if (wnd) {
            wnd->m_hWnd = hwnd;
            NameObject(hwnd, wnd);
        }
    }
    if (!wnd) return ::DefWindowProcA(hwnd, msg, wParam, lParam);
    LRESULT result = wnd->WindowProc(msg, wParam, lParam);
    if (msg == WM_NCDESTROY) {
        NameObject(hwnd, nullptr);
        if (wnd->m_hWnd == hwnd) wnd->m_hWnd = nullptr;
        wnd->ReleaseBoundControls();
        wnd->PostNcDestroy();
    }
    return result;
}
