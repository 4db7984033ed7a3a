// The simulated library through its entry point and control commands.
#include "SimClock.h"
#include "SimInProcess.h"
#include "Simulator.h"
#include "TextFrames.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <thread>

using namespace vnsim;

namespace {

// Each test gets its own simulator and recording sink, so plugged devices, counters and traces do
// not carry over. The helpers call the numbered operations as the program does, while Cmd acts
// from the outside world's side. The manual clock is the exception: it is process-wide, and a test
// that uses it has to switch it back.
class SimulatorTest : public ::testing::Test {
protected:
    SimulatorTest() { sim.SetSink(&sink); }

    int Call(int op, VnArg p1 = 0, VnArg p2 = 0) { return sim.Call(op, p1, p2); }
    // Pointer arguments travel as plain integers through the same entry point. T has to be
    // deduced, so a null argument must be given as a typed null pointer such as
    // static_cast<uint8_t*>(nullptr).
    template <class T>
    int Call(int op, VnArg p1, T* p2) {
        return sim.Call(op, p1, reinterpret_cast<VnArg>(p2));
    }

    // A failed command is recorded as a test failure, but the test goes on with the error text as
    // its reply. Tests that expect an error call sim.Command directly instead.
    std::string Cmd(const std::string& line) {
        bool ok = false;
        std::string r = sim.Command(line, &ok);
        EXPECT_TRUE(ok) << line << " -> " << r;
        return r;
    }

    // Vendor requests as the program's gateway builds them.
    static VendorRequestBlock Block(uint8_t dir, uint8_t reg, uint8_t* data, uint8_t len, uint8_t request = 4) {
        // The block is valid as returned, so a test can spoil one field and know what was refused.
        // The length stands in two places that must agree, and the marker belongs to writes only.
        // The block keeps the caller's data pointer, so the buffer has to outlive the call.
        VendorRequestBlock b;
        std::memset(&b, 0, sizeof b);
        b.setup.request = request;
        b.setup.index = reg;
        b.setup.length = len;
        b.setup.direction = dir;
        b.setup.marker = dir == VENDOR_DIR_WRITE ? VENDOR_WRITE_MARKER : 0;
        b.length = len;
        b.data = data;
        return b;
    }
    int SetReg(uint8_t reg, uint8_t v) {
        VendorRequestBlock b = Block(VENDOR_DIR_WRITE, reg, &v, 1);
        return Call(2, 0, &b);
    }
    uint8_t GetReg(uint8_t reg) {
        uint8_t v = 0;
        VendorRequestBlock b = Block(VENDOR_DIR_READ, reg, &v, 1);
        EXPECT_EQ(1, Call(2, 0, &b));
        return v;
    }
    // The result of the operation is not checked here. A refused read leaves v at 0, so a 0 from
    // this helper can mean either a register that holds 0 or a call that failed.
    uint8_t ReadDirect(uint8_t reg) {
        uint8_t v = 0;
        Call(3, reg, &v);
        return v;
    }

    // Plugs a product and opens it as the program does (op 0), then lets its line circuit run
    // (the reset line on chip register 0x00 bit 0, low after power-up).
    void PlugAndOpen(const std::string& pid) {
        // The order matters: register writes are refused until op 0 has opened the device, and
        // line circuit writes are lost until bit 0 of register 0x00 is set. Tests about those two
        // states plug and open by hand instead.
        Cmd("plug " + pid);
        DWORD got = 0;
        EXPECT_EQ(1, Call(0, 0, &got));
        SetReg(0x00, 0x01);
    }

    // The sink is declared before the simulator so that it is destroyed after it. The simulator
    // holds a pointer to the sink for its whole life.
    CSimRecordingSink sink;
    CSimulator sim;
};

}  // namespace

// Device presence and notifications ---------------------------------------------------------

TEST_F(SimulatorTest, WithoutADeviceOpenAnswersNoneAndRegisterOpsFail) {
    // The nonzero start value shows that a failed open still writes the product id, as 0, and does
    // not just leave the variable alone.
    DWORD pid = 0xFFFF;
    EXPECT_EQ(0, Call(0, 0, &pid));
    EXPECT_EQ(0u, pid);
    uint8_t v = 0;
    VendorRequestBlock b = Block(VENDOR_DIR_READ, 0x12, &v, 1);
    EXPECT_EQ(0, Call(2, 0, &b));
    EXPECT_EQ(0, Call(3, 8, &v));
    EXPECT_EQ(0, Call(4, 8, 0));
    EXPECT_EQ(0, Call(6, 13, 1));
    EXPECT_EQ(0u, sim.RejectedRequests()) << "a well-formed request to no device is not malformed";
    EXPECT_EQ(0, Call(32));
    EXPECT_NE(0, Call(16, 0x1234));  // the program then waits for the arrival message
    EXPECT_NE(0, Call(17));
    EXPECT_TRUE(sink.Messages().empty());
}

// Three messages come out of five events. The first plug has no window to go to and is announced
// when op 16 registers one, and the last unplug comes after op 17 has dropped the window. Message
// 1424 is an arrival and 1425 a removal, with the product id in lParam.
TEST_F(SimulatorTest, ArrivalAndRemovalGoToTheRegisteredWindow) {
    Cmd("plug 0x651C");
    EXPECT_TRUE(sink.Messages().empty()) << "no window registered yet";
    EXPECT_NE(0, Call(16, 0x4242));  // a device already present is announced at once
    Cmd("unplug");
    Cmd("plug 25948");  // 0x655C, decimal
    Call(17);
    Cmd("unplug");
    const auto m = sink.Messages();
    ASSERT_EQ(3u, m.size());
    EXPECT_EQ(0x4242u, m[0].hwnd);
    EXPECT_EQ(1424u, m[0].msg);
    EXPECT_EQ(0x651C, m[0].lParam);
    EXPECT_EQ(1425u, m[1].msg);
    EXPECT_EQ(0x651C, m[1].lParam);
    EXPECT_EQ(1424u, m[2].msg);
    EXPECT_EQ(0x655C, m[2].lParam);
}

// The products are plugged over one another with no unplug between, so op 0 must report the
// current device and not the one opened before.
TEST_F(SimulatorTest, OpenAnswersAnyPluggedProduct) {
    for (uint16_t pid : {0x651C, 0x645F, 0xA490, 0x1234, 0x0001}) {
        Cmd("plug " + std::to_string(pid));
        DWORD got = 0;
        EXPECT_EQ(1, Call(0, 0, &got));
        EXPECT_EQ(pid, got);
    }
    Cmd("unplug");
    DWORD got = 7;
    EXPECT_EQ(0, Call(0, 0, &got));
    EXPECT_EQ(0u, got);
}

