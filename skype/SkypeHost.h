// The two seams through which the window-free Skype bridge reaches the operating system.
//
//  - ISkypeTransport: Skype's Windows messaging interface itself (registered window messages,
//    the discovery broadcast and WM_COPYDATA). skype/win/SkypeWinTransport implements it with
//    the Win32 calls; tests implement it with a recorder.
//  - ISkypeHost: the main dialog, which owns the key-input and hook-status fields, knows the
//    keyboard focus, holds the device object and can show a message box; and, for a telephone
//    on a line circuit, the bell and caller ID (the program's ringer and caller-ID line) and
//    the clock their timing is kept by.
//
// Both are installed once at start (SkypeSetTransport / SkypeSetHost in SkypeLink.h) and stay
// valid for the life of the process. Calls arrive on the user-interface thread, except
// ISkypeTransport::SendCopyData and ISkypeHost::MainWindow, which the "FOCUS" command of the
// handsets also calls from the phone event thread.
#pragma once

#include <cstdint>

#include "VnTypes.h"

struct CallerIdentity;  // CallerIdMessage.h

// How a command fared with Skype.
enum class SkypeDelivery {
    Accepted,  // the window took it (nonzero result)
    Refused,   // the window returned 0, or no such window exists (any more)
    TimedOut,  // the window exists but did not answer in time: it may still carry the command
               // out and reply late, so this is no refusal
    NotDelivered,  // the window exists but its thread hangs: the send gave up at once without
                   // handing the command over, so nothing will come of it, late or not
};

class ISkypeTransport {
public:
    virtual ~ISkypeTransport() = default;

    // RegisterWindowMessageA(name): the system-wide message number, 0 on failure.
    virtual UINT RegisterMessage(const char* name) = 0;

    // SendMessage(HWND_BROADCAST, msg, wParam, lParam). Synchronous; the result is not used.
    virtual void Broadcast(UINT msg, WPARAM wParam, LPARAM lParam) = 0;

    // SendMessage(target, WM_COPYDATA, sender, &cds) with cds = {dwData, cbData, lpData}.
    virtual SkypeDelivery SendCopyData(HWND target, WPARAM sender, UINT_PTR dwData, DWORD cbData,
                                  const void* lpData) = 0;

    // IsWindow(window): false once the window is destroyed (its program ended or crashed).
    // A transport that cannot tell says true.
    virtual bool WindowExists(HWND window) { return window != nullptr; }
};

class ISkypeHost {
public:
    virtual ~ISkypeHost() = default;

    // The main dialog's window handle as kept in the shared instance cell: the sender handle
    // of every discovery and command, and the owner of the message box.
    virtual HWND MainWindow() = 0;

    // TRUE when phone keys are handled "in background": the keyboard focus of the user-
    // interface thread is neither the main dialog nor a window whose parent is the dialog
    // (in normal use the dialog is hidden, so this is the usual case).
    virtual bool IsPhoneKeyInBackground() = 0;

    // The key-input field (m_strKeyInput, control 1015). Each operation is followed by data
    // exchange to the controls and an immediate repaint of the field.
    virtual void KeyInputAppend(char c) = 0;
    virtual void KeyInputDeleteLast() = 0;  // no change when the text is empty (still repaints)
    virtual void KeyInputClear() = 0;

    // The hook-status text (m_strHookStatus, control 1018): string 43 "Off Hook" when offHook,
    // string 42 "On Hook" otherwise, followed by data exchange to the controls.
    virtual void SetHookStatus(bool offHook) = 0;

    // Whether the dialog holds a device object (m_pDevice), and that device's HasOwnKeyTones.
    // DeviceHasOwnKeyTones is asked only when HasDevice returned true.
    virtual bool HasDevice() = 0;
    virtual bool DeviceHasOwnKeyTones() = 0;

    // A modal message box owned by MainWindow() with an OK button, its text and caption strings
    // of the program's string table; returns when it is closed.
    virtual void ShowMessageBox(UINT textId, UINT captionId) = 0;

    // The telephone: whether the device held carries one with a bell (a line circuit; not a
    // keypad handset, nor no device). Asked whenever the bell may change; false leaves the
    // phone to the buzzer alone.
    virtual bool RingsTelephone() { return false; }
    // The telephone's bell on (ringing) or off; the bridge keeps the cadence (RingCadence.h).
    virtual void Bell(bool on) { (void)on; }
    // Caller ID on the telephone's display, sent in the bell's silence (nothing when the stored
    // standard is off), and ending one under way.
    virtual void SendCallerId(const CallerIdentity& caller) { (void)caller; }
    virtual void CancelCallerId() {}
    // Milliseconds of a monotonic clock: when the bell's halves begin and end. The host asks
    // the bridge to step (SkypeTelephoneTick) at SkypeTelephoneDeadline.
    virtual uint64_t NowMs() { return 0; }
};
