#include "Win32SetupService.h"

#include <newdev.h>
#include <shellapi.h>
#include <shlwapi.h>

#include <vector>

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

bool Win32SetupService::CopyOemInf(const std::string& infPath)
{
    if (!SetupCopyOEMInfA(infPath.c_str(), nullptr, SPOST_NONE, 0, nullptr, 0, nullptr, nullptr)) return Fail();
    return true;
}

bool Win32SetupService::UpdateDriver(const std::string& hardwareId, const std::string& infPath)
{
    BOOL reboot = FALSE;  // not used
    if (!UpdateDriverForPlugAndPlayDevicesA(nullptr, hardwareId.c_str(), infPath.c_str(), 0, &reboot)) return Fail();
    return true;
}

intptr_t Win32SetupService::OpenProgram(const std::string& path)
{
    return (intptr_t)ShellExecuteA(nullptr, "open", path.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

void Win32SetupService::ShowMessage(const std::string& text, const std::string& caption)
{
    MessageBoxA(nullptr, text.c_str(), caption.c_str(), MB_OK);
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
