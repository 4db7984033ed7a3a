#include "UserRegistry.h"

#include "ClientSettings.h"

namespace {

bool OpenForWriting(CRegKey* key)
{
    return ::RegCreateKeyExA(HKEY_CURRENT_USER, CLIENT_SETTINGS_KEY, 0, nullptr, 0, KEY_WRITE, nullptr, key->Out(),
                             nullptr) == ERROR_SUCCESS;
}

}  // namespace

std::string ReadRegistryText(HKEY key, const char* name, bool* present)
{
    if (present) *present = false;
    char buffer[kMaxRegistryText + 1] = {};
    DWORD type = 0;
    DWORD size = sizeof buffer - 1;
    if (::RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size) != ERROR_SUCCESS ||
        type != REG_SZ)
        return "";
    buffer[size < sizeof buffer ? size : sizeof buffer - 1] = '\0';
    if (present) *present = true;
    return buffer;
}

std::string LoadUserText(const char* name, bool* present)
{
    if (present) *present = false;
    CRegKey key;
    if (::RegOpenKeyExA(HKEY_CURRENT_USER, CLIENT_SETTINGS_KEY, 0, KEY_READ, key.Out()) != ERROR_SUCCESS) return "";
    return ReadRegistryText(key.Get(), name, present);
}

bool SaveUserText(const char* name, const std::string& text)
{
    CRegKey key;
    if (!OpenForWriting(&key)) return false;
    return ::RegSetValueExA(key.Get(), name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                            static_cast<DWORD>(text.size() + 1)) == ERROR_SUCCESS;
}

bool LoadUserBinary(const char* name, std::string* bytes)
{
    CRegKey key;
    if (::RegOpenKeyExA(HKEY_CURRENT_USER, CLIENT_SETTINGS_KEY, 0, KEY_READ, key.Out()) != ERROR_SUCCESS) return false;
    std::string buffer(kMaxRegistryBinary, '\0');
    DWORD type = 0;
    DWORD size = kMaxRegistryBinary;
    if (::RegQueryValueExA(key.Get(), name, nullptr, &type, reinterpret_cast<BYTE*>(&buffer[0]), &size) != ERROR_SUCCESS ||
        type != REG_BINARY)
        return false;
    buffer.resize(size);
    *bytes = buffer;
    return true;
}

bool SaveUserBinary(const char* name, const std::string& bytes)
{
    CRegKey key;
    if (bytes.size() > kMaxRegistryBinary || !OpenForWriting(&key)) return false;
    return ::RegSetValueExA(key.Get(), name, 0, REG_BINARY, reinterpret_cast<const BYTE*>(bytes.data()),
                            static_cast<DWORD>(bytes.size())) == ERROR_SUCCESS;
}

bool DeleteUserValue(const char* name)
{
    CRegKey key;
    if (::RegOpenKeyExA(HKEY_CURRENT_USER, CLIENT_SETTINGS_KEY, 0, KEY_WRITE, key.Out()) != ERROR_SUCCESS) return true;
    const LONG rc = ::RegDeleteValueA(key.Get(), name);
    return rc == ERROR_SUCCESS || rc == ERROR_FILE_NOT_FOUND;
}
