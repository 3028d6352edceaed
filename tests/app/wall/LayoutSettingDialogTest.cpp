// The layout settings over the real video-wall layer: each quick button applies its layout to
// the current screen only, switching screen loads that screen's stored layout into the combos,
// the screen count disables the buttons beyond it, apply takes the combos, Enter acts on the
// first nine items only, and the preview frames the layout.
#include <gtest/gtest.h>

#include <QImage>
#include <QTest>
#include <QWidget>

#include "WallLayerHost.h"
#include "app/layout/VideoLayout.h"
#include "app/wall/VideoLayoutManager.h"
#include "platform/window/ListControls.h"
#include "support/QtTestEnvironment.h"
#include "ui/dialogs/LayoutSettingModel.h"
#include "ui/dialogs/VideoLayoutSetting.h"

namespace {

// Works the settings dialog as a user would and compares the result with what the wall has stored
// for each screen. Open creates the dialog through the wall layer, SelectScreen chooses the screen
// that the later actions apply to, and Stored reads the saved layout back. Expected layouts pass
// through Normal, because a stored number can differ from the requested one. Most tests first give
// the screens known grids, so that a change to the wrong screen stands out.
class LayoutSettingDialogTest : public WallLayerFixture {
protected:
    VideoLayoutSetting* Open() {
        // Gives null when the layer cannot create the dialog, so callers assert on the result. The
        // pointer is borrowed from the wall and is not deleted here.
        if (!wall->CreateLayoutSettingDialog()) return nullptr;
        auto* d = dynamic_cast<VideoLayoutSetting*>(wall->GetCellDialog(VWL_DIALOG_LAYOUT_SETTING));
        if (d != nullptr) d->ShowWindow(SW_SHOW);
        return d;
    }
    // What the layer stores for a layout: the record as normalisation leaves it.
    static std::pair<int, int> Normal(int type, int number) {
        // For example, type 28 asked for with number 6 comes back with 4, the only number it
        // offers.
        tag_VIDEO_WINDOWS_LAYOUT r = LayoutRecordFor(type, number, 0, 0);
        NormalVideoWindowsLayout(&r);
        return {r.Type, r.Number};
    }
    static std::pair<int, int> Stored(int screen) {
        int type = 0, number = 0, pinp = 0;
        // Reads the saved settings and not the live screen, so a layout that was applied but not
        // saved would be noticed.
        LoadVideoWindowsLayout(screen, &type, &number, &pinp);
        return {type, number};
    }
};

TEST_F(LayoutSettingDialogTest, QuickButtonsApplyToTheCurrentScreenOnly) {
    // All four screens start as 1x1, so one that was changed by mistake no longer reads as (1, 1).
    for (int s = 0; s < 4; ++s) Grid(s, 1);
    VideoLayoutSetting* d = Open();
    ASSERT_NE(d, nullptr);
    d->SelectScreen(2);
    for (const tag_QUICK_LAYOUT& q : kQuickLayouts) {
        SCOPED_TRACE(q.caption);
        QTest::mouseClick(d->GetDlgItem(q.id)->GetWidget(), Qt::LeftButton);
        EXPECT_EQ(Stored(2), Normal(q.type, q.number));
        // Checks the live screen as well as the stored record of the line above.
        EXPECT_EQ(wall->GetScreen(2)->LayoutRecord().Type, q.type);
        for (int other : {0, 1, 3}) EXPECT_EQ(Stored(other), std::make_pair(1, 1)) << other;
        // A quick button acts once and must not stay pressed, since it does not show a state.
        EXPECT_EQ(static_cast<CButton*>(d->GetDlgItem(q.id))->GetCheck(), BST_UNCHECKED);
    }
}

TEST_F(LayoutSettingDialogTest, SwitchingScreenLoadsItsLayoutIntoTheCombos) {
    Grid(0, 3);
    // Meant for screen 1, the fourth value. Number 6 is not available for type 28, so the combo is
    // expected to show 4.
    const tag_VIDEO_WINDOWS_LAYOUT l{28, 6, 1, 1, 0};
    wall->ApplyLayout(&l, false);
    VideoLayoutSetting* d = Open();
    ASSERT_NE(d, nullptr);
    auto* type = dynamic_cast<CComboBox*>(d->GetDlgItem(IDC_LAYOUT_TYPE));
    auto* number = dynamic_cast<CComboBox*>(d->GetDlgItem(IDC_LAYOUT_NUMBER));
    ASSERT_EQ(type->GetCount(), 40);
    d->SelectScreen(0);
    // The type is read from the item's data, because an item's position in the list is not its
    // type.
    EXPECT_EQ(type->GetItemData(type->GetCurSel()), 1u);
    EXPECT_EQ(number->GetItemData(number->GetCurSel()), 3u);
    // Choosing a screen in the dialog also moves the wall's focus to it.
    EXPECT_EQ(wall->GetFocusedScreen(), 0);
    d->SelectScreen(1);
    EXPECT_EQ(type->GetItemData(type->GetCurSel()), 28u);
    EXPECT_EQ(number->GetCount(), 1) << "type 28 offers 4 only";
    EXPECT_EQ(number->GetItemData(number->GetCurSel()), 4u);
    EXPECT_EQ(wall->GetFocusedScreen(), 1);
    // Apply takes the combos: 4:3 layout 25 with its minimum 5.
    type->SetCurSel(LayoutTypeIndex(25));
    // SetCurSel does not notify by itself. The message is sent by hand so that the dialog refills
    // the number combo for type 25.
    d->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_LAYOUT_TYPE, CBN_SELCHANGE), 1);
    EXPECT_EQ(number->GetItemData(number->GetCurSel()), 5u);
    d->OnOK();
    EXPECT_EQ(Stored(1), std::make_pair(25, 5));
    // Screen 0 must keep its 3x3, as apply concerns the current screen only.
    EXPECT_EQ(Stored(0), std::make_pair(1, 3));
}

