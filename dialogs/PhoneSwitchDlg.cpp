#include "PhoneSwitchDlg.h"

#include "PhoneDevice.h"
#include "DesktopWorkArea.h"
#include "resource.h"

CPhoneSwitchDlg::CPhoneSwitchDlg(CWnd* mainDlg, const IPhoneAccess& phone)
    : CDialog(IDD_PHONE_SWITCH, mainDlg), m_phone(phone)
{
}

CPhoneSwitchDlg::~CPhoneSwitchDlg() = default;

void CPhoneSwitchDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_PHONE_SWITCH, m_btnSwitch);
}

BEGIN_MESSAGE_MAP(CPhoneSwitchDlg, CDialog)
    ON_BN_CLICKED(IDC_PHONE_SWITCH, OnSwitch)
    ON_WM_CLOSE()
END_MESSAGE_MAP()

BOOL CPhoneSwitchDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    // The bottom-right corner of the work area, beside the notification area where the tray
    // icon is, not under the taskbar.
    RECT rect;
    ::GetWindowRect(m_hWnd, &rect);
    const int width = rect.right - rect.left;
    const int height = rect.bottom - rect.top;
    const ScreenPoint at = PlaceBottomRight(WorkArea(), width, height);
    MoveWindow(at.x, at.y, width, height, TRUE);
    OnSwitch();
    // Enter means Exit: the keyboard focus starts on the default button, not on the switch.
    ::SendMessageA(m_hWnd, WM_NEXTDLGCTL, (WPARAM)GetDlgItem(IDOK), TRUE);
    return FALSE;
}

void CPhoneSwitchDlg::OnSwitch()
{
    CPhoneDevice* device = m_phone.Device();
    if (!device) return;
    device->SetSwitch(device->m_bSwitch ? FALSE : TRUE);
    CString caption;
    caption.LoadString(device->m_bSwitch ? IDS_DISABLE_IP_PHONE : IDS_ENABLE_IP_PHONE);
    m_btnSwitch.SetWindowText(caption);
}

void CPhoneSwitchDlg::OnOK() { ShowWindow(SW_HIDE); }

void CPhoneSwitchDlg::OnClose() { OnOK(); }

