// The pieces around the program's own (managed) baresip under Wine, for the end-to-end tests and
// the demo: the stand-in the program is pointed at as its baresip.exe (baresip-standin.sh, copied
// beside the programs as standin\baresip.exe), the settings it reads from the environment the
// program hands on, and a registrar that checks the account's digest (registrar.py). Both are this
// machine's programs: Wine gives a Windows program no handle of them, so each leaves its process
// ID in a file of `hostDir` (this machine's path), by which StopManagedStandIn ends them.
#pragma once

#ifdef _WIN32
#include <string>

#include "BaresipPeer.h"

// standin\baresip.exe beside the running program.
std::string StandInBaresipPath();

// Makes a fresh host folder for the stand-in's and the registrar's files and tells the stand-in
// (through this process's environment, which the program inherits) its SIP and RTP ports and
// where to leave its process ID. False when the folder did not appear.
bool PrepareManagedStandIn(const std::string& hostDir, const BaresipPorts& ports);

// Starts the registrar on UDP 127.0.0.1:`port` for the account `user` with `password` (handed
// over through its environment, never a command line); its verdicts ("401", "200 user",
// "403 user") go to hostDir/registrar.log. Every other request is answered 404, as a registrar
// that knows no such user would. True once it has written its process ID.
bool StartRegistrar(const std::string& hostDir, int port, const std::string& user, const std::wstring& password);

// What the registrar has logged so far.
std::string RegistrarLog(const std::string& hostDir);

// What the stand-in's baresip has written to its output so far (under Wine it cannot reach the
// program's pipe: see baresip-standin.sh).
std::string StandInBaresipOutput(const std::string& hostDir);

// The control port the stand-in took on its first start (VN_STANDIN_TAKE_CONTROL_PORT; see
// baresip-standin.sh), or "" before.
std::string StandInTakenControlPort(const std::string& hostDir);

// The process ID the stand-in wrote (empty before it started).
std::string StandInBaresipPid(const std::string& hostDir);

// Ends whatever of the stand-in's baresip and the registrar is still there and removes the folder.
void StopManagedStandIn(const std::string& hostDir);
#endif
