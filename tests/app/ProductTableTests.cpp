// The product table and the device panel's rules, without windows.
#include <gtest/gtest.h>

#include "PhoneDevice.h"
#include "resource.h"
#include "ProductTable.h"

namespace {

struct ProductCase {
    DWORD pid;
    DeviceClass cls;
    BOOL echo;
    UINT nameId;
};

TEST(ProductTable, RowsForProductIds)
{
    const ProductCase cases[] = {
        {0x0001, DEVCLASS_VN210_PHONE, FALSE, 17},
        {0x5110, DEVCLASS_NONE, FALSE, 23},
        {0x645C, DEVCLASS_VN440_PHONE, TRUE, 21},
        {0x645D, DEVCLASS_VN440_PHONE, TRUE, 21},
        {0x645F, DEVCLASS_VN440_PHONE, TRUE, 21},
        {0x651C, DEVCLASS_VN440_PHONE, FALSE, 18},
        {0x651D, DEVCLASS_VN440_PHONE_SWITCH, FALSE, 20},
        {0x651E, DEVCLASS_VN440_PHONE, FALSE, 19},
        {0xA45E, DEVCLASS_VN440B_PHONE, TRUE, 30},
        {0xA490, DEVCLASS_VN440B_PCP, TRUE, 44},
        {0xA491, DEVCLASS_VN440B_PCP, FALSE, 54},
        {0xA59C, DEVCLASS_VN440B_PCP_SLIC, FALSE, 45},
        {0xD510, DEVCLASS_VN440_HANDSET, FALSE, 31},
        {0xD550, DEVCLASS_NONE, FALSE, 32},
    };
    for (const ProductCase& c : cases) {
        SCOPED_TRACE(c.pid);
        const ProductRow* row = FindProduct(c.pid);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->deviceClass, c.cls);
        EXPECT_EQ(row->echoCanceller, c.echo);
        EXPECT_EQ(row->nameId, c.nameId);
    }
    for (DWORD none : {0x0000u, 0x6460u, 0x645Bu, 0xA460u, 0xFFFFu, 0x10651Cu}) {
        SCOPED_TRACE(none);
        EXPECT_EQ(FindProduct(none), nullptr);
        EXPECT_EQ(ProductNameId(none), (UINT)IDS_NOT_FOUND);
    }
}

TEST(ProductTable, OnlyTheFirstGenerationPhonesGetObjectsInThisBuild)
{
    for (DWORD pid : {0x651Cu, 0x651Du, 0x645Eu}) {
        CPhoneDevice* device = CreateDevice(*FindProduct(pid));
        EXPECT_NE(device, nullptr) << pid;
        delete device;
    }
    for (DWORD pid : {0x5110u, 0xD550u}) EXPECT_EQ(CreateDevice(*FindProduct(pid)), nullptr) << pid;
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
