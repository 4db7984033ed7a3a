#include "CrashReport.h"

#include <windows.h>
#include <dbghelp.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

namespace {

const char kFolderName[] = "DeskPhoneBridge";
const int kMaxFrames = 64;
// Raised by the terminate handler, so that a C++ exception nobody catches is reported (with the
// stack of its throw, which is not unwound before terminate) like any other crash.
const DWORD kUncaughtCppException = 0xE0564E01;

// The report's writer: a thread of its own, started at install, with a stack of its own (a
// stack overflow leaves the faulting thread next to none), woken by the exception filter.
const SIZE_T kWriterStackSize = 1024 * 1024;  // reserved, committed as it grows
// Stack kept for the handling of a stack overflow on the thread that installs the report (the
// system's dispatch of the exception and the filter run on it).
const ULONG kOverflowStackGuarantee = 64 * 1024;
// How long a faulting thread waits for its report before the process ends without the rest.
const DWORD kReportWaitMs = 60000;

char g_program[64] = "program";
char g_folder[MAX_PATH] = "";  // resolved at install: the crash handler allocates nothing
std::atomic<bool> g_reporting{false};

// The fault being reported: set by the first faulting thread before it wakes the writer.
struct CrashRecord {
    EXCEPTION_POINTERS* info = nullptr;
    DWORD threadId = 0;
    HANDLE thread = nullptr;  // the faulting thread, for the stack walk
};
CrashRecord g_crash;
HANDLE g_wake = nullptr;     // set by the filter: a report to write
HANDLE g_written = nullptr;  // set by the writer: the report is complete
HANDLE g_writer = nullptr;   // the writer thread

// The report's text goes straight to the file through a fixed buffer.
class CReportFile {
public:
    explicit CReportFile(const char* path)
        : m_file(::CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                               nullptr))
    {
    }
    ~CReportFile()
    {
        if (m_file != INVALID_HANDLE_VALUE) ::CloseHandle(m_file);
    }
    CReportFile(const CReportFile&) = delete;
    CReportFile& operator=(const CReportFile&) = delete;

    bool IsOpen() const { return m_file != INVALID_HANDLE_VALUE; }
    void Print(const char* format, ...)
    {
        char line[512];
        va_list args;
        va_start(args, format);
        int n = vsnprintf(line, sizeof line, format, args);
        va_end(args);
        if (n < 0 || !IsOpen()) return;
        DWORD size = static_cast<DWORD>(n < static_cast<int>(sizeof line) ? n : sizeof line - 1), written = 0;
        ::WriteFile(m_file, line, size, &written, nullptr);
    }

private:
    HANDLE m_file;
};

// "module+0xoffset" for a code address, or the bare address outside every module.
void DescribeAddress(DWORD64 address, char* out, size_t size)
{
    HMODULE module = nullptr;
    char path[MAX_PATH] = "";
    if (::GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                             reinterpret_cast<LPCSTR>(static_cast<ULONG_PTR>(address)), &module) &&
        ::GetModuleFileNameA(module, path, sizeof path)) {
        const char* name = strrchr(path, '\\');
        name = name ? name + 1 : path;
        snprintf(out, size, "%s+0x%llx", name,
                 static_cast<unsigned long long>(address - reinterpret_cast<ULONG_PTR>(module)));
    } else {
        snprintf(out, size, "0x%llx", static_cast<unsigned long long>(address));
    }
}

const char* ExceptionName(DWORD code)
{
    switch (code) {
    case EXCEPTION_ACCESS_VIOLATION: return "access violation";
    case EXCEPTION_STACK_OVERFLOW: return "stack overflow";
    case EXCEPTION_ILLEGAL_INSTRUCTION: return "illegal instruction";
    case EXCEPTION_INT_DIVIDE_BY_ZERO: return "integer division by zero";
    case EXCEPTION_BREAKPOINT: return "breakpoint";
    case EXCEPTION_IN_PAGE_ERROR: return "in-page error";
    case 0xC0000409: return "stack buffer overrun";
    case kUncaughtCppException: return "uncaught C++ exception";
    default: return "exception";
    }
}

