#include "VnIpDemoDlg.h"

#include <memory>
#include <new>

#include "AppMessages.h"
#include "ClientFactory.h"
#include "ClientSettings.h"
#include "SipAccountDlg.h"
#include "DiagnosticLog.h"
#include "InstanceCell.h"
#include "MessageFilter.h"
#include "PhoneDevice.h"
#include "PhoneSwitchDlg.h"
#include "ProductTable.h"
#include "SnDlg.h"
#include "SoftphoneClient.h"
#include "VersionInfo.h"
#include "resource.h"

namespace {

const UINT kInitWindowId = 374;

}  // namespace

// The windows, as the attached phone sees them.
class CVnIpDemoDlg::PhoneHost : public IAttachedPhoneHost {
public:
    explicit PhoneHost(CVnIpDemoDlg& dlg) : m_dlg(dlg) {}
    HWND Window() override { return m_dlg.m_hWnd; }
    void StartTimer(UINT_PTR id, UINT ms) override { m_dlg.SetTimer(id, ms, nullptr); }
    void StopTimer(UINT_PTR id) override { m_dlg.KillTimer(id); }
    void ShowDevice(UINT nameId, DWORD pid) override { m_dlg.RefreshDeviceDisplay(nameId, pid); }
    void ShowHardwareTip(bool ready) override
    {
        m_dlg.m_hardwareTip = ready ? IDS_TIP_HARDWARE_READY : IDS_TIP_NO_HARDWARE;
        m_dlg.ShowTip();
        if (m_dlg.m_client) m_dlg.m_client->PhoneChanged(ready);
    }
    void OpenDeviceWindows() override { m_dlg.SetUpDeviceWindows(); }
    void CloseSwitchWindow() override { m_dlg.ClosePhoneSwitch(); }
    void CloseSerialWindow() override { m_dlg.DeleteSerialDialog(); }
    void ShowSerialWindow() override { m_dlg.ShowSerialDialog(); }
    void ReportMixerFailure() override { AfxMessageBox(IDS_CANNOT_OPEN_MIXER, MB_OK); }

private:
    CVnIpDemoDlg& m_dlg;
};

// The dialog, as the softphone client sees it.
class CVnIpDemoDlg::ClientHost : public ISoftphoneHost {
public:
    explicit ClientHost(CVnIpDemoDlg& dlg) : m_dlg(dlg) {}
    HWND Window() override { return m_dlg.m_hWnd; }
    bool Visible() override { return m_dlg.IsWindowVisible() != FALSE; }
    void ClientStateChanged() override { m_dlg.ShowTip(); }
    void KeyInputAppend(char c) override
    {
        m_dlg.m_strKeyInput += c;
        ShowKeyInput();
    }
    void KeyInputDeleteLast() override
    {
        if (!m_dlg.m_strKeyInput.IsEmpty())
            m_dlg.m_strKeyInput = m_dlg.m_strKeyInput.Left(m_dlg.m_strKeyInput.GetLength() - 1);
        ShowKeyInput();
    }
    void KeyInputClear() override { m_dlg.ClearKeyInput(); }
    void SetHookStatus(bool offHook) override
    {
        m_dlg.m_strHookStatus.LoadString(offHook ? IDS_OFF_HOOK : IDS_ON_HOOK);
        m_dlg.UpdateData(FALSE);
    }
    bool HasDevice() override { return m_dlg.Device() != nullptr; }
    bool DeviceHasOwnKeyTones() override { return m_dlg.Device() && m_dlg.Device()->HasOwnKeyTones(); }
    void ShowMessageBox(UINT textId, UINT captionId) override
    {
        CString text, caption;
        text.LoadString(textId);
        caption.LoadString(captionId);
        ::MessageBoxA(SharedMainWindow(), text, caption, MB_OK);
    }
    CPhoneDevice* OpenDevice() override { return m_dlg.m_phone.Closed() ? nullptr : m_dlg.Device(); }
    void SendCallerId(const CallerIdentity& caller) override
    {
        const CallerIdStandard standard = LoadCallerIdStandard();
        if (standard == CallerIdStandard::Off || !Telephone()) return;
        SYSTEMTIME now = {};
        ::GetLocalTime(&now);
        const CallerIdTime when = {now.wMonth, now.wDay, now.wHour, now.wMinute};
        m_dlg.m_phone.SendCallerId(CallerIdBits(CallerIdMessage(caller, when), standard), CallerIdModemOf(standard));
    }
    void CancelCallerId() override { m_dlg.m_phone.CancelCallerId(); }
    std::string PhoneAudioDevice() override
    {
        return m_dlg.Device() && !m_dlg.m_phone.Closed() ? WaveDeviceText(m_dlg.ProductId()) : std::string();
    }

private:
    // The device held, when it carries a telephone (not a keypad handset) and is not closed.
    CPhoneDevice* Telephone()
    {
        CPhoneDevice* device = OpenDevice();
        return device && !device->IsKeypadHandset() ? device : nullptr;
    }
    void ShowKeyInput()
    {
        m_dlg.UpdateData(FALSE);
        m_dlg.m_editKeyInput.RedrawNow();
    }
    CVnIpDemoDlg& m_dlg;
};

