// The softphone the phone is the handset of, as the main dialog sees it: one object behind one
// interface, whichever client it is. The dialog holds exactly one (made by MakeClient,
// ClientFactory.h, from the client choice), starts it, and knows nothing else of it; choosing
// another client in the tray menu destroys this one and makes the other.
//
// Implementations: CSkypeClient (SkypeClient.h, over the Skype link and call bridge of skype/)
// and CSipClient (SipClient.h, over baresip's control socket, sip/). A further client is one
// more class implementing ISoftphoneClient and one row in the factory's table.
//
// Every call comes on the user-interface thread, except the number hook's functions (below).
#pragma once

#include <windows.h>

#include <string>

#include "CallerIdMessage.h"

class CPhoneDevice;
struct HandsetNumberHook;

// The main dialog as a client sees it: its window, its key-input and hook-status fields, the
// device it holds, caller ID on the telephone, its message boxes and its tray tip.
class ISoftphoneHost {
public:
    virtual ~ISoftphoneHost() = default;
    // The main dialog's window: the target of the client's window messages and timers.
    virtual HWND Window() = 0;
    // Whether the dialog is shown (normally it is hidden).
    virtual bool Visible() = 0;
    // What the client adds to the tray tip has changed (a link came or went).
    virtual void ClientStateChanged() = 0;
    // The key-input field: each change is shown at once.
    virtual void KeyInputAppend(char c) = 0;
    virtual void KeyInputDeleteLast() = 0;  // no change when the text is empty
    virtual void KeyInputClear() = 0;
    // The hook-status field: "Off Hook" or "On Hook".
    virtual void SetHookStatus(bool offHook) = 0;
    // Whether a device is held, and whether it sounds its own key tones (asked only with one).
    virtual bool HasDevice() = 0;
    virtual bool DeviceHasOwnKeyTones() = 0;
    // A modal box with an OK button, its text and caption from the string table.
    virtual void ShowMessageBox(UINT textId, UINT captionId) = 0;
    // The device held while it is open (null with none, or while it is closed): what a client's
    // CPhoneRinger (PhoneRinger.h) sounds the call on. Asked anew each time, never kept: detection
    // replaces it.
    virtual CPhoneDevice* OpenDevice() = 0;
    // Caller ID on the telephone's display, sent in the bell's silence after a ring (the stored
    // standard; nothing when it is off or there is no telephone), and ending one under way.
    virtual void SendCallerId(const CallerIdentity& caller) { (void)caller; }
    virtual void CancelCallerId() {}
    // The name of the sound device of the phone held ("" with none).
    virtual std::string PhoneAudioDevice() = 0;
};

class ISoftphoneClient {
public:
    // Destroying the client stops it: it is no longer chosen, or the program ends (then the
    // phone is still open, so a phone the client made ring goes silent). What it had heard of
    // its softphone no longer holds.
    virtual ~ISoftphoneClient() = default;

    // Starts looking for the softphone. Called once, as soon as the dialog holds the client:
    // the softphone may answer within the call (a window message sent back while the client
    // still waits on its broadcast), and the dialog hands such messages only to the client it
    // holds.
    virtual void Start() = 0;
    // One key of the phone (PHONE_KEY_* of devices/KeyCodes.h), the hook keys included.
    virtual void PhoneKey(BYTE code) = 0;
    // The client timer (TIMER_CLIENT, every CLIENT_TIMER_PERIOD_MS): look for the softphone
    // again while there is no link.
    virtual void TimerTick() = 0;
    // Every message of the main dialog's window is offered here first. True when it was the
    // client's: the window procedure then returns *result and looks no further.
    virtual bool WindowMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) = 0;
    // The tray tip: a string ID whose %s takes the hardware's words, or 0 for those alone.
    // With a detail (TipDetail not empty) the string's %s takes the detail instead: the client's
    // news then matters more than the hardware's, which the icon still shows.
    virtual UINT TipFormat() const = 0;
    virtual std::string TipDetail() const { return std::string(); }
    // The tray menu's client item shown checked while this client is the chosen one.
    virtual UINT MenuItem() const = 0;
    // The panel's test button: look for the softphone at once.
    virtual void LookNow() = 0;
    // What the handsets do before the first key of a number (devices/Vn440Handset.h): bring the
    // client's window forward. Null when the client has no window to bring forward (the keys
    // then go on at once). The functions are process-wide and are called on the phone event
    // thread, also after this object is gone.
    virtual const HandsetNumberHook* NumberHook() const = 0;
    // A phone is held now (a new one, or the same one opened again after a resume) or none is:
    // what the client drives on it is set again.
    virtual void PhoneChanged(bool attached) { (void)attached; }
    // A timer of the dialog fired that it does not own itself (TIMER_CLIENT_DEADLINE); true
    // when it was the client's. A client's timer fires once (the dialog kills it first).
    virtual bool TimerFired(UINT_PTR id) { (void)id; return false; }
    // The stored SIP account changed (the account dialog): a client that uses it takes it anew.
    virtual void AccountChanged() {}
};
