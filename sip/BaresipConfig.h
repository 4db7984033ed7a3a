// The config file of the baresip the program runs itself: the control socket on the loopback
// address at the port the program picked, the modules the program uses and no others, and no
// account (the account goes over the control socket; see BaresipAccount.h). baresip reads the
// first line of a setting and a value to the end of its line, so a value with a line break could
// add settings of its own: such values are refused. Window-free.
#pragma once

#include <string>

struct BaresipConfigSettings {
    unsigned controlPort = 0;  // ctrl_tcp on 127.0.0.1 at this port (1..65535)
    std::string modulePath;    // where baresip finds its modules ("" leaves baresip's own)
    std::string audioModule;   // the sound module for the phone's device ("" none of its own)
};

// The file's text; false (text unchanged) for a port out of range, a module path with a control
// character, or a sound module that is no plain word.
bool BaresipConfigText(const BaresipConfigSettings& settings, std::string* text);
