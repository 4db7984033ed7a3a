// The installer's window to the system: profile reading, the setup services, the shell and
// message boxes. The decision logic (InstallerCore) sees the system only through this interface,
// so it builds natively and is tested with a fake; Win32SetupService is the real one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace inst {

// Error codes the logic tells apart (values of Windows and SetupAPI).
constexpr uint32_t kErrorSuccess = 0;
constexpr uint32_t kErrorInsufficientBuffer = 122;       // ERROR_INSUFFICIENT_BUFFER
constexpr uint32_t kErrorNoMoreItems = 259;              // ERROR_NO_MORE_ITEMS
constexpr uint32_t kErrorNoCatalogForOemInf = 0xE000022F;  // ERROR_NO_CATALOG_FOR_OEM_INF

// Device registry properties the searches read.
enum class DeviceProperty { HardwareId, DeviceDesc };

// Opaque device list of one enumeration (HDEVINFO in the real service).
using DeviceList = void*;

class SetupService {
public:
    virtual ~SetupService() = default;

    // --- process and profile ---------------------------------------------------------------
    // GetVersion(): bit 31 set for the Windows 9x family, low byte the major version.
    virtual uint32_t WindowsVersion() = 0;
    virtual std::string CurrentDirectory() = 0;
    // GetPrivateProfileStringA with an empty default and a buffer of limit + 1 characters: the
    // value, cut to `limit` characters; "" when the key is missing.
    virtual std::string ProfileString(const std::string& section, const std::string& key, size_t limit,
                                      const std::string& file) = 0;
    // GetPrivateProfileIntA (its result read as a signed number).
    virtual int ProfileInt(const std::string& section, const std::string& key, int defaultValue,
                           const std::string& file) = 0;

    // --- device enumeration (SetupAPI, media class) ----------------------------------------
    // SetupDiGetClassDevsA; nullptr on failure.
    virtual DeviceList GetClassDevices(bool attachedOnly) = 0;
    // SetupDiEnumDeviceInfo; on success the device at `index` is the current one of the list.
    virtual bool EnumDevice(DeviceList list, uint32_t index) = 0;
    // SetupDiGetDeviceRegistryPropertyA of the current device into buffer[0..size); *required
    // gets the size the property needs (also on ERROR_INSUFFICIENT_BUFFER).
    virtual bool GetDeviceProperty(DeviceList list, DeviceProperty property, uint8_t* buffer, uint32_t size,
                                   uint32_t* required) = 0;
    virtual void DestroyDeviceList(DeviceList list) = 0;
    // The error code of the last failed call of this interface (GetLastError right after it).
    virtual uint32_t LastError() = 0;

    // --- driver packages -------------------------------------------------------------------
    // SetupCopyOEMInfA(path, no media location, SPOST_NONE, style 0, no name buffer).
    virtual bool CopyOemInf(const std::string& infPath) = 0;
    // UpdateDriverForPlugAndPlayDevicesA(no window, id, path, flags 0, reboot flag).
    virtual bool UpdateDriver(const std::string& hardwareId, const std::string& infPath) = 0;

    // --- shell and user --------------------------------------------------------------------
    // ShellExecuteA(no window, "open", path, no parameters, no directory, SW_SHOWNORMAL).
    virtual intptr_t OpenProgram(const std::string& path) = 0;
    // MessageBoxA(no owner, text, caption, MB_OK); returns when it is dismissed.
    virtual void ShowMessage(const std::string& text, const std::string& caption) = 0;
    // A text of the program's string table.
    virtual std::string ResourceString(unsigned id) = 0;

    // StrStrIA(text, part) != NULL. The default has StrStrIA's rules for ASCII text (case
    // ignored, an empty part is never contained); the real service calls StrStrIA itself.
    virtual bool Contains(const std::string& text, const std::string& part);
};

}  // namespace inst
