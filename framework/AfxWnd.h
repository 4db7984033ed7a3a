// Our own small window framework: windows with message maps, dialogs with data exchange,
// the control classes the program uses, and the application object. Only what the program calls.
#pragma once

#include "VnTypes.h"
#include <commctrl.h>
#include <map>
#include <memory>
#include <vector>
#include "AfxString.h"

class CWnd;
class CDataExchange;

// Message maps ----------------------------------------------------------------------------
typedef void (CWnd::*AFX_PMSG)();

enum AfxSig {
    AfxSig_end = 0,
    AfxSig_v,       // void ()                              commands, WM_PAINT, WM_CLOSE
    AfxSig_lwl,     // LRESULT (WPARAM, LPARAM)             any message
    AfxSig_vt,      // void (UINT_PTR id)                   WM_TIMER
    AfxSig_vhs,     // void (UINT code, UINT pos, HWND bar) WM_HSCROLL
    AfxSig_l,       // LRESULT ()                           WM_QUERYDRAGICON
    AfxSig_vw,      // void (UINT id)                       command ranges: the control's ID
};

struct AFX_MSGMAP_ENTRY {
    UINT nMessage;
    UINT nCode;    // notification code for WM_COMMAND
    UINT nID;      // first control ID for WM_COMMAND
    UINT nLastID;  // last control ID for WM_COMMAND ranges
    int nSig;
    AFX_PMSG pfn;
};

struct AFX_MSGMAP {
    const AFX_MSGMAP* (*pfnGetBaseMap)();
    const AFX_MSGMAP_ENTRY* lpEntries;
};

#define DECLARE_MESSAGE_MAP()                       \
protected:                                          \
    static const AFX_MSGMAP* GetThisMessageMap();   \
    const AFX_MSGMAP* GetMessageMap() const override;

#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                        \
    const AFX_MSGMAP* theClass::GetMessageMap() const { return GetThisMessageMap(); } \
    const AFX_MSGMAP* theClass::GetThisMessageMap()                                   \
    {                                                                                 \
        typedef theClass ThisClass;                                                   \
        typedef baseClass TheBaseClass;                                               \
        static const AFX_MSGMAP_ENTRY _messageEntries[] = {
#define END_MESSAGE_MAP()                                                   \
    { 0, 0, 0, 0, AfxSig_end, (AFX_PMSG)0 }                                 \
    };                                                                      \
    static const AFX_MSGMAP messageMap = {&TheBaseClass::GetThisMessageMap, \
                                          &_messageEntries[0]};             \
    return &messageMap;                                                     \
    }

#define AFX_CAST_V(fn) static_cast<AFX_PMSG>(static_cast<void (ThisClass::*)()>(fn))
#define AFX_CAST(sig, fn) reinterpret_cast<AFX_PMSG>(static_cast<sig>(fn))

#define ON_COMMAND(id, fn) {WM_COMMAND, 0, (UINT)(id), (UINT)(id), AfxSig_v, AFX_CAST_V(&ThisClass::fn)},
#define ON_BN_CLICKED(id, fn) {WM_COMMAND, BN_CLICKED, (UINT)(id), (UINT)(id), AfxSig_v, AFX_CAST_V(&ThisClass::fn)},
// One handler for a range of control IDs (first..last, both included); it is passed the ID.
#define ON_COMMAND_RANGE(id, idLast, fn) \
    {WM_COMMAND, 0, (UINT)(id), (UINT)(idLast), AfxSig_vw, AFX_CAST(void (ThisClass::*)(UINT), &ThisClass::fn)},
#define ON_CONTROL_RANGE(code, id, idLast, fn) \
    {WM_COMMAND, (UINT)(code), (UINT)(id), (UINT)(idLast), AfxSig_vw, AFX_CAST(void (ThisClass::*)(UINT), &ThisClass::fn)},
#define ON_MESSAGE(msg, fn) \
    {(UINT)(msg), 0, 0, 0, AfxSig_lwl, AFX_CAST(LRESULT (ThisClass::*)(WPARAM, LPARAM), &ThisClass::fn)},
#define ON_WM_PAINT() {WM_PAINT, 0, 0, 0, AfxSig_v, AFX_CAST_V(&ThisClass::OnPaint)},
#define ON_WM_CLOSE() {WM_CLOSE, 0, 0, 0, AfxSig_v, AFX_CAST_V(&ThisClass::OnClose)},
#define ON_WM_TIMER() {WM_TIMER, 0, 0, 0, AfxSig_vt, AFX_CAST(void (ThisClass::*)(UINT_PTR), &ThisClass::OnTimer)},
#define ON_WM_HSCROLL() \
    {WM_HSCROLL, 0, 0, 0, AfxSig_vhs, AFX_CAST(void (ThisClass::*)(UINT, UINT, HWND), &ThisClass::OnHScroll)},
