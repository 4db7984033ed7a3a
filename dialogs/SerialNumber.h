// The identity-block work behind the serial-number dialog, free of windows: reading the serial
// number out of the block, writing a new one and making sure the part really holds it.
#pragma once

#include <string>

#include "PhonePeripherals.h"
#include "ProductIds.h"
#include "VnTypes.h"

enum : WORD {
    SERIAL_VENDOR_ID = VENDOR_ID_VARNIC,  // written with every serial
    SERIAL_DEFAULT_PRODUCT_ID = PID_VN440B_HANDSET_KEYPAD_OKI,  // when the INI file names none
};

// The serial number a block holds: its twelve characters, ended at the first zero byte.
std::string SerialFromBlock(const WORD block[CPhonePeripherals::SERIAL_BLOCK_WORDS]);

// The serial number as it will be stored: the first twelve characters of the typed text.
std::string SerialToStore(const std::string& typed);

// The product ID to write for the "ProductID" value of the INI file. A value that is no 16-bit
// product ID (0, negative, or above 0xFFFF) would leave the device unrecognisable, so it counts
// as missing and gives the default.
WORD ProductIdFromIni(UINT value);

// Reads the block; true with the serial number when its checksum matches.
bool ReadSerial(CPhonePeripherals& eeprom, std::string* serial);

// Writes the block and reads it back; true only when every word was taken and the block read
// back carries exactly the serial number, vendor and product written.
bool WriteSerial(CPhonePeripherals& eeprom, const std::string& serial, WORD vendorId, WORD productId);
