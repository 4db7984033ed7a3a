// Small helpers for the JSON the simulator prints (state snapshot, trace lines).
#pragma once

#include <string>

namespace vnsim {

// Appends s as a JSON string literal (quotes included). Control characters, quotes,
// backslashes and bytes that are not valid UTF-8 are escaped, so any input gives valid JSON.
void JsonAppendString(std::string& out, const std::string& s);
std::string JsonString(const std::string& s);

// The JSON literal for b.
inline const char* JsonBool(bool b) { return b ? "true" : "false"; }

// Appends a number without trailing zeros (e.g. 8, 0.5, 0.25).
void JsonAppendNumber(std::string& out, double v);

}  // namespace vnsim
