// installer.exe under Wine against the real SetupAPI: a program.ini and driver packages in a
// temporary folder, stand-in phones created through SetupAPI, and everything the installer does
// observed from outside (device registry properties, registry values its drivers write, the
// system's INF folder, files its programs write, its message boxes).
#include <gtest/gtest.h>

#include <windows.h>
#include <setupapi.h>
#include <tlhelp32.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "E2e.h"
#include "installer_resource.h"

using namespace e2e;

namespace {

const GUID kMediaClass = {0x4d36e96c, 0xe325, 0x11ce, {0xbf, 0xc1, 0x08, 0x00, 0x2b, 0xe1, 0x03, 0x18}};
const char kPhoneId[] = "USB\\VID_0b5e&PID_a490&MI_01";
const char kParentId[] = "USB\\VID_0b5e&PID_a490";  // the phone's composite parent
const char kExpectedDesc[] = "Varnic USB Phone";
const char kTestKey[] = "Software\\VnInstallerTest";  // what the test drivers write
const char* const kTestInfs[] = {"vntestcom", "vntestaud", "vntestextra", "vntestjunk"};

std::string Lower(std::string s)
{
    for (char& c : s) c = (char)tolower((unsigned char)c);
    return s;
}

void WriteText(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
}

bool FileExists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

std::string InfFolder()
{
    char dir[MAX_PATH] = {0};
    GetWindowsDirectoryA(dir, MAX_PATH);
    return std::string(dir) + "\\inf\\";
}

// Wine keeps a pre-installed package under its own name in the INF folder.
bool PreInstalled(const char* name) { return FileExists(InfFolder() + name + ".inf"); }

// A driver package for the media class whose install writes `value` under the test key.
std::string DriverInf(const char* hardwareId, const char* value)
{
    std::string models = std::string("%Desc%=PhoneInstall,") + hardwareId + "\r\n";
    return "[Version]\r\nSignature=\"$Windows NT$\"\r\nClass=MEDIA\r\n"
           "ClassGuid={4d36e96c-e325-11ce-bfc1-08002be10318}\r\nProvider=%Mfg%\r\nDriverVer=01/01/2020,1.0.0.0\r\n\r\n"
           "[Manufacturer]\r\n%Mfg%=Models,NTx86,NTamd64\r\n\r\n"
           "[Models]\r\n" + models + "[Models.NTx86]\r\n" + models + "[Models.NTamd64]\r\n" + models +
           "\r\n[PhoneInstall]\r\nAddReg=PhoneInstall.AddReg\r\n\r\n[PhoneInstall.Services]\r\nAddService=,2\r\n\r\n"
           "[PhoneInstall.AddReg]\r\nHKLM,\"" + kTestKey + "\",\"" + value + "\",,\"updated\"\r\n\r\n"
           "[Strings]\r\nMfg=\"Varnic\"\r\nDesc=\"Varnic USB Phone driver\"\r\n";
}

// The drivers are installed by a 64-bit installer on 64-bit Windows (also when the 32-bit one
// was started), so what they write lands in the 64-bit view of the registry, which a 32-bit test
// sees only when it asks for it.
const REGSAM kNativeView = KEY_WOW64_64KEY;

std::string TestValue(const char* name)
{
    char data[64] = {0};
    DWORD size = sizeof data - 1;
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kTestKey, 0, KEY_READ | kNativeView, &key) != ERROR_SUCCESS) return "";
    LONG got = RegGetValueA(key, nullptr, name, RRF_RT_REG_SZ, nullptr, data, &size);
    RegCloseKey(key);
    return got == ERROR_SUCCESS ? data : "";
}

void DeleteTestKey()
{
    HKEY software = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software", 0, KEY_ALL_ACCESS | kNativeView, &software) != ERROR_SUCCESS) return;
    RegDeleteTreeA(software, kTestKey + strlen("Software\\"));
    RegCloseKey(software);
}

struct DeviceState {
    bool found = false;
    std::string description;
    std::string driver;  // the driver key a driver install gives the device
};

std::string Property(HDEVINFO set, SP_DEVINFO_DATA* dev, DWORD which)
{
    char text[1024] = {0};
    if (!SetupDiGetDeviceRegistryPropertyA(set, dev, which, nullptr, (BYTE*)text, sizeof text - 2, nullptr)) return "";
    return text;
}

