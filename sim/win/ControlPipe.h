// The simulator's control channel on Windows: a named pipe \\.\pipe\<VNSIM_PIPE or "vnsim">.
// A client writes one command line ending in '\n'; the server answers with one status byte
// ('0' done, '1' refused) followed by the reply text, then closes the connection.
#pragma once

#include "Simulator.h"

#include <string>

namespace vnsim {

// \\.\pipe\ + the VNSIM_PIPE environment variable (default "vnsim").
std::string ControlPipeName();

// Starts the server thread once (later calls do nothing). The thread serves for the life of
// the process; if another simulator already serves the name, it ends at once.
void StartControlPipe(CSimulator* sim);

}  // namespace vnsim
