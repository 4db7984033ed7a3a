// The first-generation USB handsets: a handset with a keypad, a ringer and a 440 USB
// controller, without a line circuit. Keys are read from the controller's key-scan register,
// the ringer is switched through controller registers, and there is no hook switch (a handset
// always counts as off hook). The revision-B handsets keep the same key-scan hardware and use
// the same class.
#pragma once

#include "PhoneDevice.h"

// Chip registers and pins of the handsets (the GPIO registers are in SlicRegisters.h).
enum : BYTE {
    HANDSET_REG_EEPROM_SELECT = 0x00,  // bit 0: chip select of the identification EEPROM
    HANDSET_REG_RINGER = 0x1A,         // 0x01 ringer off, 0x03 ringer on
    HANDSET_REG_AUDIO_1 = 0x1B,        // set to 0x03 at open
    HANDSET_REG_AUDIO_2 = 0x1C,        // set to 0x03 at open
    HANDSET_REG_RINGER_DRIVE = 0x0F,   // 0x40 ringer off, 0xC0 ringer on
    HANDSET_REG_KEY_SCAN = 0xC0,       // low six bits: scan code of the key held down

    HANDSET_RINGER_OFF = 0x01,
    HANDSET_RINGER_ON = 0x03,
    HANDSET_RINGER_BIT = 0x02,         // in HANDSET_REG_RINGER
    HANDSET_DRIVE_OFF = 0x40,
    HANDSET_DRIVE_ON = 0xC0,
    HANDSET_DRIVE_BIT = 0x80,          // in HANDSET_REG_RINGER_DRIVE
    HANDSET_AUDIO_INIT = 0x03,

    HANDSET_SCAN_MASK = 0x3F,
    HANDSET_SCAN_NO_KEY = 0x3F,

    GPIO_RINGER_MUTE = 0x20,           // high = ringer silent
    GPIO_HANDSET_SWITCH = 0x08,        // line switch of the switch model

    EEPROM_SELECT_BIT = 0x01,          // in HANDSET_REG_EEPROM_SELECT
    GPIO_EEPROM_CLOCK = 0x10,          // SK
    GPIO_EEPROM_DATA_IN = 0x40,        // DI: data to the EEPROM
    GPIO_EEPROM_DATA_OUT = 0x80,       // DO: data from the EEPROM (an input)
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

    // Pause after bringing Skype's window forward, before the first key of a number counts.
    enum { FOCUS_WAIT_MS = 200 };
};

// The handset with a line switch. Its open leaves the controller alone.
class CVn440HandsetSwitch : public CVn440Handset {
public:
    BOOL Open() override;
    BOOL SetSwitch(BOOL on) override;
    BOOL HasSwitch() override;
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

    // Ready polls after a write before giving up on the EEPROM's ready signal.
    enum { EEPROM_READY_POLLS = 100, EEPROM_ADDRESS_BITS = 6, EEPROM_WORD_BITS = 16 };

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
