// The running copies of an installed program, in every session, and their end before its files
// are replaced or removed: found by their image file (window messages do not cross sessions),
// asked to end as at the end of a session, and checked again. Window-free: the system is
// reached through ProcessService (Win32ProcessService is the real one).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace inst {

// The command-line switch of this job: installer.exe /end-running "<image path>".
extern const char kEndRunningSwitch[];
// Its exit codes: none runs any more (or none ran); one still runs (ERROR_INSTALL_ALREADY_RUNNING,
// the code deployment tools try again on); no image path after the switch (ERROR_INVALID_PARAMETER).
constexpr int kExitNoneRunning = 0;
constexpr int kExitStillRunning = 1618;
constexpr int kExitNoImagePath = 87;
// How long the copies that were asked to end are given to end.
constexpr uint32_t kEndWaitMs = 30000;

class ProcessService {
public:
    virtual ~ProcessService() = default;
    // Ids of the processes, of any session, whose image is the file `imagePath` (this one's own
    // excepted).
    virtual std::vector<uint32_t> FindByImage(const std::string& imagePath) = 0;
    // Asks them to end as Windows does at the end of a session (the Restart Manager, which reaches
    // every session; no force): they get WM_QUERYENDSESSION and WM_ENDSESSION. False when they
    // could not be asked.
    virtual bool AskToEnd(const std::vector<uint32_t>& ids) = 0;
    // Waits up to `ms` for all of them to have ended.
    virtual void WaitEnded(const std::vector<uint32_t>& ids, uint32_t ms) = 0;
};

// The image path when `arguments` begin with the switch (quotes around the path taken off), ""
// when the path is missing; false when the switch is not there.
bool ParseEndRunning(const std::string& arguments, std::string* imagePath);

// Ends the running copies of `imagePath`; kExitNoneRunning or kExitStillRunning.
int EndRunningCopies(ProcessService& service, const std::string& imagePath);

}  // namespace inst
