#include "PhoneOutputs.h"

#include <cstring>
#include <string>

#include "ChipRegisters.h"
#include "PhoneDisplayText.h"
#include "VnIpApi.h"

namespace {
BYTE ControlValue(BuzzerMode mode)
{
    switch (mode) {
    case BuzzerMode::Absent: return BUZZER_CONTROL_ABSENT;
    case BuzzerMode::Steady: return BUZZER_CONTROL_SOUNDING;
    case BuzzerMode::Ringing: return BUZZER_CONTROL_RINGING;
    case BuzzerMode::Silent: break;
    }
    return BUZZER_CONTROL_SILENT;
}
}  // namespace

// Buzzer ----------------------------------------------------------------------------------

BOOL SetBuzzer(BuzzerMode mode) { return DrvSetReg(CHIP_BUZZER_CONTROL, ControlValue(mode)) != 0; }

BOOL SetBuzzerDivider(BYTE divider) { return DrvSetReg(CHIP_BUZZER_DIVIDER, divider) != 0; }

BYTE BuzzerDividerFor(UINT hertz)
{
    if (hertz >= BUZZER_CLOCK_HZ)
        return 0;
    if (hertz <= BUZZER_LOWEST_HZ)
        return BUZZER_SLOWEST_DIVIDER;
    return (BYTE)(BUZZER_CLOCK_HZ / hertz - 1);
}

BOOL RingBuzzerForCall()
{
    SetBuzzerDivider(BUZZER_RING_DIVIDER);
    return SetBuzzer(BuzzerMode::Ringing);
}

BOOL SetHandsetRinger(BOOL on)
{
    BYTE ringer = 0;
    BYTE drive = 0;
    DrvGetReg(CHIP_BUZZER_CONTROL, &ringer);
    DrvGetReg(CHIP_TEXT_STROBE, &drive);
    DrvSetReg(CHIP_BUZZER_CONTROL, on ? (BYTE)(ringer | HANDSET_RINGER_BIT) : (BYTE)(ringer & ~HANDSET_RINGER_BIT));
    DrvSetReg(CHIP_TEXT_STROBE, on ? (BYTE)(drive | HANDSET_DRIVE_BIT) : (BYTE)(drive & ~HANDSET_DRIVE_BIT));
    SetBuzzer(on ? BuzzerMode::Steady : BuzzerMode::Silent);
    DrvSetReg(CHIP_TEXT_STROBE, on ? HANDSET_DRIVE_ON : HANDSET_DRIVE_OFF);
    return DrvSetGpio(GPIO_RINGER_OFF, on ? FALSE : TRUE) != 0;
}

// Text receiver ---------------------------------------------------------------------------

void PhoneShowText(const char* text)
{
    // Whatever the text holds, only what the receiver can show goes into the frame.
    char frame[1024];
    const std::string shown = PhoneDisplayText(text ? text : "", sizeof(frame) - 4);
    frame[0] = 0x07;
    frame[1] = 0x04;
    memcpy(frame + 2, shown.data(), shown.size());
    frame[2 + shown.size()] = 0x03;
    frame[3 + shown.size()] = '\0';
    PhoneSendText(frame);
}

bool PhoneSendText(const char* bytes)
{
    for (const char* p = bytes; p && *p; ++p)
        PhoneSendChar(static_cast<BYTE>(*p));
    return true;
}

bool PhoneSendChar(BYTE c)
{
    // The receiver samples the odd bits of the two registers; the even bits stay 1. Bit 7 of
    // the strobe register is 0 while idle and 1 once the character is complete. Seven data
    // bits: c's bits 0-3 on 0x0A bits 1,3,5,7 and bits 4-6 on 0x0F bits 1,3,5.
    BYTE low = 0x55;
    if (c & 0x01) low |= 0x02;
    if (c & 0x02) low |= 0x08;
    if (c & 0x04) low |= 0x20;
    if (c & 0x08) low |= 0x80;
    BYTE high = 0xD5;
    if (c & 0x10) high |= 0x02;
    if (c & 0x20) high |= 0x08;
    if (c & 0x40) high |= 0x20;
    DrvSetReg(CHIP_TEXT_DATA, 0x55);
    DrvSetReg(CHIP_TEXT_STROBE, 0x55);
    DrvSetReg(CHIP_TEXT_DATA, low);
    DrvSetReg(CHIP_TEXT_STROBE, high);
    return true;
}