// The dialog, as the tray menu sees it.
class CVnIpDemoDlg::TrayHost : public ITrayMenuHost {
public:
    explicit TrayHost(CVnIpDemoDlg& dlg) : m_dlg(dlg) {}
    UINT ChosenClientMenuItem() override { return m_dlg.m_client ? m_dlg.m_client->MenuItem() : 0; }
    void TrayClientChosen(PhoneClient client) override
    {
        SaveClient(client);
        m_dlg.UseClient(client);
    }
    void TrayAbout() override
    {
        CAboutDlg about(&m_dlg);
        about.DoModal();
    }
    void TrayExit() override { m_dlg.Shutdown(); }
    void TraySipAccount() override
    {
        CSipAccountDlg account(&m_dlg, [this] { return SipStatus(); });
        if (account.DoModal() == IDOK && m_dlg.m_client) m_dlg.m_client->AccountChanged();
    }

private:
    // The SIP client's words of the tray tip, without the hardware's.
    std::string SipStatus() const
    {
        CString text;
        if (!m_dlg.m_client || m_dlg.m_client->MenuItem() != ID_TRAY_CLIENT_SIP) {
            text.LoadString(IDS_SIP_STATUS_NO_CLIENT);
            return (const char*)text;
        }
        CString format;
        format.LoadString(m_dlg.m_client->TipFormat());
        text.Format(format, m_dlg.m_client->TipDetail().c_str());
        std::string words = (const char*)text;
        const size_t b = words.find_first_not_of(' ');
        return b == std::string::npos ? std::string() : words.substr(b);
    }
    CVnIpDemoDlg& m_dlg;
};

// CInitAppWnd ----------------------------------------------------------------------------

LRESULT CInitAppWnd::DefWindowProc(UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_COPYDATA) {
        const COPYDATASTRUCT* cds = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
        if (cds && IsQuitRequestTag(cds->dwData)) {
            if (!m_pOwner) return 0;
            return m_pOwner->PostMessage(WM_COMMAND, IDOK, 0);
        }
    }
    return CWnd::DefWindowProc(msg, wParam, lParam);
}

// CAboutDlg ------------------------------------------------------------------------------

CAboutDlg::CAboutDlg(CWnd* parent) : CDialog(IDD_ABOUTBOX, parent) {}

BOOL CAboutDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    CString format, text;
    format.LoadString(IDS_ABOUT_VERSION);
    text.Format(format, ProgramVersion().c_str());
    ::SetDlgItemTextA(m_hWnd, IDC_ABOUT_VERSION, text);
    return TRUE;
}

// CVnIpDemoDlg ---------------------------------------------------------------------------

CVnIpDemoDlg::CVnIpDemoDlg(CWnd* parent)
    : CDialog(IDD_VNIPDEMO_DIALOG, parent),
      m_phoneHost(new PhoneHost(*this)),
      m_clientHost(new ClientHost(*this)),
      m_trayHost(new TrayHost(*this)),
      m_tray(new CTrayIcon(*m_trayHost)),
      m_phone(*m_phoneHost),
      m_wndInit(this)
{
    m_hIcon = ::LoadIconA(AfxGetInstanceHandle(), MAKEINTRESOURCEA(IDR_MAINFRAME));
    m_hInstance = AfxGetInstanceHandle();
}

