// The decision logic of installer.exe, window-free: INI values in, device table,
// configuration state, driver actions and program launches out, all through SetupService.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "SetupService.h"
#include "installer_resource.h"

namespace inst {

// Limits of program.ini and of the device table.
constexpr int kMaxDeviceEntries = 64;        // device table
// Our bound on "cnt", so that a wild value cannot keep the installer reading for hours.
constexpr int kMaxInfSections = 1000;
constexpr int kMaxApps = 8;                  // APP1..APP8
constexpr size_t kDevDescLimit = 259;        // "DevDesc"
constexpr size_t kDeviceEntryLimit = 15;     // "devN"
constexpr size_t kNameLimit = 63;            // "path", "install", "program"
constexpr size_t kProductPartLength = 8;     // characters 1..8 of a device entry
constexpr size_t kInterfacePartStart = 9;    // character 10 (0-based 9)
constexpr size_t kInterfacePartLength = 5;   // characters 10..14
constexpr size_t kHardwareIdProductLength = 21;  // strlen("USB\\VID_0b5e&PID_a490")
constexpr uint32_t kDescriptionBufferSize = 1024;  // SPDRP_DEVICEDESC buffer (1023 characters)
constexpr int kMaxBufferGrowth = 4;          // re-reads of a hardware-ID list that keeps growing

// What installer.exe ends with (ExitCodeFor has the whole table).
constexpr int kExitDone = 0;               // every step did what program.ini asked
constexpr int kExitDriverFailed = 1;       // a driver package could not be installed or updated
constexpr int kExitLaunchFailed = 2;       // the drivers are in place, a program could not be opened
constexpr int kExitNoNativeInstaller = 3;  // 64-bit Windows, and the 64-bit installer could not be started
// Quiet runs only: drivers and programs are in place, and a driver update needs Windows to restart.
constexpr int kExitRestartNeeded = 4;
// Elevated with no desktop shell to start them as the user (a deployment running as SYSTEM): the
// drivers are in place and the programs were not started; they start at the user's next log-in.
constexpr int kExitProgramsNotStarted = 5;
// program.ini is missing beside installer.exe, or holds no section: nothing was done.
constexpr int kExitNoConfiguration = 6;
// Quiet runs only: a failure as 1 or 2, and another driver package needs Windows to restart.
constexpr int kExitDriverFailedRestartNeeded = 7;
constexpr int kExitLaunchFailedRestartNeeded = 8;

// What a run came to, and its exit code: the first failure (drivers before programs) decides,
// a restart the drivers need is told with it in a quiet run (an interactive run has asked), and
// programs left to the next log-in count only when nothing else is to be told.
struct RunOutcome {
    bool driverFailed = false;
    bool launchFailed = false;
    bool programsNotStarted = false;
    bool restartNeeded = false;
};
int ExitCodeFor(const RunOutcome& outcome, bool quiet);

// The command-line switch of a run that shows no message box and asks nothing.
extern const char kQuietSwitch[];            // "/quiet"
// True when `arguments` hold the quiet switch as a word of its own (case ignored).
bool HasQuietSwitch(const std::string& arguments);

extern const char kVendorPrefix[];           // "USB\\VID_0b5e"
// program.ini, read from installer.exe's own folder (never the working directory).
extern const char kIniName[];                // "program.ini"
// The 64-bit build of installer.exe, which the package carries beside it for 64-bit Windows.
extern const char kNativeInstallerName[];    // "installer64.exe"

struct DeviceEntry {
    std::string product;        // up to 8 characters, e.g. "PID_a490"
    std::string interfacePart;  // up to 5 characters, e.g. "MI_01" ("interface" is a macro of <objbase.h>)

