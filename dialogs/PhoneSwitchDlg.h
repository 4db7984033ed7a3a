// The Phone Switch window: shown in the bottom-right corner of the screen for products with a
// line switch; its one button flips the switch between the computer and the telephone line and
// names the way the next press goes. The main dialog creates, shows and destroys it; Exit, Enter
// and the close box only hide it.
#pragma once

#include "AfxWnd.h"

class CVnIpDemoDlg;

class CPhoneSwitchDlg : public CDialog {
public:
    explicit CPhoneSwitchDlg(CVnIpDemoDlg* mainDlg);
    ~CPhoneSwitchDlg() override;

    CButton m_btnSwitch;       // 1004
    CVnIpDemoDlg* m_pMainDlg;  // owner; the device is its m_pDevice at the moment of a press

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnOK() override;

    void OnSwitch();
    void OnClose();

    DECLARE_MESSAGE_MAP()
};
