// A secret kept for the user who is logged on: sealed with that user's own key (Windows' data
// protection, CryptProtectData), so that the sealed bytes are of no use to another user or on
// another computer. The seal is a seam: the stored settings take any ISecretSeal, and tests give
// them one they can read.
#pragma once

#include <string>

class ISecretSeal {
public:
    virtual ~ISecretSeal() = default;
    // false (out unchanged) when the secret could not be sealed or the bytes not opened.
    virtual bool Seal(const std::string& secret, std::string* sealed) = 0;
    virtual bool Open(const std::string& sealed, std::string* secret) = 0;
};

// The user's own key (CryptProtectData / CryptUnprotectData, no prompt).
class CUserKeySeal : public ISecretSeal {
public:
    bool Seal(const std::string& secret, std::string* sealed) override;
    bool Open(const std::string& sealed, std::string* secret) override;
};

// Overwrites the text's characters before it is let go (the compiler may not skip it).
void WipeSecret(std::string* secret);
