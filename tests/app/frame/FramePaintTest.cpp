// What the frame paints, grabbed from an X server of the test's own: the title line, the
// status colours, the bar's focus frame and pressed entry, and the status timer's own
// repaint, which must stay inside the status rectangle.
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QWidget>

#include <cstring>
#include <gtest/gtest.h>

#include "app/frame/FrameTestHost.h"
#include "app/frame/PrivateXServer.h"
#include "platform/window/XTestPointer.h"
#include "cms/CMSTypes.h"
#include "platform/window/CDC.h"
#include "platform/window/GdiObjects.h"
#include "support/QtTestEnvironment.h"

namespace frametest {
namespace {

// kOther takes every pixel that is not clearly one of the three status colours, background and
// blended glyph edges included.
enum Hue { kOther, kGreen, kYellow, kRed };

// A channel counts as lit above 180 and as dark below 90, and the gap between is deliberate. Pure
// (255, 255, 0) is yellow, while a half-blended (200, 120, 0) has its green in the gap and ends as
// kOther. Smoothed text edges therefore don't register as a second colour.
Hue HueOf(QRgb p) {
    const int r = qRed(p), g = qGreen(p), b = qBlue(p);
    if (r > 180 && g > 180 && b < 90) return kYellow;
    if (g > 180 && r < 90 && b < 90) return kGreen;
    if (r > 180 && g < 90 && b < 90) return kRed;
    return kOther;
}

// The area is clipped to the image first, so no pixel is read out of range and an area wholly
// outside gives 0. QRect's bottom() and right() name the last row and column inside, hence the <=
// in both loops.
int Count(const QImage& img, QRect area, Hue hue) {
    area = area.intersected(img.rect());
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            n += HueOf(img.pixel(x, y)) == hue ? 1 : 0;
        }
    }
    return n;
}

// CreatePointFont takes tenths of a point, so 100 is a 10 point font. ValueCell and the clock
// column are derived from these sizes, so they hold only while the status area is drawn in this
// same font. The font is declared before the DC so that the DC, which has it selected, is
// destroyed first.
CSize StatusTextSize(const char* text) {
    CFont font;
    font.CreatePointFont(100, "system");
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    dc.SelectObject(&font);
    return dc.GetTextExtent(text);
}

class FramePaintTest : public ::testing::Test {
protected:
    // A failed assertion here skips the test body, but TearDown still runs, possibly with no frame
    // made yet.
    void SetUp() override {
        ASSERT_TRUE(PrivateXServerRunning()) << "no Xvfb";
        snprintf(g_szSystemName, sizeof(g_szSystemName), "XELT");
        snprintf(g_szUserName, sizeof(g_szUserName), "operator");
        m_frame = std::make_unique<TestFrame>();
        ASSERT_TRUE(m_frame->Create(kFrameTemplate, nullptr));
        m_frame->KillTimer(MAIN_TIMER_STATUS);  // ticks come from the test
        m_frame->MoveWindow(0, 0, 1280, 720, TRUE);
        m_manager.SetMainWnd(m_frame->GetSafeHwnd());
        // One window serves both slots; OnHotkey tells them apart by the slot number it is passed.
        m_manager.RegisterWindow(HOTKEY_SLOT_TITLE_BUTTONS, m_frame.get());
        m_manager.RegisterWindow(HOTKEY_SLOT_COMMAND_BAR, m_frame.get());
        m_frame->ShowWindow(SW_SHOW);
        // The window must be on screen before its pixels can be grabbed. The redraw and the pump
        // after it let the first full paint settle, so that each test starts from a finished
        // picture.
        ASSERT_TRUE(PumpUntil([this] { return m_frame->GetWidget()->isVisible(); }, 10000));
        m_frame->Redraw();
        PumpFor(200);
    }
    // The manager was given the frame's raw pointer, so its slots are emptied before the frame
    // goes. The window is destroyed while its object still exists, and the last pump lets the
    // events left over from it drain before the next test.
    void TearDown() override {
        m_manager.RemoveAll();
        if (m_frame) {
            m_frame->DestroyWindow();
            m_frame.reset();
        }
        PumpFor(20);
    }

