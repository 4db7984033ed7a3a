#include "RevBProducts.h"

#include "ProductIds.h"

#include "SimJson.h"

namespace vnsim {

// CSimRevBPhone ------------------------------------------------------------------------

uint8_t CSimRevBPhone::ChipRead(uint8_t reg) {
    switch (reg) {
    case kChipEepromPins: {
        const uint8_t latch = static_cast<uint8_t>(m_chip[reg] & ~kEepromDataOut);
        return static_cast<uint8_t>(latch | (m_eeprom.ReadDataOut() ? kEepromDataOut : 0));
    }
    case kChipTextData:
        return static_cast<uint8_t>(m_chip[reg] | kDisplayAnswer);
    case kChipBuzzerControl:
        return static_cast<uint8_t>(m_chip[reg] | kBuzzerFitted);
    default:
        return CSimProSlicPhone::ChipRead(reg);
    }
}

void CSimRevBPhone::ChipWrite(uint8_t reg, uint8_t value) {
    CSimProSlicPhone::ChipWrite(reg, value);
    if (reg == kChipEepromPins)
        m_eeprom.SetPins((value & kEepromSelect) != 0, (value & kEepromClock) != 0, (value & kEepromDataIn) != 0);
    else if (reg == kChipTextData)
        m_display.OnRegisterWrite(value);
}

void CSimRevBPhone::PowerCycle() {
    CSimProSlicPhone::PowerCycle();
    m_eeprom.PowerCycle();
    m_display = CSimSegmentDisplay();
}

void CSimRevBPhone::AppendStateJson(std::string& out) {
    CSimProSlicPhone::AppendStateJson(out);
    out += ",\"display\":" + JsonString(m_display.Text());
    out += ",\"display_marker\":" + std::to_string(m_display.Marker());
    out += ",\"display_frames\":" + std::to_string(m_display.Frames());
    out += ",\"display_garbage\":" + std::to_string(m_display.GarbageFrames());
}

// CSimPcp ------------------------------------------------------------------------------

CSimPcp::CSimPcp(uint16_t productId, bool relayOnGpio)
    : CSimDevice(productId), m_relayOnGpio(relayOnGpio), m_line(false) {
    UpdateRelay();
}

void CSimPcp::UpdateRelay() {
    if (!m_relayOnGpio) return;
    // The relay is supplied only while the pin is an output driven high.
    const bool driven = (m_chip[kChipGpioDirection] & kGpioLineRelay) && (m_chip[kChipGpioData] & kGpioLineRelay);
    m_line.SetRelayPowered(driven);
}

void CSimPcp::ChipWrite(uint8_t reg, uint8_t value) {
    CSimDevice::ChipWrite(reg, value);
    if (reg == kChipGpioData || reg == kChipGpioDirection) UpdateRelay();
}

bool CSimPcp::HandleOp(int op, VnArg p1, VnArg, int* result) { return m_line.HandleOp(op, p1, result); }

void CSimPcp::PowerCycle() {
    CSimDevice::PowerCycle();
    m_line.PowerCycle();
    UpdateRelay();
}

void CSimPcp::AppendStateJson(std::string& out) {
    CSimDevice::AppendStateJson(out);
    m_line.AppendStateJson(out);
}

// CSimPcpSlic --------------------------------------------------------------------------

bool CSimPcpSlic::HandleOp(int op, VnArg p1, VnArg p2, int* result) {
    return m_line.HandleOp(op, p1, result) || CSimRevBPhone::HandleOp(op, p1, p2, result);
}

void CSimPcpSlic::PowerCycle() {
    CSimRevBPhone::PowerCycle();
    m_line.PowerCycle();
}

void CSimPcpSlic::AppendStateJson(std::string& out) {
    CSimRevBPhone::AppendStateJson(out);
    m_line.AppendStateJson(out);
}

// Product table ------------------------------------------------------------------------

namespace {
std::unique_ptr<CSimDevice> MakeRevBPhone(uint16_t pid) { return std::unique_ptr<CSimDevice>(new CSimRevBPhone(pid)); }
std::unique_ptr<CSimDevice> MakePcp(uint16_t pid) { return std::unique_ptr<CSimDevice>(new CSimPcp(pid, false)); }
std::unique_ptr<CSimDevice> MakePcpRelayOnGpio(uint16_t pid) {
    return std::unique_ptr<CSimDevice>(new CSimPcp(pid, true));
}
std::unique_ptr<CSimDevice> MakePcpSlic(uint16_t pid) { return std::unique_ptr<CSimDevice>(new CSimPcpSlic(pid)); }
}  // namespace

void RegisterRevBProducts(std::map<uint16_t, SimDeviceFactory>& table) {
    for (unsigned pid : {PID_VN440B_PHONE, PID_VN440B_PHONE_SWITCH, PID_VN440B_PHONE_CUSTOM}) table[pid] = &MakeRevBPhone;
    for (unsigned pid = PID_VN440B_PHONE_ECHO; (pid & PRODUCT_MASK) == PID_VN440B_PHONE_ECHO; ++pid)  // the family
        table[pid] = &MakeRevBPhone;
    table[PID_VN440B_PCP] = &MakePcp;             // with echo canceller
    table[PID_VN440B_PCP_NO_ECHO] = &MakePcpRelayOnGpio;  // without echo canceller: the relay hangs on GPIO 0x20
    table[PID_VN440B_PCP_SLIC] = &MakePcpSlic;
}

}  // namespace vnsim
