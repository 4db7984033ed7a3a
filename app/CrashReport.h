// The program's own report of a crash: when an exception nobody handles ends the process, one
// text file tells what happened and where - the exception, the faulting address as module and
// offset, the registers and the call stack as module+offset pairs (an offset added to the
// module's image base is looked up in the unstripped build: `addr2line -f -e VnDevDemo.exe
// <address>`). The file goes to the user's local application-data folder, where a person
// would look for the program's other traces; the process then ends with the exception's code
// as its exit code, as it would without the report.
//
// The report is written by a thread of its own, started at install and woken by the exception
// filter, so that a stack overflow (which leaves the faulting thread almost no stack) still gets
// one; symbols are loaded only for the modules of the frames written. A thread that faults while
// a report is being written waits for the process to end with the first fault.
#pragma once

#ifdef _WIN32
#include <string>

// Installs the report for the whole process; `program` names the file ("<program>-crash-
// <date>-<time>-<pid>.txt"). Call once, first thing at start: it starts the report's writer.
void InstallCrashReport(const char* program);

// The folder the reports go to: "%LOCALAPPDATA%\DeskPhoneBridge", else the temporary folder's
// "DeskPhoneBridge" (no trailing separator), in the ANSI code page: its short (8.3) form where
// the user's folder has characters that code page has not. Created on first use.
std::string CrashReportFolder();
#endif
