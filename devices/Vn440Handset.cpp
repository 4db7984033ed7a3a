#include "Vn440Handset.h"

#include "EepromReady.h"
#include "Sleep.h"
#include "VnIpApi.h"

const HandsetKey HandsetKeys[HANDSET_KEY_COUNT] = {
    {0x1F, 0, PHONE_KEY_DIGIT_0 + 0},
    {0x1E, 1, PHONE_KEY_DIGIT_0 + 1},
    {0x1D, 2, PHONE_KEY_DIGIT_0 + 2},
    {0x1C, 3, PHONE_KEY_DIGIT_0 + 3},
    {0x1B, 4, PHONE_KEY_DIGIT_0 + 4},
    {0x1A, 5, PHONE_KEY_DIGIT_0 + 5},
    {0x19, 6, PHONE_KEY_DIGIT_0 + 6},
    {0x18, 7, PHONE_KEY_DIGIT_0 + 7},
    {0x17, 8, PHONE_KEY_DIGIT_0 + 8},
    {0x16, 9, PHONE_KEY_DIGIT_0 + 9},
    {0x15, HANDSET_EVENT_PLUS, PHONE_KEY_PLUS},
    {0x14, HANDSET_EVENT_DELETE, PHONE_KEY_DELETE},
    {0x13, HANDSET_EVENT_HASH, PHONE_KEY_HASH},
    {0x12, HANDSET_EVENT_ANSWER, PHONE_KEY_ANSWER},
    {0x11, HANDSET_EVENT_ENTER, PHONE_KEY_ENTER},
    {0x10, HANDSET_EVENT_HANG_UP, PHONE_KEY_HANG_UP},
    {0x35, HANDSET_EVENT_SKYPE, PHONE_KEY_SKYPE},
    {0x30, HANDSET_EVENT_PREVIOUS, PHONE_KEY_PREVIOUS},
    {0x31, HANDSET_EVENT_NEXT, PHONE_KEY_NEXT},
};

HandsetKeyScanState HandsetKeyScan = {0, 0};

namespace {
// Written once at start (or by a test between its cases), before any handset polls.
HandsetNumberHook g_numberHook = {nullptr, nullptr};
}

void SetHandsetNumberHook(const HandsetNumberHook& hook)
{
    // Half a hook is none: the key scan asks both.
    if (hook.numberUnderWay && hook.beforeFirstKey)
        g_numberHook = hook;
    else
        g_numberHook = {nullptr, nullptr};
}

// CVn440Handset ----------------------------------------------------------------------------

BOOL CVn440Handset::Open()
{
    CLockGuard lock(m_csLock);
    Ring(FALSE);
    SetBuzzer(BuzzerMode::Silent);
    DrvSetReg(CHIP_OUTPUT_1B, HANDSET_OUTPUT_INIT);
    DrvSetReg(CHIP_OUTPUT_1C, HANDSET_OUTPUT_INIT);
    return TRUE;
}

BOOL CVn440Handset::PollEvent()
{
    CLockGuard lock(m_csLock);
    m_nEvent = PHONE_EVENT_NONE;

    BYTE scan = 0;
    if (!DrvGetReg(CHIP_KEY_SCAN, &scan))
        return FALSE;  // nothing read (unplugged, or a driver that stopped answering): no key
    HandsetKeyScan.keyScan = (BYTE)(scan & KEY_SCAN_MASK);
    if (HandsetKeyScan.keyScan == KEY_SCAN_NONE) {
        HandsetKeyScan.keyHeld = 0;
        return FALSE;
    }
    if (HandsetKeyScan.keyHeld == 1)
        return FALSE;  // reported once, however long it is held

    // A code outside the table (two keys held together, a line that misreads) is no key: it
    // is looked at again on the next poll, and brings nothing forward.
    const HandsetKey* found = nullptr;
    for (const HandsetKey& key : HandsetKeys) {
        if (key.scanCode == HandsetKeyScan.keyScan) {
            found = &key;
            break;
        }
    }
    if (!found)
        return FALSE;

    if (g_numberHook.beforeFirstKey && !g_numberHook.numberUnderWay()) {
        // The first key of a number: the client brings its window forward so that the digits
        // passed on land in its dial field; give it the time to come up.
        g_numberHook.beforeFirstKey();
        VnSleep(FOCUS_WAIT_MS);
    }
    m_nEvent = found->event;
    HandsetKeyScan.keyHeld = 1;
    return TRUE;
}

