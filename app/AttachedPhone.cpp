// The attached phone: detection, the phone event thread, arrival and removal, the device-lost
// check and teardown. The windows that show the phone stay with the main dialog; this file
// reaches them only through IAttachedPhoneHost.
//
// Who deletes the device object: only the user-interface thread, and only after the event
// thread has ended. The event thread never deletes anything: when it sees the device-lost event
// it posts WM_PHONE_EVENT/PHONE_EVENT_LOST and ends; the handler of that message waits for the
// thread's end (it is already ending) and then tears the device down. Close also stops and
// waits for the thread before it deletes. So while the thread runs, m_device stays valid and
// unchanged (the thread only reads it), and after the deletion no thread that could use the old
// object is left: the UI thread clears the pointer in the same step as the delete, and a new
// event thread is only started by a detection that stored the new object first. The caller-ID
// line's thread also calls into the device: both ways to the delete cancel it and wait for it.
#include "AttachedPhone.h"

#include <process.h>

#include "AppMessages.h"
#include "DiagnosticLog.h"
#include "PhoneDevice.h"
#include "ProductTable.h"
#include "VnIpApi.h"
#include "resource.h"

// The event thread's view of the phone: the device, the stop flag, the window its events go
// to and the device-lost event.
class CAttachedPhone::LoopHost : public IEventLoopHost {
public:
    explicit LoopHost(CAttachedPhone& phone) : m_phone(phone) {}
    CPhoneDevice* Device() override { return m_phone.m_device; }
    bool StopRequested() override { return m_phone.m_stop.Raised(); }
    bool PostPhoneEvent(WPARAM kind, LPARAM code) override
    {
        return ::PostMessageA(m_phone.m_window, WM_PHONE_EVENT, kind, code) != FALSE;
    }
    LostWait WaitDeviceLost(DWORD ms) override
    {
        switch (::WaitForSingleObject(m_phone.m_hDeviceLost.Get(), ms)) {
        case WAIT_OBJECT_0:
            return LostWait::kSignalled;
        case WAIT_TIMEOUT:
            return LostWait::kTimedOut;
        default:
            return LostWait::kFailed;
        }
    }
    void RaiseDeviceLost() override { ::SetEvent(m_phone.m_hDeviceLost.Get()); }

private:
    CAttachedPhone& m_phone;
};

CAttachedPhone::CAttachedPhone(IAttachedPhoneHost& host) : m_host(host)
{
    m_hDeviceLost.Reset(::CreateEventA(nullptr, FALSE, FALSE, nullptr));
}

CAttachedPhone::~CAttachedPhone() = default;

bool CAttachedPhone::LoadDriver() { return DrvLoadLibrary() != FALSE; }

bool CAttachedPhone::WatchArrivals() { return DrvRegisterWindow(m_host.Window()) != 0; }

bool CAttachedPhone::Detect()
{
    if (m_device) return true;
    UINT nameId = IDS_NOT_FOUND;
    // Only what the library writes counts: the ID of the arrival message is not an opened
    // device, and a failed open is no device whatever it left behind.
    DWORD productId = PID_NONE;
    const int opened = DrvOpen(&productId);
    if (!opened) productId = PID_NONE;
    m_productId = productId;
    const ProductRow* row = FindProduct(m_productId);
    if (row) {
        m_device = CreateDevice(*row);
        nameId = row->nameId;
    }
    LogEvent("detection: library open %s, product 0x%04lX, class %s%s", opened ? "ok" : "failed", (unsigned long)m_productId, row ? DeviceClassName(row->deviceClass) : "none", row ? (m_device || row->deviceClass == DEVCLASS_NONE ? "" : " (object not made)") : " (not a known product)");
    if (m_device) {
        const BOOL deviceOpened = m_device->Open();
        LogEvent("device 0x%04lX opened: result %d", (unsigned long)m_productId, (int)deviceOpened);
        if (DrvSelectWaveDevice(WaveDeviceText(m_productId)) == 0) DrvSelectWaveDevice(WAVE_DEVICE_FALLBACK);
        m_stop.Clear();
        // A device-lost signal still pending belongs to the device before this one (a removal
        // handled after its event thread had already ended); it must not end the new device.
        ::ResetEvent(m_hDeviceLost.Get());
        if (m_device->NeedsEventThread()) StartEventThread();
        m_host.OpenDeviceWindows();
        MixerOpenBlock block;
        ZeroMemory(&block, sizeof block);
        lstrcpynA(block.deviceName, MixerDeviceName(m_productId), sizeof block.deviceName);
        block.notifyWindow = (DWORD)(UINT_PTR)m_host.Window();
        m_mixerOpen = DrvOpenMixer(&block) != 0;
        if (!m_mixerOpen) LogEvent("mixer of device 0x%04lX not opened", (unsigned long)m_productId);
        if (!m_mixerOpen) {
            CPhoneDevice* device = m_device;
            DWORD pid = m_productId;
            m_host.ReportMixerFailure();
            // The box ran a message loop: a removal (or a quit) handled inside it has already
            // set the display and the tray, and may have torn this device down. What is set up
            // here is gone; nothing may report it as ready.
            if (m_closed || m_device != device || m_productId != pid) return m_device != nullptr;
        }
    }
    m_host.ShowDevice(nameId, m_productId);
    if (m_device) m_host.ShowHardwareTip(true);  // otherwise it still says none
    m_host.ShowSerialWindow();
    return m_device != nullptr;
}

