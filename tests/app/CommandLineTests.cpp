// The command line: only the serial-number switch, as an argument of its own, has an effect.
#include <gtest/gtest.h>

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
