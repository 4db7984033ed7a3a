// Caller ID on the line circuit: a test-side writer drives oscillator 1's FSK through the
// registers as a program would (one bit per timer interrupt) on a hand-moved clock, and the
// display on the line decodes it or says why it cannot.
#include "ProSlic.h"
#include "SimClock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

using namespace vnsim;

namespace {

const double kBitUs = 1e6 / 1200;

uint16_t Coef(double hz) { return static_cast<uint16_t>(static_cast<int>(std::cos(2 * 3.14159265358979 * hz / 8000) * 32768)); }

// The message as the standard frames it: type 0x80, length, parameters, checksum.
std::vector<uint8_t> Message(const std::vector<std::pair<uint8_t, std::string>>& parameters)
{
    std::vector<uint8_t> m = {0x80, 0};
    for (const auto& p : parameters) {
        m.push_back(p.first);
        m.push_back(static_cast<uint8_t>(p.second.size()));
        m.insert(m.end(), p.second.begin(), p.second.end());
    }
    m[1] = static_cast<uint8_t>(m.size() - 2);
    unsigned sum = 0;
    for (uint8_t b : m) sum += b;
    m.push_back(static_cast<uint8_t>(-sum));
    return m;
}

const std::vector<uint8_t> kBob = Message({{1, "12180905"}, {2, "5551234"}, {7, "Bob"}});

std::vector<bool> Bits(const std::vector<uint8_t>& message, unsigned seizure, unsigned marks)
{
    std::vector<bool> bits;
    for (unsigned i = 0; i < seizure; ++i) bits.push_back(i % 2 == 1);
    bits.insert(bits.end(), marks, true);
    for (uint8_t byte : message) {
        bits.push_back(false);
        for (int i = 0; i < 8; ++i) bits.push_back((byte >> i) & 1);
        bits.push_back(true);
    }
    return bits;
}

// How the test-side writer sends, and what it gets wrong on purpose.
struct Sending {
    double markHz = 1200, spaceHz = 2200;
    unsigned ticks = 20;         // the timers' count a bit
    unsigned msAfterRing = 600;  // from the end of the ring to the first bit
    int liftAtBit = -1;          // the telephone lifted when this bit starts
    int lateAtBit = -1;          // this bit written only after its timer expired
    int stopAtBit = -1;          // FSK switched off when this bit should start
};

class CallerIdTest : public ::testing::Test {
protected:
    void SetUp() override { SimClock::SetManual(true); }
    void TearDown() override { SimClock::SetManual(false); }

    void Ring()
    {
        m_slic.WriteDirect(34, 0x18);
        m_slic.WriteDirect(64, 0x04);
        SimClock::AdvanceMs(2000);
        m_slic.WriteDirect(64, 0x01);
    }

    // Sends the bits as a program driven by the timer interrupt would.
    void Send(const std::vector<bool>& bits, const Sending& how)
    {
        Ring();
        SimClock::AdvanceMs(how.msAfterRing);
        m_slic.WriteIndirect(99, 0x1000);
        m_slic.WriteIndirect(100, Coef(how.spaceHz));
        m_slic.WriteIndirect(101, 0x1000);
        m_slic.WriteIndirect(102, Coef(how.markHz));
        for (uint8_t reg : {36, 38}) {
            m_slic.WriteDirect(reg, how.ticks & 0xFF);
            m_slic.WriteDirect(reg + 1, how.ticks >> 8);
        }
        m_slic.WriteDirect(21, 0x01);
        m_slic.WriteDirect(52, bits[0]);
        const double start = static_cast<double>(SimClock::NowUs());
        const double period = how.ticks * 1e6 / 24000;
        m_slic.WriteDirect(32, 0x4C);
        EXPECT_FALSE(m_slic.Tone().on) << "FSK is no tone";
        for (size_t i = 1; i <= bits.size(); ++i) {
            if (static_cast<int>(i) == how.stopAtBit) break;
            if (static_cast<int>(i) == how.liftAtBit) m_slic.SetOffHook(true);
            if (i < bits.size() && static_cast<int>(i) != how.lateAtBit) m_slic.WriteDirect(52, bits[i]);
            // on to just after the timer's expiry; it has raised its interrupt
            const uint64_t expiry = static_cast<uint64_t>(std::ceil(start + i * period)) + 5;
            SimClock::AdvanceUs(expiry - SimClock::NowUs());
            ASSERT_EQ(0x01, m_slic.ReadDirect(18) & 0x01) << "the interrupt of bit " << i;
            m_slic.WriteDirect(18, 0x01);
            if (static_cast<int>(i) == how.lateAtBit && i < bits.size()) m_slic.WriteDirect(52, bits[i]);
        }
        m_slic.WriteDirect(32, 0x00);
    }