// The first message is the arrival of 0x651C. The second plug then yields two: the removal of the
// old id and the arrival of the new one, in that order, so a program can let go of the old device
// first.
TEST_F(SimulatorTest, ReplugReplacesTheDeviceWithRemovalFirst) {
    Call(16, 1);
    Cmd("plug 0x651C");
    Cmd("plug 0x651D");
    const auto m = sink.Messages();
    ASSERT_EQ(3u, m.size());
    EXPECT_EQ(1425u, m[1].msg);
    EXPECT_EQ(0x651C, m[1].lParam);
    EXPECT_EQ(0x651D, m[2].lParam);
}

// Chip registers, GPIO and the line circuit through the driver ops ------------------------

TEST_F(SimulatorTest, ProSlicInterruptReachesGpioBit7ActiveLow) {
    PlugAndOpen("0x651C");
    // The first-generation phone's open sequence, in short.
    SetReg(0x12, 0x00);
    // Register 0x13 sets the pin directions, a set bit making an output. With 0x40 bit 7 stays an
    // input, so reading register 0x12 shows the interrupt line of the line circuit there.
    SetReg(0x13, 0x40);
    Call(4, 64, 0x11);
    Call(4, 8, 0x00);
    Call(4, 22, 0x03);
    Call(4, 23, 0x01);
    EXPECT_EQ(0x80, GetReg(0x12) & 0x80) << "idle: line high";

    Cmd("hook off");
    EXPECT_EQ(0x00, GetReg(0x12) & 0x80);
    EXPECT_EQ(0x01, ReadDirect(19));
    EXPECT_EQ(0x01, ReadDirect(68) & 0x01);
    // Writing a one to the status bit clears it, and with nothing else pending the line goes back
    // high.
    Call(4, 19, 0x01);
    EXPECT_EQ(0x80, GetReg(0x12) & 0x80);

    Cmd("dtmf #");
    EXPECT_EQ(0x00, GetReg(0x12) & 0x80);
    // 0x1C is the digit-present bit 0x10 plus 12, the code for '#'.
    EXPECT_EQ(0x1C, ReadDirect(24));
    Call(4, 20, 0x01);
    EXPECT_EQ(0x80, GetReg(0x12) & 0x80);

    // Driven as an output, the pin reads back the latch instead.
    SetReg(0x13, 0xC0);
    SetReg(0x12, 0x00);
    EXPECT_EQ(0x00, GetReg(0x12) & 0x80);
}

// A hook flash lasts what it says on the simulator's clock, however late the program reads the
// line: down at once, up again when its time has come, each a loop-closure interrupt.
TEST_F(SimulatorTest, AHookFlashIsTimedOnTheSimulatorsClock) {
    PlugAndOpen("0x651C");
    SetReg(0x13, 0x40);
    Call(4, 64, 0x11);
    Call(4, 22, 0x03);
    Call(4, 23, 0x01);
    bool ok = true;
    // A flash is a short hang-up, so it needs a lifted handset. The refusal must leave the hook
    // state as it was.
    EXPECT_EQ("error: the handset is not lifted", sim.Command("hook flash 300", &ok));
    Cmd("hook off");
    Call(4, 19, 0x01);
    // The clock is stopped only once the handset is up and its interrupt cleared. From here the
    // flash starts at 0 ms, is still down at 299 and is up at exactly 300.
    SimClock::SetManual(true);
    Cmd("hook flash 300");
    EXPECT_EQ(0x00, ReadDirect(68) & 0x01) << "down";
    EXPECT_EQ(0x01, ReadDirect(19));
    // The hang-up interrupt has to be cleared before time moves on, or the check at 299 ms would
    // find the line low and the one at 300 ms could not show a new interrupt.
    Call(4, 19, 0x01);
    SimClock::AdvanceMs(299);
    EXPECT_EQ(0x00, ReadDirect(68) & 0x01);
    EXPECT_EQ(0x80, GetReg(0x12) & 0x80) << "nothing new yet";
    SimClock::AdvanceMs(1);
    EXPECT_EQ(0x00, GetReg(0x12) & 0x80) << "up again: the interrupt";
    EXPECT_EQ(0x01, ReadDirect(68) & 0x01);

    // Keys dialled in one command come one after the other on the same clock.
    Call(4, 19, 0x01);
    // The first key is decoded at once as 0x14, and the second follows kDigitGapMs later as 0x12.
    // One millisecond short of the gap, register 24 still shows the first.
    Cmd("dtmf 42");
    EXPECT_EQ(0x14, ReadDirect(24));
    SimClock::AdvanceMs(CSimProSlic::kDigitGapMs - 1);
    EXPECT_EQ(0x14, ReadDirect(24));
    SimClock::AdvanceMs(1);
    EXPECT_EQ(0x12, ReadDirect(24));
    SimClock::SetManual(false);
}

TEST_F(SimulatorTest, GlitchShowsResetValuesToThePoll) {
    PlugAndOpen("0x651C");
    // Both registers are moved off their reset values first (0x02 and 0x00), so the readings after
    // the glitch show that it put them back.
    Call(4, 8, 0x00);
    Call(4, 64, 0x11);
    Cmd("glitch");
    EXPECT_EQ(0x02, ReadDirect(8));
    EXPECT_EQ(0x00, ReadDirect(64));
    EXPECT_EQ("0x02", Cmd("reg direct 8"));
}

// The line circuit operations fail on this product although it is open, while chip registers work
// as usual. Register 0x12 reads 0xFF because no pin is driven as an output and no line circuit
// pulls bit 7.
TEST_F(SimulatorTest, PlainProductsHaveNoLineCircuit) {
    PlugAndOpen("0xA490");
    uint8_t v = 9;
    EXPECT_EQ(0, Call(3, 8, &v));
    EXPECT_EQ(0, Call(4, 8, 0));
    EXPECT_EQ(1, SetReg(0x20, 0x5A));
    EXPECT_EQ(0x5A, GetReg(0x20));
    EXPECT_EQ(0xFF, GetReg(0x12)) << "inputs pulled high";
    bool ok = true;
    EXPECT_EQ("error: this product has no line circuit", sim.Command("hook off", &ok));
    EXPECT_FALSE(ok);
}

