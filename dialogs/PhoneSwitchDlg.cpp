#include "PhoneSwitchDlg.h"

#include "PhoneDevice.h"
#include "VnIpDemoDlg.h"
#include "resource.h"

CPhoneSwitchDlg::CPhoneSwitchDlg(CVnIpDemoDlg* mainDlg)
    : CDialog(IDD_PHONE_SWITCH, mainDlg), m_pMainDlg(mainDlg)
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
    RECT rect;
    ::GetWindowRect(m_hWnd, &rect);
    const int width = rect.right - rect.left;
    const int height = rect.bottom - rect.top;
    int x = ::GetSystemMetrics(SM_CXSCREEN) - width;
    int y = ::GetSystemMetrics(SM_CYSCREEN) - height;
    MoveWindow(x < 0 ? 0 : x, y < 0 ? 0 : y, width, height, TRUE);
    OnSwitch();
    // Enter means Exit: the keyboard focus starts on the default button, not on the switch.
    ::SendMessageA(m_hWnd, WM_NEXTDLGCTL, (WPARAM)GetDlgItem(IDOK), TRUE);
    return FALSE;
}

void CPhoneSwitchDlg::OnSwitch()
{
    CPhoneDevice* device = m_pMainDlg ? m_pMainDlg->m_pDevice : nullptr;
    if (!device) return;
    device->SetSwitch(device->m_bSwitch ? FALSE : TRUE);
    CString caption;
    caption.LoadString(device->m_bSwitch ? IDS_DISABLE_IP_PHONE : IDS_ENABLE_IP_PHONE);
    m_btnSwitch.SetWindowText(caption);
}

void CPhoneSwitchDlg::OnOK() { ShowWindow(SW_HIDE); }

void CPhoneSwitchDlg::OnClose() { OnOK(); }

