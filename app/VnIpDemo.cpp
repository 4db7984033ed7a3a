#include "VnIpDemo.h"

#include "AppMessages.h"
#include "ClientFactory.h"
#include "ClientSettings.h"
#include "CommandLine.h"
#include "CrashReport.h"
#include "DiagnosticLog.h"
#include "InstanceCell.h"
#include "VersionInfo.h"
#include "Vn440Handset.h"
#include "VnIpDemoDlg.h"
#include "resource.h"

namespace {
const LONG kStarting = -1;  // the instance cell while an instance starts (InstanceCell.h)
}

CVnIpDemoApp theApp;

BOOL CVnIpDemoApp::InitInstance()
{
    InstallCrashReport("VnDevDemo");
    LogOpen(CrashReportFolder() + "\\" + LOG_FILE_NAME);
    LogEvent("start: VnDevDemo %s, process %lu", ProgramVersion().c_str(), (unsigned long)::GetCurrentProcessId());
    const BOOL result = RunInstance();
    LogEvent("end");
    LogClose();
    return result;
}

BOOL CVnIpDemoApp::RunInstance()
{
    HWND companion = ::FindWindowExA(nullptr, nullptr, nullptr, COMPANION_WINDOW_TITLE);
    if (::IsWindow(companion)) {
        LogEvent("not started: the companion program runs");
        AfxMessageBox(IDS_CALLDESK_RUNNING, MB_OK);
        return FALSE;
    }

    const bool serialDialog = WantsSerialDialog(::GetCommandLineA());
    // One atomic test-and-set, so two processes started together cannot both pass.
    LONG previous = ::InterlockedCompareExchange(SharedInstanceCell(), kStarting, 0);
    if (previous != 0) {
        LogEvent("not started: another instance runs%s", previous == kStarting ? " (starting)" : "");
        if (previous != kStarting) {
            HWND running = (HWND)(LONG_PTR)previous;
            if (serialDialog) {
                // The technician wants the service dialog of the running program, not its panel.
                ::PostMessageA(running, WM_OPEN_SERIAL_DIALOG, 0, 0);
            } else {
                ::ShowWindow(running, SW_RESTORE);
                ::SetForegroundWindow(running);
            }
        }
        return FALSE;
    }

    AfxEnableControlContainer();
    Enable3dControls();
    ParseCommandLine();
    // Before the first key of a number the handsets ask the chosen client (ClientFactory.h).
    SetHandsetNumberHook(ClientNumberHook());

    CVnIpDemoDlg* dlg = new CVnIpDemoDlg(nullptr);
    std::string storedClient, storedAddress;
    LoadClientSettings(&storedClient, &storedAddress);
    ClientChoice client = ChooseClient(storedClient, storedAddress, ::GetCommandLineA());
    client.audioModule = LoadSipAudioModule();
    dlg->StartWith(client, serialDialog);
    m_pMainWnd = dlg;
    dlg->DoModal();

    ::InterlockedExchange(SharedInstanceCell(), 0);
    m_pMainWnd = nullptr;
    delete dlg;
    return FALSE;
}
