// The revision-B boards and the Personal CallPort gateways.
//
// CSimRevBPhone: the first-generation line-circuit phone plus the parts on the controller's
// pins that revision B adds: the 14-digit segment display on register 0x0A, a buzzer that
// answers its presence test (bit 1 of register 0x1A reads 1), and the 93C46 identity EEPROM on
// register 0x16 (bit 1 chip select, bit 2 clock, bit 3 data in, bit 4 data out; bit 0 is a
// plain latch). CSimPcp: the gateway without a line circuit; the model without echo canceller
// powers its line relay from GPIO pin 0x20. CSimPcpSlic: a revision-B phone whose telephone can
// be switched between the computer and the line, with the gateway ops.
#pragma once

#include "LineGateway.h"
#include "SegmentDisplay.h"
#include "SimDevice.h"

#include <map>

namespace vnsim {

class CSimRevBPhone : public CSimProSlicPhone {
public:
    enum : uint8_t {
        kChipEepromPins = 0x16,
        kEepromSelect = 0x02,
        kEepromClock = 0x04,
        kEepromDataIn = 0x08,
        kEepromDataOut = 0x10,
        kDisplayAnswer = 0x2A,  // the display module holds its select, clock and data lines up
        kBuzzerFitted = 0x02,
    };

    explicit CSimRevBPhone(uint16_t productId) : CSimProSlicPhone(productId) {}

    uint8_t ChipRead(uint8_t reg) override;
    void ChipWrite(uint8_t reg, uint8_t value) override;
    CSimEeprom93C46* Eeprom() override { return &m_eeprom; }
    void PowerCycle() override;
    void AppendStateJson(std::string& out) override;

    const CSimSegmentDisplay& Display() const { return m_display; }

protected:
    CSimEeprom93C46 m_eeprom;
    CSimSegmentDisplay m_display;
};

class CSimPcp : public CSimDevice {
public:
    enum : uint8_t { kGpioLineRelay = 0x20 };

    explicit CSimPcp(uint16_t productId, bool relayOnGpio);

    void ChipWrite(uint8_t reg, uint8_t value) override;
    bool HandleOp(int op, VnArg p1, VnArg p2, int* result) override;
    void OnKeyTone(int key) override { m_line.Dial(key); }
    void PowerCycle() override;
    void AppendStateJson(std::string& out) override;

    const CSimLineGateway& Line() const { return m_line; }

private:
    void UpdateRelay();

    bool m_relayOnGpio;
    CSimLineGateway m_line;
};

class CSimPcpSlic : public CSimRevBPhone {
public:
    explicit CSimPcpSlic(uint16_t productId) : CSimRevBPhone(productId), m_line(true) {}

    bool HandleOp(int op, VnArg p1, VnArg p2, int* result) override;
    void OnKeyTone(int key) override { m_line.Dial(key); }
    void PowerCycle() override;
    void AppendStateJson(std::string& out) override;

    const CSimLineGateway& Line() const { return m_line; }

private:
    CSimLineGateway m_line;
};

// Adds the revision-B and gateway products to the simulator's product table.
void RegisterRevBProducts(std::map<uint16_t, SimDeviceFactory>& table);

}  // namespace vnsim
