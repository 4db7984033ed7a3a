// The simulated products. Every product is a USB controller (256 chip registers with GPIO
// pins) plus whatever parts its board carries; a table maps product IDs to model factories so
// further products plug in without touching the simulator.
#pragma once

#include "Eeprom93C46.h"
#include "ProSlic.h"
#include "SimParts.h"
#include "VnIpSysAbi.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vnsim {

// A control command addressed to the model (hook, dtmf, glitch, product-specific ones).
struct SimCommandResult {
    bool handled = false;  // false: the model does not know the command
    bool ok = true;        // false: known but refused (reply holds the error)
    std::string reply;
};

class CSimDevice {
public:
    enum : uint8_t {
        kChipControl = 0x00,
        kChipTextData = 0x0A,
        kChipTextStrobe = 0x0F,
        kChipGpioData = 0x12,
        kChipGpioDirection = 0x13,
        kChipBuzzerDivider = 0x18,
        kChipBuzzerControl = 0x1A,
        kGpioLineSwitch = 0x08,  // the line switch of the switch products (0x651D, 0xA51D, 0x9311)
    };

    explicit CSimDevice(uint16_t productId);
    virtual ~CSimDevice() = default;

    uint16_t ProductId() const { return m_productId; }

    // Chip registers as the host reaches them through vendor requests.
    virtual uint8_t ChipRead(uint8_t reg);
    virtual void ChipWrite(uint8_t reg, uint8_t value);
    // A request-5 burst: bytes applied one after another to one register (the segment
    // display's bit stream on products that have one).
    virtual void ChipBurst(uint8_t reg, const uint8_t* data, size_t length);
    // Chip registers from the world side: the value is stored without write side effects;
    // for the GPIO data register it sets the levels the outside drives on the input pins.
    virtual void ChipPoke(uint8_t reg, uint8_t value);
    uint8_t ChipStored(uint8_t reg) const { return m_chip[reg]; }

    // Line-circuit registers (ops 3, 4, 6); false when the product has no line circuit.
    virtual bool ReadDirect(uint8_t reg, uint8_t* value);
    virtual bool WriteDirect(uint8_t reg, uint8_t value);
    virtual bool WriteIndirect(uint8_t reg, uint16_t value);
    // The line circuit itself, for the world side and inspection (null if none).
    virtual CSimProSlic* LineCircuit() { return nullptr; }

    // Operations only some products answer (7, 22-25, 48-51): true if the model handled the
    // op, with its result in *result.
    virtual bool HandleOp(int op, VnArg p1, VnArg p2, int* result);
    // A key tone (op 21, key 0..11) the library plays on the device; the line gateways dial it
    // on the telephone line.
    virtual void OnKeyTone(int key) { (void)key; }
    // Power lost and back (suspend and resume): the controller's registers (GPIO direction
    // and levels included), the text receiver and every part come back at their power-up
    // values; what the outside drives on the pins, and EEPROM contents, stay.
    virtual void PowerCycle();

    // The product's serial EEPROM (null if the board has none).
    virtual CSimEeprom93C46* Eeprom() { return nullptr; }

    // Control commands specific to the model.
    virtual SimCommandResult Command(const std::vector<std::string>& args);
    // Adds model-specific fields to the state snapshot (each as ,"name":value).
    virtual void AppendStateJson(std::string& out);

    // Audio device names the product registers with the system (op 20 matches against them).
    virtual std::vector<std::string> AudioDeviceNames() const;

    // Products with a line switch, and its position (true: the phone is on the computer side).
    bool HasLineSwitch() const;
    bool LineSwitchOn() const;

    bool OffHook() const;
    bool Ringing() const;
    // Whether the product's ringer sounds (by default: the line circuit rings the telephone).
    virtual bool Ringer() const { return Ringing(); }
    ToneInfo Tone() const;

    const CSimTextReceiver& TextReceiver() const { return m_text; }
    bool BuzzerOn() const { return CSimBuzzer::Sounding(m_chip[kChipBuzzerControl]); }
    uint32_t BuzzerHz() const { return CSimBuzzer::Hz(m_chip[kChipBuzzerDivider]); }

protected:
    // Levels on the GPIO pins that are inputs, as the parts and the outside drive them.
    virtual uint8_t GpioInputLevels() const { return m_gpioExternal; }

    uint16_t m_productId;
    uint8_t m_chip[256];
    uint8_t m_gpioExternal = 0xFF;  // undriven pins read high (pull-ups)
    CSimTextReceiver m_text;
};

// The first-generation USB phone: the controller with a ProSLIC line circuit whose interrupt
// output drives GPIO pin 7 (active low).
class CSimProSlicPhone : public CSimDevice {
public:
    enum : uint8_t { kGpioSlicInterrupt = 0x80 };

    // The line circuit's reset input hangs on chip register 0x00 bit 0 (low: held in reset).
    enum : uint8_t { kChipSlicRun = 0x01 };

    // resetOnChipControl: the USB boards, whose controller holds the line circuit in reset
    // until the program lets it run; false for a board whose own driver runs it (PCI card).
    explicit CSimProSlicPhone(uint16_t productId, bool resetOnChipControl = true)
        : CSimDevice(productId), m_resetOnChip(resetOnChipControl), m_slicHeld(resetOnChipControl) {}

    // A hook flash as the "hook flash" command gives it by default, and the longest it takes.
    static constexpr uint64_t kDefaultFlashMs = 400;
    static constexpr uint64_t kMaxFlashMs = 5000;
    static constexpr size_t kMaxDialledKeys = 32;  // keys one "dtmf" command dials

    uint8_t ChipRead(uint8_t reg) override;
    void ChipWrite(uint8_t reg, uint8_t value) override;
    void PowerCycle() override;
    void AppendStateJson(std::string& out) override;
    bool ReadDirect(uint8_t reg, uint8_t* value) override;
    bool WriteDirect(uint8_t reg, uint8_t value) override;
    bool WriteIndirect(uint8_t reg, uint16_t value) override;
    CSimProSlic* LineCircuit() override { return &m_slic; }
    SimCommandResult Command(const std::vector<std::string>& args) override;

protected:
    uint8_t GpioInputLevels() const override;
    // The line brought up to the simulator's clock; HookChanged when that moved the hook.
    void CatchUpLine();
    virtual void HookChanged() {}
    virtual void KeyDialled(char key) { (void)key; }
    // What a caller-ID display on the line shows: "caller_id" and "caller_id_transmissions".
    void AppendCallerIdJson(std::string& out);

    CSimProSlic m_slic;
    bool m_resetOnChip;
    bool m_slicHeld;                   // the line circuit is held in reset
    uint64_t m_slicResets = 0;         // reset pulses the program gave it
    uint64_t m_slicLostWrites = 0;     // register writes made while it was held in reset
};

// Product table -------------------------------------------------------------------------
typedef std::unique_ptr<CSimDevice> (*SimDeviceFactory)(uint16_t productId);

// Registers a model for a product ID (replacing an earlier one). Products without an entry
// get the plain controller (CSimDevice).
void SimRegisterProduct(uint16_t productId, SimDeviceFactory factory);
std::unique_ptr<CSimDevice> SimCreateDevice(uint16_t productId);

}  // namespace vnsim