// Direct registers take a number and a value of 0..255, and indirect values go up to 0xFFFF.
// Anything outside is refused and not cut to size: 256 must not turn into register 0.
TEST_F(SimulatorTest, RangeChecksOnRegisterOps) {
    PlugAndOpen("0x651C");
    uint8_t v = 0;
    EXPECT_EQ(0, Call(3, 256, &v));
    EXPECT_EQ(0, Call(3, -1, &v));
    EXPECT_EQ(0, Call(3, 8, static_cast<uint8_t*>(nullptr)));
    EXPECT_EQ(0, Call(4, 8, 256));
    EXPECT_EQ(0, Call(6, 13, 0x10000));
    EXPECT_EQ(1, Call(6, 13, 0xFFFF));
    EXPECT_EQ("0xFFFF", Cmd("reg indirect 13"));
}

// Each case starts from a valid one-byte write to register 0x20 and is spoiled in one respect, so
// a refusal has a single cause. The counter is checked after every case, which also shows that a
// bad request is counted once. The nine cases and the null block make the 10 that the state
// reports.
TEST_F(SimulatorTest, MalformedVendorRequestsAreRefusedAndCounted) {
    PlugAndOpen("0x651C");
    uint8_t byte = 0x5A;
    struct Case {
        const char* what;
        void (*spoil)(VendorRequestBlock&);
    };
    const Case cases[] = {
        {"write without marker", [](VendorRequestBlock& b) { b.setup.marker = 0; }},
        {"read with marker",
         [](VendorRequestBlock& b) {
             // The starting block is a write, so the direction has to change as well. The marker
             // is set again to make plain that a read carrying it is the error.
             b.setup.direction = VENDOR_DIR_READ;
             b.setup.marker = VENDOR_WRITE_MARKER;
         }},
        {"length mismatch", [](VendorRequestBlock& b) { b.length = 2; }},
        {"zero length", [](VendorRequestBlock& b) { b.length = b.setup.length = 0; }},
        {"null data", [](VendorRequestBlock& b) { b.data = nullptr; }},
        {"request 3", [](VendorRequestBlock& b) { b.setup.request = 3; }},
        {"request 6", [](VendorRequestBlock& b) { b.setup.request = 6; }},
        {"direction 2", [](VendorRequestBlock& b) { b.setup.direction = 2; }},
        {"burst read",
         [](VendorRequestBlock& b) {
             // Direction and marker are put in order for a read, which leaves the pairing of
             // request 5 with a read as the only thing wrong.
             b.setup.request = 5;
             b.setup.direction = VENDOR_DIR_READ;
             b.setup.marker = 0;
         }},
    };
    uint64_t expected = 0;
    for (const Case& c : cases) {
        VendorRequestBlock b = Block(VENDOR_DIR_WRITE, 0x20, &byte, 1);
        c.spoil(b);
        EXPECT_EQ(0, Call(2, 0, &b)) << c.what;
        EXPECT_EQ(++expected, sim.RejectedRequests()) << c.what;
    }
    EXPECT_EQ(0, Call(2, 0, static_cast<VendorRequestBlock*>(nullptr)));
    EXPECT_EQ(++expected, sim.RejectedRequests());
    EXPECT_EQ("0x00", Cmd("reg chip 0x20")) << "no refused write reached the chip";
    EXPECT_NE(std::string::npos, Cmd("state").find("\"rejected_requests\":10"));

    // The well-formed forms pass: single write, burst (request 5) to one register.
    VendorRequestBlock ok = Block(VENDOR_DIR_WRITE, 0x20, &byte, 1);
    EXPECT_EQ(1, Call(2, 0, &ok));
    uint8_t stream[3] = {1, 2, 3};
    // A burst sends all its bytes to the same register, so 1, 2 and 3 pass through 0x21 and the
    // last one remains.
    VendorRequestBlock burst = Block(VENDOR_DIR_WRITE, 0x21, stream, 3, 5);
    EXPECT_EQ(1, Call(2, 0, &burst));
    EXPECT_EQ("0x03", Cmd("reg chip 0x21"));
    EXPECT_EQ(expected, sim.RejectedRequests());
}

TEST_F(SimulatorTest, TextFramesAndBuzzerShowInState) {
    PlugAndOpen("0x651C");
    // The quotes in the text must arrive escaped in the state, both in the latest text and in the
    // list of texts, or the reply would not be valid JSON.
    for (const auto& w : TextFrameWrites("Hi \"you\"")) SetReg(w.first, w.second);
    // The pitch value 0x10 gives 46875 / 17 = 2757 Hz. Control value 9 sounds the buzzer and 1
    // silences it.
    SetReg(0x18, 0x10);
    SetReg(0x1A, 9);
    const std::string state = Cmd("state");
    EXPECT_NE(std::string::npos, state.find("\"text\":\"Hi \\\"you\\\"\""));
    EXPECT_NE(std::string::npos, state.find("\"texts\":[\"Hi \\\"you\\\"\"]"));
    EXPECT_NE(std::string::npos, state.find("\"buzzer\":{\"on\":true,\"hz\":2757}"));
    SetReg(0x1A, 1);
    EXPECT_NE(std::string::npos, Cmd("state").find("\"buzzer\":{\"on\":false"));
}

TEST_F(SimulatorTest, ToneAndRingingShowInState) {
    PlugAndOpen("0x651C");
    Call(6, 13, 0x7B31);
    Call(6, 14, 0x0236);
    // 0x7870 is 30832, which works out at about 439.9 Hz. The state still says 440, because
    // frequencies are rounded to whole hertz.
    Call(6, 16, 0x7870);  // 440 Hz
    Call(4, 36, 0x00);
    // The high byte 0xFA makes the on time 0xFA00 / 8000 = 8 s. The off time registers are left at
    // their reset value, hence off_s is 0.
    Call(4, 37, 0xFA);
    Call(4, 32, 0x9F);
    Call(4, 33, 0x9F);
    Call(4, 34, 0x18);
    Call(4, 64, 0x44);
    const std::string state = Cmd("state");
    EXPECT_NE(std::string::npos, state.find("\"tone\":{\"on\":true,\"f1\":350,\"f2\":440,\"on_s\":8,\"off_s\":0}"))
        << state;
    EXPECT_NE(std::string::npos, state.find("\"ringing\":true"));
    Cmd("hook off");
    EXPECT_NE(std::string::npos, Cmd("state").find("\"offhook\":true"));
}

// Other operations ---------------------------------------------------------------------------

