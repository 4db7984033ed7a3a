// The program's diagnostic log: one line per event ("2026-12-16 09:57:12.345 <event>"), so that
// a program without a window can tell what it did. Events come from every thread; a call only
// formats the line and queues it, and one writer thread appends the queue to the file, so the
// event thread and the user-interface thread never wait for the disk. The file is bounded: when
// the next line would take it past the limit it becomes "<file>.1" (replacing the one before)
// and a new file begins; should that new file not open, every later line tries again and the
// first one written is preceded by the count of those lost. Control characters in a line become
// '?', so that a name from outside cannot start a line of its own. Without an open log the calls
// do nothing.
//
// What goes in: events and error codes, and Skype names where a call shows them; never the text
// of a message.
#pragma once

#include <cstddef>
#include <string>

enum : size_t {
    LOG_DEFAULT_FILE_BYTES = 512 * 1024,  // per file; with the one rotation at most twice that
    LOG_MAX_LINE = 400,                   // characters of an event; longer ones are cut
    LOG_MAX_QUEUED = 4096,                // lines waiting for the writer; more are counted, not kept
};

// Opens (appends to) `path` and starts the writer; false when the file cannot be opened.
bool LogOpen(const std::string& path, size_t maxFileBytes = LOG_DEFAULT_FILE_BYTES);
// Writes what is queued, then closes the file and ends the writer. Events after it are dropped.
void LogClose();
// Queues one event, printf-style.
void LogEvent(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;
