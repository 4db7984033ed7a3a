// Key codes the phones report through GetKey and TranslateInput, and that the Skype bridge
// acts on: one byte each, taken from the Windows virtual-key codes, with private values in the
// unassigned range 0x88..0x8F. The one definition for the device classes and the bridge.
#pragma once

#include "VnTypes.h"

enum : BYTE {
    PHONE_KEY_NONE = 0x00,
    PHONE_KEY_DELETE = 0x08,    // delete the last digit (handsets)
    PHONE_KEY_ENTER = 0x0D,     // send the number, or call the friend shown (handsets)
    PHONE_KEY_NEXT = 0x2D,      // next friend (handsets)
    PHONE_KEY_PREVIOUS = 0x2E,  // previous friend (handsets)
    PHONE_KEY_SKYPE = 0x2F,     // Skype key: search the online friends (handsets)
    PHONE_KEY_DIGIT_0 = 0x30,   // digits 0..9 are 0x30..0x39
    PHONE_KEY_DIGIT_9 = 0x39,
    PHONE_KEY_STAR = 0x6A,      // PCI card and line-circuit family
    PHONE_KEY_PLUS = 0x6B,      // the handsets' dialling key of their event code 10
    PHONE_KEY_HASH = 0x88,
    PHONE_KEY_ANSWER = 0x8A,    // handsets
    PHONE_KEY_OFF_HOOK = 0x8E,  // the handset was lifted (PCI card and line-circuit family)
    PHONE_KEY_ON_HOOK = 0x8F,   // the handset was put down
    PHONE_KEY_HANG_UP = 0xA4,   // handsets
};

// The key code of digit d (0..9).
constexpr BYTE PhoneDigitKey(int d) { return (BYTE)(PHONE_KEY_DIGIT_0 + d); }
