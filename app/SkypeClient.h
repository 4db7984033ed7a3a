// Skype as the program's client: a thin object over the process-wide Skype link and call
// bridge (skype/: SkypeLink.h, SkypeBridge.h, skype/win/SkypeWinTransport.h), whose functions
// keep their names and behaviour. While it lives the bridge sees the main dialog through the
// host it installs; it registers Skype's messages and discovers Skype as it starts, rediscovers
// on the client timer while the link is down, and hears the attach message and WM_COPYDATA.
// Made when Skype is the chosen client (ClientFactory.h), destroyed when it no longer is: then
// what Skype told is forgotten, and Skype is not heard until it is chosen again.
// On a telephone the bridge rings the bell through this object's ringer (PhoneRinger.h) and sends
// caller ID through the dialog; this object arms the dialog's deadline timer
// (TIMER_CLIENT_DEADLINE) for the bridge's next step of the bell's cadence after everything that
// reaches the bridge. Everything runs on the user-interface thread.
#pragma once

#include "AppMessages.h"
#include "DeadlineTimer.h"
#include "PhoneRinger.h"
#include "SoftphoneClient.h"
#include "resource.h"

class CSkypeClient : public ISoftphoneClient {
public:
    static constexpr UINT kMenuItem = ID_TRAY_CLIENT_SKYPE;

    explicit CSkypeClient(ISoftphoneHost& host);
    ~CSkypeClient() override;
    CSkypeClient(const CSkypeClient&) = delete;
    CSkypeClient& operator=(const CSkypeClient&) = delete;

    void Start() override;
    void PhoneKey(BYTE code) override;
    void TimerTick() override;
    bool WindowMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    UINT TipFormat() const override { return 0; }  // the tray tip as it always was
    UINT MenuItem() const override { return kMenuItem; }
    void LookNow() override;
    const HandsetNumberHook* NumberHook() const override;
    void PhoneChanged(bool attached) override;
    bool TimerFired(UINT_PTR id) override;

private:
    // The deadline timer set for the bridge's next step (killed when none is due).
    void ArmDeadline();

    ISoftphoneHost& m_host;
    // What the bridge rings on the telephone; silences it when this object goes.
    CPhoneRinger m_ringer;
    CDeadlineTimer m_deadline;
};
