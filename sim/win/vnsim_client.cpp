#include "vnsim_client.h"

#include "PipeChannel.h"


std::string SimClientPipeName() { return PipeChannelPath("VNSIM_PIPE", "vnsim"); }

SimClientStatus SimClientCommand(const std::string& line, std::string* reply, unsigned timeoutMs) {
    // Waits for a simulator to appear: it starts its pipe on the first driver call.
    switch (PipeChannelRequest(SimClientPipeName(), line, reply, timeoutMs, true)) {
    case PIPE_OK:
        return SIM_CLIENT_OK;
    case PIPE_REFUSED:
        return SIM_CLIENT_REFUSED;
    default:
        if (reply) *reply = "no simulator running (" + *reply + ")";
        return SIM_CLIENT_NO_SERVER;
    }
}

bool SimCommand(const std::string& line, std::string* reply, unsigned timeoutMs) {
    return SimClientCommand(line, reply, timeoutMs) == SIM_CLIENT_OK;
}

std::string SimReply(const std::string& line, unsigned timeoutMs) {
    std::string reply;
    SimCommand(line, &reply, timeoutMs);
    return reply;
}
