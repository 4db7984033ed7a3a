// The stand-in library as the program meets it: loaded with LoadLibrary, called through its
// exported entry point, and driven from outside through its control pipe (client library and
// the vnsim tool).
#include "vnsim_client.h"

#include "E2e.h"
#include "VnIpSysAbi.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <string>

namespace {

// Runs vnsim.exe with the given arguments; returns its exit code and captures its output.
DWORD RunVnsim(const std::string& args, std::string* output) { return e2e::RunCaptured("vnsim.exe", args, output); }

// Waits (bounded) for a posted message to the window.
bool WaitForMessage(HWND hwnd, UINT msg, MSG* out) {
    const DWORD start = GetTickCount();
    while (GetTickCount() - start < 10000) {
        if (PeekMessageA(out, hwnd, msg, msg, PM_REMOVE)) return true;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_POSTMESSAGE);
    }
    return false;
}

class SimDll : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // A pipe of our own so that parallel tests never meet.
        const std::string pipe = "vnsim-dlltest-" + std::to_string(GetCurrentProcessId());
        SetEnvironmentVariableA("VNSIM_PIPE", pipe.c_str());
        char temp[MAX_PATH];
        GetTempPathA(MAX_PATH, temp);
        traceFile = std::string(temp) + pipe + ".jsonl";
        DeleteFileA(traceFile.c_str());
        SetEnvironmentVariableA("VNSIM_TRACE_FILE", traceFile.c_str());
        module = LoadLibraryA(e2e::BinPath(VNIPSYS_DLL_NAME).c_str());
        ASSERT_NE(nullptr, module);
        call = reinterpret_cast<PFN_VnIpSysCall>(reinterpret_cast<void*>(GetProcAddress(module, VNIPSYS_ENTRY_NAME)));
        ASSERT_NE(nullptr, call);
    }
    void SetUp() override {
        ASSERT_NE(nullptr, call);
        DWORD pid = 0;
        call(VNOP_OPEN, reinterpret_cast<VnArg>(module), reinterpret_cast<VnArg>(&pid));  // starts the pipe
        std::string reply;
        ASSERT_TRUE(SimCommand("reset", &reply, 10000)) << reply;
    }
    static void TearDownTestSuite() { SetEnvironmentVariableA("VNSIM_TRACE_FILE", nullptr); }
    static HMODULE module;
    static PFN_VnIpSysCall call;
    static std::string traceFile;
};

HMODULE SimDll::module = nullptr;
PFN_VnIpSysCall SimDll::call = nullptr;
std::string SimDll::traceFile;

}  // namespace

