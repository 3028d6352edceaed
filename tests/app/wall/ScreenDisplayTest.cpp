// Screens on several displays: the offscreen platform models the displays from a screen
// configuration (NUVRO_TEST_DISPLAYS says how many this run has).

#include <gtest/gtest.h>

#include <QImage>
#include <QPixmap>
#include <QWidget>
#include <cstdlib>

#include "app/wall/CVideoLayoutControl.h"
#include "app/wall/VideoWallMenu.h"
#include "platform/window/CMenu.h"
#include "app/wall/WallLayerHost.h"
#include "app/wall/WallTestHost.h"
#include "libs/uxora/ini/UxoraIni.h"
#include "support/QtTestEnvironment.h"

namespace {

// Checks where wall screens go when they ask for a display of their own, with expectations
// computed from the number of displays in the environment. Each test writes the ScreenIsChild keys
// first and makes its screens afterwards. A screen that leaves the main window covers its display
// and leaves a placeholder in its old place; a screen that cannot leave stays a child window. The
// tests also switch screens between the two states, spread one cell over the displays and run the
// whole wall layer.
constexpr const char* kIni = "data\\nuvro.ini";

int ExpectedDisplays() {
    // Without the variable a run counts as having one display.
    const char* n = std::getenv("NUVRO_TEST_DISPLAYS");
    return n ? std::atoi(n) : 1;
}

// Screens that all ask for a display of their own. Each display count builds this file once,
// under a suite name of its own (DISPLAY_SUITE).
class ScreenDisplayBase : public ::testing::Test {
protected:
    void SetUp() override {
        for (int i = 0; i < 4; ++i) {
            char key[32];
            snprintf(key, sizeof(key), "ScreenIsChild_%d", i);
            WriteIniInt2("ScreenManager", key, 0, kIni);
        }
        // The expectations below all rest on this number, so a platform set up with a different
        // count stops the test here.
        ASSERT_EQ(GetDDrawCount(), ExpectedDisplays());
    }
    std::unique_ptr<VideoLayoutManager> MakeScreen(int index) {
        auto screen = std::make_unique<VideoLayoutManager>(&f.host);
        // The index is set before Create, which needs it to find the screen's own key and display.
        screen->SetScreenIndex(index);
        EXPECT_TRUE(screen->Create(&f.main, 1, RGB(10, 10, 10)));
        // This rectangle is in the main window's coordinates. A screen on its own display does not
        // take it; its placeholder does.
        screen->SetPosition(10, 20, 400, 300, SWP_NOZORDER | SWP_SHOWWINDOW);
        return screen;
    }
    // Screen 0 stays in the main window whatever the count. With two displays only screen 1
    // leaves; with four, screens 1 to 3 do.
    static bool Leaves(int index) { return index >= 1 && index < ExpectedDisplays(); }

