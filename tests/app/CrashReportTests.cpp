// The crash report as a person's machine would get it: a program that crashes leaves one file
// in the report folder that names the exception, the faulting module and the stack, and still
// ends with the exception's code.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "CrashReport.h"
#include "Handle.h"
#include "ProgramFolder.h"

namespace {

// A fresh LOCALAPPDATA for the probe, so that its report is the only file there.
class CrashReportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char temp[MAX_PATH];
        ASSERT_NE(0u, GetTempPathA(sizeof temp, temp));
        m_appData = std::string(temp) + "vn-crash-" + std::to_string(GetCurrentProcessId()) + "-" +
                    ::testing::UnitTest::GetInstance()->current_test_info()->name();
        CreateDirectoryA(m_appData.c_str(), nullptr);
    }
    void TearDown() override
    {
        for (const std::string& f : Reports()) DeleteFileA((Folder() + "\\" + f).c_str());
        RemoveDirectoryA(Folder().c_str());
        RemoveDirectoryA(m_appData.c_str());
    }
    std::string Folder() const { return m_appData + "\\DeskPhoneBridge"; }
    std::vector<std::string> Reports() const
    {
        std::vector<std::string> names;
        WIN32_FIND_DATAA found;
        HANDLE h = FindFirstFileA((Folder() + "\\*.txt").c_str(), &found);
        if (h == INVALID_HANDLE_VALUE) return names;
        do names.push_back(found.cFileName);
        while (FindNextFileA(h, &found));
        FindClose(h);
        return names;
    }
    // Runs the probe with the given word; its exit code.
    DWORD RunProbe(const char* how)
    {
        std::string command = "\"" + ProgramFolderPath("crash_probe.exe") + "\" " + how;
        std::string env = "LOCALAPPDATA=" + m_appData;
        // The probe's environment: this one with LOCALAPPDATA replaced.
        std::string block;
        for (const char* e = GetEnvironmentStringsA(); *e; e += strlen(e) + 1)
            if (_strnicmp(e, "LOCALAPPDATA=", 13) != 0) block.append(e, strlen(e) + 1);
        block.append(env.c_str(), env.size() + 1);
        block.push_back('\0');
        STARTUPINFOA si = {sizeof si};
        PROCESS_INFORMATION pi = {};
        if (!CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, 0, &block[0], nullptr, &si, &pi))
            return 0xFFFFFFFF;
        CHandle process(pi.hProcess), thread(pi.hThread);
        WaitForSingleObject(process.Get(), 60000);
        DWORD code = 0xFFFFFFFF;
        GetExitCodeProcess(process.Get(), &code);
        return code;
    }
    std::string ReadReport()
    {
        std::vector<std::string> names = Reports();
        if (names.size() != 1) return "reports: " + std::to_string(names.size());
        std::ifstream in(Folder() + "\\" + names[0], std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return names[0] + "\n" + text.str();
    }

    std::string m_appData;
};

// Whether the report names the fault the process ended with, in the probe.
bool NamesTheFault(const std::string& report, DWORD code)
{
    char named[64];
    snprintf(named, sizeof named, "(0x%08lx) at crash_probe.exe+0x", static_cast<unsigned long>(code));
    return report.find(named) != std::string::npos;
}

// The frames of the probe in a report.
size_t ProbeFrames(const std::string& report)
{
    size_t frames = 0;
    for (size_t at = report.find("stack:"); at != std::string::npos &&
                                            (at = report.find("crash_probe.exe+0x", at + 1)) != std::string::npos;)
        ++frames;
    return frames;
}

TEST_F(CrashReportTest, AnAccessViolationLeavesAReportWithItsModuleAndStack)
{
    const DWORD code = RunProbe("read");
    const std::string report = ReadReport();
    EXPECT_EQ(0u, report.find("CrashProbe-crash-")) << report;
    // The process ends with the code the report names, and the fault is in the probe.
    EXPECT_TRUE(NamesTheFault(report, code)) << report;
#ifdef _WIN64
    // Windows raises an access violation for the read through null. (Wine running 32-bit
    // programs under qemu's user-mode emulation reports that fault as an illegal instruction.)
    EXPECT_EQ(static_cast<DWORD>(EXCEPTION_ACCESS_VIOLATION), code);
    EXPECT_NE(std::string::npos, report.find("CrashProbe crashed: access violation")) << report;
    EXPECT_NE(std::string::npos, report.find("reading address 0x0")) << report;
#endif
    // The faulting function, its caller and main are all in the probe: three frames of it.
    EXPECT_GE(ProbeFrames(report), 3u) << report;
}

