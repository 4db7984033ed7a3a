#include "BaresipContacts.h"

#include "BaresipReplies.h"

namespace {

std::string Trim(const std::string& s)
{
    size_t b = s.find_first_not_of(" \t\r"), e = s.find_last_not_of(" \t\r");
    return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

// "sip:bob@host" -> "bob"; the whole URI when it has no user part.
std::string UserPart(const std::string& uri)
{
    size_t colon = uri.find(':'), at = uri.find('@');
    if (colon == std::string::npos || at == std::string::npos || at <= colon + 1) return uri;
    return uri.substr(colon + 1, at - colon - 1);
}

}  // namespace

std::vector<BaresipContact> ParseBaresipContacts(const std::string& text)
{
    std::vector<BaresipContact> contacts;
    size_t from = 0;
    while (from <= text.size()) {
        size_t end = text.find('\n', from);
        std::string line = Trim(BaresipWithoutColours(text.substr(from, end == std::string::npos ? std::string::npos : end - from)));
        from = end == std::string::npos ? text.size() + 1 : end + 1;
        if (!line.empty() && line[0] == '>') line = Trim(line.substr(1));
        const size_t open = line.rfind('<');
        if (line.empty() || line.back() != '>' || open == std::string::npos || open + 2 >= line.size()) continue;
        const size_t space = line.find(' ');
        if (space == std::string::npos || space > open) continue;  // no status word before the URI
        BaresipContact c;
        c.status = line.substr(0, space);
        c.uri = line.substr(open + 1, line.size() - open - 2);
        c.name = BaresipUnescapedName(Trim(line.substr(space, open - space)));
        if (c.name.empty()) c.name = UserPart(c.uri);
        contacts.push_back(c);
    }
    return contacts;
}