CVnIpDemoDlg::~CVnIpDemoDlg()
{
    // Normally Shutdown has released everything; this covers an initialisation that ended early.
    delete m_pSwitchDlg;
    m_pSwitchDlg = nullptr;
    m_client.reset();
}

void CVnIpDemoDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_RESET_ECC, m_btnResetEcc);
    DDX_Control(pDX, IDC_GC, m_btnGc);
    DDX_Control(pDX, IDC_ECC, m_btnEcc);
    DDX_Control(pDX, IDC_MIC_MUTE, m_chkMicMute);
    DDX_Control(pDX, IDC_MIC_VOLUME, m_sliderMic);
    DDX_Control(pDX, IDC_MIC_LABEL, m_lblMic);
    DDX_Control(pDX, IDC_SPEAKER_VOLUME, m_sliderSpeaker);
    DDX_Control(pDX, IDC_SPEAKER_MUTE, m_chkSpeakerMute);
    DDX_Control(pDX, IDC_SPEAKER_LABEL, m_lblSpeaker);
    DDX_Control(pDX, IDC_SWITCH_TO_PCP, m_btnSwitchToPcp);
    DDX_Control(pDX, IDC_SWITCH_TO_PHONE, m_btnSwitchToPhone);
    DDX_Control(pDX, IDC_ON_HOOK, m_btnOnHook);
    DDX_Control(pDX, IDC_OFF_HOOK, m_btnOffHook);
    DDX_Control(pDX, IDC_KEY_9, m_btnKey9);
    DDX_Control(pDX, IDC_KEY_8, m_btnKey8);
    DDX_Control(pDX, IDC_KEY_7, m_btnKey7);
    DDX_Control(pDX, IDC_KEY_6, m_btnKey6);
    DDX_Control(pDX, IDC_KEY_5, m_btnKey5);
    DDX_Control(pDX, IDC_KEY_4, m_btnKey4);
    DDX_Control(pDX, IDC_KEY_3, m_btnKey3);
    DDX_Control(pDX, IDC_KEY_2, m_btnKey2);
    DDX_Control(pDX, IDC_KEY_POUND, m_btnKeyPound);
    DDX_Control(pDX, IDC_KEY_STAR, m_btnKeyStar);
    DDX_Control(pDX, IDC_KEY_0, m_btnKey0);
    DDX_Control(pDX, IDC_KEY_1, m_btnKey1);
    DDX_Control(pDX, IDC_SERIAL_NUMBER, m_lblSerialNumber);
    DDX_Control(pDX, IDC_SERIAL_LABEL, m_lblSerial);
    DDX_Control(pDX, IDC_HOOK_STATUS, m_lblHookStatus);
    DDX_Control(pDX, IDC_HOOK_LABEL, m_lblHook);
    DDX_Control(pDX, IDC_KEY_INPUT, m_editKeyInput);
    DDX_Control(pDX, IDC_CLEAR, m_btnClear);
    DDX_Control(pDX, IDC_KEY_INPUT_LABEL, m_lblKeyInput);
    DDX_Text(pDX, IDC_DEVICE_INFO, m_strDeviceInfo);
    DDX_Text(pDX, IDC_KEY_INPUT, m_strKeyInput);
    DDX_Text(pDX, IDC_PRODUCT_ID, m_strProductId);
    DDX_Text(pDX, IDC_HOOK_STATUS, m_strHookStatus);
    DDX_Text(pDX, IDC_VENDOR_ID, m_strVendorId);
    DDX_Text(pDX, IDC_SERIAL_NUMBER, m_strSerialNumber);
    DDX_Check(pDX, IDC_SPEAKER_MUTE, m_bSpeakerMute);
    DDX_Check(pDX, IDC_MIC_MUTE, m_bMicMute);
}

