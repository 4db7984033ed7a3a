#include "BaresipConfig.h"

namespace {

bool HasControl(const std::string& s)
{
    for (unsigned char c : s)
        if (c < 0x20 || c == 0x7F) return true;
    return false;
}

bool IsWord(const std::string& s)
{
    if (s.empty()) return false;
    for (unsigned char c : s)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-'))
            return false;
    return true;
}

// What the program uses of baresip: the commands (menu), the contact list and its presence
// (the phone's contact key), and the control socket.
const char* const kApplicationModules[] = {"menu", "contact", "presence", "ctrl_tcp"};

}  // namespace

bool BaresipConfigText(const BaresipConfigSettings& settings, std::string* text)
{
    if (settings.controlPort == 0 || settings.controlPort > 65535) return false;
    if (HasControl(settings.modulePath)) return false;
    if (!settings.audioModule.empty() && !IsWord(settings.audioModule)) return false;

    std::string out = "# Written by Desk Phone Bridge at every start of baresip; changes here are lost.\n";
    if (!settings.modulePath.empty()) out += "module_path " + settings.modulePath + "\n";
    out += "ctrl_tcp_listen 127.0.0.1:" + std::to_string(settings.controlPort) + "\n";
    // Calls wait for the phone: the account line says answermode=manual as well.
    out += "call_max_calls 4\n";
    // The audio codecs every SIP peer has, and the sound module of the phone's device.
    out += "module g711.so\n";
    if (!settings.audioModule.empty()) out += "module " + settings.audioModule + ".so\n";
    for (const char* module : kApplicationModules) out += std::string("module_app ") + module + ".so\n";
    *text = out;
    return true;
}
