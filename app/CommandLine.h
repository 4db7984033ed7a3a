// The program's command line. A start without arguments runs the tray program as always; the
// one switch a service technician uses, /serial (also -serial, any case), opens the
// serial-number dialog as well, or asks the running instance to open it. Scripts and tests
// choose the softphone for one run with /client:skype or /client:sip[=HOST:PORT]
// (ClientChoice.h).
#pragma once

#include <string>

#define SERIAL_DIALOG_SWITCH "serial"
#define CLIENT_SWITCH "client"

// True when the command line (as GetCommandLine gives it: the program's name first, quoted or
// not) carries the serial-number switch as an argument of its own.
bool WantsSerialDialog(const char* commandLine);
// The value of the last "/name:value" (or "-name:value", the name in any case) argument of the
// command line; false when there is none.
bool SwitchValue(const char* commandLine, const char* name, std::string* value);
