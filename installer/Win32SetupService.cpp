#include "Win32SetupService.h"

#include <newdev.h>
#include <shellapi.h>
#include <shlwapi.h>

#include <vector>

#include "DesktopShell.h"

namespace inst {

namespace {

// The media setup class, {4d36e96c-e325-11ce-bfc1-08002be10318}.
const GUID kMediaClass = {0x4d36e96c, 0xe325, 0x11ce, {0xbf, 0xc1, 0x08, 0x00, 0x2b, 0xe1, 0x03, 0x18}};

}  // namespace

Win32SetupService::Win32SetupService(HINSTANCE resources) : m_resources(resources) {}

Win32SetupService::~Win32SetupService() = default;

bool Win32SetupService::Fail()
{
    m_lastError = GetLastError();
    return false;
}

uint32_t Win32SetupService::WindowsVersion() { return GetVersion(); }

std::string Win32SetupService::CurrentDirectory()
{
    DWORD size = GetCurrentDirectoryA(0, nullptr);
    if (!size) return "";
    std::vector<char> dir(size + 1, 0);
    DWORD got = GetCurrentDirectoryA(size + 1, dir.data());
    return std::string(dir.data(), got <= size ? got : 0);
}

std::string Win32SetupService::ProgramDirectory()
{
    std::vector<char> path(MAX_PATH, 0);
    for (;;) {
        DWORD got = GetModuleFileNameA(nullptr, path.data(), (DWORD)path.size());
        if (got == 0) return "";
        if (got < path.size()) break;
        path.assign(path.size() * 2, 0);  // cut to fit: try a larger buffer
    }
    std::string dir(path.data());
    size_t slash = dir.find_last_of("\\/");
    return slash == std::string::npos ? "" : dir.substr(0, slash);
}

bool Win32SetupService::IsWow64()
{
    // IsWow64Process is missing on the oldest systems, which have no 64-bit edition to run on.
    using IsWow64ProcessFn = BOOL(WINAPI*)(HANDLE, PBOOL);
    auto isWow64Process = reinterpret_cast<IsWow64ProcessFn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "IsWow64Process")));
    BOOL wow64 = FALSE;
    return isWow64Process && isWow64Process(GetCurrentProcess(), &wow64) && wow64;
}

bool Win32SetupService::IsElevated()
{
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
    TOKEN_ELEVATION elevation = {};
    DWORD size = 0;
    BOOL ok = GetTokenInformation(token, TokenElevation, &elevation, sizeof elevation, &size);
    CloseHandle(token);
    return ok && elevation.TokenIsElevated;
}

bool Win32SetupService::RunAndWait(const std::string& program, const std::string& arguments,
                                   const std::string& directory, uint32_t* exitCode)
{
    // The command line names the program quoted, as the program's own start would.
    std::string line = "\"" + program + "\"";
    if (!arguments.empty()) line += " " + arguments;
    std::vector<char> command(line.begin(), line.end());
    command.push_back(0);
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    if (!CreateProcessA(program.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        directory.empty() ? nullptr : directory.c_str(), &startup, &process))
        return Fail();
    CloseHandle(process.hThread);
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 0;
    BOOL got = GetExitCodeProcess(process.hProcess, &code);
    if (!got) Fail();
    CloseHandle(process.hProcess);
    *exitCode = code;
    return got != FALSE;
}

std::string Win32SetupService::ProfileString(const std::string& section, const std::string& key, size_t limit,
                                             const std::string& file)
{
    std::vector<char> value(limit + 1, 0);
    DWORD got = GetPrivateProfileStringA(section.c_str(), key.c_str(), "", value.data(), (DWORD)value.size(), file.c_str());
    return std::string(value.data(), got <= limit ? got : limit);
}

int Win32SetupService::ProfileInt(const std::string& section, const std::string& key, int defaultValue,
                                  const std::string& file)
{
    return (int)GetPrivateProfileIntA(section.c_str(), key.c_str(), defaultValue, file.c_str());
}

bool Win32SetupService::HasProfileSections(const std::string& file)
{
    // The names come as a list of strings; a file without a section (or no file) gives none.
    char names[64] = {0};
    return GetPrivateProfileSectionNamesA(names, sizeof names, file.c_str()) > 0 && names[0] != 0;
}

