#include "SipCallerId.h"

#include <cctype>

namespace {

std::string Lower(std::string s)
{
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

int HexValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// %XX escapes undone; a broken one stays as written.
std::string Unescaped(const std::string& s)
{
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size() && HexValue(s[i + 1]) >= 0 && HexValue(s[i + 2]) >= 0) {
            out += static_cast<char>(HexValue(s[i + 1]) * 16 + HexValue(s[i + 2]));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

}  // namespace

CallerIdentity SipCallerIdentity(const std::string& peerUri, const std::string& peerName)
{
    std::string uri = peerUri;
    if (!uri.empty() && uri.front() == '<') uri = uri.substr(1, uri.find('>') - 1);
    const size_t colon = uri.find(':');
    const std::string scheme = Lower(colon == std::string::npos ? "" : uri.substr(0, colon));
    std::string rest = colon == std::string::npos ? uri : uri.substr(colon + 1);

    std::string user, host;
    if (scheme == "tel") {
        user = rest.substr(0, rest.find(';'));
    } else {
        const size_t at = rest.find('@');
        if (at != std::string::npos) {
            user = rest.substr(0, at);
            host = rest.substr(at + 1);
            host = host.substr(0, host.find_first_of(";:>?"));
        } else {
            host = rest.substr(0, rest.find_first_of(";:>?"));
        }
        user = user.substr(0, user.find_first_of(";:"));  // user parameters, a password
    }

    CallerIdentity caller;
    caller.withheld = Lower(Unescaped(user)) == "anonymous" || Lower(host) == "anonymous.invalid";
    if (caller.withheld) return caller;
    caller.number = Unescaped(user);
    caller.name = peerName;
    return caller;
}
