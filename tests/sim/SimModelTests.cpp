// The part models on their own: line circuit, text receiver, buzzer, JSON text.
#include "ProSlic.h"
#include "SimClock.h"
#include "SimJson.h"
#include "SimParts.h"
#include "TextFrames.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace vnsim;

namespace {

// The two tone-oscillator registers for a frequency, as the phone's software computes them.
void ProgramOscillator1(CSimProSlic& slic, double hz, double onS, double offS) {
    // At 350 Hz the cosine is about 0.96246, so the coefficient register gets 31537, or 0x7B31,
    // and the amplitude register gets 566, or 0x0236. The tone test writes those same two words by
    // hand. The cast goes through int first because the cosine turns negative above 2000 Hz, and
    // converting a negative double straight to an unsigned type is undefined.
    const double c = std::cos(2 * 3.1415926535 * hz / 8000);
    slic.WriteIndirect(13, static_cast<uint16_t>(static_cast<int>(c * 32768)));
    slic.WriteIndirect(14, static_cast<uint16_t>(static_cast<int>(std::sqrt((1 - c) / (1 + c)) * 0.125 * 32767)));
    // Durations are counted in 8000ths of a second and must fit 16 bits, so about 8.19 s is the
    // longest that survives the mask. Eight seconds is 64000, or 0xFA00, sent as low byte 0x00 and
    // then high byte 0xFA.
    const unsigned on = static_cast<unsigned>(onS * 8000) & 0xFFFF, off = static_cast<unsigned>(offS * 8000) & 0xFFFF;
    slic.WriteDirect(36, on & 0xFF);
    slic.WriteDirect(37, on >> 8);
    slic.WriteDirect(38, off & 0xFF);
    slic.WriteDirect(39, off >> 8);
}

}  // namespace

// Line circuit -----------------------------------------------------------------------------

TEST(ProSlic, ResetValuesAreWhatAnUnconfiguredPartShows) {
    CSimProSlic slic;
    EXPECT_EQ(0x02, slic.ReadDirect(8));
    EXPECT_EQ(0x00, slic.ReadDirect(64));
    EXPECT_EQ(0x00, slic.ReadDirect(21));
    EXPECT_EQ(0x00, slic.ReadDirect(19));
    EXPECT_EQ(0x0000, slic.ReadIndirect(13));
    EXPECT_FALSE(slic.InterruptAsserted());
}

// Registers 22 and 23 enable what 19 and 20 may latch, and the line stays asserted while either
// status register has a bit set. The linefeed goes on first, because without it lifting the
// handset closes no loop and register 19 would stay 0.
TEST(ProSlic, InterruptStatusClearsByWritingOnesAndDrivesTheLine) {
    CSimProSlic slic;
    slic.WriteDirect(64, 0x11);
    slic.WriteDirect(22, 0x03);
    slic.WriteDirect(23, 0x01);
    slic.SetOffHook(true);
    slic.DialDtmf('5');
    EXPECT_EQ(0x01, slic.ReadDirect(19));
    EXPECT_EQ(0x01, slic.ReadDirect(20));
    EXPECT_TRUE(slic.InterruptAsserted());

    slic.WriteDirect(19, 0x00);  // zeros leave pending bits alone
    EXPECT_EQ(0x01, slic.ReadDirect(19));
    slic.WriteDirect(19, 0x01);
    EXPECT_EQ(0x00, slic.ReadDirect(19));
    EXPECT_TRUE(slic.InterruptAsserted()) << "the DTMF interrupt is still pending";
    slic.WriteDirect(20, 0xFF);
    EXPECT_FALSE(slic.InterruptAsserted());
}

// The enable is checked when the event happens, so a disabled event leaves no status bit. The live
// state in registers 68 and 24 does not depend on the enables.
TEST(ProSlic, DisabledInterruptsAreNotLatched) {
    CSimProSlic slic;
    slic.WriteDirect(64, 0x11);
    slic.SetOffHook(true);  // enables are 0 after reset
    slic.DialDtmf('1');
    EXPECT_EQ(0x00, slic.ReadDirect(19));
    EXPECT_EQ(0x00, slic.ReadDirect(20));
    EXPECT_FALSE(slic.InterruptAsserted());
    EXPECT_EQ(0x01, slic.ReadDirect(68) & 0x01) << "the loop state itself is still visible";
    EXPECT_EQ(0x11, slic.ReadDirect(24)) << "and so is the decoded digit";
}