    // The frame's pixels as the X server holds them.
    QImage Grab() {
        // Paints still queued reach the server during this pump; grabbing at once could return the
        // picture from before the change.
        PumpFor(100);
        QScreen* screen = QGuiApplication::primaryScreen();
        // RGB32 pixels have a full alpha byte, so they can be compared directly with values from
        // qRgb().
        return screen->grabWindow(m_frame->GetWidget()->winId()).toImage().convertToFormat(QImage::Format_RGB32);
    }
    // CPU load is set as a step of running counters and memory load as a plain level, both before
    // the message, because the timer handler takes its readings when it runs. Sending the message
    // in place of a live timer gives exactly one reading per call.
    void StatusTick(int cpu, int memory) {
        m_frame->NextCpuLoad(cpu);
        m_frame->memoryLoad = memory;
        m_frame->SendMessage(WM_TIMER, MAIN_TIMER_STATUS, 0);
    }
    // The value column of the status area: its first line (CPU) or second line (MEM).
    QRect ValueCell(bool second) const {
        const RECT& s = m_frame->GetStatusRect();
        const int mem = StatusTextSize("MEM:").cx;
        const int lineH = StatusTextSize("00:00:00").cy;
        const int x = s.left + mem + 1;
        const int y = second ? s.top + lineH + 2 : s.top;
        return QRect(x, y, 44, lineH);
    }

    std::unique_ptr<TestFrame> m_frame;
    CHotkeyManager m_manager;
};

TEST_F(FramePaintTest, IdleTitleLineIsCentredInYellow) {
    const QImage img = Grab();
    const RECT& status = m_frame->GetStatusRect();
    // The title band between the hang-up button and the status area (below the settings
    // button), where nothing else is yellow or red.
    const int left = m_frame->GetHangUpButton().GetRect().right;
    const QRect band(left, 0, status.left - left, MAIN_TITLE_HEIGHT);
    // The box starts inside out, so the first yellow pixel sets all four edges. If none is found
    // maxX stays -1, which is what the assertion after the loop looks for.
    int minX = INT_MAX, maxX = -1, minY = INT_MAX, maxY = -1;
    for (int y = band.top(); y <= band.bottom(); ++y) {
        for (int x = band.left(); x <= band.right(); ++x) {
            if (HueOf(img.pixel(x, y)) == kYellow) {
                minX = std::min(minX, x);
                maxX = std::max(maxX, x);
                minY = std::min(minY, y);
                maxY = std::max(maxY, y);
            }
        }
    }
    ASSERT_GE(maxX, 0) << "no yellow title";
    // The title is centred between the left border and the right edge, not over the whole window:
    // a border of 20 and a width of 1280 would give 650, not 640. The tolerances below allow for
    // glyphs that don't fill their text box evenly.
    const int centre = (MAIN_LEFT_BORDER + img.width()) / 2;
    EXPECT_NEAR((minX + maxX) / 2, centre, 4);
    EXPECT_NEAR((minY + maxY) / 2, MAIN_TITLE_HEIGHT / 2, 6);
    // Red is the colour of a muted title, which an idle frame must not show.
    EXPECT_EQ(Count(img, band, kRed), 0);
}

TEST_F(FramePaintTest, LoadsAreGreenBelowFiftyYellowBelowEightyRedAbove) {
    // The values sit on both sides of each limit, so a comparison that is off by one fails on 49
    // or 50, or on 79 or 80.
    const struct {
        int percent;
        Hue hue;
    } cases[] = {{49, kGreen}, {50, kYellow}, {79, kYellow}, {80, kRed}};
    for (const auto& c : cases) {
        StatusTick(c.percent, c.percent);
        // The readings are checked before the pixels, so a failure further down points at the
        // painting and not at the load calculation.
        ASSERT_EQ(m_frame->GetCpuLoad(), c.percent);
        ASSERT_EQ(m_frame->GetMemoryLoad(), c.percent);
        const QImage img = Grab();
        for (bool second : {false, true}) {
            const QRect cell = ValueCell(second);
            EXPECT_GT(Count(img, cell, c.hue), 0) << c.percent << (second ? " MEM" : " CPU");
            // The other two hues must be absent altogether, which also catches a new value drawn
            // over an old one that was not erased.
            for (Hue other : {kGreen, kYellow, kRed}) {
                if (other != c.hue) {
                    EXPECT_EQ(Count(img, cell, other), 0) << c.percent << (second ? " MEM" : " CPU") << " hue " << other;
                }
            }
        }
    }
}

