// The identity-block work behind the serial-number dialog, free of windows: reading the serial
// number out of the block, writing a new one and making sure the part really holds it.
#pragma once

#include <string>

#include "PhonePeripherals.h"
#include "ProductIds.h"
#include "VnTypes.h"

enum : WORD {
    SERIAL_VENDOR_ID = VENDOR_ID_VARNIC,  // written with every serial
    // when neither the INI file nor the attached phone gives a product ID
    SERIAL_DEFAULT_PRODUCT_ID = PID_VN440B_HANDSET_KEYPAD_OKI,
};

// The serial number a block holds: its twelve characters, ended at the first zero byte.
std::string SerialFromBlock(const WORD block[CPhonePeripherals::SERIAL_BLOCK_WORDS]);

// The serial number as it will be stored: the first twelve characters of the typed text.
std::string SerialToStore(const std::string& typed);

// A text a USB serial number can carry, as the dialog takes it: 1 to 12 printable ASCII
// characters, none of them a space or a comma.
bool IsStorableSerial(const std::string& typed);

// The product ID to write for the "ProductID" value of the INI file (0 when it has none). A
// value that is no 16-bit product ID (0, negative, or above 0xFFFF) would leave the device
// unrecognisable, so it counts as missing: the attached phone keeps the product ID it has.
WORD ProductIdFromIni(UINT value, DWORD attachedProductId);

// Reads the block; true with the serial number when its checksum matches.
bool ReadSerial(CPhonePeripherals& eeprom, std::string* serial);

// Writes the block and reads it back; true only when every word was taken and the block read
// back carries exactly the serial number, vendor and product written.
bool WriteSerial(CPhonePeripherals& eeprom, const std::string& serial, WORD vendorId, WORD productId);
