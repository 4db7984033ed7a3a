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
constexpr uint32_t kErrorInWow64 = 0xE0000235;           // ERROR_IN_WOW64
constexpr uint32_t kErrorNoSuchDevinst = 0xE000020B;     // ERROR_NO_SUCH_DEVINST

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
    // The folder installer.exe itself was started from (no trailing backslash).
    virtual std::string ProgramDirectory() = 0;
    // IsWow64Process of this process: a 32-bit program on 64-bit Windows, where the setup
    // services refuse to install drivers (ERROR_IN_WOW64).
    virtual bool IsWow64() = 0;
    // The process token is elevated (TokenElevation), as a start with administrator rights is.
    virtual bool IsElevated() = 0;
    // Starts `program` with `arguments` in `directory` and waits for it to end; false (with
    // LastError) when it could not be started.
    virtual bool RunAndWait(const std::string& program, const std::string& arguments, const std::string& directory,
                            uint32_t* exitCode) = 0;
    // GetPrivateProfileStringA with an empty default and a buffer of limit + 1 characters: the
    // value, cut to `limit` characters; "" when the key is missing.
    virtual std::string ProfileString(const std::string& section, const std::string& key, size_t limit,
                                      const std::string& file) = 0;
    // The file holds at least one section (GetPrivateProfileSectionNamesA); false when it is
    // missing, empty or unreadable.
    virtual bool HasProfileSections(const std::string& file) = 0;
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
    // From now on no driver call of this process shows anything or waits for a person
    // (SetupSetNonInteractiveMode, INSTALLFLAG_NONINTERACTIVE): one that would, fails.
    virtual void SetNonInteractive() = 0;
    // SetupCopyOEMInfA(path, no media location, SPOST_NONE, style 0, no name buffer).
    virtual bool CopyOemInf(const std::string& infPath) = 0;
    // UpdateDriverForPlugAndPlayDevicesA(no window, id, path, flags, reboot flag), the flags 0,
    // or INSTALLFLAG_NONINTERACTIVE after SetNonInteractive; *restart is set when the update
    // needs Windows to restart before it takes effect. A package no better than the one the
    // present devices use fails with ERROR_NO_MORE_ITEMS and changes nothing, as one for a
    // hardware ID no present device has fails with ERROR_NO_SUCH_DEVINST.
    virtual bool UpdateDriver(const std::string& hardwareId, const std::string& infPath, bool* restart) = 0;

    // --- shell and user --------------------------------------------------------------------
    // ShellExecuteA(no window, "open", path, no parameters, directory, SW_SHOWNORMAL).
    virtual intptr_t OpenProgram(const std::string& path, const std::string& directory) = 0;
    // Opens the program with the rights of the user signed in to the desktop, through the
    // desktop shell's own ShellExecute, in `directory`. False when the shell cannot be reached
    // (no desktop shell, or it does not offer that interface) or the program is not there;
    // nothing was started then.
    virtual bool OpenProgramAsDesktopUser(const std::string& path, const std::string& directory) = 0;
    // The file is there (and is not a folder).
    virtual bool FileExists(const std::string& path) = 0;
    // MessageBoxA(no owner, text, caption, MB_OK); returns when it is dismissed.
    virtual void ShowMessage(const std::string& text, const std::string& caption) = 0;
    // MessageBoxA(no owner, text, caption, MB_YESNO); true for Yes.
    virtual bool AskYesNo(const std::string& text, const std::string& caption) = 0;
    // Restarts Windows (with the shutdown privilege enabled); false with LastError when refused.
    virtual bool RestartWindows() = 0;
    // A text of the program's string table.
    virtual std::string ResourceString(unsigned id) = 0;

    // StrStrIA(text, part) != NULL. The default has StrStrIA's rules for ASCII text (case
    // ignored, an empty part is never contained); the real service calls StrStrIA itself.
    virtual bool Contains(const std::string& text, const std::string& part);
};

}  // namespace inst
