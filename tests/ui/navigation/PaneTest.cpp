// The navigation pane: the stored tab, tab changes and the bar, the meeting tab, the keys.

#include "ui/navigation/PaneFixture.h"

#include <QImage>
#include <QWidget>

#include "libs/uxora/Language.h"
#include "platform/window/CMenu.h"

namespace {

class Pane : public PaneFixture {};

bool Visible(CWnd& w) { return w.IsWindowVisible() != 0; }
// A stretched bitmap is smoothed: its pixels come within a few steps of the source.
bool Near(const QColor& a, const QColor& b) {
    return std::abs(a.red() - b.red()) <= 4 && std::abs(a.green() - b.green()) <= 4 &&
           std::abs(a.blue() - b.blue()) <= 4;
}

TEST_F(Pane, StoredIndexChoosesTheTabAndAClickRewritesIt) {
    const std::pair<int, int> cases[] = {{2, 2}, {-100, 0}, {7, 0}, {-1, 0}, {3, 3}};
    for (const auto& [stored, shown] : cases) {
        SCOPED_TRACE("stored " + std::to_string(stored));
        OpenPane(stored);
        EXPECT_EQ(pane->GetCurrentTab(), shown);
        pane.reset();
    }
    OpenPane(2);
    EXPECT_TRUE(Visible(pane->m_RecentList));
    EXPECT_FALSE(Visible(pane->m_UserTree));
    EXPECT_FALSE(Visible(pane->m_NodeTree));
    pane->OnLButtonUp(0, CPoint(65 + 10, 20));  // the second tab's cell
    EXPECT_EQ(pane->GetCurrentTab(), 1);
    EXPECT_EQ(StoredIndex(), 1);
    EXPECT_TRUE(Visible(pane->m_NodeTree));
    EXPECT_FALSE(Visible(pane->m_RecentList));
    EXPECT_EQ(Manager().GetCurrentSlot(), HOTKEY_SLOT_MAIN_TREE);
    EXPECT_TRUE(pane->IsKeyboardOnTabs());
}

TEST_F(Pane, SelectingTheCurrentTabKeepsTheBar) {
    OpenPane(1);
    pane->ShowControlBar(TSK_CHANNEL, 30, 0);
    ASSERT_NE(pane->GetControlBar(), nullptr);
    pane->SelectTab(1);
    EXPECT_NE(pane->GetControlBar(), nullptr);
    EXPECT_TRUE(pane->IsControlBarShown());
    RECT view;
    pane->m_NodeTree.GetClientRect(&view);
    EXPECT_EQ(view.bottom, 600 - 40 - 40);
    pane->SelectTab(0);
    EXPECT_EQ(pane->GetControlBar(), nullptr);
    EXPECT_FALSE(pane->IsControlBarShown());
    pane->m_UserTree.GetClientRect(&view);
    EXPECT_EQ(view.bottom, 600 - 40);
}

TEST_F(Pane, MeetingTakesTheFourthTabAndLeavingReturnsIt) {
    OpenPane(3);
    EXPECT_TRUE(Visible(pane->m_GroupTree));
    chain.SetBusy(BUSY_MEETING);
    pane->OnMeetingStateChanged();
    EXPECT_EQ(pane->GetCurrentTab(), 3);
    EXPECT_EQ(pane->GetTabKind(3), MTT_MEETING);
    EXPECT_TRUE(Visible(pane->m_MeetingTree));
    EXPECT_FALSE(Visible(pane->m_GroupTree));
    // The meeting layer fills the tree the pane hands out; leaving takes it back to its roots.
    CMeetingUserTreeCtrl* tree = pane->GetMeetingTree();
    ASSERT_EQ(tree, &pane->m_MeetingTree);
    ASSERT_NE(tree->GetAVRootItem(), nullptr);
    ASSERT_TRUE(tree->AddGroupItem(100, 0, "hq"));
    pane->SelectTab(1);
    chain.SetBusy(BUSY_NONE);
    pane->OnMeetingStateChanged();
    EXPECT_EQ(tree->FindGroupItem(100), nullptr);
    EXPECT_NE(tree->GetAVRootItem(), nullptr);
    EXPECT_NE(tree->GetGatewayRootItem(), nullptr);
    EXPECT_EQ(tree->GetNextSiblingItem(tree->GetGatewayRootItem()), nullptr);
    EXPECT_EQ(pane->GetCurrentTab(), 0);
    EXPECT_EQ(StoredIndex(), 0);
    EXPECT_EQ(pane->GetTabKind(3), MTT_CALL);
    EXPECT_EQ(pane->ToolTipAt(POINT{3 * 65 + 5, 5}), GetLanguageString("NUVRO", "tree_type_call"));
}

TEST_F(Pane, LeftInTheViewOfTheSecondTabSelectsTheFirst) {
    OpenPane(1);
    Manager().ActivateSlot(HOTKEY_SLOT_MAIN_TREE, 0);
    ASSERT_TRUE(pane->IsKeyboardOnTabs());
    Key(HK_DOWN);
    ASSERT_FALSE(pane->IsKeyboardOnTabs());
    Key(HK_LEFT);
    EXPECT_TRUE(pane->IsKeyboardOnTabs());
    EXPECT_EQ(pane->GetCurrentTab(), 0);
    Key(HK_LEFT);  // at the first tab it stays
    EXPECT_EQ(pane->GetCurrentTab(), 0);
    Key(HK_RIGHT);
    EXPECT_EQ(pane->GetCurrentTab(), 1);
}

TEST_F(Pane, UpOnTheFirstVisibleItemReachesTheStripAtTheSecondPress) {
    OpenPane(0);
    chain.userTree = &pane->m_UserTree;
    pane->m_UserTree.AddGroupItem(1, 0, "G");
    pane->m_UserTree.AddGroupItem(2, 0, "H");
    pane->m_UserTree.FlushPending();
    Manager().ActivateSlot(HOTKEY_SLOT_MAIN_TREE, 0);
    Key(HK_DOWN);  // into the view; the view's handler selects its first row
    ASSERT_FALSE(pane->IsKeyboardOnTabs());
    Key(HK_DOWN);  // the second row
    ASSERT_NE(pane->m_UserTree.GetSelectedItem(), pane->m_UserTree.GetFirstVisibleItem());
    Key(HK_UP);    // back on the first row; the flag was sampled on the second
    ASSERT_EQ(pane->m_UserTree.GetSelectedItem(), pane->m_UserTree.GetFirstVisibleItem());
    EXPECT_FALSE(pane->IsKeyboardOnTabs());
    Key(HK_UP);
    EXPECT_TRUE(pane->IsKeyboardOnTabs());
    chain.userTree = nullptr;
}

TEST_F(Pane, TabStripPixels) {
    OpenPane(1);
    QWidget* w = pane->GetWidget();
    ASSERT_NE(w, nullptr);
    Manager().ActivateSlot(HOTKEY_SLOT_MAIN_TREE, 0);
    QImage onStrip = w->grab().toImage();
    Key(HK_DOWN);
    QImage inView = w->grab().toImage();
    CBitmap sel;
    ASSERT_TRUE(sel.LoadFromAsset("skin\\kwo\\tab_btn_sel.bmp"));
    CBitmap icon;
    ASSERT_TRUE(icon.LoadFromAsset("skin\\kwo\\tab_btn_device.bmp"));
    const int cell = 65;
    const int iw = icon.GetImage().width(), ih = icon.GetImage().height();
    const int x = cell + (cell - iw) / 2, y = (40 - ih) / 2;
    // The frame around the keyboard tab's icon: red on the strip, yellow in the view.
    EXPECT_EQ(onStrip.pixelColor(x - 1, y + ih / 2), QColor(255, 0, 0));
    EXPECT_EQ(inView.pixelColor(x - 1, y + ih / 2), QColor(255, 255, 0));
    // The selected tab's cell carries the selection bitmap (its top-left pixel); the strip
    // elsewhere is grey; the separator at the border.
    const QColor selPixel = sel.GetImage().pixelColor(0, 0);
    EXPECT_TRUE(Near(onStrip.pixelColor(cell + 1, 1), selPixel));
    EXPECT_EQ(onStrip.pixelColor(3, 1), QColor(0xE9, 0xE9, 0xE9));
    EXPECT_EQ(onStrip.pixelColor(2 * cell, 20), QColor(0xCC, 0xCC, 0xCC));
    // The view below the strip: RGB(255, 255, 217).
    QImage view = pane->m_NodeTree.GetWidget()->grab().toImage();
    EXPECT_EQ(view.pixelColor(view.width() / 2, view.height() - 3), QColor(255, 255, 217));
}

}  // namespace
