#include "SnDlg.h"

#include "PhoneDevice.h"
#include "PhonePeripherals.h"
#include "SerialNumber.h"
#include "VnIpApi.h"
#include "DesktopWorkArea.h"
#include "resource.h"

namespace {
const char kIniFile[] = ".\\VnDevDemo.ini";  // the working directory's, as the profile functions read it
const char kIniSection[] = "EEPROM";
const char kIniProductId[] = "ProductID";
const int kDriverSerialSize = 32;
}  // namespace

CSnDlg::CSnDlg(CWnd* mainDlg, const IPhoneAccess& phone)
    : CDialog(IDD_SERIAL_NUMBER, mainDlg), m_pMainDlg(mainDlg), m_phone(phone)
{
}

CSnDlg::~CSnDlg() = default;

void CSnDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_SN_STATUS, m_editStatus);
    DDX_Control(pDX, IDC_SN_SERIAL, m_editSerial);
    DDX_Control(pDX, IDC_SN_WRITE_VERIFY, m_btnWriteVerify);
    DDX_Control(pDX, IDC_SN_WRITE, m_btnWrite);
    DDX_Control(pDX, IDC_SN_READ, m_btnRead);
    DDX_Control(pDX, IDC_SN_QUIT, m_btnQuit);
    DDX_Text(pDX, IDC_SN_SERIAL, m_strSerial);
    DDX_Text(pDX, IDC_SN_STATUS, m_strStatus);
}

BEGIN_MESSAGE_MAP(CSnDlg, CDialog)
    ON_BN_CLICKED(IDC_SN_READ, OnRead)
    ON_BN_CLICKED(IDC_SN_WRITE, OnWrite)
    ON_BN_CLICKED(IDC_SN_WRITE_VERIFY, OnWriteVerify)
    ON_WM_CLOSE()
    ON_BN_CLICKED(IDC_SN_QUIT, OnQuit)
END_MESSAGE_MAP()

BOOL CSnDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    char serial[kDriverSerialSize] = {0};
    DrvGetSerialNumber(serial, kDriverSerialSize);
    serial[kDriverSerialSize - 1] = 0;
    m_strSerial = serial;
    m_pDevice = m_phone.Device();
    ::SendMessageA(m_editSerial.m_hWnd, EM_LIMITTEXT, CPhonePeripherals::SERIAL_CHARS, 0);
    m_strStatus.LoadString(IDS_SN_STATUS);
    UpdateData(FALSE);

    // Directly below the main dialog, its left edges aligned; pulled back into the work area
    // where that would leave part of it off the screen or under the taskbar (the main dialog
    // normally waits hidden beyond the bottom-right corner).
    RECT parent = {0, 0, 0, 0};
    RECT rect;
    if (m_pMainDlg && m_pMainDlg->m_hWnd) ::GetWindowRect(m_pMainDlg->m_hWnd, &parent);
    ::GetWindowRect(m_hWnd, &rect);
    const int width = rect.right - rect.left;
    const int height = rect.bottom - rect.top;
    const ScreenPoint at = PlaceInside(WorkArea(), parent.left, parent.bottom, width, height);
    MoveWindow(at.x, at.y, width, height, TRUE);
    return TRUE;
}

CPhonePeripherals* CSnDlg::Eeprom()
{
    m_pDevice = m_phone.Device();
    if (!m_pDevice) {
        SetStatus(IDS_SN_NO_DEVICE);
        Show();
        return nullptr;
    }
    CPhonePeripherals* eeprom = dynamic_cast<CPhonePeripherals*>(m_pDevice);
    if (!eeprom) {
        SetStatus(IDS_SN_NO_EEPROM);
        Show();
    }
    return eeprom;
}

void CSnDlg::SetStatus(UINT stringId, const char* arg)
{
    CString format;
    format.LoadString(stringId);
    if (arg)
        m_strStatus.Format(format, arg);
    else
        m_strStatus = format;
}

void CSnDlg::Show()
{
    UpdateData(FALSE);
    m_editStatus.RedrawNow();
}

void CSnDlg::Lock(BOOL lock)
{
    m_editSerial.EnableWindow(!lock);
    m_btnWriteVerify.EnableWindow(!lock);
    m_btnWrite.EnableWindow(!lock);
    m_btnRead.EnableWindow(!lock);
    m_btnQuit.EnableWindow(!lock);
}

void CSnDlg::ReadAndReport(UINT working, UINT found, UINT failed)
{
    CPhonePeripherals* eeprom = Eeprom();
    if (!eeprom) return;
    SetStatus(working);
    Show();
    Lock(TRUE);
    std::string serial;
    if (ReadSerial(*eeprom, &serial))
        SetStatus(found, serial.c_str());
    else
        SetStatus(failed);
    Show();
    Lock(FALSE);
}

void CSnDlg::OnRead() { ReadAndReport(IDS_SN_READING, IDS_SN_READ_OK, IDS_SN_READ_ERROR); }

bool CSnDlg::WriteTyped()
{
    UpdateData(TRUE);
    CPhonePeripherals* eeprom = Eeprom();
    if (!eeprom) return false;
    if (!IsStorableSerial(m_strSerial.str())) {
        SetStatus(IDS_SN_NOT_STORABLE);
        Show();
        return false;
    }
    const std::string serial = SerialToStore(m_strSerial.str());
    // Without a value in the INI file the phone keeps its own product ID: another would make
    // it a different product the next time it is plugged in.
    const WORD productId = ProductIdFromIni(::GetPrivateProfileIntA(kIniSection, kIniProductId, 0, kIniFile),
                                            m_phone.ProductId());
    CString format;
    format.LoadString(IDS_SN_WRITING);
    m_strStatus.Format(format, serial.c_str(), (unsigned)productId);
    Show();
    Lock(TRUE);
    // The part must hold what was written: a failed write or read-back is reported as such.
    const bool ok = WriteSerial(*eeprom, serial, SERIAL_VENDOR_ID, productId);
    SetStatus(ok ? IDS_SN_WRITE_COMPLETE : IDS_SN_WRITE_ERROR);
    Show();
    Lock(FALSE);
    return ok;
}

void CSnDlg::OnWrite() { WriteTyped(); }

void CSnDlg::OnWriteVerify()
{
    if (WriteTyped()) ReadAndReport(IDS_SN_VERIFYING, IDS_SN_WRITE_OK, IDS_SN_WRITE_ERROR);
}

void CSnDlg::OnQuit() { PostMessage(WM_CLOSE); }

void CSnDlg::OnOK() { OnWrite(); }

void CSnDlg::OnCancel() { OnQuit(); }

void CSnDlg::OnClose()
{
    // Only the window goes; the object stays with the main dialog.
    DestroyWindow();
}
