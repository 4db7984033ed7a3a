// The library's outgoing effects on Windows: notifications by PostMessage, key presses to the
// focused application by SendInput.
#pragma once

#include "Simulator.h"

namespace vnsim {

class CWinSink : public ISimSink {
public:
    void PostToWindow(uint64_t hwnd, uint32_t msg, uint64_t wParam, int64_t lParam) override;
    void SendKey(int key, bool release) override;
};

}  // namespace vnsim