TEST_F(FramePaintTest, CurrentBarEntryHasARedTwoPixelFrameOnItsHitRectangle) {
    // Activation with 0 puts the focus on entry 0, so four steps to the right end on entry 4.
    m_manager.ActivateSlot(HOTKEY_SLOT_COMMAND_BAR, 0);
    for (int i = 0; i < 4; ++i) {
        m_frame->OnHotkey(HOTKEY_SLOT_COMMAND_BAR, HK_RIGHT);
    }
    ASSERT_EQ(m_frame->GetItemIndex(), 4);
    const QImage img = Grab();
    const RECT r = m_frame->GetBarRect(4);
    const int midY = (r.top + r.bottom) / 2, midX = (r.left + r.right) / 2;
    const QRgb red = qRgb(255, 0, 0);
    // A RECT's right and bottom lie just outside it, so the last column is right - 1. For a
    // rectangle from 100 to 200 the red columns are 100, 101, 198 and 199. Each side is sampled at
    // its middle, away from the corners where two sides meet.
    for (int d = 0; d < 2; ++d) {
        EXPECT_EQ(img.pixel(r.left + d, midY), red) << "left " << d;
        EXPECT_EQ(img.pixel(r.right - 1 - d, midY), red) << "right " << d;
        EXPECT_EQ(img.pixel(midX, r.top + d), red) << "top " << d;
        EXPECT_EQ(img.pixel(midX, r.bottom - 1 - d), red) << "bottom " << d;
    }
    // The third pixel inwards and the first one outside must not be red: the frame is exactly two
    // pixels wide and lies within the hit rectangle, not around it.
    EXPECT_NE(img.pixel(r.left + 2, midY), red);
    EXPECT_NE(img.pixel(r.left - 1, midY), red);
    // The neighbour was the current entry one key press earlier, so red here would mean its old
    // frame was left behind.
    const RECT other = m_frame->GetBarRect(3);
    EXPECT_NE(img.pixel(other.left, (other.top + other.bottom) / 2), red);
}

TEST_F(FramePaintTest, PressedEntryShowsTheSelectionBitmapAndReleaseOutsideRunsIt) {
    const RECT r = m_frame->GetBarRect(4);
    CBitmap sel;
    ASSERT_TRUE(sel.LoadFromAsset("skin\\kwo\\tab_btn_sel.bmp"));
    // The expected picture is the bitmap stretched to the entry's size without smoothing, so each
    // pixel keeps a colour of the source bitmap.
    const QImage expected = sel.GetImage()
                                .scaled(r.right - r.left, r.bottom - r.top, Qt::IgnoreAspectRatio, Qt::FastTransformation)
                                .convertToFormat(QImage::Format_RGB32);
    // A corner of the hit rectangle, where neither icon nor label lies.
    const QPoint probe(r.left + 2, r.bottom - 2);
    // The probe is in window coordinates and the bitmap starts at the entry's top left corner, so
    // the corner is subtracted: the pixel read is (2, height - 2).
    const QRgb want = expected.pixel(probe.x() - r.left, probe.y() - r.top);
    const QImage before = Grab();
    ASSERT_NE(before.pixel(probe), want) << "the fixture cannot tell the bitmap from the background";

    m_frame->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2));
    EXPECT_EQ(m_frame->GetPressedEntry(), 4);
    const QImage pressed = Grab();
    const QRgb got = pressed.pixel(probe);
    // A channel may be off by 8, which leaves room for small differences between the two ways of
    // stretching.
    EXPECT_NEAR(qRed(got), qRed(want), 8);
    EXPECT_NEAR(qGreen(got), qGreen(want), 8);
    EXPECT_NEAR(qBlue(got), qBlue(want), 8);

    // Released far from the bar: the pressed entry's command still runs.
    m_frame->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(600, 300));
    EXPECT_EQ(m_frame->GetPressedEntry(), -1);
    // The size is asserted before the element is read, and it also shows that the command ran once
    // and not on both press and release.
    ASSERT_EQ(m_frame->commands.size(), 1u);
    EXPECT_EQ(m_frame->commands[0], m_frame->GetBarCommands()[4]);
    // A mouse press moves the keyboard focus as well: the bar becomes the current slot, with the
    // pressed entry as its current one.
    EXPECT_EQ(m_manager.GetCurrentSlot(), HOTKEY_SLOT_COMMAND_BAR);
    EXPECT_EQ(m_frame->GetItemIndex(), 4);
}

TEST_F(FramePaintTest, StatusTimerRepaintsOnlyTheStatusRectangle) {
    // A low load and a full paint give a known start with a green value, so the later jump to 90
    // must change the cell to red.
    StatusTick(10, 10);
    m_frame->Redraw();
    const QImage before = Grab();
    // The title would read "<offline>" at the next full paint; the status tick must not
    // paint it.
    m_frame->title.linkState = 0;
    StatusTick(90, 90);
    const QImage after = Grab();
    const RECT& s = m_frame->GetStatusRect();
    // QRect takes a width and a height where RECT holds edges, so the differences are passed.
    const QRect status(s.left, s.top, s.right - s.left, s.bottom - s.top);
    int outside = 0;
    for (int y = 0; y < after.height(); ++y) {
        for (int x = 0; x < after.width(); ++x) {
            if (!status.contains(x, y) && after.pixel(x, y) != before.pixel(x, y)) {
                ++outside;
            }
        }
    }
    EXPECT_EQ(outside, 0);
    // These two checks prove that the tick did paint. Without them, a timer that painted nothing
    // would also leave zero pixels changed outside.
    EXPECT_GT(Count(after, ValueCell(false), kRed), 0);
    EXPECT_EQ(Count(before, ValueCell(false), kRed), 0);

    // Inside, it is what a full paint draws there (the clock column may have moved on).
    m_frame->title.linkState = 2;
    m_frame->Redraw();
    const QImage full = Grab();
    // The comparison stops where the clock begins: after the 44 pixel load column, the "S:" label,
    // one pixel of gap and a 50 pixel value column. With a cell at 1031 and a label 12 wide, that
    // is 1138.
    const int clockX = ValueCell(false).left() + 44 + StatusTextSize("S:").cx + 1 + 50;
    int differing = 0;
    for (int y = status.top(); y <= status.bottom(); ++y) {
        for (int x = status.left(); x < clockX; ++x) {
            differing += full.pixel(x, y) != after.pixel(x, y) ? 1 : 0;
        }
    }
    EXPECT_EQ(differing, 0);
}