BEGIN_MESSAGE_MAP(CVnIpDemoDlg, CDialog)
    ON_WM_PAINT()
    ON_WM_QUERYDRAGICON()
    ON_WM_CLOSE()
    ON_BN_CLICKED(IDC_CLEAR, OnClear)
    ON_WM_TIMER()
    ON_BN_CLICKED(IDOK, OnExit)
    ON_COMMAND(IDCANCEL, OnEscape)
    ON_CONTROL_RANGE(BN_CLICKED, IDC_KEY_0, IDC_KEY_1, OnKey)  // the twelve keys, 1022..1033
    ON_BN_CLICKED(IDC_OFF_HOOK, OnOffHook)
    ON_BN_CLICKED(IDC_ON_HOOK, OnOnHook)
    ON_BN_CLICKED(IDC_SWITCH_TO_PHONE, OnSwitchToPhone)
    ON_BN_CLICKED(IDC_SWITCH_TO_PCP, OnSwitchToPcp)
    ON_BN_CLICKED(IDC_SPEAKER_MUTE, OnSpeakerMute)
    ON_BN_CLICKED(IDC_MIC_MUTE, OnMicMute)
    ON_WM_HSCROLL()
    ON_BN_CLICKED(IDC_ECC, OnEcc)
    ON_BN_CLICKED(IDC_GC, OnGc)
    ON_BN_CLICKED(IDC_RESET_ECC, OnResetEcc)
    ON_CONTROL_RANGE(BN_CLICKED, IDC_RING_ON, IDC_RING_OFF, OnRegisterButton)
    ON_CONTROL_RANGE(BN_CLICKED, IDC_REG_1C_03, IDC_REG_1A_01, OnRegisterButton)
    ON_BN_CLICKED(IDC_SKYPE_TEST, OnClientTest)
    ON_BN_CLICKED(IDC_SEND_TEST_STRING, OnSendTestString)
END_MESSAGE_MAP()

// Initialisation -------------------------------------------------------------------------

BOOL CVnIpDemoDlg::OnInitDialog()
{
    // The window handle goes into the shared cell before anything here can fail.
    ::InterlockedExchange(SharedInstanceCell(), (LONG)(LONG_PTR)m_hWnd);
    CDialog::OnInitDialog();
    RefreshDeviceDisplay(IDS_NOT_FOUND, PID_NONE);
    SetIcon(m_hIcon, TRUE);
    SetIcon(m_hIcon, FALSE);

    if (!m_phone.LoadDriver()) {
        EndDialog(-1);
        return FALSE;
    }

    m_tray->Attach(m_hWnd, m_hInstance);
    m_hardwareTip = IDS_TIP_NO_HARDWARE;
    ShowTip();
    ClearKeyInput();

    RECT none = {0, 0, 0, 0};
    m_wndInit.CreateEx(0, AfxRegisterWndClass(CS_HREDRAW | CS_VREDRAW), INIT_WINDOW_NAME, WS_CHILD, none,
                       ::GetDesktopWindow(), kInitWindowId);

    // A library that cannot announce devices leaves the probing to us.
    if (!m_phone.WatchArrivals()) DetectDevice();

    SetWindowPos(HWND_TOPMOST, 0, 0, 0, 0, SWP_HIDEWINDOW);
    MoveWindow(::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN), 0, 0, TRUE);
    PostMessage(WM_SHOW_MAIN, 0, 0);

    // Started elevated, the program must still hear the shell's new-taskbar broadcast, which
    // comes from the user's Explorer (a client lets its own softphone's messages through).
    const UINT fromUser[] = {m_tray->TaskbarCreatedMessage()};
    AllowMessagesFromUserPrograms(m_hWnd, fromUser, sizeof fromUser / sizeof fromUser[0], SystemMessageFilter());
    UseClient(m_clientChoice.client);
    SetTimer(TIMER_CLIENT, CLIENT_TIMER_PERIOD_MS, nullptr);
    if (m_bSerialDialogAtStart) PostMessage(WM_OPEN_SERIAL_DIALOG, 0, 0);
    return FALSE;
}

// Window procedure routing ---------------------------------------------------------------

