#include "CommandLine.h"

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

namespace {
bool SameIgnoringCase(const std::string& a, const char* b)
{
    if (a.size() != std::strlen(b)) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (std::tolower((unsigned char)a[i]) != std::tolower((unsigned char)b[i])) return false;
    }
    return true;
}

// The arguments after the program's own name, split at blanks.
std::vector<std::string> Arguments(const char* commandLine)
{
    std::vector<std::string> args;
    if (!commandLine) return args;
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
        if (p != start) args.emplace_back(start, p);
    }
    return args;
}

bool IsSwitchStart(const std::string& arg) { return arg.size() > 1 && (arg[0] == '/' || arg[0] == '-'); }
}  // namespace

bool WantsSerialDialog(const char* commandLine)
{
    for (const std::string& arg : Arguments(commandLine))
        if (IsSwitchStart(arg) && SameIgnoringCase(arg.substr(1), SERIAL_DIALOG_SWITCH)) return true;
    return false;
}

bool SwitchValue(const char* commandLine, const char* name, std::string* value)
{
    bool found = false;
    for (const std::string& arg : Arguments(commandLine)) {
        const size_t colon = arg.find(':');
        if (!IsSwitchStart(arg) || colon == std::string::npos || !SameIgnoringCase(arg.substr(1, colon - 1), name))
            continue;
        *value = arg.substr(colon + 1);
        found = true;
    }
    return found;
}
