// A minimal VnIpSys.dll for the loader tests: op 0 reports product 0x651C only when p1 is this
// library's own module handle, so the test sees which handle the program passed.
#include <windows.h>

#include "VnIpSysAbi.h"

static HMODULE g_self;

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH)
        g_self = instance;
    return TRUE;
}

extern "C" int VNIPSYS_CALL VnIpSysCall(int op, VnArg p1, VnArg p2)
{
    if (op == VNOP_OPEN && p2) {
        *(DWORD*)p2 = (HMODULE)p1 == g_self ? 0x651C : 0;
        return 1;
    }
    return 0;
}
