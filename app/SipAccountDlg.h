// The SIP account dialog (tray menu "SIP account..."): the account of the baresip the program
// runs itself (address, password, authentication user, outbound proxy, transport) and baresip's
// program (found by itself: the stored path, else baresip.exe on the PATH; Browse picks another),
// with a status line that follows the SIP client (registered, the registrar's reason, baresip not
// found). OK checks the account as baresip would take it, tells what is wrong in the status line
// and keeps the dialog open, else stores it (SipAccountSettings.h) and closes. The password is
// never shown back: the field starts empty, and left empty it keeps the stored one.
#pragma once

#include <functional>
#include <string>

#include "AfxWnd.h"

class CSipAccountDlg : public CDialog {
public:
    static constexpr UINT_PTR kStatusTimer = 1;
    static constexpr UINT kStatusPeriodMs = 1000;

    // `status`: the SIP client's words now, asked again every second.
    CSipAccountDlg(CWnd* parent, std::function<std::string()> status);

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnBrowse();
    void OnTimer(UINT_PTR id);
    void OnClose();

private:
    // A field's text as UTF-8 (the password may hold any letter).
    std::string FieldText(int id) const;
    void ShowStatus(const std::string& text);
    // A problem in the status line (kept until the next OK), the focus on the field to change.
    void ShowProblem(UINT textId, int field);

    std::function<std::string()> m_status;
    bool m_passwordStored = false;
    bool m_problemShown = false;

    DECLARE_MESSAGE_MAP()
};
