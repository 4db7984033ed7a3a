#include "SimHandsetId.h"

namespace vnsim {

bool CSimHandsetId::PinLevel(uint8_t mask) const {
    if (m_chip[kChipGpioDirection] & mask) return (m_chip[kChipGpioData] & mask) != 0;
    return (m_gpioExternal & mask) != 0;
}

void CSimHandsetId::DrivePins() {
    m_eeprom.SetPins((m_chip[kChipEepromSelect] & kSelectBit) != 0, PinLevel(kGpioClock), PinLevel(kGpioDataIn));
}

uint8_t CSimHandsetId::ChipRead(uint8_t reg) {
    // Reading the pins samples the EEPROM's data output.
    if (reg == kChipGpioData) m_dataOut = m_eeprom.ReadDataOut();
    return CSimHandset::ChipRead(reg);
}

void CSimHandsetId::ChipWrite(uint8_t reg, uint8_t value) {
    CSimHandset::ChipWrite(reg, value);
    if (reg == kChipEepromSelect || reg == kChipGpioData || reg == kChipGpioDirection) DrivePins();
}

void CSimHandsetId::ChipPoke(uint8_t reg, uint8_t value) {
    CSimHandset::ChipPoke(reg, value);
    if (reg == kChipEepromSelect || reg == kChipGpioData || reg == kChipGpioDirection) DrivePins();
}

void CSimHandsetId::PowerCycle() {
    CSimHandset::PowerCycle();
    m_eeprom.PowerCycle();
    m_dataOut = true;
    DrivePins();
}

uint8_t CSimHandsetId::GpioInputLevels() const {
    return static_cast<uint8_t>(m_dataOut ? (m_gpioExternal | kGpioDataOut) : (m_gpioExternal & ~kGpioDataOut));
}

std::unique_ptr<CSimDevice> MakeSimHandsetId(uint16_t productId) {
    return std::unique_ptr<CSimDevice>(new CSimHandsetId(productId));
}

}  // namespace vnsim
