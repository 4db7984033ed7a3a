// The Phone Switch window and the serial-number dialog of the real program: found, read and
// clicked from outside as a person would, with the switch pin and the EEPROM read back from
// the simulated phone.
#include <cctype>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "DeviceFixture.h"

using namespace e2e;

namespace {

// Phone Switch window
const char kSwitchTitle[] = "Phone Switch";
const unsigned kGpioLineSwitch = 0x08;
// Serial-number dialog
const char kSnTitle[] = "EEPROM Serial Number";

std::string Formatted(int id, const std::string& arg)
{
    char text[256];
    snprintf(text, sizeof text, ProgramString(id).c_str(), arg.c_str());
    return text;
}

class ServiceDialogTest : public DeviceTest {
protected:
    using DeviceTest::Click;
    // Plugs a product and waits until detection has run.
    void PlugAndDetect(const char* pid)
    {
        PlugNow(pid);
        ASSERT_TRUE(WaitUntil([&] { return Text(IDC_DEVICE_INFO) != "Opening VOIP device..."; }, 5000));
    }
    HWND FindTitled(const char* title, bool visibleOnly)
    {
        for (HWND w : WindowsOf(m_app.Pid(), "#32770", visibleOnly))
            if (WindowText(w) == title) return w;
        return nullptr;
    }
    HWND WaitTitled(const char* title, DWORD ms = 5000)
    {
        HWND found = nullptr;
        WaitUntil([&] { return (found = FindTitled(title, true)) != nullptr; }, ms);
        return found;
    }
    // A person's click: only on a button that is there, shown and enabled.
    bool Click(HWND dialog, int id)
    {
        HWND button = GetDlgItem(dialog, id);
        if (!button || !IsWindowVisible(button) || !IsWindowEnabled(button)) return false;
        DWORD_PTR r = 0;
        return SendMessageTimeoutA(button, BM_CLICK, 0, 0, SMTO_ABORTIFHUNG, 10000, &r) != 0;
    }
    // The line-switch pin as the board sees it: driven as an output, and its level.
    bool SwitchPinDriven() { return (std::stoul(Sim("reg chip 0x13"), nullptr, 16) & kGpioLineSwitch) != 0; }
    bool SwitchPinHigh() { return (std::stoul(Sim("reg chip 0x12"), nullptr, 16) & kGpioLineSwitch) != 0; }

    // Types into the serial-number field as a person would: select all, delete, then one key at
    // a time.
    void TypeSerial(HWND sn, const std::string& text)
    {
        HWND edit = GetDlgItem(sn, IDC_SN_SERIAL);
        SendMessageA(edit, EM_SETSEL, 0, -1);
        SendMessageA(edit, WM_CLEAR, 0, 0);
        for (char c : text) SendMessageA(edit, WM_CHAR, (WPARAM)(unsigned char)c, 0);
    }
    std::string Status(HWND sn) { return ItemText(sn, IDC_SN_STATUS); }
    // Words 0..10 of the simulated EEPROM.
    std::vector<unsigned> EepromBlock()
    {
        std::vector<unsigned> words;
        std::string text = Sim("eeprom");
        for (size_t at = 0; words.size() < 11 && at < text.size();) {
            size_t used = 0;
            words.push_back((unsigned)std::stoul(text.substr(at), &used, 16));
            at += used;
            while (at < text.size() && isspace((unsigned char)text[at])) ++at;
        }
        return words;
    }
    bool AllEnabled(HWND sn)
    {
        for (int id : {IDC_SN_SERIAL, IDC_SN_WRITE, IDC_SN_WRITE_VERIFY, IDC_SN_READ, IDC_SN_QUIT})
            if (!IsWindowEnabled(GetDlgItem(sn, id))) return false;
        return true;
    }
};

// Phone Switch window ------------------------------------------------------------------------

TEST_F(ServiceDialogTest, SwitchWindowSitsInTheCornerAndTogglesTheLineSwitchPin)
{
    StartApp();
    EXPECT_EQ(FindTitled(kSwitchTitle, false), nullptr);
    PlugAndDetect("0x651D");
    HWND sw = WaitTitled(kSwitchTitle);
    ASSERT_NE(sw, nullptr) << "detection of a switch product shows the window";
    // The work area's corner, beside the tray, not under the taskbar.
    RECT r, work;
    GetWindowRect(sw, &r);
    ASSERT_TRUE(SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0));
    EXPECT_EQ(r.right, work.right);
    EXPECT_EQ(r.bottom, work.bottom);
    EXPECT_GT(r.right - r.left, 0);
    EXPECT_FALSE(IsWindowVisible(m_dialog)) << "the main dialog stays hidden";

