// Register sequences of the line-circuit family against a plain register file: failure rules,
// bounded waits, tone arithmetic, the device lock, and the base class defaults.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>
#include <thread>

#include "DeviceTestSupport.h"
#include "PhoneDevice.h"
#include "SlicRegisters.h"
#include "Vn440Phone.h"
#include "VnIpApi.h"

namespace {

// Drives CVn440Phone methods and checks the log of driver calls they leave behind: which registers
// were written, in what order and with what values. The driver double is one process-wide object,
// so each test starts from a reset and sets register contents directly. A hook can answer a call
// itself by returning true, which is how a test makes one chosen call fail; returning false leaves
// the call to the register file. Waits go to the sleep recorder. The last fixture test replaces
// the driver entry to bring two threads together, and the base class is checked without the
// fixture.
class Vn440Sequences : public ::testing::Test {
protected:
    void SetUp() override
    {
        FakeDriver::Get().Reset();
        SleepRecorder::Install();
    }
    void TearDown() override
    {
        SleepRecorder::Remove();
        DrvUnbind();
    }
    FakeDriver& F() { return FakeDriver::Get(); }
};

TEST_F(Vn440Sequences, InitLineCircuitStopsAtTheFirstFailedWrite)
{
    CVn440Phone phone(0);
    ASSERT_EQ(phone.InitLineCircuit(FALSE), TRUE);
    std::vector<FakeCall> full = F().Calls();
    int writes = 0;
    for (const FakeCall& c : full)
        writes += IsWriteCall(c);
    // The terms add up to 72 writes. The count sets the range of the loop below, so a changed
    // initialisation sequence must be matched here first.
    ASSERT_EQ(writes, 8 + 43 + 5 + 2 + 1 + 1 + 1 + 5 + 6);

    // Make each write in turn the failing one: nothing after it may be written.
    for (int failAt = 0; failAt < writes; ++failAt) {
        SCOPED_TRACE(failAt);
        F().Reset();
        int n = 0;
        F().hook = [&n, failAt](FakeCall& c) {
            // The && keeps reads from advancing n, so failAt counts writes alone: failAt 8 fails
            // the ninth write however many reads come before it.
            if (IsWriteCall(c) && n++ == failAt) {
                c.result = 0;
                return true;
            }
            return false;
        };
        EXPECT_EQ(phone.InitLineCircuit(FALSE), FALSE);
        std::vector<FakeCall> calls = F().Calls();
        ASSERT_FALSE(calls.empty());
        // The log holds reads as well, so this also shows that not even a read follows the failed
        // write.
        EXPECT_EQ(calls.back().result, 0) << "the failed write is the last call";
        EXPECT_TRUE(IsWriteCall(calls.back()));
    }
}

TEST_F(Vn440Sequences, AFailedInitialisationEndsTheOpenBeforeInterruptsAndPins)
{
    CVn440Phone phone(0);
    F().hook = [](FakeCall& c) {
        // Failing just this indirect register lets the earlier steps through. The chip control
        // writes 0x50 and 0x51 and the 0x40 to the GPIO enable register are therefore still
        // expected, while the interrupt enable write must be missing.
        if (c.op == VNOP_WRITE_INDIRECT && c.p1 == 20) {  // RING_OSC
            c.result = 0;
            return true;
        }
        return false;
    };
    EXPECT_EQ(phone.Open(), FALSE);
    std::vector<FakeCall> calls = F().Calls();
    EXPECT_EQ(ChipWrites(calls, CHIP_CONTROL), (std::vector<BYTE>{0x50, 0x51}));
    EXPECT_TRUE(DirectWrites(calls, SLIC_INT_ENABLE_2).empty());
    EXPECT_TRUE(ChipWrites(calls, CHIP_GPIO_ENABLE) == std::vector<BYTE>{0x40});
}

TEST_F(Vn440Sequences, OpenIgnoresFailuresAfterTheInitialisation)
{
    CVn440Phone phone(1);
    F().hook = [](FakeCall& c) {
        // Only the value 3 written to direct register 22 fails, along with every vendor request;
        // other direct writes still reach the register file, so the check of register 1 can see
        // its final value.
        if (c.op == VNOP_VENDOR_REQUEST || (c.op == VNOP_WRITE_DIRECT && c.p1 == 22 && c.p2 == 3)) {
            c.result = 0;
            return true;
        }
        return false;
    };
    EXPECT_EQ(phone.Open(), TRUE);
    EXPECT_EQ(F().direct[1], 0x28);
}

TEST_F(Vn440Sequences, LoadIndirectDefaultsWritesTheTableInOrder)
{
    CVn440Phone phone(0);
    EXPECT_EQ(phone.LoadIndirectDefaults(), TRUE);
    std::vector<FakeCall> calls = F().Calls();
    ASSERT_EQ(calls.size(), 43u);
    for (int i = 0; i < 43; ++i) {
        EXPECT_EQ(calls[i].op, VNOP_WRITE_INDIRECT);
        EXPECT_EQ(calls[i].p1, i);
        // Position and index must agree for all 43 entries; the test relies on this when it uses i
        // as the register number.
        EXPECT_EQ(SlicIndirectDefaults[i].index, (uint32_t)i);
        EXPECT_EQ(calls[i].p2, (VnArg)SlicIndirectDefaults[i].value);
    }
    EXPECT_EQ(F().indirect[0], 0x55C2);
    EXPECT_EQ(F().indirect[35], 0x8000);
    EXPECT_EQ(F().indirect[42], 0x1000);
}

// Durations become counts of 1/8000 s: 8 s gives 64000, or 0xFA00. The coefficient is 32768 *
// cos(2 * pi * f / 8000) cut to an integer: 350 Hz gives 31537, or 0x7B31. Results are kept to 16
// bits, so 9 s gives 72000 - 65536 = 6464, and a frequency of 0 gives 32768, stored as 0x8000.
TEST_F(Vn440Sequences, SetToneOscillatorsArithmetic)
{
    struct {
        double f1, f2, on, off;
        WORD coef1, x1, coef2, onCount, offCount;
    } cases[] = {
        {350, 440, 8, 0, 0x7B31, 0x0236, 0x786E, 0xFA00, 0x0000},
        {480, 620, 0.3, 0.2, 0x7702, 0x030D, 0x711F, 2400, 1600},
        {941, 1209, 0.25, 4, 0x5E9A, 0x0632, 0x4A80, 2000, 32000},
        {3000, 0, 9, -1, 0xA57E, 0x26A0, 0x8000, (WORD)72000, (WORD)-8000},  // wraps to 16 bits
        {4000, NAN, 1e12, NAN, 0x8000, 0, 0, 0, 0},  // no number / beyond range: 0, no fault
    };
    CVn440Phone phone(0);
    for (auto& c : cases) {
        SCOPED_TRACE(c.f1);
        F().Reset();
        EXPECT_EQ(phone.SetToneOscillators(c.f1, c.f2, c.on, c.off), TRUE);
        std::vector<FakeCall> calls = F().Calls();
        ASSERT_EQ(calls.size(), 14u);
        // Each 16-bit count is split over two direct registers, low byte first: 64000 puts 0x00 in
        // register 36 and 0xFA in 37. Both oscillators get the same times, so registers 40 to 43
        // repeat 36 to 39.
        struct {
            int op, reg;
            WORD value;
        } expect[] = {
            {6, 13, c.coef1}, {6, 14, c.x1}, {6, 15, 0},
            {4, 36, (WORD)(c.onCount & 0xFF)}, {4, 37, (WORD)(c.onCount >> 8)},
            {4, 38, (WORD)(c.offCount & 0xFF)}, {4, 39, (WORD)(c.offCount >> 8)},
            {6, 16, c.coef2}, {6, 17, 0xFFFF}, {6, 18, 0},
            {4, 40, (WORD)(c.onCount & 0xFF)}, {4, 41, (WORD)(c.onCount >> 8)},
            {4, 42, (WORD)(c.offCount & 0xFF)}, {4, 43, (WORD)(c.offCount >> 8)},
        };
        for (size_t i = 0; i < 14; ++i) {
            EXPECT_EQ(calls[i].op, expect[i].op) << i;
            EXPECT_EQ(calls[i].p1, expect[i].reg) << i;
            // 0xFFFF marks a value that is not compared. It stands only for register 17, where the
            // test checks the operation and its place in the order but not the number.
            if (expect[i].value != 0xFFFF) {
                EXPECT_EQ(calls[i].p2, (VnArg)expect[i].value) << "register " << expect[i].reg;
            }
        }
    }
}

TEST_F(Vn440Sequences, PlayToneTimesFollowTheToneTable)
{
    CVn440Phone phone(0);
    struct {
        int type;
        WORD on, off;
        BYTE control;
    } cases[] = {{0, 64000, 0, 0x9F}, {2, 16000, 32000, 0x9F}, {6, 1600, 0, 0x97}, {21, 1600, 0, 0x97}};
    // The on time is read from the first oscillator's registers and the off time from the
    // second's, so one row touches both. For type 2, 16000 and 32000 mean 2 s on and 4 s off.
    for (auto& c : cases) {
        F().Reset();
        EXPECT_EQ(phone.PlayTone(c.type, TRUE), TRUE);
        EXPECT_EQ(F().direct[36] | F().direct[37] << 8, c.on);
        EXPECT_EQ(F().direct[42] | F().direct[43] << 8, c.off);
        EXPECT_EQ(F().direct[32], c.control);
        EXPECT_EQ(F().direct[33], c.control);
    }
    // The result is that of the last control write.
    F().hook = [](FakeCall& c) {
        if (c.IsDirectWrite(33)) {
            c.result = 0;
            return true;
        }
        return false;
    };
    EXPECT_EQ(phone.PlayTone(0, TRUE), FALSE);
    // Switching a tone off also ends with the write to register 33, so the same hook makes this
    // call fail too.
    EXPECT_EQ(phone.PlayTone(0, FALSE), FALSE);
}

// Register 82 must reach 0xC0: 0xBF, one less, is read 1001 times before the method gives up.
// Register 93 must show bit 7 clear: 0x80 likewise ends after 1001 reads. Running out of one wait
// does not skip the other, as the last two rows still expect one read of the register that is
// ready.
TEST_F(Vn440Sequences, PowerUpConverterBoundsBothWaits)
{
    struct {
        BYTE id;         // direct 0: bits 4..5 tell the converter type
        BYTE vbat;       // direct 82
        BYTE dcdc;       // direct 93 as read back
        BOOL result;
        size_t vbatReads, dcdcReads;
        std::vector<BYTE> writes92, writes93;
    } cases[] = {
        {0x00, 0xC0, 0x19, TRUE, 1, 1, {0xFF}, {0x19, 0x99}},
        {0x30, 0xC5, 0x38, TRUE, 1, 1, {0x60, 0xE0}, {0x38}},
        {0x00, 0xBF, 0x19, FALSE, 1001, 1, {0xFF}, {0x19, 0x99}},
        {0x30, 0xFF, 0x80, FALSE, 1, 1001, {0x60, 0xE0}, {0x38}},
    };
    CVn440Phone phone(0);
    for (auto& c : cases) {
        SCOPED_TRACE((int)c.id);
        F().Reset();
        F().direct[0] = c.id;
        F().direct[82] = c.vbat;
        BYTE dcdc = c.dcdc;
        // The register file would hand back the last value written, here 0x99 for the first
        // converter type, whose bit 7 is set. The hook supplies the read-back value instead, so
        // that the wait can end.
        F().hook = [dcdc](FakeCall& call) {
            if (call.op == VNOP_READ_DIRECT && call.p1 == 93) {
                *(BYTE*)call.p2 = dcdc;
                return true;
            }
            return false;
        };
        EXPECT_EQ(phone.PowerUpConverter(), c.result);
        std::vector<FakeCall> calls = F().Calls();
        size_t vbatReads = 0, dcdcReads = 0;
        for (const FakeCall& call : calls) {
            vbatReads += call.op == VNOP_READ_DIRECT && call.p1 == 82;
            dcdcReads += call.op == VNOP_READ_DIRECT && call.p1 == 93;
        }
        EXPECT_EQ(vbatReads, c.vbatReads);
        EXPECT_EQ(dcdcReads, c.dcdcReads);
        EXPECT_EQ(DirectWrites(calls, 92), c.writes92);
        EXPECT_EQ(DirectWrites(calls, 93), c.writes93);
        EXPECT_EQ(DirectWrites(calls, 14), std::vector<BYTE>{0x00});
    }
}

TEST_F(Vn440Sequences, ConverterLeakageCheckWaitsASecondThenReadsTheBattery)
{
    CVn440Phone phone(0);
    for (BYTE vbat : {0, 3, 4, 0xFF}) {
        F().Reset();
        // Resetting the driver does not stand in for emptying the wait list; each pass expects
        // exactly one wait of 1000 ms in it.
        SleepRecorder::Waits().clear();
        F().direct[82] = vbat;
        // The limit lies between 3 and 4: a reading of 4 or more returns TRUE.
        EXPECT_EQ(phone.CheckConverterLeakage(), vbat >= 4 ? TRUE : FALSE);
        EXPECT_EQ(SleepRecorder::Waits(), std::vector<unsigned>{1000});
        std::vector<FakeCall> calls = F().Calls();
        EXPECT_EQ(DirectWrites(calls, 64), std::vector<BYTE>{0x00});
        EXPECT_EQ(DirectWrites(calls, 14), std::vector<BYTE>{0x10});
    }
}

TEST_F(Vn440Sequences, PollEventGivesUpQuietlyWhenTheChipOrTheClearFails)
{
    CVn440Phone phone(0);
    F().direct[8] = 0x00;
    F().direct[64] = 0x11;
    F().direct[19] = 0x01;
    F().direct[68] = 0x01;
    F().chip[0x12] = 0x00;  // interrupt line active

    F().hook = [](FakeCall& c) {
        if (c.op == VNOP_VENDOR_REQUEST) {
            c.result = 0;
            return true;
        }
        return false;
    };
    // A leftover event number shows that a failed poll sets the field back to -1 and does not
    // merely leave it alone.
    phone.m_nEvent = 5;
    EXPECT_EQ(phone.PollEvent(), FALSE);
    EXPECT_EQ(phone.m_nEvent, -1);

    for (BYTE failing : {19, 20}) {
        F().hook = [failing](FakeCall& c) {
            if (c.IsDirectWrite(failing)) {
                c.result = 0;
                return true;
            }
            return false;
        };
        EXPECT_EQ(phone.PollEvent(), FALSE);
        EXPECT_EQ(phone.m_nEvent, -1);
    }
    // The registers are not reset between the steps, so the hook change set up at the start must
    // still be pending after the failed polls and come out here as 257.
    F().hook = nullptr;
    EXPECT_EQ(phone.PollEvent(), TRUE);
    EXPECT_EQ(phone.m_nEvent, 257);
}

TEST_F(Vn440Sequences, ReadAuxInputReportsBitFiveOfRegisterF)
{
    CVn440Phone phone(0);
    F().chip[0x0F] = 0x20;
    EXPECT_EQ(phone.ReadAuxInput(), TRUE);
    // 0xDF has every bit set except bit 5, so a test for a non-zero register would wrongly pass
    // here.
    F().chip[0x0F] = 0xDF;
    EXPECT_EQ(phone.ReadAuxInput(), FALSE);
}

// Two threads on one device: the event thread polls while the user-interface thread rings and
// plays tones. No register sequence of one may be split by calls of the other. The threads are
// made to meet: at a few polls the poller stops between the reads of its sequence (the device
// lock held) until the other thread is known to be on its way into the lock, and then gives it
// time to get in; with a lock that does not exclude, its calls land inside the poll.
struct LockLatch {
    static constexpr int kEvery = 60;  // a latch at every 60th poll, on its second read
    // With a lock that excludes, no call of the other thread can arrive, so every latch lasts the
    // full window: five latches add about 250 ms to the test.
    static constexpr std::chrono::milliseconds kWindow{50};
    // Not atomic: the poller stores it before setting pollerReady, and go is set only after that,
    // so it is fixed before either thread makes a driver call.
    std::thread::id poller;
    std::atomic<int> pollerCalls{0};
    std::atomic<int> uiCalls{0};
    std::atomic<bool> uiEntering{false};
    std::atomic<int> contended{0};

