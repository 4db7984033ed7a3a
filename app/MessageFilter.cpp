#include "MessageFilter.h"

namespace {
const DWORD kMessageFilterAllow = 1;  // MSGFLT_ALLOW
}  // namespace

ChangeWindowMessageFilterExFn SystemMessageFilter()
{
    HMODULE user32 = ::GetModuleHandleA("user32.dll");
    if (!user32) return nullptr;
    return reinterpret_cast<ChangeWindowMessageFilterExFn>(
        reinterpret_cast<void*>(::GetProcAddress(user32, "ChangeWindowMessageFilterEx")));
}

int AllowMessagesFromUserPrograms(HWND window, const UINT* messages, size_t count, ChangeWindowMessageFilterExFn change)
{
    if (!change || !window) return 0;
    int allowed = 0;
    for (size_t i = 0; i < count; ++i)
        if (messages[i] != 0 && change(window, messages[i], kMessageFilterAllow, nullptr)) ++allowed;
    return allowed;
}
