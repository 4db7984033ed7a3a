#include "ProductTable.h"

#include <new>

#include "Vn210Phone.h"
#include "Vn440BPcp.h"
#include "Vn440BPhone.h"
#include "Vn440Handset.h"
#include "Vn440Phone.h"

namespace {
const ProductRow kProducts[] = {
    {0x0001, false, DEVCLASS_VN210_PHONE, FALSE, 17},
    {0x5110, false, DEVCLASS_NONE, FALSE, 23},
    {0x6450, false, DEVCLASS_VN440_COMPOSITE_HANDSET, FALSE, 22},
    {0x651C, false, DEVCLASS_VN440_PHONE, FALSE, 18},
    {0x651D, false, DEVCLASS_VN440_PHONE_SWITCH, FALSE, 20},
    {0x651E, false, DEVCLASS_VN440_PHONE, FALSE, 19},
    {0x9310, false, DEVCLASS_VN440_HANDSET, FALSE, 24},
    {0x9311, false, DEVCLASS_VN440_HANDSET_SWITCH, FALSE, 25},
    {0x9312, false, DEVCLASS_VN440_HANDSET_ID, FALSE, 26},
    {0xA490, false, DEVCLASS_VN440B_PCP, TRUE, 44},
    {0xA491, false, DEVCLASS_VN440B_PCP, FALSE, 54},
    {0xA51C, false, DEVCLASS_VN440B_PHONE, FALSE, 27},
    {0xA51D, false, DEVCLASS_VN440B_PHONE_SWITCH, FALSE, 28},
    {0xA51E, false, DEVCLASS_VN440B_PHONE, FALSE, 29},
    {0xA59C, false, DEVCLASS_VN440B_PCP_SLIC, FALSE, 45},
    {0xD410, false, DEVCLASS_VN440_HANDSET, FALSE, 33},
    {0xD450, false, DEVCLASS_VN440_HANDSET, FALSE, 36},
    {0xD510, false, DEVCLASS_VN440_HANDSET, FALSE, 31},
    {0xD550, false, DEVCLASS_NONE, FALSE, 32},
    // Four product IDs each.
    {0x645C, true, DEVCLASS_VN440_PHONE, TRUE, 21},
    {0xA45C, true, DEVCLASS_VN440B_PHONE, TRUE, 30},
};
}

const ProductRow* FindProduct(DWORD productId)
{
    for (const ProductRow& row : kProducts) {
        if (!row.masked && row.productId == productId) return &row;
    }
    for (const ProductRow& row : kProducts) {
        if (row.masked && (productId & PRODUCT_MASK) == row.productId) return &row;
    }
    return nullptr;
}

UINT ProductNameId(DWORD productId)
{
    const ProductRow* row = FindProduct(productId);
    return row ? row->nameId : NAME_NOT_FOUND;
}

CPhoneDevice* CreateDevice(const ProductRow& row)
{
    switch (row.deviceClass) {
    case DEVCLASS_VN440_PHONE:
        return new (std::nothrow) CVn440Phone(row.echoCanceller ? 1 : 0);
    case DEVCLASS_VN440_PHONE_SWITCH:
        return new (std::nothrow) CVn440PhoneSwitch(row.echoCanceller ? 1 : 0);
    case DEVCLASS_VN440_HANDSET:
        return new (std::nothrow) CVn440Handset();
    case DEVCLASS_VN440_HANDSET_SWITCH:
        return new (std::nothrow) CVn440HandsetSwitch();
    case DEVCLASS_VN440_HANDSET_ID:
        return new (std::nothrow) CVn440HandsetId();
    case DEVCLASS_VN440_COMPOSITE_HANDSET:
        return new (std::nothrow) CVn440CompositeHandset();
    case DEVCLASS_VN210_PHONE:
        return new (std::nothrow) CVn210Phone();
    case DEVCLASS_VN440B_PHONE:
        return new (std::nothrow) CVn440BPhone(row.echoCanceller ? 1 : 0);
    case DEVCLASS_VN440B_PHONE_SWITCH:
        return new (std::nothrow) CVn440BPhoneSwitch();
    case DEVCLASS_VN440B_PCP:
        return new (std::nothrow) CVn440BPcp(row.echoCanceller ? 1 : 0);
    case DEVCLASS_VN440B_PCP_SLIC:
        return new (std::nothrow) CVn440BPcpSlic();
    default:
        // Known products without a device object (0x5110, 0xD550).
        return nullptr;
    }
}

bool IsPcpProduct(DWORD productId) { return productId == 0xA490 || productId == 0xA491; }
bool IsPcpSlicProduct(DWORD productId) { return productId == 0xA59C; }

const char* WaveDeviceText(DWORD productId)
{
    return IsPcpProduct(productId) || IsPcpSlicProduct(productId) ? "Personal CallPort-USB by"
                                                                   : "USB Internet Phone By";
}

const char* MixerDeviceName(DWORD productId)
{
    return productId == PID_PCI_PHONE ? "PCI Internet Phone" : "USB";
}

PanelRules ComputePanelRules(UINT nameId, DWORD pid, bool hasEchoControls)
{
    PanelRules r = {};
    r.readSerial = pid != PID_NONE;
    r.controlsEnabled = true;
    r.hookShown = pid == PID_PCI_PHONE || (pid >= 0x651C && pid <= 0x651E) || (pid >= 0xA51C && pid <= 0xA51E);
    if (nameId == NAME_OPENING_DEVICE || pid == PID_NONE || pid == 0x5110 || pid == 0xD510) {
        r.blankKeyInput = true;
        r.controlsEnabled = false;
        r.hookShown = false;
    }
    bool slic = IsPcpSlicProduct(pid);
    bool gateway = IsPcpProduct(pid) || slic;
    bool keysEnabled = gateway && nameId != NAME_OPENING_DEVICE;
    r.pathShown = slic;
    r.pathEnabled = keysEnabled && slic;
    r.gatewayShown = gateway;
    r.gatewayEnabled = keysEnabled;
    r.eccShown = pid == PID_PCI_PHONE;
    r.extraShown = pid == PID_PCI_PHONE && hasEchoControls;
    return r;
}
