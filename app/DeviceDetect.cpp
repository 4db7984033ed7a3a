// Device detection, the phone event thread, and the device notifications of the main dialog.
//
// Who deletes the device object: only the user-interface thread, and only after the event
// thread has ended. The event thread never deletes anything: when it sees the device-lost event
// it posts WM_PHONE_EVENT/PHONE_EVENT_LOST and ends; the handler of that message waits for the
// thread's end (it is already ending) and then tears the device down. Shutdown also stops and
// waits for the thread before it deletes. So while the thread runs, m_pDevice stays valid and
// unchanged (the thread only reads it), and after the deletion no thread that could use the old
// object is left: the UI thread clears the pointer in the same step as the delete, and a new
// event thread is only started by a detection that stored the new object first.
#include "VnIpDemoDlg.h"

#include <process.h>

#include <new>

#include "AppMessages.h"
#include "EventLoop.h"
#include "PhoneDevice.h"
#include "PhoneSwitchDlg.h"
#include "ProductTable.h"
#include "SnDlg.h"
#include "VnIpApi.h"
#include "resource.h"

namespace {

// The event thread's view of the dialog and of the device-lost event.
class CDialogEventLoopHost : public IEventLoopHost {
public:
    explicit CDialogEventLoopHost(CVnIpDemoDlg* dlg) : m_dlg(dlg) {}
    CPhoneDevice* Device() override { return m_dlg->m_pDevice; }
    bool StopRequested() override { return m_dlg->m_bStopThread != FALSE; }
    bool PostPhoneEvent(WPARAM kind, LPARAM code) override
    {
        return m_dlg->PostMessage(WM_PHONE_EVENT, kind, code) != FALSE;
    }
    LostWait WaitDeviceLost(DWORD ms) override
    {
        switch (::WaitForSingleObject(m_dlg->m_hDeviceLost.Get(), ms)) {
        case WAIT_OBJECT_0:
            return LostWait::kSignalled;
        case WAIT_TIMEOUT:
            return LostWait::kTimedOut;
        default:
            return LostWait::kFailed;
        }
    }
    void RaiseDeviceLost() override { ::SetEvent(m_dlg->m_hDeviceLost.Get()); }

private:
    CVnIpDemoDlg* m_dlg;
};

}  // namespace

BOOL CVnIpDemoDlg::IsPcp(DWORD productId) { return IsPcpProduct(productId); }
BOOL CVnIpDemoDlg::IsPcpSlic(DWORD productId) { return IsPcpSlicProduct(productId); }

BOOL CVnIpDemoDlg::DetectDevice()
{
    if (m_pDevice) return TRUE;
    UINT nameId = IDS_NOT_FOUND;
    // Only what the library writes counts: the ID of the arrival message is not an opened
    // device, and a failed open is no device whatever it left behind.
    DWORD productId = PID_NONE;
    if (!DrvOpen(&productId)) productId = PID_NONE;
    m_nProductId = productId;
    const ProductRow* row = FindProduct(m_nProductId);
    if (row) {
        m_pDevice = CreateDevice(*row);
        nameId = row->nameId;
    }
    if (m_pDevice) {
        m_pDevice->Open();
        if (DrvSelectWaveDevice(WaveDeviceText(m_nProductId)) == 0) DrvSelectWaveDevice(WAVE_DEVICE_FALLBACK);
        m_bStopThread = FALSE;
        // A device-lost signal still pending belongs to the device before this one (a removal
        // handled after its event thread had already ended); it must not end the new device.
        ::ResetEvent(m_hDeviceLost.Get());
        if (m_pDevice->NeedsEventThread()) StartEventThread();
        if (m_pDevice->HasSwitch()) {
            if (!m_pSwitchDlg) {
                CPhoneSwitchDlg* dlg = new (std::nothrow) CPhoneSwitchDlg(this);
                if (dlg && !dlg->Create(IDD_PHONE_SWITCH, this)) {
                    delete dlg;
                    dlg = nullptr;
                }
                m_pSwitchDlg = dlg;
            }
            if (m_pSwitchDlg) {
                m_pSwitchDlg->ShowWindow(SW_SHOW);
                m_pSwitchDlg->RedrawNow();
            }
        }
        if (m_nProductId == PID_PCI_PHONE) {
            OnEcc();
            OnGc();
        }
        MixerOpenBlock block;
        ZeroMemory(&block, sizeof block);
        lstrcpynA(block.deviceName, MixerDeviceName(m_nProductId), sizeof block.deviceName);
        block.notifyWindow = (DWORD)(UINT_PTR)m_hWnd;
        m_bMixerOpen = DrvOpenMixer(&block) != 0;
        if (!m_bMixerOpen) {
            CPhoneDevice* device = m_pDevice;
            DWORD pid = m_nProductId;
            AfxMessageBox(IDS_CANNOT_OPEN_MIXER, MB_OK);
            // The box ran a message loop: a removal (or a quit) handled inside it has already
            // set the display and the tray, and may have torn this device down. What is set up
            // here is gone; nothing may report it as ready.
            if (m_bShutDown || m_pDevice != device || m_nProductId != pid) return m_pDevice != nullptr;
        }
    }
    RefreshDeviceDisplay(nameId, m_nProductId);
    if (m_pDevice) UpdateTrayIcon(m_hWnd, IDS_TIP_HARDWARE_READY);  // otherwise it still says none
    ShowSerialDialog();
    return m_pDevice != nullptr;
}