char CVn440Handset::GetKey()
{
    for (const HandsetKey& key : HandsetKeys) {
        if (key.event == m_nEvent)
            return (char)key.keyCode;
    }
    return 0;
}

BOOL CVn440Handset::IsKeypadHandset() { return TRUE; }

BOOL CVn440Handset::Ring(BOOL on)
{
    CLockGuard lock(m_csLock);
    SetHandsetRinger(on);
    return TRUE;
}

BOOL CVn440Handset::IsOffHook() { return TRUE; }

BOOL CVn440Handset::NeedsEventThread() { return TRUE; }

// CVn440HandsetSwitch ----------------------------------------------------------------------

BOOL CVn440HandsetSwitch::Open()
{
    // Writes nothing until the switch has been set; from then on an open (after a resume, when
    // the board came up with its pins as inputs) puts the switch back where the person left it.
    if (m_bSwitchSet)
        SetSwitch(m_bSwitch);
    return TRUE;
}

BOOL CVn440HandsetSwitch::SetSwitch(BOOL on)
{
    CLockGuard lock(m_csLock);
    m_bSwitchSet = TRUE;
    BOOL result = DrvSetGpio(GPIO_LINE_SWITCH, on);
    if (result)
        m_bSwitch = on;
    return result;
}

BOOL CVn440HandsetSwitch::HasSwitch() { return TRUE; }

// CVn440HandsetId --------------------------------------------------------------------------

namespace {
// Microwire instructions after the start bit: 2 opcode bits, then 6 address bits (for the
// write-enable and write-disable instructions the top two address bits carry the function).
const BOOL kWriteEnableBits[] = {1, 0, 0, 1, 1, 0, 0, 0, 0, 0};
const BOOL kWriteDisableBits[] = {1, 0, 0, 0, 0, 0, 0, 0, 0, 0};
const BOOL kWriteCommand[] = {1, 0, 1};
const BOOL kReadCommand[] = {1, 1, 0};
const int kWriteFinishClocks = 4;
}  // namespace

BOOL CVn440HandsetId::Open()
{
    CLockGuard lock(m_csLock);
    CVn440Handset::Open();
    DrvGetReg(CHIP_GPIO_DATA, &gpioShadow);
    DrvGetReg(CHIP_GPIO_ENABLE, &gpioDirShadow);
    // Clock and data in become outputs, data out an input.
    gpioDirShadow = (BYTE)((gpioDirShadow | GPIO_ID_EEPROM_CLOCK | GPIO_ID_EEPROM_DATA_IN) & ~GPIO_ID_EEPROM_DATA_OUT);
    DrvSetReg(CHIP_GPIO_ENABLE, gpioDirShadow);
    return TRUE;
}

BOOL CVn440HandsetId::ShadowPinWrite(BYTE mask, BOOL high)
{
    CLockGuard lock(m_csLock);
    gpioShadow = high ? (BYTE)(gpioShadow | mask) : (BYTE)(gpioShadow & ~mask);
    DrvSetReg(CHIP_GPIO_DATA, gpioShadow);
    return TRUE;
}

void CVn440HandsetId::ClockOutShadow(BOOL bit)
{
    ShadowPinWrite(GPIO_ID_EEPROM_CLOCK, FALSE);
    ShadowPinWrite(GPIO_ID_EEPROM_DATA_IN, bit);
    ShadowPinWrite(GPIO_ID_EEPROM_CLOCK, TRUE);
}

void CVn440HandsetId::ClockOutDirect(BOOL bit)
{
    DrvSetGpio(GPIO_ID_EEPROM_CLOCK, FALSE);
    DrvSetGpio(GPIO_ID_EEPROM_DATA_IN, bit);
    DrvSetGpio(GPIO_ID_EEPROM_CLOCK, TRUE);
}

void CVn440HandsetId::Select(BYTE r0) { DrvSetReg(CHIP_CONTROL, (BYTE)(r0 | CONTROL_ID_EEPROM_SELECT)); }