    // The driver entry is a plain function pointer without a context argument, so it finds its
    // latch through this static pointer. It must be set before the first call arrives.
    static LockLatch*& Current()
    {
        static LockLatch* latch = nullptr;
        return latch;
    }
    static int VNIPSYS_CALL Entry(int op, VnArg p1, VnArg p2)
    {
        LockLatch& l = *Current();
        if (std::this_thread::get_id() != l.poller) {
            // A poll makes three calls, so the remainder is taken over 180. Calls 2, 182, 362, 542
            // and 722 match, each the second read of its poll.
            ++l.uiCalls;
        } else if (++l.pollerCalls % (3 * kEvery) == 2) {
            // The limit keeps the test from hanging if the other thread never comes. That latch is
            // then not counted, and the check on contended fails.
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            while (!l.uiEntering && std::chrono::steady_clock::now() < until)
                std::this_thread::yield();
            if (l.uiEntering) {
                const int before = l.uiCalls;
                const auto window = std::chrono::steady_clock::now() + kWindow;
                while (l.uiCalls == before && std::chrono::steady_clock::now() < window)
                    std::this_thread::yield();
                ++l.contended;
            }
        }
        return FakeEntry(op, p1, p2);
    }
};

TEST_F(Vn440Sequences, TheDeviceLockKeepsEachRegisterSequenceWhole)
{
    CVn440Phone phone(0);
    F().direct[64] = 0x11;
    F().chip[0x12] = 0x80;  // idle interrupt line: every poll is the three-read sequence
    F().yieldInCalls = true;
    LockLatch latch;
    LockLatch::Current() = &latch;
    DrvBindEntry(nullptr, &LockLatch::Entry);
    const int polls = 300;
    std::atomic<bool> go{false}, pollerDone{false};
    std::atomic<bool> pollerReady{false};
    std::thread poller([&] {
        latch.poller = std::this_thread::get_id();
        pollerReady = true;
        while (!go) std::this_thread::yield();
        for (int i = 0; i < polls; ++i)
            phone.PollEvent();
        pollerDone = true;
    });
    int groups = 0;
    std::thread ui([&] {
        while (!go) std::this_thread::yield();
        // pollerDone is looked at only between groups, so a group once begun is finished and the
        // log holds exactly 20 calls for each.
        for (int i = 0; !pollerDone; ++i, ++groups) {
            latch.uiEntering = true;
            // The 16 calls are the 14 oscillator writes and the two control writes; i % 22 walks
            // through tone types 0 to 21.
            phone.PlayTone(i % 22, TRUE);  // 16 calls
            phone.Ring(i & 1);             // 2 calls
            phone.PlayTone(0, FALSE);      // 2 calls
            latch.uiEntering = false;
        }
    });
    while (!pollerReady) std::this_thread::yield();
    go = true;
    poller.join();
    ui.join();
    // The latch is a local object, so the pointer is cleared, and only after both threads have
    // been joined.
    LockLatch::Current() = nullptr;

    EXPECT_EQ(latch.contended, polls / LockLatch::kEvery) << "the threads did not meet at every latch";
    std::vector<FakeCall> calls = F().Calls();
    ASSERT_EQ(calls.size(), polls * 3u + groups * 20u);
    // Split the log into runs of one thread: each run must end where an operation ends.
    size_t start = 0, uiCalls = 0;
    int switches = 0;
    // Running one step past the last call closes the final run; the size test comes first, so
    // calls[i] is not read there.
    for (size_t i = 1; i <= calls.size(); ++i) {
        if (i == calls.size() || calls[i].thread != calls[start].thread) {
            size_t len = i - start;
            if (calls[start].thread == latch.poller) {
                // Several polls may follow each other without a switch, so any multiple of three
                // is whole.
                EXPECT_EQ(len % 3, 0u) << "poll split at call " << start;
            } else {
                uiCalls += len;
                // The count carries on across runs, because a group may be interrupted between its
                // operations. A total of 36 leaves 16, the end of a tone; a total of 30 would
                // leave 10, inside one.
                size_t at = uiCalls % 20;  // tone 16, ring 2, tone off 2
                EXPECT_TRUE(at == 0 || at == 16 || at == 18) << "tone or ring split at call " << i;
            }
            start = i;
            ++switches;
        }
    }
    std::printf("thread switches seen: %d, contended latches: %d\n", switches, latch.contended.load());
}

// A product class that overrides nothing.
class CBarePhone : public CPhoneDevice {};

TEST(PhoneDeviceBase, DefaultsReportNothingAndTouchNoHardware)
{
    FakeDriver::Get().Reset();
    CBarePhone bare;
    // Calls go through a base reference, as they do for code that knows only the common interface.
    CPhoneDevice& d = bare;
    EXPECT_EQ(d.m_nEvent, -1);
    EXPECT_EQ(d.m_bSwitch, FALSE);
    EXPECT_EQ(d.m_bDialTone, FALSE);
    d.m_nEvent = 257;
    EXPECT_EQ(d.PollEvent(), FALSE);
    EXPECT_EQ(d.m_nEvent, -1);
    EXPECT_EQ(d.Open(), TRUE);
    EXPECT_EQ(d.GetKey(), 0);
    EXPECT_EQ(d.SetSwitch(TRUE), FALSE);
    EXPECT_EQ(d.m_bSwitch, FALSE);
    EXPECT_EQ(d.IsOffHook(), TRUE);
    EXPECT_EQ(d.NeedsEventThread(), FALSE);
    EXPECT_EQ(d.HasSwitch(), FALSE);
    EXPECT_EQ(d.PlayTone(0, FALSE), FALSE);
    WORD w = 0x1234;
    EXPECT_EQ(d.ReadEepromWord(0, &w), FALSE);
    // The marker value must survive: a refused read leaves the caller's word as it was.
    EXPECT_EQ(w, 0x1234);
    EXPECT_EQ(d.StartTimer(nullptr, 1, 10), 0u);
    EXPECT_EQ(d.TranslateInput(5), 0);
    EXPECT_TRUE(FakeDriver::Get().Calls().empty());
    DrvUnbind();
}

}  // namespace
