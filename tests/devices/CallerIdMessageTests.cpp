// The caller-ID message as a display decodes it: its bytes (parameters, lengths, checksum) and
// the bits on the line (seizure, mark, start and stop bits, least significant bit first).
#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <vector>

#include "CallerIdMessage.h"

namespace {

const CallerIdTime kTime = {12, 18, 9, 5};

std::vector<uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

// The parameters after the date, as (type, value) text: what a display would show.
std::string Parameters(const std::vector<uint8_t>& message)
{
    std::string shown;
    for (size_t at = 2 + 10; at + 1 < message.size() - 1; at += 2 + message[at + 1]) {
        shown += (shown.empty() ? "" : " ") + std::to_string(message[at]) + ":" +
                 std::string(message.begin() + at + 2, message.begin() + at + 2 + message[at + 1]);
    }
    return shown;
}

}  // namespace

TEST(CallerIdMessageTest, ANamedNumberIsTheMultipleDataMessageWithItsChecksum)
{
    CallerIdentity caller;
    caller.number = "555-1234";
    caller.name = "Bob";
    std::vector<uint8_t> expected = {0x80, 0x18, 0x01, 0x08};
    for (uint8_t b : Bytes("12180905")) expected.push_back(b);
    expected.insert(expected.end(), {0x02, 0x07});
    for (uint8_t b : Bytes("5551234")) expected.push_back(b);
    expected.insert(expected.end(), {0x07, 0x03, 'B', 'o', 'b', 0x36});
    EXPECT_EQ(expected, CallerIdMessage(caller, kTime));
}

TEST(CallerIdMessageTest, WhatTheDisplayIsToldOfEachCaller)
{
    struct Row {
        const char* number;
        const char* name;
        bool withheld;
        const char* parameters;  // type:value after the date
    } rows[] = {
        {"+49 30 1234-5678", "Zo\xC3\xAB \xC3\x9Cnal", false, "2:+493012345678 7:Zoe Unal"},
        {"alice", "Alice", false, "4:O 7:Alice"},
        {"0301234", "", false, "2:0301234 8:O"},
        {"0301234", "Bartholomew Featherstonehaugh", false, "2:0301234 7:Bartholomew Fea"},
        {"123456789012345", "Fifteen letters", false, "2:123456789012345 7:Fifteen letters"},
        {"0301234", "Bob", true, "4:P 8:P"},
        {"", "", false, "4:O 8:O"},
    };
    for (const Row& row : rows) {
        CallerIdentity caller;
        caller.number = row.number;
        caller.name = row.name;
        caller.withheld = row.withheld;
        const std::vector<uint8_t> message = CallerIdMessage(caller, kTime);
        SCOPED_TRACE(std::string(row.number) + " / " + row.name);
        EXPECT_EQ(row.parameters, Parameters(message));
        EXPECT_EQ(message.size() - 3, message[1]) << "the length counts the parameters";
        EXPECT_EQ(0, std::accumulate(message.begin(), message.end(), 0) % 256) << "checksum";
    }
}

TEST(CallerIdMessageTest, OnlyATelephoneNumberIsSentAsTheNumber)
{
    struct Row {
        const char* text;
        const char* number;
    } rows[] = {
        {"+1 (555) 010-9999", "+15550109999"}, {" +441234", "+441234"}, {"030.1234", "0301234"},
        {"bob", ""}, {"12+3", ""}, {"+", ""}, {"", ""}, {"123*4", ""},
        {"12345678901234567890", "12345678901234567890"}, {"123456789012345678901", ""},
        {"+1234567890123456789", "+1234567890123456789"}, {"+12345678901234567890", ""},
    };
    for (const Row& row : rows) EXPECT_EQ(row.number, CallerIdNumber(row.text)) << row.text;
}

TEST(CallerIdMessageTest, TheBitsAreSeizureMarkThenFramedBytesLeastSignificantFirst)
{
    const std::vector<uint8_t> message = {0x80, 0x01, 0x7F};
    for (CallerIdStandard standard : {CallerIdStandard::Bell202, CallerIdStandard::V23}) {
        const std::vector<bool> bits = CallerIdBits(message, standard);
        ASSERT_EQ(300u + 180u + 30u, bits.size());
        for (size_t i = 0; i < 300; ++i) ASSERT_EQ(i % 2 == 1, bits[i]) << "seizure bit " << i;
        for (size_t i = 300; i < 480; ++i) ASSERT_TRUE(bits[i]) << "mark bit " << i;
        const std::string bytes = "0000000011" "0100000001" "0111111101";
        std::string sent;
        for (size_t i = 480; i < bits.size(); ++i) sent += bits[i] ? '1' : '0';
        EXPECT_EQ(bytes, sent);
    }
}

TEST(CallerIdMessageTest, TheStandardsAndTheirSettingNames)
{
    CallerIdStandard standard = CallerIdStandard::Off;
    ASSERT_TRUE(ParseCallerIdStandard("v23", &standard));
    EXPECT_EQ(CallerIdStandard::V23, standard);
    EXPECT_EQ(1300, CallerIdModemOf(standard).markHz);
    EXPECT_EQ(2100, CallerIdModemOf(standard).spaceHz);
    ASSERT_TRUE(ParseCallerIdStandard("bell202", &standard));
    EXPECT_EQ(1200, CallerIdModemOf(standard).markHz);
    EXPECT_EQ(2200, CallerIdModemOf(standard).spaceHz);
    ASSERT_TRUE(ParseCallerIdStandard("off", &standard));
    EXPECT_EQ(CallerIdStandard::Off, standard);
    for (const char* wrong : {"Bell202", "", "v.23", "bell202 "}) {
        standard = CallerIdStandard::V23;
        EXPECT_FALSE(ParseCallerIdStandard(wrong, &standard)) << wrong;
        EXPECT_EQ(CallerIdStandard::V23, standard);
    }
    for (CallerIdStandard s : {CallerIdStandard::Bell202, CallerIdStandard::V23, CallerIdStandard::Off}) {
        ASSERT_TRUE(ParseCallerIdStandard(CallerIdStandardName(s), &standard));
        EXPECT_EQ(s, standard);
    }
}
