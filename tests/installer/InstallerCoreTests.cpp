// The installer's decision logic against a scripted setup service: the six configuration states
// and their driver actions, the device table and its match rule, the device searches' reading of
// hardware IDs and descriptions, INI defaults and limits, failures and the program launch.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>

#include "FakeSetupService.h"

using namespace inst;

namespace {

// The path the installer builds from the fake's ProgramDirectory, "C:\setup", and not from its
// working directory "C:\work". The expected read log starts every entry with it.
const char kIni[] = "C:\\setup\\program.ini";
// The vendor and product part is the first 21 characters, "USB\VID_0B5E&PID_A490": 4 for the bus,
// 8 for the vendor, a separator and 8 for the product. The revision stands between product and
// interface, so an ID with MI_01 for an update has to be assembled and cannot be a prefix of this
// one.
const char kPhoneIds[] = "USB\\VID_0B5E&PID_A490&REV_0100&MI_01";
const char kOtherInterface[] = "USB\\VID_0B5E&PID_A490&REV_0100&MI_00";
// 16 characters. The cases vary it in letter case, length and last word, because the comparison
// ignores case and stops at the end of the shorter text.
const char kDesc[] = "Varnic USB Phone";

// The IDs go in as raw bytes, so a caller wanting a well-formed list passes them through IdList,
// and a case about a broken list passes a plain string. The description needs no terminator, since
// the fake appends it when the property is read.
FakeDevice Device(const std::string& ids, const std::string& desc, bool attached = true)
{
    FakeDevice d;
    d.hardwareIds = ids;
    d.description = desc;
    d.attached = attached;
    return d;
}

// One phone entry, the expected description and three driver sections: a "com" INF in a
// sub-folder, an "aud" INF and one that is neither.
void StandardIni(FakeSetupService& s)
{
    // The product is written in lower case here and in upper case in the device IDs, so every test
    // built on this INI also relies on matching that ignores case.
    s.ini["DeviceList"] = {{"count", "1"}, {"DevDesc", kDesc}, {"dev1", "PID_a490&MI_01"}};
    s.ini["INF"] = {{"cnt", "3"}};
    // Only this section has a "path". Its package is expected as "C:\setup\drv\vncom.inf", while
    // the two without one are expected directly under "C:\setup" with a single separator.
    s.ini["INF1"] = {{"path", "drv"}, {"install", "vncom.inf"}};
    s.ini["INF2"] = {{"install", "VnAud.inf"}};
    s.ini["INF3"] = {{"install", "vnextra.inf"}};
}

// What a run does when no attached phone matches or a search has failed: each package is staged in
// the order of its INF section, and no device is updated.
const std::vector<std::string> kPreInstallAll = {
    "copy C:\\setup\\drv\\vncom.inf", "copy C:\\setup\\VnAud.inf", "copy C:\\setup\\vnextra.inf"};
// An attached phone with our driver: every package staged, and the "com" and "aud" ones put on it
// too (where they are newer than its own).
const std::vector<std::string> kUpgradeAttached = {
    "copy C:\\setup\\drv\\vncom.inf", "update USB\\VID_0B5E&PID_A490 C:\\setup\\drv\\vncom.inf",
    "copy C:\\setup\\VnAud.inf", "update USB\\VID_0B5E&PID_A490&MI_01 C:\\setup\\VnAud.inf",
    "copy C:\\setup\\vnextra.inf"};

// One configuration for EachStateTakesItsDriverActions. The two failure fields address a search by
// its position in the run, so adding or reordering searches in the installer changes what these
// cases mean.
struct StateCase {
    const char* name;
    std::vector<FakeDevice> devices;
    // Numbers count GetClassDevices calls from 1. The search for attached devices is 1. If it
    // matches, its description search is 2; otherwise the search of all known devices is 2 and the
    // description search of those is 3.
    std::set<int> failingOpens;
    // Numbered like failingOpens, but here the list opens and its enumeration ends on the given
    // error. That separates a list read to its end from one broken off.
    std::map<int, uint32_t> enumEndErrors;
    int state;
    // The complete log in order, so an extra, missing or misplaced call fails the case.
    std::vector<std::string> actions;
};

}  // namespace

// Each case runs InstallDrivers once and compares the state and the whole action log. A failure in
// the first search is not final, because the search of all known devices still decides. A failure
// in any later search gives kStateSearchFailed, which stages the packages like a run without a
// phone.
TEST(InstallerStates, EachStateTakesItsDriverActions)
{
    const std::string ids = IdList({kPhoneIds, "USB\\VID_0B5E&PID_A490&MI_01"});
    const std::vector<StateCase> cases = {
        {"nothing known", {}, {}, {}, kStateNoDevice, kPreInstallAll},
        {"only a foreign vendor's device", {Device(IdList({"USB\\VID_1234&PID_a490&MI_01"}), kDesc)}, {}, {},
         kStateNoDevice, kPreInstallAll},
        {"known, absent, other description", {Device(ids, "USB Audio Device", false)}, {}, {},
         kStateKnownWithoutDesc, kPreInstallAll},
        {"attached, other description",
         {Device(ids, "USB Audio Device")},
         {}, {}, kStateAttachedWithoutDesc,
         {"update USB\\VID_0B5E&PID_A490 C:\\setup\\drv\\vncom.inf",
          "update USB\\VID_0B5E&PID_A490&MI_01 C:\\setup\\VnAud.inf", "copy C:\\setup\\vnextra.inf"}},
        {"known, absent, expected description", {Device(ids, "VARNIC usb phone", false)}, {}, {},
         kStateKnownWithDesc, kPreInstallAll},
        {"attached, expected description", {Device(ids, kDesc)}, {}, {}, kStateAttachedWithDesc, kUpgradeAttached},
        {"attached, description a prefix of the expected one", {Device(ids, "Varnic USB")}, {}, {},
         kStateAttachedWithDesc, kUpgradeAttached},
        {"first search fails, the known-device search decides", {Device(ids, kDesc, false)}, {1}, {},
         kStateKnownWithDesc, kPreInstallAll},
        {"first search ends on an error", {Device(ids, kDesc, false)}, {}, {{1, 5}}, kStateKnownWithDesc,
         kPreInstallAll},
        {"attached description search fails", {Device(ids, kDesc)}, {2}, {}, kStateSearchFailed, kPreInstallAll},
        {"known-device search fails", {}, {2}, {}, kStateSearchFailed, kPreInstallAll},
        {"known-device search ends on an error", {}, {}, {{2, 1167}}, kStateSearchFailed, kPreInstallAll},
        {"known description search fails", {Device(ids, kDesc, false)}, {3}, {}, kStateSearchFailed,
         kPreInstallAll},
    };
    for (const StateCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh service per case is needed: the list numbers, the action log and the open and
        // destroy counters all run on through the life of one service.
        FakeSetupService s;
        StandardIni(s);
        s.devices = c.devices;
        s.failingOpens = c.failingOpens;
        s.enumEndErrors = c.enumEndErrors;
        Installer installer(s);
        // True is expected for failed searches too, since the packages are still staged then. The
        // result speaks of the packages and not of the search.
        EXPECT_TRUE(installer.InstallDrivers());
        EXPECT_EQ(installer.State(), c.state);
        EXPECT_EQ(s.actions, c.actions);
        // The fake counts an open only when it succeeds, so the equality also fails if the
        // installer destroys a list whose opening failed.
        EXPECT_EQ(s.destroys, s.opens) << "every device list opened is destroyed";
    }
}

