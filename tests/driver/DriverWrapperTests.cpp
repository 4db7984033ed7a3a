// The wrappers against a recording entry point: exact op, p1 and p2 of every operation, the
// vendor-request blocks of the register helpers, and silence while nothing is bound.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "FakeEntry.h"
#include "VnIpApi.h"

namespace {

VnArg A(const void* p) { return (VnArg)(UINT_PTR)p; }

class DriverWrappers : public ::testing::Test {
protected:
    void SetUp() override { FakeDriver::Get().Reset(); }
    void TearDown() override { DrvUnbind(); }
};

// Targets of the pointer arguments (their addresses are what the wrappers must pass on).
DWORD g_dword;
BOOL g_bool;
char g_text[32];
MixerOpenBlock g_mixer;

struct PlainCase {
    const char* name;
    std::function<int()> call;
    int op;
    VnArg p1;
    VnArg p2;
};

std::vector<PlainCase> PlainCases()
{
    return {
        {"Close", [] { return DrvClose(); }, 1, 0, 0},
        {"GetEvent", [] { return DrvGetEvent(&g_dword); }, 7, 0, A(&g_dword)},
        {"RegisterWindow", [] { return DrvRegisterWindow((HWND)(UINT_PTR)0x10A2C); }, 16, 0x10A2C, 0},
        {"UnregisterWindow", [] { return DrvUnregisterWindow(); }, 17, 0, 0},
        {"DeviceChange", [] { return DrvDeviceChange(0x8000, (LPARAM)-5); }, 18, 0x8000, -5},
        {"GetSerialNumber", [] { return DrvGetSerialNumber(g_text, 32); }, 19, 32, A(g_text)},
        {"SelectWaveDevice", [] { return DrvSelectWaveDevice("USB Audio"); }, 20, 0, -1},
        {"PlayKeyTone", [] { return DrvPlayKeyTone(11); }, 21, 11, 0},
        {"LineOnHook", [] { return DrvLineOnHook(); }, 22, 0, 0},
        {"LineOffHook", [] { return DrvLineOffHook(); }, 23, 0, 0},
        {"StartGateway", [] { return DrvStartGateway(); }, 24, 0, 0},
        {"SetPhonePath", [] { return DrvSetPhonePath(TRUE); }, 25, 1, 0},
        {"OpenMixer", [] { return DrvOpenMixer(&g_mixer); }, 31, 0, A(&g_mixer)},
        {"CloseMixer", [] { return DrvCloseMixer(); }, 32, 0, 0},
        {"GetMicVolume", [] { return DrvGetMicVolume(&g_dword); }, 33, 0, A(&g_dword)},
        {"SetMicVolume", [] { return DrvSetMicVolume(65535); }, 34, 0, 65535},
        {"GetSpeakerVolume", [] { return DrvGetSpeakerVolume(&g_dword); }, 35, 0, A(&g_dword)},
        {"SetSpeakerVolume", [] { return DrvSetSpeakerVolume(1234); }, 36, 0, 1234},
        {"GetMicMute", [] { return DrvGetMicMute(&g_bool); }, 39, 0, A(&g_bool)},
        {"SetMicMute", [] { return DrvSetMicMute(TRUE); }, 40, 1, 0},
        {"GetSpeakerMute", [] { return DrvGetSpeakerMute(&g_bool); }, 41, 0, A(&g_bool)},
        {"SetSpeakerMute", [] { return DrvSetSpeakerMute(FALSE); }, 42, 0, 0},
        {"MixerChange", [] { return DrvMixerChange(0x564E, 3); }, 45, 0x564E, 3},
        {"EnableEcho", [] { return DrvEnableEcho(TRUE); }, 48, 1, 0},
        {"ResetEcho", [] { return DrvResetEcho(); }, 49, 0, 0},
        {"EnableGain", [] { return DrvEnableGain(FALSE); }, 50, 0, 0},
        {"GetHardwareId", [] { return DrvGetHardwareId(g_text, 256); }, 51, 256, A(g_text)},
        {"WriteDirect", [] { return DrvWriteDirect(64, 0x44); }, 4, 64, 0x44},
        {"WriteIndirect", [] { return DrvWriteIndirect(13, 0xFA00); }, 6, 13, 0xFA00},
    };
}

TEST_F(DriverWrappers, EachOperationPassesItsOpAndArgumentsAndReturnsTheResult)
{
    FakeDriver& f = FakeDriver::Get();
    for (const PlainCase& c : PlainCases()) {
        SCOPED_TRACE(c.name);
        f.Reset();
        f.result = 0x3C5;  // any value the library returns comes back unchanged
        EXPECT_EQ(c.call(), 0x3C5);
        std::vector<FakeCall> calls = f.Calls();
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].op, c.op);
        EXPECT_EQ(calls[0].p1, c.p1);
        if (c.p2 != -1) {
            EXPECT_EQ(calls[0].p2, c.p2);
        } else {
            EXPECT_STREQ((const char*)calls[0].p2, "USB Audio");
        }
    }
}

