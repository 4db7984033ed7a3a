// The tray icon and its menu: all a person sees of the program while the main dialog stays
// hidden. The main dialog owns one and routes the window messages to it; the icon is shown again
// by itself when the shell starts anew (its "TaskbarCreated" broadcast), with the tip it had.
// What the menu's items do beyond the tray's own (the log folder) is the dialog's, through
// ITrayMenuHost.
#pragma once

#include <windows.h>

#include <string>

#include "ClientChoice.h"

class ITrayMenuHost {
public:
    virtual ~ITrayMenuHost() = default;
    virtual UINT ChosenClientMenuItem() = 0;  // the radio item of the softphone in use; 0: none
    virtual void TrayClientChosen(PhoneClient client) = 0;
    virtual void TrayAbout() = 0;  // shows the About box and returns when it is closed
    virtual void TraySipAccount() = 0;  // the SIP account dialog, returning when it is closed
    virtual void TrayExit() = 0;
};

class CTrayIcon {
public:
    explicit CTrayIcon(ITrayMenuHost& host) : m_host(host) {}

    // From the dialog's initialisation on: the window the shell calls back and the module of
    // the menu and icons. Registers the shell's restart message.
    void Attach(HWND dialog, HINSTANCE instance);
    // The shell's restart message, let through to an elevated program by the dialog (0 before Attach).
    UINT TaskbarCreatedMessage() const { return m_taskbarCreated; }

    // Icon 131 for "hardware ready", 132 otherwise; the tip is the hardware text, or with a
    // client's format the client's words around it (around `clientDetail` when not empty).
    void Show(UINT hardwareTip, UINT clientTipId = 0, const std::string& clientDetail = std::string());
    void Remove();

    // The messages it owns: its callback (a click opens the menu) and the shell's restart.
    bool WindowMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result);

    // The shell calls as one function each: the icon added if it is missing, then set.
    static void UpdateTrayIcon(HWND dialog, UINT stringId, UINT clientTipId = 0, const char* clientDetail = nullptr);
    static void RemoveTrayIcon(HWND dialog);

private:
    void OpenMenu(WPARAM iconId, LPARAM mouseMsg);

    ITrayMenuHost& m_host;
    HWND m_dialog = nullptr;
    HINSTANCE m_instance = nullptr;
    UINT m_taskbarCreated = 0;
    bool m_shown = false;
    UINT m_hardwareTip = 0, m_clientTipId = 0;
    std::string m_clientDetail;
    bool m_aboutOpen = false;  // greys the menu's About item
};
