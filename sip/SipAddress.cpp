#include "SipAddress.h"

#include <cctype>

bool SipAddress::IsLoopback() const
{
    return host == "localhost" || host == "::1" || host.compare(0, 4, "127.") == 0;
}

std::string SipAddress::Text() const
{
    const bool v6 = host.find(':') != std::string::npos;
    return (v6 ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

bool ParseSipAddress(const std::string& text, SipAddress* out)
{
    SipAddress a;
    std::string portText;
    if (!text.empty() && text[0] == '[') {
        const size_t close = text.find(']');
        if (close == std::string::npos || close + 1 >= text.size() || text[close + 1] != ':') return false;
        a.host = text.substr(1, close - 1);
        portText = text.substr(close + 2);
        if (a.host.find_first_not_of("0123456789abcdefABCDEF:.") != std::string::npos) return false;
    } else {
        const size_t colon = text.rfind(':');
        if (colon == std::string::npos) {
            portText = text;  // a port alone: the loopback address
        } else {
            a.host = text.substr(0, colon);
            portText = text.substr(colon + 1);
        }
        if (a.host.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.-") !=
            std::string::npos)
            return false;
    }
    if (a.host.empty() || a.host.size() > 253 || portText.empty() || portText.size() > 5 ||
        portText.find_first_not_of("0123456789") != std::string::npos)
        return false;
    a.port = static_cast<unsigned>(std::stoul(portText));
    if (a.port == 0 || a.port > 65535) return false;
    *out = a;
    return true;
}
