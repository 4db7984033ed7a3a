// The window that talks to Skype lets Skype's messages through Windows' filter of messages from
// programs of lower integrity, so that an elevated start still attaches. Wine filters nothing,
// so the calls themselves are what is checked.
#include <gtest/gtest.h>

#include <vector>

#include "MessageFilter.h"

namespace {

struct FilterCall {
    HWND window;
    UINT message;
    DWORD action;
    bool operator==(const FilterCall& o) const { return window == o.window && message == o.message && action == o.action; }
};
std::vector<FilterCall> g_calls;

BOOL WINAPI RecordingFilter(HWND window, UINT message, DWORD action, void* extended)
{
    EXPECT_EQ(extended, nullptr);
    g_calls.push_back({window, message, action});
    return TRUE;
}

}  // namespace

TEST(MessageFilter, SkypesAttachAnswerAndCopyDataAreLetThroughToTheDialog)
{
    g_calls.clear();
    HWND window = reinterpret_cast<HWND>(0x1234);
    const UINT attach = RegisterWindowMessageA("SkypeControlAPIAttach");
    const UINT fromSkype[] = {attach, WM_COPYDATA, 0 /* a message that could not be registered */};
    EXPECT_EQ(AllowMessagesFromUserPrograms(window, fromSkype, 3, RecordingFilter), 2);
    const DWORD allow = 1;  // MSGFLT_ALLOW
    EXPECT_EQ(g_calls, (std::vector<FilterCall>{{window, attach, allow}, {window, WM_COPYDATA, allow}}));

    // Windows without the call, or no window yet: nothing to do, nothing fails.
    g_calls.clear();
    EXPECT_EQ(AllowMessagesFromUserPrograms(window, fromSkype, 3, nullptr), 0);
    EXPECT_EQ(AllowMessagesFromUserPrograms(nullptr, fromSkype, 3, RecordingFilter), 0);
    EXPECT_TRUE(g_calls.empty());
}

TEST(MessageFilter, TheSystemsCallIsFoundAndTakesARealWindow)
{
    ChangeWindowMessageFilterExFn change = SystemMessageFilter();
    ASSERT_NE(change, nullptr) << "user32 of Windows 7 and later, and Wine's, have it";
    HWND window = CreateWindowExA(0, "STATIC", "", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    const UINT messages[] = {WM_COPYDATA};
    EXPECT_EQ(AllowMessagesFromUserPrograms(window, messages, 1, change), 1);
    DestroyWindow(window);
}
