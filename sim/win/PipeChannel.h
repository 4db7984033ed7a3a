// The control channel both stand-ins (the hardware simulator and the Skype client) are driven
// through: a named pipe \\.\pipe\<name>. A client connects, writes one line ended by '\n' and
// reads to the end of the connection: one status byte ('0' done, '1' refused) and the reply
// text. Servers and clients of either stand-in speak it through this file only.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

enum PipeStatus {
    PIPE_OK = 0,         // the command was done
    PIPE_REFUSED = 1,    // the server refused it; the reply says why
    PIPE_NO_SERVER = 2,  // nobody answered
};

// \\.\pipe\ + the environment variable `envVar` (read from the process environment itself, so
// that a test sets it for itself and the programs it starts), else `defaultName`. Backslashes
// become '_'; at most 200 characters.
std::string PipeChannelPath(const char* envVar, const char* defaultName);

// One command and its whole reply. `waitForServer`: keep trying while no server is there until
// the time is up (a server that starts on its first use); otherwise only a busy server is waited
// for. Line breaks inside the line are sent as blanks. With PIPE_NO_SERVER the reply names the
// pipe ("pipe <path>").
PipeStatus PipeChannelRequest(const std::string& path, const std::string& line, std::string* reply,
                              unsigned timeoutMs, bool waitForServer);

// The frame of a reply, and reading one back (false when it is empty: no server answered).
std::string PipeChannelReplyFrame(bool ok, const std::string& text);
bool PipeChannelParseReply(const std::string& frame, bool* ok, std::string* text);

// The server's side of one connection: reads the line (up to maxLine characters; a longer one
// is refused without calling the handler), writes handler's reply in its frame.
typedef std::function<std::string(const std::string& line, bool* ok)> PipeHandler;

// Creates the first instance of the pipe; INVALID_HANDLE_VALUE when another server already owns
// the name. `concurrent`: any number of instances (see below), else one.
HANDLE PipeChannelCreate(const std::string& path, bool concurrent);

// Serves on the calling thread, starting with the instance `first` from PipeChannelCreate (and
// owning it). When `concurrent`, each client is served on a thread of its own and another
// instance keeps listening meanwhile (one that never sends its line cannot hold up the others),
// for the life of the process; otherwise one client after the other. `afterReply` runs after
// each connection was answered; when it returns false the pipe is closed (its name is free
// again) and the call returns.
void PipeChannelServe(HANDLE first, const std::string& path, const PipeHandler& handler, size_t maxLine,
                      bool concurrent, const std::function<bool()>& afterReply = std::function<bool()>());