TEST(ProSlic, HookChangesSetLoopClosureBothWays) {
    CSimProSlic slic;
    slic.WriteDirect(64, 0x11);
    slic.WriteDirect(22, 0x03);
    slic.SetOffHook(true);
    EXPECT_EQ(0x01, slic.ReadDirect(68) & 0x01);
    // The lift has already latched the same bit, so it must be cleared here. Otherwise the last
    // check would pass even if hanging up raised nothing.
    slic.WriteDirect(19, 0xFF);
    slic.SetOffHook(false);
    EXPECT_EQ(0x00, slic.ReadDirect(68) & 0x01);
    EXPECT_EQ(0x01, slic.ReadDirect(19));
}

TEST(ProSlic, LoopNeedsTheLinefeedOn) {
    // An open linefeed feeds no loop current: the lifted handset shows up only once the
    // software switches the line to forward active.
    CSimProSlic slic;
    slic.WriteDirect(22, 0x03);
    slic.SetOffHook(true);
    EXPECT_EQ(0x00, slic.ReadDirect(68) & 0x01);
    EXPECT_EQ(0x00, slic.ReadDirect(19));
    // The handset does not move here. The write to the linefeed register closes the loop by
    // itself, so the model has to work out the loop state again on this write as well as on hook
    // changes.
    slic.WriteDirect(64, 0x11);
    EXPECT_EQ(0x01, slic.ReadDirect(68) & 0x01);
    EXPECT_EQ(0x01, slic.ReadDirect(19));
}

// Register 68 tells the two cases apart: a lift while ringing reads 0x03 in the low bits, an
// ordinary closed loop reads 0x01. Both enable bits are set, yet the check on register 19 masks
// bit 0 alone.
TEST(ProSlic, LiftingTheHandsetWhileRingingIsARingTrip) {
    CSimProSlic slic;
    slic.WriteDirect(22, 0x03);
    slic.WriteDirect(34, 0x18);  // ring on: oscillator, then linefeed ringing
    slic.WriteDirect(64, 0x44);
    EXPECT_TRUE(slic.Ringing());
    EXPECT_EQ(0x44, slic.ReadDirect(64));
    slic.SetOffHook(true);
    EXPECT_EQ(0x01, slic.ReadDirect(19) & 0x01);
    EXPECT_EQ(0x03, slic.ReadDirect(68) & 0x03) << "loop closed with ring trip";

    // The software stops the ringing and clears the interrupt: no second hook change follows.
    slic.WriteDirect(34, 0x00);
    slic.WriteDirect(64, 0x11);
    slic.WriteDirect(19, 0x01);
    EXPECT_FALSE(slic.Ringing());
    EXPECT_EQ(0x00, slic.ReadDirect(19));
    EXPECT_EQ(0x01, slic.ReadDirect(68) & 0x03);
}

// The two conditions are switched on one after the other, then the linefeed is taken away while
// the oscillator stays on, so neither one alone can pass for ringing.
TEST(ProSlic, RingingNeedsBothLinefeedAndOscillator) {
    CSimProSlic slic;
    slic.WriteDirect(64, 0x44);
    EXPECT_FALSE(slic.Ringing());
    slic.WriteDirect(34, 0x18);
    EXPECT_TRUE(slic.Ringing());
    slic.WriteDirect(64, 0x11);
    EXPECT_FALSE(slic.Ringing());
}

