// Painting through the device context, checked by the pixels of a grabbed window.

#include <gtest/gtest.h>

#include <QImage>
#include <QWidget>
#include <functional>

#include "platform/window/CDC.h"
#include "platform/window/CWnd.h"
#include "platform/window/QtConvert.h"
#include "support/QtTestEnvironment.h"

namespace {

// Paints whatever the test gives it.
class PaintWnd : public CWnd {
public:
    // Runs on every paint, so whatever the lambda captures by reference must outlive the last
    // grab.
    std::function<void(CDC&)> paint;
    void OnPaint() override {
        CPaintDC dc(this);
        if (paint) {
            paint(dc);
        }
    }
};

// grab() renders the widget synchronously, so the paint function has run by the time this returns.
// RGB32 drops the alpha channel, which lets pixels be compared as plain colours.
QImage Grab(PaintWnd& w) { return w.GetWidget()->grab().toImage().convertToFormat(QImage::Format_RGB32); }

// A QRgb keeps red in the high colour byte and a COLORREF in the low one, so the pixel is
// converted before it is compared with RGB() values.
COLORREF At(const QImage& img, int x, int y) { return QRgbToColorRef(img.pixel(x, y)); }

// A white 64 by 48 window. Pixels a test did not paint read as white, and coordinates must stay
// inside that size to be grabbed.
struct Canvas {
    PaintWnd w;
    Canvas() {
        w.Create("c", WS_POPUP, RECT{0, 0, 64, 48}, nullptr);
        w.SetBackgroundColor(RGB(255, 255, 255));
    }
};

TEST(CDC, FillsRectangleInExactPixels) {
    Canvas c;
    c.w.paint = [](CDC& dc) { dc.FillSolidRect(RECT{10, 5, 20, 15}, RGB(255, 0, 0)); };
    QImage img = Grab(c.w);
    EXPECT_EQ(At(img, 10, 5), RGB(255, 0, 0));
    EXPECT_EQ(At(img, 19, 14), RGB(255, 0, 0));
    // right and bottom are outside, as in Win32
    EXPECT_EQ(At(img, 20, 14), RGB(255, 255, 255));
    EXPECT_EQ(At(img, 19, 15), RGB(255, 255, 255));
    EXPECT_EQ(At(img, 9, 5), RGB(255, 255, 255));
}

TEST(CDC, ColourKeyBlitLeavesKeyPixelsUntouched) {
    Canvas c;
    CBitmap bmp;
    ASSERT_TRUE(bmp.CreateBitmap(8, 8, SKIN_COLOR_KEY));
    // Leaves a green 4 by 4 block at 2..5 in both directions, with a border of key colour two
    // pixels wide.
    for (int y = 2; y < 6; ++y) {
        for (int x = 2; x < 6; ++x) {
            bmp.GetImage().setPixel(x, y, ColorRefToQRgb(RGB(0, 200, 0)));
        }
    }
    c.w.paint = [&](CDC& dc) {
        dc.FillSolidRect(RECT{0, 0, 64, 48}, RGB(10, 20, 30));
        // Copied to (4, 4) at its own size, the green block lands on 6..9, and (11, 11) is the
        // last pixel of the copy, again key colour.
        dc.DrawTransBitmap(4, 4, 8, 8, bmp, 0, 0, 8, 8, SKIN_COLOR_KEY);
        // Stretched twice its size through a memory DC.
        CDC mem;
        mem.CreateCompatibleDC(&dc);
        mem.SelectObject(&bmp);
        // At twice the size the block starts at 30 + 2 * 2 = 34 across and 4 + 2 * 2 = 8 down, and
        // covers 34..41 by 8..15. So (41, 11) is green and (42, 12) is key.
        dc.TransparentBlt(30, 4, 16, 16, &mem, 0, 0, 8, 8, SKIN_COLOR_KEY);
    };
    QImage img = Grab(c.w);
    EXPECT_EQ(At(img, 4, 4), RGB(10, 20, 30));   // key pixel: background stays
    EXPECT_EQ(At(img, 6, 6), RGB(0, 200, 0));    // drawn pixel
    EXPECT_EQ(At(img, 11, 11), RGB(10, 20, 30));
    EXPECT_EQ(At(img, 30, 4), RGB(10, 20, 30));
    EXPECT_EQ(At(img, 34, 8), RGB(0, 200, 0));
    EXPECT_EQ(At(img, 41, 11), RGB(0, 200, 0));
    EXPECT_EQ(At(img, 42, 12), RGB(10, 20, 30));
}

TEST(CDC, OutlinesLinesAndGradients) {
    Canvas c;
    c.w.paint = [](CDC& dc) {
        CPen pen(PS_SOLID, 2, RGB(0, 0, 255));
        CBrush brush(RGB(255, 255, 0));
        dc.SelectObject(&pen);
        dc.SelectObject(&brush);
        // Covers pixels 2..11, as right and bottom are outside. The 2-pixel pen takes 2, 3, 10 and
        // 11, and the brush fills 4..9.
        dc.Rectangle(2, 2, 12, 12);
        CBrush frame(RGB(255, 0, 0));
        dc.FrameRect(RECT{14, 2, 24, 12}, &frame);
        dc.MoveTo(0, 20);
        dc.LineTo(10, 20);
        // Vertex colours are 16 bits per channel with the intensity in the high byte, so 0xFF00 is
        // full white. The rectangle spans x 30..59, and at 59 a linear blend has reached about
        // 246, which is why the checks below leave some tolerance.
        TRIVERTEX v[2] = {{30, 20, 0, 0, 0, 0}, {60, 30, 0xFF00, 0xFF00, 0xFF00, 0}};
        // These are indices into v, not coordinates: the first corner is v[0] and the opposite one
        // v[1].
        GRADIENT_RECT g{0, 1};
        dc.GradientFill(v, 2, &g, 1, GRADIENT_FILL_RECT_H);
    };
    QImage img = Grab(c.w);
    EXPECT_EQ(At(img, 2, 2), RGB(0, 0, 255));      // 2-pixel outline
    EXPECT_EQ(At(img, 3, 3), RGB(0, 0, 255));
    EXPECT_EQ(At(img, 6, 6), RGB(255, 255, 0));    // filled inside
    EXPECT_EQ(At(img, 11, 11), RGB(0, 0, 255));
    EXPECT_EQ(At(img, 14, 2), RGB(255, 0, 0));     // frame
    EXPECT_EQ(At(img, 18, 6), RGB(255, 255, 255)); // hollow
    EXPECT_EQ(At(img, 9, 20), RGB(0, 0, 255));     // line (pen still selected)
    COLORREF left = At(img, 30, 25);
    COLORREF right = At(img, 59, 25);
    EXPECT_LT(GetRValue(left), 20);
    EXPECT_GT(GetRValue(right), 235);
}

TEST(CDC, RegionMaskAndKeyPixelRegion) {
    QImage img(20, 10, QImage::Format_RGB32);
    img.fill(ColorRefToQRgb(RGB(1, 2, 3)));
    img.setPixel(0, 0, ColorRefToQRgb(SKIN_COLOR_KEY));
    img.setPixel(1, 0, ColorRefToQRgb(SKIN_COLOR_KEY));
    img.setPixel(19, 9, ColorRefToQRgb(SKIN_COLOR_KEY));
    img.setPixel(10, 5, ColorRefToQRgb(SKIN_COLOR_KEY));  // outside the scanned corner
    // Each call removes key pixels inside its own scanned corner and keeps everything outside it.
    // Intersecting the two drops the key pixels of both corners, while the one at (10, 5) survives
    // because neither scan reaches it.
    QRegion r = RegionWithoutKeyPixels(img, QRect(0, 0, 5, 5), SKIN_COLOR_KEY) &
                RegionWithoutKeyPixels(img, QRect(15, 5, 5, 5), SKIN_COLOR_KEY);
    EXPECT_FALSE(r.contains(QPoint(0, 0)));
    EXPECT_FALSE(r.contains(QPoint(1, 0)));
    EXPECT_TRUE(r.contains(QPoint(2, 0)));
    EXPECT_FALSE(r.contains(QPoint(19, 9)));
    EXPECT_TRUE(r.contains(QPoint(10, 5)));
    CRgn round;
    // The last two arguments are the width and height of the corner ellipse, so the radius is 10.
    // That cuts off (0, 0), while (0, 20) lies on the straight part of the left edge.
    round.CreateRoundRectRgn(0, 0, 40, 40, 20, 20);
    EXPECT_FALSE(round.PtInRegion(0, 0));
    EXPECT_TRUE(round.PtInRegion(20, 20));
    EXPECT_TRUE(round.PtInRegion(0, 20));
    CRgn a, b, diff;
    a.CreateRectRgn(0, 0, 10, 10);
    b.CreateRectRgn(5, 5, 10, 10);
    // RGN_DIFF keeps what is in a but not in b, an L shape; the order of the operands matters.
    diff.CombineRgn(&a, &b, RGN_DIFF);
    EXPECT_TRUE(diff.PtInRegion(1, 1));
    EXPECT_FALSE(diff.PtInRegion(7, 7));
}

TEST(CDC, ColourRefMapsToQColorBothWays) {
    struct Case {
        COLORREF ref;
        int r, g, b;
    };
    // A COLORREF is 0x00BBGGRR, so 0x2ECB79 has red 0x79, green 0xCB and blue 0x2E. Unequal
    // channels reveal a red and blue swap, which 0xFF00FF and black could not.
    for (Case c : {Case{0xD9FFFF, 0xFF, 0xFF, 0xD9}, Case{0x2ECB79, 0x79, 0xCB, 0x2E},
                   Case{0xFF00FF, 0xFF, 0x00, 0xFF}, Case{0x000000, 0, 0, 0}}) {
        QColor q = ColorRefToQColor(c.ref);
        EXPECT_EQ(q.red(), c.r);
        EXPECT_EQ(q.green(), c.g);
        EXPECT_EQ(q.blue(), c.b);
        EXPECT_EQ(QColorToColorRef(q), c.ref);
    }
}

TEST(CDC, ClientDcPaintsAtOnceOverTheWindow) {
    Canvas c;
    c.w.ShowWindow(SW_SHOW);
    {
        CClientDC dc(&c.w);
        dc.FillSolidRect(RECT{0, 0, 4, 4}, RGB(0, 255, 0));
    }
    // The next paint shows what the client DC drew; a later one only the window's own.
    QImage first = Grab(c.w);
    EXPECT_EQ(At(first, 1, 1), RGB(0, 255, 0));
    EXPECT_EQ(At(first, 10, 10), RGB(255, 255, 255));
}

TEST(CDC, TextDrawsInsideItsRectangle) {
    Canvas c;
    CFont font;
    font.CreatePointFont(120, "Arial");
    c.w.paint = [&](CDC& dc) {
        dc.SelectObject(&font);
        dc.SetBkMode(TRANSPARENT);
        dc.SetTextColor(RGB(0, 0, 0));
        RECT r{0, 0, 64, 48};
        dc.DrawText("WW", &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    };
    QImage img = Grab(c.w);
    // minX and maxX start at the wrong ends so that the first dark pixel sets both. The free
    // columns are then minX on the left and 63 - maxX on the right.
    int dark = 0, minX = 64, maxX = 0;
    for (int y = 0; y < 48; ++y) {
        for (int x = 0; x < 64; ++x) {
            if (qGray(img.pixel(x, y)) < 128) {
                ++dark;
                minX = std::min(minX, x);
                maxX = std::max(maxX, x);
            }
        }
    }
    EXPECT_GT(dark, 10);
    // centred: about as much space on either side
    EXPECT_LT(std::abs(minX - (63 - maxX)), 6);
    RECT calc{0, 0, 0, 0};
    CDC measure;
    measure.CreateCompatibleDC(nullptr);
    measure.SelectObject(&font);
    // DT_CALCRECT writes the needed size into the rectangle instead of drawing. Starting from an
    // empty one, right and bottom become the text's width and height.
    measure.DrawText("WW", &calc, DT_CALCRECT | DT_SINGLELINE);
    EXPECT_GT(calc.right, 10);
    EXPECT_GT(calc.bottom, 10);
}

}  // namespace
