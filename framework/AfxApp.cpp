// The application object, the program's entry, and message boxes owned by the main window.
#include "AfxWnd.h"

namespace {
// Set by the CWinApp constructor, so the application object must exist before WinMain runs, as a
// global does; otherwise the program exits with 1.
CWinApp* g_pApp = nullptr;
}

CWinApp::CWinApp(const char* appName) : m_pszAppName(appName) { g_pApp = this; }
CWinApp::~CWinApp()
{
    // If another object has registered since, its pointer stays.
    if (g_pApp == this) g_pApp = nullptr;
}

CWinApp* AfxGetApp() { return g_pApp; }
// Until WinMain stores the handle, the executable's own module handle is returned.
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
        // GetMessageA returns 0 for WM_QUIT and -1 on an error; testing for > 0 ends the loop on
        // both.
        while (::GetMessageA(&msg, nullptr, 0, 0) > 0) {
            ::TranslateMessage(&msg);
            ::DispatchMessageA(&msg);
        }
    }
    // Reached even when InitInstance fails; this result, not WM_QUIT's wParam, is the exit code.
    return app->ExitInstance();
}
