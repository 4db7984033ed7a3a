#include "ProductTable.h"

#include <new>

#include "resource.h"
#include "Vn210Phone.h"
#include "Vn440BPcp.h"
#include "Vn440BPhone.h"
#include "Vn440Handset.h"
#include "Vn440Phone.h"

namespace {
const ProductRow kProducts[] = {
    {PID_PCI_PHONE, false, DEVCLASS_VN210_PHONE, FALSE, IDS_NAME_PCI_PHONE},
    {PID_VN440_HANDSET, false, DEVCLASS_NONE, FALSE, IDS_NAME_VN440_HANDSET},
    {PID_VN440_HANDSET_COMPOSITE, false, DEVCLASS_VN440_COMPOSITE_HANDSET, FALSE, IDS_NAME_VN440_HANDSET_COMPOSITE},
    {PID_VN440_PHONE, false, DEVCLASS_VN440_PHONE, FALSE, IDS_NAME_VN440_PHONE},
    {PID_VN440_PHONE_SWITCH, false, DEVCLASS_VN440_PHONE_SWITCH, FALSE, IDS_NAME_VN440_PHONE_SWITCH},
    {PID_VN440_PHONE_CUSTOM, false, DEVCLASS_VN440_PHONE, FALSE, IDS_NAME_VN440_PHONE_CUSTOM},
    {PID_VN440_HANDSET_KEYPAD, false, DEVCLASS_VN440_HANDSET, FALSE, IDS_NAME_VN440_HANDSET_KEYPAD},
    {PID_VN440_HANDSET_SWITCH, false, DEVCLASS_VN440_HANDSET_SWITCH, FALSE, IDS_NAME_VN440_HANDSET_SWITCH},
    {PID_VN440_HANDSET_ID, false, DEVCLASS_VN440_HANDSET_ID, FALSE, IDS_NAME_VN440_HANDSET_ID},
    {PID_VN440B_PCP, false, DEVCLASS_VN440B_PCP, TRUE, IDS_NAME_VN440B_PCP},
    {PID_VN440B_PCP_NO_ECHO, false, DEVCLASS_VN440B_PCP, FALSE, IDS_NAME_VN440B_PCP_NO_ECHO},
    {PID_VN440B_PHONE, false, DEVCLASS_VN440B_PHONE, FALSE, IDS_NAME_VN440B_PHONE},
    {PID_VN440B_PHONE_SWITCH, false, DEVCLASS_VN440B_PHONE_SWITCH, FALSE, IDS_NAME_VN440B_PHONE_SWITCH},
    {PID_VN440B_PHONE_CUSTOM, false, DEVCLASS_VN440B_PHONE, FALSE, IDS_NAME_VN440B_PHONE_CUSTOM},
    {PID_VN440B_PCP_SLIC, false, DEVCLASS_VN440B_PCP_SLIC, FALSE, IDS_NAME_VN440B_PCP_SLIC},
    {PID_VN440B_HANDSET_KEYPAD, false, DEVCLASS_VN440_HANDSET, FALSE, IDS_NAME_VN440B_HANDSET_KEYPAD},
    {PID_VN440B_HANDSET_KEYPAD_OKI, false, DEVCLASS_VN440_HANDSET, FALSE, IDS_NAME_VN440B_HANDSET_KEYPAD_OKI},
    {PID_VN440B_HANDSET_OKI, false, DEVCLASS_VN440_HANDSET, FALSE, IDS_NAME_VN440B_HANDSET_OKI},
    {PID_VN440B_HANDSET_OKI_D550, false, DEVCLASS_NONE, FALSE, IDS_NAME_VN440B_HANDSET_OKI_D550},
    // Four product IDs each.
    {PID_VN440_PHONE_ECHO, true, DEVCLASS_VN440_PHONE, TRUE, IDS_NAME_VN440_PHONE_ECHO},
    {PID_VN440B_PHONE_ECHO, true, DEVCLASS_VN440B_PHONE, TRUE, IDS_NAME_VN440B_PHONE_ECHO},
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
    return row ? row->nameId : IDS_NOT_FOUND;
}

const char* DeviceClassName(DeviceClass deviceClass)
{
    switch (deviceClass) {
    case DEVCLASS_VN440_PHONE: return "CVn440Phone";
    case DEVCLASS_VN440_PHONE_SWITCH: return "CVn440PhoneSwitch";
    case DEVCLASS_VN440_HANDSET: return "CVn440Handset";
    case DEVCLASS_VN440_HANDSET_SWITCH: return "CVn440HandsetSwitch";
    case DEVCLASS_VN440_HANDSET_ID: return "CVn440HandsetId";
    case DEVCLASS_VN440_COMPOSITE_HANDSET: return "CVn440CompositeHandset";
    case DEVCLASS_VN210_PHONE: return "CVn210Phone";
    case DEVCLASS_VN440B_PHONE: return "CVn440BPhone";
    case DEVCLASS_VN440B_PHONE_SWITCH: return "CVn440BPhoneSwitch";
    case DEVCLASS_VN440B_PCP: return "CVn440BPcp";
    case DEVCLASS_VN440B_PCP_SLIC: return "CVn440BPcpSlic";
    default: return "none";
    }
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
        // Known products without a device object (PID_VN440_HANDSET, PID_VN440B_HANDSET_OKI_D550).
        return nullptr;
    }
}

bool IsPcpProduct(DWORD productId) { return productId == PID_VN440B_PCP || productId == PID_VN440B_PCP_NO_ECHO; }
bool IsPcpSlicProduct(DWORD productId) { return productId == PID_VN440B_PCP_SLIC; }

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
    r.hookShown = pid == PID_PCI_PHONE || (pid >= PID_VN440_PHONE && pid <= PID_VN440_PHONE_CUSTOM) ||
                 (pid >= PID_VN440B_PHONE && pid <= PID_VN440B_PHONE_CUSTOM);
    if (nameId == IDS_OPENING_DEVICE || pid == PID_NONE || pid == PID_VN440_HANDSET || pid == PID_VN440B_HANDSET_OKI) {
        r.blankKeyInput = true;
        r.controlsEnabled = false;
        r.hookShown = false;
    }
    bool slic = IsPcpSlicProduct(pid);
    bool gateway = IsPcpProduct(pid) || slic;
    bool keysEnabled = gateway && nameId != IDS_OPENING_DEVICE;
    r.pathShown = slic;
    r.pathEnabled = keysEnabled && slic;
    r.gatewayShown = gateway;
    r.gatewayEnabled = keysEnabled;
    r.eccShown = pid == PID_PCI_PHONE;
    r.extraShown = pid == PID_PCI_PHONE && hasEchoControls;
    return r;
}
