// The application object: the start guard and the life of the program.
#pragma once

#include "AfxWnd.h"

// First word of the section shared by every running process of this program file:
// 0 = no instance, -1 = an instance is starting, otherwise its main dialog's window.
LONG volatile* SharedInstanceCell();
HWND SharedMainWindow();

class CVnIpDemoApp : public CWinApp {
public:
    CVnIpDemoApp() : CWinApp(nullptr) {}
    BOOL InitInstance() override;
};
