// What the package tests cannot see from Linux, read inside the prefix:
//   pkgprobe app [wait-ms]   the running tray program: "<pid> <image path>" (waits up to wait-ms
//                            for its quit-request window); exit 1 when none runs
//   pkgprobe link <file.lnk> the target of a shortcut; exit 1 when it cannot be read
#include <windows.h>
#include <objbase.h>
#include <shlobj.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "AppMessages.h"

namespace {

int PrintApp(DWORD waitMs)
{
    HWND window = nullptr;
    for (DWORD waited = 0;; waited += 50) {
        window = FindWindowA(nullptr, INIT_WINDOW_NAME);
        if (window || waited >= waitMs) break;
        Sleep(50);  // the program is started by the shell, asynchronously: nothing to wait on
    }
    if (!window) return 1;
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    char path[MAX_PATH] = "";
    DWORD size = MAX_PATH;
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    if (process) {
        if (!QueryFullProcessImageNameA(process, 0, path, &size)) path[0] = 0;
        CloseHandle(process);
    }
    printf("%lu %s\n", (unsigned long)pid, path);
    return 0;
}

int PrintLink(const char* file)
{
    wchar_t wide[MAX_PATH];
    if (!MultiByteToWideChar(CP_ACP, 0, file, -1, wide, MAX_PATH)) return 1;
    if (FAILED(CoInitialize(nullptr))) return 1;
    int rc = 1;
    IShellLinkA* link = nullptr;
    if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA, (void**)&link))) {
        IPersistFile* persist = nullptr;
        if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, (void**)&persist))) {
            char target[MAX_PATH] = "";
            if (SUCCEEDED(persist->Load(wide, STGM_READ)) &&
                SUCCEEDED(link->GetPath(target, MAX_PATH, nullptr, 0))) {
                printf("%s\n", target);
                rc = 0;
            }
            persist->Release();
        }
        link->Release();
    }
    CoUninitialize();
    return rc;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc >= 2 && strcmp(argv[1], "app") == 0) return PrintApp(argc >= 3 ? (DWORD)strtoul(argv[2], nullptr, 10) : 0);
    if (argc == 3 && strcmp(argv[1], "link") == 0) return PrintLink(argv[2]);
    fprintf(stderr, "usage: pkgprobe app [wait-ms] | link <file.lnk>\n");
    return 2;
}