TEST_F(LayoutSettingDialogTest, ScreenCountDisablesTheButtonsBeyondIt) {
    wall->SetScreenCount(2);
    VideoLayoutSetting* d = Open();
    ASSERT_NE(d, nullptr);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(d->GetDlgItem(kLayoutScreenButtons[i])->IsWindowEnabled() != FALSE, i < 2) << i;
        EXPECT_EQ(d->GetDlgItem(kLayoutMeetingScreenButtons[i])->IsWindowEnabled() != FALSE, i < 2) << i;
    }
    d->SelectScreen(3);
    // With two screens the highest index is 1, so asking for screen 3 must not lead beyond it.
    EXPECT_EQ(d->GetCurrentScreen(), 1);
}

TEST_F(LayoutSettingDialogTest, EnterActsOnTheFirstNineItemsOnly) {
    for (int s = 0; s < 4; ++s) Grid(s, 1);
    VideoLayoutSetting* d = Open();
    ASSERT_NE(d, nullptr);
    d->SelectScreen(0);
    // Items from 9 on must do nothing, so the layout is still 1x1 afterwards.
    for (int item = 9; item < LAYOUT_SETTING_KEY_ITEMS; ++item) d->PressControl(item);
    EXPECT_EQ(Stored(0), std::make_pair(1, 1));
    d->PressControl(8);  // 2x3
    EXPECT_EQ(Stored(0), Normal(39, 1));
    d->PressControl(7);  // 2x1
    EXPECT_EQ(Stored(0), Normal(35, 1));
    // Pressed last, because item 3 switches to screen 3 and later presses would no longer act on
    // screen 0.
    d->PressControl(3);
    EXPECT_EQ(d->GetCurrentScreen(), 3);
}

TEST_F(LayoutSettingDialogTest, PreviewFramesTheLayoutInSilverOnBlack) {
    Grid(0, 3);
    VideoLayoutSetting* d = Open();
    ASSERT_NE(d, nullptr);
    d->SelectScreen(0);
    // Gives the dialog time to paint the preview before the picture is taken.
    PumpFor(30);
    const QImage grab = d->GetWidget()->grab().toImage();
    RECT area;
    d->GetDlgItem(IDC_LAYOUT_PREVIEW)->GetWindowRect(&area);
    // The picture is relative to the dialog, so the preview's rectangle has to be converted before
    // its corner can serve as an offset.
    d->ScreenToClient(&area);
    VideoLayout layout;
    layout.LayoutRecord() = LayoutRecordFor(1, 3, 0, 0);
    // The same layout is calculated at the preview's own size, which gives the pixel positions to
    // probe.
    layout.CalcLayout(area.right - area.left, area.bottom - area.top);
    ASSERT_EQ(layout.GetCount(), 9);
    for (int i = 0; i < 9; ++i) {
        const RECT* r = layout.GetRect(i);
        // Each cell is probed at half its height: its left edge must be silver, and its centre, on
        // the next check, black.
        EXPECT_EQ(grab.pixelColor(area.left + r->left, area.top + (r->top + r->bottom) / 2), QColor(192, 192, 192)) << i;
        EXPECT_EQ(grab.pixelColor(area.left + (r->left + r->right) / 2, area.top + (r->top + r->bottom) / 2),
                  QColor(0, 0, 0)) << i;
    }
    // The picture is kept for viewing; no check depends on it.
    grab.save(QString::fromUtf8((std::string(std::getenv("NUVRO_TEST_TMP")) + "/layout_preview.png").c_str()));
}

}  // namespace
