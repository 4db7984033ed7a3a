// A scripted setup service for the installer's decision logic: an INI held in memory, a list of
// devices with raw property bytes, scripted failures, and a log of every action the installer takes.
#pragma once

#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "InstallerCore.h"

namespace inst {

struct FakeDevice {
    std::string hardwareIds;  // raw REG_MULTI_SZ bytes, as stored (terminators included or not)
    std::string description;  // stored with its terminator
    bool attached = true;
    bool hasHardwareIds = true;
    bool hasDescription = true;
};

// "USB\VID_0b5e&PID_a490&MI_01" style ids as a terminated list.
inline std::string IdList(std::initializer_list<const char*> ids)
{
    std::string list;
    for (const char* id : ids) list += std::string(id) + '\0';
    return list + '\0';
}

class FakeSetupService : public SetupService {
public:
    static constexpr uint32_t kErrorInvalidData = 13;

    uint32_t version = 0x1DB10106;  // 6.1
    std::string directory = "C:\\work";            // the working directory
    std::string programDirectory = "C:\\setup";    // installer.exe's own folder
    std::map<std::string, std::map<std::string, std::string>> ini;  // section -> key -> value
    std::vector<FakeDevice> devices;
    std::set<int> failingOpens;                 // numbers (1-based) of GetClassDevices calls that fail
    std::map<int, uint32_t> enumEndErrors;      // list number -> error at its end instead of ERROR_NO_MORE_ITEMS
    std::map<std::string, uint32_t> copyErrors;  // INF path -> error of SetupCopyOEMInfA
    std::map<std::string, uint32_t> failingUpdates;  // INF path -> error of its driver update
    std::set<std::string> restartingUpdates;     // INF paths whose update asks for a restart
    bool wow64 = false;
    bool elevated = false;
    std::map<std::string, uint32_t> runResults;  // program -> exit code; a missing one cannot start (error 2)
    bool desktopShell = true;                    // OpenProgramAsDesktopUser reaches the desktop's shell
    std::set<std::string> missingFiles;          // paths FileExists denies
    bool answerYes = false;                      // the answer to AskYesNo
    uint32_t restartError = 0;                   // RestartWindows fails with it when not 0
    std::map<std::string, intptr_t> openResults; // program path -> ShellExecuteA result (default 42)

    // "copy <path>", "update <id> <path>", "open <path>", "open as user <path> in <dir>",
    // "run <program> [<arguments>] in <dir>", "box <caption>: <text>", "ask <caption>: <text>", "restart"
    std::vector<std::string> actions;
    std::vector<std::string> reads;              // "<file>|<section>|<key>|<limit>"
    std::vector<std::string> openDirectories;    // the directory of every plain start
    bool nonInteractive = false;                 // SetNonInteractive was called
    std::vector<bool> driverCallsNonInteractive; // one per copy or update: non-interactive then
    int opens = 0;
    int destroys = 0;

    uint32_t WindowsVersion() override { return version; }
    std::string CurrentDirectory() override { return directory; }
    std::string ProgramDirectory() override { return programDirectory; }
    bool IsWow64() override { return wow64; }
    bool IsElevated() override { return elevated; }

    bool RunAndWait(const std::string& program, const std::string& arguments, const std::string& dir,
                    uint32_t* exitCode) override
    {
        actions.push_back("run " + program + (arguments.empty() ? "" : " " + arguments) + " in " + dir);
        auto r = runResults.find(program);
        if (r == runResults.end()) {
            m_lastError = 2;  // ERROR_FILE_NOT_FOUND
            return false;
        }
        *exitCode = r->second;
        return true;
    }

    std::string ProfileString(const std::string& section, const std::string& key, size_t limit,
                              const std::string& file) override
    {
        reads.push_back(file + "|" + section + "|" + key + "|" + std::to_string(limit));
        std::string value = Value(section, key, "");
        return value.substr(0, limit);  // what a buffer of limit + 1 characters keeps
    }

    int ProfileInt(const std::string& section, const std::string& key, int defaultValue,
                   const std::string& file) override
    {
        reads.push_back(file + "|" + section + "|" + key);
        auto s = ini.find(section);
        if (s == ini.end() || !s->second.count(key)) return defaultValue;
        return (int)strtol(s->second.at(key).c_str(), nullptr, 10);
    }

    // A file of the fake holds a section when the INI has one.
    bool HasProfileSections(const std::string& file) override
    {
        reads.push_back(file + "|sections");
        return !ini.empty();
    }

