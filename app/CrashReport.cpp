#include "CrashReport.h"

#include <windows.h>
#include <dbghelp.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <exception>

namespace {

const char kFolderName[] = "DeskPhoneBridge";
const int kMaxFrames = 64;
// Raised by the terminate handler, so that a C++ exception nobody catches is reported (with the
// stack of its throw, which is not unwound before terminate) like any other crash.
const DWORD kUncaughtCppException = 0xE0564E01;

char g_program[64] = "program";
char g_folder[MAX_PATH] = "";  // resolved at install: the crash handler allocates nothing
std::atomic<bool> g_reporting{false};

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

// The stack from the faulting frame down, walked on a copy of the exception's context (the
// walk changes it) with the modules' own unwind data.
void WriteStack(CReportFile& file, const CONTEXT& faulting)
{
    HANDLE process = ::GetCurrentProcess();
    const bool symbols = ::SymInitialize(process, nullptr, TRUE) != FALSE;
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
        if (!::StackWalk64(machine, process, ::GetCurrentThread(), &frame, &context, nullptr,
                           symbols ? SymFunctionTableAccess64 : nullptr, symbols ? SymGetModuleBase64 : nullptr,
                           nullptr) ||
            frame.AddrPC.Offset == 0)
            break;
        char where[MAX_PATH + 32];
        DescribeAddress(frame.AddrPC.Offset, where, sizeof where);
        file.Print("  #%02d %s\r\n", i, where);
    }
    if (symbols) ::SymCleanup(process);
}

LONG WINAPI ReportAndEnd(EXCEPTION_POINTERS* info)
{
    // A fault while reporting (or on a second thread meanwhile) ends the process as it stands.
    if (g_reporting.exchange(true) || !info || !info->ExceptionRecord || !info->ContextRecord)
        return EXCEPTION_EXECUTE_HANDLER;
    const EXCEPTION_RECORD& record = *info->ExceptionRecord;
    SYSTEMTIME now;
    ::GetLocalTime(&now);
    char path[MAX_PATH + 96];
    snprintf(path, sizeof path, "%s\\%s-crash-%04u%02u%02u-%02u%02u%02u-%lu.txt", g_folder, g_program, now.wYear,
             now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond, ::GetCurrentProcessId());
    CReportFile file(path);
    if (file.IsOpen()) {
        char where[MAX_PATH + 32];
        DescribeAddress(reinterpret_cast<ULONG_PTR>(record.ExceptionAddress), where, sizeof where);
        file.Print("%s crashed: %s (0x%08lx) at %s, thread %lu, %04u-%02u-%02u %02u:%02u:%02u\r\n", g_program,
                   ExceptionName(record.ExceptionCode), record.ExceptionCode, where, ::GetCurrentThreadId(),
                   now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond);
        if (record.ExceptionCode == EXCEPTION_ACCESS_VIOLATION && record.NumberParameters >= 2)
            file.Print("%s address 0x%llx\r\n",
                       record.ExceptionInformation[0] == 0   ? "reading"
                       : record.ExceptionInformation[0] == 8 ? "executing"
                                                             : "writing",
                       static_cast<unsigned long long>(record.ExceptionInformation[1]));
        WriteRegisters(file, *info->ContextRecord);
        WriteStack(file, *info->ContextRecord);
    }
    // The process ends with the exception's code, as without the report.
    return EXCEPTION_EXECUTE_HANDLER;
}

}  // namespace

std::string CrashReportFolder()
{
    char base[MAX_PATH] = "";
    DWORD n = ::GetEnvironmentVariableA("LOCALAPPDATA", base, sizeof base);
    if (n == 0 || n >= sizeof base) {
        n = ::GetTempPathA(sizeof base, base);
        if (n == 0 || n >= sizeof base) return std::string();
    }
    std::string folder(base);
    while (!folder.empty() && (folder.back() == '\\' || folder.back() == '/')) folder.pop_back();
    folder += '\\';
    folder += kFolderName;
    ::CreateDirectoryA(folder.c_str(), nullptr);
    return folder;
}

void InstallCrashReport(const char* program)
{
    snprintf(g_program, sizeof g_program, "%s", program && *program ? program : "program");
    const std::string folder = CrashReportFolder();
    if (folder.empty() || folder.size() >= sizeof g_folder) return;
    memcpy(g_folder, folder.c_str(), folder.size() + 1);
    ::SetUnhandledExceptionFilter(ReportAndEnd);
    std::set_terminate([] {
        ::RaiseException(kUncaughtCppException, EXCEPTION_NONCONTINUABLE, 0, nullptr);
        ::ExitProcess(kUncaughtCppException);
    });
}