TEST_F(SimulatorTest, SerialNumberNeverOverrunsTheBuffer) {
    PlugAndOpen("0x651C");
    Cmd("serial ABC 123 456789");
    // As a driver does: the text fills the buffer, with no terminator when it does not fit.
    char buf[8];
    std::memset(buf, 'x', sizeof buf);
    EXPECT_EQ(1, Call(19, 5, buf));
    EXPECT_EQ(0, std::memcmp("ABC 1x", buf, 6));
    char one = 'x';
    EXPECT_EQ(1, Call(19, 1, &one));
    EXPECT_EQ('A', one);
    EXPECT_EQ(0, Call(19, 0, buf));
    EXPECT_EQ(0, Call(19, -5, buf));
    EXPECT_EQ(0, Call(19, 32, static_cast<char*>(nullptr)));
    char full[32];
    EXPECT_EQ(1, Call(19, 32, full));
    EXPECT_STREQ("ABC 123 456789", full);
}

// The answer depends on the product plugged in: the name accepted for 0x651C is refused for 0xA491
// and the other way round. Letter case does not matter, and an empty or null name matches nothing.
TEST_F(SimulatorTest, AudioDeviceSelectionByName) {
    const char* phone = "USB Internet Phone";
    EXPECT_EQ(0, Call(20, 0, phone)) << "no device";
    PlugAndOpen("0x651C");
    EXPECT_NE(0, Call(20, 0, phone));
    EXPECT_NE(0, Call(20, 0, "usb internet phone by varnic"));
    EXPECT_EQ(0, Call(20, 0, "CallPort"));
    EXPECT_EQ(0, Call(20, 0, ""));
    EXPECT_EQ(0, Call(20, 0, static_cast<const char*>(nullptr)));
    PlugAndOpen("0xA491");
    EXPECT_NE(0, Call(20, 0, "Personal CallPort-USB"));
    EXPECT_EQ(0, Call(20, 0, phone));
}

TEST_F(SimulatorTest, MixerOpsAndChangesFromOutside) {
    PlugAndOpen("0x651C");
    MixerOpenBlock block;
    std::memset(&block, 0, sizeof block);
    std::strcpy(block.deviceName, "USB Internet Phone By Varnic");
    // The mixer has its own window, apart from the one op 16 registers below. The two different
    // handles show which of them each message goes to.
    block.notifyWindow = 0x777;
    Call(16, 0x4242);
    EXPECT_NE(0, Call(31, 0, &block));
    EXPECT_EQ(1, Call(36, 0, 1234));
    // An operation above the range is brought down to 65535 and succeeds, whereas the volume
    // command refuses 65536 with its usage text.
    EXPECT_EQ(1, Call(34, 0, 70000));  // above the range: the maximum
    EXPECT_EQ(1, Call(40, 1, 0));
    DWORD v = 0;
    BOOL m = FALSE;
    Call(35, 0, &v);
    EXPECT_EQ(1234u, v);
    Call(33, 0, &v);
    EXPECT_EQ(65535u, v);
    Call(39, 0, &m);
    EXPECT_EQ(TRUE, m);

    // Op 16 has just announced the device that was already present, so that message is dropped
    // before the mixer's messages are counted.
    sink.Clear();
    Cmd("volume speaker 100");
    Cmd("mute mic off");
    Call(35, 0, &v);
    Call(39, 0, &m);
    EXPECT_EQ(100u, v);
    EXPECT_EQ(FALSE, m);
    auto msgs = sink.Messages();
    ASSERT_EQ(2u, msgs.size());
    EXPECT_EQ(0x777u, msgs[0].hwnd);
    EXPECT_EQ(977u, msgs[0].msg);
    EXPECT_EQ(CSimulator::kCtlSpeakerVolume, msgs[0].lParam);
    EXPECT_EQ(CSimulator::kCtlMicMute, msgs[1].lParam);
    // The program hands the message's two parameters back through op 45, so they must be usable
    // there exactly as they were sent.
    EXPECT_EQ(1, Call(45, msgs[0].wParam, msgs[0].lParam));

    EXPECT_EQ(1, Call(32));
    sink.Clear();
    Cmd("volume mic 5");
    EXPECT_TRUE(sink.Messages().empty()) << "closed mixer: nobody to notify";
}

TEST_F(SimulatorTest, KeyPressesAndKeyTonesAreLogged) {
    PlugAndOpen("0x651C");
    // The key code is a signed byte, so 0x8E travels as -114, and the log and the sink must show
    // it that way. Going through signed char first keeps the sign when the value is widened.
    Call(14, static_cast<VnArg>(static_cast<signed char>(0x8E)), 0);
    Call(14, static_cast<VnArg>(static_cast<signed char>(0x8E)), 1);
    Call(14, '5', 0);
    Call(14, '5', 1);
    // 11 is the highest key tone. 12 is refused and leaves nothing in the key tone log.
    EXPECT_EQ(1, Call(21, 11, 0));
    EXPECT_EQ(0, Call(21, 12, 0));
    const std::string state = Cmd("state");
    // The state lists a key once for its pair of calls, while the sink receives all four, with the
    // second argument kept as the flag.
    EXPECT_NE(std::string::npos, state.find("\"keys_sent\":[-114,53]")) << state;
    EXPECT_NE(std::string::npos, state.find("\"key_tones\":[11]"));
    const auto keys = sink.Keys();
    ASSERT_EQ(4u, keys.size());
    EXPECT_EQ(std::make_pair(-114, false), keys[0]);
    EXPECT_EQ(std::make_pair(53, true), keys[3]);
}

// These numbers are unused for this product only. Ops 23, 24 and 25 do work on a gateway and op 51
// answers on product 1, as later tests show.
TEST_F(SimulatorTest, UnusedOpsAnswerZero) {
    PlugAndOpen("0x651C");
    for (int op : {5, 7, 8, 9, 15, 22, 23, 24, 25, 26, 30, 37, 48, 49, 50, 51, 99, -1}) EXPECT_EQ(0, Call(op)) << op;
}

// Trace ------------------------------------------------------------------------------------

TEST_F(SimulatorTest, TraceRecordsDecodedCalls) {
    PlugAndOpen("0x651C");
    // Plugging and opening have left entries of their own. They are cleared so that the trace
    // holds exactly the three calls that follow.
    Cmd("trace --clear");
    SetReg(18, 0x40);
    Call(4, 64, 0x11);
    uint8_t v = 0;
    Call(3, 64, &v);
    const std::string trace = Cmd("trace --clear");
    // For op 2 the second parameter is the address of the block, which differs from run to run, so
    // the text is matched up to that point and then again from the decoded data.
    EXPECT_NE(std::string::npos,
              trace.find("\"op\":2,\"p1\":0,\"p2\":"))
        << trace;
    EXPECT_NE(std::string::npos,
              trace.find("\"data\":{\"req\":4,\"dir\":\"w\",\"reg\":18,\"len\":1,\"bytes\":[64]},\"result\":1}"));
    EXPECT_NE(std::string::npos, trace.find("\"op\":4,\"p1\":64,\"p2\":17,\"data\":{\"reg\":64,\"value\":17},\"result\":1}"));
    EXPECT_NE(std::string::npos, trace.find("\"op\":3,\"p1\":64,"));
    // Three entries are joined by two line ends, the last line having none. The first clearing
    // read must return them and empty the ring, which the next read confirms.
    EXPECT_EQ(2, std::count(trace.begin(), trace.end(), '\n'));
    EXPECT_EQ("", Cmd("trace"));
}

