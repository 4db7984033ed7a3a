/*
 * Carries out the installation that program.ini describes: it compares the machine's USB devices
 * with the file's device table, installs or stages the listed INF packages, then opens the listed
 * programs. Installer::Run drives these steps in that order and turns their outcome into an exit
 * code, or hands the whole run to the native installer under WOW64. InstallDrivers loads the
 * device table before ConfigurationState searches against it, and the state found decides how a
 * package goes in. System access goes through SetupService, and restart requests gather in
 * m_restartNeeded until the end.
 */
#include "InstallerCore.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

namespace inst {

const char kVendorPrefix[] = "USB\\VID_0b5e";
const char kIniName[] = "program.ini";
const char kNativeInstallerName[] = VN_NATIVE_INSTALLER;  // named by the build
const char kQuietSwitch[] = "/quiet";

namespace {

char Lower(char c) { return (char)std::tolower((unsigned char)c); }

// Does not look for an end of text, so n must not exceed either length; an n of 0 counts as equal.
bool EqualNoCase(const char* a, const char* b, size_t n)
{
    for (size_t i = 0; i < n; ++i)
        if (Lower(a[i]) != Lower(b[i])) return false;
    return true;
}

std::string Numbered(const char* word, int n)
{
    char name[32];
    snprintf(name, sizeof name, "%s%d", word, n);
    return name;
}

}  // namespace

// Compares whole blank-separated words, ignoring case: "/x /QUIET" has the switch, "/quietly" does
// not, nor does the word with quotation marks around it.
bool HasQuietSwitch(const std::string& arguments)
{
    const size_t length = strlen(kQuietSwitch);
    size_t at = 0;
    while (at < arguments.size()) {
        while (at < arguments.size() && std::isspace((unsigned char)arguments[at])) ++at;
        size_t end = at;
        while (end < arguments.size() && !std::isspace((unsigned char)arguments[end])) ++end;
        if (end - at == length && EqualNoCase(arguments.data() + at, kQuietSwitch, length)) return true;
        at = end;
    }
    return false;
}

// Both parts sit at fixed positions. The length check keeps substr from throwing on a short entry,
// whose interface part then stays empty, which MatchDeviceTable takes as no demand on the
// interface.
DeviceEntry ParseDeviceEntry(const std::string& value)
{
    DeviceEntry entry;
    entry.product = value.substr(0, std::min(value.size(), kProductPartLength));
    if (value.size() > kInterfacePartStart)
        entry.interfacePart = value.substr(kInterfacePartStart, kInterfacePartLength);
    return entry;
}

// Puts the subject in place of %1 and the error, in hex without a prefix, in place of %2: error
// 259 appears as 103. Other uses of "%" in the template are copied unchanged.
std::string FailureMessage(SetupService& service, unsigned textId, const std::string& subject, uint32_t error)
{
    char code[16];
    snprintf(code, sizeof code, "%lx", (unsigned long)error);
    // The subject goes in as it is: a "%" in it stays text.
    std::string text = service.ResourceString(textId);
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 1 < text.size() && (text[i + 1] == '1' || text[i + 1] == '2')) {
            out += text[i + 1] == '1' ? subject : std::string(code);
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::string CopyFailureMessage(SetupService& service, const std::string& infPath, uint32_t error)
{
    if (error == kErrorNoCatalogForOemInf) return service.ResourceString(IDS_NO_CATALOG);
    return FailureMessage(service, IDS_COPY_FAILED, infPath, error);
}

// A driver failure outranks a launch failure, which outranks a restart; programs left unstarted
// come last. A quiet run with a failed launch and a pending restart gives
// kExitLaunchFailedRestartNeeded, while the same interactive run gives kExitLaunchFailed.
int ExitCodeFor(const RunOutcome& outcome, bool quiet)
{
    // An interactive run has offered the restart itself.
    const bool restart = quiet && outcome.restartNeeded;
    if (outcome.driverFailed) return restart ? kExitDriverFailedRestartNeeded : kExitDriverFailed;
    if (outcome.launchFailed) return restart ? kExitLaunchFailedRestartNeeded : kExitLaunchFailed;
    // A restart also brings the next log-in, which starts the programs left unstarted.
    if (restart) return kExitRestartNeeded;
    if (outcome.programsNotStarted) return kExitProgramsNotStarted;
    return kExitDone;
}

int Installer::Run(const std::string& arguments)
{
    // Set before anything can fail, because Report stays silent or speaks according to it.
    m_quiet = HasQuietSwitch(arguments);
    if (m_service.IsWow64()) return RunNativeInstaller(arguments);
    const std::string iniFile = Folder() + "\\" + kIniName;
    if (!m_service.HasProfileSections(iniFile)) {
        Report(FailureMessage(m_service, IDS_NO_PROGRAM_INI, iniFile, 0), IDS_CAPTION_DRIVERS);
        return kExitNoConfiguration;
    }
    if (m_quiet) m_service.SetNonInteractive();
    m_restartNeeded = false;
    RunOutcome outcome;
    // The programs are opened even after a driver failure; the two results are kept apart for the
    // exit code.
    outcome.driverFailed = !InstallDrivers();
    outcome.launchFailed = !LaunchPrograms();
    // Valid only after LaunchPrograms, which resets and sets it.
    outcome.programsNotStarted = m_notStarted;
    outcome.restartNeeded = m_restartNeeded;
    if (!m_quiet) OfferRestart();
    return ExitCodeFor(outcome, m_quiet);
}

void Installer::Report(const std::string& text, unsigned captionId)
{
    if (!m_quiet) m_service.ShowMessage(text, m_service.ResourceString(captionId));
}

int Installer::RunNativeInstaller(const std::string& arguments)
{
    // The 32-bit setup services cannot install drivers on 64-bit Windows: the 64-bit installer
    // does the whole run, from the same folder, with the same program.ini and working directory.
    const std::string native = m_service.ProgramDirectory() + "\\" + kNativeInstallerName;
    uint32_t exitCode = 0;
    // The arguments go along unchanged, so the quiet switch reaches the native installer too, and
    // its exit code becomes this run's own.
    if (m_service.RunAndWait(native, arguments, m_service.CurrentDirectory(), &exitCode)) return (int)exitCode;
    Report(FailureMessage(m_service, IDS_NO_NATIVE_INSTALLER, native, m_service.LastError()), IDS_CAPTION_DRIVERS);
    return kExitNoNativeInstaller;
}

void Installer::OfferRestart()
{
    if (!m_restartNeeded) return;
    const std::string caption = m_service.ResourceString(IDS_CAPTION_DRIVERS);
    if (!m_service.AskYesNo(m_service.ResourceString(IDS_RESTART_QUESTION), caption)) return;
    if (!m_service.RestartWindows()) Report(FailureMessage(m_service, IDS_RESTART_FAILED, "", m_service.LastError()), IDS_CAPTION_DRIVERS);
}

bool Installer::IsOldWindows()
{
    // Uses GetVersion's packing, with the major version in the low byte and the top bit marking
    // the 9x family: 0x05650004 is NT 4.0 and old, 0x0A280105 is 5.1 and not.
    uint32_t version = m_service.WindowsVersion();
    return (version & 0x80000000u) != 0 || (version & 0xFFu) < 5;
}

void Installer::ReadDeviceTable(const std::string& iniFile)
{
    int count = m_service.ProfileInt("DeviceList", "count", 1, iniFile);
    m_devDesc = m_service.ProfileString("DeviceList", "DevDesc", kDevDescLimit, iniFile);
    m_table.clear();
    // Entries beyond the table's 64 are not read; a negative count reads none.
    count = std::max(0, std::min(count, kMaxDeviceEntries));
    // Keys count from 1 and the table from 0, so dev1 becomes m_table[0]. Blank entries keep their
    // place; MatchDeviceTable passes over them.
    for (int n = 1; n <= count; ++n)
        m_table.push_back(ParseDeviceEntry(m_service.ProfileString("DeviceList", Numbered("dev", n), kDeviceEntryLimit, iniFile)));
}

// Returns the index of the first entry that fits, so the order in program.ini decides between
// overlapping entries, or -1 when the vendor differs or none fits. The product part must occur in
// the ID, and so must the interface part when the entry has one.
int Installer::MatchDeviceTable(const std::string& hardwareId)
{
    if (!m_service.Contains(hardwareId, kVendorPrefix)) return -1;
    for (size_t i = 0; i < m_table.size(); ++i) {
        const DeviceEntry& e = m_table[i];
        if (e.product.empty() || !m_service.Contains(hardwareId, e.product)) continue;
        if (!e.interfacePart.empty() && !m_service.Contains(hardwareId, e.interfacePart)) continue;
        return (int)i;
    }
    return -1;
}

// The property is a list of zero-terminated strings; stopping at the first zero byte yields the
// first one. False means the property could not be read, and the caller then skips the device.
bool Installer::ReadFirstHardwareId(DeviceList list, std::string* id)
{
    // The buffer keeps two zero bytes beyond what the service may fill, so that a list that is
    // not terminated still ends inside the buffer.
    uint32_t required = 0;
    for (int attempt = 0;; ++attempt) {
        std::fill(m_idBuffer.begin(), m_idBuffer.end(), 0);
        // Offers the buffer less its two spare bytes, so 514 bytes offer 512. A buffer too small
        // for that passes null and a size of 0, which leaves the service to report the size it
        // needs.
        uint32_t size = m_idBuffer.size() >= 2 ? (uint32_t)m_idBuffer.size() - 2 : 0;
        required = 0;
        if (m_service.GetDeviceProperty(list, DeviceProperty::HardwareId, size ? m_idBuffer.data() : nullptr, size, &required)) {
            // A reported size of 0 is taken as a full buffer, and one above the offered size is
            // cut down to it.
            uint32_t filled = std::min(required ? required : size, size);
            const char* text = reinterpret_cast<const char*>(m_idBuffer.data());
            *id = std::string(text, filled ? strnlen(text, filled) : 0);
            return true;
        }
        // Another try makes sense only if the buffer was too short and a larger size is now known.
        // The attempt limit ends the loop even if the required size keeps rising.
        if (m_service.LastError() != kErrorInsufficientBuffer || attempt >= kMaxBufferGrowth || required <= size)
            return false;
        // The buffer is a member, so its new size also serves the devices read later.
        m_idBuffer.assign((size_t)required + 2, 0);
    }
}

// Unlike the hardware ID, this is read once into a fixed buffer; if the service refuses,
// SearchDevices skips the device.
bool Installer::ReadDescription(DeviceList list, std::string* desc)
{
    uint8_t buffer[kDescriptionBufferSize + 1] = {0};  // one zero byte beyond the 1024 filled
    uint32_t required = 0;
    if (!m_service.GetDeviceProperty(list, DeviceProperty::DeviceDesc, buffer, kDescriptionBufferSize, &required))
        return false;
    const char* text = reinterpret_cast<const char*>(buffer);
    *desc = std::string(text, strnlen(text, kDescriptionBufferSize));
    return true;
}

// Only the shorter length is compared, ignoring case, so a device's "Phone Modem #2" matches a
// DevDesc of "Phone Modem". An empty text on either side matches.
bool Installer::DescriptionMatches(const std::string& desc) const
{
    size_t n = std::min(desc.size(), m_devDesc.size());
    return EqualNoCase(desc.data(), m_devDesc.data(), n);
}

// Tells apart a match, no match and a failed search. It goes on after a match, so with several
// matching devices m_matchedId describes the last one. Only the attached search without
// description writes m_matchedId; the others leave it alone.
int Installer::SearchDevices(bool withDescription, bool attachedOnly)
{
    DeviceList list = m_service.GetClassDevices(attachedOnly);
    if (!list) return kSearchFailed;
    bool matched = false;
    for (uint32_t index = 0; m_service.EnumDevice(list, index); ++index) {
        std::string id;
        if (!ReadFirstHardwareId(list, &id)) continue;
        int entry = MatchDeviceTable(id);
        if (entry < 0) continue;
        std::string desc;
        if (!ReadDescription(list, &desc)) continue;
        if (withDescription) {
            if (DescriptionMatches(desc)) matched = true;
        } else {
            matched = true;
            if (attachedOnly) {
                // Builds the ID from the device's product part and the table's interface part, not
                // the device's own ending: an interface part of "MI_02" adds "&MI_02".
                m_matchedId = id.substr(0, kHardwareIdProductLength);
                const std::string& part = m_table[(size_t)entry].interfacePart;
                if (!part.empty()) m_matchedId += "&" + part;
            }
        }
    }
    // The loop ends when EnumDevice fails, so this is its reason, with kErrorNoMoreItems as the
    // normal end. It is read before DestroyDeviceList can replace it.
    uint32_t error = m_service.LastError();
    m_service.DestroyDeviceList(list);  // also after a failed enumeration: nothing is left open
    if (error != kErrorSuccess && error != kErrorNoMoreItems) return kSearchFailed;
    return matched ? kSearchMatched : kSearchNone;
}

// Attached devices come first; known ones are searched when no attached one matched or that search
// failed. The search without description has to run before the one with it, since it is the one
// that fills in m_matchedId.
int Installer::ConfigurationState()
{
    m_matchedId.clear();
    int attached = SearchDevices(false, true);
    if (attached == kSearchMatched) {
        int withDesc = SearchDevices(true, true);
        if (withDesc == kSearchMatched) return kStateAttachedWithDesc;
        if (withDesc == kSearchNone) return kStateAttachedWithoutDesc;
        return kStateSearchFailed;
    }
    int known = SearchDevices(false, false);
    if (known == kSearchNone) return kStateNoDevice;
    if (known == kSearchFailed) return kStateSearchFailed;
    int withDesc = SearchDevices(true, false);
    if (withDesc == kSearchMatched) return kStateKnownWithDesc;
    if (withDesc == kSearchNone) return kStateKnownWithoutDesc;
    return kStateSearchFailed;
}

bool Installer::UpdatePresent(const std::string& hardwareId, const std::string& infPath, bool upgrade)
{
    bool restart = false;
    if (m_service.UpdateDriver(hardwareId, infPath, &restart)) {
        // Keeps an earlier package's request: a later update that needs no restart must not cancel
        // it.
        m_restartNeeded = m_restartNeeded || restart;
        return true;
    }
    const uint32_t error = m_service.LastError();
    // In an upgrade, finding nothing better to install or no such device is no failure:
    // InstallDrivers has already copied the package by then.
    if (upgrade && (error == kErrorNoMoreItems || error == kErrorNoSuchDevinst)) return true;
    // Reported like a failed pre-install; the remaining packages still go in.
    Report(FailureMessage(m_service, IDS_UPDATE_FAILED, infPath, error), IDS_CAPTION_DRIVERS);
    return false;
}

// True means that no package failed, which includes old Windows, where none is tried. A failed
// update is remembered and the loop goes on, while a failed copy ends it at once.
bool Installer::InstallDrivers()
{
    m_state = -1;
    if (IsOldWindows()) return true;
    const std::string dir = Folder();
    const std::string iniFile = dir + "\\" + kIniName;
    ReadDeviceTable(iniFile);
    int infCount = m_service.ProfileInt("INF", "cnt", 1, iniFile);
    infCount = std::max(0, std::min(infCount, kMaxInfSections));
    const int state = m_state = ConfigurationState();

    bool allInstalled = true;
    for (int n = 1; n <= infCount; ++n) {
        const std::string section = Numbered("INF", n);
        std::string path = m_service.ProfileString(section, "path", kNameLimit, iniFile);
        std::string install = m_service.ProfileString(section, "install", kNameLimit, iniFile);
        // A section without an install name is skipped and the next one still read; in
        // LaunchPrograms an empty program name ends the list.
        if (install.empty()) continue;
        // With the folder C:\kit, path "drv" and install "com.inf" this gives C:\kit\drv\com.inf;
        // an empty path adds no second backslash.
        std::string infPath = dir;
        if (!path.empty()) infPath += "\\" + path;
        infPath += "\\" + install;

        // The attached phone's hardware ID this package is for: the device's own for the "com"
        // package, with the interface for the "aud" one; "" for any other package.
        std::string id;
        if (state == kStateAttachedWithoutDesc || state == kStateAttachedWithDesc) {
            // "com" is tested first, so a file name holding both words counts as a "com" package.
            if (m_service.Contains(install, "com"))
                id = m_matchedId.substr(0, kHardwareIdProductLength);
            else if (m_service.Contains(install, "aud"))
                id = m_matchedId;
        }
        // A phone is attached but none has the expected description: the package is installed on
        // it directly, and the continue skips the copy below.
        if (state == kStateAttachedWithoutDesc && !id.empty()) {
            if (!UpdatePresent(id, infPath, false)) allInstalled = false;
            continue;
        }
        if (!m_service.CopyOemInf(infPath)) {
            uint32_t error = m_service.LastError();
            Report(CopyFailureMessage(m_service, infPath, error), IDS_CAPTION_DRIVERS);
            return false;
        }
        // A phone that has our driver already gets this one when it is newer: staged alone it
        // would reach only phones plugged in later.
        if (state == kStateAttachedWithDesc && !id.empty() && !UpdatePresent(id, infPath, true)) allInstalled = false;
    }
    return allInstalled;
}

// Opens APP1, APP2 and so on up to kMaxApps, stopping at the first section without a program name.
// False means at least one could not be opened; programs left for the next log-in set m_notStarted
// instead and do not count as failures.
bool Installer::LaunchPrograms()
{
    const std::string dir = Folder();
    const std::string iniFile = dir + "\\" + kIniName;
    // An elevated installer's programs would run elevated too, where Windows keeps the messages
    // of programs running as the user (the softphone's among them) away from them; with no
    // desktop shell (a deployment running as SYSTEM) they would run invisibly in the services'
    // session. Then they are left to the next log-in.
    const bool elevated = m_service.IsElevated();
    m_notStarted = false;
    bool allOpened = true;
    for (int n = 1; n <= kMaxApps; ++n) {
        const std::string section = Numbered("APP", n);
        std::string path = m_service.ProfileString(section, "path", kNameLimit, iniFile);
        std::string program = m_service.ProfileString(section, "program", kNameLimit, iniFile);
        if (program.empty()) break;
        const std::string full = dir + "\\" + path + "\\" + program;
        bool opened;
        if (elevated) {
            opened = m_service.OpenProgramAsDesktopUser(full, dir);
            // Only a program that exists is put off; a missing file goes on to the failure report
            // below.
            if (!opened && m_service.FileExists(full)) {
                m_notStarted = true;  // there, but no shell to start it as the user
                continue;
            }
        } else {
            // Follows ShellExecute's convention, where values up to 32 are errors.
            opened = m_service.OpenProgram(full, dir) > 32;
        }
        if (!opened) {
            Report(m_service.ResourceString(IDS_NO_CONFIGURATION), IDS_CAPTION_LAUNCH);
            allOpened = false;
        }
    }
    return allOpened;
}

}  // namespace inst
