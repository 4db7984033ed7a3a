// The revision-B parts on their own: the 93C46 EEPROM at its pins, the segment display's frame
// decoder, and the gateway's line relay.
#include "Eeprom93C46.h"
#include "SimClock.h"
#include "LineGateway.h"
#include "SegmentDisplay.h"

#include <gtest/gtest.h>

#include <vector>

using namespace vnsim;

namespace {

// A host that bit-bangs the EEPROM the way the datasheet draws it.
struct EepromHost {
    CSimEeprom93C46& part;
    bool cs = false;

    void Pins(bool c, bool sk, bool di) { part.SetPins(cs = c, sk, di); }
    void Clock(bool di) {
        Pins(true, false, di);
        Pins(true, true, di);
    }
    void Send(unsigned bits, int count) {
        for (int i = count - 1; i >= 0; --i) Clock((bits >> i) & 1);
    }
    void Select() { Pins(true, false, false); }
    void Deselect() { Pins(false, false, false); }
    void Instruction(unsigned opcode, unsigned address) {
        Select();
        Send(1, 1);
        Send(opcode, 2);
        Send(address, 6);
    }
    void WriteEnable(bool on) {
        Instruction(0, on ? 0x30 : 0x00);
        Deselect();
    }
    void Write(unsigned address, uint16_t value) {
        Instruction(1, address);
        Send(value, 16);
        Deselect();
    }
    uint16_t Read(unsigned address) {
        Instruction(2, address);
        Pins(true, false, false);
        uint16_t v = 0;
        for (int i = 0; i < 16; ++i) {
            Pins(true, true, false);
            Pins(true, false, false);
            v = static_cast<uint16_t>((v << 1) | (part.ReadDataOut() ? 1 : 0));
        }
        Deselect();
        return v;
    }
    // Status samples until ready; the number of busy samples seen.
    // Looks at the ready signal once every millisecond until it shows, for at most limitMs;
    // the milliseconds it took.
    int MsUntilReady(int limitMs) {
        Select();
        int ms = 0;
        while (ms < limitMs && !part.ReadDataOut()) {
            SimClock::AdvanceMs(1);
            ++ms;
        }
        Deselect();
        return ms;
    }
    // Looks n times without any time passing; how many looks saw it ready.
    int LooksReady(int n) {
        Select();
        int ready = 0;
        for (int i = 0; i < n; ++i) ready += part.ReadDataOut() ? 1 : 0;
        Deselect();
        return ready;
    }
};

// Register 0x0A values of one display frame as the display's driver wants them.
std::vector<uint8_t> DisplayFrame(const std::vector<int>& bits) {
    std::vector<uint8_t> v{0x3D};
    for (int b : bits) {
        const uint8_t low = static_cast<uint8_t>((b ? 0x20 : 0) | 0x15);
        v.push_back(low);
        v.push_back(static_cast<uint8_t>(low | 0x08));
    }
    v.push_back(0x3F);
    return v;
}

std::vector<int> Bits(unsigned value, int count) {
    std::vector<int> b;
    for (int i = count - 1; i >= 0; --i) b.push_back((value >> i) & 1);
    return b;
}

void Feed(CSimSegmentDisplay& d, const std::vector<uint8_t>& values) {
    for (uint8_t v : values) d.OnRegisterWrite(v);
}

void Command(CSimSegmentDisplay& d, unsigned cmd) {
    std::vector<int> bits{1, 0, 0};
    for (int b : Bits(cmd, 9)) bits.push_back(b);
    Feed(d, DisplayFrame(bits));
}

}  // namespace

// The write cycle runs on the clock: time stands still here until a test moves it.
class Eeprom93C46Time : public ::testing::Test {
protected:
    void SetUp() override { SimClock::SetManual(true); }
    void TearDown() override { SimClock::SetManual(false); }
};

