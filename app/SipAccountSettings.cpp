#include "SipAccountSettings.h"

#include "ClientSettings.h"
#include "UserRegistry.h"

SipAccountSettings LoadSipAccountSettings(ISecretSeal& seal, SipPasswordState* password)
{
    SipAccountSettings s;
    s.account.address = LoadUserText(CLIENT_SETTINGS_SIP_ACCOUNT);
    s.account.authUser = LoadUserText(CLIENT_SETTINGS_SIP_AUTH_USER);
    s.account.outboundProxy = LoadUserText(CLIENT_SETTINGS_SIP_OUTBOUND_PROXY);
    s.account.transport = LoadUserText(CLIENT_SETTINGS_SIP_TRANSPORT);
    s.baresipPath = LoadUserText(CLIENT_SETTINGS_BARESIP_PATH);
    SipPasswordState state = SipPasswordState::None;
    std::string sealed;
    if (LoadUserBinary(CLIENT_SETTINGS_SIP_PASSWORD, &sealed)) {
        state = seal.Open(sealed, &s.account.password) ? SipPasswordState::Kept : SipPasswordState::Unreadable;
        if (state == SipPasswordState::Unreadable) s.account.password.clear();
    }
    if (password) *password = state;
    return s;
}

bool SaveSipAccountSettings(ISecretSeal& seal, const SipAccountSettings& settings, bool keepPassword)
{
    const SipAccount& a = settings.account;
    bool ok = SaveUserText(CLIENT_SETTINGS_SIP_ACCOUNT, a.address) && SaveUserText(CLIENT_SETTINGS_SIP_AUTH_USER, a.authUser) &&
              SaveUserText(CLIENT_SETTINGS_SIP_OUTBOUND_PROXY, a.outboundProxy) &&
              SaveUserText(CLIENT_SETTINGS_SIP_TRANSPORT, a.transport) &&
              SaveUserText(CLIENT_SETTINGS_BARESIP_PATH, settings.baresipPath);
    if (!ok || keepPassword) return ok;
    if (a.password.empty()) return DeleteUserValue(CLIENT_SETTINGS_SIP_PASSWORD);
    std::string sealed;
    return seal.Seal(a.password, &sealed) && SaveUserBinary(CLIENT_SETTINGS_SIP_PASSWORD, sealed);
}
