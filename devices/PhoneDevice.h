// The abstract phone device: one object per attached product, driven from the user-interface
// thread and from the phone event thread. Every base operation returns at once and touches no
// hardware; the product classes override what their hardware supports.
//
// Locking: m_csLock is re-entrant. Every operation of a product class that talks to the
// hardware holds it for its whole register sequence (CLockGuard, so each return path releases
// it) and may call other operations that take it again.
#pragma once

#include <atomic>
#include <vector>

#include "CallerIdSender.h"
#include "KeyCodes.h"
#include "Lock.h"
#include "VnTypes.h"

class CWnd;

// Values of m_nEvent shared by the product classes; the others are class-specific.
enum : int {
    PHONE_EVENT_NONE = -1,
    PHONE_EVENT_ON_HOOK = 256,   // the handset went on hook
    PHONE_EVENT_OFF_HOOK = 257,  // the handset went off hook
};

class CPhoneDevice {
public:
    CPhoneDevice();
    virtual ~CPhoneDevice();
    CPhoneDevice(const CPhoneDevice&) = delete;
    CPhoneDevice& operator=(const CPhoneDevice&) = delete;

    // Brings the hardware into working state; runs after construction and after a resume.
    virtual BOOL Open();
    // Looks for one pending hardware event; TRUE = its code is in m_nEvent.
    virtual BOOL PollEvent();
    // Key code of the event in m_nEvent; 0 = nothing to report.
    virtual char GetKey();
    virtual BOOL SetSwitch(BOOL on);
    virtual BOOL IsKeypadHandset();
    virtual BOOL HasSwitch();
    virtual BOOL Ring(BOOL on);
    // TRUE = off hook.
    virtual BOOL IsOffHook();
    // TRUE = the device sounds its own key tones.
    virtual BOOL HasOwnKeyTones();
    virtual BOOL ReadEepromWord(BYTE address, WORD* value);
    virtual BOOL WriteEepromWord(BYTE address, WORD value);
    // on: start tone `type` (0..5 call progress, 6..21 DTMF); off: stop the tones.
    virtual BOOL PlayTone(int type, BOOL on);
    virtual UINT StartTimer(CWnd* wnd, UINT id, UINT elapseMs);
    virtual BOOL NeedsEventThread();
    virtual char TranslateInput(WORD code);
    virtual BOOL ReadAuxInput();
    virtual BOOL EnableEchoCanceller(BOOL on);
    virtual BOOL ResetEchoCanceller();
    virtual BOOL EnableGainControl(BOOL on);
    virtual BOOL GetHardwareId(char* buffer, int size);
    // Caller ID to the telephone on the line (the families with a line circuit): sends the bits
    // and returns when they are out, the telephone is lifted or `cancel` is set (about 0.7 s:
    // not on the user-interface thread). Failed where there is no telephone line.
    virtual CallerIdOutcome SendCallerId(const std::vector<bool>& bits, const CallerIdModem& modem,
                                         const std::atomic<bool>* cancel, unsigned* slowestUs = nullptr);

    int m_nEvent;       // last event found by PollEvent, PHONE_EVENT_NONE if none
    BOOL m_bSwitch;     // line switch position
    BOOL m_bDialTone;   // going off hook starts the dial tone (never set: it only stops tones)
    CReentrantLock m_csLock;
};
