// The revision-B USB phone: the first-generation line-circuit phone on the revised controller
// board, which adds a segment display, a buzzer and the identity EEPROM on the controller's
// pins (CPhonePeripherals). The line-circuit driver is CVn440Phone's, unchanged, except that
// the key code is taken under the device lock, so that it never interleaves with a register
// sequence of the other thread.
#pragma once

#include "PhonePeripherals.h"
#include "Vn440Phone.h"

class CVn440BPhone : public CVn440Phone, public CPhonePeripherals {
public:
    explicit CVn440BPhone(int echoCanceller);

    char GetKey() override;
};

// The revision-B phone with a line switch. Unlike the first-generation switch model it opens
// the line circuit; a failed open is not reported (the poll repairs the line circuit later).
// Every open re-applies the switch position it holds.
class CVn440BPhoneSwitch : public CVn440BPhone {
public:
    CVn440BPhoneSwitch();

    BOOL Open() override;
    BOOL SetSwitch(BOOL on) override;
    BOOL HasSwitch() override;
};
