// The SIP account stored for the user: the texts as values an administrator can preset, the
// password only sealed. Runs under Wine against the prefix's registry (the user-settings lock).
#include <gtest/gtest.h>

#include <windows.h>

#include "ClientSettings.h"
#include "SipAccountSettings.h"
#include "UserRegistry.h"

namespace {

const char* const kValues[] = {CLIENT_SETTINGS_SIP_ACCOUNT,        CLIENT_SETTINGS_SIP_AUTH_USER,
                               CLIENT_SETTINGS_SIP_OUTBOUND_PROXY, CLIENT_SETTINGS_SIP_TRANSPORT,
                               CLIENT_SETTINGS_SIP_PASSWORD,       CLIENT_SETTINGS_BARESIP_PATH};

// A seal a test can read: the bytes reversed behind a mark.
class CMarkSeal : public ISecretSeal {
public:
    bool Seal(const std::string& secret, std::string* sealed) override
    {
        if (refuse) return false;
        *sealed = "sealed:" + std::string(secret.rbegin(), secret.rend());
        return true;
    }
    bool Open(const std::string& sealed, std::string* secret) override
    {
        if (sealed.compare(0, 7, "sealed:") != 0) return false;
        *secret = std::string(sealed.rbegin(), sealed.rend() - 7);
        return true;
    }
    bool refuse = false;
};

// Every value of the program's key, names and bytes, as one text.
std::string EveryValue()
{
    std::string all;
    CRegKey key;
    if (::RegOpenKeyExA(HKEY_CURRENT_USER, CLIENT_SETTINGS_KEY, 0, KEY_READ, key.Out()) != ERROR_SUCCESS) return all;
    for (DWORD i = 0;; ++i) {
        char name[256];
        DWORD nameSize = sizeof name;
        BYTE data[8192];
        DWORD dataSize = sizeof data;
        if (::RegEnumValueA(key.Get(), i, name, &nameSize, nullptr, nullptr, data, &dataSize) != ERROR_SUCCESS) break;
        all += std::string(name, nameSize) + "=" + std::string(reinterpret_cast<char*>(data), dataSize) + "\n";
    }
    return all;
}

class SipAccountSettingsTest : public ::testing::Test {
protected:
    void SetUp() override { Clear(); }
    void TearDown() override { Clear(); }
    static void Clear()
    {
        for (const char* v : kValues) DeleteUserValue(v);
    }
    static SipAccountSettings Sample(const char* password)
    {
        SipAccountSettings s;
        s.account.address = "sip:alice@pbx.example.org";
        s.account.password = password;
        s.account.authUser = "alice 7";
        s.account.outboundProxy = "sip:proxy.example.org";
        s.account.transport = "tcp";
        s.baresipPath = "C:\\Program Files\\baresip\\baresip.exe";
        return s;
    }
};

TEST_F(SipAccountSettingsTest, ThePasswordIsStoredOnlySealedAndComesBack)
{
    const char* const passwords[] = {"s3cr3t", "a;b\"c> d", "Zo\xC3\xAB"};
    for (const char* password : passwords) {
        CMarkSeal seal;
        ASSERT_TRUE(SaveSipAccountSettings(seal, Sample(password), false)) << password;
        std::string stored;
        ASSERT_TRUE(LoadUserBinary(CLIENT_SETTINGS_SIP_PASSWORD, &stored));
        std::string expected;
        seal.Seal(password, &expected);
        EXPECT_EQ(expected, stored) << "the sealed bytes, as a binary value";
        EXPECT_EQ(std::string::npos, EveryValue().find(password)) << "nowhere in the clear";

        SipPasswordState state = SipPasswordState::None;
        const SipAccountSettings back = LoadSipAccountSettings(seal, &state);
        EXPECT_EQ(SipPasswordState::Kept, state);
        EXPECT_EQ(password, back.account.password);
        EXPECT_EQ("sip:alice@pbx.example.org", back.account.address);
        EXPECT_EQ("alice 7", back.account.authUser);
        EXPECT_EQ("sip:proxy.example.org", back.account.outboundProxy);
        EXPECT_EQ("tcp", back.account.transport);
        EXPECT_EQ("C:\\Program Files\\baresip\\baresip.exe", back.baresipPath);
    }
}

TEST_F(SipAccountSettingsTest, KeptRemovedRefusedAndUnreadablePasswords)
{
    CMarkSeal seal;
    ASSERT_TRUE(SaveSipAccountSettings(seal, Sample("first"), false));
    SipAccountSettings other = Sample("");
    other.account.address = "sip:bob@pbx.example.org";
    ASSERT_TRUE(SaveSipAccountSettings(seal, other, true)) << "the dialog's field left empty";
    EXPECT_EQ("first", LoadSipAccountSettings(seal).account.password);
    EXPECT_EQ("sip:bob@pbx.example.org", LoadSipAccountSettings(seal).account.address);

    seal.refuse = true;
    EXPECT_FALSE(SaveSipAccountSettings(seal, Sample("second"), false)) << "a seal that fails is told";
    EXPECT_EQ(std::string::npos, EveryValue().find("second")) << "and the password kept in no other form";
    seal.refuse = false;

    ASSERT_TRUE(SaveSipAccountSettings(seal, Sample(""), false)) << "an account without a password";
    SipPasswordState state = SipPasswordState::Kept;
    EXPECT_EQ("", LoadSipAccountSettings(seal, &state).account.password);
    EXPECT_EQ(SipPasswordState::None, state);

    ASSERT_TRUE(SaveUserBinary(CLIENT_SETTINGS_SIP_PASSWORD, "another user's"));
    const SipAccountSettings back = LoadSipAccountSettings(seal, &state);
    EXPECT_EQ(SipPasswordState::Unreadable, state);
    EXPECT_EQ("", back.account.password);
    EXPECT_EQ("sip:alice@pbx.example.org", back.account.address) << "the rest of the account still holds";
}

TEST_F(SipAccountSettingsTest, PresetTextsWithoutAPasswordMakeAnAccount)
{
    ASSERT_TRUE(SaveUserText(CLIENT_SETTINGS_SIP_ACCOUNT, "carol@example.org"));
    ASSERT_TRUE(SaveUserText(CLIENT_SETTINGS_BARESIP_PATH, "D:\\baresip.exe"));
    CUserKeySeal seal;
    SipPasswordState state = SipPasswordState::Kept;
    const SipAccountSettings s = LoadSipAccountSettings(seal, &state);
    EXPECT_EQ(SipPasswordState::None, state);
    EXPECT_EQ("carol@example.org", s.account.address);
    EXPECT_EQ("D:\\baresip.exe", s.baresipPath);
    std::string line;
    EXPECT_EQ(SipAccountProblem::None, BaresipAccountLine(s.account, &line));
    EXPECT_EQ("<sip:carol@example.org>;answermode=manual", line);
}

// The user's own key: what is stored is not the password, and only the seal opens it.
TEST_F(SipAccountSettingsTest, TheUsersKeySealsThePassword)
{
    CUserKeySeal seal;
    ASSERT_TRUE(SaveSipAccountSettings(seal, Sample("pa ss;wd\"x"), false));
    std::string stored;
    ASSERT_TRUE(LoadUserBinary(CLIENT_SETTINGS_SIP_PASSWORD, &stored));
    EXPECT_GT(stored.size(), 10u);
    EXPECT_EQ(std::string::npos, EveryValue().find("pa ss;wd")) << "not in the clear";
    EXPECT_EQ("pa ss;wd\"x", LoadSipAccountSettings(seal).account.password);
    stored.resize(stored.size() / 2);
    ASSERT_TRUE(SaveUserBinary(CLIENT_SETTINGS_SIP_PASSWORD, stored));
    SipPasswordState state = SipPasswordState::Kept;
    EXPECT_EQ("", LoadSipAccountSettings(seal, &state).account.password) << "damaged";
    EXPECT_EQ(SipPasswordState::Unreadable, state);
}

}  // namespace
