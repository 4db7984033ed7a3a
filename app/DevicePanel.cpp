// The device panel of the main dialog: what was found, and the demo controls.
#include "VnIpDemoDlg.h"

#include "ChipRegisters.h"
#include "PhoneDevice.h"
#include "PhoneOutputs.h"
#include "ProductTable.h"
#include "Vn210Phone.h"
#include "SoftphoneClient.h"
#include "Vn440BPcp.h"
#include "VnIpApi.h"
#include "resource.h"

namespace {
const int kSerialBufferSize = 32;
// Half of the largest 16-bit volume: 0xFFFF / 2 gives 0x7FFF, so full volume sits at the right end
// of the slider. The slider code halves on reading and doubles on writing, so both places must
// change together with this range.
const int kSliderMax = 0x7FFF;       // a slider shows volume / 2
const int kSliderPage = 0x1FFF;
// 0x1FFF / 4 is 2047 in whole numbers, so one page step of 8191 passes about four ticks.
const int kSliderTicks = 0x1FFF / 4;
// Stands in when the library leaves the volume unwritten; the slider then shows 0x7FFF / 2 =
// 0x3FFF, about the middle.
const DWORD kDefaultVolume = 0x7FFF;

// The register buttons write 3 or 1, the values that sound and silence the buzzer.
enum : BYTE { VALUE_03 = BUZZER_CONTROL_SOUNDING, VALUE_01 = BUZZER_CONTROL_SILENT };

const char kTestString[] = "Lumetrix";

// The keypad: a key's code is its place here, its character the same place in kKeypadChars.
const int kKeypadIds[] = {IDC_KEY_0, IDC_KEY_1, IDC_KEY_2, IDC_KEY_3, IDC_KEY_4, IDC_KEY_5,
                          IDC_KEY_6, IDC_KEY_7, IDC_KEY_8, IDC_KEY_9, IDC_KEY_STAR, IDC_KEY_POUND};
// Must stay in step with kKeypadIds: the star key is entry 10 and the pound key entry 11 in both,
// and the same number goes to the line as the key code.
const char kKeypadChars[] = "0123456789*#";
const int kKeypadKeys = sizeof kKeypadIds / sizeof kKeypadIds[0];

// The register buttons: one row each, what a press writes.
struct RegisterButton {
    int id;
    // A plain function pointer, so a row's lambda can capture nothing; what a press writes has to
    // be fixed in the row.
    void (*press)();
};
const RegisterButton kRegisterButtons[] = {
    {IDC_RING_ON, [] { SetBuzzer(BuzzerMode::Ringing); }},
    {IDC_RING_OFF, [] { SetBuzzer(BuzzerMode::Silent); }},
    {IDC_REG_1C_03, [] { DrvSetReg(CHIP_OUTPUT_1C, VALUE_03); }},
    {IDC_REG_1C_01, [] { DrvSetReg(CHIP_OUTPUT_1C, VALUE_01); }},
    {IDC_REG_1B_03, [] { DrvSetReg(CHIP_OUTPUT_1B, VALUE_03); }},
    {IDC_REG_1B_01, [] { DrvSetReg(CHIP_OUTPUT_1B, VALUE_01); }},
    {IDC_REG_1A_03, [] { SetBuzzer(BuzzerMode::Steady); }},
    {IDC_REG_1A_01, [] { SetBuzzer(BuzzerMode::Silent); }},
};
}  // namespace

