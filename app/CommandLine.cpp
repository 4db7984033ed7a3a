#include "CommandLine.h"

#include <cctype>
#include <cstring>
#include <string>

namespace {
bool SameIgnoringCase(const std::string& a, const char* b)
{
    if (a.size() != std::strlen(b)) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (std::tolower((unsigned char)a[i]) != std::tolower((unsigned char)b[i])) return false;
    }
    return true;
}
}  // namespace

bool WantsSerialDialog(const char* commandLine)
{
    if (!commandLine) return false;
    const char* p = commandLine;
    // The program's own name: up to the closing quote when quoted, else up to a blank.
    if (*p == '"') {
        ++p;
        while (*p && *p != '"') ++p;
        if (*p) ++p;
    } else {
        while (*p && *p != ' ' && *p != '\t') ++p;
    }
    while (*p) {
        while (*p == ' ' || *p == '\t') ++p;
        const char* start = p;
        while (*p && *p != ' ' && *p != '\t') ++p;
        std::string arg(start, p);
        if (arg.size() > 1 && (arg[0] == '/' || arg[0] == '-') && SameIgnoringCase(arg.substr(1), SERIAL_DIALOG_SWITCH))
            return true;
    }
    return false;
}
