// The Phone Switch window: shown in the bottom-right corner of the screen for products with a
// line switch; its one button flips the switch between the computer and the telephone line and
// names the way the next press goes. The main dialog creates, shows and destroys it; Exit, Enter
// and the close box only hide it.
#pragma once

#include "AfxWnd.h"
#include "PhoneAccess.h"

class CPhoneSwitchDlg : public CDialog {
public:
    CPhoneSwitchDlg(CWnd* mainDlg, const IPhoneAccess& phone);
    ~CPhoneSwitchDlg() override;

    CButton m_btnSwitch;       // 1004
    const IPhoneAccess& m_phone;  // the device is the one attached at the moment of a press

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnOK() override;

    void OnSwitch();
    void OnClose();

    DECLARE_MESSAGE_MAP()
};
