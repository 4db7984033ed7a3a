// Message maps: one handler for a range of control IDs is told which control of the range sent
// the command, and nothing outside the range or of another notification reaches it.
#include <gtest/gtest.h>

#include <vector>

#include "AfxWnd.h"

namespace {

const UINT kTemplate = 100;

class RangeDialog : public CDialog {
public:
    RangeDialog() : CDialog(kTemplate) {}
    std::vector<UINT> m_clicked;
    std::vector<UINT> m_commands;

protected:
    void OnClicked(UINT id) { m_clicked.push_back(id); }
    void OnMenuCommand(UINT id) { m_commands.push_back(id); }

    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(RangeDialog, CDialog)
    ON_CONTROL_RANGE(BN_CLICKED, 2000, 2011, OnClicked)
    ON_COMMAND_RANGE(3000, 3002, OnMenuCommand)
END_MESSAGE_MAP()

TEST(MessageMap, ARangeHandlerIsToldWhichControlOfItsRangeSentTheCommand)
{
    RangeDialog dlg;
    ASSERT_TRUE(dlg.Create(kTemplate));
    const struct {
        UINT id;
        UINT code;
    } sent[] = {
        {2000, BN_CLICKED},       // the first of the range
        {2011, BN_CLICKED},       // the last
        {2005, BN_CLICKED},       // one inside
        {1999, BN_CLICKED},       // just before: not this handler's
        {2012, BN_CLICKED},       // just after
        {2005, BN_DOUBLECLICKED}, // another notification of a control in the range
        {3001, 0},                // a menu command in the command range
        {3002, 1},                // an accelerator
        {3003, 0},                // just after
    };
    for (const auto& s : sent) ::SendMessageA(dlg.GetSafeHwnd(), WM_COMMAND, MAKEWPARAM(s.id, s.code), 0);
    EXPECT_EQ((std::vector<UINT>{2000, 2011, 2005}), dlg.m_clicked);
    EXPECT_EQ((std::vector<UINT>{3001, 3002}), dlg.m_commands);
    dlg.DestroyWindow();
}

}  // namespace
