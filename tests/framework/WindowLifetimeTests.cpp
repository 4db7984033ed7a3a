// Window objects and the windows they stand for: once a dialog's window is gone, no object of
// it may still hold a handle of that window (a handle can be reused by another window of the
// thread, which the object's destructor or next call would then act on).
#include <gtest/gtest.h>

#include <thread>

#include "AfxWnd.h"

namespace {

const UINT kTemplate = 100;
const int kBox = 1001;

class BoxDialog : public CDialog {
public:
    BoxDialog() : CDialog(kTemplate) {}
    CButton m_box;

protected:
    void DoDataExchange(CDataExchange* pDX) override { DDX_Control(pDX, kBox, m_box); }
};

// Ends a modal dialog as soon as its loop runs.
class EndsAtOnce : public BoxDialog {
protected:
    BOOL OnInitDialog() override
    {
        BoxDialog::OnInitDialog();
        m_boxSeen = m_box.GetSafeHwnd();
        PostMessage(WM_COMMAND, IDOK, 0);
        return TRUE;
    }

public:
    HWND m_boxSeen = nullptr;
};

TEST(WindowLifetime, BoundControlsLetGoWhenTheirDialogGoes)
{
    // Modal: the loop destroys the window.
    {
        EndsAtOnce dlg;
        EXPECT_EQ(IDOK, dlg.DoModal());
        ASSERT_NE(nullptr, dlg.m_boxSeen);
        EXPECT_FALSE(IsWindow(dlg.m_boxSeen));
        EXPECT_EQ(nullptr, dlg.GetSafeHwnd());
        EXPECT_EQ(nullptr, dlg.m_box.GetSafeHwnd()) << "the check box object kept its dead window";
    }
    // Modeless, ended three ways: through the object, by the window manager, with the owner.
    for (int way = 0; way < 3; ++way) {
        SCOPED_TRACE(way);
        HWND owner = CreateWindowExA(0, "STATIC", "owner", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
        CWnd ownerWnd;
        ownerWnd.Attach(owner);
        BoxDialog dlg;
        ASSERT_TRUE(dlg.Create(kTemplate, &ownerWnd));
        HWND box = dlg.m_box.GetSafeHwnd();
        ASSERT_NE(nullptr, box);
        if (way == 0) dlg.DestroyWindow();
        if (way == 1) ::DestroyWindow(dlg.GetSafeHwnd());
        if (way == 2) ::DestroyWindow(owner);
        EXPECT_FALSE(IsWindow(box));
        EXPECT_EQ(nullptr, dlg.GetSafeHwnd());
        EXPECT_EQ(nullptr, dlg.m_box.GetSafeHwnd()) << "the check box object kept its dead window";
        ownerWnd.Detach();
        if (IsWindow(owner)) ::DestroyWindow(owner);
    }
}

TEST(WindowLifetime, ADialogMadeAgainDrivesItsNewControls)
{
    BoxDialog dlg;
    ASSERT_TRUE(dlg.Create(kTemplate));
    dlg.DestroyWindow();
    ASSERT_TRUE(dlg.Create(kTemplate));
    HWND box = ::GetDlgItem(dlg.GetSafeHwnd(), kBox);
    EXPECT_EQ(box, dlg.m_box.GetSafeHwnd());
    dlg.m_box.SetCheck(BST_CHECKED);
    EXPECT_EQ(BST_CHECKED, ::SendMessageA(box, BM_GETCHECK, 0, 0)) << "the object still drove the old window";
    dlg.DestroyWindow();
}

// Windows will not destroy a window for a thread that did not create it. The object asked to do
// so must not forget the window: deleted, it would leave the window pointing at freed memory,
// and the window's next message would be routed to it.
TEST(WindowLifetime, AWindowThatCouldNotBeDestroyedDoesNotOutliveItsObject)
{
    HANDLE made = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    HANDLE done = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    auto* dlg = new BoxDialog;
    HWND hwnd = nullptr;
    std::thread creator([&] {
        if (dlg->Create(kTemplate)) hwnd = dlg->GetSafeHwnd();
        SetEvent(made);
        WaitForSingleObject(done, INFINITE);
        if (IsWindow(hwnd)) {
            // The window's own thread: whatever reaches the window now must not find the object.
            EXPECT_EQ(nullptr, CWnd::FromHandlePermanent(hwnd)) << "the window still points at the deleted object";
            SendMessageA(hwnd, WM_NULL, 0, 0);
            ::DestroyWindow(hwnd);
        }
    });
    WaitForSingleObject(made, INFINITE);
    EXPECT_NE(nullptr, hwnd);
    if (hwnd) {
        EXPECT_FALSE(dlg->DestroyWindow());
        EXPECT_TRUE(IsWindow(hwnd)) << "this Windows destroyed another thread's window";
        EXPECT_EQ(hwnd, dlg->GetSafeHwnd()) << "the object let go of a window that is still there";
    }
    delete dlg;
    SetEvent(done);
    creator.join();
    CloseHandle(made);
    CloseHandle(done);
}

}  // namespace
