#include "TrayIcon.h"

#include <shellapi.h>

#include "AfxWnd.h"
#include "AppMessages.h"
#include "ClientFactory.h"
#include "CrashReport.h"
#include "resource.h"

namespace {
void FillTrayData(NOTIFYICONDATAA& nid, HWND dialog)
{
    ZeroMemory(&nid, sizeof nid);
    nid.cbSize = NOTIFYICONDATAA_V1_SIZE;  // 88 bytes in the 32-bit build
    nid.hWnd = dialog;
    nid.uID = 0;
    nid.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    nid.uCallbackMessage = WM_TRAY_NOTIFY;
}
}  // namespace

void CTrayIcon::Attach(HWND dialog, HINSTANCE instance)
{
    m_dialog = dialog;
    m_instance = instance;
    // A shell that starts again (after a crash, or Explorer restarted) knows no icons: it says
    // so to every top-level window with this message, and the icon is added again.
    m_taskbarCreated = ::RegisterWindowMessageA("TaskbarCreated");
}

void CTrayIcon::Show(UINT hardwareTip, UINT clientTipId, const std::string& clientDetail)
{
    m_shown = true;
    m_hardwareTip = hardwareTip;
    m_clientTipId = clientTipId;
    m_clientDetail = clientDetail;
    UpdateTrayIcon(m_dialog, hardwareTip, clientTipId, clientDetail.c_str());
}

void CTrayIcon::Remove()
{
    if (!m_dialog) return;
    m_shown = false;
    RemoveTrayIcon(m_dialog);
}

bool CTrayIcon::WindowMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    if (msg == WM_TRAY_NOTIFY) {
        OpenMenu(wParam, lParam);
        *result = 1;
        return true;
    }
    if (msg == m_taskbarCreated && msg != 0) {
        if (m_shown) UpdateTrayIcon(m_dialog, m_hardwareTip, m_clientTipId, m_clientDetail.c_str());
        *result = 0;
        return true;
    }
    return false;
}

void CTrayIcon::UpdateTrayIcon(HWND dialog, UINT stringId, UINT clientTipId, const char* clientDetail)
{
    NOTIFYICONDATAA nid;
    FillTrayData(nid, dialog);
    ::Shell_NotifyIconA(NIM_ADD, &nid);  // fails harmlessly when the icon is already there

    FillTrayData(nid, dialog);
    UINT iconId = stringId == IDS_TIP_HARDWARE_READY ? IDI_TRAY_READY : IDI_TRAY_NOHW;
    nid.hIcon = ::LoadIconA(AfxGetInstanceHandle(), MAKEINTRESOURCEA(iconId));
    CString tip;
    tip.LoadString(stringId);
    if (clientTipId) {
        CString format;
        format.LoadString(clientTipId);
        CString hardware = tip;
        tip.Format(format, clientDetail && *clientDetail ? clientDetail : (const char*)hardware);
    }
    lstrcpynA(nid.szTip, tip, 64);  // at most 63 characters and the terminator
    ::Shell_NotifyIconA(NIM_MODIFY, &nid);
}

void CTrayIcon::RemoveTrayIcon(HWND dialog)
{
    NOTIFYICONDATAA nid;
    FillTrayData(nid, dialog);
    ::Shell_NotifyIconA(NIM_DELETE, &nid);
}

void CTrayIcon::OpenMenu(WPARAM iconId, LPARAM mouseMsg)
{
    if (iconId != 0 || (mouseMsg != WM_LBUTTONUP && mouseMsg != WM_RBUTTONUP)) return;
    // The menu closes when a click lands elsewhere only while the program is in the foreground.
    ::SetForegroundWindow(m_dialog);
    POINT pt = {0, 0};
    ::GetCursorPos(&pt);
    HMENU menu = ::LoadMenuA(m_instance, MAKEINTRESOURCEA(IDR_TRAY_MENU));
    if (!menu) return;
    HMENU popup = ::GetSubMenu(menu, 0);
    if (popup) {
        ::EnableMenuItem(popup, ID_TRAY_ABOUT, MF_BYCOMMAND | (m_aboutOpen ? MF_GRAYED : MF_ENABLED));
        if (const UINT chosen = m_host.ChosenClientMenuItem())
            ::CheckMenuRadioItem(popup, FirstClientMenuItem(), LastClientMenuItem(), chosen, MF_BYCOMMAND);
        UINT cmd = (UINT)::TrackPopupMenu(popup, TPM_RIGHTBUTTON | TPM_RETURNCMD, pt.x, pt.y, 0, m_dialog, nullptr);
        ::PostMessageA(m_dialog, WM_NULL, 0, 0);
        PhoneClient chosen{};
        if (cmd == ID_TRAY_EXIT) {
            m_host.TrayExit();
        } else if (cmd == ID_TRAY_OPEN_LOG) {
            // The folder of the log and the crash reports, in the user's file browser.
            ::ShellExecuteA(m_dialog, "open", CrashReportFolder().c_str(), nullptr, nullptr, SW_SHOWNORMAL);
        } else if (ClientOfMenuItem(cmd, &chosen)) {
            m_host.TrayClientChosen(chosen);
        } else if (cmd == ID_TRAY_SIP_ACCOUNT) {
            m_host.TraySipAccount();
        } else if (cmd == ID_TRAY_ABOUT) {
            m_aboutOpen = true;
            m_host.TrayAbout();
            m_aboutOpen = false;
        }
        ::RemoveMenu(menu, 0, MF_BYPOSITION);  // detach, then destroy both
        ::DestroyMenu(popup);
    }
    ::DestroyMenu(menu);
}
