#include "SerialNumber.h"

std::string SerialFromBlock(const WORD block[CPhonePeripherals::SERIAL_BLOCK_WORDS])
{
    std::string serial;
    for (int i = 0; i < CPhonePeripherals::SERIAL_CHARS; ++i) {
        const WORD word = block[CPhonePeripherals::SERIAL_FIRST_WORD + i / 2];
        const char c = (char)((i % 2) ? (word >> 8) : (word & 0xFF));
        if (c == 0) break;
        serial += c;
    }
    return serial;
}

std::string SerialToStore(const std::string& typed)
{
    std::string serial = typed.substr(0, CPhonePeripherals::SERIAL_CHARS);
    // A zero byte ends the stored text; what follows it could never be read back.
    return serial.substr(0, serial.find('\0'));
}

bool IsStorableSerial(const std::string& typed)
{
    if (typed.empty() || typed.size() > (size_t)CPhonePeripherals::SERIAL_CHARS) return false;
    for (char c : typed)
        if (c <= ' ' || c > '~' || c == ',') return false;
    return true;
}

WORD ProductIdFromIni(UINT value, DWORD attachedProductId)
{
    if (value != 0 && value <= 0xFFFF) return (WORD)value;
    if (attachedProductId != 0 && attachedProductId <= 0xFFFF) return (WORD)attachedProductId;
    return SERIAL_DEFAULT_PRODUCT_ID;
}

bool ReadSerial(CPhonePeripherals& eeprom, std::string* serial)
{
    WORD block[CPhonePeripherals::SERIAL_BLOCK_WORDS] = {0};
    if (!eeprom.ReadSerialBlock(block)) return false;
    if (serial) *serial = SerialFromBlock(block);
    return true;
}

bool WriteSerial(CPhonePeripherals& eeprom, const std::string& serial, WORD vendorId, WORD productId)
{
    const std::string stored = SerialToStore(serial);
    // The interface takes twelve bytes; a shorter text goes zero-padded.
    char chars[CPhonePeripherals::SERIAL_CHARS + 1] = {0};
    stored.copy(chars, CPhonePeripherals::SERIAL_CHARS);
    // The write's own verdict only says whether every word showed ready in time; what the
    // part holds afterwards decides.
    eeprom.WriteSerialBlock(chars, vendorId, productId);

    WORD block[CPhonePeripherals::SERIAL_BLOCK_WORDS] = {0};
    if (!eeprom.ReadSerialBlock(block)) return false;
    bool same = block[CPhonePeripherals::BLOCK_VENDOR_WORD] == vendorId &&
                block[CPhonePeripherals::BLOCK_PRODUCT_WORD] == productId;
    for (int w = 0; w < CPhonePeripherals::SERIAL_CHARS / 2; ++w) {
        const WORD expected = (WORD)((BYTE)chars[2 * w] | ((BYTE)chars[2 * w + 1] << 8));
        same = same && block[CPhonePeripherals::SERIAL_FIRST_WORD + w] == expected;
    }
    return same;
}
