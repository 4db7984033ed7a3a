// The product table and the device panel's rules, without windows.
#include <gtest/gtest.h>

#include "ProductTable.h"
#include "Vn210Phone.h"
#include "Vn440BPcp.h"
#include "Vn440BPhone.h"
#include "Vn440Handset.h"
#include "Vn440Phone.h"
#include "resource.h"

namespace {

// What a created object must be: its class, and the answers the dialog acts on.
enum Kind {
    NO_OBJECT,
    PCI_PHONE,
    COMPOSITE_HANDSET,
    PHONE,
    PHONE_SWITCH,
    KEYPAD_HANDSET,
    SWITCH_HANDSET,
    ID_HANDSET,
    REV_B_PHONE,
    REV_B_SWITCH_PHONE,
    GATEWAY,
    GATEWAY_WITH_LINE_CIRCUIT,
};

struct ProductCase {
    DWORD pid;
    DeviceClass cls;
    BOOL echo;
    UINT nameId;
    Kind kind;
};

Kind KindOf(CPhoneDevice* d)
{
    // Most derived first.
    if (!d) return NO_OBJECT;
    if (dynamic_cast<CVn440BPcpSlic*>(d)) return GATEWAY_WITH_LINE_CIRCUIT;
    if (dynamic_cast<CVn440BPhoneSwitch*>(d)) return REV_B_SWITCH_PHONE;
    if (dynamic_cast<CVn440BPhone*>(d)) return REV_B_PHONE;
    if (dynamic_cast<CVn440PhoneSwitch*>(d)) return PHONE_SWITCH;
    if (dynamic_cast<CVn440Phone*>(d)) return PHONE;
    if (dynamic_cast<CVn440HandsetSwitch*>(d)) return SWITCH_HANDSET;
    if (dynamic_cast<CVn440HandsetId*>(d)) return ID_HANDSET;
    if (dynamic_cast<CVn440Handset*>(d)) return KEYPAD_HANDSET;
    if (dynamic_cast<CVn440CompositeHandset*>(d)) return COMPOSITE_HANDSET;
    if (dynamic_cast<CVn440BPcp*>(d)) return GATEWAY;
    if (dynamic_cast<CVn210Phone*>(d)) return PCI_PHONE;
    return NO_OBJECT;
}

// Every row of the product table, and every product ID of the masked rows: the row, the object
// it creates, and what that object tells the dialog (the Phone Switch window for the switch
// products, the event thread, the keypad handsets).
TEST(ProductTable, EveryRowGivesItsClassAndObject)
{
    const ProductCase cases[] = {
        {0x0001, DEVCLASS_VN210_PHONE, FALSE, 17, PCI_PHONE},
        {0x5110, DEVCLASS_NONE, FALSE, 23, NO_OBJECT},
        {0x6450, DEVCLASS_VN440_COMPOSITE_HANDSET, FALSE, 22, COMPOSITE_HANDSET},
        {0x645C, DEVCLASS_VN440_PHONE, TRUE, 21, PHONE},
        {0x645D, DEVCLASS_VN440_PHONE, TRUE, 21, PHONE},
        {0x645E, DEVCLASS_VN440_PHONE, TRUE, 21, PHONE},
        {0x645F, DEVCLASS_VN440_PHONE, TRUE, 21, PHONE},
        {0x651C, DEVCLASS_VN440_PHONE, FALSE, 18, PHONE},
        {0x651D, DEVCLASS_VN440_PHONE_SWITCH, FALSE, 20, PHONE_SWITCH},
        {0x651E, DEVCLASS_VN440_PHONE, FALSE, 19, PHONE},
        {0x9310, DEVCLASS_VN440_HANDSET, FALSE, 24, KEYPAD_HANDSET},
        {0x9311, DEVCLASS_VN440_HANDSET_SWITCH, FALSE, 25, SWITCH_HANDSET},
        {0x9312, DEVCLASS_VN440_HANDSET_ID, FALSE, 26, ID_HANDSET},
        {0xA45C, DEVCLASS_VN440B_PHONE, TRUE, 30, REV_B_PHONE},
        {0xA45D, DEVCLASS_VN440B_PHONE, TRUE, 30, REV_B_PHONE},
        {0xA45E, DEVCLASS_VN440B_PHONE, TRUE, 30, REV_B_PHONE},
        {0xA45F, DEVCLASS_VN440B_PHONE, TRUE, 30, REV_B_PHONE},
        {0xA490, DEVCLASS_VN440B_PCP, TRUE, 44, GATEWAY},
        {0xA491, DEVCLASS_VN440B_PCP, FALSE, 54, GATEWAY},
        {0xA51C, DEVCLASS_VN440B_PHONE, FALSE, 27, REV_B_PHONE},
        {0xA51D, DEVCLASS_VN440B_PHONE_SWITCH, FALSE, 28, REV_B_SWITCH_PHONE},
        {0xA51E, DEVCLASS_VN440B_PHONE, FALSE, 29, REV_B_PHONE},
        {0xA59C, DEVCLASS_VN440B_PCP_SLIC, FALSE, 45, GATEWAY_WITH_LINE_CIRCUIT},
        {0xD410, DEVCLASS_VN440_HANDSET, FALSE, 33, KEYPAD_HANDSET},
        {0xD450, DEVCLASS_VN440_HANDSET, FALSE, 36, KEYPAD_HANDSET},
        {0xD510, DEVCLASS_VN440_HANDSET, FALSE, 31, KEYPAD_HANDSET},
        {0xD550, DEVCLASS_NONE, FALSE, 32, NO_OBJECT},
    };
    for (const ProductCase& c : cases) {
        SCOPED_TRACE(c.pid);
        const ProductRow* row = FindProduct(c.pid);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->deviceClass, c.cls);
        EXPECT_EQ(row->echoCanceller, c.echo);
        EXPECT_EQ(row->nameId, c.nameId);
        EXPECT_EQ(ProductNameId(c.pid), c.nameId);

        CPhoneDevice* device = CreateDevice(*row);
        EXPECT_EQ(KindOf(device), c.kind);
        if (device) {
            const bool switchProduct = c.kind == PHONE_SWITCH || c.kind == REV_B_SWITCH_PHONE || c.kind == SWITCH_HANDSET;
            const bool handset = c.kind == KEYPAD_HANDSET || c.kind == SWITCH_HANDSET || c.kind == ID_HANDSET;
            const bool polled = c.kind != COMPOSITE_HANDSET && c.kind != GATEWAY;
            EXPECT_EQ(device->HasSwitch() != FALSE, switchProduct) << "the Phone Switch window";
            EXPECT_EQ(device->IsKeypadHandset() != FALSE, handset);
            EXPECT_EQ(device->NeedsEventThread() != FALSE, polled);
            if (CVn440Phone* phone = dynamic_cast<CVn440Phone*>(device))
                EXPECT_EQ(phone->echoCanceller, c.kind == GATEWAY_WITH_LINE_CIRCUIT ? 1 : (c.echo ? 1 : 0));
            if (CVn440BPcp* pcp = dynamic_cast<CVn440BPcp*>(device)) EXPECT_EQ(pcp->echoCanceller, c.echo ? 1 : 0);
        }
        delete device;
    }
    for (DWORD none : {0x0000u, 0x6460u, 0x645Bu, 0xA460u, 0xFFFFu, 0x10651Cu}) {
        SCOPED_TRACE(none);
        EXPECT_EQ(FindProduct(none), nullptr);
        EXPECT_EQ(ProductNameId(none), (UINT)IDS_NOT_FOUND);
    }
}

