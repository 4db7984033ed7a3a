// The program's version as its version resource states it (FILEVERSION), the one number the
// About box, the log and the setup show.
#pragma once

#include <string>

// "major.minor.build.revision" of the running program, or "" when it carries no version resource.
std::string ProgramVersion();
