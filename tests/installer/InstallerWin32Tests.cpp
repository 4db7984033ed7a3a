// The real setup service inside the test process: what the system's profile functions make of
// values at and over the installer's limits, and the "contains" rule of the logic against StrStrIA.
#include <gtest/gtest.h>

#include <windows.h>

#include <fstream>
#include <string>

#include "FakeSetupService.h"
#include "InstallerCore.h"
#include "Win32SetupService.h"

using namespace inst;

// Checks the real setup service, and the files of a finished build, against what Windows itself
// does. One group of tests writes a small ini file and reads it back through Win32SetupService,
// then runs one table of text pairs through both that service and the fake. The other group opens
// programs lying in the test's own folder and reads their manifest and machine type without
// starting them. The helpers between the groups return an empty string or 0 when a file can't be
// read, so a missing program shows up as a failed expectation.
TEST(InstallerWin32, ProfileValuesAtAndOverTheirLimits)
{
    char base[MAX_PATH] = {0};
    GetTempPathA(MAX_PATH, base);
    // A full path matters: the profile functions look for a bare file name in the Windows
    // directory. The process id keeps test processes running at the same time apart.
    const std::string file = std::string(base) + "vninst-limits-" + std::to_string(GetCurrentProcessId()) + ".ini";
    {
        // The stream lives in its own block so that it is flushed and closed before the first read
        // below.
        std::ofstream out(file, std::ios::binary);
        out << "[DeviceList]\r\ncount=-3\r\nDevDesc=" << std::string(259, 'd') << "\r\n"
            << "dev1=PID_a490&MI_01\r\ndev2=PID_a490&MI_01x\r\ndev3=PID_a490&MI_01xyz\r\n"
            << "[INF1]\r\npath=" << std::string(63, 'p') << "\r\ninstall=" << std::string(64, 'i') << "\r\n"
            << "[APP1]\r\nprogram=  spaced.exe  \r\n";
    }
    Win32SetupService service(GetModuleHandleA(nullptr));
    EXPECT_EQ(service.ProfileString("DeviceList", "DevDesc", kDevDescLimit, file), std::string(259, 'd'));
    EXPECT_EQ(service.ProfileString("DeviceList", "dev2", kDeviceEntryLimit, file), "PID_a490&MI_01x");
    // dev3 holds 17 characters and comes back as its first 15, while dev2 with exactly 15 comes
    // back whole: the limit counts the terminating null.
    EXPECT_EQ(service.ProfileString("DeviceList", "dev3", kDeviceEntryLimit, file), "PID_a490&MI_01x");
    EXPECT_EQ(service.ProfileString("INF1", "path", kNameLimit, file), std::string(63, 'p'));
    // 64 characters are cut to 63; the path value above, with exactly 63, is not.
    EXPECT_EQ(service.ProfileString("INF1", "install", kNameLimit, file), std::string(63, 'i'));
    EXPECT_EQ(service.ProfileString("INF1", "missing", kNameLimit, file), "");
    // The profile functions drop the blanks around a value.
    EXPECT_EQ(service.ProfileString("APP1", "program", kNameLimit, file), "spaced.exe");
    // A negative count arrives with its sign, so callers have to expect values below zero.
    EXPECT_EQ(service.ProfileInt("DeviceList", "count", 1, file), -3);
    EXPECT_EQ(service.ProfileInt("DeviceList", "missing", 1, file), 1);
    DeleteFileA(file.c_str());
}

TEST(InstallerWin32, ContainsAgreesWithStrStrIA)
{
    FakeSetupService probe;  // the logic's own rule, as the fake and the native build use it
    Win32SetupService real(GetModuleHandleA(nullptr));
    const char* cases[][2] = {
        {"USB\\VID_0B5E&PID_A490&MI_01", "usb\\vid_0b5e"}, {"USB\\VID_0B5E&PID_A490&MI_01", "pid_a490"},
        {"USB\\VID_0B5E&PID_A490&MI_01", "MI_02"},          {"USB\\VID_0B5E&PID_A490&MI_01", ""},
        {"", ""},                                            {"", "com"},
        {"VnCom.inf", "COM"},                                {"vnaudio.inf", "aud"},
        {"short", "longer than text"},                       {"USB\\VID_0B5E&PID_A49", "PID_A490"},
    };
    // The table holds no expected results: a pair passes when both sides give the same answer,
    // empty texts included.
    for (auto& c : cases) {
        SCOPED_TRACE(std::string(c[0]) + " / " + c[1]);
        EXPECT_EQ(probe.Contains(c[0], c[1]), real.Contains(c[0], c[1]));
    }
}

