// The real SetupService: profile functions, SetupAPI, the driver-update service, the shell and
// message boxes, each called with the arguments the installer has always used.
#pragma once

#include <windows.h>
#include <setupapi.h>

#include "SetupService.h"

namespace inst {

class Win32SetupService : public SetupService {
public:
    explicit Win32SetupService(HINSTANCE resources);
    ~Win32SetupService() override;

    uint32_t WindowsVersion() override;
    std::string CurrentDirectory() override;
    std::string ProgramDirectory() override;
    bool IsWow64() override;
    bool IsElevated() override;
    bool RunAndWait(const std::string& program, const std::string& arguments, const std::string& directory,
                    uint32_t* exitCode) override;
    std::string ProfileString(const std::string& section, const std::string& key, size_t limit,
                              const std::string& file) override;
    int ProfileInt(const std::string& section, const std::string& key, int defaultValue,
                   const std::string& file) override;
    bool HasProfileSections(const std::string& file) override;

    DeviceList GetClassDevices(bool attachedOnly) override;
    bool EnumDevice(DeviceList list, uint32_t index) override;
    bool GetDeviceProperty(DeviceList list, DeviceProperty property, uint8_t* buffer, uint32_t size,
                           uint32_t* required) override;
    void DestroyDeviceList(DeviceList list) override;
    uint32_t LastError() override { return m_lastError; }

    void SetNonInteractive() override;
    bool CopyOemInf(const std::string& infPath) override;
    bool UpdateDriver(const std::string& hardwareId, const std::string& infPath, bool* restart) override;

    intptr_t OpenProgram(const std::string& path, const std::string& directory) override;
    bool OpenProgramAsDesktopUser(const std::string& path, const std::string& directory) override;
    bool FileExists(const std::string& path) override;
    void ShowMessage(const std::string& text, const std::string& caption) override;
    bool AskYesNo(const std::string& text, const std::string& caption) override;
    bool RestartWindows() override;
    std::string ResourceString(unsigned id) override;
    bool Contains(const std::string& text, const std::string& part) override;

private:
    bool Fail();  // records GetLastError(), returns false

    HINSTANCE m_resources;
    SP_DEVINFO_DATA m_device = {};  // the device of the last successful EnumDevice
    uint32_t m_lastError = 0;
    bool m_nonInteractive = false;
};

}  // namespace inst
