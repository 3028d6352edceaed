// The four screens of the video wall arranged in a main-window stand-in whose video area is
// not at the origin, seen in grabs: focused, tiled with 1-pixel gaps, inset (the meeting
// screen in the main screen's hole) and a cell in full screen. Built once per display count
// under a suite name of its own (ARRANGEMENT_SUITE; offscreen displays from a screen
// configuration, NUVRO_TEST_DISPLAYS saying how many); every screen asks for a display of
// its own, so screens 1..displays-1 leave the main window and their placeholders take their
// places there.
//
// Screen i has (i + 1) x (i + 1) empty cells, so a row just below the top of a screen crosses
// 2 (i + 1) frame pixels (each cell's left and right edge): that tells the screens apart.

#include <gtest/gtest.h>

#include <QImage>
#include <QPixmap>
#include <QWidget>
#include <cstdlib>
#include <string>

#include "app/wall/WallLayerHost.h"
#include "libs/mevik/render/MevikDisplay.h"
#include "libs/uxora/ini/UxoraIni.h"
#include "support/QtTestEnvironment.h"

namespace {

constexpr const char* kIni = "data\\nuvro.ini";
const RECT kArea = kWallArea;
const QRgb kSilver = qRgb(192, 192, 192);
const QRgb kYellow = qRgb(255, 255, 0);
const QRgb kBlack = qRgb(0, 0, 0);

int Displays() {
    const char* n = std::getenv("NUVRO_TEST_DISPLAYS");
    return n ? std::atoi(n) : 1;
}

// A screen with a display of its own shows there, its placeholder in the main window.
bool Leaves(int screen) { return screen >= 1 && screen < Displays(); }

// A selected cell's frame is red and wider: the frame counts want every cell framed alike.
void Unselect(CNUVROVWL* wall) {
    for (int i = 0; i < 4; ++i) {
        VideoLayoutManager* s = wall->GetScreen(i);
        if (VideoLayoutWindow* selected = s->GetSelectedWindow()) s->SelectWindow(selected, false);
    }
}

QImage Grab(CWnd* w) {
    PumpFor(30);
    return w->GetWidget()->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// Pixels of one of the colours on row y from x0 to x1 (inclusive).
int CountOnRow(const QImage& image, int y, int x0, int x1, std::initializer_list<QRgb> colours) {
    int n = 0;
    for (int x = x0; x <= x1; ++x) {
        const QRgb p = image.pixel(x, y) | 0xFF000000u;
        for (QRgb c : colours) n += p == c ? 1 : 0;
    }
    return n;
}

class ArrangementBase : public WallLayerFixture {
protected:
    void BeforeScreens() override {
        for (int i = 0; i < 4; ++i) {
            WriteIniInt2("ScreenManager", ("ScreenIsChild_" + std::to_string(i)).c_str(), 0, kIni);
        }
    }
    void SetUp() override {
        WallLayerFixture::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_EQ(GetDDrawCount(), Displays());
        for (int i = 0; i < 4; ++i) {
            ASSERT_EQ(wall->GetScreen(i)->IsChild(), !Leaves(i)) << "screen " << i;
            Grid(i, static_cast<WORD>(i + 1));
        }
        m_background = qRgb(GetRValue(main.GetBackgroundColor()), GetGValue(main.GetBackgroundColor()),
                            GetBValue(main.GetBackgroundColor()));
        ASSERT_NE(m_background, qRgb(10, 10, 10));
    }

    // The rectangle r of the main window's grab shows screen i: its cells, or its black
    // placeholder while the screen itself fills its display with its cells.
    ::testing::AssertionResult Shows(const QImage& image, const QRect& r, int i) {
        const int cells = i + 1;
        if (Leaves(i)) {
            if (image.pixel(r.left() + 2, r.top() + 2) != kBlack || image.pixel(r.right() - 2, r.bottom() - 2) != kBlack ||
                CountOnRow(image, r.top() + 3, r.left(), r.right(), {kSilver, kYellow}) != 0) {
                return ::testing::AssertionFailure() << "no placeholder of screen " << i;
            }
            const QImage own = Grab(wall->GetScreen(i));
            RECT display;
            GetDDrawRect(i, &display);
            if (own.width() != display.right - display.left || own.height() != display.bottom - display.top) {
                return ::testing::AssertionFailure() << "screen " << i << " does not fill its display";
            }
            const int frames = CountOnRow(own, 3, 0, own.width() - 1, {kSilver, kYellow});
            if (frames != 2 * cells) {
                return ::testing::AssertionFailure() << "screen " << i << " on its display: " << frames << " frame pixels";
            }
            return ::testing::AssertionSuccess();
        }
        const int frames = CountOnRow(image, r.top() + 3, r.left(), r.right(), {kSilver, kYellow});
        if (frames != 2 * cells) {
            return ::testing::AssertionFailure() << "screen " << i << ": " << frames << " frame pixels";
        }
        // Its cells reach both sides of the rectangle.
        if (CountOnRow(image, r.top() + 3, r.left(), r.left(), {kSilver, kYellow}) != 1 ||
            CountOnRow(image, r.top() + 3, r.right(), r.right(), {kSilver, kYellow}) != 1) {
            return ::testing::AssertionFailure() << "screen " << i << " does not cover its rectangle";
        }
        return ::testing::AssertionSuccess();
    }

    // Every pixel of the ring just outside the video area shows the main window.
    int ForeignPixelsAroundTheArea(const QImage& image) const {
        int n = 0;
        for (int x = kArea.left - 1; x <= kArea.right; ++x) {
            n += image.pixel(x, kArea.top - 1) != m_background;
            n += image.pixel(x, kArea.bottom) != m_background;
        }
        for (int y = kArea.top; y < kArea.bottom; ++y) {
            n += image.pixel(kArea.left - 1, y) != m_background;
            n += image.pixel(kArea.right, y) != m_background;
        }
        return n;
    }

    static QRect Area() { return QRect(QPoint(kArea.left, kArea.top), QPoint(kArea.right - 1, kArea.bottom - 1)); }

    QRgb m_background = 0;
};

class ARRANGEMENT_SUITE : public ArrangementBase {};

TEST_F(ARRANGEMENT_SUITE, FocusedScreenAloneFillsTheVideoArea) {
    for (int focused : {0, 1, 3}) {
        SCOPED_TRACE("focused " + std::to_string(focused));
        wall->SetFocusedScreen(focused);
        Unselect(wall.get());
        const QImage image = Grab(&main);
        EXPECT_TRUE(Shows(image, Area(), focused));
        EXPECT_EQ(ForeignPixelsAroundTheArea(image), 0);
    }
}

TEST_F(ARRANGEMENT_SUITE, TiledScreensShowTheMainWindowInTheirGaps) {
    wall->SetRole(3);
    wall->SetShowInOneScreen(1);
    ASSERT_EQ(wall->GetShowInOneScreen(), 1);
    Unselect(wall.get());
    const QImage image = Grab(&main);
    const int gapX = kArea.left + (kArea.right - kArea.left) / 2;
    const int gapY = kArea.top + (kArea.bottom - kArea.top) / 2;
    const QRect tiles[4] = {
        QRect(QPoint(kArea.left, kArea.top), QPoint(gapX - 1, gapY - 1)),
        QRect(QPoint(gapX + 1, kArea.top), QPoint(kArea.right - 1, gapY - 1)),
        QRect(QPoint(kArea.left, gapY + 1), QPoint(gapX - 1, kArea.bottom - 1)),
        QRect(QPoint(gapX + 1, gapY + 1), QPoint(kArea.right - 1, kArea.bottom - 1)),
    };
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(Shows(image, tiles[i], i));
    // The gap column and the gap row are the main window's, from one end of the area to the
    // other, and so is the ring around the area.
    int column = 0, row = 0;
    for (int y = kArea.top; y < kArea.bottom; ++y) column += image.pixel(gapX, y) != m_background;
    for (int x = kArea.left; x < kArea.right; ++x) row += image.pixel(x, gapY) != m_background;
    EXPECT_EQ(column, 0);
    EXPECT_EQ(row, 0);
    EXPECT_EQ(ForeignPixelsAroundTheArea(image), 0);
}

TEST_F(ARRANGEMENT_SUITE, InsetShowsTheMeetingScreenInTheHole) {
    wall->SetRole(4);
    wall->SetMeetingScreen(0);
    Grid(0, 2);  // the meeting screen: 2 x 2 cells, framed yellow in the room
    Grid(3, 2);  // the main screen: 2 x 2 cells, silver
    wall->SetShowInOneScreen(2);
    ASSERT_EQ(wall->GetShowInOneScreen(), 2);
    VideoLayoutManager* mainScreen = wall->GetScreen(3);
    // The hole is the main screen's first big cell, else its cell 0.
    const RECT* cell = mainScreen->GetRect(mainScreen->GetBigIndex1() >= 0 ? mainScreen->GetBigIndex1() : 0);
    ASSERT_NE(cell, nullptr);
    Unselect(wall.get());
    const QImage image = Grab(&main);
    EXPECT_EQ(ForeignPixelsAroundTheArea(image), 0);
    if (Leaves(3)) {
        // The main screen is on its display: its placeholder fills the area.
        EXPECT_EQ(image.pixel(kArea.right - 3, kArea.bottom - 3), kBlack);
        return;
    }
    const QRect hole(QPoint(kArea.left + cell->left, kArea.top + cell->top),
                     QPoint(kArea.left + cell->right - 1, kArea.top + cell->bottom - 1));
    const int y = hole.top() + 3;
    // In the hole the meeting screen's two columns of yellow cells, nothing of the main
    // screen's cell 0 under it.
    EXPECT_EQ(CountOnRow(image, y, hole.left(), hole.right(), {kYellow}), 4);
    EXPECT_EQ(CountOnRow(image, y, hole.left(), hole.right(), {kSilver}), 0);
    EXPECT_EQ(image.pixel(hole.left(), y), kYellow);
    EXPECT_EQ(image.pixel(hole.right(), y), kYellow);
    // Around it the main screen: its cell 1 beside the hole, its cells 2 and 3 below.
    EXPECT_EQ(CountOnRow(image, y, hole.right() + 1, kArea.right - 1, {kSilver}), 2);
    EXPECT_EQ(CountOnRow(image, hole.bottom() + 4, kArea.left, kArea.right - 1, {kSilver}), 4);
    EXPECT_EQ(CountOnRow(image, hole.bottom() + 4, kArea.left, kArea.right - 1, {kYellow}), 0);
}

TEST_F(ARRANGEMENT_SUITE, CellFullScreenCoversTheMainWindowOrItsDisplay) {
    for (int s : {0, 1}) {
        SCOPED_TRACE("screen " + std::to_string(s));
        wall->SetCellFullScreen(false);
        for (int i = 0; i < 4; ++i) wall->GetScreen(i)->CloseAll();
        VideoLayoutManager* screen = wall->GetScreen(s);
        Fill(s);
        screen->MaximizeWindow(screen->GetCell(0), true);
        wall->SetCellFullScreen(true);
        Unselect(wall.get());
        // The maximised cell's frame at both sides of what it covers: the main window, or
        // the display of a screen that is not a child.
        CWnd* covered = Leaves(s) ? static_cast<CWnd*>(screen) : &main;
        const QImage image = Grab(covered);
        RECT whole;
        covered->GetClientRect(&whole);
        ASSERT_EQ(image.width(), whole.right);
        const int y = image.height() / 2;
        EXPECT_EQ(image.pixel(0, y), kSilver);
        EXPECT_EQ(image.pixel(image.width() - 1, y), kSilver);
        EXPECT_EQ(CountOnRow(image, y, 0, image.width() - 1, {m_background}), 0);
        // One cell across, not the screen's grid (low enough to pass under the column of
        // thumbnails that picture-in-picture lays over the maximised cell).
        EXPECT_EQ(CountOnRow(image, image.height() * 7 / 8, 0, image.width() - 1, {kSilver}), 2);
        EXPECT_EQ(CountOnRow(image, 0, 0, image.width() - 1, {m_background}), 0);
        EXPECT_EQ(CountOnRow(image, image.height() - 1, 0, image.width() - 1, {m_background}), 0);
        screen->MaximizeWindow(screen->GetCell(0), false);
    }
}

}  // namespace