    // Opening it moved the switch to the computer side once.
    EXPECT_EQ(ItemText(sw, IDC_PHONE_SWITCH), "&Disable IP Phone");
    EXPECT_TRUE(SwitchPinDriven());
    EXPECT_TRUE(SwitchPinHigh());
    const struct {
        const char* caption;
        bool high;
    } presses[] = {{"&Enable IP Phone", false}, {"&Disable IP Phone", true}, {"&Enable IP Phone", false}};
    for (const auto& p : presses) {
        ASSERT_TRUE(Click(sw, IDC_PHONE_SWITCH));
        EXPECT_EQ(ItemText(sw, IDC_PHONE_SWITCH), p.caption);
        EXPECT_EQ(SwitchPinHigh(), p.high) << p.caption;
    }
    EXPECT_EQ(ItemText(sw, IDOK), "&Exit");

    // A press while the phone no longer answers (pulled out, its removal not yet handled):
    // the button keeps telling the side the phone is really on.
    Sim("refuse 2");
    ASSERT_TRUE(Click(sw, IDC_PHONE_SWITCH));
    EXPECT_EQ(ItemText(sw, IDC_PHONE_SWITCH), "&Enable IP Phone");
    Sim("refuse none");
    EXPECT_FALSE(SwitchPinHigh());
    ASSERT_TRUE(Click(sw, IDC_PHONE_SWITCH));
    EXPECT_EQ(ItemText(sw, IDC_PHONE_SWITCH), "&Disable IP Phone") << "and the next press works";
    EXPECT_TRUE(SwitchPinHigh());
}

TEST_F(ServiceDialogTest, ExitEnterAndCloseBoxHideTheWindowAndTheNextSwitchProductShowsItFresh)
{
    StartApp();
    const struct {
        const char* how;
        std::function<void(HWND)> hide;
    } ways[] = {
        {"Exit", [&](HWND sw) { Click(sw, IDOK); }},
        {"Enter", [](HWND sw) { PostMessageA(sw, WM_KEYDOWN, VK_RETURN, 0); }},
        {"close box", [](HWND sw) { PostMessageA(sw, WM_SYSCOMMAND, SC_CLOSE, 0); }},
    };
    for (const auto& way : ways) {
        PlugAndDetect("0x651D");
        HWND sw = WaitTitled(kSwitchTitle);
        ASSERT_NE(sw, nullptr) << way.how;
        EXPECT_EQ(ItemText(sw, IDC_PHONE_SWITCH), "&Disable IP Phone") << "a fresh toggle: " << way.how;
        EXPECT_TRUE(SwitchPinHigh());
        way.hide(sw);
        EXPECT_TRUE(WaitUntil([&] { return !IsWindowVisible(sw); }, 3000)) << way.how;
        EXPECT_TRUE(IsWindow(sw)) << "hidden, not destroyed: " << way.how;
        EXPECT_TRUE(SwitchPinHigh()) << "hiding leaves the switch alone: " << way.how;

        // Removal destroys it; nothing is left to press once the device object is gone.
        HWND button = GetDlgItem(sw, IDC_PHONE_SWITCH);
        UnplugNow();
        EXPECT_TRUE(WaitUntil([&] { return !IsWindow(sw); }, 3000)) << way.how;
        EXPECT_FALSE(Click(sw, IDC_PHONE_SWITCH));
        EXPECT_FALSE(IsWindow(button));
    }
    EXPECT_TRUE(QuitApp());
}