#define ON_WM_QUERYDRAGICON() \
    {WM_QUERYDRAGICON, 0, 0, 0, AfxSig_l, AFX_CAST(LRESULT (ThisClass::*)(), &ThisClass::OnQueryDragIcon)},

// Windows --------------------------------------------------------------------------------
class CWnd {
public:
    CWnd() = default;
    virtual ~CWnd();
    CWnd(const CWnd&) = delete;
    CWnd& operator=(const CWnd&) = delete;

    HWND m_hWnd = nullptr;
    HWND GetSafeHwnd() const { return m_hWnd; }

    // Creates a window of a class registered with AfxRegisterWndClass; its messages reach
    // this object's message map and DefWindowProc.
    BOOL CreateEx(DWORD exStyle, const char* className, const char* windowName, DWORD style,
                  const RECT& rect, HWND parent, UINT id);
    BOOL DestroyWindow();

    BOOL ShowWindow(int cmd) { return ::ShowWindow(m_hWnd, cmd); }
    BOOL IsWindowVisible() const { return ::IsWindowVisible(m_hWnd); }
    BOOL EnableWindow(BOOL enable) { return ::EnableWindow(m_hWnd, enable); }
    BOOL SetWindowPos(HWND after, int x, int y, int cx, int cy, UINT flags)
    {
        return ::SetWindowPos(m_hWnd, after, x, y, cx, cy, flags);
    }
    BOOL MoveWindow(int x, int y, int cx, int cy, BOOL repaint = TRUE)
    {
        return ::MoveWindow(m_hWnd, x, y, cx, cy, repaint);
    }
    void SetWindowText(const char* text) { ::SetWindowTextA(m_hWnd, text); }
    CString GetWindowText() const;
    void Invalidate(BOOL erase = TRUE) { ::InvalidateRect(m_hWnd, nullptr, erase); }
    void UpdateWindow() { ::UpdateWindow(m_hWnd); }
    // Repaints at once (invalidate and paint).
    void RedrawNow() { ::RedrawWindow(m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW); }
    BOOL SetForegroundWindow() { return ::SetForegroundWindow(m_hWnd); }
    BOOL IsIconic() const { return ::IsIconic(m_hWnd); }
    UINT_PTR SetTimer(UINT_PTR id, UINT elapseMs, TIMERPROC callback)
    {
        return ::SetTimer(m_hWnd, id, elapseMs, callback);
    }
    BOOL KillTimer(UINT_PTR id) { return ::KillTimer(m_hWnd, id); }
    BOOL PostMessage(UINT msg, WPARAM w = 0, LPARAM l = 0) { return ::PostMessageA(m_hWnd, msg, w, l); }
    LRESULT SendMessage(UINT msg, WPARAM w = 0, LPARAM l = 0) { return ::SendMessageA(m_hWnd, msg, w, l); }
    HWND GetDlgItem(int id) const { return ::GetDlgItem(m_hWnd, id); }
    void SetIcon(HICON icon, BOOL big) { SendMessage(WM_SETICON, big ? ICON_BIG : ICON_SMALL, (LPARAM)icon); }

    // Dialog data exchange: TRUE moves control values into members, FALSE the other way.
    BOOL UpdateData(BOOL saveAndValidate = TRUE);

    // Attaches to an existing window without changing its window procedure.
    void Attach(HWND hwnd) { m_hWnd = hwnd; }
    HWND Detach() { HWND h = m_hWnd; m_hWnd = nullptr; return h; }
    // Binds a control object attached to a child window of this one: when this window goes,
    // so do its children, and the control object lets go of its handle (a dead handle can be
    // reused by another window, which the object would then act on or destroy).
    void BindControl(CWnd& control);

    static CWnd* FromHandlePermanent(HWND hwnd);
    static const AFX_MSGMAP* GetThisMessageMap();

protected:
    virtual const AFX_MSGMAP* GetMessageMap() const;
    virtual void DoDataExchange(CDataExchange*) {}
    // Receives every message the message map does not take.
    virtual LRESULT DefWindowProc(UINT msg, WPARAM wParam, LPARAM lParam);
    virtual LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam);
    virtual void PostNcDestroy() {}

    BOOL OnWndMsg(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result);
    void SubclassToThis(HWND hwnd);
    void Unhook();
    // This window is gone: the bound control objects let go of their handles.
    void ReleaseBoundControls();

    WNDPROC m_pfnSuper = nullptr;  // window procedure to call for default processing
    std::vector<CWnd*> m_boundControls;  // control objects bound to our children
    CWnd* m_pBoundTo = nullptr;           // the window object this control is bound to

    friend LRESULT CALLBACK AfxWndProc(HWND, UINT, WPARAM, LPARAM);
    friend class CDialog;
};

