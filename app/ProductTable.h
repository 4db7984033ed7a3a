// The maker's product line: which product ID is which device class and display name, and the
// pure rules the device panel follows for a product. Window-free.
#pragma once

#include "ProductIds.h"
#include "VnTypes.h"

class CPhoneDevice;

enum DeviceClass {
    DEVCLASS_NONE,              // known product without a device object
    DEVCLASS_VN210_PHONE,       // PCI card
    DEVCLASS_VN440_COMPOSITE_HANDSET,
    DEVCLASS_VN440_PHONE,
    DEVCLASS_VN440_PHONE_SWITCH,
    DEVCLASS_VN440_HANDSET,
    DEVCLASS_VN440_HANDSET_SWITCH,
    DEVCLASS_VN440_HANDSET_ID,
    DEVCLASS_VN440B_PHONE,
    DEVCLASS_VN440B_PHONE_SWITCH,
    DEVCLASS_VN440B_PCP,
    DEVCLASS_VN440B_PCP_SLIC,
};

struct ProductRow {
    DWORD productId;
    bool masked;          // matches every ID whose value AND 0xFFFC equals productId
    DeviceClass deviceClass;
    BOOL echoCanceller;   // constructor argument
    UINT nameId;          // display name string
};

// Exact rows first, then the masked rows; null when no row matches.
const ProductRow* FindProduct(DWORD productId);
// Display name string of a product: the row's, or IDS_NOT_FOUND.
UINT ProductNameId(DWORD productId);
// The name of a device class as the log shows it ("CVn440Handset"; "none" for DEVCLASS_NONE).
const char* DeviceClassName(DeviceClass deviceClass);

// A new device object for the row, or null for a row without a class (or when the allocation
// fails).
CPhoneDevice* CreateDevice(const ProductRow& row);

bool IsPcpProduct(DWORD productId);      // line gateway without line circuit
bool IsPcpSlicProduct(DWORD productId);  // line gateway with line circuit

// Texts handed to the driver library for a product.
const char* WaveDeviceText(DWORD productId);  // audio device name (fall-back: "USB")
const char* MixerDeviceName(DWORD productId);
#define WAVE_DEVICE_FALLBACK "USB"

// What the device panel shows and enables for a refresh (nameId, pid).
struct PanelRules {
    bool readSerial;        // pid != 0: ask the library for the serial number
    bool controlsEnabled;   // Clear button and key-input label
    bool blankKeyInput;     // empty the key input
    bool hookShown;         // hook label and state
    bool pathShown, pathEnabled;        // "Switch to phone" / "Switch to PCP"
    bool gatewayShown, gatewayEnabled;  // hook buttons and keypad
    bool eccShown;          // ECC button (PCI card)
    bool extraShown;        // Reset ECC and GC buttons (PCI card with echo controls)
};
PanelRules ComputePanelRules(UINT nameId, DWORD pid, bool hasEchoControls);