TEST_F(DriverWrappers, OpenPassesTheLibraryModuleHandle)
{
    FakeDriver& f = FakeDriver::Get();
    f.productId = 0x651C;
    DrvBindEntry((HMODULE)(UINT_PTR)0x7FF10000, FakeEntry);
    DWORD pid = 0;
    EXPECT_EQ(DrvOpen(&pid), 1);
    EXPECT_EQ(pid, 0x651Cu);
    std::vector<FakeCall> calls = f.Calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].op, VNOP_OPEN);
    EXPECT_EQ(calls[0].p1, (VnArg)0x7FF10000);
    EXPECT_EQ(calls[0].p2, A(&pid));
}

TEST_F(DriverWrappers, SendKeyPressesThenReleasesWithTheKeySignExtended)
{
    FakeDriver& f = FakeDriver::Get();
    int n = 0;
    f.hook = [&n](FakeCall& c) {
        c.result = ++n == 1 ? 0 : 77;  // the press fails, the release answers 77
        return true;
    };
    struct {
        BYTE key;
        VnArg sent;
    } keys[] = {{0x35, 0x35}, {0x8E, -114}, {0xFF, -1}, {0x7F, 127}};
    for (auto& k : keys) {
        n = 0;
        f.ClearCalls();
        EXPECT_EQ(DrvSendKey(k.key), 77);
        std::vector<FakeCall> calls = f.Calls();
        ASSERT_EQ(calls.size(), 2u);
        EXPECT_EQ(calls[0].op, VNOP_SEND_KEY);
        EXPECT_EQ(calls[0].p1, k.sent);
        EXPECT_EQ(calls[0].p2, 0);
        EXPECT_EQ(calls[1].op, VNOP_SEND_KEY);
        EXPECT_EQ(calls[1].p1, k.sent);
        EXPECT_EQ(calls[1].p2, 1);
    }
}

// Op 2 blocks -------------------------------------------------------------------------------

struct BlockCase {
    const char* name;
    std::function<int()> call;
    BYTE setup[10];  // request, reserved (not compared), value lo/hi, index lo/hi, length lo/hi, direction, marker
    DWORD length;
    std::vector<BYTE> data;  // bytes written, or bytes read from the chip
};

BYTE g_buf[255];