LRESULT CALLBACK AfxWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// Registers (once) a window class whose procedure routes to CWnd objects; returns its name.
const char* AfxRegisterWndClass(UINT classStyle, HCURSOR cursor = nullptr, HBRUSH background = nullptr,
                                HICON icon = nullptr);

// Dialog data exchange -------------------------------------------------------------------
class CDataExchange {
public:
    CDataExchange(CWnd* dlg, BOOL save) : m_pDlgWnd(dlg), m_bSaveAndValidate(save) {}
    CWnd* m_pDlgWnd;
    BOOL m_bSaveAndValidate;
};

void DDX_Control(CDataExchange* pDX, int id, CWnd& control);
void DDX_Text(CDataExchange* pDX, int id, CString& value);
void DDX_Check(CDataExchange* pDX, int id, BOOL& value);

// Dialogs --------------------------------------------------------------------------------
class CDialog : public CWnd {
public:
    explicit CDialog(UINT templateId, CWnd* parent = nullptr) : m_nIDTemplate(templateId), m_pParentWnd(parent) {}
    ~CDialog() override;

    // Runs the dialog modally; ends by EndDialog or by WM_QUIT (result -1; the quit is passed
    // on to an enclosing modal loop).
    virtual INT_PTR DoModal();
    // Creates the dialog modeless.
    BOOL Create(UINT templateId, CWnd* parent = nullptr);
    void EndDialog(int result);

    virtual BOOL OnInitDialog();
    virtual void OnOK();
    virtual void OnCancel();

    static const AFX_MSGMAP* GetThisMessageMap();

protected:
    const AFX_MSGMAP* GetMessageMap() const override;
    static INT_PTR CALLBACK DialogProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

    UINT m_nIDTemplate;
    CWnd* m_pParentWnd;
    bool m_bModal = false;
    bool m_bEnded = false;
    INT_PTR m_nModalResult = -1;
};

// Controls -------------------------------------------------------------------------------
class CStatic : public CWnd {};
class CEdit : public CWnd {};
class CButton : public CWnd {
public:
    int GetCheck() const { return (int)::SendMessageA(m_hWnd, BM_GETCHECK, 0, 0); }
    void SetCheck(int check) { ::SendMessageA(m_hWnd, BM_SETCHECK, (WPARAM)check, 0); }
};
class CSliderCtrl : public CWnd {
public:
    void SetRange(int minPos, int maxPos, BOOL redraw = FALSE)
    {
        ::SendMessageA(m_hWnd, TBM_SETRANGEMIN, FALSE, minPos);
        ::SendMessageA(m_hWnd, TBM_SETRANGEMAX, redraw, maxPos);
    }
    int GetPos() const { return (int)::SendMessageA(m_hWnd, TBM_GETPOS, 0, 0); }
    void SetPos(int pos) { ::SendMessageA(m_hWnd, TBM_SETPOS, TRUE, pos); }
    int SetPageSize(int size) { return (int)::SendMessageA(m_hWnd, TBM_SETPAGESIZE, 0, size); }
    void SetTicFreq(int freq) { ::SendMessageA(m_hWnd, TBM_SETTICFREQ, (WPARAM)freq, 0); }
    int GetRangeMax() const { return (int)::SendMessageA(m_hWnd, TBM_GETRANGEMAX, 0, 0); }
};

// Application ----------------------------------------------------------------------------
class CWinApp {
public:
    explicit CWinApp(const char* appName = nullptr);
    virtual ~CWinApp();

    virtual BOOL InitInstance() { return FALSE; }
    virtual int ExitInstance() { return 0; }

    void Enable3dControls() {}
    void ParseCommandLine() {}

    HINSTANCE m_hInstance = nullptr;
    CWnd* m_pMainWnd = nullptr;
    const char* m_pszAppName = nullptr;
};

CWinApp* AfxGetApp();
HINSTANCE AfxGetInstanceHandle();
void AfxEnableControlContainer();
// Message box owned by the application's main window when it has one.
int AfxMessageBox(UINT stringId, UINT type = MB_OK);
int AfxMessageBox(const char* text, UINT type = MB_OK);
