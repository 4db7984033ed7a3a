// Where the client choice is kept: per user, in HKEY_CURRENT_USER\Software\DeskPhoneBridge
// (values "Client", "skype" or "sip", "SipAddress", HOST:PORT, "SipAudioModule", "Redial" and
// the SIP account's),
// never in the program's
// folder, which every user of the machine shares and a normal user cannot write.
#pragma once

#include <string>

#include "CallerIdMessage.h"
#include "ClientChoice.h"

#define CLIENT_SETTINGS_KEY "Software\\DeskPhoneBridge"
#define CLIENT_SETTINGS_CLIENT "Client"
#define CLIENT_SETTINGS_SIP_ADDRESS "SipAddress"
#define CLIENT_SETTINGS_SIP_AUDIO_MODULE "SipAudioModule"  // baresip's sound module for the phone
#define CLIENT_SETTINGS_REDIAL "Redial"                     // what the answer key redials
#define CLIENT_SETTINGS_CALLER_ID "CallerIdStandard"        // "bell202", "v23" or "off"
// The SIP account of the baresip the program runs itself (SipAccountSettings.h)
#define CLIENT_SETTINGS_SIP_ACCOUNT "SipAccount"
#define CLIENT_SETTINGS_SIP_AUTH_USER "SipAuthUser"
#define CLIENT_SETTINGS_SIP_OUTBOUND_PROXY "SipOutboundProxy"
#define CLIENT_SETTINGS_SIP_TRANSPORT "SipTransport"
#define CLIENT_SETTINGS_SIP_PASSWORD "SipPassword"  // binary: sealed with the user's key
#define CLIENT_SETTINGS_BARESIP_PATH "BaresipPath"

// The stored texts ("" for a value that is absent or no short text).
void LoadClientSettings(std::string* client, std::string* sipAddress);
// Stores the client chosen in the tray menu; false when it could not be written.
bool SaveClient(PhoneClient client);
// The sound module for the phone's sound device under baresip: the stored one, "" when it is
// stored empty (baresip keeps its own device), the default when none is stored.
std::string LoadSipAudioModule();
// The last number or contact called from the phone ("" none), and storing it.
std::string LoadRedial();
bool SaveRedial(const std::string& target);
// How caller ID goes to a telephone: the stored standard; Bell 202 when none is stored or the
// stored text names none.
CallerIdStandard LoadCallerIdStandard();
