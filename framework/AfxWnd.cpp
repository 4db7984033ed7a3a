#include "AfxWnd.h"

#include <algorithm>
#include <cstdio>
#include <deque>
#include <string>

namespace {
const char kThisProp[] = "VnFrameworkWnd";
CWinApp* g_pApp = nullptr;
int g_modalDepth = 0;
}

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
    ::SetPropA(hwnd, kThisProp, this);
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
    ::RemovePropA(m_hWnd, kThisProp);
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

BOOL CWnd::UpdateData(BOOL saveAndValidate)
{
    CDataExchange dx(this, saveAndValidate);
    DoDataExchange(&dx);
    return TRUE;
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
    CWnd* wnd = CWnd::FromHandlePermanent(hwnd);
    if (!wnd && msg == WM_NCCREATE) {
        // A window created by CWnd::CreateEx: bind it to its object.
        CREATESTRUCTA* cs = reinterpret_cast<CREATESTRUCTA*>(lParam);
        wnd = static_cast<CWnd*>(cs->lpCreateParams);
        if (wnd) {
            wnd->m_hWnd = hwnd;
            ::SetPropA(hwnd, kThisProp, wnd);
        }
    }
    if (!wnd) return ::DefWindowProcA(hwnd, msg, wParam, lParam);
    LRESULT result = wnd->WindowProc(msg, wParam, lParam);
    if (msg == WM_NCDESTROY) {
        ::RemovePropA(hwnd, kThisProp);
        if (wnd->m_hWnd == hwnd) wnd->m_hWnd = nullptr;
        wnd->ReleaseBoundControls();
        wnd->PostNcDestroy();
    }
    return result;
}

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

// Data exchange ------------------------------------------------------------------------

void DDX_Control(CDataExchange* pDX, int id, CWnd& control)
{
    if (control.m_hWnd) return;
    control.Attach(pDX->m_pDlgWnd->GetDlgItem(id));
    if (control.m_hWnd) pDX->m_pDlgWnd->BindControl(control);
}

void DDX_Text(CDataExchange* pDX, int id, CString& value)
{
    HWND item = pDX->m_pDlgWnd->GetDlgItem(id);
    if (!item) return;
    if (pDX->m_bSaveAndValidate) {
        int n = ::GetWindowTextLengthA(item);
        std::string text((size_t)(n > 0 ? n : 0) + 1, '\0');
        int got = ::GetWindowTextA(item, &text[0], (int)text.size());
        text.resize(got > 0 ? (size_t)got : 0);
        value = CString(text);
    } else {
        ::SetWindowTextA(item, value);
    }
}

void DDX_Check(CDataExchange* pDX, int id, BOOL& value)
{
    HWND item = pDX->m_pDlgWnd->GetDlgItem(id);
    if (!item) return;
    if (pDX->m_bSaveAndValidate) {
        value = ::SendMessageA(item, BM_GETCHECK, 0, 0) == BST_CHECKED;
    } else {
        ::SendMessageA(item, BM_SETCHECK, value ? BST_CHECKED : BST_UNCHECKED, 0);
    }
}

// CDialog ------------------------------------------------------------------------------

CDialog::~CDialog() = default;

const AFX_MSGMAP* CDialog::GetThisMessageMap()
{
    typedef CDialog ThisClass;
    static const AFX_MSGMAP_ENTRY entries[] = {
        ON_COMMAND(IDOK, OnOK)
        ON_COMMAND(IDCANCEL, OnCancel)
        {0, 0, 0, 0, AfxSig_end, nullptr}};
    static const AFX_MSGMAP map = {&CWnd::GetThisMessageMap, entries};
    return &map;
}

const AFX_MSGMAP* CDialog::GetMessageMap() const { return GetThisMessageMap(); }

INT_PTR CALLBACK CDialog::DialogProc(HWND hwnd, UINT msg, WPARAM, LPARAM lParam)
{
    if (msg != WM_INITDIALOG) return FALSE;
    CDialog* dlg = reinterpret_cast<CDialog*>(lParam);
    if (!dlg) return FALSE;
    // From here on every message passes through the object's message map first; the dialog
    // manager's own procedure does the default processing.
    dlg->SubclassToThis(hwnd);
    return dlg->OnInitDialog();
}

BOOL CDialog::OnInitDialog()
{
    UpdateData(FALSE);
    return TRUE;
}

void CDialog::OnOK()
{
    UpdateData(TRUE);
    EndDialog(IDOK);
}

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