LRESULT CVnIpDemoDlg::DefWindowProc(UINT msg, WPARAM wParam, LPARAM lParam)
{
    // The client's own messages (its softphone's answers, its socket) go to it alone.
    LRESULT result = 1;
    if (m_client && m_client->WindowMessage(msg, wParam, lParam, &result)) return result;
    switch (msg) {
    case WM_PHONE_EVENT:
        HandlePhoneEvent(wParam, lParam);
        return 1;
    case WM_DEVICE_ARRIVED:
        m_phone.HandleArrived((DWORD)lParam);
        return 1;
    case WM_DEVICE_REMOVED:
        m_phone.HandleRemoved((DWORD)lParam);
        return 1;
    case WM_DEVICE_INPUT:
        if (Device() && !m_phone.Closed()) OnPhoneKey((BYTE)Device()->TranslateInput(LOWORD(wParam)));
        return 1;
    case VNMSG_MIXER_CONTROL_CHANGE:
        if (!m_phone.Closed()) {
            m_phone.MixerChange(wParam, lParam);
            RefreshDeviceDisplay(0, ProductId());
        }
        return 1;
    case WM_DEVICECHANGE:
        m_phone.DeviceChange(wParam, lParam);
        return 1;
    case WM_POWERBROADCAST:
        if (wParam == PBT_APMRESUMECRITICAL || wParam == PBT_APMRESUMESUSPEND) {
            m_phone.Resume();
            // The device came back at its power-up state: what the client drives is set again.
            if (m_client && Device() && !m_phone.Closed()) m_client->PhoneChanged(true);
        }
        return 1;
    case WM_SHOW_MAIN:
        ShowWindow(wParam ? SW_SHOWNORMAL : SW_HIDE);
        return 1;
    case WM_OPEN_SERIAL_DIALOG:
        OpenSerialDialog();
        return 1;
    case WM_QUERYENDSESSION:
        return TRUE;  // nothing to save: the session (or the Restart Manager) may end it
    case WM_ENDSESSION:
        // Log-off, shut-down, or a setup ending the program through the Restart Manager: the
        // phone goes quiet and the program ends, as by its own Exit. A cancelled end changes nothing.
        if (wParam) Shutdown();
        return 0;
    default:
        break;
    }
    if (m_tray->WindowMessage(msg, wParam, lParam, &result)) return result;
    return CDialog::DefWindowProc(msg, wParam, lParam);
}

// Painting -------------------------------------------------------------------------------

void CVnIpDemoDlg::OnPaint()
{
    if (!IsIconic()) {
        CWnd::DefWindowProc(WM_PAINT, 0, 0);
        return;
    }
    PAINTSTRUCT ps;
    HDC dc = ::BeginPaint(m_hWnd, &ps);
    SendMessage(WM_ICONERASEBKGND, (WPARAM)dc, 0);
    int cxIcon = ::GetSystemMetrics(SM_CXICON);
    int cyIcon = ::GetSystemMetrics(SM_CYICON);
    RECT rect;
    ::GetClientRect(m_hWnd, &rect);
    int x = (rect.right - rect.left - cxIcon + 1) / 2;
    int y = (rect.bottom - rect.top - cyIcon + 1) / 2;
    ::DrawIcon(dc, x, y, m_hIcon);
    ::EndPaint(m_hWnd, &ps);
}

LRESULT CVnIpDemoDlg::OnQueryDragIcon() { return (LRESULT)m_hIcon; }

// Timers ---------------------------------------------------------------------------------

void CVnIpDemoDlg::OnTimer(UINT_PTR id)
{
    KillTimer(id);
    if (id == TIMER_DETECT) {
        if (!m_phone.Closed()) DetectDevice();
        return;
    }
    if (id == TIMER_CLIENT) {
        SetTimer(TIMER_CLIENT, CLIENT_TIMER_PERIOD_MS, nullptr);
        if (m_client) m_client->TimerTick();
    } else if (m_client && m_client->TimerFired(id)) {
        return;
    }
    if (!m_phone.CheckLost()) CWnd::DefWindowProc(WM_TIMER, 0, 0);
}

// The client -----------------------------------------------------------------------------