void WriteRegisters(CReportFile& file, const CONTEXT& c)
{
#if defined(_M_X64) || defined(__x86_64__)
    file.Print("rip=%016llx rsp=%016llx rbp=%016llx\r\n", c.Rip, c.Rsp, c.Rbp);
    file.Print("rax=%016llx rbx=%016llx rcx=%016llx rdx=%016llx\r\n", c.Rax, c.Rbx, c.Rcx, c.Rdx);
    file.Print("rsi=%016llx rdi=%016llx r8=%016llx r9=%016llx\r\n", c.Rsi, c.Rdi, c.R8, c.R9);
#else
    file.Print("eip=%08lx esp=%08lx ebp=%08lx\r\n", c.Eip, c.Esp, c.Ebp);
    file.Print("eax=%08lx ebx=%08lx ecx=%08lx edx=%08lx esi=%08lx edi=%08lx\r\n", c.Eax, c.Ebx, c.Ecx, c.Edx,
               c.Esi, c.Edi);
#endif
}

// The module holding `address` made known to the symbol handler, on demand: only the modules of
// the frames walked are loaded, and their symbols only when asked for (deferred loads).
DWORD64 CALLBACK ModuleBaseOnDemand(HANDLE process, DWORD64 address)
{
    const DWORD64 known = ::SymGetModuleBase64(process, address);
    if (known) return known;
    HMODULE module = nullptr;
    char path[MAX_PATH] = "";
    if (!::GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                              reinterpret_cast<LPCSTR>(static_cast<ULONG_PTR>(address)), &module) ||
        !::GetModuleFileNameA(module, path, sizeof path))
        return 0;
    const DWORD64 base = reinterpret_cast<ULONG_PTR>(module);
    if (!::SymLoadModuleEx(process, nullptr, path, nullptr, base, 0, nullptr, 0) && ::GetLastError() != ERROR_SUCCESS)
        return 0;
    return base;
}

PVOID CALLBACK FunctionTableOnDemand(HANDLE process, DWORD64 address)
{
    if (!ModuleBaseOnDemand(process, address)) return nullptr;
    return ::SymFunctionTableAccess64(process, address);
}

// The stack from the faulting frame down, walked on a copy of the exception's context (the
// walk changes it) with the modules' own unwind data.
void WriteStack(CReportFile& file, const CONTEXT& faulting, HANDLE thread)
{
    HANDLE process = ::GetCurrentProcess();
    ::SymSetOptions(::SymGetOptions() | SYMOPT_DEFERRED_LOADS | SYMOPT_FAIL_CRITICAL_ERRORS | SYMOPT_NO_PROMPTS);
    const bool symbols = ::SymInitialize(process, nullptr, FALSE) != FALSE;
    CONTEXT context = faulting;
    STACKFRAME64 frame = {};
#if defined(_M_X64) || defined(__x86_64__)
    const DWORD machine = IMAGE_FILE_MACHINE_AMD64;
    frame.AddrPC.Offset = context.Rip;
    frame.AddrStack.Offset = context.Rsp;
    frame.AddrFrame.Offset = context.Rbp;
#else
    const DWORD machine = IMAGE_FILE_MACHINE_I386;
    frame.AddrPC.Offset = context.Eip;
    frame.AddrStack.Offset = context.Esp;
    frame.AddrFrame.Offset = context.Ebp;
#endif
    frame.AddrPC.Mode = frame.AddrStack.Mode = frame.AddrFrame.Mode = AddrModeFlat;
    file.Print("stack:\r\n");
    for (int i = 0; i < kMaxFrames; ++i) {
        if (!::StackWalk64(machine, process, thread, &frame, &context, nullptr,
                           symbols ? FunctionTableOnDemand : nullptr, symbols ? ModuleBaseOnDemand : nullptr,
                           nullptr) ||
            frame.AddrPC.Offset == 0)
            break;
        char where[MAX_PATH + 32];
        DescribeAddress(frame.AddrPC.Offset, where, sizeof where);
        file.Print("  #%02d %s\r\n", i, where);
    }
    if (symbols) ::SymCleanup(process);
}

