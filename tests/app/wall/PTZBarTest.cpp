// The PTZ bar against recording cells: every button's press and release commands, the typed
// preset, the disabled bar, the release a held button still owes when the bar is retargeted,
// disabled or destroyed, a cell that is gone, the speed slider and the keyboard's Enter.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QTest>

#include <string>
#include <vector>

#include "WallTestHost.h"
#include "platform/window/ListControls.h"
#include "support/QtTestEnvironment.h"
#include "ui/dialogs/CDialogPTZControlBar.h"

namespace {

// Drives the PTZ bar with mouse events and direct calls, and compares the commands it would send,
// in order, with expected lists. RecordingBar overrides the two sending methods and stores a Sent
// entry for each call, while the fixture's host records what the bar asks of the wall. Tests first
// give the bar a cell with content, then press and release buttons, and clear the list between
// phases so that each comparison covers one phase.
struct Sent {
    HWND cell;
    DWORD command;
    DWORD param;
    bool operator==(const Sent& o) const { return cell == o.cell && command == o.command && param == o.param; }
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Sent.
// A failed comparison then prints handles and numbers instead of raw bytes.
void PrintTo(const Sent& s, std::ostream* os) { *os << "{" << s.cell << ", " << s.command << ", " << s.param << "}"; }

// The bar with its commands and speeds recorded instead of sent to a channel.
class RecordingBar : public CDialogPTZControlBar {
public:
    using CDialogPTZControlBar::CDialogPTZControlBar;
    std::vector<Sent> sent;
    // Speeds reuse Sent with command 0 and the speed in param.
    std::vector<Sent> speeds;

protected:
    void SendCommand(VideoLayoutWindow* cell, DWORD command, DWORD param) override {
        // The cell is stored as its handle, not as a pointer, so an entry can be compared without
        // touching the cell again.
        sent.push_back({cell->GetSafeHwnd(), command, param});
    }
    void SendSpeed(VideoLayoutWindow* cell, BYTE speed) override { speeds.push_back({cell->GetSafeHwnd(), 0, speed}); }
};

class PTZBarTest : public ::testing::Test {
protected:
    void SetUp() override {
        screen = f.AddScreen(1, 2);
        ASSERT_NE(screen, nullptr);
        // Both cells get content because the bar stays disabled for a cell without any; the
        // retarget tests need two usable targets.
        Cell(0)->SetContent(3, 55, 0);
        Cell(1)->SetContent(3, 56, 0);
        bar = std::make_unique<RecordingBar>(&f.main, &f.host);
        ASSERT_TRUE(bar->Create(IDD_PTZ_BAR, &f.main));
        bar->ShowWindow(SW_SHOW);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(bar->GetWidget(), 5000));
    }
    void TearDown() override {
        // An assertion that fails in SetUp can leave the bar unmade, and TearDown still runs then,
        // hence the check.
        if (bar) bar->DestroyWindow();
        PumpFor(20);
    }
    VideoLayoutWindow* Cell(int i) { return screen->GetCell(i); }
    QWidget* Widget(UINT id) {
        CWnd* w = bar->GetDlgItem(id);
        return w != nullptr ? w->GetWidget() : nullptr;
    }
    // Press and release are separate calls so that a test can retarget, disable or destroy the bar
    // while the button is held.
    void Press(UINT id) { QTest::mousePress(Widget(id), Qt::LeftButton, Qt::NoModifier, QPoint(4, 4)); }
    void Release(UINT id) { QTest::mouseRelease(Widget(id), Qt::LeftButton, Qt::NoModifier, QPoint(4, 4)); }
    // The assertions here end only this helper, not the test that called it.
    void TypePreset(const char* text) {
        auto* combo = qobject_cast<QComboBox*>(Widget(IDC_PTZ_PRESET));
        ASSERT_NE(combo, nullptr);
        ASSERT_NE(combo->lineEdit(), nullptr);
        combo->lineEdit()->setText(QString::fromUtf8(text));
    }
    int EnabledControls() {
        int n = 0;
        for (const tag_PTZ_BUTTON& b : kPTZButtons) n += Widget(b.id)->isEnabled() ? 1 : 0;
        // A braced list needs a single element type, so IDOK is cast to match the other ids.
        for (UINT id : {UINT(IDOK), IDC_PTZ_CONTROL, IDC_PTZ_PRESET, IDC_PTZ_SPEED}) n += Widget(id)->isEnabled() ? 1 : 0;
        return n;
    }