TEST_F(ServiceDialogTest, ProductsWithoutASwitchGetNoWindow)
{
    StartApp();
    PlugAndDetect("0x651C");
    ASSERT_TRUE(Send(WM_NULL, 0, 0));  // detection has finished
    EXPECT_EQ(FindTitled(kSwitchTitle, false), nullptr);
}

// Serial-number dialog -----------------------------------------------------------------------

TEST_F(ServiceDialogTest, NormalStartOffersNoSerialDialog)
{
    StartApp();
    PlugAndDetect("0xA51C");
    ASSERT_TRUE(Send(WM_NULL, 0, 0));  // detection has finished
    EXPECT_EQ(FindTitled(kSnTitle, false), nullptr);
}

TEST_F(ServiceDialogTest, SerialTypedWrittenReadBackAndVerified)
{
    // The product ID written comes from the working directory's VnDevDemo.ini.
    std::string dir = TempDir("snini");
    ASSERT_TRUE(WritePrivateProfileStringA("EEPROM", "ProductID", "42268", (dir + "\\VnDevDemo.ini").c_str()));
    StartApp(BinPath("VnDevDemo.exe"), dir, "/serial");
    HWND sn = WaitTitled(kSnTitle);
    ASSERT_NE(sn, nullptr) << "/serial opens the dialog at once";
    EXPECT_EQ(Status(sn), ProgramString(IDS_SN_STATUS));
    EXPECT_EQ(ItemText(sn, IDC_SN_SERIAL), "") << "no device, no serial number from the driver";

    // No device yet: the buttons say so and touch nothing.
    ASSERT_TRUE(Click(sn, IDC_SN_READ));
    EXPECT_EQ(Status(sn), ProgramString(IDS_SN_NO_DEVICE));
    ASSERT_TRUE(Click(sn, IDC_SN_WRITE));
    EXPECT_EQ(Status(sn), ProgramString(IDS_SN_NO_DEVICE));

    PlugAndDetect("0xA51C");
    ASSERT_TRUE(IsWindowVisible(sn));
    Sim("eeprom erase");
    ASSERT_TRUE(Click(sn, IDC_SN_READ));
    EXPECT_EQ(Status(sn), ProgramString(IDS_SN_READ_ERROR)) << "an erased part holds no valid block";

    // The field refuses the 13th character.
    TypeSerial(sn, "ABCDEFGHIJKLM");
    EXPECT_EQ(ItemText(sn, IDC_SN_SERIAL), "ABCDEFGHIJKL");
    ASSERT_TRUE(Click(sn, IDC_SN_WRITE));
    EXPECT_EQ(Status(sn), ProgramString(IDS_SN_WRITE_COMPLETE));
    EXPECT_TRUE(AllEnabled(sn));
    const std::vector<unsigned> full = {0, 0, 0x0B5E, 0xA51C, 0x4241, 0x4443, 0x4645, 0x4847, 0x4A49, 0x4C4B};
    std::vector<unsigned> block = EepromBlock();
    ASSERT_EQ(block.size(), 11u);
    EXPECT_EQ(std::vector<unsigned>(block.begin(), block.begin() + 10), full);
    ASSERT_TRUE(Click(sn, IDC_SN_READ));
    EXPECT_EQ(Status(sn), Formatted(IDS_SN_READ_OK, "ABCDEFGHIJKL"));

    // A shorter serial is written zero-padded and reads back as typed.
    TypeSerial(sn, "VN42");
    ASSERT_TRUE(Click(sn, IDC_SN_WRITE_VERIFY));
    EXPECT_EQ(Status(sn), Formatted(IDS_SN_WRITE_OK, "VN42"));
    block = EepromBlock();
    ASSERT_EQ(block.size(), 11u);
    EXPECT_EQ(block[4], 0x4E56u);
    EXPECT_EQ(block[5], 0x3234u);
    for (int w = 6; w < 10; ++w) EXPECT_EQ(block[w], 0u) << w;
    ASSERT_TRUE(Click(sn, IDC_SN_READ));
    EXPECT_EQ(Status(sn), Formatted(IDS_SN_READ_OK, "VN42"));
    EXPECT_TRUE(AllEnabled(sn));
}