TEST(SimulatorTrace, ListenerSeesEachLineAsTheRingDoes) {
    // With room for two entries, the ring keeps calls 3 and 4 while the listener receives all
    // four. The listener's lines end in a line break and the trace reply does not, hence the last
    // character cut off in the comparison.
    CSimulator sim(2);
    std::vector<std::string> lines;
    sim.SetTraceListener([&lines](const std::string& line) { lines.push_back(line); });
    for (int i = 0; i < 4; ++i) sim.Call(21, i, 0);
    ASSERT_EQ(4u, lines.size());
    EXPECT_EQ("{\"seq\":4,\"op\":21,\"p1\":3,\"p2\":0,\"data\":{\"not_open\":true},\"result\":0}\n", lines[3]);
    EXPECT_EQ(lines[2] + lines[3].substr(0, lines[3].size() - 1), sim.Command("trace"));
}

TEST(SimulatorTrace, RingBufferKeepsTheNewest) {
    // Five calls into three places leave numbers 3, 4 and 5. The numbering goes on when entries
    // are dropped, so a reader can tell how many came before.
    CSimulator sim(3);
    for (int i = 0; i < 5; ++i) sim.Call(21, i, 0);
    const std::string trace = sim.Command("trace");
    EXPECT_EQ(std::string::npos, trace.find("\"seq\":2,"));
    EXPECT_EQ(0u, trace.find("{\"seq\":3,"));
    EXPECT_NE(std::string::npos, trace.find("{\"seq\":5,"));
}

TEST(SimulatorTrace, CapacityFromASettingOrTheDefault) {
    // The setting must be digits only and lie in 1..10000000. A value past the maximum falls back
    // to the default and is not lowered to the maximum, and the 20-digit number, too big for 64
    // bits, must not wrap round to something acceptable.
    const struct {
        const char* setting;
        size_t capacity;
    } cases[] = {
        {"1000", 1000},
        {"1", 1},
        {"10000000", CSimulator::kMaxTraceCapacity},
        {"", CSimulator::kDefaultTraceCapacity},
        {"0", CSimulator::kDefaultTraceCapacity},
        {"10000001", CSimulator::kDefaultTraceCapacity},
        {"99999999999999999999", CSimulator::kDefaultTraceCapacity},
        {"-5", CSimulator::kDefaultTraceCapacity},
        {"12x", CSimulator::kDefaultTraceCapacity},
        {" 12", CSimulator::kDefaultTraceCapacity},
    };
    for (const auto& c : cases) EXPECT_EQ(c.capacity, CSimulator::TraceCapacityFrom(c.setting)) << c.setting;
}

// The histories' bytes grow while they fill and stay flat once full; the state tells them.
TEST(SimulatorTrace, HistoryBytesFlatOnceTheTraceIsFull) {
    CSimulator sim(3);
    const uint64_t empty = sim.HistoryBytes();
    sim.Call(21, 0, 0);
    const uint64_t one = sim.HistoryBytes();
    EXPECT_GT(one, empty);
    for (int i = 1; i < 3; ++i) sim.Call(21, i, 0);
    const uint64_t full = sim.HistoryBytes();
    EXPECT_GT(full, one);
    // The last three entries have two-digit numbers in seq and p1 where the first three had one.
    // The byte count must still not move, so it cannot simply follow the length of the texts.
    for (int i = 0; i < 50; ++i) sim.Call(21, i, 0);
    EXPECT_EQ(full, sim.HistoryBytes());
    const std::string state = sim.Command("state");
    const std::string told = "\"history_bytes\":" + std::to_string(full);
    const size_t at = state.find(told);
    ASSERT_NE(std::string::npos, at) << state;
    // Finding the number is not enough, since 123 is also the start of 1234. The next character
    // must not be a digit. The cast is needed because isdigit is undefined for negative char
    // values.
    EXPECT_FALSE(isdigit(static_cast<unsigned char>(state[at + told.size()]))) << state;
    sim.Command("trace --clear");
    EXPECT_LT(sim.HistoryBytes(), full) << "the entries' texts went with them";
}

// Control commands -------------------------------------------------------------------------

