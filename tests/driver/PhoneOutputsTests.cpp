// The phone outputs every part of the program shares, against a recording entry point: the
// buzzer's register values, the handset ringer's sequence and the text receiver's frames.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "ChipRegisters.h"
#include "FakeEntry.h"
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

    // No text is an empty frame.
    FakeDriver::Get().ClearCalls();
    PhoneShowText(nullptr);
    EXPECT_EQ(std::vector<std::string>{""}, Texts());
}

}  // namespace
