// The SIP account of the baresip the program runs itself, stored for the user beside the client
// choice (ClientSettings.h): the address, the authentication user name, the outbound proxy, the
// transport and baresip's path as texts (an administrator may preset them), the password as a
// binary value sealed with the user's own key (UserSecret.h). The password is never stored in
// the clear, nor in a file; an account that needs none works without it.
#pragma once

#include <string>

#include "BaresipAccount.h"
#include "UserSecret.h"

struct SipAccountSettings {
    SipAccount account;       // the password is filled only by LoadSipAccountSettings
    std::string baresipPath;  // "" none stored
};

enum class SipPasswordState { None, Kept, Unreadable };

// What is stored. The password is opened with `seal`; Unreadable when a stored one could not be
// opened (another user's, or damaged): the account is then used without it.
SipAccountSettings LoadSipAccountSettings(ISecretSeal& seal, SipPasswordState* password = nullptr);
// Stores the texts, and the password unless `keepPassword` (the dialog shows none back: an empty
// field there keeps the stored one). An empty password removes the stored one. false when a value
// could not be written (the password is then not stored in any other form).
bool SaveSipAccountSettings(ISecretSeal& seal, const SipAccountSettings& settings, bool keepPassword);
