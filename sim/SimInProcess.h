// The simulator inside the test process: one process-wide instance, an entry point with the
// VnIpSysCall signature that forwards to it, control commands without a pipe, and a reset
// for test isolation. Notifications and key presses are recorded (see SimRecorded*).
//
//   DrvBindEntry(nullptr, &SimVnIpSysCall);
//   SimReset();
//   SimCommand("plug 0x651C");
//   SimCommand("hook off");
#pragma once

#include "Simulator.h"

#include <string>
#include <vector>

// The process-wide simulator.
vnsim::CSimulator& SimInstance();

// Same signature as the library's entry point.
int VNIPSYS_CALL SimVnIpSysCall(int op, VnArg p1, VnArg p2);

// Runs one control command; returns the reply ("error: ..." when refused).
std::string SimCommand(const std::string& line);
// The same, telling success apart: true unless the command was refused.
bool SimCommandOk(const std::string& line, std::string* reply = nullptr);

// Power-on state, nothing plugged, recordings cleared.
void SimReset();

// What the library posted to windows and the key presses it passed on, in order.
std::vector<vnsim::SimPostedMessage> SimRecordedMessages();
std::vector<std::pair<int, bool>> SimRecordedKeys();