    WallFixture f;
    VideoLayoutManager* screen = nullptr;
    std::unique_ptr<RecordingBar> bar;
};

TEST_F(PTZBarTest, EveryButtonSendsItsPressAndReleaseCommands) {
    // A release of 0 means that letting the button go sends nothing. Row 13009 expects 101 and
    // then 201; row 13029 expects only command 2 with param 0.
    struct Row {
        UINT id;
        DWORD press, param, release;
    };
    // Written from the command table, not from the bar's own.
    const std::vector<Row> rows = {
        {13009, 101, 0, 201}, {13011, 102, 0, 202}, {13012, 103, 0, 203}, {13013, 104, 0, 204},
        {13019, 111, 0, 211}, {13017, 105, 0, 205}, {13014, 106, 0, 206}, {13016, 107, 0, 207},
        {13010, 108, 0, 208}, {13018, 109, 0, 209}, {13015, 110, 0, 210}, {13021, 5, 0, 6},
        {13022, 7, 0, 8},     {13023, 9, 0, 10},    {13024, 11, 0, 12},   {13025, 1, 1, 0},
        {13026, 2, 1, 0},     {13029, 2, 0, 0},     {13030, 2, 1, 0},     {13031, 2, 2, 0},
        {13032, 2, 3, 0},     {13033, 2, 4, 0},     {13034, 2, 5, 0},     {13035, 2, 6, 0},
        {13036, 2, 7, 0},     {13037, 2, 8, 0},     {13038, 2, 9, 0},     {13049, 1, 0, 0},
        {13050, 1, 1, 0},     {13051, 1, 2, 0},     {13052, 1, 3, 0},     {13053, 1, 4, 0},
        {13054, 1, 5, 0},     {13055, 1, 6, 0},     {13056, 1, 7, 0},     {13057, 1, 8, 0},
        {13058, 1, 9, 0},
    };
    bar->SetVideoWindow(Cell(0));
    ASSERT_EQ(EnabledControls(), PTZ_BAR_CONTROL_COUNT);
    const HWND cell = Cell(0)->GetSafeHwnd();
    int buttons = 0;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.id);
        ASSERT_NE(Widget(r.id), nullptr);
        bar->sent.clear();
        Press(r.id);
        // Compared before the button goes up, so a release command sent too early would show here.
        EXPECT_EQ(bar->sent, (std::vector<Sent>{{cell, r.press, r.param}}));
        Release(r.id);
        std::vector<Sent> expected{{cell, r.press, r.param}};
        // The release carries param 0 whatever the press carried.
        if (r.release != 0) expected.push_back({cell, r.release, 0});
        EXPECT_EQ(bar->sent, expected);
        ++buttons;
    }
    // Counts the rows of the table above, so a row dropped by mistake fails the test.
    EXPECT_EQ(buttons, 37);
    EXPECT_EQ(FindPTZButton(0), nullptr);
}

TEST_F(PTZBarTest, TypedPresetIsClampedToOneThrough255) {
    struct Case {
        const char* text;
        DWORD preset;
    };
    // Leading blanks are skipped and reading stops at the first character that is no digit, so "
    // 42x" gives 42. Text without a number counts as 0 and rises to 1, and the twenty-digit number
    // ends at 255 instead of wrapping round.
    const Case cases[] = {{"300", 255}, {"0", 1}, {"abc", 1}, {"17", 17}, {"255", 255}, {"-3", 1},
                          {"99999999999999999999", 255}, {" 42x", 42}};
    bar->SetVideoWindow(Cell(0));
    const HWND cell = Cell(0)->GetSafeHwnd();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        TypePreset(c.text);
        bar->sent.clear();
        // Both preset buttons take the typed number: 13025 sends it with command 1, 13026 with
        // command 2, and neither sends anything on release.
        Press(13025);
        Release(13025);
        Press(13026);
        Release(13026);
        EXPECT_EQ(bar->sent, (std::vector<Sent>{{cell, 1, c.preset}, {cell, 2, c.preset}}));
    }
}

TEST_F(PTZBarTest, WithoutTargetOrContentTheBarIsDisabledAndSendsNothing) {
    auto* combo = dynamic_cast<CComboBox*>(bar->GetDlgItem(IDC_PTZ_PRESET));
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(combo->GetCount(), 255);
    EXPECT_EQ(combo->GetCurSel(), 0);
    // This leaves the cell in place but without content, which the bar must treat like no cell at
    // all.
    Cell(1)->SetContent(0, 0, 0);
    // The cast gives the null pointer the cell's type, without which the list's element type could
    // not be deduced.
    for (VideoLayoutWindow* target : {static_cast<VideoLayoutWindow*>(nullptr), Cell(1)}) {
        bar->SetVideoWindow(target);
        EXPECT_EQ(EnabledControls(), 0);
        // Even a press that reaches the bar sends nothing.
        MSG m{bar->GetDlgItem(13009)->GetSafeHwnd(), WM_LBUTTONDOWN, MK_LBUTTON, 0, 0, POINT{0, 0}};
        // The messages go straight to the bar because Qt delivers no mouse events to a disabled
        // widget.
        bar->PreTranslateMessage(&m);
        m.message = WM_LBUTTONUP;
        bar->PreTranslateMessage(&m);
    }
    // Close does nothing without a target.
    bar->SetVideoWindow(nullptr);
    bar->OnOK();
    EXPECT_TRUE(bar->sent.empty());
    EXPECT_TRUE(f.host.Calls("ShowPTZBar").empty());
}

