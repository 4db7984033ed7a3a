#include "PhonePeripherals.h"

#include <cstring>

#include "ChipRegisters.h"
#include "EepromReady.h"
#include "PhoneOutputs.h"
#include "Sleep.h"
#include "VnIpApi.h"

namespace {

// Segment display on CHIP_TEXT_DATA: bit 1 select (active low), bit 3 write clock, bit 5 data;
// bits 0, 2 and 4 stay high during a transfer.
enum : BYTE {
    LCD_LINES_IDLE = 0x3F,
    LCD_FRAME_START = 0x3D,
    LCD_BIT_BASE = 0x15,   // select low, clock low
    LCD_CLOCK = 0x08,
    LCD_DATA = 0x20,
    LCD_SELECT = 0x02,
    LCD_BLANK = 10,        // glyph index of a blank position
    LCD_MARKER = 0x10,     // the marker segment, never part of a glyph
    LCD_BURST_REQUEST = 4, // vendor request of the burst transfer
};
// Presence test: a value written to the lines and the bit that must read back 1.
const struct { BYTE value; BYTE mustRead; } kDisplayProbe[] = {
    {0x57, LCD_SELECT}, {0x5D, LCD_CLOCK}, {0x75, LCD_DATA}};
const BYTE kDisplayProbeLow = 0x00;  // with the lines driven low, clock and data still read 1

// Display driver commands and frame headers.
enum : UINT {
    LCD_CMD_SYSTEM_OFF = 0x00,
    LCD_CMD_SYSTEM_ON = 0x02,
    LCD_CMD_LCD_OFF = 0x04,
    LCD_CMD_LCD_ON = 0x06,
    LCD_CMD_BIAS = 0x52,       // 1/3 bias, four commons
    LCD_HEADER_COMMAND = 0x4,  // 1 0 0
    LCD_HEADER_WRITE = 0x5,    // 1 0 1
    LCD_INITIAL_MARKER = 5,
};
const int kHeaderBits = 3;
const int kCommandBits = 9;
const int kAddressBits = 6;
const int kGlyphBits = 8;
// A write frame's bits go out as one burst: 34 bytes for one position, 242 for all 14.
const int kBurstBytesOneDigit = 2 * (kHeaderBits + kAddressBits + kGlyphBits);
const int kBurstBytesAll = 2 * (kHeaderBits + kAddressBits + kGlyphBits * CPhonePeripherals::DISPLAY_DIGITS);
static_assert(kBurstBytesOneDigit == 34 && kBurstBytesAll == 242, "write frame sizes");

const BYTE kGlyphs[11] = {0xAF, 0xA0, 0x6D, 0x4F, 0xC6, 0xCB, 0xEB, 0x8E, 0xEF, 0xCF, 0x00};

// Key beeps of ShowKey.
const UINT kDigitBeepHz[10] = {1512, 1562, 1616, 1674, 1736, 1802, 1875, 1953, 2038, 2130};
const UINT kEditBeepHz = 2232;   // clear and send
const UINT kOtherBeepHz = 2343;
const unsigned kBeepMs = 50;

// Buzzer (its register values in PhoneOutputs.h).
const BYTE kBuzzerProbeLines = 0x55;

// 93C46 instructions after the start bit: opcode and address bits, most significant first.
enum : int {
    EEPROM_READ = 0x2,    // 1 0 then the address (with the start bit: 1 1 0)
    EEPROM_WRITE = 0x1,   // 0 1 then the address and the data
    EEPROM_ADDRESS_BITS = 6,
    EEPROM_DATA_BITS = 16,
    EEPROM_WORDS = 64,
    EEPROM_POST_WRITE_CLOCKS = 4,
};
// Write enable / disable as sent: start bit, 0 0, then 1 1 or 0 0 and six more zeros.
const unsigned kEepromEwen = 0x260;  // 1 0 0 1 1 0 0 0 0 0
const unsigned kEepromEwds = 0x200;  // 1 0 0 0 0 0 0 0 0 0
const int kEepromEnableBits = 10;

const WORD kChecksumSeed = 0x1234;

WORD AddToChecksum(WORD sum, WORD word) { return (WORD)(sum + (word & 0xFF) + (word >> 8)); }

// The register values of a frame's bits: two per bit (clock low, clock high).
int EncodeBits(BYTE* out, unsigned value, int count)
{
    int n = 0;
    for (int i = count - 1; i >= 0; --i) {
        const BYTE low = (BYTE)(((value >> i) & 1 ? LCD_DATA : 0) | LCD_BIT_BASE);
        out[n++] = low;
        out[n++] = (BYTE)(low | LCD_CLOCK);
    }
    return n;
}

// A write frame: the select edge, the bits in one burst, the release.
void SendWriteFrame(const BYTE* bits, int count)
{
    DrvSetReg(CHIP_TEXT_DATA, LCD_FRAME_START);
    DrvVendorOut(CHIP_TEXT_DATA, bits, (BYTE)count, LCD_BURST_REQUEST, FALSE);
    DrvSetReg(CHIP_TEXT_DATA, LCD_LINES_IDLE);
}

}  // namespace