void CVnIpDemoDlg::UseClient(PhoneClient client)
{
    // The client chosen again stays as it is.
    if (!m_client || client != m_clientChoice.client) {
        m_clientChoice.client = client;
        m_client.reset();  // the one no longer chosen stops before the other starts
        m_client = MakeClient(m_clientChoice, *m_clientHost);
        m_client->Start();
    }
    ShowTip();
}

void CVnIpDemoDlg::OnPhoneKey(BYTE code)
{
    // Every key, the hook keys included, is the chosen client's.
    if (m_client) m_client->PhoneKey(code);
}

void CVnIpDemoDlg::ShowTip()
{
    if (m_phone.Closed() || !m_hardwareTip) return;
    const std::string detail = m_client ? m_client->TipDetail() : std::string();
    m_tray->Show(m_hardwareTip, m_client ? m_client->TipFormat() : 0, detail);
}

// Closing --------------------------------------------------------------------------------

void CVnIpDemoDlg::OnClose()
{
    m_tray->Remove();
    OnExit();
}

void CVnIpDemoDlg::OnExit() { Shutdown(); }

void CVnIpDemoDlg::OnEscape()
{
    // Escape ends the program only from the dialog a person sees. The hidden dialog keeps the
    // keyboard focus after a box it owns closes (the log-out box), and the hang-up key passes
    // an Escape on to whatever has the focus: that must not end the program.
    if (IsWindowVisible()) OnExit();
}

void CVnIpDemoDlg::Shutdown()
{
    if (m_phone.Closed()) return;  // a second request finds everything released already
    m_client.reset();  // silences a ringing phone while the driver is still there
    m_phone.Close();
    m_tray->Remove();
    KillTimer(TIMER_TEARDOWN);
    m_wndInit.DestroyWindow();
    m_phone.UnloadDriver();
    ::PostMessageA(m_hWnd, WM_QUIT, 0, 0);
}

// The windows around the attached phone ------------------------------------------------------

BOOL CVnIpDemoDlg::DetectDevice() { return m_phone.Detect() ? TRUE : FALSE; }

void CVnIpDemoDlg::HandlePhoneEvent(WPARAM kind, LPARAM code)
{
    if (m_phone.Closed()) return;
    if (kind == PHONE_EVENT_KEY) {
        OnPhoneKey((BYTE)(code & 0xFF));
    } else if (kind == PHONE_EVENT_LOST) {
        m_phone.HandleLost();
    }
}

void CVnIpDemoDlg::SetUpDeviceWindows()
{
    CPhoneDevice* device = Device();
    if (device->HasSwitch()) {
        if (!m_pSwitchDlg) {
            CPhoneSwitchDlg* dlg = new (std::nothrow) CPhoneSwitchDlg(this, m_phone);
            if (dlg && !dlg->Create(IDD_PHONE_SWITCH, this)) {
                delete dlg;
                dlg = nullptr;
            }
            m_pSwitchDlg = dlg;
        }
        if (m_pSwitchDlg) {
            m_pSwitchDlg->ShowWindow(SW_SHOW);
            m_pSwitchDlg->RedrawNow();
        }
    }
    if (ProductId() == PID_PCI_PHONE) {
        OnEcc();
        OnGc();
    }
}

void CVnIpDemoDlg::ClosePhoneSwitch()
{
    if (!m_pSwitchDlg) return;
    m_pSwitchDlg->DestroyWindow();
    delete m_pSwitchDlg;
    m_pSwitchDlg = nullptr;
}

void CVnIpDemoDlg::DeleteSerialDialog()
{
    delete m_pSnDlg;
    m_pSnDlg = nullptr;
}

void CVnIpDemoDlg::OpenSerialDialog()
{
    if (m_phone.Closed()) return;
    if (!m_pSnDlg) m_pSnDlg = new (std::nothrow) CSnDlg(this, m_phone);
    ShowSerialDialog();
}

void CVnIpDemoDlg::ShowSerialDialog()
{
    if (!m_pSnDlg) return;
    // Quit destroyed only the window: the object makes a new one.
    if (!m_pSnDlg->GetSafeHwnd() && !m_pSnDlg->Create(IDD_SERIAL_NUMBER, this)) return;
    m_pSnDlg->ShowWindow(SW_SHOW);
}
