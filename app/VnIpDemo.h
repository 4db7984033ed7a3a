// The application object: the start guard and the life of the program.
#pragma once

#include "AfxWnd.h"

// The diagnostic log, in the folder of the crash reports (CrashReportFolder); the one before
// the last rotation is "<name>.1".
#define LOG_FILE_NAME "VnDevDemo.log"

class CVnIpDemoApp : public CWinApp {
public:
    CVnIpDemoApp() : CWinApp(nullptr) {}
    BOOL InitInstance() override;

private:
    BOOL RunInstance();  // the start guard and the main dialog, between the log's start and end
};