void CAttachedPhone::StartEventThread()
{
    // The thread waits on the device-lost event between polls; without the event it would poll
    // without pause at time-critical priority. So no event (not even made now): no thread, and
    // the device works without polling (its removal is then handled by timer 1).
    if (!m_hDeviceLost) m_hDeviceLost.Reset(::CreateEventA(nullptr, FALSE, FALSE, nullptr));
    if (!m_hDeviceLost) return;
    m_window = m_host.Window();
    m_hEventThread.Reset((HANDLE)_beginthreadex(nullptr, 0, EventThreadProc, this, 0, nullptr));
    if (m_hEventThread) ::SetThreadPriority(m_hEventThread.Get(), THREAD_PRIORITY_TIME_CRITICAL);
}

unsigned __stdcall CAttachedPhone::EventThreadProc(void* phone)
{
    CAttachedPhone* self = static_cast<CAttachedPhone*>(phone);
    LoopHost host(*self);
    RunEventLoop(host, self->m_burst);
    return 0;
}

void CAttachedPhone::EndEventThread()
{
    if (!m_hEventThread) return;
    ::WaitForSingleObject(m_hEventThread.Get(), INFINITE);
    m_hEventThread.Close();
}

void CAttachedPhone::SendCallerId(std::vector<bool> bits, const CallerIdModem& modem)
{
    if (m_closed || !m_device) return;
    m_callerIdLine.Send(m_device, std::move(bits), modem, CCallerIdLine::kDelayAfterRingMs);
}

void CAttachedPhone::Teardown()
{
    LogEvent("device torn down%s", m_device ? "" : " (no device object)");
    m_callerIdLine.Cancel();
    m_host.CloseSerialWindow();
    CPhoneDevice* device = m_device;
    m_device = nullptr;
    delete device;
    m_mixerOpen = false;
    DrvCloseMixer();
    DrvClose();
}

void CAttachedPhone::HandleLost()
{
    if (m_closed) return;
    LogEvent("device lost: the event thread saw it go");
    EndEventThread();
    Teardown();
    m_host.ShowDevice(IDS_NOT_FOUND, PID_NONE);
}

void CAttachedPhone::HandleArrived(DWORD pid)
{
    if (m_closed || m_productId != PID_NONE) return;
    LogEvent("device 0x%04lX arrived", (unsigned long)pid);
    m_productId = pid;
    m_host.ShowDevice(IDS_OPENING_DEVICE, pid);
    m_host.StartTimer(TIMER_DETECT, DETECT_DELAY_MS);
}

void CAttachedPhone::HandleRemoved(DWORD pid)
{
    if (m_closed || pid != m_productId) return;
    LogEvent("device 0x%04lX removed", (unsigned long)pid);
    if (m_device) {
        m_host.StopTimer(TIMER_TEARDOWN);
        m_host.ShowDevice(IDS_NOT_FOUND, PID_NONE);
        m_host.CloseSwitchWindow();
        ::SetEvent(m_hDeviceLost.Get());
        // A polling device is torn down through its event thread, which sees the event within
        // one poll interval; any other device by timer 1 on this thread. For a polling device
        // timer 1 is the fall-back: it waits for the thread's end and takes over the signal
        // when the thread could not hand the loss on (see the device-lost check).
        m_host.StartTimer(TIMER_TEARDOWN, TEARDOWN_DELAY_MS);
    }
    m_productId = PID_NONE;
    m_host.ShowHardwareTip(false);
}

bool CAttachedPhone::CheckLost()
{
    // The event is auto-reset: only one party may consume it. While an event thread runs it is
    // that thread's; this check waits (timer 1 again) while a removed device's thread runs.
    // A thread that has ended is reaped here: it either handed the loss on by its message, or
    // it could not and raised the event again for this check.
    const bool removalPending = !m_closed && m_device && m_productId == PID_NONE;
    if (m_hEventThread && !m_closed) {
        if (::WaitForSingleObject(m_hEventThread.Get(), 0) != WAIT_OBJECT_0) {
            if (removalPending) m_host.StartTimer(TIMER_TEARDOWN, TEARDOWN_DELAY_MS);
            return false;
        }
        EndEventThread();
    }
    // Without the event (it could not be made) a removed device is recognised by its product
    // ID, which the removal cleared.
    const bool lost = m_hDeviceLost ? ::WaitForSingleObject(m_hDeviceLost.Get(), 0) == WAIT_OBJECT_0 : removalPending;
    if (!m_closed && !m_hEventThread && lost) {
        Teardown();
        m_host.ShowDevice(IDS_NOT_FOUND, PID_NONE);
        return true;
    }
    return false;
}

void CAttachedPhone::Resume()
{
    if (m_device && !m_closed) LogEvent("resume: device opened again, result %d", (int)m_device->Open());
}

void CAttachedPhone::DeviceChange(WPARAM wParam, LPARAM lParam) { DrvDeviceChange(wParam, lParam); }

void CAttachedPhone::MixerChange(WPARAM mixer, LPARAM control) { DrvMixerChange(mixer, control); }

void CAttachedPhone::Close()
{
    m_closed = true;
    if (m_hEventThread) m_stop.Raise();
    EndEventThread();
    DrvUnregisterWindow();
    m_callerIdLine.Cancel();
    m_host.CloseSerialWindow();
    delete m_device;
    m_device = nullptr;
    m_mixerOpen = false;
    DrvCloseMixer();
    DrvClose();
}

void CAttachedPhone::UnloadDriver()
{
    DrvFreeLibrary();
    m_hDeviceLost.Close();
}
