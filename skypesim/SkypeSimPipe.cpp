#include "SkypeSimPipe.h"

#include "PipeChannel.h"

std::string SkypeSimPipePath()
{
    // The process environment (not the C library's copy), so that a test can set the name
    // for itself and for the stand-in it starts.
    return PipeChannelPath("SKYPESIM_PIPE", "skypesim");
}

SkypeSimResult SkypeSimCall(const std::string& line, std::string* reply, unsigned timeoutMs)
{
    std::string text;
    switch (PipeChannelRequest(SkypeSimPipePath(), line, &text, timeoutMs, false)) {
    case PIPE_OK:
        if (reply) *reply = text;
        return SKYPESIM_OK;
    case PIPE_REFUSED:
        if (reply) *reply = text;
        return SKYPESIM_REFUSED;
    default:
        if (reply) *reply = "no Skype stand-in running (" + text + ")";
        return SKYPESIM_NOT_RUNNING;
    }
}

bool SkypeSimCommand(const std::string& line, std::string* reply)
{
    return SkypeSimCall(line, reply) == SKYPESIM_OK;
}
