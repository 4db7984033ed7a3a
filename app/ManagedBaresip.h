// The baresip the program runs itself: found (the stored path, else baresip.exe on the PATH),
// given a config folder of its own (%APPDATA%\DeskPhoneBridge\baresip) whose config is written
// anew at every start with a control port picked free on the loopback address at that moment,
// started hidden in a job that ends it with the program, its output in baresip.log beside the
// program's log. No account is written anywhere: it goes over the control socket.
//
// Who owns what: the SIP client owns this object while it runs baresip itself; this object owns
// the process (HiddenProcess.h).
#pragma once

#include <string>

#include "HiddenProcess.h"

#define BARESIP_LOG_FILE_NAME "baresip.log"
#define BARESIP_PROGRAM_NAME "baresip.exe"

class CManagedBaresip {
public:
    enum class Outcome { Started, NotFound, NoFolder, Failed };

    // The program to run: `stored` when it names a file, else baresip.exe on the PATH; "" none.
    static std::string FindProgram(const std::string& stored);
    // %APPDATA%\DeskPhoneBridge\baresip, made when missing; "" when it cannot be.
    static std::string ConfigFolder();

    // Picks the port, writes the config and starts `program` (ending the one before).
    Outcome Start(const std::string& program, const std::string& audioModule, DWORD* error);
    unsigned ControlPort() const { return m_port; }
    CHiddenProcess::State Watch() const { return m_process.Watch(); }
    void End() { m_process.End(); }

private:
    CHiddenProcess m_process;
    unsigned m_port = 0;
};
