#include "SimDevice.h"

#include "ProductIds.h"

#include "RevBProducts.h"
#include "SimHandset.h"
#include "SimHandsetId.h"
#include "SimJson.h"
#include "SimPciPhone.h"
#include "SimText.h"

#include <cstring>
#include <map>
#include <mutex>

namespace vnsim {


// CSimDevice ----------------------------------------------------------------------------

CSimDevice::CSimDevice(uint16_t productId) : m_productId(productId) {
    std::memset(m_chip, 0, sizeof m_chip);
}

uint8_t CSimDevice::ChipRead(uint8_t reg) {
    if (reg == kChipGpioData) {
        // Output pins read back their latch, input pins the level driven onto them.
        const uint8_t dir = m_chip[kChipGpioDirection];
        return static_cast<uint8_t>((m_chip[kChipGpioData] & dir) | (GpioInputLevels() & ~dir));
    }
    return m_chip[reg];
}

void CSimDevice::ChipWrite(uint8_t reg, uint8_t value) {
    m_chip[reg] = value;
    if (reg == kChipTextData || reg == kChipTextStrobe) m_text.OnRegisterWrite(reg, value);
}

void CSimDevice::ChipBurst(uint8_t reg, const uint8_t* data, size_t length) {
    for (size_t i = 0; i < length; ++i) ChipWrite(reg, data[i]);
}

void CSimDevice::ChipPoke(uint8_t reg, uint8_t value) {
    if (reg == kChipGpioData)
        m_gpioExternal = value;
    else
        m_chip[reg] = value;
}

bool CSimDevice::ReadDirect(uint8_t, uint8_t*) { return false; }
bool CSimDevice::WriteDirect(uint8_t, uint8_t) { return false; }
bool CSimDevice::WriteIndirect(uint8_t, uint16_t) { return false; }

bool CSimDevice::HandleOp(int, VnArg, VnArg, int*) { return false; }

void CSimDevice::PowerCycle() {
    std::memset(m_chip, 0, sizeof m_chip);
    m_text.Reset();
    if (CSimProSlic* slic = LineCircuit()) slic->Reset();
}

SimCommandResult CSimDevice::Command(const std::vector<std::string>&) { return SimCommandResult(); }

bool CSimDevice::HasLineSwitch() const {
    return m_productId == PID_VN440_PHONE_SWITCH || m_productId == PID_VN440B_PHONE_SWITCH ||
           m_productId == PID_VN440_HANDSET_SWITCH;
}

bool CSimDevice::LineSwitchOn() const {
    // The switch's coil follows GPIO pin 3 only while the pin is an output driven high.
    return HasLineSwitch() && (m_chip[kChipGpioDirection] & kGpioLineSwitch) && (m_chip[kChipGpioData] & kGpioLineSwitch);
}

void CSimDevice::AppendStateJson(std::string& out) {
    if (HasLineSwitch()) {
        out += ",\"line_switch\":";
        out += JsonBool(LineSwitchOn());
    }
}

std::vector<std::string> CSimDevice::AudioDeviceNames() const {
    switch (m_productId) {
    case PID_VN440B_PCP:
    case PID_VN440B_PCP_NO_ECHO:
    case PID_VN440B_PCP_SLIC:
        return {"Personal CallPort-USB by Varnic"};
    default:
        return {"USB Internet Phone By Varnic"};
    }
}

bool CSimDevice::OffHook() const {
    CSimProSlic* slic = const_cast<CSimDevice*>(this)->LineCircuit();
    return slic && slic->OffHook();
}

bool CSimDevice::Ringing() const {
    CSimProSlic* slic = const_cast<CSimDevice*>(this)->LineCircuit();
    return slic && slic->Ringing();
}

ToneInfo CSimDevice::Tone() const {
    CSimProSlic* slic = const_cast<CSimDevice*>(this)->LineCircuit();
    return slic ? slic->Tone() : ToneInfo();
}

// CSimProSlicPhone ----------------------------------------------------------------------

void CSimProSlicPhone::ChipWrite(uint8_t reg, uint8_t value) {
    CSimDevice::ChipWrite(reg, value);
    if (reg != kChipControl || !m_resetOnChip) return;
    const bool run = (value & kChipSlicRun) != 0;
    if (!run && !m_slicHeld) {
        // Into reset: the chip's registers go back to their reset values.
        m_slicHeld = true;
        m_slic.Reset();
    } else if (run && m_slicHeld) {
        m_slicHeld = false;
        ++m_slicResets;
    }
}

void CSimProSlicPhone::PowerCycle() {
    CSimDevice::PowerCycle();
    m_slicHeld = m_resetOnChip;  // the controller comes up with its reset line low
}

void CSimProSlicPhone::CatchUpLine() {
    const bool wasOffHook = m_slic.OffHook();
    const CSimProSlic::Changes changes = m_slic.CatchUp();
    for (char key : changes.keys) KeyDialled(key);
    if (m_slic.OffHook() != wasOffHook) HookChanged();
}

uint8_t CSimProSlicPhone::ChipRead(uint8_t reg) {
    CatchUpLine();  // the interrupt pin shows a flash that has ended
    return CSimDevice::ChipRead(reg);
}

void CSimProSlicPhone::AppendStateJson(std::string& out) {
    CatchUpLine();
    CSimDevice::AppendStateJson(out);
    out += ",\"line_circuit\":{\"in_reset\":";
    out += JsonBool(m_slicHeld);
    out += ",\"resets\":" + std::to_string(m_slicResets);
    out += ",\"lost_writes\":" + std::to_string(m_slicLostWrites) + "}";
    const BellInfo bell = m_slic.Bell();
    out += ",\"bell\":{\"starts\":" + std::to_string(bell.starts) + ",\"on_ms\":";
    JsonAppendNumber(out, bell.on_ms);
    out += ",\"off_ms\":";
    JsonAppendNumber(out, bell.off_ms);
    out += '}';
    AppendCallerIdJson(out);
}

void CSimProSlicPhone::AppendCallerIdJson(std::string& out) {
    out += ",\"caller_id\":";
    if (const CallerIdResult* id = m_slic.CallerId()) {
        if (!id->error.empty()) {
            out += "{\"error\":";
            JsonAppendString(out, id->error);
        } else {
            out += "{\"standard\":";
            JsonAppendString(out, id->standard);
            out += ",\"number\":";
            JsonAppendString(out, id->number);
            out += ",\"name\":";
            JsonAppendString(out, id->name);
            out += ",\"date\":";
            JsonAppendString(out, id->date);
        }
        out += '}';
    } else {
        out += "null";
    }
    out += ",\"caller_id_transmissions\":" + std::to_string(m_slic.CallerIdTransmissions());
}

// A line circuit held in reset does not answer its serial interface: writes are lost and
// reads see the interface's idle level, 0.
bool CSimProSlicPhone::ReadDirect(uint8_t reg, uint8_t* value) {
    CatchUpLine();
    *value = m_slicHeld ? 0 : m_slic.ReadDirect(reg);
    return true;
}

bool CSimProSlicPhone::WriteDirect(uint8_t reg, uint8_t value) {
    if (m_slicHeld)
        ++m_slicLostWrites;
    else
        m_slic.WriteDirect(reg, value);
    return true;
}

bool CSimProSlicPhone::WriteIndirect(uint8_t reg, uint16_t value) {
    if (m_slicHeld)
        ++m_slicLostWrites;
    else
        m_slic.WriteIndirect(reg, value);
    return true;
}

uint8_t CSimProSlicPhone::GpioInputLevels() const {
    uint8_t levels = m_gpioExternal;
    if (m_slic.InterruptAsserted())
        levels &= static_cast<uint8_t>(~kGpioSlicInterrupt);
    else
        levels |= kGpioSlicInterrupt;
    return levels;
}

SimCommandResult CSimProSlicPhone::Command(const std::vector<std::string>& args) {
    SimCommandResult r;
    if (args.empty()) return r;
    const std::string& cmd = args[0];
    if (cmd == "hook") {
        r.handled = true;
        CatchUpLine();
        uint64_t flashMs = kDefaultFlashMs;
        const bool flash = (args.size() == 2 || args.size() == 3) && args[1] == "flash";
        if (!(args.size() == 2 && (args[1] == "off" || args[1] == "on")) &&
            !(flash && (args.size() == 2 || (ParseNumber(args[2], kMaxFlashMs, &flashMs) && flashMs > 0)))) {
            r.ok = false;
            r.reply = "usage: hook off|on|flash [ms 1-" + std::to_string(kMaxFlashMs) + ", default " +
                      std::to_string(kDefaultFlashMs) + "]";
            return r;
        }
        if (flash && !m_slic.Flash(flashMs)) {
            r.ok = false;
            r.reply = "the handset is not lifted";
            return r;
        }
        if (!flash) m_slic.SetOffHook(args[1] == "off");
        r.reply = "ok";
    } else if (cmd == "dtmf") {
        r.handled = true;
        CatchUpLine();
        if (args.size() != 2 || args[1].size() > kMaxDialledKeys || !m_slic.DialDtmfKeys(args[1])) {
            r.ok = false;
            r.reply = "usage: dtmf <0-9|*|#|A|B|C|D>... (up to " + std::to_string(kMaxDialledKeys) + " keys, " +
                      std::to_string(CSimProSlic::kDigitGapMs) + " ms apart)";
            return r;
        }
        r.reply = "ok";
    } else if (cmd == "glitch") {
        r.handled = true;
        if (args.size() != 1) {
            r.ok = false;
            r.reply = "usage: glitch";
            return r;
        }
        m_slic.Reset();
        r.reply = "ok";
    }
    return r;
}

// Product table -------------------------------------------------------------------------

namespace {

std::unique_ptr<CSimDevice> MakeProSlicPhone(uint16_t productId) {
    return std::unique_ptr<CSimDevice>(new CSimProSlicPhone(productId));
}

struct ProductTable {
    std::mutex lock;
    std::map<uint16_t, SimDeviceFactory> factories;
    ProductTable() {
        for (unsigned pid : {PID_VN440_PHONE, PID_VN440_PHONE_SWITCH, PID_VN440_PHONE_CUSTOM})
            factories[pid] = &MakeProSlicPhone;
        for (unsigned pid = PID_VN440_PHONE_ECHO; (pid & PRODUCT_MASK) == PID_VN440_PHONE_ECHO; ++pid)  // the family
            factories[pid] = &MakeProSlicPhone;
        RegisterRevBProducts(factories);
        for (unsigned pid : {PID_VN440_HANDSET_KEYPAD, PID_VN440_HANDSET_SWITCH, PID_VN440B_HANDSET_KEYPAD,
                             PID_VN440B_HANDSET_KEYPAD_OKI, PID_VN440B_HANDSET_OKI})
            factories[pid] = &MakeSimHandset;
        factories[PID_VN440_HANDSET_ID] = &MakeSimHandsetId;
        factories[PID_PCI_PHONE] = &MakeSimPciPhone;
    }
};

ProductTable& Table() {
    static ProductTable table;
    return table;
}

}  // namespace

void SimRegisterProduct(uint16_t productId, SimDeviceFactory factory) {
    ProductTable& t = Table();
    std::lock_guard<std::mutex> guard(t.lock);
    if (factory)
        t.factories[productId] = factory;
    else
        t.factories.erase(productId);
}

std::unique_ptr<CSimDevice> SimCreateDevice(uint16_t productId) {
    SimDeviceFactory factory = nullptr;
    {
        ProductTable& t = Table();
        std::lock_guard<std::mutex> guard(t.lock);
        auto it = t.factories.find(productId);
        if (it != t.factories.end()) factory = it->second;
    }
    if (factory) return factory(productId);
    return std::unique_ptr<CSimDevice>(new CSimDevice(productId));
}

}  // namespace vnsim
