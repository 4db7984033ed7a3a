/*
 * Default text search, trying successive start positions until one matches.
 */
#include "SetupService.h"

#include <cctype>

namespace inst {

bool SetupService::Contains(const std::string& text, const std::string& part)
{
    if (part.empty() || part.size() > text.size()) return false;
    // The last start leaves room for the whole part: 2 for "cd" in "abcd".
    for (size_t at = 0; at + part.size() <= text.size(); ++at) {
        size_t i = 0;
        while (i < part.size() && std::tolower((unsigned char)text[at + i]) == std::tolower((unsigned char)part[i])) ++i;
        if (i == part.size()) return true;
    }
    return false;
}

}  // namespace inst
