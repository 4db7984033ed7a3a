// The maker's USB vendor ID and the product IDs its devices report through the driver library:
// one definition for the program, the simulator's boards and the tools. The names follow the
// products' display names (string table 17-54); which class drives each is app/ProductTable.cpp.
#pragma once

enum : unsigned {
    VENDOR_ID_VARNIC = 0x0B5E,  // written into the identity EEPROM with every serial number

    PID_NONE = 0,                       // no device
    PID_PCI_PHONE = 0x0001,             // 210 PCI card (the library reports 1)

    PID_VN440_HANDSET = 0x5110,         // no device object
    PID_VN440_HANDSET_COMPOSITE = 0x6450,
    PID_VN440_PHONE_ECHO = 0x645C,      // family 0x645C-0x645F (see PRODUCT_MASK)
    PID_VN440_PHONE = 0x651C,
    PID_VN440_PHONE_SWITCH = 0x651D,
    PID_VN440_PHONE_CUSTOM = 0x651E,
    PID_VN440_HANDSET_KEYPAD = 0x9310,
    PID_VN440_HANDSET_SWITCH = 0x9311,
    PID_VN440_HANDSET_ID = 0x9312,

    PID_VN440B_PHONE_ECHO = 0xA45C,     // family 0xA45C-0xA45F
    PID_VN440B_PCP = 0xA490,            // CallPort line gateway with echo canceller
    PID_VN440B_PCP_NO_ECHO = 0xA491,    // without; its line relay hangs on a GPIO pin
    PID_VN440B_PHONE = 0xA51C,
    PID_VN440B_PHONE_SWITCH = 0xA51D,
    PID_VN440B_PHONE_CUSTOM = 0xA51E,
    PID_VN440B_PCP_SLIC = 0xA59C,       // CallPort with its own line circuit
    PID_VN440B_HANDSET_KEYPAD = 0xD410,
    PID_VN440B_HANDSET_KEYPAD_OKI = 0xD450,
    PID_VN440B_HANDSET_OKI = 0xD510,
    PID_VN440B_HANDSET_OKI_D550 = 0xD550,  // no device object

    PRODUCT_MASK = 0xFFFC,  // a family row matches every ID whose value AND this equals its own
};