// The INF name picks the ID to update. A name with "com" gets the 21-character ID of the device, a
// name with "aud" gets that ID plus the interface part, and any other package is only staged. The
// search for the words ignores case, and "com" is tested before "aud".
TEST(InstallerStates, AttachedChoiceOfHardwareIdPerInfName)
{
    FakeSetupService s;
    StandardIni(s);
    // Assigning a whole section replaces the one from StandardIni. INF1 therefore loses its "drv"
    // path below, and COMAUD.INF is expected directly under "C:\setup".
    s.ini["INF"] = {{"cnt", "4"}};
    s.ini["INF1"] = {{"install", "COMAUD.INF"}};   // both words: counts as "com"
    s.ini["INF2"] = {{"install", "usbaudio.inf"}};
    s.ini["INF3"] = {{"install", "phone.inf"}};    // neither: pre-installed
    s.ini["INF4"] = {{"install", "vncom2.inf"}};
    s.devices = {Device(IdList({kPhoneIds}), "Generic")};
    Installer installer(s);
    EXPECT_TRUE(installer.InstallDrivers());
    EXPECT_EQ(installer.State(), kStateAttachedWithoutDesc);
    EXPECT_EQ(s.actions, (std::vector<std::string>{"update USB\\VID_0B5E&PID_A490 C:\\setup\\COMAUD.INF",
                                                   "update USB\\VID_0B5E&PID_A490&MI_01 C:\\setup\\usbaudio.inf",
                                                   "copy C:\\setup\\phone.inf",
                                                   "update USB\\VID_0B5E&PID_A490 C:\\setup\\vncom2.inf"}));
}