// The oscillator stays on throughout, so the linefeed writes alone mark the rings: on at 0 ms, off
// at 2000, on at 6000, off at 8000. The silence is 6000 - 2000 = 4000 ms, and the 4000 ms after
// the last ring has no following start to end it.
TEST(ProSlic, TheBellsCadenceIsDecodedFromWhenItWasSwitched) {
    SimClock::SetManual(true);
    CSimProSlic slic;
    slic.WriteDirect(34, 0x18);
    for (int ring = 0; ring < 2; ++ring) {
        slic.WriteDirect(64, 0x44);  // ringing
        SimClock::AdvanceMs(2000);
        slic.WriteDirect(64, 0x11);  // forward active
        SimClock::AdvanceMs(4000);
    }
    const BellInfo bell = slic.Bell();
    // The clock is shared by the whole process, so real time is restored as soon as the reading is
    // taken. A clock left in manual mode would stand still for the tests that follow.
    SimClock::SetManual(false);
    EXPECT_EQ(2u, bell.starts);
    EXPECT_DOUBLE_EQ(2000, bell.on_ms);
    EXPECT_DOUBLE_EQ(4000, bell.off_ms) << "the silence between the two rings";
}

// Register 24 holds 0x10 as a digit-present bit plus the code. That bit is what separates 'D',
// whose code is 0 and which reads 0x10, from no digit at all, which reads 0x00.
TEST(ProSlic, DtmfDigitCodes) {
    const struct {
        char key;
        int code;
    } cases[] = {{'1', 1}, {'5', 5}, {'9', 9}, {'0', 10}, {'*', 11}, {'#', 12},
                 {'A', 13}, {'B', 14}, {'C', 15}, {'D', 0}, {'d', 0}};
    for (const auto& c : cases) {
        // A fresh part for each key keeps the interrupt bit of the previous digit from satisfying
        // the check on register 20.
        CSimProSlic slic;
        slic.WriteDirect(23, 0x01);
        ASSERT_TRUE(slic.DialDtmf(c.key)) << c.key;
        EXPECT_EQ(0x10 | c.code, slic.ReadDirect(24)) << c.key;
        EXPECT_EQ(0x01, slic.ReadDirect(20)) << c.key;
    }
    CSimProSlic slic;
    for (char bad : {'E', 'x', ' ', '\0'}) EXPECT_FALSE(slic.DialDtmf(bad));
    EXPECT_EQ(0x00, slic.ReadDirect(24));
}

TEST(ProSlic, ToneOscillatorsDecodeToHertzAndCadence) {
    CSimProSlic slic;
    slic.WriteIndirect(13, 0x7B31);
    slic.WriteIndirect(14, 0x0236);
    slic.WriteDirect(36, 0x00);
    slic.WriteDirect(37, 0xFA);
    EXPECT_EQ(350, slic.Tone().f1);
    EXPECT_EQ(8, slic.Tone().on_s);
    EXPECT_FALSE(slic.Tone().on);
    slic.WriteDirect(32, 0x9F);
    EXPECT_TRUE(slic.Tone().on);

    // Every tone of the phone's tone table survives the software's truncation.
    const struct {
        double f1, f2, on, off;
    } tones[] = {{350, 440, 8, 0},  {480, 620, 0.5, 0.5}, {440, 480, 2, 4},      {480, 620, 0.25, 0.25},
                 {941, 1336, 0.2, 0}, {697, 1633, 0.2, 0}, {941, 1477, 0.2, 0}, {852, 1209, 0.2, 0}};
    for (const auto& t : tones) {
        ProgramOscillator1(slic, t.f1, t.on, t.off);
        // The second oscillator gets its coefficient only. Its frequency must decode without an
        // amplitude having been written for this tone.
        const double c2 = std::cos(2 * 3.1415926535 * t.f2 / 8000);
        slic.WriteIndirect(16, static_cast<uint16_t>(static_cast<int>(c2 * 32768)));
        const ToneInfo info = slic.Tone();
        // The comparison is exact, so the model has to round to whole hertz. For 350 Hz the
        // truncated coefficient 31537 really stands for about 350.1 Hz.
        EXPECT_EQ(t.f1, info.f1);
        EXPECT_EQ(t.f2, info.f2);
        // One count is 0.125 ms, so the tolerance of 1 ms leaves room for a count lost when a
        // product such as 0.2 * 8000 is truncated.
        EXPECT_NEAR(t.on, info.on_s, 1e-3);
        EXPECT_NEAR(t.off, info.off_s, 1e-3);
    }
}

