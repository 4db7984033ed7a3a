#include "SkypeClient.h"

#include <atomic>

#include "InstanceCell.h"
#include "MessageFilter.h"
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
};

CSkypeBridgeHost g_bridgeHost;

// The handsets bring Skype's window forward before the first key of a number.
const HandsetNumberHook kNumberHook = {SkypeNumberUnderWay, SkypeBringForward};

}  // namespace

CSkypeClient::CSkypeClient(ISoftphoneHost& host)
{
    // The call bridge hears the link; the link reaches Windows through the real transport.
    SkypeSetEvents(&SkypeBridgeEvents());
    g_bridgeHost.dialog = &host;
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
}

CSkypeClient::~CSkypeClient()
{
    // What Skype told no longer holds, and it is not heard until it is chosen again.
    SkypeForgetClient();
    SkypeLink.linkUp = 0;
    SkypeLink.apiWindow = nullptr;
    g_bridgeHost.dialog = nullptr;
}

void CSkypeClient::PhoneKey(BYTE code) { OnPhoneKey(code); }

void CSkypeClient::TimerTick() { SkypeDiscoverIfDown(); }

bool CSkypeClient::WindowMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    return SkypeHandleWindowMessage(msg, wParam, lParam, result);
}

void CSkypeClient::LookNow()
{
    if (SkypeInitialize()) SkypeDiscover();
}

const HandsetNumberHook* CSkypeClient::NumberHook() const { return &kNumberHook; }