// The whole report of the recorded fault.
void WriteReport(const CrashRecord& crash)
{
    const EXCEPTION_RECORD& record = *crash.info->ExceptionRecord;
    SYSTEMTIME now;
    ::GetLocalTime(&now);
    char path[MAX_PATH + 96];
    snprintf(path, sizeof path, "%s\\%s-crash-%04u%02u%02u-%02u%02u%02u-%lu.txt", g_folder, g_program, now.wYear,
             now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond, ::GetCurrentProcessId());
    CReportFile file(path);
    if (!file.IsOpen()) return;
    char where[MAX_PATH + 32];
    DescribeAddress(reinterpret_cast<ULONG_PTR>(record.ExceptionAddress), where, sizeof where);
    file.Print("%s crashed: %s (0x%08lx) at %s, thread %lu, %04u-%02u-%02u %02u:%02u:%02u\r\n", g_program,
               ExceptionName(record.ExceptionCode), record.ExceptionCode, where, crash.threadId, now.wYear,
               now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond);
    if (record.ExceptionCode == EXCEPTION_ACCESS_VIOLATION && record.NumberParameters >= 2)
        file.Print("%s address 0x%llx\r\n",
                   record.ExceptionInformation[0] == 0   ? "reading"
                   : record.ExceptionInformation[0] == 8 ? "executing"
                                                         : "writing",
                   static_cast<unsigned long long>(record.ExceptionInformation[1]));
    WriteRegisters(file, *crash.info->ContextRecord);
    WriteStack(file, *crash.info->ContextRecord, crash.thread ? crash.thread : ::GetCurrentThread());
}

DWORD WINAPI WriterThread(void*)
{
    ::WaitForSingleObject(g_wake, INFINITE);
    WriteReport(g_crash);
    ::SetEvent(g_written);
    return 0;
}

// The report of the fault, on the faulting thread: as little as it can, on what stack is left.
// A second faulting thread never returns from it.
void ReportFault(EXCEPTION_POINTERS* info)
{
    if (g_reporting.exchange(true)) {
        // A report is being written (a second thread faulting meanwhile, or a fault of the
        // writer): this thread stays here until the first fault ends the process, so that the
        // report is finished and the exit code is the first fault's.
        for (;;) ::Sleep(INFINITE);
    }
    g_crash.info = info;
    g_crash.threadId = ::GetCurrentThreadId();
    g_crash.thread = ::OpenThread(THREAD_GET_CONTEXT | THREAD_QUERY_INFORMATION, FALSE, g_crash.threadId);
    if (g_writer && g_wake && g_written && ::SetEvent(g_wake))
        ::WaitForSingleObject(g_written, kReportWaitMs);
    else
        WriteReport(g_crash);  // no writer thread: on this thread, as well as it goes
}

// The filter of exceptions nobody handles.
LONG WINAPI ReportAndEnd(EXCEPTION_POINTERS* info)
{
    if (info && info->ExceptionRecord && info->ContextRecord) ReportFault(info);
    // The process ends with the exception's code, as without the report.
    return EXCEPTION_EXECUTE_HANDLER;
}