    WallFixture f;
};

class DISPLAY_SUITE : public ScreenDisplayBase {};

TEST_F(DISPLAY_SUITE, OnlyScreensWithADisplayLeaveTheMainWindow) {
    for (int i = 0; i < 4; ++i) {
        auto screen = MakeScreen(i);
        EXPECT_EQ(screen->IsChild(), !Leaves(i)) << i;
        EXPECT_EQ(screen->HasOwnDisplay(), Leaves(i)) << i;
        RECT wr;
        screen->GetWindowRect(&wr);
        if (Leaves(i)) {
            RECT display;
            ASSERT_TRUE(GetDDrawRect(i, &display));
            EXPECT_EQ(wr.left, display.left) << i;
            EXPECT_EQ(wr.top, display.top) << i;
            EXPECT_EQ(wr.right, display.right) << i;
            EXPECT_EQ(wr.bottom, display.bottom) << i;
            ASSERT_NE(screen->GetPlaceholder(), nullptr);
            RECT pr;
            screen->GetPlaceholder()->GetWindowRect(&pr);
            // Window rectangles come in desktop coordinates and are converted before they are
            // compared with the position given in MakeScreen.
            f.main.ScreenToClient(&pr);
            EXPECT_EQ(pr.left, 10);
            EXPECT_EQ(pr.top, 20);
            EXPECT_EQ(pr.right - pr.left, 400);
        } else {
            EXPECT_EQ(screen->GetPlaceholder(), nullptr) << i;
            f.main.ScreenToClient(&wr);
            EXPECT_EQ(wr.left, 10);
            EXPECT_EQ(wr.right - wr.left, 400);
        }
    }
}

TEST_F(DISPLAY_SUITE, PlaceholderIsBlackWithWhiteText) {
    if (ExpectedDisplays() < 2) GTEST_SKIP() << "needs a second display";
    auto screen = MakeScreen(1);
    CVideoLayoutControl* placeholder = screen->GetPlaceholder();
    ASSERT_NE(placeholder, nullptr);
    // The label counts screens from one, so index 1 reads as 2.
    EXPECT_EQ(placeholder->GetLabel().substr(0, 2), "<2");
    const QImage image = placeholder->GetWidget()->grab().toImage();
    // The pixel limits and the middle rows below assume a picture 400 wide and 300 high.
    ASSERT_EQ(image.width(), 400);
    int black = 0, white = 0, other = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // The limits leave room for smoothed text edges, which fall between black and white
            // and count as neither.
            if (c.red() < 16 && c.green() < 16 && c.blue() < 16) {
                ++black;
            } else if (c.red() > 200 && c.green() > 200 && c.blue() > 200) {
                ++white;
            } else {
                ++other;
            }
        }
    }
    // Nine tenths of 120000 pixels is 108000: the background must dominate, while a few white
    // pixels are enough to prove there is text.
    EXPECT_GT(black, 400 * 300 * 9 / 10);
    EXPECT_GT(white, 20);
    // The text sits on the middle line.
    bool whiteInMiddle = false;
    for (int x = 0; x < 400 && !whiteInMiddle; ++x) {
        // Rows 140 to 159 lie around the middle of the 300 rows.
        for (int y = 140; y < 160 && !whiteInMiddle; ++y) {
            whiteInMiddle = image.pixelColor(x, y).red() > 200;
        }
    }
    EXPECT_TRUE(whiteInMiddle);
}

TEST_F(DISPLAY_SUITE, ChildModeSwitchRebuildsTheScreenWithoutStaleCells) {
    // With a single display the test uses screen 0 and checks that the switch is refused;
    // otherwise it moves screen 1.
    const int index = Leaves(1) ? 1 : 0;
    auto screen = MakeScreen(index);
    f.host.screens = {screen.get()};
    const tag_VIDEO_WINDOWS_LAYOUT layout{1, 2, 0, static_cast<int8_t>(index), 0};
    ASSERT_TRUE(screen->SetLayout(&layout));
    const tag_VTDU_INFO relay{};
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(screen->OpenUser(60 + i, 0, 100 + i, &relay, &relay, i, false));
    HWND oldCells[4];
    // Handles are kept instead of pointers, since the switch destroys the cells and a handle can
    // still be looked up afterwards.
    for (int i = 0; i < 4; ++i) oldCells[i] = screen->GetCell(i)->GetSafeHwnd();
    ASSERT_EQ(f.Channels()->Channels().size(), 4u);

    // The request is the opposite of the present state: a screen on its display is asked back, a
    // child is asked to leave.
    screen->SetChildMode(Leaves(index) ? true : false);
    // Screen 0, or a screen without its display, stays a child whatever is asked.
    EXPECT_TRUE(screen->IsChild());
    char key[32];
    snprintf(key, sizeof(key), "ScreenIsChild_%d", index);
    // SetUp stored 0, so a 1 here shows that a refused request also stores the state the screen
    // really has.
    EXPECT_EQ(ReadIniInt2("ScreenManager", key, -1, kIni), 1);
    if (!Leaves(index)) return;

    EXPECT_EQ(screen->GetPlaceholder(), nullptr);
    EXPECT_EQ(f.host.Calls("LayoutScreens").size(), 1u);
    PumpFor(20);
    for (HWND h : oldCells) EXPECT_EQ(CWnd::FromHandle(h), nullptr);
    // The open channels are closed with their cells and not carried over; only the layout
    // survives, with four new cells.
    EXPECT_TRUE(f.Channels()->Channels().empty());
    EXPECT_EQ(screen->GetLayout().Number, 2);
    EXPECT_EQ(screen->GetCount(), 4);
    for (int i = 0; i < 4; ++i) {
        ASSERT_NE(screen->GetCell(i), nullptr);
        EXPECT_NE(screen->GetCell(i)->GetSafeHwnd(), 0u);
    }
    // And back onto its display.
    screen->SetChildMode(false);
    EXPECT_FALSE(screen->IsChild());
    EXPECT_NE(screen->GetPlaceholder(), nullptr);
}

