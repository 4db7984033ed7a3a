#include "Win32ProcessService.h"

#include <windows.h>
#include <restartmanager.h>
#include <tlhelp32.h>

#include <algorithm>

#include "Handle.h"

namespace inst {

namespace {

// The long form of a path, as the system reports a process's image; the path itself when it
// cannot be had.
std::wstring LongPath(const std::wstring& path)
{
    DWORD size = GetLongPathNameW(path.c_str(), nullptr, 0);
    if (!size) return path;
    std::wstring full(size, L'\0');
    DWORD got = GetLongPathNameW(path.c_str(), &full[0], size);
    if (!got || got >= size) return path;
    full.resize(got);
    return full;
}

std::wstring Wide(const std::string& text)
{
    int size = MultiByteToWideChar(CP_ACP, 0, text.c_str(), (int)text.size(), nullptr, 0);
    std::wstring wide((size_t)(size > 0 ? size : 0), L'\0');
    if (size > 0) MultiByteToWideChar(CP_ACP, 0, text.c_str(), (int)text.size(), &wide[0], size);
    return wide;
}

bool SamePath(const std::wstring& a, const std::wstring& b)
{
    return CompareStringOrdinal(a.c_str(), (int)a.size(), b.c_str(), (int)b.size(), TRUE) == CSTR_EQUAL;
}

// The image of a process of any session (the limited query right is granted across sessions to an
// administrator); "" when it cannot be read.
std::wstring ImageOf(DWORD id)
{
    CHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, id));
    if (!process) return L"";
    wchar_t path[32768];
    DWORD size = sizeof path / sizeof path[0];
    if (!QueryFullProcessImageNameW(process.Get(), 0, path, &size)) return L"";
    return LongPath(std::wstring(path, size));
}

// A Restart Manager session, ended by its owner.
class RmSession {
public:
    RmSession()
    {
        WCHAR key[CCH_RM_SESSION_KEY + 1] = {0};
        m_ok = RmStartSession(&m_handle, 0, key) == ERROR_SUCCESS;
    }
    ~RmSession()
    {
        if (m_ok) RmEndSession(m_handle);
    }
    RmSession(const RmSession&) = delete;
    RmSession& operator=(const RmSession&) = delete;
    bool Started() const { return m_ok; }
    DWORD Handle() const { return m_handle; }

private:
    DWORD m_handle = 0;
    bool m_ok = false;
};

}  // namespace

std::vector<uint32_t> Win32ProcessService::FindByImage(const std::string& imagePath)
{
    std::vector<uint32_t> found;
    const std::wstring target = LongPath(Wide(imagePath));
    CHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snapshot) return found;
    PROCESSENTRY32W entry = {};
    entry.dwSize = sizeof entry;
    const DWORD self = GetCurrentProcessId();
    for (BOOL more = Process32FirstW(snapshot.Get(), &entry); more; more = Process32NextW(snapshot.Get(), &entry)) {
        if (entry.th32ProcessID == self || entry.th32ProcessID == 0) continue;
        const std::wstring image = ImageOf(entry.th32ProcessID);
        if (!image.empty() && SamePath(image, target)) found.push_back(entry.th32ProcessID);
    }
    return found;
}

bool Win32ProcessService::AskToEnd(const std::vector<uint32_t>& ids)
{
    // Each process is named with its start time, so that a process id used again is not hit.
    std::vector<RM_UNIQUE_PROCESS> processes;
    for (uint32_t id : ids) {
        CHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, id));
        FILETIME created, exited, kernel, user;
        if (!process || !GetProcessTimes(process.Get(), &created, &exited, &kernel, &user)) continue;
        RM_UNIQUE_PROCESS p = {};
        p.dwProcessId = id;
        p.ProcessStartTime = created;
        processes.push_back(p);
    }
    if (processes.empty()) return true;  // gone already
    RmSession session;
    if (!session.Started()) return false;
    if (RmRegisterResources(session.Handle(), 0, nullptr, (UINT)processes.size(), processes.data(), 0, nullptr) !=
        ERROR_SUCCESS)
        return false;
    return RmShutdown(session.Handle(), 0, nullptr) == ERROR_SUCCESS;
}

void Win32ProcessService::WaitEnded(const std::vector<uint32_t>& ids, uint32_t ms)
{
    std::vector<CHandle> processes;
    std::vector<HANDLE> handles;
    for (uint32_t id : ids) {
        CHandle process(OpenProcess(SYNCHRONIZE, FALSE, id));
        if (!process) continue;  // ended already
        handles.push_back(process.Get());
        processes.push_back(std::move(process));
    }
    if (handles.empty()) return;
    // More than WaitForMultipleObjects takes at once are waited for one after the other.
    const DWORD start = GetTickCount();
    for (size_t at = 0; at < handles.size(); at += MAXIMUM_WAIT_OBJECTS) {
        const DWORD spent = GetTickCount() - start;
        if (spent >= ms) return;
        const DWORD n = (DWORD)std::min<size_t>(handles.size() - at, MAXIMUM_WAIT_OBJECTS);
        WaitForMultipleObjects(n, handles.data() + at, TRUE, ms - spent);
    }
}

}  // namespace inst