TEST_F(SimulatorTest, ControlCommandErrors) {
    // This table runs with no device plugged. Bad arguments to reg and set are reported ahead of
    // the absent device: "reg chip 256" names the range, while the well-formed "reg chip 0x12"
    // says that nothing is plugged.
    const struct {
        const char* line;
        const char* error;
    } cases[] = {
        {"", "error: empty command (try: help)"},
        {"frobnicate", "error: unknown command 'frobnicate' (try: help)"},
        {"plug", "error: usage: plug <product id 1..0xFFFF, hex 0x.. or decimal>"},
        {"plug 0x10000", "error: usage: plug <product id 1..0xFFFF, hex 0x.. or decimal>"},
        {"plug 0", "error: usage: plug <product id 1..0xFFFF, hex 0x.. or decimal>"},
        {"plug -5", "error: usage: plug <product id 1..0xFFFF, hex 0x.. or decimal>"},
        {"plug 12abc", "error: usage: plug <product id 1..0xFFFF, hex 0x.. or decimal>"},
        {"plug 99999999999999999999999", "error: usage: plug <product id 1..0xFFFF, hex 0x.. or decimal>"},
        {"unplug", "error: no device plugged"},
        {"hook off", "error: no device plugged"},
        {"reg chip 0x12", "error: no device plugged"},
        {"reg chip", "error: usage: reg chip|direct|indirect <n>"},
        {"reg flash 1", "error: usage: reg chip|direct|indirect <n>"},
        {"reg chip 256", "error: register number must be 0..255"},
        {"set indirect 1 2", "error: usage: set chip|direct <n> <v>"},
        {"set chip 1 0x100", "error: value must be 0..255"},
        {"volume speaker 65536", "error: usage: volume speaker|mic <0-65535>"},
        {"volume headset 5", "error: usage: volume speaker|mic <0-65535>"},
        {"mute mic maybe", "error: usage: mute speaker|mic on|off"},
        {"serial", "error: usage: serial <text>"},
        {"trace --all", "error: usage: trace [--clear]"},
        {"state now", "error: usage: state"},
    };
    for (const auto& c : cases) {
        // Starting from true means the command itself has to report the failure for the check
        // below to hold.
        bool ok = true;
        EXPECT_EQ(c.error, sim.Command(c.line, &ok)) << c.line;
        EXPECT_FALSE(ok) << c.line;
    }
    // The second table needs a product with a line circuit, so that what is refused is the
    // argument and not the device. The long dtmf line has 33 keys, one over the limit.
    PlugAndOpen("0x651C");
    const struct {
        const char* line;
        const char* error;
    } plugged[] = {
        {"hook sideways", "error: usage: hook off|on|flash [ms 1-5000, default 400]"},
        {"hook flash 0", "error: usage: hook off|on|flash [ms 1-5000, default 400]"},
        {"hook flash 5001", "error: usage: hook off|on|flash [ms 1-5000, default 400]"},
        {"dtmf", "error: usage: dtmf <0-9|*|#|A|B|C|D>... (up to 32 keys, 200 ms apart)"},
        {"dtmf 1E", "error: usage: dtmf <0-9|*|#|A|B|C|D>... (up to 32 keys, 200 ms apart)"},
        {"dtmf E", "error: usage: dtmf <0-9|*|#|A|B|C|D>... (up to 32 keys, 200 ms apart)"},
        {"dtmf 123456789012345678901234567890123", "error: usage: dtmf <0-9|*|#|A|B|C|D>... (up to 32 keys, 200 ms apart)"},
        {"glitch now", "error: usage: glitch"},
        {"serial bad\x01text", "error: serial text contains control characters"},
    };
    for (const auto& c : plugged) {
        bool ok = true;
        EXPECT_EQ(c.error, sim.Command(c.line, &ok)) << c.line;
        EXPECT_FALSE(ok) << c.line;
    }
    EXPECT_EQ("error: serial text longer than 255 characters", sim.Command("serial " + std::string(300, 'x')));
}

TEST_F(SimulatorTest, RegAndSetFromTheWorldSide) {
    PlugAndOpen("0x651C");
    EXPECT_EQ("0xFF", Cmd("reg chip 0x12"));
    Cmd("set chip 0x12 0x7F");  // the outside pulls pin 7 low... but the line circuit drives it
    EXPECT_EQ("0xFF", Cmd("reg chip 0x12"));
    // With all pins pulled low from outside, bit 7 alone stays high, because the idle interrupt
    // line of the line circuit drives it. That makes 0x80.
    Cmd("set chip 0x12 0x00");
    EXPECT_EQ("0x80", Cmd("reg chip 0x12"));
    Cmd("set chip 0x1A 9");
    EXPECT_EQ("0x09", Cmd("reg chip 26"));
    Cmd("set direct 64 0x11");
    // The set command and the program's own op 4 end in the same register, so a value set from
    // outside can be read back here. Indirect registers are 16 bits wide and print four hex
    // digits.
    EXPECT_EQ("0x11", Cmd("reg direct 64"));
    EXPECT_EQ("0x0000", Cmd("reg indirect 0"));
}

TEST_F(SimulatorTest, ResumeResetsTheLineCircuitAndTellsTheWindow) {
    PlugAndOpen("0x651C");
    Call(16, 0x99);
    Call(4, 64, 0x11);
    // Registering the window with a device present announces it at once. Clearing here leaves only
    // the two power messages to be counted.
    sink.Clear();
    Cmd("suspend");
    Cmd("resume");
    EXPECT_EQ("0x00", Cmd("reg direct 64"));
    const auto m = sink.Messages();
    ASSERT_EQ(2u, m.size());
    // 0x218 is the Windows message WM_POWERBROADCAST, with wParam 4 for the suspend and 7 for the
    // resume. No removal or arrival is sent, since the device counts as plugged the whole time.
    EXPECT_EQ(0x218u, m[0].msg);
    EXPECT_EQ(4u, m[0].wParam);
    EXPECT_EQ(7u, m[1].wParam);
}

// A reset takes away the device, the registered window and the serial number together. The id
// starts at 1 to show that the failed open writes 0.
TEST_F(SimulatorTest, ResetReturnsToPowerOn) {
    PlugAndOpen("0x651C");
    Call(16, 5);
    Cmd("serial X");
    Cmd("reset");
    DWORD pid = 1;
    EXPECT_EQ(0, Call(0, 0, &pid));
    EXPECT_EQ(0u, pid);
    const std::string state = Cmd("state");
    EXPECT_NE(std::string::npos, state.find("\"product\":0,\"window\":0"));
    EXPECT_EQ(std::string::npos, state.find("\"serial\":\"X\""));
}

TEST_F(SimulatorTest, CallsFromSeveralThreadsAtOnce) {
    // Three threads at once: the counts, the trace and the models must show every call and
    // command exactly once (a lost update shows up as a count short).
    PlugAndOpen("0x651C");
    Cmd("trace --clear");
    // The poller makes two calls in each of 2000 rounds and a refused one in every fourth, 4500 in
    // all. With the 500 writes of the main thread that is 5000 trace entries. Control commands are
    // not traced, so the second thread adds none.
    const int kPolls = 2000, kSpoilt = 500, kWrites = 500, kCommands = 500;
    std::thread poller([this] {
        for (int i = 0; i < kPolls; ++i) {
            uint8_t v = 0;
            VendorRequestBlock b = Block(VENDOR_DIR_READ, 0x12, &v, 1);
            sim.Call(2, 0, reinterpret_cast<VnArg>(&b));
            sim.Call(3, 8, reinterpret_cast<VnArg>(&v));
            if (i % (kPolls / kSpoilt) == 0) {
                VendorRequestBlock bad = Block(VENDOR_DIR_WRITE, 0x20, &v, 1);
                bad.setup.marker = 0;  // a write without the write marker is refused and counted
                sim.Call(2, 0, reinterpret_cast<VnArg>(&bad));
            }
        }
    });
    std::thread world([this] {
        for (int i = 0; i < kCommands; ++i) {
            // The loop ends at 499, an odd number, so the last hook command is "off". The final
            // check relies on that.
            sim.Command(i % 2 ? "hook off" : "hook on");
            sim.Command("state");
        }
    });
    for (int i = 0; i < kWrites; ++i) sim.Call(4, 64, 0x11);
    // Both threads must be finished before anything is counted, and a std::thread destroyed
    // without a join would end the program.
    poller.join();
    world.join();
    EXPECT_EQ(static_cast<uint64_t>(kSpoilt), sim.RejectedRequests());
    // Each call has its own number in the trace, the last one counting them all.
    const std::string trace = Cmd("trace");
    // The last entry has no line break, hence the added one.
    const size_t lines = static_cast<size_t>(std::count(trace.begin(), trace.end(), '\n')) + 1;
    EXPECT_EQ(static_cast<size_t>(2 * kPolls + kSpoilt + kWrites), lines);
    const size_t last = trace.rfind("{\"seq\":");
    const size_t first = trace.find("{\"seq\":");
    // The key in front of the number is seven characters long, and stoull stops at the comma
    // behind it. If the numbers run without gap or repeat, the last equals the first plus the
    // entries between, so 5000 entries starting at n end at n + 4999.
    EXPECT_EQ(std::stoull(trace.substr(first + 7)) + lines - 1, std::stoull(trace.substr(last + 7)));
    EXPECT_EQ(0x11, ReadDirect(64));
    EXPECT_NE(std::string::npos, Cmd("state").find("\"offhook\":true")) << "the last hook command was off";
}