CPhonePeripherals::CPhonePeripherals()
    : m_bDisplay(FALSE), m_nDigits(0), m_nMarker(0), m_nPins(0), m_bBuzzer(FALSE)
{
    std::memset(m_digits, 0, sizeof m_digits);
    std::memset(m_block, 0, sizeof m_block);
}

CPhonePeripherals::~CPhonePeripherals() = default;

// Segment display --------------------------------------------------------------------------

BOOL CPhonePeripherals::DisplayOn()
{
    for (const auto& probe : kDisplayProbe) {
        BYTE read = 0;
        DrvSetReg(CHIP_TEXT_DATA, probe.value);
        DrvGetReg(CHIP_TEXT_DATA, &read);
        if (!(read & probe.mustRead)) {
            DrvSetReg(CHIP_TEXT_DATA, kDisplayProbeLow);
            m_bDisplay = FALSE;
            return FALSE;
        }
    }
    BYTE read = 0;
    DrvSetReg(CHIP_TEXT_DATA, kDisplayProbeLow);
    DrvGetReg(CHIP_TEXT_DATA, &read);
    m_bDisplay = (read & (LCD_CLOCK | LCD_DATA)) == (LCD_CLOCK | LCD_DATA);
    if (!m_bDisplay) return FALSE;

    DrvSetReg(CHIP_TEXT_DATA, LCD_LINES_IDLE);
    std::memset(m_digits, LCD_BLANK, sizeof m_digits);
    m_nDigits = 0;
    m_nMarker = LCD_INITIAL_MARKER;
    LcdWriteAll(m_digits);
    LcdCommand(LCD_CMD_SYSTEM_ON);
    LcdCommand(LCD_CMD_LCD_ON);
    LcdCommand(LCD_CMD_BIAS);
    return TRUE;
}

BOOL CPhonePeripherals::DisplayOff()
{
    if (!m_bDisplay) return FALSE;
    std::memset(m_digits, LCD_BLANK, sizeof m_digits);
    m_nDigits = 0;
    m_nMarker = 0;
    LcdWriteAll(m_digits);
    LcdCommand(LCD_CMD_SYSTEM_OFF);
    LcdCommand(LCD_CMD_LCD_OFF);
    return TRUE;
}