// One picture over every display: a black filler on each display whose screen exists, the
// channel told their handles; Esc in a filler ends the join.
TEST_F(DISPLAY_SUITE, FullScreenJoinCoversEveryDisplayAndEscEnds) {
    std::vector<std::unique_ptr<VideoLayoutManager>> screens;
    for (int i = 0; i < ExpectedDisplays(); ++i) {
        screens.push_back(MakeScreen(i));
        f.host.screens.push_back(screens.back().get());
    }
    const tag_VIDEO_WINDOWS_LAYOUT layout{1, 2, 1, 0, 0};
    ASSERT_TRUE(screens[0]->SetLayout(&layout));
    const tag_VTDU_INFO relay{};
    ASSERT_TRUE(screens[0]->OpenUser(61, 0, 161, &relay, &relay, 0, false));
    VideoLayoutWindow* cell = screens[0]->GetCell(0);
    auto* channel = static_cast<RecordingChannel*>(cell->GetChannel());
    // An empty cell has nothing to spread.
    screens[0]->GetCell(1)->ToggleFullScreenJoin();
    // The toggle on a cell without content must be ignored, even where there are displays enough.
    EXPECT_FALSE(screens[0]->GetCell(1)->IsFullScreenJoin());

    cell->ToggleFullScreenJoin();
    // One display leaves nothing to join, and the channel must not be told of any windows.
    if (ExpectedDisplays() < 2) {
        EXPECT_FALSE(cell->IsFullScreenJoin());
        EXPECT_TRUE(channel->splitWindows.empty());
        return;
    }
    ASSERT_TRUE(cell->IsFullScreenJoin());
    // The list is in display order, with entry i covering display i, the main one included.
    ASSERT_EQ(channel->splitWindows.size(), size_t(ExpectedDisplays()));
    for (int i = 0; i < ExpectedDisplays(); ++i) {
        CWnd* filler = CWnd::FromHandle(channel->splitWindows[i]);
        ASSERT_NE(filler, nullptr) << i;
        EXPECT_TRUE(filler->IsWindowVisible());
        RECT wr, display;
        filler->GetWindowRect(&wr);
        ASSERT_TRUE(GetDDrawRect(i, &display));
        EXPECT_EQ(wr.left, display.left) << i;
        EXPECT_EQ(wr.top, display.top) << i;
        EXPECT_EQ(wr.right, display.right) << i;
        EXPECT_EQ(wr.bottom, display.bottom) << i;
    }
    // This is a copy, so the handles can still be checked once the join is over.
    const std::vector<HWND> fillers = channel->splitWindows;
    static_cast<CDialog*>(CWnd::FromHandle(fillers[1]))->OnCancel();  // Esc in the second filler
    // The event loop is pumped because the join need not have ended when OnCancel returns.
    ASSERT_TRUE(PumpUntil([&] { return !cell->IsFullScreenJoin(); }));
    EXPECT_EQ(channel->splitClears, 1);
    PumpFor(20);
    // Esc in one filler has to remove them all, not just the one that took the key.
    for (HWND h : fillers) EXPECT_EQ(CWnd::FromHandle(h), nullptr);
    // The cell menu's entry joins again, and leaves the second time.
    auto choose = [&] {
        // The preset choice answers the menu in place of a user. It is set back to -1 afterwards
        // so that it does not answer a later menu.
        CMenu::SetTestChoice(IDM_CELL_FULLSCREEN_JOIN);
        cell->SendMessage(WM_CONTEXTMENU, static_cast<WPARAM>(cell->GetSafeHwnd()), MAKELPARAM(10, 10));
        CMenu::SetTestChoice(-1);
    };
    choose();
    EXPECT_TRUE(cell->IsFullScreenJoin());
    EXPECT_EQ(channel->splitWindows.size(), size_t(ExpectedDisplays()));
    choose();
    EXPECT_FALSE(cell->IsFullScreenJoin());
    EXPECT_EQ(channel->splitClears, 2);
}