void CVnIpDemoDlg::OpenSerialDialog()
{
    if (m_bShutDown) return;
    if (!m_pSnDlg) m_pSnDlg = new (std::nothrow) CSnDlg(this);
    ShowSerialDialog();
}

void CVnIpDemoDlg::ShowSerialDialog()
{
    if (!m_pSnDlg) return;
    // Quit destroyed only the window: the object makes a new one.
    if (!m_pSnDlg->GetSafeHwnd() && !m_pSnDlg->Create(IDD_SERIAL_NUMBER, this)) return;
    m_pSnDlg->ShowWindow(SW_SHOW);
}

void CVnIpDemoDlg::StartEventThread()
{
    // The thread waits on the device-lost event between polls; without the event it would poll
    // without pause at time-critical priority. So no event (not even made now): no thread, and
    // the device works without polling (its removal is then handled by timer 1).
    if (!m_hDeviceLost) m_hDeviceLost.Reset(::CreateEventA(nullptr, FALSE, FALSE, nullptr));
    if (!m_hDeviceLost) return;
    m_hEventThread.Reset((HANDLE)_beginthreadex(nullptr, 0, EventThreadProc, this, 0, nullptr));
    if (m_hEventThread) ::SetThreadPriority(m_hEventThread.Get(), THREAD_PRIORITY_TIME_CRITICAL);
}

unsigned __stdcall CVnIpDemoDlg::EventThreadProc(void* dialog)
{
    static_cast<CVnIpDemoDlg*>(dialog)->EventLoop();
    return 0;
}

void CVnIpDemoDlg::EventLoop()
{
    static int burst = 0;  // polls still to make back to back; carried from pass to pass
    CDialogEventLoopHost host(this);
    RunEventLoop(host, burst);
}

void CVnIpDemoDlg::TeardownDevice()
{
    delete m_pSnDlg;
    m_pSnDlg = nullptr;
    CPhoneDevice* device = m_pDevice;
    m_pDevice = nullptr;
    delete device;
    m_bMixerOpen = FALSE;
    DrvCloseMixer();
    DrvClose();
}

void CVnIpDemoDlg::HandlePhoneEvent(WPARAM kind, LPARAM code)
{
    if (m_bShutDown) return;
    if (kind == PHONE_EVENT_KEY) {
        OnPhoneKey((BYTE)(code & 0xFF));
    } else if (kind == PHONE_EVENT_LOST) {
        EndEventThread();
        TeardownDevice();
        RefreshDeviceDisplay(IDS_NOT_FOUND, PID_NONE);
    }
}

void CVnIpDemoDlg::HandleDeviceArrived(DWORD pid)
{
    if (m_bShutDown || m_nProductId != PID_NONE) return;
    m_nProductId = pid;
    RefreshDeviceDisplay(IDS_OPENING_DEVICE, pid);
    SetTimer(TIMER_DETECT, DETECT_DELAY_MS, nullptr);
}

void CVnIpDemoDlg::HandleDeviceRemoved(DWORD pid)
{
    if (m_bShutDown || pid != m_nProductId) return;
    if (m_pDevice) {
        KillTimer(TIMER_TEARDOWN);
        RefreshDeviceDisplay(IDS_NOT_FOUND, PID_NONE);
        if (m_pSwitchDlg) {
            m_pSwitchDlg->DestroyWindow();
            delete m_pSwitchDlg;
            m_pSwitchDlg = nullptr;
        }
        ::SetEvent(m_hDeviceLost.Get());
        // A polling device is torn down through its event thread, which sees the event within
        // one poll interval; any other device by timer 1 on this thread. For a polling device
        // timer 1 is the fall-back: it waits for the thread's end and takes over the signal
        // when the thread could not hand the loss on (see the device-lost check).
        SetTimer(TIMER_TEARDOWN, TEARDOWN_DELAY_MS, nullptr);
    }
    m_nProductId = PID_NONE;
    UpdateTrayIcon(m_hWnd, IDS_TIP_NO_HARDWARE);
}