TEST_F(DriverWrappers, RegisterHelpersBuildTheVendorRequestBlock)
{
    const BYTE M = VENDOR_WRITE_MARKER;
    static const BYTE text[3] = {0x07, 0x04, 0x41};
    static const BYTE burst[5] = {1, 2, 3, 4, 5};
    static const BYTE raw[10] = {0x42, 0x00, 0x34, 0x12, 0x99, 0x00, 0x02, 0x00, 0x01, 0x00};
    std::vector<BlockCase> cases = {
        {"SetReg", [] { return DrvSetReg(0x18, 0xC3); }, {4, 0, 0, 0, 0x18, 0, 1, 0, 0, M}, 1, {0xC3}},
        {"GetReg", [] { return DrvGetReg(0x16, g_buf); }, {4, 0, 0, 0, 0x16, 0, 1, 0, 1, 0}, 1, {0x6B}},
        {"WriteRegs", [] { return DrvWriteRegs(0x0A, text, 3); }, {4, 0, 0, 0, 0x0A, 0, 3, 0, 0, M}, 3, {0x07, 0x04, 0x41}},
        {"ReadRegs", [] { return DrvReadRegs(0xFE, g_buf, 2); }, {4, 0, 0, 0, 0xFE, 0, 2, 0, 1, 0}, 2, {0x11, 0x22}},
        {"ReadRegs255", [] { return DrvReadRegs(0x00, g_buf, 255); }, {4, 0, 0, 0, 0x00, 0, 255, 0, 1, 0}, 255, {}},
        {"VendorOutBurst", [] { return DrvVendorOut(0x0A, burst, 5, 4, FALSE); }, {5, 0, 0, 0, 0x0A, 0, 5, 0, 0, M}, 5, {1, 2, 3, 4, 5}},
        {"VendorOutWithFlag", [] { return DrvVendorOut(0x0A, burst, 2, 4, TRUE); }, {4, 0, 0, 0, 0x0A, 0, 2, 0, 0, M}, 2, {1, 2}},
        {"VendorRequestAsGiven", [] { return DrvVendorRequest(raw, 2, g_buf); }, {0x42, 0, 0x34, 0x12, 0x99, 0, 2, 0, 1, 0}, 2, {0x55, 0x66}},
    };
    FakeDriver& f = FakeDriver::Get();
    for (BlockCase& c : cases) {
        SCOPED_TRACE(c.name);
        f.Reset();
        f.chip[0x16] = 0x6B;
        f.chip[0x99] = 0x55;
        f.chip[0x9A] = 0x66;
        f.chip[0xFE] = 0x11;
        f.chip[0xFF] = 0x22;
        f.result = 9;
        EXPECT_EQ(c.call(), 9);
        std::vector<FakeCall> calls = f.Calls();
        ASSERT_EQ(calls.size(), 1u);
        const FakeCall& call = calls[0];
        EXPECT_EQ(call.op, VNOP_VENDOR_REQUEST);
        EXPECT_EQ(call.p1, 0);
        BYTE got[10];
        std::memcpy(got, &call.setup, 10);
        for (int i = 0; i < 10; ++i) {
            if (i != 1) {
                EXPECT_EQ(got[i], c.setup[i]) << "setup byte " << i;
            }
        }
        EXPECT_EQ(call.blockLength, c.length);
        if (!c.data.empty()) {
            EXPECT_EQ(call.data, c.data);
        }
    }
    EXPECT_EQ(g_buf[0], 0x55);  // the last read landed in the caller's buffer
}

TEST_F(DriverWrappers, ReadsNeverCarryTheWriteMarkerAndWritesAlwaysDo)
{
    FakeDriver& f = FakeDriver::Get();
    BYTE b = 0;
    DrvGetReg(0x12, &b);
    DrvSetReg(0x12, 1);
    DrvReadRegs(0x0F, &b, 1);
    DrvWriteRegs(0x0F, &b, 1);
    DrvSetGpio(0x10, TRUE);
    DrvTestGpio(0x80);
    DrvVendorOut(0x0A, &b, 1, 4, FALSE);
    int reads = 0, writes = 0;
    for (const FakeCall& c : f.Calls()) {
        ASSERT_EQ(c.op, VNOP_VENDOR_REQUEST);
        if (c.setup.direction == VENDOR_DIR_READ) {
            ++reads;
            EXPECT_EQ(c.setup.marker, 0);
        } else {
            ++writes;
            EXPECT_EQ(c.setup.direction, VENDOR_DIR_WRITE);
            EXPECT_EQ(c.setup.marker, VENDOR_WRITE_MARKER);
        }
    }
    EXPECT_EQ(reads, 5);
    EXPECT_EQ(writes, 5);
}

TEST_F(DriverWrappers, SetGpioDrivesOnlyTheMaskedPinsAsOutputs)
{
    struct {
        BYTE levels, enables, mask;
        BOOL high;
        BYTE newLevels, newEnables;
    } cases[] = {
        {0x41, 0x01, 0x08, TRUE, 0x49, 0x09},
        {0x41, 0x01, 0x08, FALSE, 0x41, 0x09},
        {0x49, 0x09, 0x08, FALSE, 0x41, 0x09},
        {0xFF, 0x00, 0x18, FALSE, 0xE7, 0x18},
    };
    FakeDriver& f = FakeDriver::Get();
    for (auto& c : cases) {
        f.Reset();
        f.chip[0x12] = c.levels;
        f.chip[0x13] = c.enables;
        EXPECT_EQ(DrvSetGpio(c.mask, c.high), TRUE);
        std::vector<FakeCall> calls = f.Calls();
        ASSERT_EQ(calls.size(), 4u);
        // read levels, read enables, write levels, write enables
        EXPECT_EQ(calls[0].setup.index, 0x12);
        EXPECT_EQ(calls[0].setup.direction, VENDOR_DIR_READ);
        EXPECT_EQ(calls[1].setup.index, 0x13);
        EXPECT_EQ(calls[1].setup.direction, VENDOR_DIR_READ);
        EXPECT_EQ(ChipWrites(calls, 0x12), std::vector<BYTE>{c.newLevels});
        EXPECT_EQ(ChipWrites(calls, 0x13), std::vector<BYTE>{c.newEnables});
        EXPECT_TRUE(calls[2].IsChipWrite(0x12));
        EXPECT_TRUE(calls[3].IsChipWrite(0x13));
    }
}

