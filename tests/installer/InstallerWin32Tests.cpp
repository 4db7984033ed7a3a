// The real setup service inside the test process: what the system's profile functions make of
// values at and over the installer's limits, and the "contains" rule of the logic against StrStrIA.
#include <gtest/gtest.h>

#include <windows.h>

#include <fstream>

#include "InstallerCore.h"
#include "Win32SetupService.h"

using namespace inst;

TEST(InstallerWin32, ProfileValuesAtAndOverTheirLimits)
{
    char base[MAX_PATH] = {0};
    GetTempPathA(MAX_PATH, base);
    const std::string file = std::string(base) + "vninst-limits-" + std::to_string(GetCurrentProcessId()) + ".ini";
    {
        std::ofstream out(file, std::ios::binary);
        out << "[DeviceList]\r\ncount=-3\r\nDevDesc=" << std::string(259, 'd') << "\r\n"
            << "dev1=PID_a490&MI_01\r\ndev2=PID_a490&MI_01x\r\ndev3=PID_a490&MI_01xyz\r\n"
            << "[INF1]\r\npath=" << std::string(63, 'p') << "\r\ninstall=" << std::string(64, 'i') << "\r\n"
            << "[APP1]\r\nprogram=  spaced.exe  \r\n";
    }
    Win32SetupService service(GetModuleHandleA(nullptr));
    EXPECT_EQ(service.ProfileString("DeviceList", "DevDesc", kDevDescLimit, file), std::string(259, 'd'));
    EXPECT_EQ(service.ProfileString("DeviceList", "dev2", kDeviceEntryLimit, file), "PID_a490&MI_01x");
    EXPECT_EQ(service.ProfileString("DeviceList", "dev3", kDeviceEntryLimit, file), "PID_a490&MI_01x");
    EXPECT_EQ(service.ProfileString("INF1", "path", kNameLimit, file), std::string(63, 'p'));
    EXPECT_EQ(service.ProfileString("INF1", "install", kNameLimit, file), std::string(63, 'i'));
    EXPECT_EQ(service.ProfileString("INF1", "missing", kNameLimit, file), "");
    EXPECT_EQ(service.ProfileString("APP1", "program", kNameLimit, file), "spaced.exe");
    EXPECT_EQ(service.ProfileInt("DeviceList", "count", 1, file), -3);
    EXPECT_EQ(service.ProfileInt("DeviceList", "missing", 1, file), 1);
    DeleteFileA(file.c_str());
}

TEST(InstallerWin32, ContainsAgreesWithStrStrIA)
{
    struct Probe : SetupService {  // the logic's own rule, as the fake and the native build use it
        uint32_t WindowsVersion() override { return 0; }
        std::string CurrentDirectory() override { return ""; }
        std::string ProfileString(const std::string&, const std::string&, size_t, const std::string&) override { return ""; }
        int ProfileInt(const std::string&, const std::string&, int d, const std::string&) override { return d; }
        DeviceList GetClassDevices(bool) override { return nullptr; }
        bool EnumDevice(DeviceList, uint32_t) override { return false; }
        bool GetDeviceProperty(DeviceList, DeviceProperty, uint8_t*, uint32_t, uint32_t*) override { return false; }
        void DestroyDeviceList(DeviceList) override {}
        uint32_t LastError() override { return 0; }
        bool CopyOemInf(const std::string&) override { return false; }
        bool UpdateDriver(const std::string&, const std::string&) override { return false; }
        intptr_t OpenProgram(const std::string&) override { return 0; }
        void ShowMessage(const std::string&, const std::string&) override {}
        std::string ResourceString(unsigned) override { return ""; }
    } probe;
    Win32SetupService real(GetModuleHandleA(nullptr));
    const char* cases[][2] = {
        {"USB\\VID_0B5E&PID_A490&MI_01", "usb\\vid_0b5e"}, {"USB\\VID_0B5E&PID_A490&MI_01", "pid_a490"},
        {"USB\\VID_0B5E&PID_A490&MI_01", "MI_02"},          {"USB\\VID_0B5E&PID_A490&MI_01", ""},
        {"", ""},                                            {"", "com"},
        {"VnCom.inf", "COM"},                                {"vnaudio.inf", "aud"},
        {"short", "longer than text"},                       {"USB\\VID_0B5E&PID_A49", "PID_A490"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(std::string(c[0]) + " / " + c[1]);
        EXPECT_EQ(probe.Contains(c[0], c[1]), real.Contains(c[0], c[1]));
    }
}