TEST_F(ServiceDialogTest, AnEepromThatDoesNotAnswerReportsTheError)
{
    StartApp("VnDevDemo.exe", "", "/serial");
    PlugAndDetect("0xA51C");
    HWND sn = WaitTitled(kSnTitle);
    ASSERT_NE(sn, nullptr);
    TypeSerial(sn, "GOOD00000001");
    ASSERT_TRUE(Click(sn, IDC_SN_WRITE));
    ASSERT_EQ(Status(sn), ProgramString(IDS_SN_WRITE_COMPLETE));

    // The part stays busy after every write: no word is taken, and the dialog says so.
    Sim("eeprom busy 1000");
    TypeSerial(sn, "BAD000000002");
    ASSERT_TRUE(Click(sn, IDC_SN_WRITE));
    EXPECT_EQ(Status(sn), ProgramString(IDS_SN_WRITE_ERROR));
    EXPECT_TRUE(AllEnabled(sn));
    ASSERT_TRUE(Click(sn, IDC_SN_WRITE_VERIFY));
    EXPECT_EQ(Status(sn), ProgramString(IDS_SN_WRITE_ERROR));
    EXPECT_TRUE(AllEnabled(sn));
    Sim("eeprom erase");
    Sim("eeprom busy 1");
    ASSERT_TRUE(Click(sn, IDC_SN_READ));
    EXPECT_EQ(Status(sn), ProgramString(IDS_SN_READ_ERROR));
}

TEST_F(ServiceDialogTest, QuitUnplugAndAPhoneWithoutEeprom)
{
    StartApp("VnDevDemo.exe", "", "/serial");
    HWND sn = WaitTitled(kSnTitle);
    ASSERT_NE(sn, nullptr);
    // Quit destroys only the window; the next detection brings it back.
    ASSERT_TRUE(Click(sn, IDC_SN_QUIT));
    EXPECT_TRUE(WaitUntil([&] { return !IsWindow(sn); }, 3000));
    EXPECT_TRUE(m_app.Running());
    PlugAndDetect("0x651C");
    sn = WaitTitled(kSnTitle);
    ASSERT_NE(sn, nullptr) << "detection shows the held dialog again";
    EXPECT_EQ(ItemText(sn, IDC_SN_SERIAL), "VN0000000001") << "the new window starts with the driver's serial";
    ASSERT_TRUE(Click(sn, IDC_SN_READ));
    EXPECT_EQ(Status(sn), ProgramString(IDS_SN_NO_EEPROM));
    ASSERT_TRUE(Click(sn, IDC_SN_WRITE));
    EXPECT_EQ(Status(sn), ProgramString(IDS_SN_NO_EEPROM));

    // The device's removal deletes the dialog with it.
    UnplugNow();
    EXPECT_TRUE(WaitUntil([&] { return !IsWindow(sn); }, 3000));
    PlugAndDetect("0xA51C");
    ASSERT_TRUE(Send(WM_NULL, 0, 0));  // detection has finished
    EXPECT_EQ(FindTitled(kSnTitle, false), nullptr);

    // A second start with the switch asks the running program to open it, without its panel.
    Process second;
    ASSERT_TRUE(second.Start("VnDevDemo.exe", "/SERIAL"));
    ASSERT_TRUE(second.WaitExit(10000));
    sn = WaitTitled(kSnTitle);
    ASSERT_NE(sn, nullptr);
    EXPECT_FALSE(IsWindowVisible(m_dialog));
    ASSERT_TRUE(Click(sn, IDC_SN_READ));
    EXPECT_NE(Status(sn), ProgramString(IDS_SN_NO_DEVICE)) << "it works on the device now attached";
    EXPECT_TRUE(QuitApp());
}

