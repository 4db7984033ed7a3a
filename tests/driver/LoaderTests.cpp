// DrvLoadLibrary and DrvFreeLibrary against a real DLL on disk. The program is built twice:
// once beside a VnIpSys.dll (it must load it) and once in a folder without one but started
// from the folder that has it (the copy in the current directory must NOT be loaded).
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <string>
#include <thread>

#include "ProgramFolder.h"
#include "VnIpApi.h"

namespace {

// Closes the message box the loader shows (as a person would press OK) and keeps its text.
class MessageBoxCloser {
public:
    MessageBoxCloser() : m_thread([this] { Run(); }) {}
    ~MessageBoxCloser() { Finish(); }
    // Stops looking and waits for the closing thread; Text and Seen are final after it.
    void Finish()
    {
        m_stop = true;
        if (m_thread.joinable()) m_thread.join();
    }
    std::string Text() const { return m_text; }
    bool Seen() const { return m_seen; }

private:
    // Only a box of this process counts: other programs in the same Wine session may show
    // boxes with the same caption.
    static BOOL CALLBACK FindOwnBox(HWND wnd, LPARAM out)
    {
        DWORD pid = 0;
        GetWindowThreadProcessId(wnd, &pid);
        char cls[16] = "", caption[32] = "";
        GetClassNameA(wnd, cls, sizeof cls);
        GetWindowTextA(wnd, caption, sizeof caption);
        if (pid == GetCurrentProcessId() && lstrcmpA(cls, "#32770") == 0 && lstrcmpA(caption, "VnDevDemo") == 0) {
            *(HWND*)out = wnd;
            return FALSE;
        }
        return TRUE;
    }
    // Presses OK until the box is gone: a press that reaches the box before its own message
    // loop runs can be lost on a busy machine, and a box left open would hang the test.
    void Run()
    {
        const DWORD deadline = GetTickCount() + 60000;
        while (!m_stop && (int)(deadline - GetTickCount()) > 0) {
            HWND box = NULL;
            EnumWindows(FindOwnBox, (LPARAM)&box);
            if (box) {
                char text[512] = "";
                GetDlgItemTextA(box, 0xFFFF, text, sizeof text);
                if (text[0]) m_text = text;
                m_seen = true;
                PostMessageA(box, WM_COMMAND, IDOK, 0);
                Sleep(50);
                continue;
            }
            if (m_seen) return;
            Sleep(10);
        }
    }
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_seen{false};
    std::string m_text;
    std::thread m_thread;
};

#ifdef VN_EXPECT_LIBRARY_BESIDE

TEST(DriverLoader, LoadsTheLibraryBesideTheProgramAndReleasesItOnce)
{
    ASSERT_TRUE(DrvLoadLibrary());
    ASSERT_NE(DrvBoundModule(), nullptr);
    ASSERT_NE(DrvBoundEntry(), nullptr);
    char loaded[MAX_PATH] = "";
    GetModuleFileNameA(DrvBoundModule(), loaded, MAX_PATH);
    EXPECT_EQ(lstrcmpiA(loaded, ProgramFolderPath("VnIpSys.dll").c_str()), 0) << loaded;

    DWORD pid = 0;
    EXPECT_EQ(DrvOpen(&pid), 1);
    EXPECT_EQ(pid, 0x651Cu) << "op 0 must carry the library's own module handle";

    EXPECT_TRUE(DrvFreeLibrary());
    EXPECT_EQ(DrvBoundModule(), nullptr);
    EXPECT_EQ(DrvBoundEntry(), nullptr);
    EXPECT_EQ(GetModuleHandleA("VnIpSys.dll"), nullptr);
    EXPECT_FALSE(DrvFreeLibrary());
    EXPECT_EQ(DrvOpen(&pid), 0);
}

#else

TEST(DriverLoader, IgnoresACopyInTheCurrentDirectoryAndReportsTheFailure)
{
    char cwd[MAX_PATH] = "";
    GetCurrentDirectoryA(MAX_PATH, cwd);
    ASSERT_NE(GetFileAttributesA((std::string(cwd) + "\\VnIpSys.dll").c_str()), INVALID_FILE_ATTRIBUTES)
        << "the test must start in the folder that holds a VnIpSys.dll";

    BOOL loaded;
    std::string text;
    {
        MessageBoxCloser closer;
        loaded = DrvLoadLibrary();
        closer.Finish();
        text = closer.Text();
        EXPECT_TRUE(closer.Seen());
    }
    EXPECT_FALSE(loaded);
    EXPECT_EQ(GetModuleHandleA("VnIpSys.dll"), nullptr);
    EXPECT_EQ(DrvBoundModule(), nullptr);
    EXPECT_EQ(DrvBoundEntry(), nullptr);
    // The text comes from the program's string table (entry 1).
    EXPECT_EQ(text, "Can't load vnipsys.dll (test string table).");
    DWORD pid = 7;
    EXPECT_EQ(DrvOpen(&pid), 0);
    EXPECT_FALSE(DrvFreeLibrary());
}

#endif

}  // namespace
