// The Personal CallPort: a USB gateway to an ordinary telephone line, which the program takes
// off hook, puts back on hook and dials on through the line interface (CPhoneLine).
//
// CVn440BPcp is the gateway alone. It reports no events and needs no event thread; the main
// dialog drives its line from the hook buttons and keypad on the user-interface thread. The
// model without echo canceller powers its line relay from GPIO pin 0x20, so its hook changes
// drive that pin before the line op.
//
// CVn440BPcpSlic also carries a line circuit for an analogue telephone and a path switch that
// connects that telephone to the computer (phone) or to the line (PCP). Its telephone behaves
// as on the revision-B phone; its own poll reports a hook change at once. Every open re-applies
// the stored line state and path, so both survive a suspend and resume.
#pragma once

#include "PhoneDevice.h"
#include "PhonePeripherals.h"
#include "Vn440BPhone.h"

class CVn440BPcp : public CPhoneDevice, public CPhoneLine {
public:
    explicit CVn440BPcp(int echoCanceller);

    BOOL Open() override;
    int SetHook(BOOL offHook) override;

    int echoCanceller;  // 0: the model whose line relay hangs on GPIO 0x20
};

class CVn440BPcpSlic : public CVn440BPhone, public CPhoneLine {
public:
    CVn440BPcpSlic();

    BOOL Open() override;
    BOOL PollEvent() override;

    // TRUE: the telephone talks to the computer; FALSE: to the line. Result of the driver op.
    int SelectPhonePath(BOOL phone);
    int StartGateway();

    int phonePath;  // 1 = phone, 0 = PCP
};
