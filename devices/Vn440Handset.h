// The first-generation USB handsets: a handset with a keypad, a ringer and a 440 USB
// controller, without a line circuit. Keys are read from the controller's key-scan register,
// the ringer is switched through controller registers, and there is no hook switch (a handset
// always counts as off hook). The revision-B handsets keep the same key-scan hardware and use
// the same class.
#pragma once

#include "ChipRegisters.h"
#include "PhoneDevice.h"
#include "PhoneOutputs.h"

// What the handset boards make of the controller's registers (names in ChipRegisters.h; the
// ringer's in PhoneOutputs.h).
enum : BYTE {
    HANDSET_OUTPUT_INIT = 0x03,     // CHIP_OUTPUT_1B and CHIP_OUTPUT_1C after the open
};

// Event codes of the key scan in m_nEvent (0..9 are the digits).
enum : int {
    HANDSET_EVENT_PLUS = 10,
    HANDSET_EVENT_DELETE = 11,
    HANDSET_EVENT_HASH = 12,
    HANDSET_EVENT_ANSWER = 13,
    HANDSET_EVENT_ENTER = 14,
    HANDSET_EVENT_HANG_UP = 15,
    HANDSET_EVENT_SKYPE = 17,
    HANDSET_EVENT_PREVIOUS = 18,
    HANDSET_EVENT_NEXT = 19,
};

// One row of the key table: a scan code, the event it stores and the key code it gives.
struct HandsetKey {
    BYTE scanCode;
    int event;
    BYTE keyCode;
};
enum { HANDSET_KEY_COUNT = 19 };
extern const HandsetKey HandsetKeys[HANDSET_KEY_COUNT];

// Key-scan state shared by every handset object of the process (one handset is in use at a
// time); accessed only under the device lock of that handset.
struct HandsetKeyScanState {
    BYTE keyScan;  // last scan code read, low six bits
    int keyHeld;   // 1 while the key last reported is still held down
};
extern HandsetKeyScanState HandsetKeyScan;

// What the softphone does before the first key of a number reaches it. The device layer knows
// no client: the application installs the hook once at start, before any device is opened, and
// every handset's key scan calls it under its device lock. numberUnderWay tells whether a
// number is being entered (then the key is no first key); beforeFirstKey brings the client's
// window forward, after which the handset waits FOCUS_WAIT_MS before the key counts. Without a
// hook (or with half of one) a key is passed on at once.
struct HandsetNumberHook {
    bool (*numberUnderWay)();
    void (*beforeFirstKey)();
};
void SetHandsetNumberHook(const HandsetNumberHook& hook);

class CVn440Handset : public CPhoneDevice {
public:
    BOOL Open() override;
    BOOL PollEvent() override;
    char GetKey() override;
    BOOL IsKeypadHandset() override;
    BOOL Ring(BOOL on) override;
    BOOL IsOffHook() override;
    UINT StartTimer(CWnd* wnd, UINT id, UINT elapseMs) override;
    BOOL NeedsEventThread() override;

    // Pause after bringing the client's window forward, before the first key of a number counts.
    enum { FOCUS_WAIT_MS = 200 };
};

// The handset with a line switch. Its open leaves the controller alone, except that once the
// switch has been set it re-applies it.
class CVn440HandsetSwitch : public CVn440Handset {
public:
    BOOL Open() override;
    BOOL SetSwitch(BOOL on) override;
    BOOL HasSwitch() override;

    BOOL m_bSwitchSet = FALSE;  // SetSwitch has run: the opens re-apply m_bSwitch
};

// The handset with a small 93C46-type serial EEPROM for an identification block. Chip select
// is chip register 0x00 bit 0; clock, data in and data out are GPIO pins, driven through
// copies of the GPIO registers taken at open.
class CVn440HandsetId : public CVn440Handset {
public:
    BOOL Open() override;
    BOOL ReadEepromWord(BYTE address, WORD* value) override;
    BOOL WriteEepromWord(BYTE address, WORD value) override;

    BYTE gpioShadow = 0;     // copy of chip register 0x12 (GPIO data)
    BYTE gpioDirShadow = 0;  // copy of chip register 0x13 (GPIO output enable)

    // A 93C46 of 64 words; the wait for its write cycle is in EepromReady.h.
    enum { EEPROM_WORDS = 64, EEPROM_ADDRESS_BITS = 6, EEPROM_WORD_BITS = 16 };

private:
    BOOL ShadowPinWrite(BYTE mask, BOOL high);
    void ClockOutShadow(BOOL bit);
    void ClockOutDirect(BOOL bit);
    void Select(BYTE r0);
    void Deselect(BYTE r0);
    BOOL WriteEnable(BOOL enable);
};

// The composite handset: the audio device only. It touches no register and reports nothing.
class CVn440CompositeHandset : public CPhoneDevice {
public:
    BOOL Open() override;
    BOOL IsOffHook() override;
    UINT StartTimer(CWnd* wnd, UINT id, UINT elapseMs) override;

    int offHook = 1;  // hook state it reports; never changes
};
