// The config file of the baresip the program runs itself.
#include <gtest/gtest.h>

#include "BaresipConfig.h"

namespace {

TEST(BaresipConfig, TheControlSocketOnLoopbackTheModulesUsedAndNoAccount)
{
    BaresipConfigSettings settings;
    settings.controlPort = 49321;
    settings.modulePath = "C:\\Program Files\\baresip\\modules";
    settings.audioModule = "winwave";
    std::string text;
    ASSERT_TRUE(BaresipConfigText(settings, &text));
    EXPECT_EQ("# Written by Desk Phone Bridge at every start of baresip; changes here are lost.\n"
              "module_path C:\\Program Files\\baresip\\modules\n"
              "ctrl_tcp_listen 127.0.0.1:49321\n"
              "call_max_calls 4\n"
              "module g711.so\n"
              "module winwave.so\n"
              "module_app menu.so\n"
              "module_app contact.so\n"
              "module_app presence.so\n"
              "module_app ctrl_tcp.so\n",
              text);

    settings.modulePath.clear();
    settings.audioModule.clear();
    ASSERT_TRUE(BaresipConfigText(settings, &text));
    EXPECT_EQ(std::string::npos, text.find("module_path")) << "baresip's own";
    EXPECT_EQ(std::string::npos, text.find("winwave"));
}

TEST(BaresipConfig, AValueThatWouldAddSettingsIsRefused)
{
    const struct {
        unsigned port;
        const char* modulePath;
        const char* audioModule;
    } rows[] = {
        {0, "", ""},
        {65536, "", ""},
        {4444, "C:\\x\nctrl_tcp_listen 0.0.0.0:4444", ""},
        {4444, "C:\\x\r", ""},
        {4444, "", "winwave\nmodule_app evil"},
        {4444, "", "winwave,0"},
        {4444, "", "win wave"},
        {4444, "", "../../evil"},
    };
    for (const auto& row : rows) {
        BaresipConfigSettings settings;
        settings.controlPort = row.port;
        settings.modulePath = row.modulePath;
        settings.audioModule = row.audioModule;
        std::string text = "before";
        EXPECT_FALSE(BaresipConfigText(settings, &text)) << row.port << " " << row.modulePath << " " << row.audioModule;
        EXPECT_EQ("before", text);
    }
}

}  // namespace
