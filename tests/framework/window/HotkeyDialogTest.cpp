/*
 * Drives a keyboard-navigable dialog through a hotkey manager, with real Qt widgets and a fake
 * second pane. Keys enter at the manager, which passes them to the pane in the current slot; the
 * dialog then moves its item index, presses a control or hands over to the other pane. Mouse
 * clicks enter at the widgets and must bring manager and dialog to the same state. The results are
 * read from the item index, the current slot, the text-input flag, the pane's log and the painted
 * frame.
 */
#include "framework/window/CHotkeyDialog.h"

#include <gtest/gtest.h>

#include <QTest>
#include <QWidget>
#include <vector>

#include "framework/window/TestRoots.h"
#include "framework/window/core/HotkeyManager.h"
#include "framework/window/core/HotkeyTestDoubles.h"
#include "platform/window/DialogTemplate.h"
#include "platform/window/QtConvert.h"

namespace {

constexpr UINT kWalkTemplate = 61201;
constexpr UINT kOk = 101, kName = 102, kChoice = 103, kOff = 104, kLast = 105;

void WalkTemplate(DialogTemplate& t) {
    t.width = 300;
    t.height = 220;
    t.style = WS_POPUP | WS_VISIBLE;
    t.Control(kOk, CONTROL_BUTTON, "OK", RECT{20, 20, 120, 45});
    t.Control(kName, CONTROL_EDIT, "", RECT{20, 60, 200, 85});
    t.Combo(kChoice, RECT{20, 100, 200, 125}, CBS_DROPDOWNLIST, {"one", "two"});
    t.Control(kOff, CONTROL_BUTTON, "Off", RECT{20, 140, 120, 165});
    t.Control(kLast, CONTROL_BUTTON, "Last", RECT{140, 140, 240, 165});
}
const DialogTemplateRegistrar kReg(kWalkTemplate, WalkTemplate);

// Records presses and cancels instead of acting on them, so the window stays open after Escape and
// a test can go on sending keys.
class WalkDialog : public CHotkeyDialog {
public:
    WalkDialog() : CHotkeyDialog(kWalkTemplate, nullptr) {}
    BOOL OnInitDialog() override {
        CHotkeyDialog::OnInitDialog();
        // The array order is the walking order: index 0 is OK, 1 the edit, 2 the combo, 3 the
        // disabled button and 4 the last button.
        const UINT ids[] = {kOk, kName, kChoice, kOff, kLast};
        for (int i = 0; i < 5; ++i) {
            m_pControls[i] = GetDlgItem(ids[i]);
        }
        m_nItemCount = 5;
        GetDlgItem(kOff)->EnableWindow(FALSE);
        return TRUE;
    }
    void PressControl(int index) override { pressed.push_back(index); }
    void OnCancel() override { ++cancels; }
    std::vector<int> pressed;
    int cancels = 0;
};

class HotkeyDialogFixture : public ::testing::Test {
protected:
    void SetUp() override {
        UseTestRoots();
        g_pHotkeyManager = &m_manager;
        ASSERT_TRUE(m_dlg.Create(kWalkTemplate, nullptr));
        m_dlg.GetWidget()->activateWindow();
        PumpFor(20);
        // Two slots are filled, so leaving the dialog has exactly one other pane to go to.
        ASSERT_TRUE(m_manager.RegisterWindow(30, &m_dlg));
        ASSERT_TRUE(m_manager.RegisterWindow(40, &m_next));
    }
    void TearDown() override {
        // The window goes while the global manager pointer is still set; clearing the pointer
        // comes second.
        m_dlg.DestroyWindow();
        g_pHotkeyManager = nullptr;
    }
    void Key(UINT vk) {
        m_manager.OnHotKey(vk, 0);
        PumpFor(10);
    }
    // Whether the 1-px ring just outside a control is red on the dialog face.
    bool FramedRed(UINT id) {
        QImage img = m_dlg.GetWidget()->grab().toImage();
        CRect r;
        m_dlg.GetDlgItem(id)->GetWindowRect(&r);
        m_dlg.ScreenToClient(&r);
        // Right and bottom lie one past the control, so they are used as they are, while left and
        // top need -1. A rectangle of 20,20 to 120,45 is sampled at (19,25), (120,25), (25,19) and
        // (25,45).
        const QPoint ring[] = {{r.left - 1, r.top + 5}, {r.right, r.top + 5},
                               {r.left + 5, r.top - 1}, {r.left + 5, r.bottom}};
        for (QPoint p : ring) {
            if (QRgbToColorRef(img.pixel(p)) != RGB(255, 0, 0)) {
                return false;
            }
        }
        return true;
    }