TEST_F(DriverWrappers, SetGpioFailsWithoutWritingWhenThePinsCannotBeRead)
{
    // Writing back what a failed read left would drive every other pin low (the phone's power
    // among them) and report the change as made.
    FakeDriver& f = FakeDriver::Get();
    f.result = 0;
    EXPECT_EQ(DrvSetGpio(0x08, TRUE), FALSE);
    EXPECT_EQ(ChipWrites(f.Calls(), 0x12), std::vector<BYTE>{});
    EXPECT_EQ(ChipWrites(f.Calls(), 0x13), std::vector<BYTE>{});
}

TEST_F(DriverWrappers, TestGpioReturnsTheMaskedBitsNotABoolean)
{
    FakeDriver& f = FakeDriver::Get();
    f.chip[0x12] = 0xC1;
    EXPECT_EQ(DrvTestGpio(0x80), 0x80);
    EXPECT_EQ(DrvTestGpio(0x41), 0x41);
    f.chip[0x12] = 0x7F;
    EXPECT_EQ(DrvTestGpio(0x80), 0);
    f.chip[0x12] = 0xFF;
    f.result = 0;  // a failed read reads as 0 whatever the register holds
    EXPECT_EQ(DrvTestGpio(0x80), 0);
}

TEST_F(DriverWrappers, ReadDirectReturnsTheByteOrZeroWhenNothingWasWritten)
{
    FakeDriver& f = FakeDriver::Get();
    f.direct[68] = 0x05;
    f.result = 0;  // the op's result is dropped: only the byte counts
    f.hook = [](FakeCall& c) { return c.op == VNOP_READ_DIRECT && c.p1 == 8; };  // writes nothing
    EXPECT_EQ(DrvReadDirect(8), 0);
    f.result = 1;
    f.hook = nullptr;
    EXPECT_EQ(DrvReadDirect(68), 0x05);
    std::vector<FakeCall> calls = f.Calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1].op, VNOP_READ_DIRECT);
    EXPECT_EQ(calls[1].p1, 68);
    EXPECT_NE(calls[1].p2, 0);
}

TEST_F(DriverWrappers, UnboundWrappersCallNothingAndReturnZero)
{
    FakeDriver& f = FakeDriver::Get();
    f.chip[0x12] = 0xFF;
    f.direct[68] = 1;
    DrvUnbind();
    EXPECT_EQ(DrvBoundEntry(), nullptr);
    EXPECT_EQ(DrvBoundModule(), nullptr);
    for (const PlainCase& c : PlainCases()) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.call(), 0);
    }
    DWORD pid = 0x1234;
    BYTE b = 0;
    EXPECT_EQ(DrvOpen(&pid), 0);
    EXPECT_EQ(pid, 0x1234u);
    EXPECT_EQ(DrvSendKey(0x30), 0);
    EXPECT_EQ(DrvSetReg(0x12, 1), 0);
    EXPECT_EQ(DrvGetReg(0x12, &b), 0);
    EXPECT_EQ(b, 0);
    EXPECT_EQ(DrvReadRegs(0x12, &b, 1), 0);
    EXPECT_EQ(DrvWriteRegs(0x12, &b, 1), 0);
    EXPECT_EQ(DrvVendorOut(0x0A, &b, 1, 4, FALSE), 0);
    EXPECT_EQ(DrvVendorRequest((const BYTE*)"\x04\0\0\0\x12\0\x01\0\x01\0", 1, &b), 0);
    EXPECT_EQ(DrvSetGpio(0x08, TRUE), FALSE);
    EXPECT_EQ(DrvTestGpio(0x80), 0);
    EXPECT_EQ(DrvReadDirect(68), 0);
    EXPECT_TRUE(f.Calls().empty());
}

}  // namespace
