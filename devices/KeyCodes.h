// Key codes the devices report through GetKey and TranslateInput: one byte each, taken from
// the Windows virtual-key codes, with private values in the unassigned range 0x88..0x8F.
#pragma once

#include "VnTypes.h"

enum VnKeyCode : BYTE {
    VNKEY_NONE = 0x00,
    VNKEY_DIGIT_0 = 0x30,  // digits 0..9 are 0x30..0x39
    VNKEY_DIGIT_9 = 0x39,
    VNKEY_STAR = 0x6A,
    VNKEY_HANDSET_DIAL = 0x6B,  // the handsets' dialling key (their event code 10)
    VNKEY_POUND = 0x88,
    VNKEY_DELETE = 0x08,  // delete the last digit
    VNKEY_SEND = 0x0D,    // Enter
    VNKEY_ANSWER = 0x8A,
    VNKEY_HANG_UP = 0xA4,
    VNKEY_FUNCTION_1 = 0x2D,
    VNKEY_FUNCTION_2 = 0x2E,
    VNKEY_FUNCTION_3 = 0x2F,
    VNKEY_OFF_HOOK = 0x8E,  // the handset was lifted
    VNKEY_ON_HOOK = 0x8F,   // the handset was put down
};

// The key code of digit d (0..9).
inline BYTE VnDigitKey(int d) { return (BYTE)(VNKEY_DIGIT_0 + d); }
