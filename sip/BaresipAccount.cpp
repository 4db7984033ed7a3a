#include "BaresipAccount.h"

namespace {

bool HasControl(const std::string& s)
{
    for (unsigned char c : s)
        if (c < 0x20 || c == 0x7F) return true;
    return false;
}

// Whether baresip would find a parameter in the value: anything but blanks after a ';' names one
// (its parser takes any such word, known or not, and the known ones take effect).
bool HoldsParameter(const std::string& s)
{
    for (size_t at = s.find(';'); at != std::string::npos; at = s.find(';', at + 1)) {
        const size_t next = s.find_first_not_of(" \t", at + 1);
        if (next != std::string::npos && s[next] != ';') return true;
    }
    return false;
}

// The value baresip 1.0.0 reads from `written` when it is the last thing in the line: a quoted
// stretch is taken whole ('"' to the next '"'; one without its closing quote takes the rest of
// the line), anything else ends at a blank or ';'; a value that then begins and ends with '"'
// loses those two quotes. (Measured: "a"b"c;" gives a"b"c; and a"b"c; gives a"b"c, while
// a"b"c"d; is taken whole.)
std::string BaresipReads(const std::string& written)
{
    std::string value;
    for (size_t i = 0; i < written.size();) {
        const char c = written[i];
        if (c == '"') {
            const size_t close = written.find('"', i + 1);
            if (close == std::string::npos) {
                value += written.substr(i);
                break;
            }
            value += written.substr(i, close - i + 1);
            i = close + 1;
            continue;
        }
        if (c == ' ' || c == '\t' || c == ';') break;
        value += c;
        ++i;
    }
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
    return value;
}

bool OnlyOf(const std::string& s, const char* allowed)
{
    return !s.empty() && s.find_first_not_of(allowed) == std::string::npos;
}

// The user part and host of a SIP URI without parameters: what RFC 3261 allows there, less ';'
// (which would start parameters in baresip's line) and less what needs quoting.
const char kUserChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_.!~*'()&=+$,?/%";
const char kHostChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-.:[]";

// "sip:" or "sips:" with what follows it; `needUser` for an account (user@host), not for a proxy.
bool CompleteUri(const std::string& text, bool needUser, std::string* uri)
{
    std::string s = text;
    const size_t b = s.find_first_not_of(" \t"), e = s.find_last_not_of(" \t");
    s = b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
    std::string scheme = "sip:";
    if (s.compare(0, 4, "sip:") == 0) {
        s.erase(0, 4);
    } else if (s.compare(0, 5, "sips:") == 0) {
        scheme = "sips:";
        s.erase(0, 5);
    }
    const size_t at = s.find('@');
    const std::string user = at == std::string::npos ? std::string() : s.substr(0, at);
    const std::string host = at == std::string::npos ? s : s.substr(at + 1);
    if (needUser ? !OnlyOf(user, kUserChars) : (at != std::string::npos && !OnlyOf(user, kUserChars))) return false;
    if (!OnlyOf(host, kHostChars) || host.size() > 253) return false;
    *uri = scheme + s;
    return true;
}

}  // namespace

bool CompleteSipAccountAddress(const std::string& text, std::string* address)
{
    return CompleteUri(text, true, address);
}

SipAccountProblem BaresipAccountLine(const SipAccount& account, std::string* line)
{
    if (account.address.find_first_not_of(" \t") == std::string::npos) return SipAccountProblem::NoAddress;
    std::string address, proxy;
    if (!CompleteSipAccountAddress(account.address, &address)) return SipAccountProblem::BadAddress;
    if (!account.outboundProxy.empty() && !CompleteUri(account.outboundProxy, false, &proxy))
        return SipAccountProblem::BadProxy;
    const std::string& t = account.transport;
    if (!t.empty() && t != "udp" && t != "tcp" && t != "tls") return SipAccountProblem::BadTransport;
    if (HasControl(account.authUser) || account.authUser.find('"') != std::string::npos || HoldsParameter(account.authUser))
        return SipAccountProblem::BadAuthUser;
    const std::string& pw = account.password;
    // The password as written: quoted, else as it is; refused when neither reads back intact.
    std::string written = "\"" + pw + "\"";
    if (BaresipReads(written) != pw) written = pw;
    if (HasControl(pw) || HoldsParameter(pw) || BaresipReads(written) != pw) return SipAccountProblem::BadPassword;

    std::string out = "<" + address + (t.empty() || t == "udp" ? std::string() : ";transport=" + t) + ">";
    if (!account.authUser.empty()) out += ";auth_user=\"" + account.authUser + "\"";
    if (!proxy.empty()) out += ";outbound=\"" + proxy + (t.empty() || t == "udp" ? "" : ";transport=" + t) + "\"";
    out += ";answermode=manual";
    if (!pw.empty()) out += ";auth_pass=" + written;
    *line = out;
    return SipAccountProblem::None;
}
