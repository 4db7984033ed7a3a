// The phone outputs every part of the program shares, against a recording entry point: the
// buzzer's register values, the handset ringer's sequence and the text receiver's frames.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "ChipRegisters.h"
#include "FakeEntry.h"
#include "PhoneDisplayText.h"
#include "PhoneOutputs.h"
#include "TextFrames.h"
#include "VnIpApi.h"

namespace {

class PhoneOutputs : public ::testing::Test {
protected:
    void SetUp() override { FakeDriver::Get().Reset(); }
    void TearDown() override { DrvUnbind(); }

    // Every chip-register write so far, in order.
    static RegisterWrites Writes()
    {
        RegisterWrites out;
        for (const FakeCall& c : FakeDriver::Get().Calls())
            if (c.op == VNOP_VENDOR_REQUEST && c.setup.direction == VENDOR_DIR_WRITE && !c.data.empty())
                out.emplace_back(c.setup.index, c.data[0]);
        return out;
    }
    static std::vector<std::string> Texts() { return DecodeTextFrames(Writes()); }
};

// ---- Buzzer -------------------------------------------------------------------------------

TEST_F(PhoneOutputs, EachBuzzerModeIsOneValueOfTheControlRegister)
{
    const std::pair<BuzzerMode, BYTE> rows[] = {{BuzzerMode::Absent, BUZZER_CONTROL_ABSENT},
                                                {BuzzerMode::Silent, BUZZER_CONTROL_SILENT},
                                                {BuzzerMode::Steady, BUZZER_CONTROL_SOUNDING},
                                                {BuzzerMode::Ringing, BUZZER_CONTROL_RINGING}};
    for (const auto& row : rows) {
        SCOPED_TRACE(int(row.second));
        FakeDriver::Get().ClearCalls();
        EXPECT_TRUE(SetBuzzer(row.first));
        EXPECT_EQ(Writes(), (RegisterWrites{{CHIP_BUZZER_CONTROL, row.second}}));
    }
    // A call rings at its own pitch; the pitch comes first.
    FakeDriver::Get().ClearCalls();
    EXPECT_TRUE(RingBuzzerForCall());
    EXPECT_EQ(Writes(), (RegisterWrites{{CHIP_BUZZER_DIVIDER, BUZZER_RING_DIVIDER},
                                        {CHIP_BUZZER_CONTROL, BUZZER_CONTROL_RINGING}}));
    // A driver that refuses the write is told.
    FakeDriver::Get().result = 0;
    EXPECT_FALSE(SetBuzzer(BuzzerMode::Silent));
    EXPECT_FALSE(SetBuzzerDivider(1));
}

TEST_F(PhoneOutputs, BuzzerDividersCoverTheWholeRangeOfPitches)
{
    const std::pair<UINT, BYTE> rows[] = {{0, 0xFF},      {183, 0xFF},   {184, 253},  {1000, 45},
                                          {46874, 0},     {46875, 0},    {100000, 0}, {23437, 1}};
    for (const auto& row : rows)
        EXPECT_EQ(BuzzerDividerFor(row.first), row.second) << row.first << " Hz";
}

TEST_F(PhoneOutputs, TheHandsetRingerSetsItsBitsOnWhatItReadsThenWritesBothWhole)
{
    FakeDriver::Get().chip[CHIP_BUZZER_CONTROL] = 0x21;
    FakeDriver::Get().chip[CHIP_TEXT_STROBE] = 0x05;
    SetHandsetRinger(TRUE);
    EXPECT_EQ(Writes(), (RegisterWrites{{CHIP_BUZZER_CONTROL, 0x23}, {CHIP_TEXT_STROBE, 0x85},
                                        {CHIP_BUZZER_CONTROL, BUZZER_CONTROL_SOUNDING},
                                        {CHIP_TEXT_STROBE, HANDSET_DRIVE_ON},
                                        // then the ringer's line low (sounding), as an output
                                        {CHIP_GPIO_DATA, 0x00}, {CHIP_GPIO_ENABLE, GPIO_RINGER_OFF}}));
    FakeDriver::Get().ClearCalls();
    FakeDriver::Get().chip[CHIP_BUZZER_CONTROL] = 0xFF;
    FakeDriver::Get().chip[CHIP_TEXT_STROBE] = 0xFF;
    SetHandsetRinger(FALSE);
    EXPECT_EQ(Writes(), (RegisterWrites{{CHIP_BUZZER_CONTROL, 0xFD}, {CHIP_TEXT_STROBE, 0x7F},
                                        {CHIP_BUZZER_CONTROL, BUZZER_CONTROL_SILENT},
                                        {CHIP_TEXT_STROBE, HANDSET_DRIVE_OFF},
                                        {CHIP_GPIO_DATA, GPIO_RINGER_OFF}, {CHIP_GPIO_ENABLE, GPIO_RINGER_OFF}}));
}

// ---- Text receiver ------------------------------------------------------------------------

TEST_F(PhoneOutputs, PhoneSendCharWritesFourRegistersPerCharacter)
{
    struct Row { BYTE c; BYTE data; BYTE strobe; };
    const Row rows[] = {{0x07, 0x7F, 0xD5}, {0x04, 0x75, 0xD5}, {0x03, 0x5F, 0xD5},
                        {'A', 0x57, 0xF5}, {'L', 0xF5, 0xF5}, {0x7F, 0xFF, 0xFF},
                        {0xC1, 0x57, 0xF5}};  // bit 7 is not transmitted
    for (const Row& r : rows) {
        SCOPED_TRACE(int(r.c));
        FakeDriver::Get().ClearCalls();
        EXPECT_TRUE(PhoneSendChar(r.c));
        EXPECT_EQ((RegisterWrites{{0x0A, 0x55}, {0x0F, 0x55}, {0x0A, r.data}, {0x0F, r.strobe}}), Writes());
    }
}

TEST_F(PhoneOutputs, ShowTextSendsOneFrame)
{
    PhoneShowText("Lumetrix");
    EXPECT_EQ(44u, Writes().size());
    EXPECT_EQ(std::vector<std::string>{"Lumetrix"}, Texts());

    // Far too long: cut to what the frame buffer holds, still closed by its trailer.
    FakeDriver::Get().ClearCalls();
    PhoneShowText(std::string(5000, 'q').c_str());
    std::vector<std::string> texts = Texts();
    ASSERT_EQ(1u, texts.size());
    EXPECT_EQ(std::string(1020, 'q'), texts[0]);

    // A name in another script would put the frame's end byte into the frame: it cannot.
    FakeDriver::Get().ClearCalls();
    PhoneShowText("\xD0\x91\xD0\xBE\xD1\x80\xD0\xB8\xD1\x81");
    EXPECT_EQ(std::vector<std::string>{"?????"}, Texts());

    // No text is an empty frame.
    FakeDriver::Get().ClearCalls();
    PhoneShowText(nullptr);
    EXPECT_EQ(std::vector<std::string>{""}, Texts());
}

// Any text becomes what the 7-bit receiver can show, cut to the width asked for.
TEST(PhoneDisplayText, NamesOfEveryKindBecomeSafeSevenBitText)
{
    const struct {
        const char* name;
        std::string in;
        const char* shown;
    } rows[] = {
        {"plain", "Bob Builder", "Bob Builder"},
        {"empty", "", ""},
        {"accented Latin", "\xC3\x9Cn\xC3\xAF""c\xC3\xB8""d\xC3\xA9", "Unicode"},
        {"Latin Extended-A and a ligature", "\xC5\x81\xC3\xB3""d\xC5\xBA \xC5\x92uvre", "Lodz OEuvre"},
        {"a decomposed accent", "Jose\xCC\x81", "Jose"},
        {"Cyrillic", "\xD0\x91\xD0\xBE\xD1\x80\xD0\xB8\xD1\x81", "?????"},
        {"emoji", "Hi \xF0\x9F\x98\x80!", "Hi ?!"},
        {"quotes and backslash", "Esc\"aped \\ \xE2\x80\x9Cq\xE2\x80\x9D", "Esc\"aped \\ \"q\""},
        {"the frame's own bytes and an escape", std::string("a\x03" "b\x07" "c\x04" "d\x7F\x1B", 10), "abcd"},
        {"C1 controls", "a\xC2\x80" "b\xC2\x9B" "c\xC2\x9F", "abc"},
        {"a tab and line breaks are one space each", "A\tB\nC\r\nD\rE\xE2\x80\xA8" "F", "A B C D E F"},
        {"no-break spaces", "1\xC2\xA0" "2\xE2\x80\xAF" "3", "1 2 3"},
        {"invisible format characters", "So\xC2\xAD" "ft\xE2\x80\x8B" "Z\xE2\x80\x8C" "W\xE2\x80\x8D" "J\xEF\xBB\xBF" "B",
         "SoftZWJB"},
        {"the ellipsis", "Wait\xE2\x80\xA6", "Wait..."},
        {"apostrophe, en and em dash", "O\xE2\x80\x99" "B \xE2\x80\x93 x \xE2\x80\x94 y", "O'B - x - y"},
        {"sharp s and the long s", "Stra\xC3\x9F" "e \xC5\xBF", "Strasse s"},
        {"the end of the combining range", "a\xCD\xAF" "b\xCD\xB0", "ab?"},
        {"overlong and surrogate encodings", "\xE0\x80\xAF|\xED\xA0\x80|\xF4\x90\x80\x80", "???|???|????"},
        {"a sequence cut short", "ab\xE2\x82", "ab??"},
        {"no UTF-8", "\xFF\xC3(\xE2\x82", "??(??"},
        {"overlong encoding of '/'", "\xC0\xAF", "??"},
        {"300 characters", std::string(300, 'x'), "xxxxxxxxxxxxxxxx"},
        {"a ligature at the end", "abcdefghijklmno\xC3\x86", "abcdefghijklmnoA"},
    };
    for (const auto& row : rows) {
        const std::string shown = PhoneDisplayText(row.in, kPhoneDisplayWidth);
        EXPECT_EQ(row.shown, shown) << row.name;
        for (char c : shown) EXPECT_TRUE(c >= 0x20 && c < 0x7F) << row.name;
    }
}

}  // namespace
