// Register map of the maker's USB controller: its own 8-bit registers, reached by vendor
// requests (op 2), and what the boards wire to them. The line circuit's registers are in
// devices/SlicRegisters.h.
#pragma once

#include "VnTypes.h"

enum ChipRegister : BYTE {
    CHIP_CONTROL = 0x00,         // 0x50 then 0x51 takes the line circuit out of reset
    CHIP_TEXT_DATA = 0x0A,       // text receiver: character bits 0-3; revision B: segment display lines
    CHIP_TEXT_STROBE = 0x0F,     // text receiver: bits 4-6 and strobe; read: bit 5 auxiliary input
    CHIP_GPIO_DATA = 0x12,       // pin levels
    CHIP_GPIO_ENABLE = 0x13,     // pin output enables
    CHIP_EEPROM_PINS = 0x16,     // identity EEPROM lines (bits below)
    CHIP_BUZZER_DIVIDER = 0x18,  // buzzer pitch: 46875 Hz / (divider + 1)
    CHIP_BUZZER_CONTROL = 0x1A,  // buzzer sound (values below)
    CHIP_OUTPUT_1B = 0x1B,       // outputs the demo panel's register buttons drive
    CHIP_OUTPUT_1C = 0x1C,
    CHIP_PCM_CONFIG = 0x29,
    CHIP_KEY_SCAN = 0xC0,        // handsets: scan code of the key held down (low six bits)
};

// Values and bits --------------------------------------------------------------------------
enum : BYTE {
    CHIP_CONTROL_RESET = 0x50,
    CHIP_CONTROL_RUN = 0x51,
    CHIP_CONTROL_GATEWAY_RESET = 0x40,  // the same two steps on the CallPort with line circuit
    CHIP_CONTROL_GATEWAY_RUN = 0x41,
    CHIP_CONTROL_PCP_RESET = 0x00,      // and on the CallPort without one
    CHIP_CONTROL_PCP_RUN = 0x01,
    CHIP_PCM_CONFIG_VALUE = 0x20,
    CHIP_GPIO_ENABLE_INIT = 0x40,
    CHIP_AUX_INPUT_BIT = 0x20,    // bit of CHIP_TEXT_STROBE when read

    GPIO_LINE_SWITCH = 0x08,      // line switch of the switch models; also set at open
    GPIO_PHONE_POWER = 0x10,
    GPIO_LINE_RELAY = 0x20,       // line relay supply of the CallPort without echo canceller
    GPIO_SLIC_INT = 0x80,         // line circuit's interrupt line, active low
    GPIO_RINGER_OFF = 0x20,       // handsets: high silences the ringer

    KEY_SCAN_MASK = 0x3F,
    KEY_SCAN_NONE = 0x3F,         // no key held down

    // The identification EEPROM of the handset with ID (0x9312): chip select on CHIP_CONTROL,
    // the other lines on GPIO pins.
    CONTROL_ID_EEPROM_SELECT = 0x01,
    GPIO_ID_EEPROM_CLOCK = 0x10,
    GPIO_ID_EEPROM_DATA_IN = 0x40,
    GPIO_ID_EEPROM_DATA_OUT = 0x80,  // an input

    BUZZER_CONTROL_ABSENT = 0x00, // written when the presence test finds no buzzer
    BUZZER_CONTROL_SILENT = 0x01,
    BUZZER_CONTROL_SOUNDING = 0x03,
    BUZZER_CONTROL_RINGING = 0x09, // the ring pattern the call bridge and the panel's Ring On use
    BUZZER_CONTROL_FITTED = 0x02,  // reads 1 when a buzzer is fitted

    EEPROM_PIN_BUSY = 0x01,       // set while an identity-block operation runs
    EEPROM_PIN_SELECT = 0x02,     // chip select, active high
    EEPROM_PIN_CLOCK = 0x04,
    EEPROM_PIN_DATA_IN = 0x08,    // data to the EEPROM
    EEPROM_PIN_DATA_OUT = 0x10,   // data from the EEPROM; 1 = ready after a write
};