BOOL CPhonePeripherals::ShowKey(char keyCode, BOOL beep)
{
    const int code = (signed char)keyCode;
    if (code >= '0' && code <= '9') {
        const BYTE d = (BYTE)(code - '0');
        if (beep) {
            SetBuzzerFrequency(kDigitBeepHz[d]);
            Buzzer(TRUE);
        }
        if (m_bDisplay) {
            if (m_nDigits < DISPLAY_DIGITS) {
                m_digits[m_nDigits] = d;
                LcdWriteDigit((BYTE)m_nDigits, d);
                ++m_nDigits;
            } else {
                std::memmove(m_digits, m_digits + 1, DISPLAY_DIGITS - 1);
                m_digits[DISPLAY_DIGITS - 1] = d;
                LcdWriteAll(m_digits);
            }
        }
    } else if (code == '\b' || code == '\r') {
        if (beep) {
            SetBuzzerFrequency(kEditBeepHz);
            Buzzer(TRUE);
            VnSleep(kBeepMs);
        }
        if (code == '\b') {
            if (m_bDisplay && m_nDigits > 0) {
                --m_nDigits;
                LcdWriteDigit((BYTE)m_nDigits, LCD_BLANK);  // m_digits keeps its entry
            }
        } else if (m_bDisplay) {
            std::memset(m_digits, LCD_BLANK, sizeof m_digits);
            m_nDigits = 0;
            LcdWriteAll(m_digits);
        }
    } else if (code != 0) {
        if (beep) {
            SetBuzzerFrequency(kOtherBeepHz);
            Buzzer(TRUE);
            VnSleep(kBeepMs);
        }
    }
    if (beep) Buzzer(FALSE);
    return TRUE;
}

BOOL CPhonePeripherals::LcdCommand(UINT command)
{
    const unsigned frame = (LCD_HEADER_COMMAND << kCommandBits) | (command & 0x1FF);
    BYTE values[2 * (kHeaderBits + kCommandBits)];
    const int n = EncodeBits(values, frame, kHeaderBits + kCommandBits);
    DrvSetReg(CHIP_TEXT_DATA, LCD_FRAME_START);
    for (int i = 0; i < n; ++i) DrvSetReg(CHIP_TEXT_DATA, values[i]);
    DrvSetReg(CHIP_TEXT_DATA, LCD_LINES_IDLE);
    return TRUE;
}

BOOL CPhonePeripherals::LcdWriteDigit(BYTE position, BYTE digit)
{
    if (position >= DISPLAY_DIGITS || digit > LCD_BLANK) return FALSE;
    BYTE bits[kBurstBytesOneDigit];
    int n = 0;
    n += EncodeBits(bits + n, LCD_HEADER_WRITE, kHeaderBits);
    n += EncodeBits(bits + n, (unsigned)position * 2, kAddressBits);
    const BYTE glyph = (BYTE)(kGlyphs[digit] | (position == m_nMarker ? LCD_MARKER : 0));
    n += EncodeBits(bits + n, glyph, kGlyphBits);
    SendWriteFrame(bits, n);
    return TRUE;
}

BOOL CPhonePeripherals::LcdWriteAll(const BYTE digits[DISPLAY_DIGITS])
{
    BYTE bits[kBurstBytesAll];
    int n = 0;
    n += EncodeBits(bits + n, LCD_HEADER_WRITE, kHeaderBits);
    n += EncodeBits(bits + n, 0, kAddressBits);
    for (int i = 0; i < DISPLAY_DIGITS; ++i) {
        const BYTE index = digits[i] > LCD_BLANK ? (BYTE)LCD_BLANK : digits[i];
        const BYTE glyph = (BYTE)(kGlyphs[index] | (i == m_nMarker ? LCD_MARKER : 0));
        n += EncodeBits(bits + n, glyph, kGlyphBits);
    }
    SendWriteFrame(bits, n);
    return TRUE;
}

// Buzzer ---------------------------------------------------------------------------------

BOOL CPhonePeripherals::InitBuzzer()
{
    BYTE lines = 0;
    BYTE control = 0;
    DrvGetReg(CHIP_TEXT_DATA, &lines);
    DrvSetReg(CHIP_TEXT_DATA, kBuzzerProbeLines);
    SetBuzzer(BuzzerMode::Silent);
    DrvGetReg(CHIP_BUZZER_CONTROL, &control);
    if (!(control & BUZZER_CONTROL_FITTED)) {
        SetBuzzer(BuzzerMode::Absent);
        DrvSetReg(CHIP_TEXT_DATA, lines);
        m_bBuzzer = FALSE;
        return FALSE;
    }
    m_bBuzzer = TRUE;
    SetBuzzerDivider(BUZZER_SLOWEST_DIVIDER);
    SetBuzzer(BuzzerMode::Silent);
    DrvSetReg(CHIP_TEXT_DATA, lines);
    return TRUE;
}

