// Client of the simulator's control pipe (\\.\pipe\<VNSIM_PIPE or "vnsim">), for the tools
// and tests; the simulator library serves the pipe under the name given here.
#pragma once

#include <string>

enum SimClientStatus {
    SIM_CLIENT_OK = 0,          // the command was done
    SIM_CLIENT_REFUSED = 1,     // the simulator refused it; the reply says why
    SIM_CLIENT_NO_SERVER = 2,   // no simulator answered within the timeout
};

// \\.\pipe\ + VNSIM_PIPE (default "vnsim").
std::string SimClientPipeName();

// Sends one command line and reads the whole reply. Waits up to timeoutMs for a simulator to
// appear or to become free.
SimClientStatus SimClientCommand(const std::string& line, std::string* reply, unsigned timeoutMs = 2000);

// True when the command was done; the reply (or the error text) lands in *reply if given.
bool SimCommand(const std::string& line, std::string* reply, unsigned timeoutMs = 2000);

// The reply to one command line, or the error text ("" when no simulator answered in time).
std::string SimReply(const std::string& line, unsigned timeoutMs = 5000);
