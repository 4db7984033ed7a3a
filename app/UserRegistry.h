// The values of the user's key of the program (HKEY_CURRENT_USER\Software\DeskPhoneBridge,
// ClientSettings.h): short texts and binary values, read and written whole.
#pragma once

#include <windows.h>

#include <string>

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

constexpr DWORD kMaxRegistryText = 255;     // characters of a text value read back
constexpr DWORD kMaxRegistryBinary = 4096;  // bytes of a binary value read back

// A REG_SZ value of at most kMaxRegistryText characters; "" (and *present false) for anything else.
std::string ReadRegistryText(HKEY key, const char* name, bool* present = nullptr);
// The same of the user's key of the program, opened for the one read.
std::string LoadUserText(const char* name, bool* present = nullptr);
bool SaveUserText(const char* name, const std::string& text);
// A REG_BINARY value of at most kMaxRegistryBinary bytes; false for anything else.
bool LoadUserBinary(const char* name, std::string* bytes);
bool SaveUserBinary(const char* name, const std::string& bytes);
// Removes a value; true when it is not there afterwards.
bool DeleteUserValue(const char* name);
