// The move-to dialog over the real video-wall layer: the stored layout drawn as frames in a
// grab, the screen buttons of the screen count, screens clamped to those that exist, cell
// stepping, and OK swapping two cells of the wall.
#include <gtest/gtest.h>

#include <QImage>
#include <QWidget>

#include "WallLayerHost.h"
#include "support/QtTestEnvironment.h"
#include "ui/dialogs/CDialogVideoChannelControl.h"
#include "ui/dialogs/CDialogVideoMoveTo.h"

namespace {

// Checks which cell the move-to dialog picks and what happens to the wall's cells when it is
// confirmed. The first test runs the two index functions on plain numbers; the others store
// layouts, open the dialog on a cell of screen 0 and drive it by screen, click or control number.
// Layouts are set before the dialog selects a screen, because its cell count comes from the stored
// layout. Swaps are read back from the ids in the wall's cells, not from the dialog.
class MoveToDialogTest : public WallLayerFixture {
protected:
    // The cast gives null both for no dialog and for one of another type, so callers assert on the
    // result before using it.
    CDialogVideoMoveTo* Open(VideoLayoutWindow* cell) {
        wall->ShowMoveToDialog(cell);
        return dynamic_cast<CDialogVideoMoveTo*>(wall->GetCellDialog(VWL_DIALOG_MOVE_TO));
    }
};

TEST(MoveToRules, ScreensClampToThoseThatExistAndCellsWrap) {
    // Too high a screen becomes the last one, so 4 of 4 gives 3, and -1 gives 0. With a count of 0
    // the lower bound wins: the result is 0, not -1.
    const struct {
        int screen, count, expected;
    } screens[] = {{0, 4, 0}, {3, 4, 3}, {4, 4, 3}, {2, 2, 1}, {100, 2, 1}, {-1, 2, 0}, {100, 1, 0}, {5, 0, 0}};
    for (const auto& c : screens) {
        EXPECT_EQ(ClampMoveToScreen(c.screen, c.count), c.expected) << c.screen << " of " << c.count;
    }
    // Stepping wraps at both ends: down from 8 of 9 gives 0, up from 0 gives 8. A single cell
    // steps to itself, and a count of 0 gives -1 in either direction.
    const struct {
        int selected, count;
        bool down;
        int expected;
    } steps[] = {{8, 9, true, 0}, {0, 9, false, 8}, {3, 9, true, 4}, {3, 9, false, 2}, {0, 0, true, -1},
                 {-1, 0, false, -1}, {0, 1, true, 0}};
    for (const auto& c : steps) {
        EXPECT_EQ(StepMoveToCell(c.selected, c.count, c.down), c.expected) << c.selected << " of " << c.count;
    }
}

TEST_F(MoveToDialogTest, StoredThreeByThreeLayoutDrawsNineFramesOneRed) {
    Grid(0, 1);
    Fill(0);
    Grid(1, 3);
    CDialogVideoMoveTo* dialog = Open(wall->GetScreen(0)->GetCell(0));
    ASSERT_NE(dialog, nullptr);
    dialog->SelectScreen(1);
    ASSERT_EQ(dialog->GetCellCount(), 9);
    dialog->ShowWindow(SW_SHOW);
    PumpFor(30);
    const QImage grab = dialog->GetWidget()->grab().toImage();
    for (int i = 0; i < 9; ++i) {
        SCOPED_TRACE(i);
        // The frame rectangle is used directly as pixel positions in the grab. The left edge at
        // half height hits the frame line, the centre hits the cell's inside.
        const RECT r = dialog->GetCellFrame(i);
        const QColor frame = grab.pixelColor(r.left, r.top + (r.bottom - r.top) / 2);
        const QColor inside = grab.pixelColor((r.left + r.right) / 2, (r.top + r.bottom) / 2);
        // No cell has been clicked, so the red frame is on cell 0 and the other eight are grey.
        EXPECT_EQ(frame, i == 0 ? QColor(255, 0, 0) : QColor(192, 192, 192));
        EXPECT_EQ(inside, QColor(0, 0, 0));
    }
}

TEST_F(MoveToDialogTest, ScreenButtonsFollowTheCountAndScreensStayInIt) {
    wall->SetScreenCount(2);
    Fill(0);
    CDialogVideoMoveTo* dialog = Open(wall->GetScreen(0)->GetCell(0));
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->GetDlgItem(IDC_MOVE_TO_SCREEN2)->IsWindowEnabled());
    EXPECT_FALSE(dialog->GetDlgItem(IDC_MOVE_TO_SCREEN3)->IsWindowEnabled());
    EXPECT_FALSE(dialog->GetDlgItem(IDC_MOVE_TO_SCREEN4)->IsWindowEnabled());
    // The keyboard's third and preview positions ask for screens 2 and 100: both are screen 1.
    dialog->PressControl(2);
    EXPECT_EQ(dialog->GetSelectedScreen(), 1);
    // Control 0 is pressed in between so that the result for control 4 is not just what control 2
    // left behind.
    dialog->PressControl(0);
    dialog->PressControl(4);
    EXPECT_EQ(dialog->GetSelectedScreen(), 1);
}

