// Dialog data exchange: control values to members and back, and control objects bound to
// their windows.
#include "AfxWnd.h"

#include <string>

// The flag travels in the CDataExchange to the DDX_ functions that DoDataExchange calls: TRUE
// copies controls into members, FALSE members into controls.
BOOL CWnd::UpdateData(BOOL saveAndValidate)
{
    CDataExchange dx(this, saveAndValidate);
    DoDataExchange(&dx);
    return TRUE;
}

void DDX_Control(CDataExchange* pDX, int id, CWnd& control)
{
    // UpdateData may run many times; a control bound on an earlier pass is left as it is.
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
        // One extra character for the terminator: "abc" gives n = 3, a buffer of 4 and got = 3,
        // and the resize drops the null.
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
        // The indeterminate state of a three-state box reads as FALSE.
        value = ::SendMessageA(item, BM_GETCHECK, 0, 0) == BST_CHECKED;
    } else {
        ::SendMessageA(item, BM_SETCHECK, value ? BST_CHECKED : BST_UNCHECKED, 0);
    }
}
