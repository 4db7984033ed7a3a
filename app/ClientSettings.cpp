#include "ClientSettings.h"

#include <windows.h>

namespace {
// An open registry key, closed once by its owner.
class CRegKey {
public:
    CRegKey() = default;
    ~CRegKey()
    {
        if (m_key) ::RegCloseKey(m_key);
    }
    CRegKey(const CRegKey&) = delete;
    CRegKey& operator=(const CRegKey&) = delete;
    HKEY* Out() { return &m_key; }
    HKEY Get() const { return m_key; }

private:
    HKEY m_key = nullptr;
};

// A REG_SZ value of at most 255 characters; "" for anything else.
std::string ReadText(HKEY key, const char* name, bool* present = nullptr)
{
    if (present) *present = false;
    char buffer[256] = {};
    DWORD type = 0;
    DWORD size = sizeof buffer - 1;
    if (::RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size) != ERROR_SUCCESS ||
        type != REG_SZ)
        return "";
    buffer[size < sizeof buffer ? size : sizeof buffer - 1] = '\0';
    if (present) *present = true;
    return buffer;
}

// One value of the user's key; "" (and *present false) when it is absent or unreadable.
std::string LoadText(const char* name, bool* present = nullptr)
{
    if (present) *present = false;
    CRegKey key;
    if (::RegOpenKeyExA(HKEY_CURRENT_USER, CLIENT_SETTINGS_KEY, 0, KEY_READ, key.Out()) != ERROR_SUCCESS) return "";
    return ReadText(key.Get(), name, present);
}

bool SaveText(const char* name, const std::string& text)
{
    CRegKey key;
    if (::RegCreateKeyExA(HKEY_CURRENT_USER, CLIENT_SETTINGS_KEY, 0, nullptr, 0, KEY_WRITE, nullptr, key.Out(),
                          nullptr) != ERROR_SUCCESS)
        return false;
    return ::RegSetValueExA(key.Get(), name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                            static_cast<DWORD>(text.size() + 1)) == ERROR_SUCCESS;
}
}  // namespace

void LoadClientSettings(std::string* client, std::string* sipAddress)
{
    client->clear();
    sipAddress->clear();
    CRegKey key;
    if (::RegOpenKeyExA(HKEY_CURRENT_USER, CLIENT_SETTINGS_KEY, 0, KEY_READ, key.Out()) != ERROR_SUCCESS) return;
    *client = ReadText(key.Get(), CLIENT_SETTINGS_CLIENT);
    *sipAddress = ReadText(key.Get(), CLIENT_SETTINGS_SIP_ADDRESS);
}

bool SaveClient(PhoneClient client)
{
    return SaveText(CLIENT_SETTINGS_CLIENT, client == PhoneClient::Sip ? kClientSipWord : kClientSkypeWord);
}

std::string LoadSipAudioModule()
{
    bool present = false;
    const std::string module = LoadText(CLIENT_SETTINGS_SIP_AUDIO_MODULE, &present);
    // A module name is a word: anything with a comma or a space would change what baresip is told.
    if (!present || module.find_first_of(", \t") != std::string::npos) return kDefaultSipAudioModule;
    return module;
}

std::string LoadRedial() { return LoadText(CLIENT_SETTINGS_REDIAL); }

bool SaveRedial(const std::string& target)
{
    // A value longer than what is read back is not kept (the key would redial a cut address).
    return target.size() <= 255 && SaveText(CLIENT_SETTINGS_REDIAL, target);
}

CallerIdStandard LoadCallerIdStandard()
{
    CallerIdStandard standard = CallerIdStandard::Bell202;
    ParseCallerIdStandard(LoadText(CLIENT_SETTINGS_CALLER_ID), &standard);
    return standard;
}