TEST_F(SimDll, ArrivalIsPostedToTheRegisteredWindow) {
    HWND hwnd = CreateWindowExA(0, "STATIC", "sim test", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    ASSERT_NE(nullptr, hwnd);
    EXPECT_NE(0, call(VNOP_REGISTER_WINDOW, reinterpret_cast<VnArg>(hwnd), 0));
    std::string reply;
    ASSERT_TRUE(SimCommand("plug 0x651C", &reply)) << reply;
    MSG msg;
    ASSERT_TRUE(WaitForMessage(hwnd, VNMSG_DEVICE_ARRIVED, &msg));
    EXPECT_EQ(0x651C, msg.lParam);
    DWORD pid = 0;
    EXPECT_EQ(1, call(VNOP_OPEN, reinterpret_cast<VnArg>(module), reinterpret_cast<VnArg>(&pid)));
    EXPECT_EQ(0x651Cu, pid);

    ASSERT_TRUE(SimCommand("unplug", &reply)) << reply;
    ASSERT_TRUE(WaitForMessage(hwnd, VNMSG_DEVICE_REMOVED, &msg));
    EXPECT_EQ(0x651C, msg.lParam);
    call(VNOP_UNREGISTER_WINDOW, 0, 0);
    DestroyWindow(hwnd);
}

TEST_F(SimDll, RegisterAccessThroughTheExportAndReadBackThroughTheTool) {
    std::string out;
    ASSERT_EQ(0u, RunVnsim("plug 0x651C", &out)) << out;
    DWORD pid = 0;
    ASSERT_EQ(1, call(VNOP_OPEN, reinterpret_cast<VnArg>(module), reinterpret_cast<VnArg>(&pid)));
    BYTE value = 0;
    VendorRequestBlock block;
    std::memset(&block, 0, sizeof block);
    block.setup.request = VENDOR_REQ_CHIP_REGS;
    block.setup.index = 0x00;  // the line circuit's reset line: let it run
    block.setup.length = 1;
    block.setup.direction = VENDOR_DIR_WRITE;
    block.setup.marker = VENDOR_WRITE_MARKER;
    block.length = 1;
    value = 0x01;
    block.data = &value;
    EXPECT_EQ(1, call(VNOP_VENDOR_REQUEST, 0, reinterpret_cast<VnArg>(&block)));
    EXPECT_EQ(1, call(VNOP_WRITE_DIRECT, 64, 0x11));
    block.setup.index = 0x1A;
    value = 9;
    EXPECT_EQ(1, call(VNOP_VENDOR_REQUEST, 0, reinterpret_cast<VnArg>(&block)));
    block.setup.marker = 0;  // a write without the marker is refused
    EXPECT_EQ(0, call(VNOP_VENDOR_REQUEST, 0, reinterpret_cast<VnArg>(&block)));

    EXPECT_EQ(0u, RunVnsim("reg direct 64", &out));
    EXPECT_EQ("0x11\n", out);
    EXPECT_EQ(0u, RunVnsim("state", &out));
    EXPECT_NE(std::string::npos, out.find("\"product\":25884"));  // 0x651C
    EXPECT_NE(std::string::npos, out.find("\"rejected_requests\":1"));
    EXPECT_NE(std::string::npos, out.find("\"buzzer\":{\"on\":true"));
    EXPECT_EQ(std::string::npos, out.find('\r'));

    EXPECT_EQ(0u, RunVnsim("hook off", &out));
    call(VNOP_WRITE_DIRECT, 22, 0x03);  // enabling after the change: nothing latched
    BYTE loop = 0;
    EXPECT_EQ(1, call(VNOP_READ_DIRECT, 68, reinterpret_cast<VnArg>(&loop)));
    EXPECT_EQ(1, loop & 1);
}

TEST_F(SimDll, ToolExitCodes) {
    std::string out;
    EXPECT_EQ(1u, RunVnsim("dtmf Z", &out));
    EXPECT_NE(std::string::npos, out.find("error: no device plugged"));
    EXPECT_EQ(1u, RunVnsim("frobnicate", &out));

    char saved[256];
    const DWORD n = GetEnvironmentVariableA("VNSIM_PIPE", saved, sizeof saved);
    SetEnvironmentVariableA("VNSIM_PIPE", "vnsim-nobody-here");
    SetEnvironmentVariableA("VNSIM_WAIT_MS", "100");
    const DWORD code = RunVnsim("state", &out);
    SetEnvironmentVariableA("VNSIM_PIPE", std::string(saved, n).c_str());
    SetEnvironmentVariableA("VNSIM_WAIT_MS", nullptr);
    EXPECT_EQ(2u, code);
    EXPECT_EQ("no simulator running (pipe \\\\.\\pipe\\vnsim-nobody-here)\n", out);
}

TEST_F(SimDll, TraceFileGetsEveryCallAsItHappens) {
    std::string reply;
    ASSERT_TRUE(SimCommand("plug 0x651C", &reply)) << reply;
    DWORD pid = 0;
    ASSERT_EQ(1, call(VNOP_OPEN, reinterpret_cast<VnArg>(module), reinterpret_cast<VnArg>(&pid)));
    EXPECT_EQ(1, call(VNOP_KEY_TONE, 7, 0));
    HANDLE f = CreateFileA(traceFile.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, f);
    std::string text;
    char buf[4096];
    DWORD got = 0;
    while (ReadFile(f, buf, sizeof buf, &got, nullptr) && got) text.append(buf, got);
    CloseHandle(f);
    EXPECT_NE(std::string::npos, text.find("\"op\":21,\"p1\":7,\"p2\":0,\"data\":{\"key\":7},\"result\":1}\n"));
    EXPECT_NE(std::string::npos, text.find("\"op\":0,"));
}

TEST_F(SimDll, ASilentClientDoesNotBlockTheOthers) {
    HANDLE silent = INVALID_HANDLE_VALUE;
    for (int i = 0; i < 100 && silent == INVALID_HANDLE_VALUE; ++i) {
        silent = CreateFileA(SimClientPipeName().c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0,
                             nullptr);
        if (silent == INVALID_HANDLE_VALUE) Sleep(20);
    }
    ASSERT_NE(INVALID_HANDLE_VALUE, silent);
    std::string reply;
    EXPECT_TRUE(SimCommand("plug 0x651D", &reply, 10000)) << reply;
    EXPECT_TRUE(SimCommand("state", &reply, 10000));
    EXPECT_NE(std::string::npos, reply.find("\"product\":25885"));
    CloseHandle(silent);
}