// Real clicks on the title band's buttons reach the buttons; a press elsewhere in the band
// starts the caption drag, a press on a button does not.
TEST_F(FramePaintTest, TitleBandButtonsTakeTheirClicksAndOnlyTheRestDragsTheWindow) {
    // These clicks travel through the X server and land on whatever widget lies under the pointer.
    // SendMessage would hand them to the frame directly and could not show that a button gets its
    // own click.
    XTestPointer pointer;
    ASSERT_TRUE(pointer.IsOpen());
    struct Case {
        const char* name;
        RECT rect;
        int titleButton;  // recorded index, -1 none
        int settings;
        int item;
        int hangUps;
    };
    // The item number counts across the whole title band: hang-up is 0, settings 1, and button n
    // of m_btnClose is n + 2, so full screen, button 1, is item 3.
    const Case cases[] = {
        {"full screen", m_frame->m_btnClose.GetButtonRect(1), 1, 0, 3, 0},
        {"exit", m_frame->m_btnClose.GetButtonRect(2), 2, 0, 4, 0},
        {"settings", m_frame->GetSettingsButton().GetRect(), -1, 1, 1, 0},
        {"hang-up", m_frame->GetHangUpButton().GetRect(), -1, 0, 0, 1},
    };
    for (const Case& c : cases) {
        // All recorders are cleared for each case, and the item index is set to -1 so that the
        // wait below can't be met by the previous click.
        m_frame->titleButtons.clear();
        m_frame->settings = 0;
        m_frame->hangUps = 0;
        m_frame->captionDrags = 0;
        m_frame->SetItemIndex(-1);
        const POINT centre{(c.rect.left + c.rect.right) / 2, (c.rect.top + c.rect.bottom) / 2};
        // A button below the caption height could not start a drag in any case, so the check for
        // no drag would prove nothing there.
        ASSERT_LT(centre.y, MAIN_CAPTION_HEIGHT) << c.name;
        CPoint screen(centre);
        // The test pointer moves in screen coordinates, while the button rectangles are relative
        // to the frame.
        m_frame->ClientToScreen(&screen);
        pointer.MoveTo(screen.x, screen.y);
        PumpFor(50);
        pointer.Button(true);
        PumpFor(50);
        pointer.Button(false);
        // The click arrives asynchronously, so the test waits for its effect on the item index, up
        // to 10 seconds, and reads the counters only then.
        ASSERT_TRUE(PumpUntil([&] { return m_frame->GetItemIndex() == c.item; }, 10000)) << c.name;
        if (c.titleButton >= 0) {
            EXPECT_EQ(m_frame->titleButtons, std::vector<int>{c.titleButton}) << c.name;
        } else {
            EXPECT_TRUE(m_frame->titleButtons.empty()) << c.name;
        }
        EXPECT_EQ(m_frame->settings, c.settings) << c.name;
        EXPECT_EQ(m_frame->hangUps, c.hangUps) << c.name;
        EXPECT_EQ(m_manager.GetCurrentSlot(), HOTKEY_SLOT_TITLE_BUTTONS) << c.name;
        EXPECT_EQ(m_frame->captionDrags, 0) << c.name;
    }
    // Elsewhere in the band: the drag, and no button.
    m_frame->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(400, 20));
    PumpFor(50);
    EXPECT_EQ(m_frame->captionDrags, 1);
    m_frame->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(400, 20));
    // On a button: no drag.
    const RECT b = m_frame->m_btnClose.GetButtonRect(0);
    m_frame->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM((b.left + b.right) / 2, (b.top + b.bottom) / 2));
    PumpFor(50);
    // The count was not cleared after the press at (400, 20), so 1 means that this press added no
    // drag.
    EXPECT_EQ(m_frame->captionDrags, 1);
}

}  // namespace
}  // namespace frametest
