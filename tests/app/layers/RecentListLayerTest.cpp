// The recent-call list through the monitoring layer against the fake management server:
// every open puts its channel at the top once, a double click toggles the channel, and the
// list is written when the pane goes and read when it comes back.
#include "MonitorFixture.h"

#include "ui/navigation/CDialogMainTree.h"
#include "ui/trees/TreeImages.h"

namespace monitortest {
namespace {

class RecentListTest : public MonitorTest {
protected:
    CRecentListCtrl& List() { return m_dlg->GetNavigationPane()->m_RecentList; }
};

TEST_F(RecentListTest, SameChannelOpenedTwiceIsOneRowAtTheTop) {
    OpenMonitor();
    ASSERT_NE(m_dlg->GetNavigationPane(), nullptr);
    constexpr DWORD kOther = 77;
    m_dlg->AddChannel(kOther, kDevice, 2, 2, 0, 0, 0.0, 0.0, 0, 0, "back");
    ASSERT_NE(m_dlg->OpenDeviceChannelCell(kChannel, 0, -1, -1, true, true, 1), nullptr);
    ASSERT_NE(m_dlg->OpenDeviceChannelCell(kOther, 0, -1, -1, true, true, 1), nullptr);
    m_dlg->CloseDeviceChannel(kChannel, true);
    ASSERT_NE(m_dlg->OpenDeviceChannelCell(kChannel, 0, -1, -1, true, true, 1), nullptr);
    ASSERT_EQ(List().GetItemCount(), 2);
    EXPECT_EQ(List().GetItemData(0), kChannel);
    EXPECT_EQ(List().GetItemText(0, 0), "front<cam-box>");
    EXPECT_EQ(List().GetRowImage(0), TI_CAMERA);
    EXPECT_EQ(List().GetItemData(1), kOther);
}

TEST_F(RecentListTest, DoubleClickClosesAndOpensTheChannelAgain) {
    OpenMonitor();
    ASSERT_NE(m_dlg->OpenDeviceChannelCell(kChannel, 0, -1, -1, true, true, 1), nullptr);
    ASSERT_TRUE(WaitFrames(80014, 1));
    List().SetItemState(0, TRUE);
    List().OnRowDoubleClicked(0);
    EXPECT_FALSE(m_dlg->IsDeviceChannelOpen(kChannel));
    List().OnRowDoubleClicked(0);
    EXPECT_TRUE(m_dlg->IsDeviceChannelOpen(kChannel));
    EXPECT_TRUE(WaitFrames(80014, 2)) << "the second open reached the server";
    EXPECT_EQ(List().GetItemCount(), 1);
}

TEST_F(RecentListTest, RowsSurviveTheNextLogin) {
    OpenMonitor();
    ASSERT_NE(m_dlg->OpenDeviceChannelCell(kChannel, 0, -1, -1, true, true, 1), nullptr);
    m_dlg->DestroyWindow();
    m_dlg.reset();
    PumpFor(50);
    OpenMonitor();
    ASSERT_EQ(List().GetItemCount(), 1);
    EXPECT_EQ(List().GetItemData(0), kChannel);
    EXPECT_EQ(List().GetItemText(0, 0), "front<cam-box>");
}

TEST_F(RecentListTest, OfflineUserRowHasNoMenu) {
    OpenMonitor();
    List().AddRecent(2, 555, "bob");
    CNavTreeCtrl* tree = nullptr;
    void* item = nullptr;
    EXPECT_FALSE(List().MenuTargetOf(0, &tree, &item)) << "a user who is not online has no menu";
}

}  // namespace
}  // namespace monitortest
