// A program the tray program runs for itself: started without a window (no console shows), in a
// job object that ends it when this object goes or the tray program ends in any way (a crash
// included), its output (standard output and error) appended to a log file of bounded size (past
// the limit the file becomes "<file>.1" and a new one begins).
//
// Who owns what: the owner (the SIP client) owns this object; this object owns the job and the
// process handle; the output is read by a thread of its own that owns the pipe's end and the
// log file, and ends when the program's side of the pipe closes (it is not waited for: a program
// that outlives the job, which Wine's Linux programs do, keeps it until it ends).
#pragma once

#include <windows.h>

#include <string>

#include "Handle.h"

class CHiddenProcess {
public:
    static constexpr size_t kLogFileBytes = 256 * 1024;

    enum class State { None, Running, Ended, Unknown };

    CHiddenProcess() = default;
    ~CHiddenProcess() { End(); }
    CHiddenProcess(const CHiddenProcess&) = delete;
    CHiddenProcess& operator=(const CHiddenProcess&) = delete;

    // Starts `program` with `arguments` (already quoted as its command line wants). false, with
    // Windows' error code, when it could not be started; a program running before is ended first.
    bool Start(const std::string& program, const std::string& arguments, const std::string& logPath, DWORD* error);
    // What the process handle says. Unknown when it says nothing usable: Wine gives a Linux
    // program a handle that cannot be waited on; its owner then learns the end another way.
    State Watch() const;
    // Ends the program now (the job with everything it started).
    void End();
    bool Started() const { return static_cast<bool>(m_process); }

private:
    CHandle m_job;
    CHandle m_process;
};
