// Messages that programs running as the signed-in user send to this program's windows.
//
// Windows keeps messages from a program of lower integrity away from a window of higher
// integrity (User Interface Privilege Isolation) unless that window lets them through. Started
// elevated (by an elevated installer, or "Run as administrator"), this program would never hear
// Skype's attach answer or its WM_COPYDATA, and Skype would never attach. The window that talks
// to Skype lets exactly those through; a program at the same level is not affected.
#pragma once

#include <windows.h>

#include <cstddef>

// ChangeWindowMessageFilterEx (Windows 7 and later).
using ChangeWindowMessageFilterExFn = BOOL(WINAPI*)(HWND, UINT, DWORD, void*);

// The system's ChangeWindowMessageFilterEx, or null where user32 has none.
ChangeWindowMessageFilterExFn SystemMessageFilter();

// Lets each of `messages` (0 = not registered: skipped) through `window`'s filter with
// `change`; the number let through. A null `change` lets nothing through and fails nothing.
int AllowMessagesFromUserPrograms(HWND window, const UINT* messages, size_t count, ChangeWindowMessageFilterExFn change);
