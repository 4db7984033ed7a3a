// The stand-in's control channel: the stand-ins' pipe channel (sim/win/PipeChannel.h) on
// "\\.\pipe\" + SKYPESIM_PIPE (default "skypesim"): one control line, one reply (the payload
// of a command done, or the message of a refused one).
#pragma once

#include <string>

// The full pipe path for the current environment.
std::string SkypeSimPipePath();

enum SkypeSimResult {
    SKYPESIM_OK = 0,
    SKYPESIM_REFUSED = 1,      // the stand-in answered ERR; reply holds its message
    SKYPESIM_NOT_RUNNING = 2,  // no stand-in listens on the pipe
};

// Sends one control line and waits for the reply (payload without the "OK" line, or the
// error message). Waits up to timeoutMs for a busy pipe; a missing pipe fails at once.
SkypeSimResult SkypeSimCall(const std::string& line, std::string* reply, unsigned timeoutMs = 10000);

// For tests: true when the stand-in accepted the command; reply gets the payload or message.
bool SkypeSimCommand(const std::string& line, std::string* reply);
