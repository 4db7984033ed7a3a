// The handset with an identification EEPROM (0x9312): a 93C46 on the controller's pins. Chip
// select is chip register 0x00 bit 0; clock (SK) is GPIO pin 4 (0x10), data in (DI) GPIO pin 6
// (0x40), data out (DO) GPIO pin 7 (0x80). The EEPROM sees the levels on the pins: a GPIO pin
// that is not an output floats high (pull-up), and DO shows on pin 7 only while it is an input.
#pragma once

#include "SimHandset.h"

namespace vnsim {

class CSimHandsetId : public CSimHandset {
public:
    enum : uint8_t {
        kChipEepromSelect = 0x00,
        kSelectBit = 0x01,
        kGpioClock = 0x10,
        kGpioDataIn = 0x40,
        kGpioDataOut = 0x80,
    };

    explicit CSimHandsetId(uint16_t productId) : CSimHandset(productId) {}

    uint8_t ChipRead(uint8_t reg) override;
    void ChipWrite(uint8_t reg, uint8_t value) override;
    void ChipPoke(uint8_t reg, uint8_t value) override;
    CSimEeprom93C46* Eeprom() override { return &m_eeprom; }
    void PowerCycle() override;

protected:
    uint8_t GpioInputLevels() const override;

private:
    bool PinLevel(uint8_t mask) const;
    void DrivePins();

    CSimEeprom93C46 m_eeprom;
    bool m_dataOut = true;  // DO as last sampled
};

std::unique_ptr<CSimDevice> MakeSimHandsetId(uint16_t productId);

}  // namespace vnsim
