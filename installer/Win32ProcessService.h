// The real ProcessService: the process list, the processes' image paths and the Restart Manager.
#pragma once

#include "RunningCopies.h"

namespace inst {

class Win32ProcessService : public ProcessService {
public:
    std::vector<uint32_t> FindByImage(const std::string& imagePath) override;
    bool AskToEnd(const std::vector<uint32_t>& ids) override;
    void WaitEnded(const std::vector<uint32_t>& ids, uint32_t ms) override;
};

}  // namespace inst
