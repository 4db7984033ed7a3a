#include "ClientChoice.h"

#include <cctype>

#include "CommandLine.h"

namespace {
std::string Lower(std::string s)
{
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// "skype", "sip" or "sip=HOST:PORT" over `choice`; false (choice unchanged) for anything else.
bool ApplyWord(const std::string& text, ClientChoice* choice)
{
    const size_t equals = text.find('=');
    const std::string word = Lower(text.substr(0, equals));
    if (word == kClientSkypeWord && equals == std::string::npos) {
        choice->client = PhoneClient::Skype;
        return true;
    }
    if (word != kClientSipWord) return false;
    SipAddress address = choice->address;
    if (equals != std::string::npos && !ParseSipAddress(text.substr(equals + 1), &address)) return false;
    choice->client = PhoneClient::Sip;
    choice->address = address;
    if (equals != std::string::npos) choice->ownBaresip = true;
    return true;
}
}  // namespace

ClientChoice ChooseClient(const std::string& storedClient, const std::string& storedAddress, const char* commandLine)
{
    ClientChoice choice;
    // An unreadable one leaves the default, and baresip to the program.
    choice.ownBaresip = ParseSipAddress(storedAddress, &choice.address);
    if (Lower(storedClient) == kClientSipWord) choice.client = PhoneClient::Sip;
    std::string value;
    if (SwitchValue(commandLine, CLIENT_SWITCH, &value)) ApplyWord(value, &choice);
    return choice;
}
