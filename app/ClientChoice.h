// Which softphone the phone is the handset of: Skype (the default) or the SIP softphone
// (baresip over its control socket), with that socket's address. The choice is stored for the
// user (ClientSettings.h) and may be overridden for one run on the command line:
//   /client:skype    /client:sip    /client:sip=HOST:PORT
// A switch that names no client, or an address that does not parse, is ignored: the stored
// choice holds. A SIP address stored or given means a baresip the person runs there; without
// one the program runs baresip itself (ManagedBaresip.h). Window-free.
#pragma once

#include <string>

#include "SipAddress.h"

enum class PhoneClient { Skype, Sip };

// The sound module baresip opens the phone's sound device with on Windows.
constexpr const char* kDefaultSipAudioModule = "winwave";

struct ClientChoice {
    PhoneClient client = PhoneClient::Skype;
    SipAddress address;  // where baresip's control socket listens (default 127.0.0.1:4444)
    // The address was given (stored or on the command line): a baresip the person runs. Without
    // one the program runs baresip itself, at a port of its own.
    bool ownBaresip = false;
    std::string audioModule = kDefaultSipAudioModule;  // "" leaves baresip's own sound device
};

// The words the choice is stored as.
constexpr const char* kClientSkypeWord = "skype";
constexpr const char* kClientSipWord = "sip";

// The stored values as read ("" when absent), then the command line's switch.
ClientChoice ChooseClient(const std::string& storedClient, const std::string& storedAddress, const char* commandLine);
