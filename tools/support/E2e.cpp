/*
 * Drives the built programs as a user would and reads their state from outside: windows, tray
 * calls, the shared section, process counters. Process starts one and gives the process ID by
 * which WindowsOf, FindMainDialog and FindMessageBox pick its windows. Waits for a state to appear
 * go through WaitUntil, which polls on the caller's thread. TrayStandIn has a thread of its own
 * that records calls under a mutex, while the test thread works on copies. Whatever children must
 * see, the tray window or the simulator's pipe name, has to be in place before they start.
 */
#include "E2e.h"

#include "HiddenWindow.h"

#include <cstdio>
#include <cstring>

#include <tlhelp32.h>

#include "Handle.h"
#include "ProgramFolder.h"
#include "resource.h"

namespace e2e {

std::string BinDir() { return ProgramFolder(); }

std::string BinPath(const char* name) { return BinDir() + "\\" + name; }

std::string StringResource(const char* exeName, UINT id)
{
    // Mapped as data only, so none of the program's code runs. A missing program or string leaves
    // the zeroed buffer and so gives "".
    HMODULE image = LoadLibraryExA(BinPath(exeName).c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    char text[512] = {0};
    if (image) {
        LoadStringA(image, id, text, sizeof text);
        FreeLibrary(image);
    }
    return text;
}

std::string LoadAverage()
{
    char line[128] = {};
    FILE* f = fopen("Z:\\proc\\loadavg", "r");
    if (!f) return "";
    if (!fgets(line, sizeof line, f)) line[0] = 0;
    fclose(f);
    std::string s = line;
    size_t third = 0;
    // Finds the third space: the first search starts at 0, the later ones just past the last hit.
    // "0.52 0.58 0.59 1/467 12345" gives 4, 9, 14, so the first 14 characters are kept.
    for (int i = 0; i < 3 && third != std::string::npos; ++i) third = s.find(' ', third + (i ? 1 : 0));
    return third == std::string::npos ? s : s.substr(0, third);
}

std::string TempDir(const char* tag)
{
    char base[MAX_PATH] = {0};
    GetTempPathA(MAX_PATH, base);
    for (unsigned n = 0;; ++n) {
        char dir[MAX_PATH];
        snprintf(dir, sizeof dir, "%svndev-%s-%lu-%u", base, tag, (unsigned long)GetTickCount(), n);
        // Two calls within one tick build the same name; creating the second folder then fails and
        // the next n is tried, so an existing folder is not handed out as new.
        if (CreateDirectoryA(dir, nullptr) || n >= 1000) return dir;
    }
}

double NowSeconds()
{
    LARGE_INTEGER f, c;
    QueryPerformanceFrequency(&f);
    QueryPerformanceCounter(&c);
    return (double)c.QuadPart / (double)f.QuadPart;
}

// The condition is tested before any sleep and once more at the deadline, so even a timeout of 0
// looks, and a change during the last sleep still counts. Time spent inside cond() comes on top of
// the timeout.
bool WaitUntil(const std::function<bool()>& cond, DWORD timeoutMs, DWORD stepMs)
{
    DWORD start = GetTickCount();
    for (;;) {
        if (cond()) return true;
        // The unsigned difference stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10
        // is 0x20, 32 ms.
        if (GetTickCount() - start >= timeoutMs) return cond();
        Sleep(stepMs);
    }
}

// Process ------------------------------------------------------------------------------

bool Process::Start(const std::string& exeName, const std::string& args, const std::string& cwd, DWORD flags)
{
    // One object holds one process at a time. If the start below fails, the object stays as Kill
    // left it.
    Kill();
    // A name with a backslash is taken as a path as it stands; a bare name is looked up in the
    // build folder.
    std::string exe = exeName.find('\\') != std::string::npos ? exeName : BinPath(exeName.c_str());
    std::string cmd = "\"" + exe + "\"" + (args.empty() ? "" : " " + args);
    std::vector<char> cmdline(cmd.begin(), cmd.end());
    cmdline.push_back('\0');
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    std::string dir = cwd.empty() ? BinDir() : cwd;
    if (!CreateProcessA(exe.c_str(), cmdline.data(), nullptr, nullptr, FALSE, flags, nullptr, dir.c_str(), &si, &pi))
        return false;
    CloseHandle(pi.hThread);
    // The open handle also keeps Windows from giving this process ID to another process, so
    // lookups by m_pid stay right after the program has ended.
    m_process.Reset(pi.hProcess);
    m_pid = pi.dwProcessId;
    return true;
}

// Standard output and error share one pipe, so *output holds them in the order written. Unlike
// Process::Start, the child gets the caller's working directory, and there is no time limit.
DWORD RunCaptured(const std::string& exeName, const std::string& args, std::string* output)
{
    output->clear();
    SECURITY_ATTRIBUTES sa = {sizeof sa, nullptr, TRUE};
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &sa, 0)) return 0xFFFF;
    CHandle reader(readEnd), writer(writeEnd);
    // Both ends were created inheritable; the child needs only the write end, so the read end is
    // taken back.
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdOutput = writeEnd;
    si.hStdError = writeEnd;
    si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    PROCESS_INFORMATION pi = {};
    std::string exe = exeName.find('\\') != std::string::npos ? exeName : BinPath(exeName.c_str());
    std::string cmd = "\"" + exe + "\"" + (args.empty() ? "" : " " + args);
    if (!CreateProcessA(nullptr, &cmd[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi)) return 0xFFFF;
    CHandle process(pi.hProcess), thread(pi.hThread);
    writer.Close();  // the child holds the only write end now: the reads below end with it
    char buf[4096];
    DWORD got = 0;
    while (ReadFile(readEnd, buf, sizeof buf, &got, nullptr) && got) output->append(buf, got);
    // Waiting comes after the reading: a child with more output than the pipe holds would block in
    // its write and never end.
    WaitForSingleObject(pi.hProcess, INFINITE);
    DWORD code = 0xFFFF;
    GetExitCodeProcess(pi.hProcess, &code);
    return code;
}

// Asks the process object, not the exit code, since a program may itself exit with the value that
// means "still active". False when nothing was started.
bool Process::Running() const { return m_process && WaitForSingleObject(m_process.Get(), 0) == WAIT_TIMEOUT; }

bool Process::WaitExit(DWORD timeoutMs, DWORD* code)
{
    // With no process held this counts as ended, and *code is left untouched.
    if (!m_process) return true;
    if (WaitForSingleObject(m_process.Get(), timeoutMs) != WAIT_OBJECT_0) return false;
    if (code) GetExitCodeProcess(m_process.Get(), code);
    return true;
}

// A process that already ended is only let go. The handle is closed in either case, so an exit
// code that matters has to be fetched with WaitExit first.
void Process::Kill()
{
    if (!m_process) return;
    if (WaitForSingleObject(m_process.Get(), 0) == WAIT_TIMEOUT) {
        TerminateProcess(m_process.Get(), 99);
        // TerminateProcess only begins the ending; the wait gives the process time to be gone
        // before the caller starts another.
        WaitForSingleObject(m_process.Get(), 5000);
    }
    m_process.Close();
    m_pid = 0;
}

// Windows ------------------------------------------------------------------------------

namespace {
// Filters and results together, since EnumWindows passes its callback a single value.
struct EnumCtx {
    DWORD pid;
    const char* className;
    bool visibleOnly;
    std::vector<HWND> found;
};

BOOL CALLBACK EnumProc(HWND hwnd, LPARAM lParam)
{
    EnumCtx* ctx = reinterpret_cast<EnumCtx*>(lParam);
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    // TRUE means "go on" to EnumWindows, so windows that do not match return it too; FALSE would
    // end the search.
    if (pid != ctx->pid) return TRUE;
    if (ctx->visibleOnly && !IsWindowVisible(hwnd)) return TRUE;
    if (ctx->className) {
        char cls[256] = {0};
        GetClassNameA(hwnd, cls, sizeof cls);
        if (strcmp(cls, ctx->className) != 0) return TRUE;
    }
    ctx->found.push_back(hwnd);
    return TRUE;
}
}  // namespace

std::vector<HWND> WindowsOf(DWORD pid, const char* className, bool visibleOnly)
{
    EnumCtx ctx{pid, className, visibleOnly, {}};
    EnumWindows(EnumProc, (LPARAM)&ctx);
    return ctx.found;
}

std::string WindowText(HWND hwnd)
{
    char buffer[1024] = {0};
    DWORD_PTR got = 0;
    // Sent as a message because GetWindowText does not fetch a control's text from another
    // process. The timeout keeps a hung program from hanging the test; it then reads as "".
    if (!SendMessageTimeoutA(hwnd, WM_GETTEXT, sizeof buffer, (LPARAM)buffer, SMTO_ABORTIFHUNG, 2000, &got))
        return "";
    return buffer;
}

std::string ItemText(HWND dialog, int id)
{
    HWND item = GetDlgItem(dialog, id);
    return item ? WindowText(item) : std::string();
}

HWND FindMessageBox(DWORD pid)
{
    // The main dialog has the same window class, so its title is what rules it out here.
    for (HWND hwnd : WindowsOf(pid, "#32770")) {
        // A message box carries its text in a static control with ID 0xFFFF.
        if (GetDlgItem(hwnd, 0xFFFF) && WindowText(hwnd) != "Desk Phone Bridge Software V1.01") return hwnd;
    }
    return nullptr;
}

HWND WaitMessageBox(DWORD pid, DWORD timeoutMs)
{
    HWND box = nullptr;
    WaitUntil([&] { return (box = FindMessageBox(pid)) != nullptr; }, timeoutMs);
    return box;
}

std::string MessageBoxText(HWND box) { return ItemText(box, 0xFFFF); }

// Posted, not sent: the caller does not wait for what the program does next, and the box may still
// be there on return.
void PressOk(HWND box) { PostMessageA(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0); }

HWND FindMainDialog(DWORD pid)
{
    for (HWND hwnd : WindowsOf(pid, "#32770")) {
        if (WindowText(hwnd) == "Desk Phone Bridge Software V1.01") return hwnd;
    }
    return nullptr;
}

// Searched by title alone, across all processes, so it does not tell which program instance owns
// the window.
HWND FindInitWindow() { return FindWindowA(nullptr, "VarnicVnInitApp"); }

// -1 stands for no window found or no answer within five seconds; any other value is the window's
// own reply. The request is carried by the tag alone, with no data attached.
LRESULT SendQuitRequest(ULONG_PTR tag)
{
    HWND target = FindInitWindow();
    if (!target) return -1;
    COPYDATASTRUCT cds = {tag, 0, nullptr};
    DWORD_PTR result = 0;
    if (!SendMessageTimeoutA(target, WM_COPYDATA, 0, (LPARAM)&cds, SMTO_ABORTIFHUNG, 5000, &result)) return -1;
    return (LRESULT)result;
}

// Shared cell -----------------------------------------------------------------------------

SharedCell::SharedCell(const std::string& exePath)
{
    std::string path = exePath.empty() ? BinPath("VnDevDemo.exe") : exePath;
    // Mapped as an image, so sections lie at their virtual addresses, but without running its
    // entry point or loading its imports. It must stay loaded as long as m_cell is used, which
    // points into it.
    m_image = LoadLibraryExA(path.c_str(), nullptr, DONT_RESOLVE_DLL_REFERENCES);
    if (!m_image) return;
    BYTE* base = reinterpret_cast<BYTE*>(m_image);
    IMAGE_DOS_HEADER* dos = reinterpret_cast<IMAGE_DOS_HEADER*>(base);
    IMAGE_NT_HEADERS* nt = reinterpret_cast<IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    IMAGE_SECTION_HEADER* section = IMAGE_FIRST_SECTION(nt);
    for (int i = 0; i < nt->FileHeader.NumberOfSections; ++i, ++section) {
        // A section name fills up to 8 bytes and then has no terminating zero, hence memcmp.
        // Without a match m_cell stays null: check Valid() before Get() or Set().
        if (memcmp(section->Name, "SharedHa", 8) == 0) {
            m_cell = reinterpret_cast<LONG volatile*>(base + section->VirtualAddress);
            return;
        }
    }
}

SharedCell::~SharedCell()
{
    if (m_image) FreeLibrary(m_image);
}

// Tray stand-in ---------------------------------------------------------------------------

namespace {
// Wine's shell32 sends Shell_NotifyIcon to the tray window as this block, the icon's bitmap
// bits following it.
struct WineNotifyData {
    // The fields must keep the sender's order and sizes. The window handle travels as 32 bits,
    // which is why Current narrows its HWND before comparing.
    LONG hWnd;
    UINT uID;
    UINT uFlags;
    UINT uCallbackMessage;
    WCHAR szTip[128];
    DWORD dwState;
    DWORD dwStateMask;
    WCHAR szInfo[256];
    UINT uTimeoutOrVersion;
    WCHAR szInfoTitle[64];
    DWORD dwInfoFlags;
    GUID guidItem;
    UINT width;
    UINT height;
    UINT planes;
    UINT bpp;
};

// The program's tray icons differ in colour: a green phone (hardware ready) or a grey one.
std::string ClassifyIcon(const BYTE* bits, size_t size)
{
    size_t green = 0, grey = 0;
    for (size_t i = 0; i + 4 <= size; i += 4) {
        int b = bits[i], g = bits[i + 1], r = bits[i + 2];
        // Bytes come as blue, green, red and one unused here. Red 40, green 160, blue 60 counts as
        // green; 128, 130, 125 counts as grey.
        if (g > r + 60 && g > b + 60) ++green;
        else if (r > 100 && r < 160 && abs(r - g) < 10 && abs(r - b) < 10) ++grey;
    }
    // More than 10 pixels and a clear majority are needed; a tie gives "".
    if (green > grey && green > 10) return "ready";
    if (grey > green && grey > 10) return "nohw";
    return "";
}
}  // namespace

TrayStandIn::TrayStandIn()
{
    m_ready.Reset(CreateEventA(nullptr, TRUE, FALSE, nullptr));
    m_thread.Reset(CreateThread(nullptr, 0, ThreadProc, this, 0, &m_threadId));
    // Returns once the window exists, so that a program started afterwards finds a tray. The event
    // is created before the thread, which sets it.
    WaitForSingleObject(m_ready.Get(), 5000);
}

TrayStandIn::~TrayStandIn()
{
    // Only the thread that made a window can destroy it, so the close is posted there: WM_CLOSE
    // destroys the window, WM_DESTROY posts the quit, and the message loop ends.
    if (m_hwnd) PostMessageA(m_hwnd, WM_CLOSE, 0, 0);
    if (m_thread) {
        WaitForSingleObject(m_thread.Get(), 5000);
        m_thread.Close();
    }
}

DWORD WINAPI TrayStandIn::ThreadProc(void* self)
{
    TrayStandIn* tray = static_cast<TrayStandIn*>(self);
    // Created on this thread because a window's messages go to the thread that made it. m_hwnd is
    // set before the event, so the constructor's wait covers both.
    CHiddenWindow window("Shell_TrayWnd", WndProc, tray);
    tray->m_hwnd = window.Get();
    SetEvent(tray->m_ready.Get());
    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    return 0;
}

LRESULT CALLBACK TrayStandIn::WndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    CHiddenWindow::Remember(hwnd, msg, lParam);
    if (msg == WM_COPYDATA) {
        TrayStandIn* tray = CHiddenWindow::OwnerOf<TrayStandIn>(hwnd);
        if (tray) tray->Record(reinterpret_cast<const COPYDATASTRUCT*>(lParam));
        return TRUE;
    } else if (msg == WM_CLOSE) {
        DestroyWindow(hwnd);
        return 0;
    } else if (msg == WM_DESTROY) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

// Copies what it keeps, as the sender's block is valid only while the message is handled. Blocks
// shorter than the fixed part are dropped.
void TrayStandIn::Record(const COPYDATASTRUCT* cds)
{
    if (!cds || cds->cbData < sizeof(WineNotifyData) || !cds->lpData) return;
    const WineNotifyData* data = static_cast<const WineNotifyData*>(cds->lpData);
    TrayCall call;
    call.at = NowSeconds();
    call.message = (DWORD)cds->dwData;
    call.window = (DWORD)data->hWnd;
    call.id = data->uID;
    call.flags = data->uFlags;
    call.callback = data->uCallbackMessage;
    char tip[256] = {0};
    // One byte less than the buffer, so the zeroed last byte still ends the text.
    WideCharToMultiByte(CP_ACP, 0, data->szTip, -1, tip, sizeof tip - 1, nullptr, nullptr);
    call.tip = tip;
    if ((data->uFlags & NIF_ICON) && cds->cbData > sizeof(WineNotifyData)) {
        call.icon = ClassifyIcon(reinterpret_cast<const BYTE*>(data + 1), cds->cbData - sizeof(WineNotifyData));
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    m_calls.push_back(call);
}

// Returns a copy, so callers can run their predicates without holding up the tray thread.
std::vector<TrayCall> TrayStandIn::Calls()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_calls;
}

void TrayStandIn::Clear()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_calls.clear();
}

