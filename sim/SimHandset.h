// The USB handsets: the controller with a keypad on its key-scan register (0xC0) and a ringer
// sounded through chip register 0x1A (bit 1 the handset's own ring, bit 3 the buzzer value the
// Skype bridge writes). No line circuit, no hook switch. The switch model (0x9311) carries a
// line switch on GPIO pin 3.
#pragma once

#include "KeyScan.h"
#include "SimDevice.h"

namespace vnsim {

class CSimHandset : public CSimDevice {
public:
    enum : uint8_t { kChipKeyScan = 0xC0 };

    explicit CSimHandset(uint16_t productId) : CSimDevice(productId) {}

    uint8_t ChipRead(uint8_t reg) override;
    SimCommandResult Command(const std::vector<std::string>& args) override;
    void AppendStateJson(std::string& out) override;
    bool Ringer() const override;

    CSimKeyScan& Keypad() { return m_keys; }

protected:
    CSimKeyScan m_keys;
};

std::unique_ptr<CSimDevice> MakeSimHandset(uint16_t productId);

}  // namespace vnsim