// The ID used for updates is the device's own first 21 characters, with "&" and the entry's
// interface part added when it has one. The revision in the device's ID drops out that way:
// REV_0100 appears in kPhoneIds but in no expected result.
TEST(InstallerStates, MatchedHardwareIdComesFromTheLastMatchingAttachedDevice)
{
    struct Case {
        const char* entry;
        std::vector<FakeDevice> devices;
        const char* matched;
    } cases[] = {
        // the entry's interface part is appended as written in the INI
        {"PID_a490&mi_01", {Device(IdList({kPhoneIds}), "x")}, "USB\\VID_0B5E&PID_A490&mi_01"},
        // without an interface part only the first 21 characters
        {"PID_a490", {Device(IdList({kPhoneIds}), "x")}, "USB\\VID_0B5E&PID_A490"},
        // a later match overwrites; an absent device does not count
        {"PID_a4",
         {Device(IdList({"USB\\VID_0B5E&PID_A401&MI_01"}), "x"), Device(IdList({"USB\\VID_0B5E&PID_A402"}), "x"),
          Device(IdList({"USB\\VID_0B5E&PID_A403"}), "x", false)},
         "USB\\VID_0B5E&PID_A402"},
        // an ID shorter than 21 characters is taken whole
        {"PID_a4", {Device(IdList({"USB\\VID_0B5E&PID_A4"}), "x")}, "USB\\VID_0B5E&PID_A4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        FakeSetupService s;
        s.devices = c.devices;
        Installer installer(s);
        // Setting the table directly keeps the INI out of the test. No device here has a
        // description like kDesc, so each case ends in the same state and only the matched ID
        // varies.
        installer.SetDeviceTable({ParseDeviceEntry(c.entry)}, kDesc);
        // This call has to come before MatchedHardwareId is read, because the search it runs is
        // what finds the ID.
        EXPECT_EQ(installer.ConfigurationState(), kStateAttachedWithoutDesc);
        EXPECT_EQ(installer.MatchedHardwareId(), c.matched);
    }
}

// An entry is split by fixed offsets and not at the separator: characters 0 to 7 are the product,
// character 8 is dropped, and 9 to 13 are the interface part. "PID_a490MI_01" thus loses its "M"
// and leaves "I_01". Values that end early give shorter or empty parts.
TEST(InstallerDeviceTable, EntriesAreCutByPosition)
{
    struct Case {
        const char* value;
        const char* product;
        const char* interfacePart;
    } cases[] = {
        {"PID_a490&MI_01", "PID_a490", "MI_01"},
        {"PID_a490&MI_01&X", "PID_a490", "MI_01"},  // beyond character 14 ignored
        {"PID_a490", "PID_a490", ""},
        {"PID_a490&", "PID_a490", ""},
        {"PID_a490&MI", "PID_a490", "MI"},
        {"PID_a49", "PID_a49", ""},
        {"PID_a490MI_01", "PID_a490", "I_01"},      // no separator: character 9 is dropped all the same
        {"", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        DeviceEntry e = ParseDeviceEntry(c.value);
        EXPECT_EQ(e.product, c.product);
        EXPECT_EQ(e.interfacePart, c.interfacePart);
    }
}

// An ID matches an entry when bus and vendor are the expected ones, the product part follows them,
// and the interface part, if the entry has one, is in the ID too. Entries are tried in table order
// and the first match wins, so a general entry hides a more specific one behind it.
TEST(InstallerDeviceTable, MatchRule)
{
    FakeSetupService s;
    Installer installer(s);
    installer.SetDeviceTable({ParseDeviceEntry(""), ParseDeviceEntry("PID_a490&MI_02"), ParseDeviceEntry("PID_a490"),
                              ParseDeviceEntry("PID_a490&MI_01")},
                             "");
    // The expected number is an index from 0, with -1 for no match. For the MI_01 ID, index 1
    // fails on its interface part MI_02, and index 2 asks for no interface, so index 3 is not
    // reached although it fits exactly.
    struct Case {
        const char* id;
        int entry;
    } cases[] = {
        {"USB\\VID_0B5E&PID_A490&MI_02", 1},
        {"usb\\vid_0b5e&pid_a490&mi_01", 2},  // the empty interface part of entry 3 matches first
        {"USB\\VID_0B5E&PID_A491&MI_01", -1},
        {"USB\\VID_1234&PID_A490&MI_01", -1},  // foreign vendor
        {"HID\\VID_0B5E&PID_A490&MI_01", -1},
        {"", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(installer.MatchDeviceTable(c.id), c.entry);
    }
    // The ID tested next does contain MI_01, so this shows that an interface part alone is not
    // enough to claim a device.
    installer.SetDeviceTable({DeviceEntry{"", "MI_01"}}, "");  // an empty product part never matches
    EXPECT_EQ(installer.MatchDeviceTable("USB\\VID_0B5E&PID_A490&MI_01"), -1);
}

// Hardware IDs are raw registry data and may lack terminators or hold nothing at all. The search
// must cope with each shape, look only at the first ID of a list, and pass over a device whose IDs
// or description cannot be read without ending in an error.
TEST(InstallerSearch, HardwareIdListsOfEveryShape)
{
    // 3061 bytes in all: 36, 3000 and 21 characters, a terminator after each and one for the list.
    // The fake answers a smaller buffer with kErrorInsufficientBuffer and the size required, so
    // the search has to enlarge its buffer and ask again.
    const std::string longList = IdList({kPhoneIds, std::string(3000, 'x').c_str(), "USB\\VID_0B5E&PID_A490"});
    // The two long descriptions sit on either side of the limit. With the terminator the fake
    // adds, 1023 characters need 1024 bytes and still match, while 1024 characters need 1025 and
    // the device is passed over.
    struct Case {
        const char* name;
        FakeDevice device;
        int result;
    } cases[] = {
        {"list longer than any earlier one", Device(longList, "x"), kSearchMatched},
        {"not terminated", Device(std::string(kPhoneIds), "x"), kSearchMatched},
        {"not terminated, cut in the product part", Device(std::string(kPhoneIds, 16), "x"), kSearchNone},
        {"empty", Device(std::string(), "x"), kSearchNone},
        {"only terminators", Device(std::string(2, '\0'), "x"), kSearchNone},
        {"matching ID not the first", Device(IdList({"USB\\VID_0B5E&PID_FFFF", kPhoneIds}), "x"), kSearchNone},
        {"no hardware IDs", [] { FakeDevice d = Device(IdList({kPhoneIds}), "x"); d.hasHardwareIds = false; return d; }(),
         kSearchNone},
        {"no description", [] { FakeDevice d = Device(IdList({kPhoneIds}), "x"); d.hasDescription = false; return d; }(),
         kSearchNone},
        {"description of 1023 characters", Device(IdList({kPhoneIds}), std::string(1023, 'd')), kSearchMatched},
        {"description over 1023 characters", Device(IdList({kPhoneIds}), std::string(1024, 'd')), kSearchNone},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeSetupService s;
        // a short matching device first, so the buffer has a size when the case's device comes
        s.devices = {Device(IdList({"USB\\VID_0B5E&PID_0001"}), "x"), c.device};
        Installer installer(s);
        // The leading device has the right vendor but PID_0001, which this entry does not match,
        // so the result comes from the second device alone.
        installer.SetDeviceTable({ParseDeviceEntry("PID_a490&MI_01")}, "");
        EXPECT_EQ(installer.SearchDevices(false, true), c.result);
        // One search opens one list and must release it whatever it found, also when a property
        // could not be read.
        EXPECT_EQ(s.destroys, 1);
    }
}

// The comparison ignores case and covers the shorter of the two texts, so either one may be a
// prefix of the other. "Varnic USB Phone #2" matches on its first 16 characters, while "Varnic USB
// Modem" has the same length as the expected text and differs in the last word.
TEST(InstallerSearch, DescriptionComparison)
{
    // The first 150 characters are shared with the case that must not match. A comparison that
    // stopped at or before that point would wrongly report the two as equal.
    const std::string longDesc = std::string(150, 'a') + std::string(50, 'b');  // 200 characters
    struct Case {
        const char* name;
        std::string devDesc;
        std::string description;
        int state;
    } cases[] = {
        {"empty DevDesc matches every description", "", "anything", kStateAttachedWithDesc},
        {"case ignored", kDesc, "VARNIC USB PHONE", kStateAttachedWithDesc},
        {"description longer, starts with DevDesc", kDesc, "Varnic USB Phone #2", kStateAttachedWithDesc},
        {"differs", kDesc, "Varnic USB Modem", kStateAttachedWithoutDesc},
        {"empty description", kDesc, "", kStateAttachedWithDesc},
        {"200-character DevDesc equal", longDesc, longDesc, kStateAttachedWithDesc},
        {"200-character DevDesc, differs at 151", longDesc, std::string(150, 'a') + std::string(50, 'c'),
         kStateAttachedWithoutDesc},
        {"259-character DevDesc, differs at the last", std::string(259, 'z'), std::string(258, 'z') + "y",
         kStateAttachedWithoutDesc},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeSetupService s;
        s.devices = {Device(IdList({kPhoneIds}), c.description)};
        Installer installer(s);
        installer.SetDeviceTable({ParseDeviceEntry("PID_a490")}, c.devDesc);
        EXPECT_EQ(installer.ConfigurationState(), c.state);
    }
}

// The exact read log fixes file, section, key, limit and order. A number missing from the INI
// falls back to 1, so one device entry, one INF section and one program are looked for. Adding a
// read to the installer, or moving one, means changing this list.
TEST(InstallerIni, DefaultsFileNamesAndLimits)
{
    FakeSetupService s;  // no key of ours: count 1, cnt 1, one empty entry, one section without "install"
    // Any section will do. With none at all, Run would stop at its check for sections and return
    // kExitNoConfiguration before reading a single key.
    s.ini["Other"] = {{"key", "value"}};
    Installer installer(s);
    installer.Run();
    EXPECT_EQ(installer.State(), kStateNoDevice);
    EXPECT_EQ(installer.DeviceTable(), (std::vector<DeviceEntry>{DeviceEntry{}}));
    EXPECT_TRUE(s.actions.empty());
    // Limits are in characters without the terminator, as the fake logs them. Numbers are read
    // without a limit, so "count" and "cnt" have none. Each "path" is read before the name that
    // belongs to it, and APP2 is never asked for because APP1 names no program.
    EXPECT_EQ(s.reads, (std::vector<std::string>{
                           std::string(kIni) + "|sections", std::string(kIni) + "|DeviceList|count", std::string(kIni) + "|DeviceList|DevDesc|259",
                           std::string(kIni) + "|DeviceList|dev1|15", std::string(kIni) + "|INF|cnt",
                           std::string(kIni) + "|INF1|path|63", std::string(kIni) + "|INF1|install|63",
                           std::string(kIni) + "|APP1|path|63", std::string(kIni) + "|APP1|program|63"}));
}

// Both counts come from a file anyone may edit, so they are clamped before they drive a loop: 64
// device entries and 1000 INF sections at most, and none for zero or a negative number. Text that
// is no number reads as 0, so "junk" gives no entries.
TEST(InstallerIni, CountsAtAndOverTheirLimits)
{
    struct Case {
        const char* count;
        size_t entries;
    } counts[] = {{"0", 0}, {"-5", 0}, {"64", 64}, {"65", 64}, {"2147483647", 64}, {"junk", 0}};
    for (const Case& c : counts) {
        SCOPED_TRACE(c.count);
        FakeSetupService s;
        s.ini["DeviceList"]["count"] = c.count;
        // 70 values are present, more than the table takes, so a table of 64 entries shows the
        // limit at work and not a lack of data.
        for (int n = 1; n <= 70; ++n) s.ini["DeviceList"]["dev" + std::to_string(n)] = "PID_a4" + std::to_string(n % 10) + "0";
        s.ini["INF"]["cnt"] = "0";
        Installer installer(s);
        installer.InstallDrivers();
        EXPECT_EQ(installer.DeviceTable().size(), c.entries);
        // A text read is logged as file, section, key and limit, so a read of the 65th entry would
        // contain "|dev65|". The bars keep other keys from matching.
        for (const std::string& r : s.reads) EXPECT_EQ(r.find("|dev65|"), std::string::npos);
    }
    // the 64th entry is used, the 65th is not
    for (int n : {64, 65}) {
        FakeSetupService s;
        s.ini["DeviceList"] = {{"count", "100"}};
        // This is the only entry with a value; the others up to the limit are read empty and match
        // nothing. The phone is therefore found exactly when this entry is part of the table.
        s.ini["DeviceList"]["dev" + std::to_string(n)] = "PID_a490";
        s.ini["INF"]["cnt"] = "0";
        s.devices = {Device(IdList({kPhoneIds}), "x")};
        Installer installer(s);
        installer.InstallDrivers();
        EXPECT_EQ(installer.State(), n == 64 ? kStateAttachedWithDesc : kStateNoDevice) << "entry dev" << n;
    }
    // "cnt": none below 1, at most 1000 sections looked at
    for (const char* cnt : {"0", "-1", "5000"}) {
        SCOPED_TRACE(cnt);
        FakeSetupService s;
        s.ini["INF"]["cnt"] = cnt;
        Installer installer(s);
        installer.InstallDrivers();
        size_t sections = 0;
        // Each INF section looked at reads its "install" key once, so these reads count the
        // sections. None of the sections exists, yet all up to the limit are visited: a gap does
        // not end this loop as it ends the list of programs.
        for (const std::string& r : s.reads) sections += r.find("|install|") != std::string::npos;
        EXPECT_EQ(sections, std::string(cnt) == "5000" ? (size_t)kMaxInfSections : 0u);
    }
}

// The cut happens in the fake's ProfileString, by the limit it is handed, so the results depend on
// the installer passing the right one. An over-long value is shortened and used, not refused.
TEST(InstallerIni, ValuesAtAndOverTheirLimitsAreCutToTheLimit)
{
    FakeSetupService s;
    // 300 characters become 259. The 20 characters of "dev1" are cut to 15, "PID_a490&MI_01&", and
    // the split by position then drops the last separator.
    s.ini["DeviceList"] = {{"DevDesc", std::string(300, 'D')}, {"dev1", "PID_a490&MI_01&EXTRA"}};
    s.ini["INF"] = {{"cnt", "2"}};
    // 59 characters and ".inf" make exactly 63, so both values arrive whole. The name in the next
    // section has 68 and loses its extension with the last five, and the package is still copied
    // under the shortened name.
    s.ini["INF1"] = {{"path", std::string(63, 'p')}, {"install", std::string(59, 'i') + ".inf"}};  // at the limit
    s.ini["INF2"] = {{"install", std::string(64, 'j') + ".inf"}};                                   // over it
    Installer installer(s);
    installer.InstallDrivers();
    EXPECT_EQ(installer.DevDesc(), std::string(259, 'D'));
    EXPECT_EQ(installer.DeviceTable()[0], (DeviceEntry{"PID_a490", "MI_01"}));
    EXPECT_EQ(s.actions, (std::vector<std::string>{"copy C:\\setup\\" + std::string(63, 'p') + "\\" + std::string(59, 'i') + ".inf",
                                                   "copy C:\\setup\\" + std::string(63, 'j')}));
}

// Unlike a failed update, a failed copy ends the driver step: the second of three packages fails,
// so vnextra.inf is never tried. The programs are launched all the same. One error code has a
// message of its own, and the others are shown in hexadecimal without leading zeros.
TEST(InstallerFailures, FailedPreInstallReportsAndEndsTheDriverStep)
{
    struct Case {
        uint32_t error;
        const char* text;
    } cases[] = {
        {2, "Failed to copy oem inf C:\\setup\\VnAud.inf, error = 0x2"},
        {0xE0000100, "Failed to copy oem inf C:\\setup\\VnAud.inf, error = 0xe0000100"},
        {0xE000022F, "Please click \"Yes\" to proceed the full installation"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        FakeSetupService s;
        StandardIni(s);
        s.ini["APP1"] = {{"program", "run.cmd"}};
        s.copyErrors = {{"C:\\setup\\VnAud.inf", c.error}};
        Installer installer(s);
        installer.Run();
        EXPECT_EQ(s.actions, (std::vector<std::string>{"copy C:\\setup\\drv\\vncom.inf", "copy C:\\setup\\VnAud.inf",
                                                       std::string("box Installer: ") + c.text,
                                                       "open C:\\setup\\\\run.cmd"}));
    }
    // a "%" in the path stays text
    FakeSetupService s;
    // Both names contain a placeholder of the message. Filling in %1 and then searching the result
    // for %2 would turn "a%2.inf" into "aabc.inf", so the inserted path must not be scanned again.
    s.ini["INF1"] = {{"path", "100%1"}, {"install", "a%2.inf"}};
    s.copyErrors = {{"C:\\setup\\100%1\\a%2.inf", 0xABC}};
    Installer(s).InstallDrivers();
    EXPECT_EQ(s.actions.back(), "box Installer: Failed to copy oem inf C:\\setup\\100%1\\a%2.inf, error = 0xabc");
}

// The version has the layout of GetVersion: the major number in the lowest byte, the minor one in
// the next, and the top bit set on the 9x family. For 0x0A280005 the low byte is 5 and the top bit
// is clear, so drivers are installed.
TEST(InstallerFailures, OldWindowsSkipsTheDriverStepOnly)
{
    for (uint32_t version : {0xC0000A04u /* 9x family */, 0x05650004u /* NT 4.0 */, 0x0A280005u /* 5.0 */}) {
        SCOPED_TRACE(version);
        FakeSetupService s;
        StandardIni(s);
        s.ini["APP1"] = {{"program", "run.cmd"}};
        s.version = version;
        Installer installer(s);
        installer.Run();
        bool old = (version & 0xFF) < 5 || (version & 0x80000000u);
        // No device is present, so a full driver step opens two lists, attached and known, and
        // needs no description search. It also logs three copies before the program, which makes
        // the four actions expected next.
        EXPECT_EQ(s.ListsOpened(), old ? 0 : 2);
        EXPECT_EQ(s.actions.size(), old ? 1u : 4u);
        EXPECT_EQ(s.actions.back(), "open C:\\setup\\\\run.cmd");
    }
}

// A program that fails to open gets a box and the next one is still tried; only a section without
// a "program" ends the list. APP4 has just a path, so APP5 is not even read.
TEST(InstallerLaunch, OpensInOrderReportsFailuresAndStopsAtTheFirstGap)
{
    const std::string box =
        "box VNNet Installer: Unable to detect your current install configuration.  Please check your software "
        "installation manual.";
    FakeSetupService s;
    s.ini["APP1"] = {{"path", "bin"}, {"program", "VnDevDemo.exe"}};
    s.ini["APP2"] = {{"program", "missing.exe"}};
    s.ini["APP3"] = {{"path", "tools"}, {"program", "edge.cmd"}};
    s.ini["APP4"] = {{"path", "only-a-path"}};
    s.ini["APP5"] = {{"program", "never.exe"}};
    // ShellExecute reports success with a value above 32, so 32 itself must still count as a
    // failure. Programs not listed here get 42 from the fake.
    s.openResults = {{"C:\\setup\\\\missing.exe", 2}, {"C:\\setup\\tools\\edge.cmd", 32}};
    Installer(s).LaunchPrograms();
    EXPECT_EQ(s.actions, (std::vector<std::string>{"open C:\\setup\\bin\\VnDevDemo.exe", "open C:\\setup\\\\missing.exe", box,
                                                   "open C:\\setup\\tools\\edge.cmd", box}));
    // The log of actions could not show this: it proves that the loop stopped reading, not merely
    // that it left the program closed.
    for (const std::string& r : s.reads) EXPECT_EQ(r.find("APP5"), std::string::npos) << r;

    FakeSetupService all;  // eight at most
    for (int n = 1; n <= 9; ++n) all.ini["APP" + std::to_string(n)] = {{"program", "p" + std::to_string(n) + ".exe"}};
    Installer(all).LaunchPrograms();
    EXPECT_EQ(all.actions.size(), 8u);
    EXPECT_EQ(all.actions.back(), "open C:\\setup\\\\p8.exe");
}

// A failed update is reported and the loop goes on, so the other packages and the program still
// follow. The failure is remembered, though, and later successes do not change the exit code.
TEST(InstallerFailures, AFailedDriverUpdateIsReportedAndTheOtherPackagesStillGoIn)
{
    // ERROR_IN_WOW64: what a 32-bit installer meets on 64-bit Windows; 5: access denied.
    for (uint32_t error : {kErrorInWow64, 5u}) {
        SCOPED_TRACE(error);
        FakeSetupService s;
        StandardIni(s);
        s.ini["APP1"] = {{"program", "run.cmd"}};
        // The description does not match, so the phone is updated without staging the "com" and
        // "aud" packages first. With kDesc the log would hold a copy before each update.
        s.devices = {Device(IdList({kPhoneIds}), "Generic")};
        s.failingUpdates = {{"C:\\setup\\drv\\vncom.inf", error}};
        Installer installer(s);
        EXPECT_EQ(installer.Run(), kExitDriverFailed);
        char code[16];
        snprintf(code, sizeof code, "%x", error);
        EXPECT_EQ(s.actions, (std::vector<std::string>{
                                 "update USB\\VID_0B5E&PID_A490 C:\\setup\\drv\\vncom.inf",
                                 "box Installer: Failed to update the driver with C:\\setup\\drv\\vncom.inf, error = 0x" +
                                     std::string(code),
                                 "update USB\\VID_0B5E&PID_A490&MI_01 C:\\setup\\VnAud.inf", "copy C:\\setup\\vnextra.inf",
                                 "open C:\\setup\\\\run.cmd"}));
    }
}

TEST(InstallerExitCodes, EachOutcomeHasItsCode)
{
    FakeSetupService done;
    StandardIni(done);
    done.ini["APP1"] = {{"program", "run.cmd"}};
    EXPECT_EQ(Installer(done).Run(), kExitDone);

    FakeSetupService copyFails;
    StandardIni(copyFails);
    copyFails.copyErrors = {{"C:\\setup\\VnAud.inf", 2}};
    copyFails.ini["APP1"] = {{"program", "missing.exe"}};
    copyFails.openResults = {{"C:\\setup\\\\missing.exe", 2}};
    EXPECT_EQ(Installer(copyFails).Run(), kExitDriverFailed) << "the driver failure is the one to tell";

    // No INF section names a package, so the driver step has nothing to fail on and the launch
    // failure alone decides the code.
    FakeSetupService launchFails;
    launchFails.ini["APP1"] = {{"program", "missing.exe"}};
    launchFails.openResults = {{"C:\\setup\\\\missing.exe", 2}};
    EXPECT_EQ(Installer(launchFails).Run(), kExitLaunchFailed);
}

// The hand-over comes before any work of its own. The arguments go on unchanged, the other
// installer starts in the caller's working directory and not in the setup folder, and its exit
// code is returned as it is, so a caller sees one run.
TEST(InstallerWow64, A32BitInstallerOn64BitWindowsHandsTheRunToThe64BitOne)
{
    FakeSetupService s;
    StandardIni(s);
    s.ini["APP1"] = {{"program", "run.cmd"}};
    s.wow64 = true;
    s.runResults = {{"C:\\setup\\installer64.exe", 1}};
    Installer installer(s);
    EXPECT_EQ(installer.Run("/S"), 1) << "its exit code is the run's";
    EXPECT_EQ(s.actions, (std::vector<std::string>{"run C:\\setup\\installer64.exe /S in C:\\work"}))
        << "no package, program or device list of its own";
    EXPECT_EQ(s.ListsOpened(), 0);

    // Without the 64-bit installer beside it, it says so and does nothing else.
    FakeSetupService alone;
    // No result is arranged for installer64.exe, so the fake cannot start it and sets error 2. The
    // attempt is logged before it fails, which is why the "run" action still precedes the box.
    StandardIni(alone);
    alone.wow64 = true;
    EXPECT_EQ(Installer(alone).Run(), kExitNoNativeInstaller);
    EXPECT_EQ(alone.actions, (std::vector<std::string>{"run C:\\setup\\installer64.exe in C:\\work",
                                                       "box Installer: no 64-bit installer C:\\setup\\installer64.exe (0x2)"}));
}

// An elevated run must not fall back to the plain start, which would give the program its own
// rights. The fake logs a desktop-user start only when it works but logs every plain one, so an
// empty log proves there was no fallback.
TEST(InstallerLaunch, AnElevatedInstallerOpensProgramsAsTheDesktopUserOrNotAtAll)
{
    const std::string box =
        "box VNNet Installer: Unable to detect your current install configuration.  Please check your software "
        "installation manual.";
    struct Case {
        const char* name;
        bool elevated, desktopShell, missing;
        std::vector<std::string> actions;
        int code;
    } cases[] = {
        {"elevated", true, true, false, {"open as user C:\\setup\\bin\\VnDevDemo.exe in C:\\setup"}, kExitDone},
        // Its own token would start the program elevated, as SYSTEM in the services' session.
        {"elevated, no desktop shell: nothing started", true, false, false, {}, kExitProgramsNotStarted},
        {"elevated, no desktop shell, no program: the missing program is the fault", true, false, true, {box},
         kExitLaunchFailed},
        {"not elevated: the plain start", false, true, false, {"open C:\\setup\\bin\\VnDevDemo.exe"}, kExitDone},
        {"not elevated, no desktop shell: the plain start", false, false, false,
         {"open C:\\setup\\bin\\VnDevDemo.exe"}, kExitDone},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeSetupService s;
        s.ini["APP1"] = {{"path", "bin"}, {"program", "VnDevDemo.exe"}};
        s.elevated = c.elevated;
        s.desktopShell = c.desktopShell;
        // A start as the desktop user fails alike for a missing shell and a missing file.
        // FileExists is what separates them, so that a missing program is reported as a launch
        // failure and not as one left for later.
        if (c.missing) s.missingFiles = {"C:\\setup\\bin\\VnDevDemo.exe"};
        if (c.missing) s.openResults = {{"C:\\setup\\bin\\VnDevDemo.exe", 2}};
        Installer installer(s);
        EXPECT_EQ(installer.Run(), c.code);
        EXPECT_EQ(s.actions, c.actions);
        EXPECT_EQ(installer.ProgramsNotStarted(), c.code == kExitProgramsNotStarted);
    }
}

// The line is split at blanks and tabs and each word is compared whole. "/quieter" and "x/quiet"
// contain the switch but are other words, so they do not silence the run.
TEST(InstallerQuiet, TheSwitchIsOneWordInAnyCase)
{
    struct Case {
        const char* arguments;
        bool quiet;
    } cases[] = {
        {"/quiet", true}, {"/QUIET", true}, {"  /Quiet  ", true}, {"/S /quiet", true}, {"/quiet\t/x", true},
        {"", false}, {"/quieter", false}, {"x/quiet", false}, {"/qui", false}, {"quiet", false},
    };
    for (const Case& c : cases) EXPECT_EQ(HasQuietSwitch(c.arguments), c.quiet) << "[" << c.arguments << "]";
}

// A quiet run shows no box and asks nothing: every outcome is its exit code, and the 64-bit
// installer gets the switch with the rest of the line.
TEST(InstallerQuiet, EveryOutcomeIsItsExitCodeWithNoBoxOrQuestion)
{
    struct Case {
        const char* name;
        // Runs after the standard INI and APP1 are in place, so it states only what differs. It is
        // applied to two services, one quiet and one interactive, and must not keep state between
        // them.
        std::function<void(FakeSetupService&)> arrange;
        // The two differ where a restart is needed: the quiet run can only tell it by its code,
        // while the interactive run asks the user and returns the code of the rest.
        int quietCode, interactiveCode;
    } cases[] = {
        {"done", [](FakeSetupService&) {}, kExitDone, kExitDone},
        {"a pre-install fails", [](FakeSetupService& s) { s.copyErrors = {{"C:\\setup\\VnAud.inf", 2}}; },
         kExitDriverFailed, kExitDriverFailed},
        {"a driver update fails",
         [](FakeSetupService& s) {
             s.devices = {Device(IdList({kPhoneIds}), "Generic")};
             s.failingUpdates = {{"C:\\setup\\VnAud.inf", 5}};
         },
         kExitDriverFailed, kExitDriverFailed},
        {"a program is missing", [](FakeSetupService& s) { s.openResults = {{"C:\\setup\\\\run.cmd", 2}}; },
         kExitLaunchFailed, kExitLaunchFailed},
        {"a driver update needs a restart",
         [](FakeSetupService& s) {
             s.devices = {Device(IdList({kPhoneIds}), "Generic")};
             s.restartingUpdates = {"C:\\setup\\VnAud.inf"};
         },
         kExitRestartNeeded, kExitDone},
        {"a restart, and a package failed: both are told",
         [](FakeSetupService& s) {
             s.devices = {Device(IdList({kPhoneIds}), "Generic")};
             s.restartingUpdates = {"C:\\setup\\VnAud.inf"};
             s.failingUpdates = {{"C:\\setup\\drv\\vncom.inf", 5}};
         },
         kExitDriverFailedRestartNeeded, kExitDriverFailed},
        {"a restart, and a program is missing: both are told",
         [](FakeSetupService& s) {
             s.devices = {Device(IdList({kPhoneIds}), "Generic")};
             s.restartingUpdates = {"C:\\setup\\VnAud.inf"};
             s.openResults = {{"C:\\setup\\\\run.cmd", 2}};
         },
         kExitLaunchFailedRestartNeeded, kExitLaunchFailed},
        {"a package failed, and elevated with no desktop shell: the driver failure is told",
         [](FakeSetupService& s) {
             s.copyErrors = {{"C:\\setup\\VnAud.inf", 2}};
             s.elevated = true;
             s.desktopShell = false;
         },
         kExitDriverFailed, kExitDriverFailed},
        {"a restart, and no desktop shell: the restart brings the log-in that starts them",
         [](FakeSetupService& s) {
             s.devices = {Device(IdList({kPhoneIds}), "Generic")};
             s.restartingUpdates = {"C:\\setup\\VnAud.inf"};
             s.elevated = true;
             s.desktopShell = false;
         },
         kExitRestartNeeded, kExitProgramsNotStarted},
        {"no 64-bit installer", [](FakeSetupService& s) { s.wow64 = true; }, kExitNoNativeInstaller,
         kExitNoNativeInstaller},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeSetupService quiet;
        StandardIni(quiet);
        quiet.ini["APP1"] = {{"program", "run.cmd"}};
        c.arrange(quiet);
        EXPECT_EQ(Installer(quiet).Run("/quiet"), c.quietCode);
        for (const std::string& a : quiet.actions)
            EXPECT_TRUE(a.rfind("box ", 0) != 0 && a.rfind("ask ", 0) != 0 && a != "restart") << a;

        FakeSetupService shown;  // the same run with boxes, which says as much
        StandardIni(shown);
        shown.ini["APP1"] = {{"program", "run.cmd"}};
        c.arrange(shown);
        EXPECT_EQ(Installer(shown).Run(), c.interactiveCode);
        const bool told = std::any_of(shown.actions.begin(), shown.actions.end(), [](const std::string& a) {
            return a.rfind("box ", 0) == 0 || a.rfind("ask ", 0) == 0;
        });
        // The quiet code serves as the key because it includes the restart. An interactive run
        // that only needs one returns kExitDone but has asked its question, so its own code could
        // not tell whether something was shown.
        EXPECT_EQ(told, c.quietCode != kExitDone && c.quietCode != kExitProgramsNotStarted);
        // Nothing of the driver services may wait for a person either.
        EXPECT_EQ(quiet.nonInteractive, c.quietCode != kExitNoNativeInstaller);
        // The fake notes the mode at each copy or update, so this checks the order:
        // non-interactive mode must be set before the first driver call, not just at some time in
        // the run.
        for (bool nonInteractive : quiet.driverCallsNonInteractive) EXPECT_TRUE(nonInteractive);
        for (bool nonInteractive : shown.driverCallsNonInteractive) EXPECT_FALSE(nonInteractive);
    }

    // This service has no INI section at all, yet the result is the other installer's code and not
    // kExitNoConfiguration: the hand-over comes before the INI is looked at.
    FakeSetupService wow;
    wow.wow64 = true;
    wow.runResults = {{"C:\\setup\\installer64.exe", kExitRestartNeeded}};
    EXPECT_EQ(Installer(wow).Run("/quiet"), kExitRestartNeeded);
    EXPECT_EQ(wow.actions, (std::vector<std::string>{"run C:\\setup\\installer64.exe /quiet in C:\\work"}));
}

// The question follows everything else, since a restart any earlier would cut off the remaining
// packages and programs. The exit code stays kExitDone whatever the user answers, and even when
// Windows refuses, because the installation itself succeeded.
TEST(InstallerRestart, ARestartTheDriversAskForIsOfferedAtTheEnd)
{
    struct Case {
        const char* name;
        bool restartAsked, yes;
        uint32_t restartError;
        std::vector<std::string> tail;  // what follows the program launch
    } cases[] = {
        {"no restart needed", false, true, 0, {}},
        {"No leaves it", true, false, 0, {"ask Installer: Restart now?"}},
        {"Yes restarts", true, true, 0, {"ask Installer: Restart now?", "restart"}},
        {"a refused restart is reported", true, true, 5,
         {"ask Installer: Restart now?", "restart", "box Installer: no restart (0x5)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeSetupService s;
        StandardIni(s);
        s.ini["APP1"] = {{"program", "run.cmd"}};
        s.devices = {Device(IdList({kPhoneIds}), "Generic")};
        if (c.restartAsked) s.restartingUpdates = {"C:\\setup\\VnAud.inf"};
        s.answerYes = c.yes;
        s.restartError = c.restartError;
        Installer installer(s);
        EXPECT_EQ(installer.Run(), kExitDone);
        // Tells what the drivers asked for, independent of the answer: it stays true after a No.
        EXPECT_EQ(installer.RestartNeeded(), c.restartAsked);
        // Has to stop the test on a short log, because the lines below index the fourth action and
        // build a range that starts behind it. Three driver actions and one program come first in
        // every case.
        ASSERT_GE(s.actions.size(), 4u);
        EXPECT_EQ(s.actions[3], "open C:\\setup\\\\run.cmd") << "asked only after the programs are open";
        EXPECT_EQ(std::vector<std::string>(s.actions.begin() + 4, s.actions.end()), c.tail);
    }
}

// Every outcome a run can come to, and its code: the first failure (drivers before programs)
// decides, a quiet run's restart is told with it, and programs left to the next log-in are told
// only when nothing else is.
TEST(InstallerExitCodes, OneTableOfOutcomesToCodes)
{
    // All 16 combinations of the four flags, counted up like a binary number with driverFailed as
    // the highest digit. A new flag in RunOutcome would double the table.
    struct Row {
        bool driverFailed, launchFailed, notStarted, restart;
        int quiet, interactive;
    } table[] = {
        {false, false, false, false, kExitDone, kExitDone},
        {false, false, false, true, kExitRestartNeeded, kExitDone},
        {false, false, true, false, kExitProgramsNotStarted, kExitProgramsNotStarted},
        {false, false, true, true, kExitRestartNeeded, kExitProgramsNotStarted},
        {false, true, false, false, kExitLaunchFailed, kExitLaunchFailed},
        {false, true, false, true, kExitLaunchFailedRestartNeeded, kExitLaunchFailed},
        {false, true, true, false, kExitLaunchFailed, kExitLaunchFailed},
        {false, true, true, true, kExitLaunchFailedRestartNeeded, kExitLaunchFailed},
        {true, false, false, false, kExitDriverFailed, kExitDriverFailed},
        {true, false, false, true, kExitDriverFailedRestartNeeded, kExitDriverFailed},
        {true, false, true, false, kExitDriverFailed, kExitDriverFailed},
        {true, false, true, true, kExitDriverFailedRestartNeeded, kExitDriverFailed},
        {true, true, false, false, kExitDriverFailed, kExitDriverFailed},
        {true, true, false, true, kExitDriverFailedRestartNeeded, kExitDriverFailed},
        {true, true, true, false, kExitDriverFailed, kExitDriverFailed},
        {true, true, true, true, kExitDriverFailedRestartNeeded, kExitDriverFailed},
    };
    for (const Row& r : table) {
        RunOutcome o;
        o.driverFailed = r.driverFailed;
        o.launchFailed = r.launchFailed;
        o.programsNotStarted = r.notStarted;
        o.restartNeeded = r.restart;
        SCOPED_TRACE(testing::Message() << "driver failed " << r.driverFailed << ", launch failed " << r.launchFailed
                                        << ", not started " << r.notStarted << ", restart " << r.restart);
        // The second argument is the quiet mode. The restart changes the code only there: with
        // just restartNeeded set, the quiet call gives kExitRestartNeeded and the interactive one
        // kExitDone.
        EXPECT_EQ(ExitCodeFor(o, true), r.quiet);
        EXPECT_EQ(ExitCodeFor(o, false), r.interactive);
    }
}

// program.ini and the packages are installer.exe's own folder's, wherever it is started from; the
// programs start in that folder too.
TEST(InstallerIni, ReadFromTheInstallersOwnFolderNotTheWorkingDirectory)
{
    FakeSetupService s;
    StandardIni(s);
    s.ini["APP1"] = {{"path", "bin"}, {"program", "VnDevDemo.exe"}};
    // The two folders share neither drive nor name, so a path built from the wrong one shows up in
    // the actions, the start directory or the read log.
    s.directory = "C:\\Users\\me";
    s.programDirectory = "D:\\pkg";
    Installer installer(s);
    EXPECT_EQ(installer.Run(), kExitDone);
    EXPECT_EQ(s.actions, (std::vector<std::string>{"copy D:\\pkg\\drv\\vncom.inf", "copy D:\\pkg\\VnAud.inf",
                                                   "copy D:\\pkg\\vnextra.inf", "open D:\\pkg\\bin\\VnDevDemo.exe"}));
    EXPECT_EQ(s.openDirectories, (std::vector<std::string>{"D:\\pkg"}));
    for (const std::string& r : s.reads) EXPECT_EQ(r.rfind("D:\\pkg\\program.ini|", 0), 0u) << r;
}

// A missing file and one without sections look the same to the installer. It stops before any
// device search or launch, since the default counts of 1 would otherwise make the run look like a
// success with nothing to do.
TEST(InstallerIni, AMissingOrEmptyIniIsItsOwnCodeAndNothingIsDone)
{
    for (bool quiet : {false, true}) {
        SCOPED_TRACE(quiet ? "quiet" : "interactive");
        FakeSetupService s;  // no section at all
        Installer installer(s);
        EXPECT_EQ(installer.Run(quiet ? "/quiet" : ""), kExitNoConfiguration);
        EXPECT_EQ(s.ListsOpened(), 0);
        EXPECT_EQ(s.actions, quiet ? std::vector<std::string>{}
                                   : std::vector<std::string>{"box Installer: no INI C:\\setup\\program.ini"});
    }
}

// A phone that has our driver already: the packages are staged and put on it, where Windows finds
// them better than its own; one no newer, or a phone gone meanwhile, is no failure.
TEST(InstallerStates, AnAttachedPhoneWithOurDriverGetsTheNewerPackage)
{
    struct Case {
        const char* name;
        // Two of these codes are outcomes and not failures: kErrorNoMoreItems says that the
        // package is no better than the installed driver, and kErrorNoSuchDevinst that no such
        // device is present. Any other code, like 5 here, is reported and fails the run.
        uint32_t updateError;  // of the "aud" package's update; 0: it succeeds
        bool restart;
        int quietCode;
        bool reported;
    } cases[] = {
        {"newer: installed", 0, false, kExitDone, false},
        {"newer, needs a restart", 0, true, kExitRestartNeeded, false},
        {"no newer than the phone's own", kErrorNoMoreItems, false, kExitDone, false},
        {"phone unplugged meanwhile", kErrorNoSuchDevinst, false, kExitDone, false},
        {"refused", 5, false, kExitDriverFailed, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (bool quiet : {true, false}) {
            FakeSetupService s;
            StandardIni(s);
            s.ini["APP1"] = {{"program", "run.cmd"}};
            // The expected description puts the phone in the state where each "com" or "aud"
            // package is staged and then used for an update.
            s.devices = {Device(IdList({kPhoneIds}), kDesc)};
            if (c.updateError) s.failingUpdates = {{"C:\\setup\\VnAud.inf", c.updateError}};
            if (c.restart) s.restartingUpdates = {"C:\\setup\\VnAud.inf"};
            Installer installer(s);
            const int code = installer.Run(quiet ? "/quiet" : "");
            EXPECT_EQ(installer.State(), kStateAttachedWithDesc);
            std::vector<std::string> expected = kUpgradeAttached;
            // Position 4 is right behind the failed "aud" update, the fourth action, and before
            // the copy of vnextra.inf. The box appears at once and the remaining package still
            // goes in.
            if (!quiet && c.reported)
                expected.insert(expected.begin() + 4, "box Installer: Failed to update the driver with C:\\setup\\VnAud.inf, error = 0x5");
            expected.push_back("open C:\\setup\\\\run.cmd");
            if (!quiet && c.restart) expected.push_back("ask Installer: Restart now?");
            EXPECT_EQ(s.actions, expected);
            // Only the quiet code is compared, because the table holds no other: in the restart
            // case the interactive run asks its question and returns a different one.
            if (quiet) {
                EXPECT_EQ(code, c.quietCode);
            }
        }
    }
}
