// Helpers for end-to-end tests that start the real programs under Wine and look at them from
// outside, as a person or a peer program would.
#pragma once

#include <windows.h>
#include <shellapi.h>

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "AppMessages.h"
#include "Handle.h"

namespace e2e {

// Folder of the running test program; every program and DLL of the build lies there.
std::string BinDir();
std::string BinPath(const char* name);

// String `id` of the string table of a program of the build folder ("" when it has none).
std::string StringResource(const char* exeName, UINT id);
// A new, empty folder under the temporary folder, its name starting with vndev-<tag>.
std::string TempDir(const char* tag);

// Seconds on the performance counter, for timing a step.
double NowSeconds();
// The machine's load average as uptime shows it, for printing beside a figure ("" where it
// cannot be read).
std::string LoadAverage();

// Waits until cond() holds, polling; false on time-out.
bool WaitUntil(const std::function<bool()>& cond, DWORD timeoutMs, DWORD stepMs = 20);

class Process {
public:
    Process() = default;
    ~Process() { Kill(); }
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    // Starts a program of the build folder with its working directory set to `cwd` (default:
    // the build folder); `flags` are CreateProcess creation flags.
    bool Start(const std::string& exeName, const std::string& args = "", const std::string& cwd = "",
               DWORD flags = 0);
    bool Running() const;
    // True when the process ended within the time; its exit code in *code.
    bool WaitExit(DWORD timeoutMs, DWORD* code = nullptr);
    void Kill();
    DWORD Pid() const { return m_pid; }
    HANDLE Handle() const { return m_process.Get(); }

private:
    CHandle m_process;
    DWORD m_pid = 0;
};

// Runs a program of the build folder to its end; its exit code (0xFFFF when it could not be
// started), with what it wrote to its standard output and error in *output.
DWORD RunCaptured(const std::string& exeName, const std::string& args, std::string* output);

// Top-level windows of a process, optionally of one class.
std::vector<HWND> WindowsOf(DWORD pid, const char* className = nullptr, bool visibleOnly = false);
// A message box ("#32770") of the process, or null.
HWND FindMessageBox(DWORD pid);
HWND WaitMessageBox(DWORD pid, DWORD timeoutMs);
// The text a message box shows, and pressing its OK button.
std::string MessageBoxText(HWND box);
void PressOk(HWND box);
std::string WindowText(HWND hwnd);
std::string ItemText(HWND dialog, int id);

// The main dialog of the program (class "#32770" titled "Desk Phone Bridge Software V1.01").
HWND FindMainDialog(DWORD pid);
// The hidden quit-request window.
HWND FindInitWindow();
// The tag of the program's quit request, with `middle` in the bits the program does not look at.
constexpr ULONG_PTR QuitTag(unsigned middle = 0)
{
    return ((ULONG_PTR)QUIT_TAG_HIGH << 16) | ((middle & 0xFF) << 8) | QUIT_TAG_LOW;
}
// Sends WM_COPYDATA with the given tag to the quit-request window; the send's result.
LRESULT SendQuitRequest(ULONG_PTR tag = QuitTag());

// The program's single-instance cell, shared with every process of VnDevDemo.exe: the test maps
// the program file's image, which shares the section.
class SharedCell {
public:
    // The cell of the program file at `exePath` (default: VnDevDemo.exe of the build folder).
    explicit SharedCell(const std::string& exePath = "");
    ~SharedCell();
    bool Valid() const { return m_cell != nullptr; }
    LONG Get() const { return *m_cell; }
    void Set(LONG v) { InterlockedExchange(m_cell, v); }

private:
    HMODULE m_image = nullptr;
    LONG volatile* m_cell = nullptr;
};

// Stand-in for the shell's notification area: a window of class "Shell_TrayWnd" that answers
// Wine's WM_COPYDATA form of Shell_NotifyIcon and records each call.
struct TrayCall {
    DWORD message;   // NIM_ADD, NIM_MODIFY, NIM_DELETE
    DWORD window;
    UINT id;
    UINT flags;
    UINT callback;
    std::string tip;
    std::string icon;  // "ready" (green phone), "nohw" (grey phone), "" when no icon was sent
    double at = 0;     // when the stand-in took the call, on NowSeconds' clock
};

class TrayStandIn {
public:
    TrayStandIn();
    ~TrayStandIn();
    std::vector<TrayCall> Calls();
    void Clear();
    // Waits for a call matching pred; true when one arrived.
    bool WaitFor(const std::function<bool(const TrayCall&)>& pred, DWORD timeoutMs);
    // The icon and tip after the calls so far; false when the icon was deleted or never added.
    // With `window` set, only calls about that window count.
    bool Current(TrayCall* out, HWND window = nullptr);

private:
    static DWORD WINAPI ThreadProc(void* self);
    static LRESULT CALLBACK WndProc(HWND, UINT, WPARAM, LPARAM);
    void Record(const COPYDATASTRUCT* cds);

    CHandle m_thread;
    CHandle m_ready;
    DWORD m_threadId = 0;
    HWND m_hwnd = nullptr;
    std::mutex m_mutex;
    std::vector<TrayCall> m_calls;
};

// Waits until the program's tray tip says it is linked to baresip; false on time-out.
bool WaitSipLinked(TrayStandIn& tray, DWORD timeoutMs);

// Threads and open handles of a running process (-1 when they cannot be read).
int ThreadCount(DWORD pid);
long HandleCount(HANDLE process);

// The value of `key` in a JSON object text, as raw JSON text ("" when absent). Enough for the
// flat replies of the stand-ins; nested objects come back whole.
std::string JsonField(const std::string& json, const std::string& key);

// A pipe name of this test run for the simulator (sets VNSIM_PIPE for children to inherit).
std::string UseFreshSimulatorPipe(const char* tag);

}  // namespace e2e