// The menu's "显示到物理屏幕" moves an empty screen to its own display and back; the change
// runs after the menu handler of the cell it destroys, and the new cells work.
TEST_F(DISPLAY_SUITE, MenuMovesAnEmptyScreenToItsDisplayAndBack) {
    if (ExpectedDisplays() < 2) GTEST_SKIP() << "needs a second display";
    // This overrides the 0 from SetUp and must come before MakeScreen, so that the screen starts
    // as a child.
    WriteIniInt2("ScreenManager", "ScreenIsChild_1", 1, kIni);
    auto screen = MakeScreen(1);
    const tag_VIDEO_WINDOWS_LAYOUT layout{1, 2, 1, 1, 0};
    ASSERT_TRUE(screen->SetLayout(&layout));
    ASSERT_TRUE(screen->IsChild());
    auto choose = [&](VideoLayoutWindow* cell) {
        CMenu::SetTestChoice(static_cast<int>(IDM_CELL_OWN_DISPLAY));
        cell->SendMessage(WM_CONTEXTMENU, static_cast<WPARAM>(cell->GetSafeHwnd()), MAKELPARAM(5, 5));
        CMenu::SetTestChoice(-1);
    };
    choose(screen->GetCell(0));
    // The menu handler belongs to a cell that the move destroys, so the move has to wait until the
    // handler has returned and the event loop runs.
    EXPECT_TRUE(screen->IsChild()) << "changed inside the cell's handler";
    ASSERT_TRUE(PumpUntil([&] { return !screen->IsChild(); }));
    // Cells are fetched again after each move, because the earlier pointers belong to destroyed
    // cells.
    ASSERT_NE(screen->GetCell(0), nullptr);
    EXPECT_EQ(screen->GetLayout().Number, 2);
    const tag_VTDU_INFO relay{};
    ASSERT_TRUE(screen->OpenUser(61, 0, 161, &relay, &relay, 0, false));
    // The screen is emptied before the way back, as the menu entry is for a screen without
    // content.
    screen->CloseAll();
    choose(screen->GetCell(1));
    ASSERT_TRUE(PumpUntil([&] { return screen->IsChild(); }));
    ASSERT_TRUE(screen->OpenUser(62, 0, 162, &relay, &relay, 0, false));
    EXPECT_NE(screen->GetCell(0)->GetChannel(), nullptr);
}

// The wall layer with screen 1 on a display of its own: the arrangements move only its
// placeholder in the video area, the screen stays on its display.
#define WALL_CAT2(a, b) a##b
// Operands of ## are not expanded, so the outer macro expands DISPLAY_SUITE first; pasting
// directly would give each build the same literal name.
#define WALL_CAT(a, b) WALL_CAT2(a, b)
class WALL_CAT(DISPLAY_SUITE, Layer) : public WallLayerFixture {
protected:
    // The key has to be in the file before the wall makes its screens, hence this hook and not the
    // test body.
    void BeforeScreens() override { WriteIniInt2("ScreenManager", "ScreenIsChild_1", 0, kIni); }
};

TEST_F(WALL_CAT(DISPLAY_SUITE, Layer), ArrangementsMoveThePlaceholderOfAScreenOnItsDisplay) {
    VideoLayoutManager* own = wall->GetScreen(1);
    ASSERT_NE(own, nullptr);
    // With a single display the stored wish has no effect, and the rest of the test has no
    // placeholder to look at.
    if (ExpectedDisplays() < 2) {
        EXPECT_TRUE(own->IsChild());
        return;
    }
    ASSERT_FALSE(own->IsChild());
    RECT display;
    ASSERT_TRUE(GetDDrawRect(1, &display));
    auto onDisplay = [&] {
        RECT r;
        own->GetWindowRect(&r);
        return r.left == display.left && r.top == display.top && r.right == display.right &&
               r.bottom == display.bottom;
    };
    // Focusing the screen gives its placeholder the whole video area, while the screen itself must
    // not move.
    wall->SetFocusedScreen(1);
    EXPECT_TRUE(onDisplay());
    ASSERT_NE(own->GetPlaceholder(), nullptr);
    RECT p = InMain(own->GetPlaceholder());
    EXPECT_EQ(p.left, kWallArea.left);
    EXPECT_EQ(p.top, kWallArea.top);
    EXPECT_EQ(p.right, kWallArea.right);
    EXPECT_EQ(p.bottom, kWallArea.bottom);

    wall->SetRole(3);
    // Showing the screens together puts the placeholder in the second tile.
    wall->SetShowInOneScreen(1);
    EXPECT_TRUE(onDisplay());
    const RECT tile0 = InMain(wall->GetScreen(0));
    p = InMain(own->GetPlaceholder());
    // One pixel separates the tiles: if tile 0 ends at 400, the placeholder starts at 401.
    EXPECT_EQ(p.left, tile0.right + 1);
    EXPECT_EQ(p.top, tile0.top);
    EXPECT_TRUE(own->GetPlaceholder()->IsWindowVisible());
}

}  // namespace
