// A hidden window of a class of its own, for the tools, tests and benchmarks that stand in for
// some program's window (the shell's tray, a Skype client, the main dialog): its messages go to
// `proc`, and `owner` is in GWLP_USERDATA from WM_NCCREATE on, so the procedure finds its object
// from the first message (OwnerOf). A top-level window, not a message-only one: broadcasts and
// FindWindow reach it, as they reach the window it stands in for. Destroyed with the object, which
// must be on the thread that made it (a window belongs to its thread).
#pragma once

#include <windows.h>

class CHiddenWindow {
public:
    CHiddenWindow(const char* className, WNDPROC proc, void* owner = nullptr, const char* title = "");
    ~CHiddenWindow();
    CHiddenWindow(const CHiddenWindow&) = delete;
    CHiddenWindow& operator=(const CHiddenWindow&) = delete;

    HWND Get() const { return m_hwnd; }

    // The object given as `owner` to the window's constructor (null before WM_NCCREATE).
    template <class T>
    static T* OwnerOf(HWND hwnd)
    {
        return reinterpret_cast<T*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
    }
    // For a window procedure: stores the owner at WM_NCCREATE, before any other message.
    static void Remember(HWND hwnd, UINT msg, LPARAM lParam);

private:
    HWND m_hwnd = nullptr;
};
