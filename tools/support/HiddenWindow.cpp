#include "HiddenWindow.h"

CHiddenWindow::CHiddenWindow(const char* className, WNDPROC proc, void* owner, const char* title)
{
    WNDCLASSA wc = {};
    wc.lpfnWndProc = proc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = className;
    RegisterClassA(&wc);  // fails harmlessly when a window of this class was made before
    m_hwnd = CreateWindowExA(0, className, title, WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, wc.hInstance, owner);
    // A procedure that does not call Remember still finds its owner from here on.
    if (m_hwnd && !OwnerOf<void>(m_hwnd)) SetWindowLongPtrA(m_hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(owner));
}

CHiddenWindow::~CHiddenWindow()
{
    if (m_hwnd && IsWindow(m_hwnd)) DestroyWindow(m_hwnd);
}

void CHiddenWindow::Remember(HWND hwnd, UINT msg, LPARAM lParam)
{
    if (msg == WM_NCCREATE)
        SetWindowLongPtrA(hwnd, GWLP_USERDATA,
                          reinterpret_cast<LONG_PTR>(reinterpret_cast<const CREATESTRUCTA*>(lParam)->lpCreateParams));
}
