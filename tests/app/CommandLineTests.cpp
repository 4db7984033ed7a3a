// The command line: the serial-number switch, as an argument of its own, and the client for one run.
#include <gtest/gtest.h>

#include "ClientChoice.h"
#include "CommandLine.h"

TEST(CommandLine, SerialSwitch)
{
    const struct {
        const char* line;
        bool wanted;
    } cases[] = {
        {"VnDevDemo.exe", false},
        {"", false},
        {"VnDevDemo.exe /serial", true},
        {"VnDevDemo.exe -SERIAL", true},
        {"\"C:\\Program Files\\Desk Phone\\VnDevDemo.exe\" /Serial", true},
        {"\"C:\\tools /serial\\VnDevDemo.exe\"", false},  // inside the program's own name
        {"C:\\x\\/serial", false},                          // the program's name, unquoted
        {"VnDevDemo.exe  \t/serial  ", true},
        {"VnDevDemo.exe /serials", false},
        {"VnDevDemo.exe serial", false},
        {"VnDevDemo.exe /", false},
        {"VnDevDemo.exe /other /serial", true},
        {"\"unterminated /serial", false},
    };
    for (const auto& c : cases) EXPECT_EQ(c.wanted, WantsSerialDialog(c.line)) << c.line;
    EXPECT_FALSE(WantsSerialDialog(nullptr));
}

// The client for one run from the command line over the stored choice; what does not read as
// a client leaves the stored choice.
TEST(CommandLine, ClientChoice)
{
    const struct {
        const char* storedClient;
        const char* storedAddress;
        const char* line;
        PhoneClient client;
        const char* address;
        bool ownBaresip;  // an address was given: a baresip the person runs, not the program's
    } cases[] = {
        {"", "", "VnDevDemo.exe", PhoneClient::Skype, "127.0.0.1:4444", false},
        {"sip", "", "VnDevDemo.exe", PhoneClient::Sip, "127.0.0.1:4444", false},
        {"SIP", "10.0.0.5:5555", "VnDevDemo.exe", PhoneClient::Sip, "10.0.0.5:5555", true},
        {"sip", "not an address:", "VnDevDemo.exe", PhoneClient::Sip, "127.0.0.1:4444", false},
        {"other", "", "VnDevDemo.exe", PhoneClient::Skype, "127.0.0.1:4444", false},
        {"", "", "VnDevDemo.exe /client:sip", PhoneClient::Sip, "127.0.0.1:4444", false},
        {"", "127.0.0.1:5000", "VnDevDemo.exe -CLIENT:Sip", PhoneClient::Sip, "127.0.0.1:5000", true},
        {"", "", "VnDevDemo.exe /client:sip=127.0.0.1:20002", PhoneClient::Sip, "127.0.0.1:20002", true},
        {"", "", "VnDevDemo.exe /client:sip=6000", PhoneClient::Sip, "127.0.0.1:6000", true},
        {"", "", "VnDevDemo.exe /client:sip=[::1]:4444", PhoneClient::Sip, "[::1]:4444", true},
        {"sip", "", "VnDevDemo.exe /client:skype", PhoneClient::Skype, "127.0.0.1:4444", false},
        {"", "", "VnDevDemo.exe /client:sip=host:0", PhoneClient::Skype, "127.0.0.1:4444", false},
        {"", "", "VnDevDemo.exe /client:sip=", PhoneClient::Skype, "127.0.0.1:4444", false},
        {"", "", "VnDevDemo.exe /client:skype=x", PhoneClient::Skype, "127.0.0.1:4444", false},
        {"sip", "", "VnDevDemo.exe /client:skype=x", PhoneClient::Sip, "127.0.0.1:4444", false},
        {"sip", "", "VnDevDemo.exe /client:", PhoneClient::Sip, "127.0.0.1:4444", false},
        {"sip", "", "VnDevDemo.exe /client:nonsense", PhoneClient::Sip, "127.0.0.1:4444", false},
        {"", "", "VnDevDemo.exe /clients:sip", PhoneClient::Skype, "127.0.0.1:4444", false},
        {"", "", "VnDevDemo.exe client:sip", PhoneClient::Skype, "127.0.0.1:4444", false},
        {"", "", "\"C:\\a /client:sip\\VnDevDemo.exe\"", PhoneClient::Skype, "127.0.0.1:4444", false},
        {"", "", "VnDevDemo.exe /client:sip /client:skype", PhoneClient::Skype, "127.0.0.1:4444", false},
        {"", "", "VnDevDemo.exe /serial /client:sip", PhoneClient::Sip, "127.0.0.1:4444", false},
        {"sip", "127.0.0.1:5000", "VnDevDemo.exe /client:sip", PhoneClient::Sip, "127.0.0.1:5000", true},
    };
    for (const auto& c : cases) {
        const ClientChoice choice = ChooseClient(c.storedClient, c.storedAddress, c.line);
        EXPECT_EQ(c.client, choice.client) << c.line << " over " << c.storedClient;
        EXPECT_EQ(c.address, choice.address.Text()) << c.line << " over " << c.storedAddress;
        EXPECT_EQ(c.ownBaresip, choice.ownBaresip) << c.line << " over " << c.storedAddress;
    }
    EXPECT_EQ(PhoneClient::Skype, ChooseClient("", "", nullptr).client);
    EXPECT_TRUE(WantsSerialDialog("VnDevDemo.exe /serial /client:sip")) << "beside the serial switch";
}
