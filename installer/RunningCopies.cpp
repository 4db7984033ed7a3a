/*
 * Reads an image path from the command line, then ends the copies running from it: look them up,
 * ask, wait if the asking worked, and look again for the exit code.
 */
#include "RunningCopies.h"

#include <cctype>
#include <cstring>

namespace inst {

const char kEndRunningSwitch[] = "/end-running";

namespace {

bool IsSpace(char c) { return std::isspace((unsigned char)c) != 0; }

}  // namespace

bool ParseEndRunning(const std::string& arguments, std::string* imagePath)
{
    size_t at = 0;
    while (at < arguments.size() && IsSpace(arguments[at])) ++at;
    const size_t length = strlen(kEndRunningSwitch);
    // Blank arguments leave at equal to the size, which compare accepts as an empty rest, so they
    // mismatch without an exception.
    if (arguments.compare(at, length, kEndRunningSwitch) != 0) return false;
    at += length;
    // A longer word such as "/end-runningx" passes the comparison above and is refused here.
    if (at < arguments.size() && !IsSpace(arguments[at])) return false;  // another switch
    while (at < arguments.size() && IsSpace(arguments[at])) ++at;
    size_t end = arguments.size();
    while (end > at && IsSpace(arguments[end - 1])) --end;
    std::string path = arguments.substr(at, end - at);
    // The size test keeps a lone quote from counting as both ends.
    if (path.size() >= 2 && path.front() == '"' && path.back() == '"') path = path.substr(1, path.size() - 2);
    *imagePath = path;
    return true;
}

int EndRunningCopies(ProcessService& service, const std::string& imagePath)
{
    const std::vector<uint32_t> running = service.FindByImage(imagePath);
    if (running.empty()) return kExitNoneRunning;
    // Whatever the asking came to, only a fresh look tells whether a copy still runs.
    if (service.AskToEnd(running)) service.WaitEnded(running, kEndWaitMs);
    return service.FindByImage(imagePath).empty() ? kExitNoneRunning : kExitStillRunning;
}

}  // namespace inst