// Looks at all calls since the last Clear, so an earlier match succeeds at once. Call Clear before
// the step whose call is awaited.
bool TrayStandIn::WaitFor(const std::function<bool(const TrayCall&)>& pred, DWORD timeoutMs)
{
    return WaitUntil(
        [&] {
            for (const TrayCall& c : Calls())
                if (pred(c)) return true;
            return false;
        },
        timeoutMs);
}

// Replays the recorded calls in order as for a single icon; icon IDs are not told apart. After a
// Clear, changes without a new NIM_ADD are ignored and the result is false.
bool TrayStandIn::Current(TrayCall* out, HWND window)
{
    bool present = false;
    TrayCall state{};
    for (const TrayCall& c : Calls()) {
        if (window && c.window != (DWORD)(UINT_PTR)window) continue;
        if (c.message == NIM_ADD) {
            // The shell refuses to add an icon it already shows: that changes nothing.
            if (!present) state = c;
            present = true;
        } else if (c.message == NIM_MODIFY && present) {
            // A change replaces only the parts its flags name: added with tip "A", then modified
            // with NIF_ICON alone, the icon still has tip "A".
            if (c.flags & NIF_TIP) state.tip = c.tip;
            if (c.flags & NIF_ICON) state.icon = c.icon;
        } else if (c.message == NIM_DELETE) {
            present = false;
        }
    }
    if (present && out) *out = state;
    return present;
}