// A stack overflow leaves the faulting thread almost no stack: the report is still written whole
// (by a thread with a stack of its own), down to the frames of the recursion.
TEST_F(CrashReportTest, AStackOverflowLeavesACompleteReport)
{
    const DWORD code = RunProbe("overflow");
    const std::string report = ReadReport();
    EXPECT_TRUE(NamesTheFault(report, code)) << report;
#ifdef _WIN64
    EXPECT_EQ(static_cast<DWORD>(EXCEPTION_STACK_OVERFLOW), code);
    EXPECT_NE(std::string::npos, report.find("CrashProbe crashed: stack overflow")) << report;
#endif
    EXPECT_GE(ProbeFrames(report), 3u) << report;
}

// Two threads fault at once: one report, whole, of one of them, and the process ends with its
// code (the second fault neither ends the process mid-report nor starts a second report).
TEST_F(CrashReportTest, TwoThreadsFaultingAtOnceLeaveOneCompleteReport)
{
    const DWORD code = RunProbe("two");
    const std::string report = ReadReport();
    EXPECT_TRUE(NamesTheFault(report, code)) << report;
    // The faulting function, its caller and the thread's function.
    EXPECT_GE(ProbeFrames(report), 3u) << report;
}

TEST_F(CrashReportTest, AnUncaughtExceptionIsReportedAndAPlainExitLeavesNothing)
{
    EXPECT_EQ(0u, RunProbe("exit"));
    EXPECT_TRUE(Reports().empty());
    EXPECT_EQ(0xE0564E01u, RunProbe("throw"));
    EXPECT_NE(std::string::npos, ReadReport().find("CrashProbe crashed: uncaught C++ exception")) << ReadReport();
}

// A user folder with characters outside the ANSI code page (Greek under a Western one) still
// gets its report: the folder is read whole and reached by its short form.
TEST(CrashReportFolder, AUserFolderOutsideTheAnsiCodePageStillGetsTheReport)
{
    wchar_t temp[MAX_PATH];
    ASSERT_NE(0u, GetTempPathW(MAX_PATH, temp));
    const std::wstring appData = std::wstring(temp) + L"vn-crash-\u03a9\u03bb-" + std::to_wstring(GetCurrentProcessId());
    ASSERT_TRUE(CreateDirectoryW(appData.c_str(), nullptr));
    BOOL lossy = FALSE;
    WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, appData.c_str(), -1, nullptr, 0, nullptr, &lossy);
    if (!lossy) GTEST_SKIP() << "this code page has the folder's characters";

    std::wstring block;  // this environment with LOCALAPPDATA replaced
    const wchar_t* env = GetEnvironmentStringsW();
    for (const wchar_t* e = env; *e; e += wcslen(e) + 1)
        if (_wcsnicmp(e, L"LOCALAPPDATA=", 13) != 0) block.append(e, wcslen(e) + 1);
    FreeEnvironmentStringsW(const_cast<wchar_t*>(env));
    block += L"LOCALAPPDATA=" + appData;
    block.push_back(L'\0');
    block.push_back(L'\0');
    const std::string probe = ProgramFolderPath("crash_probe.exe");
    std::wstring command = L"\"" + std::wstring(probe.begin(), probe.end()) + L"\" read";
    STARTUPINFOW si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    ASSERT_TRUE(CreateProcessW(nullptr, &command[0], nullptr, nullptr, FALSE, CREATE_UNICODE_ENVIRONMENT, &block[0],
                               nullptr, &si, &pi));
    CHandle process(pi.hProcess), thread(pi.hThread);
    WaitForSingleObject(process.Get(), 60000);

    const std::wstring folder = appData + L"\\DeskPhoneBridge";
    std::vector<std::wstring> reports;
    WIN32_FIND_DATAW found;
    HANDLE h = FindFirstFileW((folder + L"\\*.txt").c_str(), &found);
    if (h != INVALID_HANDLE_VALUE) {
        do reports.push_back(found.cFileName);
        while (FindNextFileW(h, &found));
        FindClose(h);
    }
    EXPECT_EQ(1u, reports.size()) << "no report in the user's folder";
    for (const std::wstring& r : reports) DeleteFileW((folder + L"\\" + r).c_str());
    RemoveDirectoryW(folder.c_str());
    RemoveDirectoryW(appData.c_str());
}

}  // namespace
