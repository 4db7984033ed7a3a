// The shared instance cell: the first word of a section that every running process of this
// program file shares. 0 = no instance, -1 = an instance is starting, otherwise its main
// dialog's window. The application's start guard sets and clears it; the main dialog stores its
// window in it; the clients send with that window as the sender.
#pragma once

#include <windows.h>

LONG volatile* SharedInstanceCell();
// The main dialog's window as kept in the cell (null while there is none).
HWND SharedMainWindow();
