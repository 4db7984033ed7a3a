// The phone's outputs that several parts of the program drive: the controller's buzzer
// (CHIP_BUZZER_CONTROL, CHIP_BUZZER_DIVIDER), the keypad handsets' ringer wired to the same
// registers, and the text receiver behind CHIP_TEXT_DATA / CHIP_TEXT_STROBE. The call bridge,
// the demo panel's buttons and the device classes all go through here, so every value these
// registers are given has one definition and one writer. Window-free.
//
// Threads and locks: these are free functions over the bound library, not over a device object,
// and take no lock. The device classes call them under their device lock; the softphone clients
// (the Skype bridge itself; the SIP client through its ringer) and the panel
// call them on the user-interface thread without it, which is sound because the event thread
// only reads these registers and every register is one library call. While the phone is being
// torn down (unplugged, its object deleted) a write reaches the library, which
// refuses it: the function returns FALSE and no later phone gets it.
#pragma once

#include "VnTypes.h"

// What the buzzer is told to do; each is one value of CHIP_BUZZER_CONTROL.
enum class BuzzerMode {
    Absent,   // the presence test found no buzzer
    Silent,
    Steady,   // a steady tone at the pitch set
    Ringing,  // the ring pattern at the pitch set
};

enum : BYTE {
    BUZZER_RING_DIVIDER = 0x10,  // pitch of the buzzer while a call rings
    BUZZER_SLOWEST_DIVIDER = 0xFF,
};
enum : UINT {
    BUZZER_CLOCK_HZ = 46875,   // pitch = BUZZER_CLOCK_HZ / (divider + 1)
    BUZZER_LOWEST_HZ = 183,    // and below: the largest divider
};

// What the handset boards make of the controller's registers for their ringer.
enum : BYTE {
    HANDSET_RINGER_BIT = 0x02,  // CHIP_BUZZER_CONTROL: the ringer sounds
    HANDSET_DRIVE_OFF = 0x40,   // CHIP_TEXT_STROBE with the ringer silent
    HANDSET_DRIVE_ON = 0xC0,    // CHIP_TEXT_STROBE with the ringer sounding
    HANDSET_DRIVE_BIT = 0x80,
};

// Buzzer ----------------------------------------------------------------------------------
// Each returns the driver's verdict on its last write (FALSE: not written).
BOOL SetBuzzer(BuzzerMode mode);
BOOL SetBuzzerDivider(BYTE divider);
// The divider nearest below hertz (0 at the clock and above, the largest at the lowest pitch).
BYTE BuzzerDividerFor(UINT hertz);
// A call rings: the ring pitch, then the ring pattern.
BOOL RingBuzzerForCall();

// The keypad handsets' ringer: the ringer bit and the drive bit set or cleared in the values
// read back, then both registers written whole, then the ringer's GPIO line.
BOOL SetHandsetRinger(BOOL on);

// Text receiver ---------------------------------------------------------------------------
// The frame 0x07, 0x04, text, 0x03, the text made safe for the receiver (PhoneDisplayText.h).
// Texts longer than the frame buffer allows (1020 characters) are cut; the frame always ends
// with its trailer. A null text is an empty one.
void PhoneShowText(const char* text);
bool PhoneSendText(const char* bytes);
// One character: the receiver samples the odd bits of the two registers.
bool PhoneSendChar(BYTE c);
