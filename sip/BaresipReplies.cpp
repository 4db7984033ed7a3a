#include "BaresipReplies.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace {
const char kSelected[] = "setting current call: ";

std::vector<std::string> Words(const std::string& line)
{
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string w; in >> w;) words.push_back(w);
    return words;
}

// The URI of "Name <uri>" or a bare "uri".
std::string UriOf(const std::string& text)
{
    const size_t open = text.rfind('<');
    const size_t close = text.rfind('>');
    if (open != std::string::npos && close != std::string::npos && close > open) return text.substr(open + 1, close - open - 1);
    std::vector<std::string> words = Words(text);
    return words.empty() ? std::string() : words.back();
}

// The line's text after `key`, or false.
bool ValueAfter(const std::string& line, const char* key, std::string* value)
{
    const size_t at = line.find(key);
    if (at == std::string::npos) return false;
    *value = line.substr(at + std::string(key).size());
    return true;
}
}  // namespace

std::string BaresipWithoutColours(const std::string& line)
{
    std::string out;
    for (size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '\x1b' && i + 1 < line.size() && line[i + 1] == '[') {
            i += 2;
            while (i < line.size() && !((line[i] >= 'A' && line[i] <= 'Z') || (line[i] >= 'a' && line[i] <= 'z'))) ++i;
            continue;
        }
        out.push_back(line[i]);
    }
    return out;
}

std::string BaresipUnescapedName(const std::string& name)
{
    std::string out;
    for (size_t i = 0; i < name.size(); ++i) {
        if (name[i] == '\\' && i + 1 < name.size()) ++i;
        out.push_back(name[i]);
    }
    return out;
}

bool BaresipCallSelected(const std::string& answer, const std::string& id)
{
    return !id.empty() && answer == kSelected + id + "\n";
}

bool BaresipLineSelected(const std::string& answer, unsigned line)
{
    return answer == kSelected + std::string("line ") + std::to_string(line) + "\n";
}

std::vector<BaresipListedCall> ParseBaresipCallList(const std::string& answer)
{
    std::vector<BaresipListedCall> calls;
    std::istringstream in(BaresipWithoutColours(answer));
    for (std::string line; std::getline(in, line);) {
        std::vector<std::string> w = Words(line);
        if (!w.empty() && w[0] == ">") w.erase(w.begin());
        // [line N] DURATION STATE [(on hold)] URI
        if (w.size() < 5 || w[0] != "[line" || w[1].empty() || w[1].back() != ']') continue;
        const std::string number = w[1].substr(0, w[1].size() - 1);
        if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos || number.size() > 4) continue;
        BaresipListedCall call;
        call.line = static_cast<unsigned>(std::strtoul(number.c_str(), nullptr, 10));
        call.state = w[3];
        call.held = w.size() >= 7 && w[4] == "(on" && w[5] == "hold)";
        call.peerUri = w.back();
        unsigned h = 0, m = 0, sec = 0;
        char end = 0;
        if (sscanf(w[2].c_str(), "%u:%u:%u%c", &h, &m, &sec, &end) == 3 && h < 10000 && m < 60 && sec < 60)
            call.seconds = (h * 60 + m) * 60 + sec;
        calls.push_back(call);
    }
    return calls;
}

bool ParseBaresipCallStatus(const std::string& answer, BaresipCallStatus* out)
{
    *out = BaresipCallStatus();
    std::istringstream in(BaresipWithoutColours(answer));
    bool called = false;
    for (std::string line; std::getline(in, line);) {
        std::string value;
        if (line.find("===== Call debug") != std::string::npos) called = true;
        if (ValueAfter(line, " id=", &value)) {
            std::vector<std::string> w = Words(value);
            if (!w.empty()) out->id = w[0];
        } else if (ValueAfter(line, "direction:", &value)) {
            std::vector<std::string> w = Words(value);
            out->incoming = !w.empty() && w[0] == "Incoming";
        } else if (ValueAfter(line, "peer_uri:", &value)) {
            out->peerUri = UriOf(value);
            const size_t open = value.rfind('<');
            if (open != std::string::npos) {
                std::string name = value.substr(0, open);
                name.erase(0, name.find_first_not_of(' '));
                name.erase(name.find_last_not_of(' ') + 1);
                out->peerName = BaresipUnescapedName(name);
            }
        }
    }
    return called && !out->id.empty();
}

std::vector<BaresipAccount> ParseBaresipRegInfo(const std::string& answer)
{
    std::vector<BaresipAccount> accounts;
    std::istringstream in(BaresipWithoutColours(answer));
    for (std::string line; std::getline(in, line);) {
        std::vector<std::string> w = Words(line);
        if (!w.empty() && w[0] == ">") w.erase(w.begin());
        if (w.empty() || (w[0].compare(0, 4, "sip:") != 0 && w[0].compare(0, 5, "sips:") != 0)) continue;
        BaresipAccount account;
        account.aor = w[0];
        if (w.size() > 1 && w[1] == "OK") account.registration = BaresipRegistration::Ok;
        if (w.size() > 1 && w[1] == "ERR") account.registration = BaresipRegistration::Failed;
        accounts.push_back(account);
    }
    return accounts;
}
