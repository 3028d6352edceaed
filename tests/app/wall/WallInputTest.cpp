// Real input on an X server (Xvfb), the pointer driven through XTest (PointerScript.h).

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDropEvent>
#include <QMenu>
#include <QTimer>
#include <QGuiApplication>
#include <QStyleHints>
#include <QWidget>
#include <QWindow>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <thread>

#include "app/wall/VideoWallMenu.h"
#include "app/wall/VideoWallTypes.h"
#include "app/wall/WallTestHost.h"
#include "app/wall/PointerScript.h"
#include "app/wall/WBWindowSource.h"
#include "libs/boardcast/CBoardCanvas.h"
#include "libs/boardcast/CBoardcast.h"
#include "support/QtTestEnvironment.h"

namespace {

using namespace pointertest;

// Drives the wall with real pointer input: a screen of two cells, user 61 in cell 0 and user 62 in
// cell 1, is shown and must be exposed before a test starts. A test takes its points from the
// cells' centres, plays a script of pointer steps, then pumps events until the host's recorded
// calls or the cells' own state show the outcome.
class WallInputTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The skip returns from this SetUp only, so a derived SetUp has to test IsSkipped() itself
        // before it uses screen.
        if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "needs an X server";
        screen = f.AddScreen(1, 2);
        ASSERT_NE(screen, nullptr);
        const tag_VTDU_INFO relay{};
        ASSERT_TRUE(screen->OpenUser(61, 0, 161, &relay, &relay, 0, false));
        ASSERT_TRUE(screen->OpenUser(62, 0, 162, &relay, &relay, 1, false));
        f.main.ShowWindow(SW_SHOW);
        // Input reaches a window only once the server has mapped it.
        ASSERT_TRUE(PumpUntil(
            [&] {
                // The window handle stays null until Qt creates the native window, so the poll
                // checks it before asking for exposure.
                QWidget* w = f.main.GetWidget();
                return w && w->windowHandle() && w->windowHandle()->isExposed();
            },
            kUiTimeoutMs))
            << "the main window was never exposed";
        PumpFor(50);
    }

    void DoubleClickAt(POINT p) { pointertest::DoubleClickAt(watch, p); }

    WallFixture f;
    VideoLayoutManager* screen = nullptr;
    InputWatch watch;
};

TEST_F(WallInputTest, DragSwapsTwoPictures) {
    // a and b stay cells 0 and 1 throughout; the drag exchanges the channels they hold, which is
    // why both channels are saved first.
    VideoLayoutWindow* a = screen->GetCell(0);
    VideoLayoutWindow* b = screen->GetCell(1);
    IAVChannelBase* channelA = a->GetChannel();
    IAVChannelBase* channelB = b->GetChannel();
    const POINT from = CentreOf(a);
    const POINT to = CentreOf(b);
    PointerScript script(DragSteps(watch, from, to));
    Play(script);
    ASSERT_TRUE(PumpUntil([&] { return !f.host.Calls("MoveWindowTo").empty(); }, kUiTimeoutMs)) << "no drop";
    PumpFor(50);
    // The whole list is compared, so a second move from the same drag would fail as well.
    EXPECT_EQ(f.host.Calls("MoveWindowTo"), std::vector<std::string>{"MoveWindowTo 0 0 1"});
    EXPECT_EQ(b->GetChannel(), channelA);
    EXPECT_EQ(a->GetChannel(), channelB);
    EXPECT_TRUE(b->Is(VWK_USER, 61, 0));
    EXPECT_TRUE(a->Is(VWK_USER, 62, 0));
}

TEST_F(WallInputTest, ClickSelectsWithoutDragging) {
    VideoLayoutWindow* b = screen->GetCell(1);
    // Each wait holds the script until the watch has counted the event. The counts start at zero
    // here, so 1 means this click.
    PointerScript script({MoveTo(CentreOf(b)), Button(true), WaitFor([&] { return watch.presses >= 1; }),
                          Button(false), WaitFor([&] { return watch.releases >= 1; })});
    Play(script);
    // The release has been handled; what it posted is handled by the next pump.
    PumpFor(50);
    EXPECT_TRUE(b->IsSelected());
    EXPECT_FALSE(screen->GetCell(0)->IsSelected());
    EXPECT_TRUE(f.host.Calls("MoveWindowTo").empty());
    EXPECT_TRUE(b->Is(VWK_USER, 62, 0));
}

// The whiteboard in cell 0 in place of its picture: its canvas, once shown.
class WallBoardInputTest : public WallInputTest {
protected:
    void SetUp() override {
        WallInputTest::SetUp();
        // After a skip screen is still null, and the lines below would dereference it.
        if (IsSkipped()) return;
        screen->GetCell(0)->CloseContent();
        ASSERT_TRUE(screen->OpenWhiteboard(0, false));
        board = screen->GetCell(0)->GetWhiteboard();
        ASSERT_TRUE(board && board->GetBoard());
        canvas = static_cast<CBoardcast*>(board->GetBoard())->GetCanvas();
        ASSERT_TRUE(PumpUntil([&] { return canvas->isVisible() && canvas->width() > 100; }, kUiTimeoutMs));
        PumpFor(50);
    }
    WBWindowSource* board = nullptr;
    CBoardCanvas* canvas = nullptr;
};