BOOL CPhonePeripherals::Buzzer(BOOL on)
{
    if (!m_bBuzzer) return FALSE;
    return SetBuzzer(on ? BuzzerMode::Steady : BuzzerMode::Silent);
}

BOOL CPhonePeripherals::SetBuzzerFrequency(UINT hertz)
{
    if (!m_bBuzzer) return FALSE;
    return SetBuzzerDivider(BuzzerDividerFor(hertz));
}

// Identity EEPROM ----------------------------------------------------------------------------
// The pins are driven from the copy in m_nPins, one register write per change.

namespace {
void WritePins(BYTE& pins, BYTE set, BYTE clear)
{
    pins = (BYTE)((pins | set) & ~clear);
    DrvSetReg(CHIP_EEPROM_PINS, pins);
}
}  // namespace

BOOL CPhonePeripherals::EepromShiftBit(BOOL bit)
{
    WritePins(m_nPins, 0, EEPROM_PIN_CLOCK);
    if (bit)
        WritePins(m_nPins, EEPROM_PIN_DATA_IN, 0);
    else
        WritePins(m_nPins, 0, EEPROM_PIN_DATA_IN);
    WritePins(m_nPins, EEPROM_PIN_CLOCK, 0);
    return TRUE;
}

BOOL CPhonePeripherals::EepromWriteEnable(BOOL enable)
{
    const unsigned bits = enable ? kEepromEwen : kEepromEwds;
    WritePins(m_nPins, EEPROM_PIN_SELECT, 0);
    for (int i = kEepromEnableBits - 1; i >= 0; --i) EepromShiftBit((bits >> i) & 1);
    WritePins(m_nPins, 0, EEPROM_PIN_SELECT);
    return TRUE;
}

BOOL CPhonePeripherals::EepromWriteWord(BYTE address, WORD value)
{
    if (address >= EEPROM_WORDS) return FALSE;
    EepromWriteEnable(TRUE);
    WritePins(m_nPins, EEPROM_PIN_SELECT, 0);
    EepromShiftBit(TRUE);  // start bit
    for (int i = 1; i >= 0; --i) EepromShiftBit((EEPROM_WRITE >> i) & 1);
    for (int i = EEPROM_ADDRESS_BITS - 1; i >= 0; --i) EepromShiftBit((address >> i) & 1);
    for (int i = EEPROM_DATA_BITS - 1; i >= 0; --i) EepromShiftBit((value >> i) & 1);
    // Deselecting starts the programming.
    WritePins(m_nPins, 0, EEPROM_PIN_CLOCK);
    WritePins(m_nPins, 0, EEPROM_PIN_DATA_IN);
    WritePins(m_nPins, 0, EEPROM_PIN_SELECT);
    WritePins(m_nPins, EEPROM_PIN_CLOCK, 0);
    WritePins(m_nPins, 0, EEPROM_PIN_CLOCK);
    // Selected again, the part shows busy (0) or ready (1) on its data output.
    WritePins(m_nPins, EEPROM_PIN_SELECT, 0);
    for (int i = 0; i < EEPROM_POST_WRITE_CLOCKS; ++i) {
        WritePins(m_nPins, EEPROM_PIN_CLOCK, 0);
        WritePins(m_nPins, 0, EEPROM_PIN_CLOCK);
    }
    // The part programs for up to its write cycle, whatever the bus does meanwhile.
    const BOOL ready = WaitEepromReady([] {
        BYTE pins = 0;
        return DrvGetReg(CHIP_EEPROM_PINS, &pins) && (pins & EEPROM_PIN_DATA_OUT) != 0;
    });
    WritePins(m_nPins, 0, EEPROM_PIN_SELECT);
    EepromWriteEnable(FALSE);
    // A part that never showed ready may not have taken the word.
    return ready;
}

