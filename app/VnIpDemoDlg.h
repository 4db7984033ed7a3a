// The main dialog: owner of the windows (the device panel, the tray icon (TrayIcon.h), the hidden
// quit-request window, the Phone Switch and serial-number dialogs), of the softphone client
// (m_client, one ISoftphoneClient whichever is chosen) and of the client timer; the attached
// phone (driver binding, device object, event thread) is its m_phone. Normally hidden.
#pragma once

#include <memory>

#include "AfxWnd.h"
#include "AttachedPhone.h"
#include "ClientChoice.h"
#include "ProductIds.h"
#include "TrayIcon.h"

class CPhoneDevice;
class CPhoneLine;
class CVn440BPcpSlic;
class ISoftphoneClient;
class CVnIpDemoDlg;

// Hidden window through which another program asks this one to quit.
class CInitAppWnd : public CWnd {
public:
    explicit CInitAppWnd(CVnIpDemoDlg* owner) : m_pOwner(owner) {}
    CVnIpDemoDlg* m_pOwner;

protected:
    LRESULT DefWindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
};

class CAboutDlg : public CDialog {
public:
    explicit CAboutDlg(CWnd* parent);

protected:
    BOOL OnInitDialog() override;  // the version from the version resource
};

class CVnIpDemoDlg : public CDialog {
public:
    explicit CVnIpDemoDlg(CWnd* parent);
    ~CVnIpDemoDlg() override;

    void Shutdown();
    // Before the modal run: the softphone to start with and whether to open the serial-number
    // dialog at once.
    void StartWith(const ClientChoice& client, bool serialDialog)
    {
        m_clientChoice = client;
        m_bSerialDialogAtStart = serialDialog ? TRUE : FALSE;
    }

    // Device detection (the windows around the attached phone's) and product predicates.
    BOOL DetectDevice();
    static BOOL IsPcp(DWORD productId);
    static BOOL IsPcpSlic(DWORD productId);

    // The serial-number dialog: held from the first request on, shown now and after each
    // detection, deleted with the device.
    void OpenSerialDialog();
    void ShowSerialDialog();

    // Device display and gateway keypad.
    void RefreshDeviceDisplay(UINT nameId, DWORD pid);
    void DialGatewayKey(int code);
    // The line interface of the gateway product in use, or null.
    CPhoneLine* GatewayLine();
    // The gateway with a path switch in use, or null.
    CVn440BPcpSlic* GatewayWithPath();

    // Phone keys (from the event thread's messages and WM_DEVICE_INPUT).
    void OnPhoneKey(BYTE code);

    // Key-input field helpers shared by the keypad, the phone keys and Clear.
    void ClearKeyInput();

    CPhoneDevice* Device() const { return m_phone.Device(); }
    DWORD ProductId() const { return m_phone.ProductId(); }

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    LRESULT DefWindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
    BOOL OnInitDialog() override;

    void OnPaint();
    LRESULT OnQueryDragIcon();
    void OnClose();
    void OnClear();
    void OnTimer(UINT_PTR id);
    void OnExit();
    void OnEscape();
    void OnHScroll(UINT code, UINT pos, HWND scrollBar);
    void OnKey(UINT id);
    void OnOffHook();
    void OnOnHook();
    void OnSwitchToPhone();
    void OnSwitchToPcp();
    void OnSpeakerMute();
    void OnMicMute();
    void OnEcc();
    void OnResetEcc();
    void OnGc();
    void OnRegisterButton(UINT id);
    void OnClientTest();
    void OnSendTestString();

    void OnKeypad(int code);
    void HandlePhoneEvent(WPARAM kind, LPARAM code);
    void ShowControl(CWnd& control, BOOL show);
    void ShowControl(int id, BOOL show);
    void EnableControl(int id, BOOL enable);

    DECLARE_MESSAGE_MAP()

private:
    // The windows around the attached phone: what a device brings and takes with it.
    void SetUpDeviceWindows();
    void ClosePhoneSwitch();
    void DeleteSerialDialog();

    class PhoneHost;  // the windows, as the attached phone sees them
    std::unique_ptr<PhoneHost> m_phoneHost;

    // The softphone client: made from the choice (ClientFactory.h), the one no longer chosen
    // destroyed first. It sees the dialog through m_clientHost, which outlives it.
    void UseClient(PhoneClient client);
    void ShowTip();
    class ClientHost;  // the dialog, as the client sees it
    std::unique_ptr<ClientHost> m_clientHost;
    std::unique_ptr<ISoftphoneClient> m_client;
    UINT m_hardwareTip = 0;  // the hardware half of the tray tip

    // The tray icon and its menu; the menu's items act through m_trayHost.
    class TrayHost;
    std::unique_ptr<TrayHost> m_trayHost;
    std::unique_ptr<CTrayIcon> m_tray;

    CAttachedPhone m_phone;

    // Controls bound by data exchange.
    CButton m_btnResetEcc;     // 1055
    CButton m_btnGc;           // 1056
    CButton m_btnEcc;          // 1054
    CButton m_chkMicMute;      // 1046
    CSliderCtrl m_sliderMic;   // 1045
    CStatic m_lblMic;          // 1044
    CSliderCtrl m_sliderSpeaker;  // 1042
    CButton m_chkSpeakerMute;  // 1043
    CStatic m_lblSpeaker;      // 1041
    CButton m_btnSwitchToPcp;  // 1036
    CButton m_btnSwitchToPhone;  // 1037
    CButton m_btnOnHook;       // 1035
    CButton m_btnOffHook;      // 1034
    CButton m_btnKey9, m_btnKey8, m_btnKey7, m_btnKey6, m_btnKey5, m_btnKey4, m_btnKey3, m_btnKey2;  // 1030..1023
    CButton m_btnKeyPound;     // 1032
    CButton m_btnKeyStar;      // 1031
    CButton m_btnKey0;         // 1022
    CButton m_btnKey1;         // 1033
    CStatic m_lblSerialNumber; // 1021
    CStatic m_lblSerial;       // 1020
    CStatic m_lblHookStatus;   // 1018
    CStatic m_lblHook;         // 1017
    CEdit m_editKeyInput;      // 1015
    CButton m_btnClear;        // 1001
    CStatic m_lblKeyInput;     // 1014

    CString m_strDeviceInfo;
    CString m_strKeyInput;
    CString m_strProductId;
    CString m_strHookStatus;
    CString m_strVendorId;
    CString m_strSerialNumber;
    BOOL m_bSpeakerMute = FALSE;
    BOOL m_bMicMute = FALSE;

    HINSTANCE m_hInstance = nullptr;
    CInitAppWnd m_wndInit;
    HICON m_hIcon = nullptr;
    WORD m_wVendorId = VENDOR_ID_VARNIC;
    CDialog* m_pSwitchDlg = nullptr;
    BOOL m_bEcc = FALSE;
    BOOL m_bGc = FALSE;
    CDialog* m_pSnDlg = nullptr;  // the serial-number dialog, when the program holds one
    BOOL m_bSerialDialogAtStart = FALSE;  // started with the serial-number switch
    ClientChoice m_clientChoice;  // the softphone to start with (stored, or the command line's)
};
