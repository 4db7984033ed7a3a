// Dialogs from templates: modeless, and modal with their own message loop.
#include "AfxWnd.h"

namespace {
int g_modalDepth = 0;  // modal loops running, nested ones included
}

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