TEST(ProductTable, TextsHandedToTheLibrary)
{
    EXPECT_STREQ(WaveDeviceText(0xA491), "Personal CallPort-USB by");
    EXPECT_STREQ(WaveDeviceText(0xA59C), "Personal CallPort-USB by");
    EXPECT_STREQ(WaveDeviceText(0x651C), "USB Internet Phone By");
    EXPECT_STREQ(WaveDeviceText(1), "USB Internet Phone By");
    EXPECT_STREQ(MixerDeviceName(1), "PCI Internet Phone");
    EXPECT_STREQ(MixerDeviceName(0x651C), "USB");
}

struct PanelCase {
    const char* what;
    UINT nameId;
    DWORD pid;
    bool echo;
    PanelRules expect;
};

TEST(PanelRules, ShowEnableTable)
{
    //                                     serial ctl  blank hook  pathS pathE gwS   gwE   ecc   extra
    const PanelCase cases[] = {
        {"nothing", 39, 0, false, {false, false, true, false, false, false, false, false, false, false}},
        {"handset without class", 23, 0x5110, false, {true, false, true, false, false, false, false, false, false, false}},
        {"Oki handset", 31, 0xD510, false, {true, false, true, false, false, false, false, false, false, false}},
        {"phone", 18, 0x651C, false, {true, true, false, true, false, false, false, false, false, false}},
        {"phone arriving", 40, 0x651C, false, {true, false, true, false, false, false, false, false, false, false}},
        {"gateway with line circuit arriving", 40, 0xA59C, false,
         {true, false, true, false, true, false, true, false, false, false}},
        {"gateway with line circuit", 45, 0xA59C, false, {true, true, false, false, true, true, true, true, false, false}},
        {"gateway", 54, 0xA491, false, {true, true, false, false, false, false, true, true, false, false}},
        {"PCI card", 17, 1, false, {true, true, false, true, false, false, false, false, true, false}},
        {"PCI card with echo controls", 17, 1, true, {true, true, false, true, false, false, false, false, true, true}},
        {"name unchanged", 0, 0xA51D, false, {true, true, false, true, false, false, false, false, false, false}},
    };
    for (const PanelCase& c : cases) {
        SCOPED_TRACE(c.what);
        PanelRules r = ComputePanelRules(c.nameId, c.pid, c.echo);
        EXPECT_EQ(r.readSerial, c.expect.readSerial);
        EXPECT_EQ(r.controlsEnabled, c.expect.controlsEnabled);
        EXPECT_EQ(r.blankKeyInput, c.expect.blankKeyInput);
        EXPECT_EQ(r.hookShown, c.expect.hookShown);
        EXPECT_EQ(r.pathShown, c.expect.pathShown);
        EXPECT_EQ(r.pathEnabled, c.expect.pathEnabled);
        EXPECT_EQ(r.gatewayShown, c.expect.gatewayShown);
        EXPECT_EQ(r.gatewayEnabled, c.expect.gatewayEnabled);
        EXPECT_EQ(r.eccShown, c.expect.eccShown);
        EXPECT_EQ(r.extraShown, c.expect.extraShown);
    }
}

}  // namespace
