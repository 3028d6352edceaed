// Skinned bitmap buttons driven by synthetic mouse events on a real parent window.

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>
#include <vector>

#include "libs/uxora/CMultiButtonBitmap.h"
#include "platform/window/CDC.h"
#include "platform/window/QtConvert.h"
#include "support/QtTestEnvironment.h"

namespace {

// Drives a three-button bitmap row and a single tool button inside one parent window, checking
// geometry, the pixels of each state and the click notifications. Mouse sends a Qt event to the
// parent's widget, PreTranslateMessage relays the resulting message to both buttons, and a click
// comes back through WindowProc into the notifies list. Pixel grabs the widget, which runs
// OnPaint, so it sees the state left by the last event.
constexpr UINT WM_TEST_BUTTON = WM_USER + 1001;

// A parent that feeds its mouse messages to its buttons, paints them and records what they
// notify.
class ButtonParent : public CWnd {
public:
    CMultiButtonBitmap row;
    CZRButtonBitmap7 tool;
    struct Notify {
        UINT msg;
        WPARAM wParam;
        LPARAM lParam;
    };
    std::vector<Notify> notifies;

    BOOL PreTranslateMessage(MSG* m) override {
        // Mouse coordinates in lParam are relative to the receiving window, so a message for
        // another window would hit the wrong spot on the buttons.
        if (m->hwnd == GetSafeHwnd()) {
            row.RelayEvent(m->message, m->wParam, m->lParam);
            tool.RelayEvent(m->message, m->wParam, m->lParam);
        }
        // FALSE lets the message go on to normal dispatch; the buttons only listen in.
        return FALSE;
    }
    LRESULT WindowProc(UINT msg, WPARAM w, LPARAM l) override {
        if (msg == WM_TEST_BUTTON) {
            notifies.push_back({msg, w, l});
            return 0;
        }
        return CWnd::WindowProc(msg, w, l);
    }
    void OnPaint() override {
        CPaintDC dc(this);
        row.Draw(&dc);
        // The row tests give the tool no bitmaps, yet it is still painted and fed mouse messages,
        // so both calls must cope with an empty button.
        tool.Draw(&dc);
    }
};

void Mouse(CWnd& w, QEvent::Type type, int x, int y) {
    // In Qt a move names no button, and the held set describes the state after the event: left for
    // a press, none for a release. Moves here report nothing held even between press and release.
    Qt::MouseButton b = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    Qt::MouseButtons held = type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton;
    QMouseEvent e(type, QPointF(x, y), w.GetWidget()->mapToGlobal(QPointF(x, y)), b, held,
                  Qt::NoModifier);
    QApplication::sendEvent(w.GetWidget(), &e);
}

COLORREF Pixel(CWnd& w, int x, int y) {
    // Grabbing renders the widget without it being shown. Widget and image coordinates agree only
    // at a device pixel ratio of 1.
    QImage img = w.GetWidget()->grab().toImage();
    return QRgbToColorRef(img.pixel(x, y));
}

struct Fixture {
    ButtonParent parent;
    // Loaded separately from the row, so expected colours come from the bitmaps and not from the
    // code under test.
    CBitmap normal, hover, pressed;
    Fixture() {
        parent.Create("p", WS_POPUP, RECT{0, 0, 200, 100}, nullptr);
        parent.SetBackgroundColor(RGB(0, 0, 0));
        parent.row.SetButtonBitmapFile1("skin\\kwo\\black\\main_title1.bmp");
        parent.row.SetButtonBitmapFile2("skin\\kwo\\black\\main_title2.bmp");
        parent.row.SetButtonBitmapFile3("skin\\kwo\\black\\main_title3.bmp");
        parent.row.SetButtonBitmapFile4("skin\\kwo\\black\\main_title1.bmp");
        const int widths[] = {25, 26, 41};
        parent.row.SetButtonWidths(widths, 3);
        parent.row.SetTransColor(SKIN_COLOR_KEY);
        parent.row.SetButtonParent(&parent);
        parent.row.SetNotifyID(WM_TEST_BUTTON);
        // The widths add up to 92, so the row spans x 100 to 191 and fits the 200-pixel parent.
        parent.row.SetButtonDrawPoint(POINT{100, 10});
        normal.LoadFromAsset("skin\\kwo\\black\\main_title1.bmp");
        hover.LoadFromAsset("skin\\kwo\\black\\main_title2.bmp");
        pressed.LoadFromAsset("skin\\kwo\\black\\main_title3.bmp");
    }
};

// The first non-key pixel of button `i` in a state bitmap, as an offset in the row.
POINT SamplePoint(const CBitmap& bmp, int left, int width) {
    for (int y = 0; y < bmp.Height(); ++y) {
        for (int x = left; x < left + width; ++x) {
            if (bmp.GetPixel(x, y) != SKIN_COLOR_KEY) {
                return POINT{x, y};
            }
        }
    }
    // The button holds nothing but key colour; callers must check for a negative x before using
    // the point.
    return POINT{-1, -1};
}

TEST(MultiButton, GeometryFollowsButtonWidths) {
    Fixture f;
    ASSERT_FALSE(f.normal.IsNull());
    EXPECT_EQ(f.parent.row.GetButtonCount(), 3);
    RECT r = f.parent.row.GetRect();
    EXPECT_EQ(r.left, 100);
    EXPECT_EQ(r.right, 100 + 25 + 26 + 41);
    EXPECT_EQ(r.bottom - r.top, f.normal.Height());
    struct Case {
        int x;
        int index;
    };
    // Probes both sides of each edge: button 0 covers 100 to 124, button 1 covers 125 to 150,
    // button 2 covers 151 to 191, and 192 is already outside.
    for (Case c : {Case{99, -1}, Case{100, 0}, Case{124, 0}, Case{125, 1}, Case{150, 1},
                   Case{151, 2}, Case{191, 2}, Case{192, -1}}) {
        EXPECT_EQ(f.parent.row.PtInRect(POINT{c.x, 12}), c.index) << c.x;
    }
}

TEST(MultiButton, HoverAndPressShowTheirBitmaps) {
    Fixture f;
    // A pixel of button 1 that differs between the states.
    POINT p = SamplePoint(f.hover, 25, 26);
    ASSERT_GE(p.x, 0);
    ASSERT_NE(f.hover.GetPixel(p.x, p.y), f.normal.GetPixel(p.x, p.y));
    const int x = 100 + p.x, y = 10 + p.y;
    // What the parent shows for a state bitmap: its pixel, or the background for a key pixel.
    auto shown = [&](const CBitmap& b) {
        COLORREF c = b.GetPixel(p.x, p.y);
        return c == SKIN_COLOR_KEY ? RGB(0, 0, 0) : c;
    };
    // Bitmap pixels that differ can still look alike on screen, since a key pixel shows as black.
    // Without these checks a missing state change could pass unnoticed.
    ASSERT_NE(shown(f.normal), shown(f.hover));
    ASSERT_NE(shown(f.hover), shown(f.pressed));
    EXPECT_EQ(Pixel(f.parent, x, y), shown(f.normal));
    Mouse(f.parent, QEvent::MouseMove, x, y);
    EXPECT_EQ(f.parent.row.GetHoverIndex(), 1);
    EXPECT_EQ(Pixel(f.parent, x, y), shown(f.hover));
    Mouse(f.parent, QEvent::MouseButtonPress, x, y);
    EXPECT_EQ(f.parent.row.GetPressedIndex(), 1);
    EXPECT_EQ(Pixel(f.parent, x, y), shown(f.pressed));
    Mouse(f.parent, QEvent::MouseMove, 10, 90);  // leaving the button while held
    EXPECT_EQ(Pixel(f.parent, x, y), shown(f.normal));
    // Key pixels of the bitmaps leave the parent's background.
    EXPECT_EQ(f.normal.GetPixel(0, 0), SKIN_COLOR_KEY);
    // This is the row's top left corner, bitmap pixel (0, 0), moved by the draw point.
    EXPECT_EQ(Pixel(f.parent, 100, 10), RGB(0, 0, 0));
}

TEST(MultiButton, ClickNotifiesWithButtonAndIndex) {
    Fixture f;
    struct Case {
        int pressX;
        int releaseX;
        bool notifies;
        LPARAM index;
    };
    const Case cases[] = {
        {110, 112, true, 0},   // inside button 0
        {170, 180, true, 2},   // inside button 2
        {110, 140, false, 0},  // pressed on 0, released on 1: no click
        {90, 110, false, 0},   // pressed outside
    };
    for (const Case& c : cases) {
        // The cases share one parent, so earlier clicks must not count in this one.
        f.parent.notifies.clear();
        Mouse(f.parent, QEvent::MouseMove, c.pressX, 15);
        Mouse(f.parent, QEvent::MouseButtonPress, c.pressX, 15);
        Mouse(f.parent, QEvent::MouseMove, c.releaseX, 15);
        Mouse(f.parent, QEvent::MouseButtonRelease, c.releaseX, 15);
        // Gives a queued notification time to arrive, so that an empty list really means no click.
        PumpFor(20);
        if (!c.notifies) {
            EXPECT_TRUE(f.parent.notifies.empty()) << c.pressX << "->" << c.releaseX;
            continue;
        }
        ASSERT_EQ(f.parent.notifies.size(), 1u) << c.pressX;
        // wParam carries the address of the button object, which tells the parent which control
        // was clicked; lParam is the index within it.
        EXPECT_EQ(f.parent.notifies[0].wParam, reinterpret_cast<WPARAM>(&f.parent.row));
        EXPECT_EQ(f.parent.notifies[0].lParam, c.index);
    }
    // A disabled button takes no click.
    f.parent.notifies.clear();
    // The same spot notified in the first case, so only the disabling can explain the silence.
    f.parent.row.EnableButton(0, FALSE);
    Mouse(f.parent, QEvent::MouseButtonPress, 110, 15);
    Mouse(f.parent, QEvent::MouseButtonRelease, 110, 15);
    PumpFor(20);
    EXPECT_TRUE(f.parent.notifies.empty());
}

TEST(ToolButton, ClickNotifiesWithLParamOne) {
    Fixture f;
    CZRButtonBitmap7& t = f.parent.tool;
    ASSERT_TRUE(t.SetButtonBitmapFile("skin\\kwo\\black\\setting.bmp"));
    ASSERT_TRUE(t.SetBackBitmapFile1("skin\\kwo\\black\\button2_1.bmp"));
    ASSERT_TRUE(t.SetBackBitmapFile2("skin\\kwo\\black\\button2_2.bmp"));
    t.SetColor(0x383838);
    t.SetButtonParent(&f.parent);
    t.SetNotifyID(WM_TEST_BUTTON);
    t.SetButtonDrawPoint(POINT{10, 40});
    RECT r = t.GetRect();
    // From x 10 the tool covers 10 to 49, so the mouse events at x 30 fall inside it.
    EXPECT_EQ(r.right - r.left, 40);
    // The corner of the background is key-coloured: the fill colour shows there.
    EXPECT_EQ(Pixel(f.parent, 10, 40), static_cast<COLORREF>(0x383838));
    Mouse(f.parent, QEvent::MouseMove, 30, 60);
    EXPECT_TRUE(t.IsHover());
    Mouse(f.parent, QEvent::MouseButtonPress, 30, 60);
    Mouse(f.parent, QEvent::MouseButtonRelease, 30, 60);
    PumpFor(20);
    ASSERT_EQ(f.parent.notifies.size(), 1u);
    EXPECT_EQ(f.parent.notifies[0].wParam, reinterpret_cast<WPARAM>(&t));
    // The tool sends a fixed 1, while the row counts from 0, so a handler must look at wParam
    // before reading lParam.
    EXPECT_EQ(f.parent.notifies[0].lParam, 1);
    EXPECT_FALSE(t.SetButtonBitmapFile("skin\\kwo\\black\\no_such.bmp"));
}

}  // namespace
