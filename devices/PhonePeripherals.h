// Secondary interfaces of some USB products.
//
// CPhonePeripherals: the parts that a product carries on the USB chip's general-purpose pins,
// all driven by bit-banging chip registers: a 14-digit segment display, a buzzer and the serial
// EEPROM with the product's identity block. CPhoneLine: the hook and dial side of the line
// gateways. Neither takes a lock of its own: inside the device classes they run under the
// device's lock.
#pragma once

#include "VnTypes.h"

class CPhonePeripherals {
public:
    enum { DISPLAY_DIGITS = 14, SERIAL_BLOCK_WORDS = 10 };
    // Identity block: vendor ID in word 2, product ID in word 3, the serial number's twelve
    // characters in words 4..9 (two to a word, the earlier in the low byte).
    enum { BLOCK_VENDOR_WORD = 2, BLOCK_PRODUCT_WORD = 3, SERIAL_FIRST_WORD = 4, SERIAL_CHARS = 12 };

    CPhonePeripherals();
    virtual ~CPhonePeripherals();

    virtual BOOL DisplayOn();
    virtual BOOL DisplayOff();
    virtual BOOL ShowKey(char keyCode, BOOL beep);
    virtual BOOL InitBuzzer();
    virtual BOOL Buzzer(BOOL on);
    virtual BOOL SetBuzzerFrequency(UINT hertz);
    virtual BOOL WriteSerialBlock(const char* serial, WORD vendorId, WORD productId);
    virtual BOOL ReadSerialBlock(WORD block[SERIAL_BLOCK_WORDS]);
    virtual BOOL EepromShiftBit(BOOL bit);
    virtual BOOL EepromWriteEnable(BOOL enable);
    virtual BOOL EepromWriteWord(BYTE address, WORD value);
    virtual BOOL EepromReadWord(BYTE address, WORD* value);
    virtual BOOL LcdCommand(UINT command);
    virtual BOOL LcdWriteDigit(BYTE position, BYTE digit);
    virtual BOOL LcdWriteAll(const BYTE digits[DISPLAY_DIGITS]);

    BOOL m_bDisplay;                    // the display answered DisplayOn's presence test
    BYTE m_digits[DISPLAY_DIGITS];      // glyph index per position: 0..9 digit, 10 blank
    int m_nDigits;                      // digits entered so far, 0..14
    int m_nMarker;                      // position whose marker segment is lit
    BYTE m_nPins;                       // last value written to the EEPROM pin register
    WORD m_block[SERIAL_BLOCK_WORDS];   // identity-block image for WriteSerialBlock
    BOOL m_bBuzzer;                     // the buzzer answered InitBuzzer's presence test
};

class CPhoneLine {
public:
    CPhoneLine();
    virtual ~CPhoneLine();

    virtual int SetHook(BOOL offHook);
    virtual BOOL GetHook();
    // key 0..9, 10 = star, 11 = pound
    virtual int DialKey(int key);

    BOOL m_bOffHook;
    int32_t m_nLineData;  // owned by the gateway class that derives from this interface
};