void CVn440HandsetId::Deselect(BYTE r0) { DrvSetReg(CHIP_CONTROL, (BYTE)(r0 & ~CONTROL_ID_EEPROM_SELECT)); }

BOOL CVn440HandsetId::WriteEnable(BOOL enable)
{
    CLockGuard lock(m_csLock);
    BYTE r0 = 0;
    if (!DrvGetReg(CHIP_CONTROL, &r0))
        return FALSE;
    Select(r0);
    for (BOOL bit : enable ? kWriteEnableBits : kWriteDisableBits)
        ClockOutShadow(bit);
    ShadowPinWrite(GPIO_ID_EEPROM_CLOCK, FALSE);
    Deselect(r0);
    return TRUE;
}

BOOL CVn440HandsetId::WriteEepromWord(BYTE address, WORD value)
{
    if (address >= EEPROM_WORDS)
        return FALSE;  // six address bits: a larger address would write another word
    CLockGuard lock(m_csLock);
    BYTE r0 = 0;
    if (!DrvGetReg(CHIP_CONTROL, &r0))
        return FALSE;
    WriteEnable(TRUE);
    Select(r0);
    for (BOOL bit : kWriteCommand)
        ClockOutShadow(bit);
    for (int i = EEPROM_ADDRESS_BITS - 1; i >= 0; --i)
        ClockOutDirect((address >> i) & 1);
    for (int i = EEPROM_WORD_BITS - 1; i >= 0; --i)
        ClockOutDirect((value >> i) & 1);
    ShadowPinWrite(GPIO_ID_EEPROM_CLOCK, FALSE);
    ShadowPinWrite(GPIO_ID_EEPROM_DATA_IN, FALSE);
    Deselect(r0);  // the programming cycle starts
    ShadowPinWrite(GPIO_ID_EEPROM_CLOCK, TRUE);
    for (int i = 0; i < kWriteFinishClocks; ++i) {
        ShadowPinWrite(GPIO_ID_EEPROM_CLOCK, FALSE);
        Select(r0);
        ShadowPinWrite(GPIO_ID_EEPROM_CLOCK, TRUE);
    }
    ShadowPinWrite(GPIO_ID_EEPROM_CLOCK, FALSE);
    // Selected, the EEPROM holds its data output low while it programs: a wait bounded by
    // its write cycle. A part that never shows ready may not have taken the word.
    const BOOL ready = WaitEepromReady([] { return DrvTestGpio(GPIO_ID_EEPROM_DATA_OUT) != 0; });
    Deselect(r0);
    WriteEnable(FALSE);
    return ready;
}

BOOL CVn440HandsetId::ReadEepromWord(BYTE address, WORD* value)
{
    if (address >= EEPROM_WORDS)
        return FALSE;
    CLockGuard lock(m_csLock);
    BYTE r0 = 0;
    if (!DrvGetReg(CHIP_CONTROL, &r0))
        return FALSE;
    Select(r0);
    for (BOOL bit : kReadCommand)
        ClockOutShadow(bit);
    for (int i = EEPROM_ADDRESS_BITS - 1; i >= 0; --i)
        ClockOutShadow((address >> i) & 1);
    WORD word = 0;
    ShadowPinWrite(GPIO_ID_EEPROM_CLOCK, FALSE);
    ShadowPinWrite(GPIO_ID_EEPROM_DATA_IN, FALSE);
    for (int i = 0; i < EEPROM_WORD_BITS; ++i) {
        ShadowPinWrite(GPIO_ID_EEPROM_CLOCK, TRUE);
        ShadowPinWrite(GPIO_ID_EEPROM_CLOCK, FALSE);
        word = (WORD)((word << 1) | (DrvTestGpio(GPIO_ID_EEPROM_DATA_OUT) ? 1 : 0));
    }
    if (value)
        *value = word;
    Deselect(r0);
    return TRUE;
}

// CVn440CompositeHandset -------------------------------------------------------------------

BOOL CVn440CompositeHandset::Open() { return TRUE; }
BOOL CVn440CompositeHandset::IsOffHook() { return offHook; }
UINT CVn440CompositeHandset::StartTimer(CWnd*, UINT, UINT) { return 0; }
