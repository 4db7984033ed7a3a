// The attached phone: the device object, its product ID, the phone event thread and the
// device-lost event, from detection to teardown. The main dialog holds one and keeps the
// windows; this object reaches them only through IAttachedPhoneHost. See AttachedPhone.cpp for
// who deletes the device and when.
#pragma once

#include <vector>

#include "CallerIdLine.h"
#include "EventLoop.h"
#include "Handle.h"
#include "PhoneAccess.h"

class CPhoneDevice;

// The windows, as the attached phone sees them. Every call comes on the user-interface thread.
class IAttachedPhoneHost {
public:
    virtual ~IAttachedPhoneHost() = default;
    // The window that gets the phone events, the library's notifications and the timers.
    virtual HWND Window() = 0;
    virtual void StartTimer(UINT_PTR id, UINT ms) = 0;
    virtual void StopTimer(UINT_PTR id) = 0;
    // The device panel: nameId 0 keeps the name shown.
    virtual void ShowDevice(UINT nameId, DWORD pid) = 0;
    // The tray icon: ready, or no hardware.
    virtual void ShowHardwareTip(bool ready) = 0;
    // A device was opened: the windows it comes with (Phone Switch, the PCI card's controls).
    virtual void OpenDeviceWindows() = 0;
    // The device was removed: its Phone Switch window goes at once.
    virtual void CloseSwitchWindow() = 0;
    // The device is about to be deleted: the serial-number dialog goes with it.
    virtual void CloseSerialWindow() = 0;
    // A detection is over (with or without a device): the serial-number dialog, when held, shows.
    virtual void ShowSerialWindow() = 0;
    // The mixer could not be opened. Runs a message loop (a message box).
    virtual void ReportMixerFailure() = 0;
};

class CAttachedPhone : public IPhoneAccess {
public:
    explicit CAttachedPhone(IAttachedPhoneHost& host);
    ~CAttachedPhone();
    CAttachedPhone(const CAttachedPhone&) = delete;
    CAttachedPhone& operator=(const CAttachedPhone&) = delete;

    CPhoneDevice* Device() const override { return m_device; }
    DWORD ProductId() const override { return m_productId; }
    bool MixerOpen() const { return m_mixerOpen; }
    // Close has run: later messages touch nothing it released.
    bool Closed() const { return m_closed; }

    // Binds the driver library (a box says why when it cannot).
    bool LoadDriver();
    // Asks the library to announce arrivals and removals; false when it cannot, and then the
    // caller probes with Detect.
    bool WatchArrivals();
    // Opens the device the library finds, unless one is open already; true when one is open.
    bool Detect();
    // The library's notifications and the phone event thread's loss report.
    void HandleArrived(DWORD pid);
    void HandleRemoved(DWORD pid);
    void HandleLost();
    // Timer 1: tears a lost device down once no event thread runs. False when it did nothing.
    bool CheckLost();
    // After a resume from standby the device is set up again.
    void Resume();
    // WM_DEVICECHANGE and the mixer's control-change notification, handed to the library.
    void DeviceChange(WPARAM wParam, LPARAM lParam);
    void MixerChange(WPARAM mixer, LPARAM control);

    // Caller ID to the telephone of the device held, in the ring's silence (CCallerIdLine); a
    // message still under way goes before the device does.
    void SendCallerId(std::vector<bool> bits, const CallerIdModem& modem);
    void CancelCallerId() { m_callerIdLine.Cancel(); }

    // Program end, in two steps around the dialog's own: Close ends the thread and releases the
    // device, UnloadDriver releases the library and the device-lost event.
    void Close();
    void UnloadDriver();

private:
    class LoopHost;
    static unsigned __stdcall EventThreadProc(void* phone);
    void StartEventThread();
    void EndEventThread();
    void Teardown();

    IAttachedPhoneHost& m_host;
    HWND m_window = nullptr;  // set before the event thread starts, read by it
    CPhoneDevice* m_device = nullptr;
    DWORD m_productId = 0;
    bool m_mixerOpen = false;
    bool m_closed = false;
    CHandle m_hDeviceLost;  // auto-reset; see the device-lost check for who consumes it
    CHandle m_hEventThread;
    EventThreadStop m_stop;
    int m_burst = 0;  // polls still to make back to back; carried from pass to pass
    CCallerIdLine m_callerIdLine;  // its thread calls into m_device: ended before the delete
};