// Reset clears what the software configured, while the handset is outside the part and stays
// lifted. The loop still reads open, because it needs the linefeed that the reset switched off.
TEST(ProSlic, GlitchRestoresResetValuesButNotTheTelephone) {
    CSimProSlic slic;
    slic.WriteDirect(8, 0x00);
    slic.WriteDirect(64, 0x11);
    slic.WriteDirect(22, 0x03);
    slic.WriteIndirect(13, 0x1234);
    slic.SetOffHook(true);
    slic.Reset();
    EXPECT_EQ(0x02, slic.ReadDirect(8));
    EXPECT_EQ(0x00, slic.ReadDirect(64));
    EXPECT_EQ(0x00, slic.ReadDirect(22));
    EXPECT_EQ(0x0000, slic.ReadIndirect(13));
    EXPECT_TRUE(slic.OffHook());
    EXPECT_EQ(0x00, slic.ReadDirect(68) & 0x01) << "linefeed open again";
}

TEST(ProSlic, ReadOnlyRegistersIgnoreWrites) {
    CSimProSlic slic;
    const uint8_t id = slic.ReadDirect(0);
    slic.WriteDirect(0, 0xFF);
    slic.WriteDirect(24, 0xFF);
    slic.WriteDirect(68, 0xFF);
    EXPECT_EQ(id, slic.ReadDirect(0));
    EXPECT_EQ(0x00, slic.ReadDirect(24));
    EXPECT_EQ(0x00, slic.ReadDirect(68));
}

// Bit 7 of register 93 and all of register 96 read back 0 at once, so software that polls for the
// end of calibration does not wait. Register 14 then moves the reading in register 82: at least
// 0xC0 with 0x00 written, and from 4 to below 0xC0 with 0x10.
TEST(ProSlic, ConverterCalibrationCompletesAndBatteryRises) {
    CSimProSlic slic;
    slic.WriteDirect(93, 0x99);
    EXPECT_EQ(0, slic.ReadDirect(93) & 0x80);
    slic.WriteDirect(96, 0x78);
    EXPECT_EQ(0x00, slic.ReadDirect(96));
    slic.WriteDirect(14, 0x00);
    EXPECT_GE(slic.ReadDirect(82), 0xC0);
    slic.WriteDirect(14, 0x10);
    const uint8_t leaked = slic.ReadDirect(82);
    EXPECT_LT(leaked, 0xC0);
    EXPECT_GE(leaked, 4);
}

// Text receiver ----------------------------------------------------------------------------

TEST(TextReceiver, DecodesTheDocumentedRegisterValues) {
    // Each data bit becomes a pair of bits, 11 for one and 01 for zero. The low nibble of 'L'
    // (0x4C) is 1100, giving 11 11 01 01 or 0xF5. The high nibble 0100 gives 0x75, and the strobe
    // in bit 7 makes that 0xF5 too.
    const struct {
        uint8_t c, a, f;
    } cases[] = {{0x07, 0x7F, 0xD5}, {0x04, 0x75, 0xD5}, {0x03, 0x5F, 0xD5}, {'A', 0x57, 0xF5}, {'L', 0xF5, 0xF5}};
    for (const auto& c : cases) {
        auto w = TextCharWrites(c.c);
        EXPECT_EQ(c.a, w[2].second);
        EXPECT_EQ(c.f, w[3].second);
        EXPECT_EQ(c.c, CSimTextReceiver::DecodeChar(c.a, c.f));
    }
}

// Eight letters and three framing characters, at four register writes each, make the 44 writes.
TEST(TextReceiver, FortyFourWritesMakeOneText) {
    CSimTextReceiver rx;
    const auto writes = TextFrameWrites("Lumetrix");
    ASSERT_EQ(44u, writes.size());
    for (auto& w : writes) rx.OnRegisterWrite(w.first, w.second);
    ASSERT_EQ(1u, rx.Texts().size());
    EXPECT_EQ("Lumetrix", rx.LastText());
}