namespace {

std::string BesideThisTest(const char* file)
{
    char path[MAX_PATH] = {0};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string dir(path);
    return dir.substr(0, dir.find_last_of('\\') + 1) + file;
}

// The application manifest a built program carries (resource 1 of type RT_MANIFEST), or "".
std::string ManifestOf(const std::string& program)
{
    // Mapped as data, the program runs no code and may be of another bitness, so a 32-bit test can
    // read a 64-bit installer.
    HMODULE module = LoadLibraryExA(program.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    if (!module) return "";
    std::string text;
    HRSRC found = FindResourceA(module, MAKEINTRESOURCEA(1), MAKEINTRESOURCEA(24));  // RT_MANIFEST
    HGLOBAL loaded = found ? LoadResource(module, found) : nullptr;
    const char* data = loaded ? static_cast<const char*>(LockResource(loaded)) : nullptr;
    // The resource has no terminating null, so its size bounds the copy. The copy has to come
    // before FreeLibrary, which unmaps the data.
    if (data) text.assign(data, SizeofResource(module, found));
    FreeLibrary(module);
    return text;
}

// IMAGE_FILE_HEADER.Machine of a program file, or 0.
WORD MachineOf(const std::string& program)
{
    std::ifstream in(program, std::ios::binary);
    IMAGE_DOS_HEADER dos = {};
    IMAGE_FILE_HEADER file = {};
    DWORD signature = 0;
    if (!in.read(reinterpret_cast<char*>(&dos), sizeof dos) || dos.e_magic != IMAGE_DOS_SIGNATURE) return 0;
    // e_lfanew is the offset of the PE signature from the start of the file; the file header
    // follows directly after the signature.
    in.seekg(dos.e_lfanew);
    if (!in.read(reinterpret_cast<char*>(&signature), sizeof signature) || signature != IMAGE_NT_SIGNATURE) return 0;
    if (!in.read(reinterpret_cast<char*>(&file), sizeof file)) return 0;
    return file.Machine;
}

bool Has(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

}  // namespace

TEST(InstallerWin32, BuiltProgramsAskWindowsForTheRightsTheyNeed)
{
    // The installer installs drivers: Windows asks for administrator rights once, at its start.
    // The tray program runs as the user, where the softphone's messages reach it.
    struct Case {
        const char* program;
        const char* level;
    } cases[] = {{"installer.exe", "level=\"requireAdministrator\""}, {"VnDevDemo.exe", "level=\"asInvoker\""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program);
        const std::string manifest = ManifestOf(BesideThisTest(c.program));
        // Ends the whole test at the first program without a manifest, so later entries are then
        // not looked at.
        ASSERT_FALSE(manifest.empty());
        EXPECT_TRUE(Has(manifest, c.level));
        EXPECT_TRUE(Has(manifest, "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}")) << "declares Windows 10 and 11";
    }
}

TEST(InstallerWin32, TheShippingBuildCarriesThe64BitInstallerBesideIt)
{
    if (sizeof(void*) == 8) GTEST_SKIP() << "only the 32-bit build hands over to a 64-bit installer";
    const std::string native = BesideThisTest(kNativeInstallerName);
    EXPECT_EQ(MachineOf(native), IMAGE_FILE_MACHINE_AMD64);
    EXPECT_TRUE(Has(ManifestOf(native), "level=\"requireAdministrator\""));
    EXPECT_EQ(MachineOf(BesideThisTest("installer.exe")), IMAGE_FILE_MACHINE_I386);
}
