#include "UserSecret.h"

#include <windows.h>
#include <wincrypt.h>

namespace {

// The output of CryptProtectData and CryptUnprotectData: LocalFree'd once, by its owner, wiped
// first when it held the secret.
class CCryptBlob {
public:
    CCryptBlob() = default;
    ~CCryptBlob()
    {
        if (!m_blob.pbData) return;
        ::SecureZeroMemory(m_blob.pbData, m_blob.cbData);
        ::LocalFree(m_blob.pbData);
    }
    CCryptBlob(const CCryptBlob&) = delete;
    CCryptBlob& operator=(const CCryptBlob&) = delete;
    DATA_BLOB* Out() { return &m_blob; }
    std::string Text() const { return std::string(reinterpret_cast<const char*>(m_blob.pbData), m_blob.cbData); }

private:
    DATA_BLOB m_blob{0, nullptr};
};

DATA_BLOB In(const std::string& bytes)
{
    DATA_BLOB blob;
    blob.cbData = static_cast<DWORD>(bytes.size());
    blob.pbData = reinterpret_cast<BYTE*>(const_cast<char*>(bytes.data()));
    return blob;
}

}  // namespace

bool CUserKeySeal::Seal(const std::string& secret, std::string* sealed)
{
    DATA_BLOB in = In(secret);
    CCryptBlob out;
    if (!::CryptProtectData(&in, L"DeskPhoneBridge", nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, out.Out()))
        return false;
    *sealed = out.Text();
    return true;
}

bool CUserKeySeal::Open(const std::string& sealed, std::string* secret)
{
    DATA_BLOB in = In(sealed);
    CCryptBlob out;
    if (!::CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, out.Out()))
        return false;
    *secret = out.Text();
    return true;
}

void WipeSecret(std::string* secret)
{
    if (!secret->empty()) ::SecureZeroMemory(&(*secret)[0], secret->size());
    secret->clear();
}