void CVnIpDemoDlg::ShowControl(int id, BOOL show)
{
    HWND item = GetDlgItem(id);
    // An ID with no control in the dialog is passed over.
    if (!item) return;
    ::ShowWindow(item, show ? SW_SHOW : SW_HIDE);
    ::RedrawWindow(item, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
}

void CVnIpDemoDlg::ShowControl(CWnd& control, BOOL show)
{
    if (!control.m_hWnd) return;
    control.ShowWindow(show ? SW_SHOW : SW_HIDE);
    control.RedrawNow();
}

void CVnIpDemoDlg::EnableControl(int id, BOOL enable)
{
    if (HWND item = GetDlgItem(id)) ::EnableWindow(item, enable);
}

// Shows the state named by the arguments, not by ProductId(): a removal calls this with PID_NONE
// while the old device object still waits for teardown. ComputePanelRules decides what is shown
// and enabled; the rest applies its answer, and the texts reach the window only with UpdateData at
// the end.
void CVnIpDemoDlg::RefreshDeviceDisplay(UINT nameId, DWORD pid)
{
    // Only the PCI card tells whether its board has the echo-canceller reset and gain control.
    CVn210Phone* card = pid == PID_PCI_PHONE ? dynamic_cast<CVn210Phone*>(Device()) : nullptr;
    const bool hasEchoControls = card && card->HasEchoControls();
    PanelRules rules = ComputePanelRules(nameId, pid, hasEchoControls);

    // All zeros, so when no serial number is read the text is empty and both serial labels are
    // hidden below.
    char serial[kSerialBufferSize] = {0};
    // With nameId 0 the device text shown before stays.
    if (nameId != 0) m_strDeviceInfo.LoadString(nameId);
    m_strVendorId.Format("0x%04X", m_wVendorId);
    if (rules.readSerial) {
        DrvGetSerialNumber(serial, kSerialBufferSize);
        // A reply that fills all 32 bytes has no terminator: keep its first 31 characters.
        serial[kSerialBufferSize - 1] = '\0';
    } else {
        // Replaces the hexadecimal vendor ID formatted just above, which is shown only when the
        // rules ask for the serial number.
        m_strVendorId.LoadString(IDS_NOT_AVAILABLE);
    }
    if (pid != PID_NONE) {
        m_strProductId.Format("0x%04X", (unsigned)pid);
    } else {
        m_strProductId.LoadString(IDS_NOT_AVAILABLE);
    }
    if (rules.blankKeyInput) m_strKeyInput.Empty();

    ShowControl(m_lblHook, rules.hookShown);
    ShowControl(m_lblHookStatus, rules.hookShown);
    // Each refresh starts again from on-hook, whatever the status said before.
    m_strHookStatus.LoadString(IDS_ON_HOOK);

    bool serialShown = serial[0] != '\0';
    ShowControl(m_lblSerial, serialShown);
    ShowControl(m_lblSerialNumber, serialShown);
    m_strSerialNumber = serial;

    m_btnClear.EnableWindow(rules.controlsEnabled);
    m_lblKeyInput.EnableWindow(rules.controlsEnabled);

    ShowControl(m_btnSwitchToPhone, rules.pathShown);
    ShowControl(m_btnSwitchToPcp, rules.pathShown);
    m_btnSwitchToPhone.EnableWindow(rules.pathEnabled);
    m_btnSwitchToPcp.EnableWindow(rules.pathEnabled);
    ShowControl(m_btnOffHook, rules.gatewayShown);
    ShowControl(m_btnOnHook, rules.gatewayShown);
    m_btnOffHook.EnableWindow(rules.gatewayEnabled);
    m_btnOnHook.EnableWindow(rules.gatewayEnabled);
    for (int id : kKeypadIds) {
        ShowControl(id, rules.gatewayShown);
        EnableControl(id, rules.gatewayEnabled);
    }

    // Without an open mixer the sliders keep their old range and position and are only disabled
    // below.
    if (m_phone.MixerOpen()) {
        DWORD volume = kDefaultVolume;
        DrvGetSpeakerVolume(&volume);
        DrvGetSpeakerMute(&m_bSpeakerMute);
        m_sliderSpeaker.SetRange(0, kSliderMax, TRUE);
        m_sliderSpeaker.SetPageSize(kSliderPage);
        m_sliderSpeaker.SetTicFreq(kSliderTicks);
        // A volume of 0xFFFF becomes position 0x7FFF, the slider's maximum; one of 0x8000 becomes
        // 0x4000.
        m_sliderSpeaker.SetPos((int)(volume / 2));
        m_sliderSpeaker.RedrawNow();

        // Set again, or an unwritten microphone volume would show the speaker's value.
        volume = kDefaultVolume;
        DrvGetMicVolume(&volume);
        DrvGetMicMute(&m_bMicMute);
        m_sliderMic.SetRange(0, kSliderMax, TRUE);
        m_sliderMic.SetPageSize(kSliderPage);
        m_sliderMic.SetTicFreq(kSliderTicks);
        m_sliderMic.SetPos((int)(volume / 2));
        m_sliderMic.RedrawNow();
    }
    const BOOL mixerOpen = m_phone.MixerOpen() ? TRUE : FALSE;
    m_lblSpeaker.EnableWindow(mixerOpen);
    m_sliderSpeaker.EnableWindow(mixerOpen);
    m_chkSpeakerMute.EnableWindow(mixerOpen);
    m_chkMicMute.EnableWindow(mixerOpen);
    m_sliderMic.EnableWindow(mixerOpen);
    m_lblMic.EnableWindow(mixerOpen);

    m_btnEcc.EnableWindow(rules.eccShown);
    m_btnEcc.ShowWindow(rules.eccShown ? SW_SHOW : SW_HIDE);
    m_btnResetEcc.EnableWindow(rules.extraShown);
    m_btnResetEcc.ShowWindow(rules.extraShown ? SW_SHOW : SW_HIDE);
    m_btnGc.EnableWindow(rules.extraShown);
    m_btnGc.ShowWindow(rules.extraShown ? SW_SHOW : SW_HIDE);

    // Copies the member strings and the mute flags into the controls, so it has to come after
    // everything that sets them.
    UpdateData(FALSE);
}

void CVnIpDemoDlg::ClearKeyInput()
{
    m_strKeyInput.Empty();
    UpdateData(FALSE);
    m_editKeyInput.RedrawNow();
}

void CVnIpDemoDlg::OnClear() { ClearKeyInput(); }

// Keypad of the line gateways ----------------------------------------------------------

void CVnIpDemoDlg::OnKeypad(int code)
{
    // The code is used as an index without a check and must be 0 to 11; OnKey passes only places
    // found in the table. The character is shown even when no gateway line is there to dial it.
    m_strKeyInput += kKeypadChars[code];
    UpdateData(FALSE);
    DialGatewayKey(code);
}

void CVnIpDemoDlg::OnKey(UINT id)
{
    // Turns the control ID into its place in the table: IDC_KEY_STAR gives 10, which shows '*' and
    // dials code 10. An ID not listed does nothing.
    for (int code = 0; code < kKeypadKeys; ++code) {
        if (kKeypadIds[code] == (int)id) OnKeypad(code);
    }
}

BOOL CVnIpDemoDlg::IsPcp(DWORD productId) { return IsPcpProduct(productId); }
BOOL CVnIpDemoDlg::IsPcpSlic(DWORD productId) { return IsPcpSlicProduct(productId); }

// The gateway products are told by product ID; the object is checked to be of the class the ID
// names, so a product that changed while its old object waits for teardown finds nothing.
CPhoneLine* CVnIpDemoDlg::GatewayLine()
{
    CPhoneDevice* device = Device();
    if (!device) return nullptr;
    if (IsPcp(ProductId())) return dynamic_cast<CVn440BPcp*>(device);
    if (IsPcpSlic(ProductId())) return dynamic_cast<CVn440BPcpSlic*>(device);
    return nullptr;
}

// Only the SLIC gateway has a path to switch, so the other gateway gets null here although
// GatewayLine finds it.
CVn440BPcpSlic* CVnIpDemoDlg::GatewayWithPath()
{
    if (!Device() || !IsPcpSlic(ProductId())) return nullptr;
    return dynamic_cast<CVn440BPcpSlic*>(Device());
}

void CVnIpDemoDlg::DialGatewayKey(int code)
{
    if (CPhoneLine* line = GatewayLine()) line->DialKey(code);
}

void CVnIpDemoDlg::OnOffHook()
{
    if (CPhoneLine* line = GatewayLine()) line->SetHook(TRUE);
}

void CVnIpDemoDlg::OnOnHook()
{
    if (CPhoneLine* line = GatewayLine()) line->SetHook(FALSE);
}

void CVnIpDemoDlg::OnSwitchToPhone()
{
    if (CVn440BPcpSlic* gateway = GatewayWithPath()) gateway->SelectPhonePath(TRUE);
}

void CVnIpDemoDlg::OnSwitchToPcp()
{
    if (CVn440BPcpSlic* gateway = GatewayWithPath()) gateway->SelectPhonePath(FALSE);
}

// Volume and mute ----------------------------------------------------------------------

void CVnIpDemoDlg::OnSpeakerMute()
{
    // Fetches the check box into m_bSpeakerMute first; without this the library would be sent the
    // state from before the click.
    UpdateData(TRUE);
    DrvSetSpeakerMute(m_bSpeakerMute);
}

void CVnIpDemoDlg::OnMicMute()
{
    UpdateData(TRUE);
    DrvSetMicMute(m_bMicMute);
}

void CVnIpDemoDlg::OnHScroll(UINT code, UINT pos, HWND scrollBar)
{
    if (scrollBar) {
        // The position is asked of the slider because the message's own `pos` holds it only for
        // thumb moves, not for arrow keys or page steps.
        int p = (int)::SendMessageA(scrollBar, TBM_GETPOS, 0, 0);
        if (scrollBar == m_sliderSpeaker.m_hWnd) {
            // Undoes the halving: position 0x4000 sets volume 0x8000, and the right end sets
            // 0xFFFE, since the lowest bit is lost.
            DrvSetSpeakerVolume((DWORD)(2 * p));
        } else if (scrollBar == m_sliderMic.m_hWnd) {
            DrvSetMicVolume((DWORD)(2 * p));
        }
    }
    CWnd::DefWindowProc(WM_HSCROLL, MAKEWPARAM(code, pos), (LPARAM)scrollBar);
}

// PCI card echo canceller and gain control ---------------------------------------------

namespace {
// Flips one of the card's audio controls on `device` (none: nothing changes) and has its button
// say what a press does next.
void ToggleControl(CPhoneDevice* device, BOOL (CPhoneDevice::*enable)(BOOL), BOOL* on, CButton& button,
                   UINT turnOffText, UINT turnOnText)
{
    // Leaves before the flag flips, so the flag and the caption stay matched when there is no
    // device.
    if (!device) return;
    *on = !*on;
    (device->*enable)(*on);
    CString caption;
    // The flag is already the new state here: just turned on, the button offers to turn off.
    caption.LoadString(*on ? turnOffText : turnOnText);
    button.SetWindowText(caption);
}
}  // namespace

void CVnIpDemoDlg::OnEcc()
{
    ToggleControl(Device(), &CPhoneDevice::EnableEchoCanceller, &m_bEcc, m_btnEcc, IDS_TURN_ECC_OFF, IDS_TURN_ECC_ON);
}

void CVnIpDemoDlg::OnGc()
{
    ToggleControl(Device(), &CPhoneDevice::EnableGainControl, &m_bGc, m_btnGc, IDS_TURN_GC_OFF, IDS_TURN_GC_ON);
}

void CVnIpDemoDlg::OnResetEcc()
{
    if (CPhoneDevice* device = Device()) device->ResetEchoCanceller();
}

// Register buttons (written whether or not a device is there) ---------------------------

void CVnIpDemoDlg::OnRegisterButton(UINT id)
{
    // An ID outside the table writes nothing.
    for (const RegisterButton& button : kRegisterButtons) {
        if (button.id == (int)id) button.press();
    }
}

// The softphone client ------------------------------------------------------------------

void CVnIpDemoDlg::OnClientTest()
{
    // The client may not exist; the button then does nothing.
    if (m_client) m_client->LookNow();
}

void CVnIpDemoDlg::OnSendTestString() { PhoneShowText(kTestString); }