    // Members are destroyed in reverse order, so the dialog goes before the manager it is
    // registered with, and the fake pane before the log it points to.
    CHotkeyManager m_manager;
    EventLog m_log;
    FakePane m_next{&m_log};
    WalkDialog m_dlg;
};

TEST_F(HotkeyDialogFixture, WalksControlsSkipsDisabledAndHandsOverPastTheLast) {
    Key(HK_HOME);
    ASSERT_EQ(m_manager.GetCurrentSlot(), 30);
    EXPECT_EQ(m_dlg.GetItemIndex(), 0);
    EXPECT_TRUE(FramedRed(kOk));
    Key(HK_RETURN);
    EXPECT_EQ(m_dlg.pressed, std::vector<int>{0});
    // Left on the first control hands back: the only other pane is slot 40.
    Key(HK_LEFT);
    EXPECT_EQ(m_manager.GetCurrentSlot(), 40);
    EXPECT_FALSE(FramedRed(kOk));
    m_manager.ActivateSlot(30, 0);
    // The combo keeps up/down; right walks on past it, skipping the disabled button.
    m_dlg.SetItemIndex(2);
    m_dlg.ApplyFocus();
    Key(HK_DOWN);
    EXPECT_EQ(m_dlg.GetItemIndex(), 2);
    Key(HK_RIGHT);
    EXPECT_EQ(m_dlg.GetItemIndex(), 4);
    EXPECT_TRUE(FramedRed(kLast));
    Key(HK_DOWN);
    EXPECT_EQ(m_manager.GetCurrentSlot(), 40);
    // Left hands over with 1, ActivateSlot(30) deactivates the fake pane, and Down past the last
    // control hands over with 0.
    EXPECT_EQ(m_log.Text(), "act:40/1 deact:40 act:40/0");
}

TEST_F(HotkeyDialogFixture, KeepFocusWrapsInsideTheDialog) {
    m_dlg.m_bKeepFocus = 1;
    Key(HK_HOME);
    m_dlg.SetItemIndex(4);
    // Without the keep-focus flag this key would move on to slot 40; here index 4 wraps to 0, and
    // Up wraps back.
    Key(HK_DOWN);
    EXPECT_EQ(m_manager.GetCurrentSlot(), 30);
    EXPECT_EQ(m_dlg.GetItemIndex(), 0);
    Key(HK_UP);
    EXPECT_EQ(m_dlg.GetItemIndex(), 4);
    Key(HK_ESCAPE);
    EXPECT_EQ(m_dlg.cancels, 1);
}

TEST_F(HotkeyDialogFixture, EditSetsTheTextInputFlagWhichStopsKeys) {
    Key(HK_HOME);
    Key(HK_DOWN);
    EXPECT_EQ(m_dlg.GetItemIndex(), 1);
    EXPECT_TRUE(m_manager.IsTextInput());
    // Suspended: neither the walk nor Home acts.
    Key(HK_DOWN);
    Key(HK_HOME);
    EXPECT_EQ(m_dlg.GetItemIndex(), 1);
    EXPECT_EQ(m_manager.GetCurrentSlot(), 30);
    // A click on a button makes it current and lifts the flag.
    QTest::mouseClick(m_dlg.GetDlgItem(kOk)->GetWidget(), Qt::LeftButton);
    PumpFor(30);
    EXPECT_EQ(m_dlg.GetItemIndex(), 0);
    EXPECT_FALSE(m_manager.IsTextInput());
}

TEST_F(HotkeyDialogFixture, ClickMakesThePaneAndControlCurrent) {
    // Makes the other pane current first, so the click has to change both the slot and the
    // control.
    m_manager.ActivateSlot(40, 0);
    QTest::mouseClick(m_dlg.GetDlgItem(kLast)->GetWidget(), Qt::LeftButton);
    PumpFor(30);
    EXPECT_EQ(m_manager.GetCurrentSlot(), 30);
    EXPECT_EQ(m_dlg.GetItemIndex(), 4);
    EXPECT_TRUE(FramedRed(kLast));
    // Clicking into the edit sets the flag.
    QTest::mouseClick(m_dlg.GetDlgItem(kName)->GetWidget(), Qt::LeftButton);
    PumpFor(30);
    EXPECT_EQ(m_dlg.GetItemIndex(), 1);
    EXPECT_TRUE(m_manager.IsTextInput());
}

TEST_F(HotkeyDialogFixture, KeysKeptByControlClass) {
    struct Row {
        int index;
        bool upDown, leftRight, text;
    };
    // The edit keeps left/right for its caret and the combo keeps up/down for its list. Indexes 63
    // and -1 have no control behind them and must answer false throughout.
    for (Row r : {Row{0, false, false, false}, Row{1, false, true, true}, Row{2, true, false, false},
                  Row{63, false, false, false}, Row{-1, false, false, false}}) {
        EXPECT_EQ(m_dlg.WantUpDownKeys(r.index), r.upDown) << r.index;
        EXPECT_EQ(m_dlg.WantLeftRightKeys(r.index), r.leftRight) << r.index;
        EXPECT_EQ(m_dlg.IsTextInput(r.index), r.text) << r.index;
    }
}

TEST(HotkeyDialogLifetime, DeletedDialogLeavesNoSlot) {
    UseTestRoots();
    CHotkeyManager manager;
    {
        WalkDialog dlg;
        ASSERT_TRUE(dlg.Create(kWalkTemplate, nullptr));
        ASSERT_TRUE(manager.RegisterWindow(HOTKEY_SLOT_ANY, &dlg));
        // Made current as well as registered, so destroying the dialog has to clear both its slot
        // and the current slot number.
        manager.ActivateWindow(&dlg);
    }
    EXPECT_EQ(manager.GetSlotWindow(26), nullptr);
    EXPECT_EQ(manager.GetCurrentSlot(), -1);
    // With the dialog gone, a pointer left in the manager would be used by these keys.
    manager.OnHotKey(HK_HOME, 0);
    manager.OnHotKey(HK_RETURN, 0);
}

}  // namespace