    bool operator==(const DeviceEntry& o) const { return product == o.product && interfacePart == o.interfacePart; }
};

// A device entry's value cut into its parts by position (characters 1-8, 10-14; character 9
// and anything after 14 ignored). A shorter value gives shorter parts; nothing is read past its end.
DeviceEntry ParseDeviceEntry(const std::string& value);

// The configuration states, from the device searches.
enum ConfigState {
    kStateSearchFailed = 0,
    kStateNoDevice = 1,
    kStateKnownWithoutDesc = 2,
    kStateAttachedWithoutDesc = 3,
    kStateKnownWithDesc = 4,
    kStateAttachedWithDesc = 5,
};

// Results of one device search.
constexpr int kSearchFailed = -1;
constexpr int kSearchNone = 0;
constexpr int kSearchMatched = 1;

// The text of a failed pre-install from the string table: "Failed to copy oem inf <path>,
// error = 0x<hex>", or the catalogue text for ERROR_NO_CATALOG_FOR_OEM_INF.
std::string CopyFailureMessage(SetupService& service, const std::string& infPath, uint32_t error);
// A string-table text with %1 replaced by `subject` and %2 by the error code in lower-case
// hexadecimal; a "%" in the subject stays text.
std::string FailureMessage(SetupService& service, unsigned textId, const std::string& subject, uint32_t error);

class Installer {
public:
    explicit Installer(SetupService& service) : m_service(service) {}

    // The whole run: driver installation, then program launch, then the restart the drivers
    // asked for; the exit code (kExit...). Without a program.ini that holds a section beside
    // installer.exe it does nothing and says so. A 32-bit installer on 64-bit Windows hands the whole
    // run, with its arguments, to the 64-bit installer beside it and ends with its exit code.
    // With the quiet switch nothing is shown and nothing asked, the driver services included (a
    // package that would need a person fails instead): failures are told by the exit code alone,
    // and a restart the drivers need by the code instead of the question.
    int Run(const std::string& arguments = "");

    // Driver installation; false when a package failed (a failed pre-install ends the step, a
    // failed update is reported and the step goes on).
    bool InstallDrivers();
    // APP1..APP8 in order until the first without "program"; false when one could not be opened.
    // An elevated installer opens them with the desktop user's rights; where there is no desktop
    // shell to do that it starts none of them (ProgramsNotStarted), never with its own token.
    bool LaunchPrograms();
    // True when the last LaunchPrograms left programs unstarted for want of a desktop shell.
    bool ProgramsNotStarted() const { return m_notStarted; }
    // No message boxes and no questions (Run sets it from the quiet switch).
    void SetQuiet(bool quiet) { m_quiet = quiet; }
    // True when a driver update of this run asked for a restart of Windows.
    bool RestartNeeded() const { return m_restartNeeded; }

    // Steps of the driver installation, public for the tests.
    bool IsOldWindows();
    void ReadDeviceTable(const std::string& iniFile);
    int ConfigurationState();
    // One device search; kSearchFailed, kSearchNone or kSearchMatched.
    int SearchDevices(bool withDescription, bool attachedOnly);
    // First entry of the table that matches the hardware ID, or -1.
    int MatchDeviceTable(const std::string& hardwareId);

    const std::vector<DeviceEntry>& DeviceTable() const { return m_table; }
    const std::string& DevDesc() const { return m_devDesc; }
    const std::string& MatchedHardwareId() const { return m_matchedId; }
    // The state the last InstallDrivers worked in (-1 when it skipped the driver step).
    int State() const { return m_state; }
    void SetDeviceTable(std::vector<DeviceEntry> table, std::string devDesc)
    {
        m_table = std::move(table);
        m_devDesc = std::move(devDesc);
    }

private:
    // installer.exe's own folder, where program.ini and the packages are.
    std::string Folder() { return m_service.ProgramDirectory(); }
    // One package onto the present devices of `hardwareId` (UpdateDriver), a failure reported;
    // false when it failed. `upgrade`: the devices have a driver of ours already, and one that
    // is no older than this package (or a device gone meanwhile) is no failure.
    bool UpdatePresent(const std::string& hardwareId, const std::string& infPath, bool upgrade);
    int RunNativeInstaller(const std::string& arguments);
    void OfferRestart();
    // A failure's message box, left out in a quiet run.
    void Report(const std::string& text, unsigned captionId);
    // The first hardware ID of the current device, or false when it cannot be read.
    bool ReadFirstHardwareId(DeviceList list, std::string* id);
    bool ReadDescription(DeviceList list, std::string* desc);
    bool DescriptionMatches(const std::string& desc) const;

    SetupService& m_service;
    std::vector<DeviceEntry> m_table;
    std::string m_devDesc;
    std::string m_matchedId;
    int m_state = -1;
    bool m_restartNeeded = false;
    bool m_notStarted = false;
    bool m_quiet = false;
    std::vector<uint8_t> m_idBuffer;  // grows to the largest hardware-ID list seen
};

}  // namespace inst