int ThreadCount(DWORD pid)
{
    HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snap == INVALID_HANDLE_VALUE) return -1;
    int count = 0;
    THREADENTRY32 te = {};
    te.dwSize = sizeof te;
    for (BOOL ok = Thread32First(snap, &te); ok; ok = Thread32Next(snap, &te)) {
        // A thread snapshot covers the whole system whatever process ID is asked for, so the owner
        // is checked here.
        if (te.th32OwnerProcessID == pid) ++count;
    }
    CloseHandle(snap);
    return count;
}

long HandleCount(HANDLE process)
{
    DWORD count = 0;
    if (!process || !GetProcessHandleCount(process, &count)) return -1;
    return (long)count;
}

std::string JsonField(const std::string& json, const std::string& key)
{
    // Takes the first match at any depth, and only with the colon straight after the quoted key.
    size_t at = json.find("\"" + key + "\":");
    if (at == std::string::npos) return "";
    // Skips the key, its two quotes and the colon. In {"a":1,"b":[2,3]} key b is found at 7 and
    // its value starts at 11; the comma inside the brackets is at depth 1, so "[2,3]" comes back
    // whole.
    at += key.size() + 3;
    size_t end = at;
    int depth = 0;
    bool quoted = false;
    for (; end < json.size(); ++end) {
        char c = json[end];
        // Braces and commas inside a string do not count, and an escaped quote does not end it.
        // String values keep their quotes.
        if (c == '"' && (end == 0 || json[end - 1] != '\\')) quoted = !quoted;
        if (quoted) continue;
        if (c == '{' || c == '[') ++depth;
        if (c == '}' || c == ']') {
            if (depth == 0) break;
            --depth;
        }
        if (c == ',' && depth == 0) break;
    }
    return json.substr(at, end - at);
}

std::string UseFreshSimulatorPipe(const char* tag)
{
    char name[128];
    snprintf(name, sizeof name, "vnsim-%s-%lu-%lu", tag, (unsigned long)GetCurrentProcessId(), (unsigned long)GetTickCount());
    // Children copy the environment when they are created, so this affects only programs started
    // afterwards.
    SetEnvironmentVariableA("VNSIM_PIPE", name);
    return name;
}

bool WaitSipLinked(TrayStandIn& tray, DWORD timeoutMs)
{
    // The tip's text after the phone's name ("%s baresip linked").
    const std::string tip = StringResource("VnDevDemo.exe", IDS_TIP_SIP_LINKED);
    // Without the text after "%s" the search string would be empty and match any tip, so a missing
    // string fails at once.
    if (tip.size() <= 2) return false;
    const std::string linked = tip.substr(2);
    return WaitUntil([&] {
        TrayCall now;
        return tray.Current(&now) && now.tip.find(linked) != std::string::npos;
    }, timeoutMs);
}

}  // namespace e2e
