// The recent-call list through the monitoring layer against the fake management server:
// every open puts its channel at the top once, a double click toggles the channel, and the
// list is written when the pane goes and read when it comes back.
#include "MonitorFixture.h"

#include <filesystem>
#include <fstream>

#include "platform/PathResolver.h"

#include "ui/navigation/CDialogMainTree.h"
#include "ui/trees/TreeFixture.h"
#include "ui/trees/TreeMenus.h"
#include "framework/window/core/HotkeyManager.h"
#include "platform/window/CMenu.h"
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

TEST_F(RecentListTest, AFileRowOfAKindTheListDoesNotShowIsSkipped) {
    // {u32 count, then per row u32 type, u32 id, u32 name length, the name}: a device (4), a
    // row of type 3 and a user (2), written byte by byte.
    Buf file;
    file.U32(3);
    file.U32(4).U32(kChannel).U32(3).Str("cam");
    file.U32(3).U32(77).U32(4).Str("gone");
    file.U32(2).U32(20).U32(5).Str("other");
    const std::string path = ResolvePath(RECENT_CALL_FILE);
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(file.b.data()), static_cast<std::streamsize>(file.b.size()));
    OpenMonitor();
    ASSERT_EQ(List().GetItemCount(), 2) << "the type-3 row was listed";
    // Each row read goes to the top, so the file's last row is the first.
    EXPECT_EQ(List().GetItemData(0), 20u);
    EXPECT_EQ(List().GetItemData(1), kChannel);
}

TEST_F(RecentListTest, OfflineUserRowHasNoMenu) {
    OpenMonitor();
    List().AddRecent(2, 555, "bob");
    CNavTreeCtrl* tree = nullptr;
    void* item = nullptr;
    EXPECT_FALSE(List().MenuTargetOf(0, &tree, &item)) << "a user who is not online has no menu";
}

TEST_F(RecentListTest, OldFileUserRowActsOnHisOnlineTerminal) {
    // User 20 is online on terminal 7002: the row's id is the user id, the menu's the terminal.
    Buf groups;  // one group: id, parent, two counts, name length, name
    groups.U32(1).U32(10).U32(0).U32(1).U32(0).U32(3).Str("Ops");
    m_server.AddFrameAfterLogin("op", 82005, 0, groups.b);
    m_server.AddFrameAfterLogin("op", 82003, 0, UserList({WireUser(0, 20, 10, "other")}));
    m_server.AddFrameAfterLogin("op", 82004, 0, {});
    m_server.AddFrameAfterLogin("op", 80001, 0, cmswire::UserFull(WireUser(7002, 20, 10, "other")));
    OpenMonitor();
    CDialogMainTree* pane = m_dlg->GetNavigationPane();
    ASSERT_TRUE(PumpUntil([pane] { return pane->m_UserTree.FindOnlineUserItem(7002) != nullptr; }, kWaitMs));
    List().AddRecent(2, 20, "other");
    CNavTreeCtrl* tree = nullptr;
    void* item = nullptr;
    ASSERT_TRUE(List().MenuTargetOf(0, &tree, &item));
    EXPECT_EQ(tree, &pane->m_UserTree);
    EXPECT_EQ(item, pane->m_UserTree.FindOnlineUserItem(7002));
    const size_t before = m_server.GetFrames(0).size();
    tree->OnMenuCommand(ID_USER_VIDEO_CALL, static_cast<HTREEITEM>(item));
    EXPECT_TRUE(PumpUntil(
        [&] {
            const auto frames = m_server.GetFrames(0);
            for (size_t i = before; i < frames.size(); ++i) {
                if (frames[i].peer == 7002) return true;
            }
            return false;
        },
        kWaitMs))
        << "the call went to terminal 7002";
}

TEST_F(RecentListTest, DeviceRowShowsTheBarOnEnterAndBorrowsTheChannelMenu) {
    // An area with a multi-channel device and its channel, as the directory fills the tree.
    Buf areas;  // one area: id, parent, two counts, name length, name
    areas.U32(1).U32(1).U32(0).U32(1).U32(1).U32(5).Str("North");
    m_server.AddFrameAfterLogin("op", 80074, 0, areas.b);
    m_server.AddFrameAfterLogin("op", 80047, 0, DeviceList({{kDevice, 1, 1, "cam-box"}}));
    m_server.AddFrameAfterLogin("op", 80048, 0, ChannelList({{kChannel, kDevice, 2, 0, "front"}}));
    OpenMonitor();
    CDialogMainTree* pane = m_dlg->GetNavigationPane();
    ASSERT_TRUE(PumpUntil([pane] { return pane->m_NodeTree.FindChannelItem(kChannel) != nullptr; }, kWaitMs));
    ASSERT_NE(m_dlg->OpenDeviceChannelCell(kChannel, 0, -1, -1, true, true, 1), nullptr);
    m_dlg->CloseDeviceChannel(kChannel, true);
    pane->CloseControlBar();
    List().SetItemState(0, TRUE);
    List().HandleKey(HK_RETURN);
    EXPECT_TRUE(pane->IsControlBarShown()) << "Enter on a device row shows its bar";
    EXPECT_TRUE(m_dlg->IsDeviceChannelOpen(kChannel)) << "and opens the closed channel";

    CNavTreeCtrl* tree = nullptr;
    void* item = nullptr;
    ASSERT_TRUE(List().MenuTargetOf(0, &tree, &item));
    EXPECT_EQ(tree, &pane->m_NodeTree);
    EXPECT_EQ(item, pane->m_NodeTree.FindChannelItem(kChannel));
    CMenu menu;
    CMenu* sub = nullptr;
    ASSERT_TRUE(tree->PrepareMenu(static_cast<HTREEITEM>(item), menu, &sub));
    ASSERT_NE(sub, nullptr);
    EXPECT_NE(sub->GetMenuString(ID_SUB_STREAM, MF_BYCOMMAND), "") << "the channel menu";
}

}  // namespace
}  // namespace monitortest
