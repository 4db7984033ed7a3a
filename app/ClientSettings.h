// Where the client choice is kept: per user, in HKEY_CURRENT_USER\Software\DeskPhoneBridge
// (values "Client", "skype" or "sip", and "SipAddress", HOST:PORT), never in the program's
// folder, which every user of the machine shares and a normal user cannot write.
#pragma once

#include <string>

#include "ClientChoice.h"

#define CLIENT_SETTINGS_KEY "Software\\DeskPhoneBridge"
#define CLIENT_SETTINGS_CLIENT "Client"
#define CLIENT_SETTINGS_SIP_ADDRESS "SipAddress"

// The stored texts ("" for a value that is absent or no short text).
void LoadClientSettings(std::string* client, std::string* sipAddress);
// Stores the client chosen in the tray menu; false when it could not be written.
bool SaveClient(PhoneClient client);
