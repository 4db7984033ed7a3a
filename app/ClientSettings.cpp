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
std::string ReadText(HKEY key, const char* name)
{
    char buffer[256] = {};
    DWORD type = 0;
    DWORD size = sizeof buffer - 1;
    if (::RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size) != ERROR_SUCCESS ||
        type != REG_SZ)
        return "";
    buffer[size < sizeof buffer ? size : sizeof buffer - 1] = '\0';
    return buffer;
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
    CRegKey key;
    if (::RegCreateKeyExA(HKEY_CURRENT_USER, CLIENT_SETTINGS_KEY, 0, nullptr, 0, KEY_WRITE, nullptr, key.Out(),
                          nullptr) != ERROR_SUCCESS)
        return false;
    const char* word = client == PhoneClient::Sip ? kClientSipWord : kClientSkypeWord;
    return ::RegSetValueExA(key.Get(), CLIENT_SETTINGS_CLIENT, 0, REG_SZ, reinterpret_cast<const BYTE*>(word),
                            static_cast<DWORD>(strlen(word) + 1)) == ERROR_SUCCESS;
}