// In-process use by other areas' tests ------------------------------------------------------

TEST(SimInProcess, EntryPointAndCommandsShareOneSimulator) {
    // These functions share one simulator for the whole process, so the test resets it before use
    // and again at the end. Otherwise a device or message left by another test would show up here.
    SimReset();
    EXPECT_EQ("ok", SimCommand("plug 0x651E"));
    DWORD pid = 0;
    EXPECT_EQ(1, SimVnIpSysCall(0, 0, reinterpret_cast<VnArg>(&pid)));
    EXPECT_EQ(0x651Eu, pid);
    // The device is already plugged when the window registers, so its arrival is recorded straight
    // away as the one message.
    SimVnIpSysCall(16, 0x10, 0);
    ASSERT_EQ(1u, SimRecordedMessages().size());
    std::string reply;
    EXPECT_FALSE(SimCommandOk("dtmf Z", &reply));
    EXPECT_EQ("error: usage: dtmf <0-9|*|#|A|B|C|D>... (up to 32 keys, 200 ms apart)", reply);
    SimReset();
    EXPECT_TRUE(SimRecordedMessages().empty());
    EXPECT_EQ(0, SimVnIpSysCall(0, 0, reinterpret_cast<VnArg>(&pid)));
}

// As strict as the hardware -------------------------------------------------------------------

namespace {

// Returns the raw JSON text of the first field with this name, so strings keep their quotes. An
// object ends at the first closing brace and any other value at the first comma or brace. It
// therefore suits flat objects and simple values, not nested objects, lists or strings with
// commas.
std::string Field(const std::string& state, const std::string& name) {
    const std::string key = "\"" + name + "\":";
    size_t at = state.find(key);
    if (at == std::string::npos) return "<missing>";
    at += key.size();
    size_t end = at;
    if (state[at] == '{') {
        end = state.find('}', at) + 1;
    } else {
        while (end < state.size() && state[end] != ',' && state[end] != '}') ++end;
    }
    return state.substr(at, end - at);
}

}  // namespace

TEST_F(SimulatorTest, DeviceTrafficNeedsTheDeviceOpenedAndNotClosed) {
    Cmd("plug 0x651C");
    uint8_t v = 0x5A;
    VendorRequestBlock read = Block(VENDOR_DIR_READ, 0x12, &v, 1);
    char serial[32];
    // A path that forgets op 0: nothing reaches the phone.
    EXPECT_EQ(0, Call(2, 0, &read));
    EXPECT_EQ(0, Call(3, 8, &v));
    EXPECT_EQ(0, Call(4, 64, 0x11));
    EXPECT_EQ(0, Call(6, 13, 1));
    EXPECT_EQ(0, Call(19, 32, serial));
    EXPECT_EQ(0, Call(21, 5));
    EXPECT_EQ("0x00", Cmd("reg direct 64"));
    // The six refused calls above are ops 2, 3, 4, 6, 19 and 21. Op 16 is not counted, so the
    // total goes to 7 only with the read after the close.
    EXPECT_EQ("6", Field(Cmd("state"), "calls_not_open"));
    EXPECT_EQ(1, Call(16, 7)) << "the library itself answers without an open device";

    DWORD pid = 0;
    ASSERT_EQ(1, Call(0, 0, &pid));
    EXPECT_EQ(1, Call(2, 0, &read));
    EXPECT_EQ(1, Call(19, 32, serial));
    ASSERT_EQ(1, Call(1));
    EXPECT_EQ(0, Call(2, 0, &read)) << "closed again";
    EXPECT_EQ("7", Field(Cmd("state"), "calls_not_open"));
}

TEST_F(SimulatorTest, ResumeAndReplugBringTheBoardUpAtItsPowerUpValues) {
    PlugAndOpen("0xA51D");
    // Every register listed is moved off its power-up value first, so the zeros after the resume
    // must come from the resume. This also switches line_switch on, which is checked before the
    // power goes.
    for (uint8_t reg : {0x0A, 0x0F, 0x12, 0x13, 0x18, 0x1A, 0x1B, 0x1C}) SetReg(reg, 0xFF);
    Call(4, 64, 0x11);
    Cmd("eeprom set 4 0x4241");
    EXPECT_EQ("true", Field(Cmd("state"), "line_switch"));
    Cmd("resume");
    for (int reg : {0x0A, 0x0F, 0x13, 0x18, 0x1A, 0x1B, 0x1C})
        EXPECT_EQ("0x00", Cmd("reg chip " + std::to_string(reg))) << reg;
    EXPECT_EQ("0xFF", Cmd("reg chip 0x12")) << "every pin an input, pulled high";
    const std::string state = Cmd("state");
    EXPECT_EQ("false", Field(state, "line_switch"));
    // The count stands at 1 from the release in PlugAndOpen. The resume puts the circuit back into
    // reset but does not release it, so the count stays until the program sets the run bit again.
    EXPECT_EQ("{\"in_reset\":true,\"resets\":1,\"lost_writes\":0}", Field(state, "line_circuit"));
    EXPECT_EQ("0x00", Cmd("reg direct 64")) << "the line circuit at its reset values";
    EXPECT_EQ("false", Field(state, "eeprom_write_enabled"));
    // The EEPROM keeps its words, also when the phone is unplugged and plugged again.
    Cmd("unplug");
    PlugAndOpen("0xA51D");
    // The dump gives each word as six characters and a separator, so word 4 starts at offset 4 * 7
    // = 28.
    EXPECT_EQ("0x4241", Cmd("eeprom").substr(4 * 7, 6));

    // The gateway stops with the power.
    PlugAndOpen("0xA59C");
    // Starting and choosing a path come first so that there is something to lose: after the resume
    // the program has to go through op 24 again.
    ASSERT_EQ(1, Call(24));
    ASSERT_EQ(1, Call(25, 1));
    Cmd("resume");
    const std::string gw = Cmd("state");
    EXPECT_EQ("false", Field(gw, "gateway_started"));
    EXPECT_EQ("0", Field(gw, "path"));
}