// A stack overflow is reported where it is raised, before the system looks for a handler: that
// search walks the whole overflowed stack and may itself run out of the little stack left,
// which would end the process with no report. No C++ code can handle a stack overflow.
LONG CALLBACK ReportStackOverflow(EXCEPTION_POINTERS* info)
{
    if (!info || !info->ExceptionRecord || !info->ContextRecord ||
        info->ExceptionRecord->ExceptionCode != EXCEPTION_STACK_OVERFLOW)
        return EXCEPTION_CONTINUE_SEARCH;
    ReportFault(info);
    ::TerminateProcess(::GetCurrentProcess(), EXCEPTION_STACK_OVERFLOW);
    return EXCEPTION_CONTINUE_SEARCH;
}

}  // namespace

namespace {

// A folder's path in the ANSI code page, which the callers' file functions take: as it is when
// every character has its ANSI form, else its short (8.3) form; "" when neither exists.
std::string AnsiPath(const std::wstring& folder)
{
    auto convert = [](const std::wstring& wide, std::string* out) {
        BOOL lossy = FALSE;
        const int n = ::WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.c_str(), -1, nullptr, 0, nullptr, &lossy);
        if (n <= 0 || lossy) return false;
        std::string text((size_t)n, '\0');
        ::WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.c_str(), -1, &text[0], n, nullptr, &lossy);
        text.resize((size_t)n - 1);
        *out = text;
        return !lossy;
    };
    std::string ansi;
    if (convert(folder, &ansi)) return ansi;
    wchar_t shortPath[MAX_PATH];
    const DWORD n = ::GetShortPathNameW(folder.c_str(), shortPath, MAX_PATH);
    if (n == 0 || n >= MAX_PATH || !convert(shortPath, &ansi)) return std::string();
    return ansi;
}

// "<base>\DeskPhoneBridge", created, in ANSI; "" when it cannot be.
std::string ReportFolderIn(std::wstring base)
{
    while (!base.empty() && (base.back() == L'\\' || base.back() == L'/')) base.pop_back();
    if (base.empty()) return std::string();
    const std::wstring folder = base + L"\\" + std::wstring(kFolderName, kFolderName + sizeof kFolderName - 1);
    ::CreateDirectoryW(folder.c_str(), nullptr);
    return AnsiPath(folder);
}

}  // namespace

std::string CrashReportFolder()
{
    // The user's folder may hold characters the ANSI code page has not: read it whole.
    wchar_t base[MAX_PATH] = L"";
    DWORD n = ::GetEnvironmentVariableW(L"LOCALAPPDATA", base, MAX_PATH);
    if (n > 0 && n < MAX_PATH) {
        const std::string folder = ReportFolderIn(base);
        if (!folder.empty()) return folder;
    }
    n = ::GetTempPathW(MAX_PATH, base);
    if (n == 0 || n >= MAX_PATH) return std::string();
    return ReportFolderIn(base);
}

void InstallCrashReport(const char* program)
{
    snprintf(g_program, sizeof g_program, "%s", program && *program ? program : "program");
    const std::string folder = CrashReportFolder();
    if (folder.empty() || folder.size() >= sizeof g_folder) return;
    memcpy(g_folder, folder.c_str(), folder.size() + 1);
    static bool installed = false;  // a second call changes only the names
    if (installed) return;
    installed = true;
    g_wake = ::CreateEventA(nullptr, FALSE, FALSE, nullptr);
    g_written = ::CreateEventA(nullptr, TRUE, FALSE, nullptr);
    if (g_wake && g_written)
        g_writer = ::CreateThread(nullptr, kWriterStackSize, WriterThread, nullptr, STACK_SIZE_PARAM_IS_A_RESERVATION,
                                  nullptr);
    ULONG guarantee = kOverflowStackGuarantee;
    ::SetThreadStackGuarantee(&guarantee);
    ::SetUnhandledExceptionFilter(ReportAndEnd);
    ::AddVectoredExceptionHandler(1, ReportStackOverflow);
    std::set_terminate([] {
        ::RaiseException(kUncaughtCppException, EXCEPTION_NONCONTINUABLE, 0, nullptr);
        ::ExitProcess(kUncaughtCppException);
    });
}