    DeviceList GetClassDevices(bool attachedOnly) override
    {
        ++m_listNumber;
        if (failingOpens.count(m_listNumber)) {
            m_lastError = 5;
            return nullptr;
        }
        ++opens;
        m_list.clear();
        for (const FakeDevice& d : devices)
            if (d.attached || !attachedOnly) m_list.push_back(&d);
        return &m_list;
    }

    bool EnumDevice(DeviceList, uint32_t index) override
    {
        if (index >= m_list.size()) {
            auto e = enumEndErrors.find(m_listNumber);
            m_lastError = e == enumEndErrors.end() ? kErrorNoMoreItems : e->second;
            return false;
        }
        m_current = m_list[index];
        return true;
    }

    bool GetDeviceProperty(DeviceList, DeviceProperty property, uint8_t* buffer, uint32_t size,
                           uint32_t* required) override
    {
        bool hardware = property == DeviceProperty::HardwareId;
        if (hardware ? !m_current->hasHardwareIds : !m_current->hasDescription) {
            m_lastError = kErrorInvalidData;
            return false;
        }
        std::string data = hardware ? m_current->hardwareIds : m_current->description + '\0';
        *required = (uint32_t)data.size();
        if (size < data.size()) {
            m_lastError = kErrorInsufficientBuffer;
            return false;
        }
        if (!data.empty()) memcpy(buffer, data.data(), data.size());
        return true;
    }

    void DestroyDeviceList(DeviceList) override { ++destroys; }
    uint32_t LastError() override { return m_lastError; }

    void SetNonInteractive() override { nonInteractive = true; }

    bool CopyOemInf(const std::string& infPath) override
    {
        actions.push_back("copy " + infPath);
        driverCallsNonInteractive.push_back(nonInteractive);
        auto e = copyErrors.find(infPath);
        if (e == copyErrors.end()) return true;
        m_lastError = e->second;
        return false;
    }

    bool UpdateDriver(const std::string& hardwareId, const std::string& infPath, bool* restart) override
    {
        actions.push_back("update " + hardwareId + " " + infPath);
        driverCallsNonInteractive.push_back(nonInteractive);
        auto f = failingUpdates.find(infPath);
        if (f == failingUpdates.end()) {
            *restart = restartingUpdates.count(infPath) != 0;
            return true;
        }
        m_lastError = f->second;
        return false;
    }

    intptr_t OpenProgram(const std::string& path, const std::string& dir) override
    {
        actions.push_back("open " + path);
        openDirectories.push_back(dir);
        auto r = openResults.find(path);
        return r == openResults.end() ? 42 : r->second;
    }

    bool OpenProgramAsDesktopUser(const std::string& path, const std::string& dir) override
    {
        if (!desktopShell || missingFiles.count(path)) return false;
        actions.push_back("open as user " + path + " in " + dir);
        return true;
    }

    bool FileExists(const std::string& path) override { return !missingFiles.count(path); }

    void ShowMessage(const std::string& text, const std::string& caption) override
    {
        actions.push_back("box " + caption + ": " + text);
    }

    bool AskYesNo(const std::string& text, const std::string& caption) override
    {
        actions.push_back("ask " + caption + ": " + text);
        return answerYes;
    }

    bool RestartWindows() override
    {
        actions.push_back("restart");
        m_lastError = restartError;
        return restartError == 0;
    }

    // The program's string table.
    std::string ResourceString(unsigned id) override
    {
        switch (id) {
        case IDS_NO_CONFIGURATION:
            return "Unable to detect your current install configuration.  Please check your software installation manual.";
        case IDS_COPY_FAILED: return "Failed to copy oem inf %1, error = 0x%2";
        case IDS_NO_CATALOG: return "Please click \"Yes\" to proceed the full installation";
        case IDS_CAPTION_DRIVERS: return "Installer";
        case IDS_CAPTION_LAUNCH: return "VNNet Installer";
        case IDS_UPDATE_FAILED: return "Failed to update the driver with %1, error = 0x%2";
        case IDS_NO_NATIVE_INSTALLER: return "no 64-bit installer %1 (0x%2)";
        case IDS_RESTART_QUESTION: return "Restart now?";
        case IDS_RESTART_FAILED: return "no restart (0x%2)";
        case IDS_NO_PROGRAM_INI: return "no INI %1";
        default: return "";
        }
    }

    int ListsOpened() const { return m_listNumber; }

private:
    std::string Value(const std::string& section, const std::string& key, const std::string& def) const
    {
        auto s = ini.find(section);
        if (s == ini.end()) return def;
        auto k = s->second.find(key);
        return k == s->second.end() ? def : k->second;
    }

    std::vector<const FakeDevice*> m_list;
    const FakeDevice* m_current = nullptr;
    int m_listNumber = 0;
    uint32_t m_lastError = 0;
};

}  // namespace inst