TEST_F(ServiceDialogTest, SerialKeysRefusedTextsAndThePhonesOwnProductId)
{
    // No VnDevDemo.ini in the working directory, as a start from a shortcut or the Run box.
    StartApp(BinPath("VnDevDemo.exe"), TempDir("snnoini"), "/serial");
    PlugAndDetect("0xA51C");
    HWND sn = WaitTitled(kSnTitle);
    ASSERT_NE(sn, nullptr);
    Sim("eeprom erase");
    const std::vector<unsigned> erased = EepromBlock();

    // Texts a USB serial number cannot carry are refused, and nothing is written.
    for (const char* text : {"", "VN 42", "VN,42", "VN\xE9"}) {
        TypeSerial(sn, text);
        ASSERT_TRUE(Click(sn, IDC_SN_WRITE));
        EXPECT_EQ(Status(sn), ProgramString(IDS_SN_NOT_STORABLE)) << text;
        EXPECT_EQ(EepromBlock(), erased) << text;
        EXPECT_TRUE(AllEnabled(sn)) << text;
    }

    // Enter in the field writes, as Write does, with the phone's own product ID.
    TypeSerial(sn, "ENTER00001");
    HWND field = GetDlgItem(sn, IDC_SN_SERIAL);
    SendMessageA(sn, WM_NEXTDLGCTL, (WPARAM)field, TRUE);
    PostMessageA(field, WM_KEYDOWN, VK_RETURN, 0);
    EXPECT_TRUE(WaitUntil([&] { return Status(sn) == ProgramString(IDS_SN_WRITE_COMPLETE); }, 5000)) << Status(sn);
    std::vector<unsigned> block = EepromBlock();
    ASSERT_EQ(block.size(), 11u);
    EXPECT_EQ(block[3], 0xA51Cu) << "a revision-B phone stays one";
    EXPECT_EQ(block[4], 0x4E45u);  // "EN"
    EXPECT_TRUE(IsWindowVisible(sn)) << "Enter does not hide the dialog";

    // Escape quits, as Quit does: the window goes, the program stays.
    PostMessageA(field, WM_KEYDOWN, VK_ESCAPE, 0);
    EXPECT_TRUE(WaitUntil([&] { return !IsWindow(sn); }, 3000));
    EXPECT_TRUE(m_app.Running());
}

TEST_F(ServiceDialogTest, SerialDialogOpensBelowTheMainDialogAndStaysOnScreen)
{
    StartApp("VnDevDemo.exe", "", "/serial");
    HWND sn = WaitTitled(kSnTitle);
    ASSERT_NE(sn, nullptr);
    // The main dialog waits hidden in the far corner: the dialog is pulled onto the screen.
    RECT r;
    GetWindowRect(sn, &r);
    EXPECT_GE(r.left, 0);
    EXPECT_GE(r.top, 0);
    EXPECT_LE(r.right, GetSystemMetrics(SM_CXSCREEN));
    EXPECT_LE(r.bottom, GetSystemMetrics(SM_CYSCREEN));

    // With the main dialog shown somewhere, a new window opens right below it.
    SendMessageA(m_dialog, WM_SHOW_MAIN, 1, 0);
    SetWindowPos(m_dialog, nullptr, 40, 30, 300, 200, SWP_NOZORDER | SWP_NOACTIVATE);
    ASSERT_TRUE(Click(sn, IDC_SN_QUIT));
    ASSERT_TRUE(WaitUntil([&] { return !IsWindow(sn); }, 3000));
    Process second;
    ASSERT_TRUE(second.Start("VnDevDemo.exe", "/serial"));
    ASSERT_TRUE(second.WaitExit(10000));
    sn = WaitTitled(kSnTitle);
    ASSERT_NE(sn, nullptr);
    RECT main;
    GetWindowRect(m_dialog, &main);
    GetWindowRect(sn, &r);
    EXPECT_EQ(r.left, main.left);
    EXPECT_EQ(r.top, main.bottom);
}

}  // namespace