TEST_F(SimulatorTest, TheLineCircuitRunsOnlyAfterTheProgramsResetAndRun) {
    Cmd("plug 0x651C");
    DWORD pid = 0;
    ASSERT_EQ(1, Call(0, 0, &pid));
    // Held in reset since power-up: a write is lost, a read reads 0.
    EXPECT_EQ(1, Call(4, 64, 0x11));
    EXPECT_EQ(0, ReadDirect(8));
    EXPECT_EQ("{\"in_reset\":true,\"resets\":0,\"lost_writes\":1}", Field(Cmd("state"), "line_circuit"));
    SetReg(0x00, 0x51);  // run
    EXPECT_EQ(0x02, ReadDirect(8)) << "its reset values: not configured";
    Call(4, 64, 0x11);
    Call(4, 8, 0x00);
    EXPECT_EQ(0x11, ReadDirect(64));
    // Into reset again: what was configured is gone.
    SetReg(0x00, 0x50);
    SetReg(0x00, 0x51);
    EXPECT_EQ(0x00, ReadDirect(64));
    EXPECT_EQ(0x02, ReadDirect(8));
    EXPECT_EQ("{\"in_reset\":false,\"resets\":2,\"lost_writes\":1}", Field(Cmd("state"), "line_circuit"));
}

TEST_F(SimulatorTest, TheGatewayWithLineCircuitActsOnlyOnceStarted) {
    PlugAndOpen("0xA59C");
    // Three calls come before op 24 and all are refused: ops 23, 25 and 21. None may leave a trace
    // on the line, so it stays on hook with no digit dialled, and gateway_refused reads 3.
    EXPECT_EQ(0, Call(23)) << "off hook before op 24";
    EXPECT_EQ(0, Call(25, 1));
    Call(21, 5);
    std::string state = Cmd("state");
    EXPECT_EQ("{\"offhook\":false,\"dialled\":\"\"}", Field(state, "line"));
    EXPECT_EQ("3", Field(state, "gateway_refused"));
    ASSERT_EQ(1, Call(24));
    EXPECT_EQ(1, Call(23));
    // The same op 21 that logs a key tone on a phone dials the digit on the line here.
    Call(21, 5);
    EXPECT_EQ("{\"offhook\":true,\"dialled\":\"5\"}", Field(Cmd("state"), "line"));
    // The gateway without a line circuit has no op 24: its line acts at once.
    PlugAndOpen("0xA490");
    EXPECT_EQ(1, Call(23));
    EXPECT_EQ("{\"offhook\":true,\"dialled\":\"\"}", Field(Cmd("state"), "line"));
}

TEST_F(SimulatorTest, SerialAndHardwareIdMayFillTheWholeBuffer) {
    PlugAndOpen("0x651C");
    const std::string serial32(32, 'S');
    Cmd("serial " + serial32);
    // The extra byte past the 32 handed over keeps its 'x' only if no terminator is written behind
    // a text that fills the buffer exactly.
    char buf[33];
    std::memset(buf, 'x', sizeof buf);
    EXPECT_EQ(1, Call(19, 32, buf));
    EXPECT_EQ(serial32 + "x", std::string(buf, 33)) << "no terminator: the buffer is full";

    PlugAndOpen("1");
    // 245 filler characters and the 11 of the ending make exactly 256, the size passed to op 51.
    // With the recognisable part at the very end, a text cut even one character short would fail
    // the comparison.
    const std::string id256 = std::string(245, 'h') + "SUBSYS_0003";
    Cmd("hwid " + id256);
    char id[257];
    std::memset(id, 'x', sizeof id);
    EXPECT_EQ(1, Call(51, 256, id));
    EXPECT_EQ(id256 + "x", std::string(id, 257));
}

// When a text was complete on the display, when the device went away and when the program
// closed it, on the clock: read afterwards, the time a program takes needs nobody watching it
// meanwhile.
TEST_F(SimulatorTest, TextsRemovalAndCloseAreStampedOnTheClock) {
    SimClock::SetManual(true);
    const uint64_t start = SimClock::NowUs();
    EXPECT_EQ("0", Field(Cmd("state"), "unplugged_us"));
    EXPECT_EQ("0", Field(Cmd("state"), "closed_us"));
    PlugAndOpen("0x651C");
    EXPECT_EQ("0", Field(Cmd("state"), "text_us"));
    const auto frame = TextFrameWrites("b99");
    // The last write is held back so that 2000 us pass between it and the rest. The stamp must
    // then be start + 2000, the moment of completion and not of the first character.
    for (size_t i = 0; i + 1 < frame.size(); ++i) SetReg(frame[i].first, frame[i].second);
    SimClock::AdvanceUs(2000);
    SetReg(frame.back().first, frame.back().second);  // the text is complete with its last write
    EXPECT_EQ(std::to_string(start + 2000), Field(Cmd("state"), "text_us"));
    SimClock::AdvanceUs(5000);
    Cmd("unplug");
    // Adding up the steps, the removal falls at 2000 + 5000 = 7000 us after the start and the
    // close at 10000. The two must stay separate, since the difference is the time the program
    // took to let go.
    SimClock::AdvanceUs(3000);
    Call(1);  // the close after a removal finds nothing open, and is still the moment it let go
    const std::string state = Cmd("state");
    SimClock::SetManual(false);
    EXPECT_EQ(std::to_string(start + 7000), Field(state, "unplugged_us"));
    EXPECT_EQ(std::to_string(start + 10000), Field(state, "closed_us"));
    // A plug that replaces a device is a removal too; a reset forgets both.
    Cmd("plug 0x651C");
    // Plugging over a device stamps a new removal, so the old value of start + 7000 must be gone.
    Cmd("plug 0x651D");
    EXPECT_NE(std::to_string(start + 7000), Field(Cmd("state"), "unplugged_us"));
    sim.Reset();
    EXPECT_EQ("0", Field(Cmd("state"), "unplugged_us"));
    EXPECT_EQ("0", Field(Cmd("state"), "closed_us"));
}