TEST_F(Eeprom93C46Time, WritesNeedTheEnableLatchAndTakeTheirWriteCycleWhateverTheBusDoes) {
    CSimEeprom93C46 part;
    EepromHost host{part};
    EXPECT_EQ(0xFFFF, host.Read(5)) << "erased";

    host.Write(5, 0x1234);  // latch off at power-on
    EXPECT_EQ(0xFFFF, part.Word(5));
    EXPECT_EQ(1u, part.Refused());

    host.WriteEnable(true);
    host.Write(5, 0x1234);
    EXPECT_EQ(0, host.LooksReady(1000)) << "a thousand looks do not make it faster";
    EXPECT_EQ(5, host.MsUntilReady(20)) << "the 93C46's usual write cycle";
    EXPECT_EQ(0x1234, host.Read(5));
    part.SetWriteCycleMs(CSimEeprom93C46::kMaxWriteCycleMs);
    host.Write(6, 0x4321);
    EXPECT_EQ(10, host.MsUntilReady(20));

    host.WriteEnable(false);
    host.Write(7, 0x5678);
    EXPECT_EQ(0xFFFF, part.Word(7));

    // Power lost and back: the latch is off again, the words stay.
    host.WriteEnable(true);
    part.PowerCycle();
    EXPECT_FALSE(part.WriteEnabled());
    host.Write(7, 0x5678);
    EXPECT_EQ(0xFFFF, part.Word(7));
    EXPECT_EQ(0x1234, part.Word(5));
}

TEST_F(Eeprom93C46Time, InstructionsWhileBusyAreIgnored) {
    CSimEeprom93C46 part;
    EepromHost host{part};
    host.WriteEnable(true);
    part.SetWriteCycleMs(10);
    host.Write(1, 0x1111);
    EXPECT_EQ(3, host.MsUntilReady(3)) << "still busy after 3 ms";
    host.Write(2, 0x2222);  // started while busy: lost
    EXPECT_EQ(0x1111, part.Word(1));
    EXPECT_EQ(0xFFFF, part.Word(2));
    EXPECT_GE(part.Refused(), 1u);
}

TEST(SegmentDisplay, DecodesCommandAndWriteFramesAndCountsGarbage) {
    CSimSegmentDisplay d;
    // Digits 4, 2 at positions 3 and 4, with the marker at 4; nothing shows until switched on.
    std::vector<int> w{1, 0, 1};
    for (int b : Bits(3 * 2, 6)) w.push_back(b);
    for (int b : Bits(0xC6, 8)) w.push_back(b);
    for (int b : Bits(0x6D | 0x10, 8)) w.push_back(b);
    Feed(d, DisplayFrame(w));
    EXPECT_EQ(std::string(14, ' '), d.Text());
    Command(d, CSimSegmentDisplay::kCmdSystemOn);
    Command(d, CSimSegmentDisplay::kCmdLcdOn);
    EXPECT_EQ("   42         ", d.Text());
    EXPECT_EQ(4, d.Marker());

    // Frames that fit neither form change nothing.
    Feed(d, DisplayFrame({1, 1, 0, 1}));
    std::vector<int> odd{1, 0, 1};
    for (int b : Bits(1, 6)) odd.push_back(b);  // odd nibble address
    for (int b : Bits(0xAF, 8)) odd.push_back(b);
    Feed(d, DisplayFrame(odd));
    std::vector<int> past{1, 0, 1};
    for (int b : Bits(13 * 2, 6)) past.push_back(b);  // two positions from 13: past the end
    for (int b : Bits(0xAF, 16)) past.push_back(b);
    Feed(d, DisplayFrame(past));
    EXPECT_EQ(3u, d.GarbageFrames());
    EXPECT_EQ("   42         ", d.Text());

    Command(d, CSimSegmentDisplay::kCmdLcdOff);
    EXPECT_EQ(std::string(14, ' '), d.Text());
}

TEST(LineGateway, RelayNeedsItsSupplyAndDigitsOnlyReachAnOffHookLine) {
    CSimLineGateway line(false);
    int r = 0;
    line.SetRelayPowered(false);
    ASSERT_TRUE(line.HandleOp(23, 0, &r));
    line.Dial(1);
    EXPECT_FALSE(line.OffHook());
    line.SetRelayPowered(true);
    EXPECT_TRUE(line.OffHook());
    line.Dial(1);
    line.Dial(10);
    line.Dial(11);
    EXPECT_EQ("1*#", line.Dialled());
    EXPECT_FALSE(line.HandleOp(25, 1, &r)) << "no path switch on this model";
    ASSERT_TRUE(line.HandleOp(22, 0, &r));
    line.Dial(2);
    EXPECT_EQ("1*#", line.Dialled());
}