// Every media device whose first hardware ID is `id` (or, with an empty id, any of the vendor's):
// its state, and removed when asked.
DeviceState VisitDevices(const std::string& id, bool remove)
{
    DeviceState state;
    HDEVINFO set = SetupDiGetClassDevsA(&kMediaClass, nullptr, nullptr, 0);
    if (set == INVALID_HANDLE_VALUE) return state;
    SP_DEVINFO_DATA dev = {};
    dev.cbSize = sizeof dev;
    for (DWORD i = 0; SetupDiEnumDeviceInfo(set, i, &dev); ++i) {
        std::string first = Lower(Property(set, &dev, SPDRP_HARDWAREID));
        bool mine = id.empty() ? first.find("vid_0b5e") != std::string::npos : first == Lower(id);
        if (!mine) continue;
        state.found = true;
        state.description = Property(set, &dev, SPDRP_DEVICEDESC);
        state.driver = Property(set, &dev, SPDRP_DRIVER);
        if (remove) SetupDiRemoveDevice(set, &dev);
    }
    SetupDiDestroyDeviceInfoList(set);
    return state;
}

DeviceState Device(const char* id) { return VisitDevices(id, false); }

// A stand-in device of the media class, as a plugged-in phone interface would appear.
bool CreateDevice(const char* hardwareId, const char* description)
{
    HDEVINFO set = SetupDiCreateDeviceInfoList(&kMediaClass, nullptr);
    if (set == INVALID_HANDLE_VALUE) return false;
    SP_DEVINFO_DATA dev = {};
    dev.cbSize = sizeof dev;
    std::string ids = std::string(hardwareId) + '\0' + '\0';
    bool ok = SetupDiCreateDeviceInfoA(set, "MEDIA", &kMediaClass, description, nullptr, DICD_GENERATE_ID, &dev) &&
              SetupDiSetDeviceRegistryPropertyA(set, &dev, SPDRP_HARDWAREID, (const BYTE*)ids.data(), (DWORD)ids.size()) &&
              SetupDiRegisterDeviceInfo(set, &dev, 0, nullptr, nullptr, nullptr);
    SetupDiDestroyDeviceInfoList(set);
    return ok;
}

// Leaves the prefix as a fresh one: no stand-in devices, test packages or driver values.
void CleanPrefix()
{
    VisitDevices("", true);
    for (const char* name : kTestInfs)
        for (const char* ext : {".inf", ".pnf"}) DeleteFileA((InfFolder() + name + ext).c_str());
    DeleteTestKey();
}

std::string InstallerString(int id) { return StringResource("installer.exe", (UINT)id); }

void RemoveTree(const std::string& dir)
{
    WIN32_FIND_DATAA found;
    HANDLE find = FindFirstFileA((dir + "\\*").c_str(), &found);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            std::string name = found.cFileName;
            if (name == "." || name == "..") continue;
            std::string path = dir + "\\" + name;
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) RemoveTree(path);
            else DeleteFileA(path.c_str());
        } while (FindNextFileA(find, &found));
        FindClose(find);
    }
    // A program the installer started may still be leaving the folder.
    WaitUntil([&] { return RemoveDirectoryA(dir.c_str()) || !FileExists(dir); }, 3000, 50);
}

// A message box of the process or of a process it started (the 32-bit installer on 64-bit
// Windows runs the 64-bit one, whose boxes the person sees), or null.
HWND FindBoxOfProcessOrChild(DWORD pid)
{
    if (HWND box = FindMessageBox(pid)) return box;
    HWND found = nullptr;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return nullptr;
    PROCESSENTRY32 entry = {};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32First(snapshot, &entry); more && !found; more = Process32Next(snapshot, &entry))
        if (entry.th32ParentProcessID == pid && entry.th32ProcessID != pid) found = FindMessageBox(entry.th32ProcessID);
    CloseHandle(snapshot);
    return found;
}

class InstallerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CleanPrefix();
        char base[MAX_PATH] = {0};
        GetTempPathA(MAX_PATH, base);
        char dir[MAX_PATH];
        snprintf(dir, sizeof dir, "%svninst-%lu-%lu", base, (unsigned long)GetCurrentProcessId(), (unsigned long)GetTickCount());
        m_dir = dir;
        ASSERT_TRUE(CreateDirectoryA(m_dir.c_str(), nullptr));
        CreateDirectoryA((m_dir + "\\drv").c_str(), nullptr);
        CreateDirectoryA((m_dir + "\\apps").c_str(), nullptr);
        // A program that leaves a marker file beside itself.
        WriteText(m_dir + "\\apps\\mark.cmd", "@echo started> \"%~dp0marker.txt\"\r\n");
        WriteText(m_dir + "\\drv\\vntestcom.inf", DriverInf(kParentId, "com"));
        WriteText(m_dir + "\\vntestaud.inf", DriverInf(kPhoneId, "aud"));
        WriteText(m_dir + "\\vntestextra.inf", DriverInf("USB\\VID_0b5e&PID_ffff", "extra"));
        WriteText(m_dir + "\\vntestjunk.inf", "this is not a driver package\r\n");
        // installer.exe reads program.ini beside itself: it runs from the folder, as from a package.
        for (const char* program : {"installer.exe", "installer64.exe"})
            if (FileExists(BinPath(program))) CopyFileA(BinPath(program).c_str(), (m_dir + "\\" + program).c_str(), FALSE);
    }

    void TearDown() override
    {
        m_installer.Kill();
        CleanPrefix();
        RemoveTree(m_dir);
    }

    // program.ini: the phone's entry and description, then the given driver and program sections.
    void WriteIni(const std::string& sections)
    {
        WriteText(m_dir + "\\program.ini", std::string("[DeviceList]\r\ncount=1\r\nDevDesc=") + kExpectedDesc +
                                               "\r\ndev1=PID_a490&MI_01\r\n\r\n" + sections);
    }

    // Runs the installer (the folder's copy, or the one at a given path) in a working directory
    // (the folder unless given); the texts and captions of its message boxes, each read and
    // dismissed as a person would.
    std::vector<std::pair<std::string, std::string>> RunInstaller(DWORD expectedExitCode = 0, std::string program = "",
                                                                  std::string cwd = "")
    {
        if (program.empty()) program = m_dir + "\\installer.exe";
        if (cwd.empty()) cwd = m_dir;
        std::vector<std::pair<std::string, std::string>> boxes;
        EXPECT_TRUE(m_installer.Start(program, "", cwd));
        DWORD start = GetTickCount();
        while (!m_installer.WaitExit(20)) {
            if (GetTickCount() - start > 20000) {
                ADD_FAILURE() << "the installer did not end";
                break;
            }
            HWND box = FindBoxOfProcessOrChild(m_installer.Pid());
            if (!box) continue;
            boxes.emplace_back(MessageBoxText(box), WindowText(box));
            PressOk(box);
            WaitUntil([&] { return !IsWindow(box); }, 5000);
        }
        DWORD code = 0xFFFF;
        EXPECT_TRUE(m_installer.WaitExit(0, &code));
        EXPECT_EQ(code, expectedExitCode);
        EXPECT_TRUE(WindowsOf(m_installer.Pid()).empty());
        return boxes;
    }

    std::string m_dir;
    Process m_installer;
};

using Boxes = std::vector<std::pair<std::string, std::string>>;

const char kDriverSections[] =
    "[INF]\r\ncnt=3\r\n[INF1]\r\npath=drv\r\ninstall=vntestcom.inf\r\n[INF2]\r\ninstall=vntestaud.inf\r\n"
    "[INF3]\r\ninstall=vntestextra.inf\r\n";

}  // namespace

TEST_F(InstallerTest, AttachedPhoneWithoutItsDescriptionGetsItsDriversUpdated)
{
    ASSERT_TRUE(CreateDevice(kPhoneId, "USB Audio Device"));
    ASSERT_TRUE(CreateDevice(kParentId, "USB Composite Device"));
    WriteIni(kDriverSections);
    EXPECT_EQ(RunInstaller(), Boxes{});
    // "com": the parent's ID (21 characters); "aud": the phone interface's whole ID.
    EXPECT_EQ(TestValue("com"), "updated");
    EXPECT_EQ(TestValue("aud"), "updated");
    EXPECT_FALSE(Device(kParentId).driver.empty());
    DeviceState phone = Device(kPhoneId);
    EXPECT_FALSE(phone.driver.empty());
    EXPECT_EQ(phone.description, "Varnic USB Phone driver");
    // neither word: pre-installed only
    EXPECT_TRUE(PreInstalled("vntestextra"));
    EXPECT_EQ(TestValue("extra"), "");
}

// An upgrade: the phone has its description already. Every package is staged, and the "aud" one
// is put on the phone as well, where Windows finds it better than what the phone has; the "com"
// one's device is not there, which is no failure.
TEST_F(InstallerTest, AttachedPhoneWithItsDescriptionGetsTheNewPackageToo)
{
    ASSERT_TRUE(CreateDevice(kPhoneId, "Varnic USB Phone (interface 1)"));
    WriteIni(kDriverSections);
    EXPECT_EQ(RunInstaller(), Boxes{});
    EXPECT_TRUE(PreInstalled("vntestcom"));
    EXPECT_TRUE(PreInstalled("vntestaud"));
    EXPECT_TRUE(PreInstalled("vntestextra"));
    EXPECT_EQ(TestValue("aud"), "updated");
    EXPECT_FALSE(Device(kPhoneId).driver.empty());
    EXPECT_EQ(TestValue("extra"), "");
}