void CDialog::EndDialog(int result)
{
    m_nModalResult = result;
    m_bEnded = true;
    if (!m_bModal && m_hWnd) ::ShowWindow(m_hWnd, SW_HIDE);
    if (m_bModal) ::PostMessageA(m_hWnd, WM_NULL, 0, 0);  // wake the modal loop
}

BOOL CDialog::Create(UINT templateId, CWnd* parent)
{
    m_nIDTemplate = templateId;
    m_pParentWnd = parent;
    m_bModal = false;
    HWND hwnd = ::CreateDialogParamA(AfxGetInstanceHandle(), MAKEINTRESOURCEA(templateId),
                                     parent ? parent->m_hWnd : nullptr, DialogProc, (LPARAM)this);
    return hwnd != nullptr;
}

namespace {
// The dialog whose keyboard interface (Tab, Enter, Escape) a message belongs to: the modeless
// dialog of ours that holds the target window, else the modal dialog.
HWND KeyboardDialog(HWND modal, HWND target)
{
    HWND root = target ? ::GetAncestor(target, GA_ROOT) : nullptr;
    if (root && root != modal && dynamic_cast<CDialog*>(CWnd::FromHandlePermanent(root))) return root;
    return modal;
}
}  // namespace

INT_PTR CDialog::DoModal()
{
    m_bModal = true;
    m_bEnded = false;
    m_nModalResult = -1;
    HWND parent = m_pParentWnd ? m_pParentWnd->m_hWnd : nullptr;
    bool parentEnabled = parent && ::IsWindowEnabled(parent);
    if (parentEnabled) ::EnableWindow(parent, FALSE);

    ++g_modalDepth;
    HWND hwnd = ::CreateDialogParamA(AfxGetInstanceHandle(), MAKEINTRESOURCEA(m_nIDTemplate), parent, DialogProc,
                                     (LPARAM)this);
    if (hwnd) {
        MSG msg;
        while (!m_bEnded) {
            BOOL got = ::GetMessageA(&msg, nullptr, 0, 0);
            if (got == 0) {
                // WM_QUIT ends this loop; an enclosing modal loop must see it too.
                if (g_modalDepth > 1) ::PostQuitMessage((int)msg.wParam);
                m_nModalResult = -1;
                break;
            }
            if (got == -1) break;
            if (!::IsWindow(hwnd) || !::IsDialogMessageA(KeyboardDialog(hwnd, msg.hwnd), &msg)) {
                ::TranslateMessage(&msg);
                ::DispatchMessageA(&msg);
            }
        }
        if (parentEnabled) ::EnableWindow(parent, TRUE);
        if (::IsWindow(hwnd)) {
            Unhook();
            ::DestroyWindow(hwnd);
        }
        m_hWnd = nullptr;
        ReleaseBoundControls();
    } else if (parentEnabled) {
        ::EnableWindow(parent, TRUE);
    }
    --g_modalDepth;
    m_bModal = false;
    return m_nModalResult;
}

// Application --------------------------------------------------------------------------

CWinApp::CWinApp(const char* appName) : m_pszAppName(appName) { g_pApp = this; }
CWinApp::~CWinApp()
{
    if (g_pApp == this) g_pApp = nullptr;
}

CWinApp* AfxGetApp() { return g_pApp; }
HINSTANCE AfxGetInstanceHandle() { return g_pApp && g_pApp->m_hInstance ? g_pApp->m_hInstance : ::GetModuleHandleA(nullptr); }
void AfxEnableControlContainer() {}

int AfxMessageBox(const char* text, UINT type)
{
    HWND owner = nullptr;
    if (g_pApp && g_pApp->m_pMainWnd) owner = g_pApp->m_pMainWnd->m_hWnd;
    const char* caption = g_pApp && g_pApp->m_pszAppName ? g_pApp->m_pszAppName : "VnDevDemo";
    return ::MessageBoxA(owner, text, caption, type);
}

int AfxMessageBox(UINT stringId, UINT type)
{
    CString text;
    text.LoadString(stringId);
    return AfxMessageBox(text, type);
}

// The program's entry: the application object's start routine is its whole life.
int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int)
{
    CWinApp* app = AfxGetApp();
    if (!app) return 1;
    app->m_hInstance = instance;
    INITCOMMONCONTROLSEX icc = {sizeof icc, ICC_BAR_CLASSES | ICC_STANDARD_CLASSES};
    ::InitCommonControlsEx(&icc);
    if (app->InitInstance()) {
        MSG msg;
        while (::GetMessageA(&msg, nullptr, 0, 0) > 0) {
            ::TranslateMessage(&msg);
            ::DispatchMessageA(&msg);
        }
    }
    return app->ExitInstance();
}