TEST_F(PTZBarTest, HeldButtonIsReleasedToItsOldCellOnRetargetDisableAndDestroy) {
    const HWND first = Cell(0)->GetSafeHwnd();
    const HWND second = Cell(1)->GetSafeHwnd();
    // Retarget while "上" is held: the release goes to the first cell, once.
    bar->SetVideoWindow(Cell(0));
    Press(13009);
    bar->SetVideoWindow(Cell(1));
    // The retarget has already sent the owed release, so the real one must add nothing, neither
    // for the old cell nor for the new.
    Release(13009);
    EXPECT_EQ(bar->sent, (std::vector<Sent>{{first, 101, 0}, {first, 201, 0}}));
    // Retargeting to the same cell owes nothing yet.
    bar->sent.clear();
    Press(13012);
    // Setting the same target again must not end the movement: 203 may come only once, from the
    // release on the next line.
    bar->SetVideoWindow(Cell(1));
    Release(13012);
    EXPECT_EQ(bar->sent, (std::vector<Sent>{{second, 103, 0}, {second, 203, 0}}));
    // Disabled while held.
    bar->sent.clear();
    Press(13009);
    bar->SetVideoWindow(nullptr);
    // No mouse release has happened here, so the 201 comes from clearing the target, and it still
    // goes to the second cell.
    EXPECT_EQ(bar->sent, (std::vector<Sent>{{second, 101, 0}, {second, 201, 0}}));
    // Destroyed while held.
    bar->SetVideoWindow(Cell(0));
    bar->sent.clear();
    Press(13009);
    bar->DestroyWindow();
    // The window is gone but the bar object is still alive, so its recorded list can be read.
    EXPECT_EQ(bar->sent, (std::vector<Sent>{{first, 101, 0}, {first, 201, 0}}));
}

TEST_F(PTZBarTest, CellThatIsGoneCountsAsNoTarget) {
    bar->SetVideoWindow(Cell(1));
    ASSERT_EQ(bar->GetVideoWindow(), Cell(1));
    // The screen goes, and its cells with it, while the bar is open.
    screen->DestroyWindow();
    PumpFor(20);
    // The bar must notice by itself that its cell no longer exists, as nobody has called
    // SetVideoWindow since.
    EXPECT_EQ(bar->GetVideoWindow(), nullptr);
    Press(13009);
    Release(13009);
    bar->OnOK();
    EXPECT_TRUE(bar->sent.empty());
    EXPECT_TRUE(f.host.Calls("ShowPTZBar").empty());
}

TEST_F(PTZBarTest, SliderSendsItsSpeedWhenLetGo) {
    bar->SetVideoWindow(Cell(0));
    EXPECT_EQ(bar->GetLastSpeed(), PTZ_BAR_INITIAL_SPEED);
    auto* slider = dynamic_cast<CSliderCtrl*>(bar->GetDlgItem(IDC_PTZ_SPEED));
    ASSERT_NE(slider, nullptr);
    EXPECT_EQ(slider->GetRangeMin(), 0);
    EXPECT_EQ(slider->GetRangeMax(), 100);
    EXPECT_EQ(slider->GetPos(), 50);
    slider->SetPos(80);
    // While the thumb is being dragged nothing is sent; the end of the track sends the position
    // once, so a drag does not flood the channel.
    bar->OnHScroll(TB_THUMBTRACK, 80, slider);
    EXPECT_TRUE(bar->speeds.empty());
    bar->OnHScroll(TB_ENDTRACK, 80, slider);
    EXPECT_EQ(bar->speeds, (std::vector<Sent>{{Cell(0)->GetSafeHwnd(), 0, 80}}));
    EXPECT_EQ(bar->GetLastSpeed(), 80);
}

TEST_F(PTZBarTest, EnterClosesOnlyOnTheRightMoveButton) {
    bar->SetVideoWindow(Cell(0));
    for (int i = 0; i < PTZ_BAR_CONTROL_COUNT; ++i) {
        // Control 5 is left out here, so a close recorded in this loop would come from a wrong
        // control.
        if (i != 5) bar->PressControl(i);
    }
    EXPECT_TRUE(f.host.Calls("ShowPTZBar").empty());
    bar->PressControl(5);
    EXPECT_EQ(f.host.Calls("ShowPTZBar"), (std::vector<std::string>{"ShowPTZBar 0"}));
    EXPECT_TRUE(bar->sent.empty());
    // The close and control buttons by click.
    f.host.calls.clear();
    QTest::mouseClick(Widget(IDC_PTZ_CONTROL), Qt::LeftButton);
    QTest::mouseClick(Widget(IDOK), Qt::LeftButton);
    // This compares the whole call list, not one kind of call, so the order of the two clicks and
    // the absence of other host calls are checked too.
    EXPECT_EQ(f.host.calls, (std::vector<std::string>{"ShowChannelControlDialog", "ShowPTZBar 0"}));
}

}  // namespace
