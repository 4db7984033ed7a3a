// Binding of VnIpSys.dll (Windows only).
//
// The library is looked for only beside the program and in the system folder. The ordinary
// search order would also try the current directory, so a VnIpSys.dll planted in whatever
// folder the program was started from would run inside it.
#include "VnIpApi.h"

#include "DiagnosticLog.h"
#include "ProgramFolder.h"

#include <string>

namespace {

const char kDefaultLoadError[] = "Can't load vnipsys.dll. Please reinstall \nyour software and try again.";
const char kCaption[] = "VnDevDemo";
const UINT kLoadErrorString = 1;

HMODULE LoadFromTrustedFolders()
{
    std::string path = ProgramFolderPath(VNIPSYS_DLL_NAME);
    if (!path.empty()) {
        // The altered search path makes the library's own dependencies resolve from its
        // folder too, again without the current directory.
        if (HMODULE module = LoadLibraryExA(path.c_str(), NULL, LOAD_WITH_ALTERED_SEARCH_PATH))
            return module;
    }
    return LoadLibraryExA(VNIPSYS_DLL_NAME, NULL, LOAD_LIBRARY_SEARCH_SYSTEM32);
}

void ReportLoadFailure()
{
    char text[512];
    if (LoadStringA(GetModuleHandleA(NULL), kLoadErrorString, text, sizeof text) <= 0)
        lstrcpynA(text, kDefaultLoadError, sizeof text);
    MessageBoxA(NULL, text, kCaption, MB_OK);
}

}  // namespace

BOOL DrvLoadLibrary()
{
    HMODULE module = LoadFromTrustedFolders();
    const DWORD loadError = module ? 0 : GetLastError();
    PFN_VnIpSysCall entry = NULL;
    if (module)
        entry = (PFN_VnIpSysCall)(void*)GetProcAddress(module, VNIPSYS_ENTRY_NAME);
    if (!module) LogEvent("driver library %s not loaded: error %lu", VNIPSYS_DLL_NAME, (unsigned long)loadError);
    else if (!entry) LogEvent("driver library %s loaded without its entry point %s", VNIPSYS_DLL_NAME, VNIPSYS_ENTRY_NAME);
    else LogEvent("driver library %s loaded", VNIPSYS_DLL_NAME);
    // Bind what was found, so that DrvFreeLibrary below releases a module without the entry.
    DrvBindEntry(module, entry);
    if (module && entry)
        return TRUE;
    ReportLoadFailure();
    DrvFreeLibrary();
    return FALSE;
}

BOOL DrvFreeLibrary()
{
    HMODULE module = DrvBoundModule();
    if (!module)
        return FALSE;
    // Unbind before releasing: a wrapper that still runs then finds no entry point.
    DrvUnbind();
    return FreeLibrary(module);
}
