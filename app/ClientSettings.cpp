#include "ClientSettings.h"

#include "UserRegistry.h"

void LoadClientSettings(std::string* client, std::string* sipAddress)
{
    client->clear();
    sipAddress->clear();
    CRegKey key;
    if (::RegOpenKeyExA(HKEY_CURRENT_USER, CLIENT_SETTINGS_KEY, 0, KEY_READ, key.Out()) != ERROR_SUCCESS) return;
    *client = ReadRegistryText(key.Get(), CLIENT_SETTINGS_CLIENT);
    *sipAddress = ReadRegistryText(key.Get(), CLIENT_SETTINGS_SIP_ADDRESS);
}

bool SaveClient(PhoneClient client)
{
    return SaveUserText(CLIENT_SETTINGS_CLIENT, client == PhoneClient::Sip ? kClientSipWord : kClientSkypeWord);
}

std::string LoadSipAudioModule()
{
    bool present = false;
    const std::string module = LoadUserText(CLIENT_SETTINGS_SIP_AUDIO_MODULE, &present);
    // A module name is a word: anything with a comma or a space would change what baresip is told.
    if (!present || module.find_first_of(", \t") != std::string::npos) return kDefaultSipAudioModule;
    return module;
}

std::string LoadRedial() { return LoadUserText(CLIENT_SETTINGS_REDIAL); }

bool SaveRedial(const std::string& target)
{
    // A value longer than what is read back is not kept (the key would redial a cut address).
    return target.size() <= 255 && SaveUserText(CLIENT_SETTINGS_REDIAL, target);
}

CallerIdStandard LoadCallerIdStandard()
{
    CallerIdStandard standard = CallerIdStandard::Bell202;
    ParseCallerIdStandard(LoadUserText(CLIENT_SETTINGS_CALLER_ID), &standard);
    return standard;
}