DeviceList Win32SetupService::GetClassDevices(bool attachedOnly)
{
    HDEVINFO list = SetupDiGetClassDevsA(&kMediaClass, nullptr, nullptr, attachedOnly ? DIGCF_PRESENT : 0);
    if (list == INVALID_HANDLE_VALUE) {
        Fail();
        return nullptr;
    }
    return list;
}

bool Win32SetupService::EnumDevice(DeviceList list, uint32_t index)
{
    m_device = {};
    m_device.cbSize = sizeof m_device;
    if (!SetupDiEnumDeviceInfo((HDEVINFO)list, index, &m_device)) return Fail();
    return true;
}

bool Win32SetupService::GetDeviceProperty(DeviceList list, DeviceProperty property, uint8_t* buffer, uint32_t size,
                                          uint32_t* required)
{
    DWORD which = property == DeviceProperty::HardwareId ? SPDRP_HARDWAREID : SPDRP_DEVICEDESC;
    DWORD need = 0;
    BOOL ok = SetupDiGetDeviceRegistryPropertyA((HDEVINFO)list, &m_device, which, nullptr, buffer, size, &need);
    if (required) *required = need;
    return ok ? true : Fail();
}

void Win32SetupService::DestroyDeviceList(DeviceList list) { SetupDiDestroyDeviceInfoList((HDEVINFO)list); }

void Win32SetupService::SetNonInteractive()
{
    SetupSetNonInteractiveMode(TRUE);
    m_nonInteractive = true;
}

bool Win32SetupService::CopyOemInf(const std::string& infPath)
{
    if (!SetupCopyOEMInfA(infPath.c_str(), nullptr, SPOST_NONE, 0, nullptr, 0, nullptr, nullptr)) return Fail();
    return true;
}

bool Win32SetupService::UpdateDriver(const std::string& hardwareId, const std::string& infPath, bool* restart)
{
    BOOL reboot = FALSE;
    if (!UpdateDriverForPlugAndPlayDevicesA(nullptr, hardwareId.c_str(), infPath.c_str(),
                                            m_nonInteractive ? INSTALLFLAG_NONINTERACTIVE : 0, &reboot)) return Fail();
    *restart = reboot != FALSE;
    return true;
}

intptr_t Win32SetupService::OpenProgram(const std::string& path, const std::string& directory)
{
    return (intptr_t)ShellExecuteA(nullptr, "open", path.c_str(), nullptr, directory.empty() ? nullptr : directory.c_str(),
                                   SW_SHOWNORMAL);
}

bool Win32SetupService::OpenProgramAsDesktopUser(const std::string& path, const std::string& directory)
{
    // The shell's ShellExecute does not say whether the program started: one that is not there
    // is left to the plain start, which reports it.
    if (!FileExists(path)) return false;
    return OpenThroughDesktopShell(path, directory);
}

bool Win32SetupService::FileExists(const std::string& path)
{
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

void Win32SetupService::ShowMessage(const std::string& text, const std::string& caption)
{
    MessageBoxA(nullptr, text.c_str(), caption.c_str(), MB_OK);
}

bool Win32SetupService::AskYesNo(const std::string& text, const std::string& caption)
{
    return MessageBoxA(nullptr, text.c_str(), caption.c_str(), MB_YESNO | MB_ICONQUESTION) == IDYES;
}

bool Win32SetupService::RestartWindows()
{
    // A restart needs the shutdown privilege enabled in the token (an administrator holds it).
    HANDLE token = nullptr;
    if (OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token)) {
        TOKEN_PRIVILEGES privileges = {};
        privileges.PrivilegeCount = 1;
        privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
        if (LookupPrivilegeValueA(nullptr, SE_SHUTDOWN_NAME, &privileges.Privileges[0].Luid))
            AdjustTokenPrivileges(token, FALSE, &privileges, 0, nullptr, nullptr);
        CloseHandle(token);
    }
    if (!ExitWindowsEx(EWX_REBOOT, SHTDN_REASON_MAJOR_SOFTWARE | SHTDN_REASON_MINOR_INSTALLATION |
                                       SHTDN_REASON_FLAG_PLANNED))
        return Fail();
    return true;
}

std::string Win32SetupService::ResourceString(unsigned id)
{
    char text[512] = {0};
    int got = LoadStringA(m_resources, id, text, sizeof text);
    return std::string(text, got > 0 ? (size_t)got : 0);
}

bool Win32SetupService::Contains(const std::string& text, const std::string& part)
{
    return StrStrIA(text.c_str(), part.c_str()) != nullptr;
}

}  // namespace inst
