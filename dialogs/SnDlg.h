// The serial-number dialog: a service window that writes a serial number, with the maker's
// vendor ID and a product ID from ".\VnDevDemo.ini", into the identity block of the attached
// device's serial EEPROM, reads it back and verifies it. The main dialog holds at most one;
// Quit destroys only the window, and the next detection creates it again.
#pragma once

#include "AfxWnd.h"
#include "PhoneAccess.h"

class CPhoneDevice;
class CPhonePeripherals;

class CSnDlg : public CDialog {
public:
    CSnDlg(CWnd* mainDlg, const IPhoneAccess& phone);
    ~CSnDlg() override;

    CEdit m_editStatus;         // 1062
    CEdit m_editSerial;         // 1057
    CButton m_btnWriteVerify;   // 1059
    CButton m_btnWrite;         // 1058
    CButton m_btnRead;          // 1060
    CButton m_btnQuit;          // 1061
    CString m_strSerial;
    CString m_strStatus;
    // Borrowed from the attached phone, never deleted here. Taken afresh for every button: the
    // window may have been opened before the device was attached.
    CPhoneDevice* m_pDevice = nullptr;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    // Enter in the serial-number field writes, as Write does; Escape quits, as Quit does (the
    // base dialog's would end a modeless dialog and leave it hidden).
    void OnOK() override;
    void OnCancel() override;

    void OnRead();
    void OnWrite();
    void OnWriteVerify();
    void OnQuit();
    void OnClose();

private:
    // The identity EEPROM of the current device; null after setting a status line that says
    // why there is none.
    CPhonePeripherals* Eeprom();
    // Writes the typed serial number; true when the part holds it.
    bool WriteTyped();
    // Reads the serial number with the controls locked and says how it went: `working` while it
    // reads, then `found` with the number or `failed`.
    void ReadAndReport(UINT working, UINT found, UINT failed);
    void SetStatus(UINT stringId, const char* arg = nullptr);
    void Show();
    void Lock(BOOL lock);

    CWnd* m_pMainDlg;
    const IPhoneAccess& m_phone;

    DECLARE_MESSAGE_MAP()
};