TEST_F(WallBoardInputTest, PointerDragOnTheBoardMovesTheCell) {
    PointerScript script(DragSteps(watch, CentreOf(screen->GetCell(0)), CentreOf(screen->GetCell(1))));
    Play(script);
    ASSERT_TRUE(PumpUntil([&] { return !f.host.Calls("MoveWindowTo").empty(); }, kUiTimeoutMs)) << "no drop";
    EXPECT_EQ(f.host.Calls("MoveWindowTo"), std::vector<std::string>{"MoveWindowTo 0 0 1"});
}

TEST_F(WallBoardInputTest, PenDragDrawsAndMovesNothing) {
    auto* wnd = static_cast<CBoardWnd*>(board->GetBoard()->GetWindow());
    qobject_cast<QAbstractButton*>(wnd->GetToolButton("board_pen_2"))->click();
    const POINT from = CentreOf(screen->GetCell(0));
    // The stroke runs 120 pixels to the right in three moves of 40, all at the same height.
    const POINT to{from.x + 120, from.y};
    // The waits compare with these starting counts, so only the script's own press and release
    // satisfy them.
    const int presses = watch.presses, releases = watch.releases;
    PointerScript script({MoveTo(from), Button(true), WaitFor([&] { return watch.presses > presses; }),
                          MoveTo({from.x + 40, from.y}), MoveTo({from.x + 80, from.y}), MoveTo(to), Button(false),
                          WaitFor([&] { return watch.releases > releases; })});
    Play(script);
    // Nothing signals that a move did not happen, so the test gives a late one a fixed time to
    // appear.
    PumpFor(100);
    EXPECT_TRUE(f.host.Calls("MoveWindowTo").empty());
    EXPECT_EQ(watch.dragMoves, 0);
    // 60 pixels along lies between the stops at 40 and 80, so ink there shows that the moves were
    // joined by a line and not just dotted.
    const QPoint mid = canvas->mapFromGlobal(QPoint(from.x + 60, from.y));
    // pixel() returns alpha in the top byte; the mask leaves the RGB part to compare.
    EXPECT_EQ(canvas->Picture().pixel(mid) & 0xFFFFFF, CBoardcast::kPenColours[2]);
}

// The cell goes from normal to maximised, then to full screen, and the third double click undoes
// both at once. The centre is taken anew each time because the cell's rectangle changes with its
// state.
TEST_F(WallInputTest, DoubleClicksMaximiseEnterFullScreenAndRestore) {
    VideoLayoutWindow* a = screen->GetCell(0);
    DoubleClickAt(CentreOf(a));
    EXPECT_TRUE(PumpUntil([&] { return a->IsMaximizedFlag(); }, kUiTimeoutMs)) << "not maximised";
    // Lets a wrongly triggered full screen show up before the next line denies it.
    PumpFor(50);
    EXPECT_FALSE(f.host.cellFullScreen);
    DoubleClickAt(CentreOf(a));
    EXPECT_TRUE(PumpUntil([&] { return f.host.cellFullScreen; }, kUiTimeoutMs)) << "not full screen";
    DoubleClickAt(CentreOf(a));
    EXPECT_TRUE(PumpUntil([&] { return !f.host.cellFullScreen; }, kUiTimeoutMs)) << "still full screen";
    PumpFor(50);
    EXPECT_FALSE(a->IsMaximizedFlag());
    EXPECT_TRUE(screen->GetCell(1)->IsWindowVisible());
}

// A real right click opens the cell's menu; a click on an entry runs its command.
TEST_F(WallInputTest, RightClickOpensTheMenuAndAnEntryRuns) {
    VideoLayoutWindow* a = screen->GetCell(0);
    ASSERT_TRUE(a->IsTitleShown());
    // While the menu runs its loop, the UI thread tells where the title entry lies.
    std::atomic<int> entryX{-1}, entryY{-1};
    // A timer still fires inside the menu's own event loop, where the test body cannot run.
    QTimer finder;
    QObject::connect(&finder, &QTimer::timeout, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu) return;
        for (QAction* action : menu->actions()) {
            if (action->data().toInt() == static_cast<int>(IDM_CELL_TITLE) && action->isEnabled()) {
                const QPoint c = menu->mapToGlobal(menu->actionGeometry(action).center());
                // Y is stored before X because the script waits on X alone; the other order could
                // let it move with Y still at -1.
                entryY = c.y();
                entryX = c.x();
            }
        }
    });
    finder.start(20);
    const POINT at = CentreOf(a);
    // The coordinates are read when the step runs. A plain MoveTo built with the script would have
    // captured -1, -1.
    Step toEntry = [&](XTestPointer& x) {
        x.MoveTo(entryX, entryY);
        return true;
    };
    PointerScript script({MoveTo(at), RightButton(true), RightButton(false),
                          WaitFor([&] { return entryX >= 0; }), toEntry, PastDoubleClickInterval(), Button(true),
                          Button(false)});
    Play(script);
    EXPECT_TRUE(PumpUntil([&] { return !a->IsTitleShown(); }, kUiTimeoutMs)) << "the entry did not run";
    EXPECT_FALSE(QApplication::activePopupWidget());
}

}  // namespace
