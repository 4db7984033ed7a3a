#include "SkypeClient.h"

#include <atomic>

#include "AppMessages.h"
#include "InstanceCell.h"
#include "MessageFilter.h"
#include "PhoneDevice.h"
#include "SkypeBridge.h"
#include "SkypeHost.h"
#include "SkypeLink.h"
#include "SkypeWinTransport.h"
#include "Vn440Handset.h"

namespace {

// The main dialog as the Skype bridge sees it. One for the process, installed with the first
// Skype client and never removed: the phone event thread may ask it for the main window at any
// time (the handsets' "FOCUS"), also just as a Skype client goes. Everything else is asked on
// the user-interface thread, and reaches the dialog only while a Skype client lives.
class CSkypeBridgeHost : public ISkypeHost {
public:
    std::atomic<ISoftphoneHost*> dialog{nullptr};
    CPhoneRinger* ringer = nullptr;  // the living client's (user-interface thread only)

    HWND MainWindow() override { return SharedMainWindow(); }
    // A hidden dialog counts as background even when it holds the focus, as it does after an
    // owned message box closes: the user cannot be typing into a window they cannot see.
    bool IsPhoneKeyInBackground() override
    {
        ISoftphoneHost* host = dialog.load();
        return !host || !host->Visible() || SkypeIsFocusInBackground(host->Window());
    }
    void KeyInputAppend(char c) override
    {
        if (ISoftphoneHost* host = dialog.load()) host->KeyInputAppend(c);
    }
    void KeyInputDeleteLast() override
    {
        if (ISoftphoneHost* host = dialog.load()) host->KeyInputDeleteLast();
    }
    void KeyInputClear() override
    {
        if (ISoftphoneHost* host = dialog.load()) host->KeyInputClear();
    }
    void SetHookStatus(bool offHook) override
    {
        if (ISoftphoneHost* host = dialog.load()) host->SetHookStatus(offHook);
    }
    bool HasDevice() override
    {
        ISoftphoneHost* host = dialog.load();
        return host && host->HasDevice();
    }
    bool DeviceHasOwnKeyTones() override
    {
        ISoftphoneHost* host = dialog.load();
        return host && host->DeviceHasOwnKeyTones();
    }
    void ShowMessageBox(UINT textId, UINT captionId) override
    {
        if (ISoftphoneHost* host = dialog.load()) host->ShowMessageBox(textId, captionId);
    }
    bool RingsTelephone() override
    {
        ISoftphoneHost* host = dialog.load();
        CPhoneDevice* device = host ? host->OpenDevice() : nullptr;
        return device && !device->IsKeypadHandset();
    }
    void Bell(bool on) override
    {
        if (ringer) ringer->Bell(on);
    }
    void SendCallerId(const CallerIdentity& caller) override
    {
        if (ISoftphoneHost* host = dialog.load()) host->SendCallerId(caller);
    }
    void CancelCallerId() override
    {
        if (ISoftphoneHost* host = dialog.load()) host->CancelCallerId();
    }
    uint64_t NowMs() override { return ::GetTickCount64(); }
};

CSkypeBridgeHost g_bridgeHost;

// The handsets bring Skype's window forward before the first key of a number.
const HandsetNumberHook kNumberHook = {SkypeNumberUnderWay, SkypeBringForward};

}  // namespace

CSkypeClient::CSkypeClient(ISoftphoneHost& host)
    : m_host(host), m_ringer([&host] { return host.OpenDevice(); }), m_deadline(host.Window(), TIMER_CLIENT_DEADLINE)
{
    // The call bridge hears the link; the link reaches Windows through the real transport.
    SkypeSetEvents(&SkypeBridgeEvents());
    g_bridgeHost.dialog = &host;
    g_bridgeHost.ringer = &m_ringer;
    SkypeSetHost(&g_bridgeHost);
    SkypeUseWinTransport();
}

void CSkypeClient::Start()
{
    ISoftphoneHost* host = g_bridgeHost.dialog.load();
    if (!host || !SkypeInitialize()) return;
    // Started elevated, the program must still hear Skype, which runs as the user.
    const UINT fromSkype[] = {SkypeLink.attachMsg, WM_COPYDATA};
    AllowMessagesFromUserPrograms(host->Window(), fromSkype, sizeof fromSkype / sizeof fromSkype[0],
                                  SystemMessageFilter());
    SkypeDiscover();
    ArmDeadline();
}

CSkypeClient::~CSkypeClient()
{
    m_deadline.Stop();
    // What Skype told no longer holds, and it is not heard until it is chosen again (the bell
    // stops and caller ID under way ends with the calls).
    SkypeForgetClient();
    m_host.CancelCallerId();
    SkypeLink.linkUp = 0;
    SkypeLink.apiWindow = nullptr;
    g_bridgeHost.ringer = nullptr;
    g_bridgeHost.dialog = nullptr;
}

void CSkypeClient::PhoneKey(BYTE code)
{
    OnPhoneKey(code);
    ArmDeadline();
}

void CSkypeClient::TimerTick()
{
    SkypeDiscoverIfDown();
    ArmDeadline();
}

bool CSkypeClient::WindowMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    if (!SkypeHandleWindowMessage(msg, wParam, lParam, result)) return false;
    ArmDeadline();
    return true;
}

void CSkypeClient::LookNow()
{
    if (SkypeInitialize()) SkypeDiscover();
    ArmDeadline();
}

void CSkypeClient::PhoneChanged(bool attached)
{
    if (!attached) return;  // the device and what it sounded are gone with it
    m_ringer.NewPhone();
    SkypePhoneAttached();
    ArmDeadline();
}

bool CSkypeClient::TimerFired(UINT_PTR id)
{
    if (id != TIMER_CLIENT_DEADLINE) return false;
    m_deadline.Fired();
    SkypeTelephoneTick();
    ArmDeadline();
    return true;
}

void CSkypeClient::ArmDeadline() { m_deadline.Arm(SkypeTelephoneDeadline(), ::GetTickCount64()); }

const HandsetNumberHook* CSkypeClient::NumberHook() const { return &kNumberHook; }
