// Small text helpers of the two stand-ins' control channels (the simulator's and the Skype
// client's): words of a control line, numbers in it, upper case.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vnsim {

// The blank-separated words of a line.
std::vector<std::string> SplitWords(const std::string& line);

// Number in hex (0x..) or decimal, no sign, at most max.
bool ParseNumber(const std::string& s, uint64_t max, uint64_t* out);

// ASCII letters to upper case; other bytes (UTF-8 included) unchanged.
std::string Upper(std::string s);

}  // namespace vnsim