TEST(TextReceiver, FramingErrorsAndRepeatedStrobes) {
    CSimTextReceiver rx;
    auto feed = [&rx](const std::vector<std::pair<uint8_t, uint8_t>>& ws) {
        for (auto& w : ws) rx.OnRegisterWrite(w.first, w.second);
    };
    feed(TextCharWrites('x'));               // outside a frame: ignored
    feed(TextCharWrites(0x07));              // start, then a broken header
    feed(TextCharWrites('Q'));
    feed(TextCharWrites(0x03));
    EXPECT_TRUE(rx.Texts().empty());
    auto frame = TextFrameWrites("ab");
    const auto start = TextCharWrites(0x07);
    // Four writes are one character, so this inserts the second start directly behind the first.
    frame.insert(frame.begin() + 4, start.begin(), start.end());  // a second start restarts the frame
    feed(frame);
    ASSERT_EQ(1u, rx.Texts().size());
    EXPECT_EQ("ab", rx.LastText());

    // Only a rising strobe takes a character: writing 0x0F with bit 7 set again adds nothing.
    feed(TextFrameWrites("c"));
    // The frame's closing character 0x03 already left 0xD5 in this register, so the strobe is high
    // and these writes bring no new edge.
    rx.OnRegisterWrite(0x0F, 0xD5);
    rx.OnRegisterWrite(0x0F, 0xD5);
    EXPECT_EQ("c", rx.LastText());
    EXPECT_EQ(2u, rx.Texts().size());
}

// The overlong text loses its last 50 characters but is still delivered. The short texts then
// overfill the history by five, so the oldest entries drop out and the newest, numbered kMaxTexts
// + 4, stays last.
TEST(TextReceiver, OverlongFramesAreCutAndHistoryIsBounded) {
    CSimTextReceiver rx;
    for (auto& w : TextFrameWrites(std::string(CSimTextReceiver::kMaxText + 50, 'z'))) rx.OnRegisterWrite(w.first, w.second);
    EXPECT_EQ(CSimTextReceiver::kMaxText, rx.LastText().size());
    for (size_t i = 0; i < CSimTextReceiver::kMaxTexts + 5; ++i)
        for (auto& w : TextFrameWrites(std::to_string(i))) rx.OnRegisterWrite(w.first, w.second);
    EXPECT_EQ(CSimTextReceiver::kMaxTexts, rx.Texts().size());
    EXPECT_EQ(std::to_string(CSimTextReceiver::kMaxTexts + 4), rx.LastText());
}

// Buzzer -----------------------------------------------------------------------------------

TEST(Buzzer, ControlValuesAndPitch) {
    EXPECT_TRUE(CSimBuzzer::Sounding(3));
    EXPECT_TRUE(CSimBuzzer::Sounding(9));
    EXPECT_FALSE(CSimBuzzer::Sounding(1));
    EXPECT_FALSE(CSimBuzzer::Sounding(0));
    // The pitch is 46875 / (value + 1), rounded down: 46875 / 17 gives 2757 and 46875 / 256 gives
    // 183. The added one keeps a value of 0 from dividing by zero.
    EXPECT_EQ(2757u, CSimBuzzer::Hz(0x10));
    EXPECT_EQ(183u, CSimBuzzer::Hz(0xFF));
    EXPECT_EQ(46875u, CSimBuzzer::Hz(0));
}

// JSON text --------------------------------------------------------------------------------

TEST(Json, OddTextsStayValid) {
    // The inputs with control characters or a zero byte are built with an explicit length, since a
    // plain literal would end at the embedded zero. Bytes that do not form valid UTF-8 are escaped
    // one by one as if each were a Latin-1 character, so the output is valid whatever comes in.
    const struct {
        std::string in, out;
    } cases[] = {
        {"plain", "\"plain\""},
        {"say \"hi\"\\", "\"say \\\"hi\\\"\\\\\""},
        {"a\nb\tc\r", "\"a\\nb\\tc\\r\""},
        {std::string("\x01\x7f", 2), "\"\\u0001\\u007f\""},
        {std::string("nul\0x", 5), "\"nul\\u0000x\""},
        {"caf\xC3\xA9", "\"caf\xC3\xA9\""},      // valid UTF-8 passes
        {"\xE9t\xE9", "\"\\u00e9t\\u00e9\""},    // Latin-1 bytes are escaped
        {"\xC3", "\"\\u00c3\""},                  // truncated sequence
        {"\xED\xA0\x80", "\"\\u00ed\\u00a0\\u0080\""},  // encoded surrogate is not UTF-8
    };
    for (const auto& c : cases) EXPECT_EQ(c.out, JsonString(c.in));
}
