// The cell tools through the video-wall layer: the PTZ bar opens for the focused screen's
// selected cell, follows the selection, loses a cell whose screen goes, and closes.
#include <gtest/gtest.h>

#include "WallLayerHost.h"
#include "support/QtTestEnvironment.h"
#include "ui/dialogs/CDialogPTZControlBar.h"
#include "ui/dialogs/CDialogVideoChannelControl.h"

#include <QTest>

namespace {

using CellToolsLayerTest = WallLayerFixture;

TEST_F(CellToolsLayerTest, PTZBarFollowsTheSelectionAndForgetsACellThatIsGone) {
    Grid(0, 4);
    Fill(0);
    VideoLayoutManager* screen = wall->GetScreen(0);
    screen->SelectWindow(screen->GetCell(1), true);
    wall->ShowPTZBar(true);
    ASSERT_TRUE(wall->IsPTZBarOpen());
    auto* bar = dynamic_cast<CDialogPTZControlBar*>(wall->GetCellDialog(VWL_DIALOG_PTZ_BAR));
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->GetVideoWindow(), screen->GetCell(1));
    EXPECT_TRUE(bar->GetDlgItem(13009)->IsWindowEnabled());

    screen->GetCell(2)->Select();
    EXPECT_EQ(bar->GetVideoWindow(), screen->GetCell(2));

    // The screen's window and its cells go while the bar is open (as a change of the screen's
    // mode rebuilds them): the bar has no target any more.
    screen->DestroyWindow();
    PumpFor(20);
    EXPECT_EQ(bar->GetVideoWindow(), nullptr);
    bar->OnOK();
    EXPECT_TRUE(wall->IsPTZBarOpen()) << "close without a target does nothing";

    wall->ShowPTZBar(false);
    EXPECT_FALSE(wall->IsPTZBarOpen());
    PumpFor(20);
}

TEST_F(CellToolsLayerTest, ChannelControlPanelOpensForTheCellAndFollowsTheSelection) {
    Grid(0, 4);
    Fill(0);
    VideoLayoutManager* screen = wall->GetScreen(0);
    wall->ShowChannelControlDialog(screen->GetCell(1));
    ASSERT_TRUE(wall->IsChannelControlOpen());
    auto* panel = dynamic_cast<CDialogVideoChannelControl*>(wall->GetCellDialog(VWL_DIALOG_CHANNEL_CONTROL));
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->GetVideoWindow(), screen->GetCell(1));
    EXPECT_TRUE(panel->IsWindowVisible());
    screen->GetCell(3)->Select();
    EXPECT_EQ(panel->GetVideoWindow(), screen->GetCell(3));
    // The PTZ button opens the bar for the same selection.
    QTest::mouseClick(panel->Button(CCB_PTZ)->GetWidget(), Qt::LeftButton);
    EXPECT_TRUE(wall->IsPTZBarOpen());
    EXPECT_EQ(panel->Button(CCB_PTZ)->GetCheck(), BST_CHECKED);
    wall->CloseChannelControlDialog();
    EXPECT_FALSE(wall->IsChannelControlOpen());
    PumpFor(20);
}

}  // namespace