    const CallerIdResult* Shown() { return m_slic.CallerId(); }

    CSimProSlic m_slic;
};

}  // namespace

TEST_F(CallerIdTest, TheDisplayShowsWhatWasSentInEitherStandard)
{
    EXPECT_EQ(nullptr, Shown()) << "nothing before a transmission";
    Send(Bits(kBob, 300, 180), Sending());
    ASSERT_NE(nullptr, Shown());
    EXPECT_EQ("", Shown()->error);
    EXPECT_EQ("bell202", Shown()->standard);
    EXPECT_EQ("5551234", Shown()->number);
    EXPECT_EQ("Bob", Shown()->name);
    EXPECT_EQ("12180905", Shown()->date);

    Sending v23;
    v23.markHz = 1300;
    v23.spaceHz = 2100;
    Send(Bits(Message({{1, "01010000"}, {4, "P"}, {8, "P"}}), 300, 180), v23);
    EXPECT_EQ("", Shown()->error);
    EXPECT_EQ("v23", Shown()->standard);
    EXPECT_EQ("private", Shown()->number);
    EXPECT_EQ("private", Shown()->name);
    EXPECT_EQ(2u, m_slic.CallerIdTransmissions());
}

TEST_F(CallerIdTest, WhatAnyRealDisplayRejectsShowsAsNoCallerId)
{
    std::vector<uint8_t> badSum = kBob;
    badSum.back() ^= 0x01;
    struct Row {
        const char* what;
        std::vector<bool> bits;
        std::function<void(Sending&)> change;
        const char* error;
    } rows[] = {
        {"a bit 5 % too short", Bits(kBob, 300, 180), [](Sending& s) { s.ticks = 19; }, "not 1200 baud"},
        {"tones of no modem", Bits(kBob, 300, 180), [](Sending& s) { s.spaceHz = 1800; }, "not a caller-ID modem's tones"},
        {"the mark left out", Bits(kBob, 300, 0), [](Sending&) {}, "no mark signal"},
        {"too short a seizure", Bits(kBob, 100, 180), [](Sending&) {}, "no channel seizure"},
        {"a broken checksum", Bits(badSum, 300, 180), [](Sending&) {}, "checksum error"},
        {"sent too soon after the ring", Bits(kBob, 300, 180), [](Sending& s) { s.msAfterRing = 300; }, "too soon after the ring"},
        {"the telephone lifted meanwhile", Bits(kBob, 300, 180), [](Sending& s) { s.liftAtBit = 600; }, "sent while off hook"},
        {"ended half-way", Bits(kBob, 300, 180), [](Sending& s) { s.stopAtBit = 600; }, "message cut short"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        m_slic.SetOffHook(false);
        Sending how;
        row.change(how);
        Send(row.bits, how);
        ASSERT_NE(nullptr, Shown());
        EXPECT_EQ(row.error, Shown()->error);
        EXPECT_EQ("", Shown()->number);
    }
}

TEST_F(CallerIdTest, ABitWrittenAfterItsTimerExpiredIsNotTheBitSent)
{
    // The part keeps sending the bit it had: the data bit of the type byte comes a bit late.
    Sending how;
    how.lateAtBit = 300 + 180 + 8;  // the type byte's most significant bit, a mark
    Send(Bits(kBob, 300, 180), how);
    ASSERT_NE(nullptr, Shown());
    EXPECT_NE("", Shown()->error);
    EXPECT_EQ("", Shown()->number);
}
