// The program with a simulated device: its panel read as a person reads it, buttons pressed as
// a person presses them, products plugged with detection run at once.
#pragma once

#include <string>

#include "AppFixture.h"

namespace e2e {

class DeviceTest : public AppTest {
protected:
    bool Shown(int id) { return (GetWindowLongA(GetDlgItem(m_dialog, id), GWL_STYLE) & WS_VISIBLE) != 0; }
    bool Enabled(int id) { return IsWindowEnabled(GetDlgItem(m_dialog, id)) != FALSE; }
    std::string Text(int id) { return ItemText(m_dialog, id); }
    bool Send(UINT msg, WPARAM w, LPARAM l)
    {
        DWORD_PTR r = 0;
        return SendMessageTimeoutA(m_dialog, msg, w, l, SMTO_ABORTIFHUNG, 10000, &r) != 0;
    }
    bool WaitText(int id, const std::string& text, DWORD ms = 8000)
    {
        return WaitUntil([&] { return Text(id) == text; }, ms);
    }
    bool TrayIs(const char* icon, int tipId, DWORD ms = 8000)
    {
        return WaitUntil(
            [&] {
                TrayCall now;
                return m_tray->Current(&now, m_dialog) && now.icon == icon && now.tip == ProgramString(tipId);
            },
            ms);
    }
    // Unplugs the device and waits until the program has let go of it (its teardown closes the
    // library's device, op 1), so that the next detection finds no old object.
    void UnplugNow()
    {
        Sim("trace --clear");
        Sim("unplug");
        WaitText(IDC_DEVICE_INFO, "Not found");
        WaitUntil([&] { return Sim("trace").find("\"op\":1,") != std::string::npos; }, 5000);
    }
    // Shows the main dialog so that its buttons can be pressed. The start-up hides the dialog
    // with a posted message: once a sent message has been answered, the start-up has posted it,
    // so a show posted now comes after it.
    void ShowPanel()
    {
        Send(WM_NULL, 0, 0);
        PostMessageA(m_dialog, WM_SHOW_MAIN, 1, 0);
        WaitUntil([&] { return IsWindowVisible(m_dialog) != FALSE; }, 3000);
    }
    // A person's click: only a button they can see and that is enabled takes it.
    bool Click(int id)
    {
        HWND button = GetDlgItem(m_dialog, id);
        if (!button || !IsWindowVisible(button) || !IsWindowEnabled(button)) return false;
        DWORD_PTR r = 0;
        return SendMessageTimeoutA(button, BM_CLICK, 0, 0, SMTO_ABORTIFHUNG, 10000, &r) != 0;
    }
    // A field of the simulator's state, as JSON text.
    std::string SimState(const std::string& key) { return JsonField(Sim("state"), key); }
    bool WaitSimState(const std::string& key, const std::string& value, DWORD ms = 5000)
    {
        return WaitUntil([&] { return SimState(key) == value; }, ms);
    }
};

}  // namespace e2e
