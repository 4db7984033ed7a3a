// The folder of the running program (Windows): where the build puts every program and library
// that belong together, and the only place besides the system folder they are loaded from.
#pragma once

#ifdef _WIN32
#include <string>

// Full path of the folder, without a trailing separator; empty when the program's own path
// cannot be read.
std::string ProgramFolder();
// ProgramFolder() + "\\" + name; empty when the folder is unknown.
std::string ProgramFolderPath(const char* name);
#endif
