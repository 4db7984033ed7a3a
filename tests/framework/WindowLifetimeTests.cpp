// Window objects and the windows they stand for: once a dialog's window is gone, no object of
// it may still hold a handle of that window (a handle can be reused by another window of the
// thread, which the object's destructor or next call would then act on).
#include <gtest/gtest.h>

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

}  // namespace
