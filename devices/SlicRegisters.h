// Register map of the ProSLIC (Si321x) line circuit of the USB phones: its direct (8-bit) and
// indirect (16-bit) registers, numbered as in the ProSLIC register map. The USB controller's
// own registers are in ChipRegisters.h.
#pragma once

#include "ChipRegisters.h"
#include "VnTypes.h"

// ProSLIC direct registers ------------------------------------------------------------------
enum SlicDirect : BYTE {
    SLIC_ID = 0,                // part number and revision; bits 4..5 tell the converter type
    SLIC_PCM_MODE = 1,
    SLIC_PCM_TX_START_LO = 2,
    SLIC_PCM_TX_START_HI = 3,
    SLIC_PCM_RX_START_LO = 4,
    SLIC_PCM_RX_START_HI = 5,
    SLIC_AUDIO_LOOPBACK = 8,    // 0x02 after reset, 0x00 once configured
    SLIC_POWER_DOWN = 14,
    SLIC_INT_STATUS_1 = 18,
    SLIC_INT_STATUS_2 = 19,
    SLIC_INT_STATUS_3 = 20,
    SLIC_INT_ENABLE_1 = 21,
    SLIC_INT_ENABLE_2 = 22,
    SLIC_INT_ENABLE_3 = 23,
    SLIC_DTMF_DECODE = 24,
    SLIC_OSC1_CONTROL = 32,
    SLIC_OSC2_CONTROL = 33,
    SLIC_RING_OSC_CONTROL = 34,
    SLIC_OSC1_ON_LO = 36,
    SLIC_OSC1_ON_HI = 37,
    SLIC_OSC1_OFF_LO = 38,
    SLIC_OSC1_OFF_HI = 39,
    SLIC_OSC2_ON_LO = 40,
    SLIC_OSC2_ON_HI = 41,
    SLIC_OSC2_OFF_LO = 42,
    SLIC_OSC2_OFF_HI = 43,
    SLIC_RING_ON_LO = 48,
    SLIC_RING_ON_HI = 49,
    SLIC_RING_OFF_LO = 50,
    SLIC_RING_OFF_HI = 51,
    SLIC_FSK_DATA = 52,          // bit 0: the FSK bit loaded when oscillator 1's timer expires
    SLIC_LINEFEED = 64,          // 0x00 after reset
    SLIC_AUTO_MANUAL_CONTROL = 67,
    SLIC_LOOP_STATUS = 68,       // bit 0: loop closed (off hook)
    SLIC_BAT_V_HIGH = 74,
    SLIC_VBAT_SENSE = 82,        // battery voltage
    SLIC_DCDC_PWM_PERIOD = 92,
    SLIC_DCDC_SWITCH_DELAY = 93, // bit 7 set while the converter calibrates
    SLIC_CALIBRATION_1 = 96,
    SLIC_CALIBRATION_2 = 97,
};

// Bits and values of the direct registers.
enum : BYTE {
    SLIC_LOOPBACK_RESET_VALUE = 0x02,
    SLIC_LINEFEED_OPEN = 0x00,
    SLIC_LINEFEED_FORWARD_ACTIVE = 0x11,
    SLIC_LINEFEED_RINGING = 0x44,
    SLIC_RING_OSC_ACTIVE = 0x18,
    SLIC_PCM_MODE_ECHO_CANCELLER = 0x28,
    SLIC_PCM_MODE_NORMAL = 0x2A,
    SLIC_INT2_LOOP_CLOSURE = 0x01,
    SLIC_INT2_RING_TRIP = 0x02,
    SLIC_INT2_HOOK = SLIC_INT2_LOOP_CLOSURE | SLIC_INT2_RING_TRIP,
    SLIC_INT3_DTMF = 0x01,
    SLIC_INT_CLEAR_ALL = 0xFF,
    SLIC_DTMF_VALID = 0x10,
    SLIC_DTMF_DIGIT_MASK = 0x0F,
    SLIC_DTMF_CODE_ZERO = 10,  // the decoder reports digit 0 as 10 (and key D as 0)
    SLIC_LOOP_CLOSED = 0x01,
    SLIC_OSC_TONE_CONTINUOUS = 0x9F,  // oscillator control of the call-progress tones
    SLIC_OSC_TONE_DTMF = 0x97,        // oscillator control of the DTMF tones
    SLIC_OSC_FSK = 0x5F,              // oscillator 1 control of caller ID: on, timers, FSK mode
    SLIC_INT1_OSC1_ACTIVE = 0x01,     // oscillator 1's active timer expired (FSK: a bit is out)
    SLIC_ID_CONVERTER_MASK = 0x30,
    SLIC_ID_CONVERTER_SHIFT = 4,
    SLIC_DCDC_CALIBRATING = 0x80,
    SLIC_VBAT_READY = 0xC0,
    SLIC_VBAT_LEAKAGE_MIN = 4,
    SLIC_POWER_DOWN_CONVERTER = 0x10,
};

// In FSK mode oscillator 1's timers count at 24 kHz: a bit at 1200 baud is 20 counts.
constexpr unsigned SLIC_FSK_TIMER_HZ = 24000;

// ProSLIC indirect registers ----------------------------------------------------------------
enum SlicIndirect : BYTE {
    SLIC_IND_OSC1_COEF = 13,
    SLIC_IND_OSC1X = 14,
    SLIC_IND_OSC1Y = 15,
    SLIC_IND_OSC2_COEF = 16,
    SLIC_IND_OSC2X = 17,
    SLIC_IND_OSC2Y = 18,
    SLIC_IND_FSK_SPACE_AMPLITUDE = 99,  // FSK: amplitude and frequency of a 0 (space) ...
    SLIC_IND_FSK_SPACE = 100,
    SLIC_IND_FSK_MARK_AMPLITUDE = 101,  // ... and of a 1 (mark)
    SLIC_IND_FSK_MARK = 102,
    SLIC_IND_DEFAULTS_COUNT = 43,  // registers 0..42 get start values
    SLIC_IND_97 = 97,              // cleared once calibration has run
};
