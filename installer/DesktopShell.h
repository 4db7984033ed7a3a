// Starting a program with the rights of the user signed in to the desktop, from an elevated
// process: the desktop shell (Explorer) runs as that user, so a program it opens does too. The
// way there is the shell's own automation objects: the desktop's shell window, its view, and
// that view's Shell.Application object, whose ShellExecute runs inside Explorer.
#pragma once

#include <string>

namespace inst {

// Opens `path` with the verb "open" in `directory` through the desktop shell. False when
// there is no desktop shell to ask or it does not offer one of the objects on the way; then
// nothing was started.
bool OpenThroughDesktopShell(const std::string& path, const std::string& directory);

}  // namespace inst
