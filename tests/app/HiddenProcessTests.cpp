// A program the tray program runs for itself: its output, both streams, in a log that stays
// bounded (the older part as "<log>.1"), and what its handle tells.
#include <gtest/gtest.h>

#include <windows.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "HiddenProcess.h"

namespace {

std::string Folder()
{
    char path[MAX_PATH] = "";
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string folder = path;
    return folder.substr(0, folder.find_last_of('\\'));
}

std::string FileText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

bool WaitFor(const std::function<bool()>& done, DWORD ms)
{
    const ULONGLONG end = GetTickCount64() + ms;
    while (!done()) {
        if (GetTickCount64() >= end) return false;
        Sleep(20);  // another process's output: nothing to wait on but the file
    }
    return true;
}

TEST(HiddenProcess, ItsOutputStaysBoundedAndItsEndIsSeen)
{
    char temp[MAX_PATH] = "";
    GetTempPathA(MAX_PATH, temp);
    const std::string log = std::string(temp) + "vn-hidden-" + std::to_string(GetCurrentProcessId()) + ".log";
    DeleteFileA(log.c_str());
    DeleteFileA((log + ".1").c_str());

    // 6000 lines of 100 bytes: more than two files' worth, so the first part is gone.
    const int lines = 6000;
    ASSERT_GT(lines * 100, static_cast<int>(2 * CHiddenProcess::kLogFileBytes));
    CHiddenProcess process;
    DWORD error = 0;
    ASSERT_TRUE(process.Start(Folder() + "\\output_probe.exe", std::to_string(lines), log, &error)) << error;
    ASSERT_TRUE(WaitFor([&] { return process.Watch() == CHiddenProcess::State::Ended; }, 20000));
    ASSERT_TRUE(WaitFor([&] {
        const std::string text = FileText(log);
        return text.size() >= 4 && text.compare(text.size() - 4, 4, "end\n") == 0;
    }, 20000)) << "the last line written reaches the log";

    const std::string now = FileText(log), before = FileText(log + ".1");
    EXPECT_LE(now.size(), CHiddenProcess::kLogFileBytes);
    EXPECT_LE(before.size(), CHiddenProcess::kLogFileBytes);
    EXPECT_GT(before.size(), CHiddenProcess::kLogFileBytes / 2) << "the older part kept";
    // Both streams, in order, none lost within what is kept: the lines of .1 then the log run on.
    const std::string kept = before + now;
    const size_t first = std::stoul(kept.substr(0, 8));
    size_t expected = first;
    for (size_t at = 0; at + 100 <= kept.size() - 4; at += 100, ++expected)
        ASSERT_EQ(expected, std::stoul(kept.substr(at, 8))) << "at byte " << at;
    EXPECT_EQ(static_cast<size_t>(lines), expected);

    process.End();
    EXPECT_EQ(CHiddenProcess::State::None, process.Watch());
    DWORD missing = 0;
    EXPECT_FALSE(process.Start(Folder() + "\\no-such-program.exe", "", log, &missing));
    EXPECT_EQ(static_cast<DWORD>(ERROR_FILE_NOT_FOUND), missing);
    DeleteFileA(log.c_str());
    DeleteFileA((log + ".1").c_str());
}

}  // namespace
