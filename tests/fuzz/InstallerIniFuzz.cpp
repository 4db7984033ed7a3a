// The installer's decision logic on any program.ini and any devices: the INI values (counts,
// names, paths, device entries, the description) and the raw hardware-ID and description
// properties come from the input. Whatever they hold, the table stays within its limits, its
// entries are the parts of their values, and every action names something.
//
// Input: lines. "[name]" starts a section, "key=value" sets a value in it, and
// "%<flags><ids>\t<description>" adds a device: attached (flags & 1), without hardware IDs
// (flags & 2) or description (flags & 4); a '|' in the IDs stands for a zero byte.
#include "FakeSetupService.h"
#include "FuzzSupport.h"

using namespace inst;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FakeSetupService service;
    std::string section;
    FuzzInput in(data, size);
    while (!in.Empty()) {
        const std::string line = in.Line();
        if (!line.empty() && line[0] == '[') {
            section = line.substr(1, line.find(']') == std::string::npos ? std::string::npos : line.find(']') - 1);
        } else if (line.size() > 1 && line[0] == '%') {
            const uint8_t flags = static_cast<uint8_t>(line[1]);
            const size_t tab = line.find('\t', 2);
            FakeDevice d;
            d.hardwareIds = line.substr(2, tab == std::string::npos ? std::string::npos : tab - 2);
            for (char& c : d.hardwareIds)
                if (c == '|')
                    c = '\0';
            d.description = tab == std::string::npos ? std::string() : line.substr(tab + 1);
            d.attached = flags & 1;
            d.hasHardwareIds = !(flags & 2);
            d.hasDescription = !(flags & 4);
            service.devices.push_back(d);
        } else if (line.find('=') != std::string::npos) {
            const size_t eq = line.find('=');
            service.ini[section][line.substr(0, eq)] = line.substr(eq + 1);
        }
    }

    Installer installer(service);
    installer.Run();

    FUZZ_CHECK(installer.DeviceTable().size() <= static_cast<size_t>(kMaxDeviceEntries));
    FUZZ_CHECK(installer.DevDesc().size() <= kDevDescLimit);
    for (size_t i = 0; i < installer.DeviceTable().size(); ++i) {
        const DeviceEntry& e = installer.DeviceTable()[i];
        const auto& values = service.ini["DeviceList"];
        const auto v = values.find("dev" + std::to_string(i + 1));
        const std::string value = v == values.end() ? std::string() : v->second.substr(0, kDeviceEntryLimit);
        FUZZ_CHECK(e.product.size() <= kProductPartLength && value.compare(0, e.product.size(), e.product) == 0);
        FUZZ_CHECK(e.interfacePart.size() <= kInterfacePartLength);
        FUZZ_CHECK(e.interfacePart.empty() || value.compare(kInterfacePartStart, e.interfacePart.size(), e.interfacePart) == 0);
    }
    int launches = 0;
    for (const std::string& a : service.actions) {
        FUZZ_CHECK(a.find(' ') != std::string::npos && a.find(' ') + 1 < a.size());
        launches += a.compare(0, 5, "open ") == 0;
    }
    FUZZ_CHECK(launches <= kMaxApps);
    FUZZ_CHECK(service.opens == service.destroys);
    return 0;
}