// Started by its full path from another working directory, it reads program.ini beside itself and
// starts the programs there; without a program.ini there it says so and does nothing.
TEST_F(InstallerTest, ReadsTheIniBesideItselfWhereverItIsStartedFrom)
{
    WriteIni("[INF]\r\ncnt=1\r\n[INF1]\r\ninstall=vntestaud.inf\r\n[APP1]\r\npath=apps\r\nprogram=mark.cmd\r\n");
    char base[MAX_PATH] = {0};
    GetTempPathA(MAX_PATH, base);
    EXPECT_EQ(RunInstaller(0, "", base), Boxes{});
    EXPECT_TRUE(PreInstalled("vntestaud"));
    EXPECT_TRUE(WaitUntil([&] { return FileExists(m_dir + "\\apps\\marker.txt"); }, 10000)) << "mark.cmd did not run";

    DeleteFileA((m_dir + "\\program.ini").c_str());
    Boxes boxes = RunInstaller(6, "", base);  // no configuration
    EXPECT_EQ(boxes, (Boxes{{m_dir + "\\program.ini is missing or empty: there is nothing to install. Run installer.exe "
                                     "from the folder of the installation.",
                             "Installer"}}));
}

TEST_F(InstallerTest, NoPhonePreInstallsThenStartsProgramsUntilTheFirstGap)
{
    // APP2 is missing (one box), APP3 has no program: APP4 would show a second box.
    WriteIni("[INF]\r\ncnt=1\r\n[INF1]\r\ninstall=vntestaud.inf\r\n"
             "[APP1]\r\npath=apps\r\nprogram=mark.cmd\r\n[APP2]\r\nprogram=missing.exe\r\n"
             "[APP3]\r\npath=apps\r\n[APP4]\r\nprogram=missing-too.exe\r\n");
    Boxes boxes = RunInstaller(2);  // a program could not be opened
    const std::string text = InstallerString(IDS_NO_CONFIGURATION);
    EXPECT_EQ(text, "Unable to detect your current install configuration.  Please check your software installation manual.");
    EXPECT_EQ(boxes, (Boxes{{text, "VNNet Installer"}}));
    EXPECT_TRUE(WaitUntil([&] { return FileExists(m_dir + "\\apps\\marker.txt"); }, 10000)) << "mark.cmd did not run";
    EXPECT_TRUE(PreInstalled("vntestaud"));
    EXPECT_EQ(TestValue("aud"), "");
}

TEST_F(InstallerTest, FailedPreInstallShowsTheErrorAndEndsTheDriverStep)
{
    WriteIni("[INF]\r\ncnt=2\r\n[INF1]\r\ninstall=vntestjunk.inf\r\n[INF2]\r\ninstall=vntestaud.inf\r\n");
    Boxes boxes = RunInstaller(1);  // a driver package failed
    // SetupAPI's ERROR_EXPECTED_SECTION_NAME, in lower case
    EXPECT_EQ(boxes, (Boxes{{"Failed to copy oem inf " + m_dir + "\\vntestjunk.inf, error = 0xe0000000", "Installer"}}));
    EXPECT_FALSE(PreInstalled("vntestaud")) << "the driver step went on after the failure";
}

TEST_F(InstallerTest, On64BitWindowsWithoutThe64BitInstallerItSaysSoAndStops)
{
    BOOL wow64 = FALSE;
    IsWow64Process(GetCurrentProcess(), &wow64);
    if (!wow64) GTEST_SKIP() << "a 64-bit installer does the work itself";
    // The 32-bit installer alone in a folder of its own.
    const std::string alone = m_dir + "\\alone";
    ASSERT_TRUE(CreateDirectoryA(alone.c_str(), nullptr));
    ASSERT_TRUE(CopyFileA(BinPath("installer.exe").c_str(), (alone + "\\installer.exe").c_str(), FALSE));
    WriteIni("[INF]\r\ncnt=1\r\n[INF1]\r\ninstall=vntestaud.inf\r\n[APP1]\r\npath=apps\r\nprogram=mark.cmd\r\n");
    Boxes boxes = RunInstaller(3, alone + "\\installer.exe");  // no 64-bit installer
    char text[512];
    snprintf(text, sizeof text, "This is 64-bit Windows: its drivers are installed by %s\\installer64.exe, which could "
             "not be started (error = 0x2).", alone.c_str());
    EXPECT_EQ(boxes, (Boxes{{text, "Installer"}}));
    EXPECT_FALSE(PreInstalled("vntestaud")) << "no driver work of its own";
    EXPECT_FALSE(FileExists(m_dir + "\\apps\\marker.txt")) << "and no program started";
}
