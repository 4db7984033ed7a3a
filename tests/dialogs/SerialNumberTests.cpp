// The identity-block work of the serial-number dialog against a small EEPROM stand-in that can
// refuse, forget or keep an old block, as worn or protected parts do.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "SerialNumber.h"

namespace {

// Holds one identity block. The bodies that bit-bang the real part are tested with the device
// classes; here only what the dialog makes of their answers matters.
class FakeEeprom : public CPhonePeripherals {
public:
    enum Fault { NONE, WRITE_REPORTS_FAILURE, IGNORES_WRITES, CORRUPTS_WORD, CHECKSUM_BAD };
    Fault fault = NONE;
    WORD image[SERIAL_BLOCK_WORDS] = {0};
    std::string lastSerialBytes;  // the twelve bytes handed to the write

    BOOL WriteSerialBlock(const char* serial, WORD vendorId, WORD productId) override
    {
        lastSerialBytes.assign(serial, SERIAL_CHARS);
        if (fault == IGNORES_WRITES) return TRUE;  // a protected part takes nothing and says nothing
        image[BLOCK_VENDOR_WORD] = vendorId;
        image[BLOCK_PRODUCT_WORD] = productId;
        for (int w = 0; w < SERIAL_CHARS / 2; ++w)
            image[SERIAL_FIRST_WORD + w] = (WORD)((BYTE)serial[2 * w] | ((BYTE)serial[2 * w + 1] << 8));
        if (fault == CORRUPTS_WORD) image[SERIAL_FIRST_WORD + 1] ^= 0x0100;
        return fault != WRITE_REPORTS_FAILURE;
    }
    BOOL ReadSerialBlock(WORD block[SERIAL_BLOCK_WORDS]) override
    {
        std::memcpy(block, image, sizeof image);
        return fault != CHECKSUM_BAD;
    }
};

void StoreSerial(FakeEeprom& eeprom, const char* twelve)
{
    eeprom.WriteSerialBlock(twelve, SERIAL_VENDOR_ID, 0xA51C);
}

}  // namespace

TEST(SerialNumber, ReadsTheTwelveCharactersEndedAtTheFirstZero)
{
    FakeEeprom eeprom;
    std::string serial;
    StoreSerial(eeprom, "ABCDEFGHIJKL");
    ASSERT_TRUE(ReadSerial(eeprom, &serial));
    EXPECT_EQ("ABCDEFGHIJKL", serial) << "all twelve, no terminator in the block";

    StoreSerial(eeprom, "AB\0\0\0\0\0\0\0\0\0\0");
    ASSERT_TRUE(ReadSerial(eeprom, &serial));
    EXPECT_EQ("AB", serial);

    eeprom.fault = FakeEeprom::CHECKSUM_BAD;
    serial = "unchanged";
    EXPECT_FALSE(ReadSerial(eeprom, &serial));
    EXPECT_EQ("unchanged", serial);
}

TEST(SerialNumber, AWriteCountsOnlyWhenThePartHoldsWhatWasWritten)
{
    const struct {
        FakeEeprom::Fault fault;
        bool ok;
    } cases[] = {
        {FakeEeprom::NONE, true},
        {FakeEeprom::WRITE_REPORTS_FAILURE, true},   // slow to show ready, yet it holds the block
        {FakeEeprom::IGNORES_WRITES, false},         // the old, valid block comes back
        {FakeEeprom::CORRUPTS_WORD, false},          // valid checksum, other contents
        {FakeEeprom::CHECKSUM_BAD, false},
    };
    for (const auto& c : cases) {
        FakeEeprom eeprom;
        StoreSerial(eeprom, "OLDSERIAL123");
        eeprom.fault = c.fault;
        EXPECT_EQ(c.ok, WriteSerial(eeprom, "VN42", SERIAL_VENDOR_ID, 0xD450)) << "fault " << c.fault;
    }
}

TEST(SerialNumber, TheStoredTextIsTheTypedOneCutToTwelveAndZeroPadded)
{
    FakeEeprom eeprom;
    ASSERT_TRUE(WriteSerial(eeprom, "VN42", SERIAL_VENDOR_ID, 0xD450));
    EXPECT_EQ(std::string("VN42\0\0\0\0\0\0\0\0", 12), eeprom.lastSerialBytes);
    EXPECT_EQ(0x0B5E, eeprom.image[CPhonePeripherals::BLOCK_VENDOR_WORD]);
    EXPECT_EQ(0xD450, eeprom.image[CPhonePeripherals::BLOCK_PRODUCT_WORD]);

    // Text set into the field from outside bypasses its limit; only twelve characters fit.
    ASSERT_TRUE(WriteSerial(eeprom, "ABCDEFGHIJKLMNOP", SERIAL_VENDOR_ID, 0xD450));
    EXPECT_EQ("ABCDEFGHIJKL", eeprom.lastSerialBytes);
    EXPECT_EQ("ABCDEFGHIJKL", SerialToStore("ABCDEFGHIJKLMNOP"));
    EXPECT_EQ("AB", SerialToStore(std::string("AB\0CD", 5)));
}

TEST(SerialNumber, ProductIdFromTheIniFileElseTheAttachedPhones)
{
    const struct {
        UINT value;
        DWORD attached;
        WORD productId;
    } cases[] = {
        {0xA51C, 0xA51D, 0xA51C}, {1, 0xA51C, 1}, {0xFFFF, 0xA51C, 0xFFFF},  // the INI value wins
        // no value (or not a number: the profile functions give 0): the phone keeps its own
        {0, 0xA51C, 0xA51C},
        {0x1D450, 0x9312, 0x9312},  // too large for a product ID
        {(UINT)-1, 0xA51C, 0xA51C},  // negative
        {0, 0, 0xD450},              // nothing to go by
        {0, 0x10000, 0xD450},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.productId, ProductIdFromIni(c.value, c.attached)) << std::hex << c.value << " " << c.attached;
}

TEST(SerialNumber, OnlyTextsAUsbSerialNumberCanCarryAreStored)
{
    const struct {
        std::string typed;
        bool storable;
    } cases[] = {
        {"VN0000000001", true}, {"A", true}, {"!~#-_.", true},
        {"", false},                 // nothing typed
        {"ABCDEFGHIJKLM", false},    // thirteen
        {"VN 42", false}, {"VN,42", false}, {"VN\t42", false},
        {"VN\xE9" "42", false},       // not ASCII
        {std::string("VN\0" "42", 5), false},
        {"VN\x7F", false},
    };
    for (const auto& c : cases) EXPECT_EQ(c.storable, IsStorableSerial(c.typed)) << c.typed;
}