TEST_F(MoveToDialogTest, OkSwapsTheTargetWithTheChosenCellAndStaysOpen) {
    Grid(0, 1);
    Fill(0);
    Grid(1, 3);
    Fill(1);
    VideoLayoutWindow* source = wall->GetScreen(0)->GetCell(0);
    // Both ids are read before the swap, since afterwards each cell answers with the other's.
    const DWORD moved = source->GetFirstId();
    const DWORD there = wall->GetScreen(1)->GetCell(4)->GetFirstId();
    CDialogVideoMoveTo* dialog = Open(source);
    ASSERT_NE(dialog, nullptr);
    dialog->SelectScreen(1);
    // A click on the fifth frame selects it.
    const RECT r = dialog->GetCellFrame(4);
    dialog->OnLButtonDown(MK_LBUTTON, CPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2));
    ASSERT_EQ(dialog->GetSelectedCell(), 4);
    dialog->PressControl(5);
    EXPECT_EQ(wall->GetScreen(1)->GetCell(4)->GetFirstId(), moved);
    EXPECT_EQ(wall->GetScreen(0)->GetCell(0)->GetFirstId(), there);
    EXPECT_TRUE(wall->IsMoveToOpen());
}

TEST_F(MoveToDialogTest, LayoutWithoutCellsSelectsAndMovesNothing) {
    Grid(0, 1);
    Fill(0);
    SaveVideoWindowsLayout(1, VWL_TYPE_LAST, 1, 1);
    VideoLayoutWindow* source = wall->GetScreen(0)->GetCell(0);
    const DWORD id = source->GetFirstId();
    CDialogVideoMoveTo* dialog = Open(source);
    ASSERT_NE(dialog, nullptr);
    dialog->SelectScreen(1);
    // The stored type VWL_TYPE_LAST gives the dialog no cells at all, so there is nothing to
    // select on this screen.
    EXPECT_EQ(dialog->GetCellCount(), 0);
    EXPECT_EQ(StepMoveToCell(dialog->GetSelectedCell(), dialog->GetCellCount(), true), -1);
    dialog->OnOK();
    EXPECT_EQ(wall->GetScreen(0)->GetCell(0)->GetFirstId(), id);
}

TEST_F(MoveToDialogTest, PanelLinksTheDialogAndTheCloseCodeUnlinksIt) {
    Grid(0, 2);
    Fill(0);
    VideoLayoutWindow* cell = wall->GetScreen(0)->GetCell(0);
    wall->ShowChannelControlDialog(cell);
    CDialogVideoMoveTo* dialog = Open(cell);
    ASSERT_NE(dialog, nullptr);
    auto* panel = dynamic_cast<CDialogVideoChannelControl*>(wall->GetCellDialog(VWL_DIALOG_CHANNEL_CONTROL));
    ASSERT_NE(panel, nullptr);
    RECT p, d;
    panel->GetWindowRect(&p);
    dialog->GetWindowRect(&d);
    // The dialog docks to the panel: its left edge is the panel's right edge and the tops are
    // level.
    EXPECT_EQ(d.left, p.right);
    EXPECT_EQ(d.top, p.top);
    // The selection moves: the panel hands the new cell on.
    wall->GetScreen(0)->GetCell(3)->Select();
    EXPECT_EQ(dialog->GetVideoWindow(), wall->GetScreen(0)->GetCell(3));
    // The panel's check state is read only after a refresh, here and again after the close.
    panel->UpdateControls();
    EXPECT_EQ(panel->GetView().check[CCB_MOVE_TO], 1);
    wall->CloseMoveToDialog();
    EXPECT_FALSE(wall->IsMoveToOpen());
    panel->UpdateControls();
    EXPECT_EQ(panel->GetView().check[CCB_MOVE_TO], 0);
}

}  // namespace
