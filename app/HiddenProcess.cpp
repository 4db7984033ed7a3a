#include "HiddenProcess.h"

#include <memory>
#include <thread>

namespace {

// Appends what comes through the pipe to the log, starting a new file past the limit.
void CopyOutput(CHandle pipe, std::string logPath)
{
    CHandle file;
    auto open = [&] {
        file.Reset(::CreateFileA(logPath.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                 OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    };
    open();
    char buffer[4096];
    DWORD got = 0;
    while (::ReadFile(pipe.Get(), buffer, sizeof buffer, &got, nullptr) && got > 0) {
        LARGE_INTEGER size{};
        if (file && ::GetFileSizeEx(file.Get(), &size) && static_cast<size_t>(size.QuadPart) + got > CHiddenProcess::kLogFileBytes) {
            file.Close();
            ::MoveFileExA(logPath.c_str(), (logPath + ".1").c_str(), MOVEFILE_REPLACE_EXISTING);
        }
        if (!file) open();
        DWORD written = 0;
        if (file) ::WriteFile(file.Get(), buffer, got, &written, nullptr);
    }
}

// The attribute list that lets the child inherit only the handles named.
class CInheritList {
public:
    CInheritList(HANDLE* handles, size_t count)
    {
        SIZE_T size = 0;
        ::InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
        m_buffer.reset(new char[size]);
        auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(m_buffer.get());
        if (!::InitializeProcThreadAttributeList(list, 1, 0, &size)) return;
        m_list = list;
        if (!::UpdateProcThreadAttribute(m_list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles, count * sizeof(HANDLE),
                                         nullptr, nullptr)) {
            ::DeleteProcThreadAttributeList(m_list);
            m_list = nullptr;
        }
    }
    ~CInheritList()
    {
        if (m_list) ::DeleteProcThreadAttributeList(m_list);
    }
    CInheritList(const CInheritList&) = delete;
    CInheritList& operator=(const CInheritList&) = delete;
    LPPROC_THREAD_ATTRIBUTE_LIST Get() const { return m_list; }

private:
    std::unique_ptr<char[]> m_buffer;
    LPPROC_THREAD_ATTRIBUTE_LIST m_list = nullptr;
};

}  // namespace

bool CHiddenProcess::Start(const std::string& program, const std::string& arguments, const std::string& logPath,
                           DWORD* error)
{
    End();
    *error = ERROR_SUCCESS;
    CHandle job(::CreateJobObjectA(nullptr, nullptr));
    if (job) {
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
        limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        ::SetInformationJobObject(job.Get(), JobObjectExtendedLimitInformation, &limits, sizeof limits);
    }

    // The program's output: a pipe whose write end only the program inherits.
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    if (!::CreatePipe(&readEnd, &writeEnd, &inherit, 0)) {
        *error = ::GetLastError();
        return false;
    }
    CHandle output(readEnd), input(writeEnd);
    ::SetHandleInformation(output.Get(), HANDLE_FLAG_INHERIT, 0);
    CHandle nul(::CreateFileA("NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0, nullptr));
    HANDLE inherited[2] = {input.Get(), nul.Get()};
    CInheritList list(inherited, nul ? 2 : 1);

    STARTUPINFOEXA si{};
    si.StartupInfo.cb = sizeof si;
    si.StartupInfo.dwFlags = STARTF_USESTDHANDLES | STARTF_USESHOWWINDOW;
    si.StartupInfo.wShowWindow = SW_HIDE;
    si.StartupInfo.hStdInput = nul.Get();
    si.StartupInfo.hStdOutput = input.Get();
    si.StartupInfo.hStdError = input.Get();
    si.lpAttributeList = list.Get();
    std::string commandLine = "\"" + program + "\" " + arguments;
    PROCESS_INFORMATION pi{};
    const DWORD flags = CREATE_NO_WINDOW | CREATE_SUSPENDED | (list.Get() ? EXTENDED_STARTUPINFO_PRESENT : 0);
    if (!::CreateProcessA(program.c_str(), &commandLine[0], nullptr, nullptr, TRUE, flags, nullptr, nullptr,
                          &si.StartupInfo, &pi)) {
        *error = ::GetLastError();
        return false;
    }
    CHandle process(pi.hProcess), thread(pi.hThread);
    // In the job before it runs, so that nothing it starts escapes it.
    if (job) ::AssignProcessToJobObject(job.Get(), process.Get());
    ::ResumeThread(thread.Get());
    input.Close();  // the program holds its own copy: the pipe ends when the program does
    std::thread(CopyOutput, std::move(output), logPath).detach();
    m_job = std::move(job);
    m_process = std::move(process);
    return true;
}

CHiddenProcess::State CHiddenProcess::Watch() const
{
    if (!m_process) return State::None;
    switch (::WaitForSingleObject(m_process.Get(), 0)) {
    case WAIT_OBJECT_0: return State::Ended;
    case WAIT_TIMEOUT: return State::Running;
    default: return State::Unknown;
    }
}

void CHiddenProcess::End()
{
    if (m_job) ::TerminateJobObject(m_job.Get(), 1);
    if (m_process && Watch() == State::Running) ::TerminateProcess(m_process.Get(), 1);
    m_job.Close();
    m_process.Close();
}
