// What the package tests cannot see from Linux, read inside the prefix:
//   pkgprobe app [wait-ms]   the running tray program: "<pid> <image path>" (waits up to wait-ms
//                            for its quit-request window); exit 1 when none runs
//   pkgprobe link <file.lnk> the target of a shortcut and, on a second line, its working
//                            directory; exit 1 when it cannot be read
//   pkgprobe lock <file>     holds the file open with no sharing, as a program using it would
//                            (no other process can write or delete it), prints "locked" and
//                            keeps it until its standard input ends; exit 1 when it cannot
//   pkgprobe run <command>   runs a command line as it stands (a registered uninstall string),
//                            waits for it and prints its exit code (whole: Linux keeps 8 bits
//                            of the probe's own); exit 1 when it cannot start
//   pkgprobe elsewhere <exe> <dir>  starts the program in <dir> on a desktop of its own, out of
//                            the reach of window messages (as a program of another session
//                            is), prints "started <pid>" once it waits for input, and ends it when its standard input
//                            ends, unless it has ended by then; exit 1 when it cannot start it
//   pkgprobe ... _?=<dir>    as another product's uninstall.exe, run as an NSIS uninstaller is:
//                            leaves foreign-uninstaller-ran.txt in <dir> and ends with 0
#include <windows.h>
#include <objbase.h>
#include <shlobj.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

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
            char target[MAX_PATH] = "", directory[MAX_PATH] = "";
            if (SUCCEEDED(persist->Load(wide, STGM_READ)) &&
                SUCCEEDED(link->GetPath(target, MAX_PATH, nullptr, 0)) &&
                SUCCEEDED(link->GetWorkingDirectory(directory, MAX_PATH))) {
                printf("%s\n%s\n", target, directory);
                rc = 0;
            }
            persist->Release();
        }
        link->Release();
    }
    CoUninitialize();
    return rc;
}

int HoldLocked(const char* file)
{
    HANDLE held = CreateFileA(file, GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (held == INVALID_HANDLE_VALUE) return 1;
    printf("locked\n");
    fflush(stdout);
    char buffer[64];
    DWORD got = 0;
    HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    while (ReadFile(input, buffer, sizeof buffer, &got, nullptr) && got > 0) {
    }
    CloseHandle(held);
    return 0;
}

// Blocks until the standard input ends.
void WaitForInputEnd()
{
    char buffer[64];
    DWORD got = 0;
    HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    while (ReadFile(input, buffer, sizeof buffer, &got, nullptr) && got > 0) {
    }
}

int StartElsewhere(const char* exe, const char* dir)
{
    const char kDesktop[] = "vnpkg-elsewhere";
    HDESK desktop = CreateDesktopA(kDesktop, nullptr, nullptr, 0, GENERIC_ALL, nullptr);
    if (!desktop) return 1;
    std::string name = std::string("WinSta0\\") + kDesktop;
    std::string line = std::string("\"") + exe + "\"";
    std::vector<char> command(line.begin(), line.end());
    command.push_back(0);
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    startup.lpDesktop = &name[0];
    PROCESS_INFORMATION process = {};
    if (!CreateProcessA(exe, command.data(), nullptr, nullptr, FALSE, 0, nullptr, dir, &startup, &process)) {
        CloseDesktop(desktop);
        return 1;
    }
    CloseHandle(process.hThread);
    // Its start is done when it waits for input the first time.
    WaitForInputIdle(process.hProcess, 60000);
    if (WaitForSingleObject(process.hProcess, 0) != WAIT_TIMEOUT) {
        CloseHandle(process.hProcess);
        CloseDesktop(desktop);
        return 1;
    }
    printf("started %lu\n", (unsigned long)process.dwProcessId);
    fflush(stdout);
    WaitForInputEnd();
    if (WaitForSingleObject(process.hProcess, 0) == WAIT_TIMEOUT) {
        TerminateProcess(process.hProcess, 1);
        WaitForSingleObject(process.hProcess, INFINITE);
    }
    CloseHandle(process.hProcess);
    CloseDesktop(desktop);
    return 0;
}

int RunCommand(const char* line)
{
    std::vector<char> command(line, line + strlen(line) + 1);
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
        return 1;
    CloseHandle(process.hThread);
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 0;
    const BOOL got = GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hProcess);
    if (!got) return 1;
    printf("%lu\n", (unsigned long)code);
    return 0;
}

// Another product's uninstaller: it leaves a trace in the folder it was told to remove.
int ForeignUninstaller(const char* dir)
{
    const std::string marker = std::string(dir) + "\\foreign-uninstaller-ran.txt";
    HANDLE file = CreateFileA(marker.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 1;
    CloseHandle(file);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
        if (strncmp(argv[i], "_?=", 3) == 0) return ForeignUninstaller(argv[i] + 3);
    if (argc >= 2 && strcmp(argv[1], "app") == 0) return PrintApp(argc >= 3 ? (DWORD)strtoul(argv[2], nullptr, 10) : 0);
    if (argc == 3 && strcmp(argv[1], "link") == 0) return PrintLink(argv[2]);
    if (argc == 3 && strcmp(argv[1], "lock") == 0) return HoldLocked(argv[2]);
    if (argc == 3 && strcmp(argv[1], "run") == 0) return RunCommand(argv[2]);
    if (argc == 4 && strcmp(argv[1], "elsewhere") == 0) return StartElsewhere(argv[2], argv[3]);
    fprintf(stderr, "usage: pkgprobe app [wait-ms] | link <file.lnk> | lock <file> | run <command> | elsewhere <exe> <dir>\n");
    return 2;
}