BOOL CPhonePeripherals::EepromReadWord(BYTE address, WORD* value)
{
    if (!value) return FALSE;
    *value = 0;
    if (address >= EEPROM_WORDS) return FALSE;
    WritePins(m_nPins, EEPROM_PIN_SELECT, 0);
    EepromShiftBit(TRUE);  // start bit
    for (int i = 1; i >= 0; --i) EepromShiftBit((EEPROM_READ >> i) & 1);
    for (int i = EEPROM_ADDRESS_BITS - 1; i >= 0; --i) EepromShiftBit((address >> i) & 1);
    WritePins(m_nPins, 0, EEPROM_PIN_CLOCK);
    WritePins(m_nPins, 0, EEPROM_PIN_DATA_IN);
    for (int i = 0; i < EEPROM_DATA_BITS; ++i) {
        WritePins(m_nPins, EEPROM_PIN_CLOCK, 0);
        WritePins(m_nPins, 0, EEPROM_PIN_CLOCK);
        BYTE pins = 0;
        DrvGetReg(CHIP_EEPROM_PINS, &pins);
        *value = (WORD)((*value << 1) | ((pins & EEPROM_PIN_DATA_OUT) ? 1 : 0));
    }
    WritePins(m_nPins, 0, EEPROM_PIN_SELECT);
    return TRUE;
}

BOOL CPhonePeripherals::WriteSerialBlock(const char* serial, WORD vendorId, WORD productId)
{
    if (!serial) return FALSE;
    m_nPins = EEPROM_PIN_BUSY;
    DrvSetReg(CHIP_EEPROM_PINS, m_nPins);
    m_block[BLOCK_VENDOR_WORD] = vendorId;
    m_block[BLOCK_PRODUCT_WORD] = productId;
    // Twelve characters, two to a word, the earlier in the low byte; a shorter text is padded
    // with zeros rather than read past its end.
    BYTE chars[SERIAL_CHARS] = {0};
    for (int i = 0; i < SERIAL_CHARS && serial[i]; ++i) chars[i] = (BYTE)serial[i];
    for (int w = 0; w < SERIAL_CHARS / 2; ++w)
        m_block[SERIAL_FIRST_WORD + w] = (WORD)(chars[2 * w] | (chars[2 * w + 1] << 8));

    BOOL ok = TRUE;
    WORD sum = kChecksumSeed;
    for (int i = 0; i < SERIAL_BLOCK_WORDS; ++i) {
        if (!EepromWriteWord((BYTE)i, m_block[i])) ok = FALSE;
        sum = AddToChecksum(sum, m_block[i]);
    }
    if (!EepromWriteWord(SERIAL_BLOCK_WORDS, sum)) ok = FALSE;
    m_nPins = 0;
    DrvSetReg(CHIP_EEPROM_PINS, m_nPins);
    return ok;
}

BOOL CPhonePeripherals::ReadSerialBlock(WORD block[SERIAL_BLOCK_WORDS])
{
    if (!block) return FALSE;
    m_nPins = EEPROM_PIN_BUSY;
    DrvSetReg(CHIP_EEPROM_PINS, m_nPins);
    WORD sum = kChecksumSeed;
    for (int i = 0; i < SERIAL_BLOCK_WORDS; ++i) {
        EepromReadWord((BYTE)i, &block[i]);
        sum = AddToChecksum(sum, block[i]);
    }
    WORD stored = 0;
    EepromReadWord(SERIAL_BLOCK_WORDS, &stored);
    return stored == sum;  // bit 0 of the pin register stays set
}

// Line interface of the gateways ---------------------------------------------------------------

CPhoneLine::CPhoneLine() : m_bOffHook(FALSE), m_nLineData(0) {}

CPhoneLine::~CPhoneLine() = default;

int CPhoneLine::SetHook(BOOL offHook)
{
    m_bOffHook = offHook;
    return offHook ? DrvLineOffHook() : DrvLineOnHook();
}

BOOL CPhoneLine::GetHook() { return m_bOffHook; }

int CPhoneLine::DialKey(int key) { return DrvPlayKeyTone(key); }
