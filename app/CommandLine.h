// The program's command line. A start without arguments runs the tray program as always; the
// one switch a service technician uses, /serial (also -serial, any case), opens the
// serial-number dialog as well, or asks the running instance to open it.
#pragma once

#define SERIAL_DIALOG_SWITCH "serial"

// True when the command line (as GetCommandLine gives it: the program's name first, quoted or
// not) carries the serial-number switch as an argument of its own.
bool WantsSerialDialog(const char* commandLine);
