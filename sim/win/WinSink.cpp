#include "WinSink.h"

#include <windows.h>

namespace vnsim {

void CWinSink::PostToWindow(uint64_t hwnd, uint32_t msg, uint64_t wParam, int64_t lParam) {
    PostMessageA(reinterpret_cast<HWND>(static_cast<UINT_PTR>(hwnd)), msg, static_cast<WPARAM>(wParam),
                 static_cast<LPARAM>(lParam));
}

void CWinSink::SendKey(int key, bool release) {
    const WORD vk = static_cast<WORD>(key & 0xFF);
    if (vk == 0) return;
    INPUT in;
    ZeroMemory(&in, sizeof in);
    in.type = INPUT_KEYBOARD;
    in.ki.wVk = vk;
    in.ki.dwFlags = release ? KEYEVENTF_KEYUP : 0;
    // Goes to whichever window has the focus; with none, the system drops it.
    SendInput(1, &in, sizeof in);
}

}  // namespace vnsim
