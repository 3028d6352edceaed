// Build-time generator of the program's own skin bitmaps and sound tones.
//
//   nuvro_skingen <asset root>
//
// Writes skin/... (24-bit BMP files in one dark theme) and wav/... (8 kHz 16-bit mono PCM
// tones) under the asset root. Pixels of 0xFF00FF are "no pixel": the program cuts window
// shapes and skips them when it draws. A file whose bytes are already current is left alone,
// and new files are written beside their target and renamed over it, so builds that run the
// generator at the same time never see a half-written file.

#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPolygon>
#include <QSaveFile>
#include <QBuffer>
#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

// Paints the skin images and synthesises the tones in memory, then sends them all through one
// write path. main sets the root and works through the assets in a fixed sequence: glyph functions
// paint into a given rectangle, helpers place them on canvases, and SaveBmp and SaveWav turn the
// results into bytes for WriteIfChanged. The root and two counters are shared globals, so the root
// must be set before the first save and the counters are read after the last. This first colour
// marks holes, so its value must stay exact.
const QColor kKey(255, 0, 255);
const QColor kDark(0x2B, 0x2B, 0x2B);
const QColor kDarker(0x1E, 0x1E, 0x1E);
const QColor kPanel(0x38, 0x38, 0x38);
const QColor kLine(0x4A, 0x4A, 0x4A);
const QColor kGlyph(0xE6, 0xE6, 0xE6);
const QColor kGreen(0x2E, 0xCB, 0x79);
const QColor kBlue(0x3A, 0x8D, 0xDE);
const QColor kRed(0xE0, 0x3C, 0x3C);
const QColor kAmber(0xF0, 0xB0, 0x30);

// Set once by main before the first save; WriteIfChanged joins it with "/" to each relative name.
QString g_root;
// Counts files really replaced. A file found current is not counted, so a second run over the same
// root reports 0.
int g_written = 0;
// Failures are collected here instead of ending the run; main turns a nonzero count into exit
// status 1.
int g_failed = 0;

// Returns true both for a file already current and for one newly written. The save helpers drop
// the result, so g_failed is what carries a failure to main.
bool WriteIfChanged(const QString& rel, const QByteArray& bytes) {
    const QString path = g_root + "/" + rel;
    // QSaveFile does not create directories, so the parents must exist first. The result is not
    // tested here: a directory that could not be made shows up as a failed open below.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile old(path);
    // A missing or unreadable file fails the open and falls through to the write. Returning early
    // keeps the modification time of a current file, so builds that compare timestamps do not see
    // it as new.
    if (old.open(QIODevice::ReadOnly) && old.readAll() == bytes) {
        return true;
    }
    QSaveFile f(path);
    // The order matters: a failed open or a short write skips commit(), and QSaveFile then
    // discards its temporary file and leaves the old target in place.
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit()) {
        std::fprintf(stderr, "skingen: cannot write %s\n", qPrintable(path));
        ++g_failed;
        return false;
    }
    ++g_written;
    return true;
}

// Encodes into a memory buffer and not straight to disk, because WriteIfChanged needs the complete
// bytes to compare. The conversion to RGB32 drops any alpha, and Qt's BMP writer stores such an
// image with 24 bits per pixel.
void SaveBmp(const QString& rel, const QImage& img) {
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    img.convertToFormat(QImage::Format_RGB32).save(&buf, "BMP");
    WriteIfChanged(rel, bytes);
}

// The fill is required: a new QImage of a given size holds uninitialised pixels.
QImage Canvas(int w, int h, const QColor& fill) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(fill);
    return img;
}

// Cuts a rounded corner of radius r out of each chosen corner with the key colour.
void KeyCorners(QImage& img, int r, bool top, bool bottom) {
    const int w = img.width();
    const int h = img.height();
    for (int y = 0; y < r; ++y) {
        for (int x = 0; x < r; ++x) {
            // Distance from the pixel's centre to the arc's centre at (r, r). With r = 6, pixel
            // (3, 0) gives 2.5² + 5.5² = 36.5 > 36 and is cut, while (4, 0) gives 1.5² + 5.5² =
            // 32.5 and stays, so the first row loses four pixels per corner.
            double dx = r - x - 0.5;
            double dy = r - y - 0.5;
            if (dx * dx + dy * dy <= r * r) {
                continue;
            }
            // The test runs for one corner and is mirrored to the others with w - 1 - x and h - 1
            // - y, which keeps the corners symmetric.
            if (top) {
                img.setPixelColor(x, y, kKey);
                img.setPixelColor(w - 1 - x, y, kKey);
            }
            if (bottom) {
                img.setPixelColor(x, h - 1 - y, kKey);
                img.setPixelColor(w - 1 - x, h - 1 - y, kKey);
            }
        }
    }
}

// Both gradient ends share the same x, so the colour changes only downwards. QRect::bottomLeft()
// lies in the last row inside the rectangle, so b is reached there and not one row below.
void VGradient(QPainter& p, const QRect& r, const QColor& a, const QColor& b) {
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, a);
    g.setColorAt(1, b);
    p.fillRect(r, g);
}

// ---- frames --------------------------------------------------------------------------

// A dialog skin: title band `top`, bottom band `bottom`, side edges, rounded top corners.
QImage Frame(int w, int h, int top, int bottom, int left, int right, const QColor& body) {
    // The body colour fills the whole canvas first and the bands and edges cover it. For 240 x 160
    // with bands of 31 and 29, the side edges span the 100 rows from 31 to 130.
    QImage img = Canvas(w, h, body);
    {
        QPainter p(&img);
        VGradient(p, QRect(0, 0, w, top), QColor(0x44, 0x44, 0x44), kDark);
        // Lies on the last row of the title band, so it must come after the gradient that would
        // cover it.
        p.fillRect(QRect(0, top - 1, w, 1), kGreen);
        VGradient(p, QRect(0, h - bottom, w, bottom), kDark, kDarker);
        p.fillRect(QRect(0, top, left, h - top - bottom), kDark);
        p.fillRect(QRect(w - right, top, right, h - top - bottom), kDark);
        p.setPen(kLine);
        // With a one-pixel pen drawRect covers one pixel more than the given size each way, so w -
        // 1 and h - 1 put the outline on the outermost pixels.
        p.drawRect(0, 0, w - 1, h - 1);
    }
    // The corners come last, after the painter has ended with its block, so that they also cut the
    // outline. Radius 6 removes a visible curve at the top; radius 3 removes just the one
    // outermost pixel of each bottom corner.
    KeyCorners(img, 6, true, false);
    KeyCorners(img, 3, false, true);
    return img;
}

// ---- glyphs --------------------------------------------------------------------------

typedef std::function<void(QPainter&, const QRectF&, const QColor&)> Glyph;

// Round caps and joins let separately drawn strokes meet without notches at their ends.
QPen GlyphPen(const QColor& c, double w) {
    QPen pen(c, w);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    return pen;
}

// Head as an ellipse, shoulders as the upper half of a second one. Qt angles are in sixteenths of
// a degree, so 180 * 16 is a half turn, and the chord closes it flat at 0.5 + 0.4 = 0.9 of the
// width. Sizes derive from the width, so the rectangle should be square.
void Person(QPainter& p, const QRectF& r, const QColor& c) {
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    const double s = r.width();
    p.drawEllipse(QRectF(r.center().x() - s * 0.17, r.top() + s * 0.1, s * 0.34, s * 0.34));
    p.drawChord(QRectF(r.left() + s * 0.15, r.top() + s * 0.5, s * 0.7, s * 0.8), 0, 180 * 16);
}

// The darker figure is painted first so that the front one overlaps it. Both rectangles overhang
// r, but Person insets its shoulders by 15 %, so the drawn shapes span about -0.04 to 0.98 of the
// width.
void People(QPainter& p, const QRectF& r, const QColor& c) {
    const double s = r.width();
    Person(p, QRectF(r.left() - s * 0.16, r.top() + s * 0.05, s * 0.8, s * 0.8), c.darker(130));
    Person(p, QRectF(r.left() + s * 0.3, r.top() + s * 0.15, s * 0.8, s * 0.8), c);
}

void Phone(QPainter& p, const QRectF& r, const QColor& c) {
    p.setPen(GlyphPen(c, r.width() * 0.16));
    // drawPath fills with the current brush and closes an open path to do so; without this line a
    // brush left by earlier drawing would fill the curve.
    p.setBrush(Qt::NoBrush);
    QPainterPath path;
    path.moveTo(r.left() + r.width() * 0.2, r.top() + r.height() * 0.25);
    path.cubicTo(r.left() + r.width() * 0.2, r.bottom() - r.height() * 0.1,
                 r.right() - r.width() * 0.1, r.bottom() - r.height() * 0.2,
                 r.right() - r.width() * 0.2, r.bottom() - r.height() * 0.2);
    p.drawPath(path);
}

// Ignores the colour it is given: the disc is kRed and the stroke white whatever the caller
// passes.
void HangUp(QPainter& p, const QRectF& r, const QColor&) {
    p.setPen(Qt::NoPen);
    p.setBrush(kRed);
    p.drawEllipse(r.adjusted(1, 1, -1, -1));
    p.setPen(GlyphPen(Qt::white, r.width() * 0.14));
    // The arc runs from 20 to 160 degrees, the upper part of an ellipse whose rectangle reaches
    // below r, which gives a shallow bow across the disc.
    p.drawArc(r.adjusted(r.width() * 0.22, r.height() * 0.35, -r.width() * 0.22, r.height() * 0.2),
              20 * 16, 140 * 16);
}

void Grid(QPainter& p, const QRectF& r, const QColor& c) {
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    const double g = r.width() * 0.08;
    // Two cells and one gap fill the width, and each square is then drawn g / 2 smaller. At width
    // 26, g is 2.08 and a cell 11.96, so squares of 10.92 start at 0 and 14.04.
    const double cell = (r.width() - g) / 2;
    for (int i = 0; i < 2; ++i) {
        for (int j = 0; j < 2; ++j) {
            p.drawRect(QRectF(r.left() + i * (cell + g), r.top() + j * (cell + g), cell - g * 0.5,
                              cell - g * 0.5));
        }
    }
}

void Play(QPainter& p, const QRectF& r, const QColor& c) {
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    QPolygonF tri;
    // The points are the upper left, the tip at mid height and the lower left; drawPolygon joins
    // the last back to the first.
    tri << QPointF(r.left() + r.width() * 0.25, r.top() + r.height() * 0.15)
        << QPointF(r.right() - r.width() * 0.15, r.center().y())
        << QPointF(r.left() + r.width() * 0.25, r.bottom() - r.height() * 0.15);
    p.drawPolygon(tri);
}

void Picture(QPainter& p, const QRectF& r, const QColor& c) {
    p.setPen(GlyphPen(c, 2));
    p.setBrush(Qt::NoBrush);
    QRectF f = r.adjusted(1, r.height() * 0.15, -1, -r.height() * 0.15);
    p.drawRect(f);
    p.setPen(Qt::NoPen);
    p.setBrush(kGreen);
    QPolygonF m;
    m << QPointF(f.left() + 2, f.bottom() - 1) << QPointF(f.center().x() - 2, f.top() + f.height() * 0.35)
      << QPointF(f.right() - 2, f.bottom() - 1);
    p.drawPolygon(m);
    p.setBrush(kAmber);
    // The radius is a fixed 2.5 pixels and does not scale with r, unlike the position.
    p.drawEllipse(QPointF(f.right() - f.width() * 0.22, f.top() + f.height() * 0.28), 2.5, 2.5);
}

void Lines(QPainter& p, const QRectF& r, const QColor& c) {
    p.setPen(GlyphPen(c, r.height() * 0.09));
    for (int i = 0; i < 4; ++i) {
        double y = r.top() + r.height() * (0.2 + i * 0.2);
        // Odd lines end at 0.65 of the width and even ones at 0.85, giving a ragged right edge
        // like text.
        p.drawLine(QPointF(r.left() + r.width() * 0.15, y),
                   QPointF(r.right() - r.width() * (i % 2 ? 0.35 : 0.15), y));
    }
}

void Bars(QPainter& p, const QRectF& r, const QColor& c) {
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    for (int i = 0; i < 4; ++i) {
        // Heights grow 0.25, 0.45, 0.65, 0.85 of r and are measured up from the bottom. With a
        // step of 1.4 bar widths the last bar ends at 0.932 of the width, inside r.
        double h = r.height() * (0.25 + 0.2 * i);
        double w = r.width() * 0.16;
        p.drawRect(QRectF(r.left() + r.width() * 0.1 + i * w * 1.4, r.bottom() - h, w, h));
    }
}

void Gear(QPainter& p, const QRectF& r, const QColor& c) {
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    const QPointF o = r.center();
    const double R = r.width() * 0.45;
    QPolygonF teeth;
    for (int i = 0; i < 16; ++i) {
        double a = i * M_PI / 8;
        // Sixteen points 22.5 degrees apart alternate between the full radius and 0.78 of it,
        // which makes eight teeth.
        double rad = (i % 2) ? R * 0.78 : R;
        teeth << QPointF(o.x() + rad * std::cos(a), o.y() + rad * std::sin(a));
    }
    p.drawPolygon(teeth);
    // The hub is a hole painted in the key colour, so this glyph suits canvases where that colour
    // means "no pixel"; on any other background it would leave a magenta dot.
    p.setBrush(kKey);
    p.drawEllipse(o, R * 0.32, R * 0.32);
}

void Exit(QPainter& p, const QRectF& r, const QColor& c) {
    p.setPen(GlyphPen(c, r.width() * 0.1));
    p.setBrush(Qt::NoBrush);
    // Starts at 120 degrees and sweeps 300, ending at 60, so a gap of 60 degrees stays open at the
    // top for the vertical stroke.
    p.drawArc(r.adjusted(r.width() * 0.12, r.height() * 0.15, -r.width() * 0.12, -r.height() * 0.05),
              120 * 16, 300 * 16);
    p.drawLine(QPointF(r.center().x(), r.top() + r.height() * 0.08),
               QPointF(r.center().x(), r.center().y()));
}

void Key(QPainter& p, const QRectF& r, const QColor& c) {
    p.setPen(GlyphPen(c, r.width() * 0.1));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QRectF(r.left() + r.width() * 0.1, r.top() + r.height() * 0.3, r.width() * 0.36,
                         r.width() * 0.36));
    // 0.48 is the ring's middle: its top at 0.3 plus half its diameter of 0.36. This holds for a
    // square r, as the diameter comes from the width alone.
    double y = r.top() + r.height() * 0.48;
    p.drawLine(QPointF(r.left() + r.width() * 0.46, y), QPointF(r.right() - r.width() * 0.08, y));
    p.drawLine(QPointF(r.right() - r.width() * 0.2, y), QPointF(r.right() - r.width() * 0.2, y + r.height() * 0.18));
}

void Waves(QPainter& p, const QRectF& r, const QColor& c) {
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawEllipse(QPointF(r.left() + r.width() * 0.25, r.center().y()), r.width() * 0.1, r.width() * 0.1);
    p.setPen(GlyphPen(c, r.width() * 0.08));
    p.setBrush(Qt::NoBrush);
    // Three arcs from -45 to +45 degrees share the dot's centre. Their radii are 0.2, 0.4 and 0.6
    // of the width, so the outermost reaches 0.25 + 0.6 = 0.85.
    for (int i = 1; i <= 3; ++i) {
        double rad = r.width() * 0.2 * i;
        p.drawArc(QRectF(r.left() + r.width() * 0.25 - rad, r.center().y() - rad, rad * 2, rad * 2),
                  -45 * 16, 90 * 16);
    }
}

void Monitor(QPainter& p, const QRectF& r, const QColor& c) {
    p.setPen(GlyphPen(c, r.width() * 0.08));
    p.setBrush(Qt::NoBrush);
    p.drawRect(r.adjusted(r.width() * 0.08, r.height() * 0.12, -r.width() * 0.08, -r.height() * 0.3));
    // The stand starts at the same 0.3 inset as the screen's lower edge, so the two must change
    // together.
    p.drawLine(QPointF(r.center().x(), r.bottom() - r.height() * 0.3),
               QPointF(r.center().x(), r.bottom() - r.height() * 0.12));
    p.drawLine(QPointF(r.left() + r.width() * 0.28, r.bottom() - r.height() * 0.1),
               QPointF(r.right() - r.width() * 0.28, r.bottom() - r.height() * 0.1));
}

void Camera(QPainter& p, const QRectF& r, const QColor& c) {
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    QRectF body(r.left() + r.width() * 0.08, r.top() + r.height() * 0.28, r.width() * 0.58, r.height() * 0.44);
    p.drawRoundedRect(body, 2, 2);
    QPolygonF lens;
    // The triangle's tip touches the body's right edge at mid height; the body spans 0.28 to 0.72
    // of the height, so both share one centre line.
    lens << QPointF(body.right(), r.center().y()) << QPointF(r.right() - r.width() * 0.05, r.top() + r.height() * 0.25)
         << QPointF(r.right() - r.width() * 0.05, r.bottom() - r.height() * 0.25);
    p.drawPolygon(lens);
}

void Speaker(QPainter& p, const QRectF& r, const QColor& c) {
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    QPolygonF s;
    s << QPointF(r.left() + r.width() * 0.12, r.top() + r.height() * 0.38)
      << QPointF(r.left() + r.width() * 0.3, r.top() + r.height() * 0.38)
      << QPointF(r.left() + r.width() * 0.55, r.top() + r.height() * 0.15)
      << QPointF(r.left() + r.width() * 0.55, r.bottom() - r.height() * 0.15)
      << QPointF(r.left() + r.width() * 0.3, r.bottom() - r.height() * 0.38)
      << QPointF(r.left() + r.width() * 0.12, r.bottom() - r.height() * 0.38);
    p.drawPolygon(s);
    p.setPen(GlyphPen(c, r.width() * 0.07));
    p.setBrush(Qt::NoBrush);
    // Only the part from -50 to +50 degrees is drawn, the side facing away from the cone, whose
    // face stands at 0.55 of the width.
    p.drawArc(QRectF(r.left() + r.width() * 0.35, r.top() + r.height() * 0.25, r.width() * 0.45, r.height() * 0.5),
              -50 * 16, 100 * 16);
}

void Book(QPainter& p, const QRectF& r, const QColor& c) {
    p.setPen(GlyphPen(c, r.width() * 0.07));
    p.setBrush(Qt::NoBrush);
    // The spine runs from 0.25 to 0.88 of the height and the outer page edges from 0.18 to 0.80,
    // so both pages dip towards the middle like an open book.
    QPointF top(r.center().x(), r.top() + r.height() * 0.25);
    QPointF bottom(r.center().x(), r.bottom() - r.height() * 0.12);
    p.drawLine(top, bottom);
    p.drawPolyline(QPolygonF() << QPointF(r.left() + 2, r.top() + r.height() * 0.18) << top
                               << QPointF(r.right() - 2, r.top() + r.height() * 0.18));
    p.drawPolyline(QPolygonF() << QPointF(r.left() + 2, r.bottom() - r.height() * 0.2) << bottom
                               << QPointF(r.right() - 2, r.bottom() - r.height() * 0.2));
    p.drawLine(QPointF(r.left() + 2, r.top() + r.height() * 0.18), QPointF(r.left() + 2, r.bottom() - r.height() * 0.2));
    p.drawLine(QPointF(r.right() - 2, r.top() + r.height() * 0.18), QPointF(r.right() - 2, r.bottom() - r.height() * 0.2));
}

void Clock(QPainter& p, const QRectF& r, const QColor& c) {
    p.setPen(GlyphPen(c, r.width() * 0.09));
    p.setBrush(Qt::NoBrush);
    // The inset of 2 pixels leaves room for the stroke, which lies half outside the ellipse it
    // follows.
    QRectF f = r.adjusted(2, 2, -2, -2);
    p.drawEllipse(f);
    p.drawLine(f.center(), QPointF(f.center().x(), f.top() + f.height() * 0.22));
    p.drawLine(f.center(), QPointF(f.right() - f.width() * 0.25, f.center().y()));
}

void Globe(QPainter& p, const QRectF& r, const QColor& c) {
    p.setPen(GlyphPen(c, r.width() * 0.06));
    p.setBrush(Qt::NoBrush);
    QRectF f = r.adjusted(2, 2, -2, -2);
    p.drawEllipse(f);
    // Insetting 30 % on both sides leaves an ellipse 40 % as wide and equally tall, read as a
    // meridian.
    p.drawEllipse(f.adjusted(f.width() * 0.3, 0, -f.width() * 0.3, 0));
    p.drawLine(QPointF(f.left(), f.center().y()), QPointF(f.right(), f.center().y()));
}

void Info(QPainter& p, const QRectF& r, const QColor& c) {
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawEllipse(r.adjusted(2, 2, -2, -2));
    // The letter is cut out in the key colour, as with the hub in Gear, so the same limit on
    // backgrounds applies.
    p.setBrush(kKey);
    p.drawRect(QRectF(r.center().x() - r.width() * 0.07, r.top() + r.height() * 0.42, r.width() * 0.14, r.height() * 0.36));
    p.drawEllipse(QPointF(r.center().x(), r.top() + r.height() * 0.28), r.width() * 0.08, r.width() * 0.08);
}

void Folder(QPainter& p, const QRectF& r, const QColor& c) {
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    // The tab reaches down to 0.4 of the height while the body starts at 0.32; the overlap keeps a
    // seam from showing.
    p.drawRect(QRectF(r.left() + 1, r.top() + r.height() * 0.2, r.width() * 0.45, r.height() * 0.2));
    p.drawRect(QRectF(r.left() + 1, r.top() + r.height() * 0.32, r.width() - 2, r.height() * 0.56));
}

void Box(QPainter& p, const QRectF& r, const QColor& c) {
    p.setPen(GlyphPen(c.darker(150), 1));
    p.setBrush(c);
    p.drawRect(r.adjusted(2, r.height() * 0.25, -2, -r.height() * 0.15));
    p.setBrush(kGreen);
    p.drawEllipse(QPointF(r.right() - r.width() * 0.3, r.center().y() + 1), 1.5, 1.5);
}

void Radio(QPainter& p, const QRectF& r, const QColor& c) {
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawRoundedRect(QRectF(r.left() + r.width() * 0.3, r.top() + r.height() * 0.3, r.width() * 0.42, r.height() * 0.66), 1.5, 1.5);
    // The aerial ends at 0.34 of the height, just inside the body that starts at 0.3, so the two
    // join.
    p.drawRect(QRectF(r.left() + r.width() * 0.36, r.top() + r.height() * 0.04, r.width() * 0.08, r.height() * 0.3));
}

void Mic(QPainter& p, const QRectF& r, const QColor& c) {
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawRoundedRect(QRectF(r.center().x() - r.width() * 0.16, r.top() + 1, r.width() * 0.32, r.height() * 0.58), 3, 3);
    p.setPen(GlyphPen(c, 1.2));
    p.setBrush(Qt::NoBrush);
    // A half turn starting at 180 degrees draws the lower half of the ellipse, the cradle around
    // the capsule.
    p.drawArc(QRectF(r.left() + r.width() * 0.22, r.top() + r.height() * 0.2, r.width() * 0.56, r.height() * 0.56), 180 * 16, 180 * 16);
    p.drawLine(QPointF(r.center().x(), r.bottom() - r.height() * 0.22), QPointF(r.center().x(), r.bottom() - 1));
}

// An overlay for a glyph already painted in the same rectangle. The passed colour is ignored; the
// stroke is red.
void Slash(QPainter& p, const QRectF& r, const QColor&) {
    p.setPen(GlyphPen(kRed, r.width() * 0.12));
    p.drawLine(r.topRight() + QPointF(-2, 2), r.bottomLeft() + QPointF(2, -2));
}

void Cross(QPainter& p, const QRectF& r, const QColor& c) {
    // Keeps the stroke at 1.5 pixels or more; the minimum takes over for rectangles lower than
    // 12.5 pixels.
    p.setPen(GlyphPen(c, std::max(1.5, r.height() * 0.12)));
    QRectF f = r.adjusted(r.width() * 0.3, r.height() * 0.3, -r.width() * 0.3, -r.height() * 0.3);
    p.drawLine(f.topLeft(), f.bottomRight());
    p.drawLine(f.topRight(), f.bottomLeft());
}

// An icon of w x h on the key colour, the glyph inset by `pad`.
QImage Icon(int w, int h, const Glyph& g, const QColor& c = kGlyph, int pad = 3) {
    QImage img = Canvas(w, h, kKey);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, false);  // edges stay exact key or colour
    // Untouched pixels keep the key colour and so stay transparent. A 32 pixel icon with the
    // default pad gives the glyph 26 x 26 pixels.
    g(p, QRectF(pad, pad, w - 2 * pad, h - 2 * pad), c);
    return img;
}

// ---- title buttons -------------------------------------------------------------------

QImage TitleButtons(int state, const std::vector<int>& widths, int h,
                    const std::vector<Glyph>& glyphs) {
    // The strip is as wide as its cells together, for example 25 + 26 + 41 = 92 pixels. glyphs
    // needs at least one entry per width, because the loop below indexes it by cell.
    int w = 0;
    for (int x : widths) {
        w += x;
    }
    QImage img = Canvas(w, h, kKey);
    QPainter p(&img);
    int x = 0;
    for (size_t i = 0; i < widths.size(); ++i) {
        QRect cell(x, 0, widths[i], h);
        // The last cell is taken as the close button and gets the red backgrounds. A strip with a
        // single cell therefore counts as one too.
        bool close = i + 1 == widths.size();
        // State 0 paints no background, so the key colour remains around the glyph. States 1 and 2
        // leave a one-pixel border of it around each cell.
        if (state == 1) {
            p.fillRect(cell.adjusted(1, 1, -1, -1), close ? kRed.darker(120) : kLine);
        } else if (state == 2) {
            p.fillRect(cell.adjusted(1, 1, -1, -1), close ? kRed : kPanel.darker(140));
        }
        int s = std::min(cell.width(), h) - 6;
        // QRect::center() gives a whole pixel and + 0.5 moves to its middle. In the 25 pixel cell,
        // 0 to 24, the centre is 12 and a glyph of 16 starts at 12 - 8 + 0.5 = 4.5. The 3 pixels
        // above match the 6 taken off the size.
        QRectF g(cell.center().x() - s / 2.0 + 0.5, 3, s, s);
        // One painter serves all cells without save and restore, so a glyph must set whatever pen
        // and brush it depends on and not inherit them from the cell before.
        glyphs[i](p, g, state == 2 ? Qt::white : kGlyph);
        x += widths[i];
    }
    return img;
}

void Minimise(QPainter& p, const QRectF& r, const QColor& c) {
    p.setPen(GlyphPen(c, 2));
    p.drawLine(QPointF(r.left() + r.width() * 0.2, r.bottom() - r.height() * 0.25),
               QPointF(r.right() - r.width() * 0.2, r.bottom() - r.height() * 0.25));
}

void Maximise(QPainter& p, const QRectF& r, const QColor& c) {
    p.setPen(GlyphPen(c, 1.5));
    p.setBrush(Qt::NoBrush);
    p.drawRect(r.adjusted(r.width() * 0.2, r.height() * 0.2, -r.width() * 0.2, -r.height() * 0.2));
}

// A rounded button background, key-coloured outside the rounding.
QImage ButtonBack(int w, int h, const QColor& top, const QColor& bottom) {
    QImage img = Canvas(w, h, kKey);
    {
        QPainter p(&img);
        VGradient(p, QRect(0, 0, w, h), top, bottom);
        p.setPen(kLine);
        p.drawRect(0, 0, w - 1, h - 1);
    }
    // The gradient has covered the whole canvas, so the key colour outside the rounding comes from
    // this step alone; radius 4 removes three pixels per corner.
    KeyCorners(img, 4, true, true);
    return img;
}

// ---- the tree image list: 23 icons of 16 x 16 on white ---------------------------------

QImage TreeImages() {
    // An entry's position is its image index, and the loop below treats 18, 19 and 22 specially by
    // number, so reordering or inserting entries changes what those indexes show.
    const std::vector<std::pair<Glyph, QColor>> icons = {
        {Folder, kAmber},                    // 0 folder
        {Person, kGreen},                    // 1 user
        {Person, kBlue},                     // 2 user
        {Person, QColor(0x9A, 0x9A, 0x9A)},  // 3 offline user
        {Person, QColor(0x8E, 0x5C, 0xD0)},  // 4
        {Person, QColor(0xD0, 0x7A, 0x2E)},  // 5
        {Box, QColor(0x50, 0x50, 0x50)},     // 6 recorder
        {Box, QColor(0x30, 0x60, 0x90)},     // 7 recorder
        {Grid, QColor(0x40, 0x40, 0x40)},    // 8 panel
        {Radio, QColor(0x30, 0x30, 0x30)},   // 9 hand-held radio
        {Phone, QColor(0x20, 0x20, 0x20)},   // 10 telephone
        {Camera, QColor(0x20, 0x70, 0xB0)},  // 11 speed dome
        {Camera, QColor(0x50, 0x90, 0x40)},  // 12 dome
        {Camera, QColor(0x40, 0x40, 0x40)},  // 13 box camera
        {Monitor, QColor(0x20, 0x70, 0x40)}, // 14 conference endpoint
        {Monitor, QColor(0x20, 0x40, 0x90)}, // 15 own screen
        {Mic, QColor(0x30, 0x30, 0x30)},     // 16 microphone
        {Speaker, QColor(0x30, 0x30, 0x30)}, // 17 speaker
        {Mic, QColor(0x30, 0x30, 0x30)},     // 18 muted microphone
        {Speaker, QColor(0x30, 0x30, 0x30)}, // 19 muted speaker
        {Lines, QColor(0x30, 0x30, 0x60)},   // 20 server
        {Bars, QColor(0x60, 0x40, 0x20)},    // 21 relay box
        {Radio, QColor(0x20, 0x50, 0x20)},   // 22 two radios
    };
    // The 23 must match the number of entries, or further icons would fall outside the canvas.
    // Since the background is white, glyphs that cut holes with the key colour, Gear and Info, do
    // not belong in this list.
    QImage img = Canvas(16 * 23, 16, Qt::white);
    QPainter p(&img);
    for (int i = 0; i < static_cast<int>(icons.size()); ++i) {
        QRectF r(i * 16 + 1, 1, 14, 14);
        icons[i].first(p, r, icons[i].second);
        // Entries 18 and 19 repeat the glyph and colour of 16 and 17; the slash is what tells them
        // apart.
        if (i == 18 || i == 19) {
            Slash(p, r, kRed);
        }
        // A second, lighter copy goes over the first, 4 pixels left and 1 down. The glyph's own
        // left margin of 0.3 * 14 = 4.2 pixels keeps the shifted copy inside its cell.
        if (i == 22) {
            icons[i].first(p, r.translated(-4, 1), icons[i].second.lighter(150));
        }
    }
    return img;
}

// ---- sounds ----------------------------------------------------------------------------

constexpr int kRate = 8000;

// One tone segment: two frequencies mixed (0 for silence) for `ms`, with 5 ms ramps.
struct Tone {
    // In hertz, and to be kept below kRate / 2 = 4000, above which a sampled sine folds back to a
    // lower pitch.
    double f1;
    double f2;
    int ms;
};

// Renders all segments into one sample buffer, then puts a 44-byte header before it. level is the
// share of full scale and must stay within 0 to 1 so that the samples fit 16 bits.
void SaveWav(const QString& rel, const std::vector<Tone>& tones, double level) {
    std::vector<int16_t> pcm;
    for (const Tone& t : tones) {
        // Eight samples per millisecond: 120 ms gives 960. The product is formed in int before the
        // division, which bounds ms at 268435.
        const int n = kRate * t.ms / 1000;
        const int ramp = kRate * 5 / 1000;
        for (int i = 0; i < n; ++i) {
            // Rises over the first 40 samples and falls over the last 40: sample 0 gives 0, sample
            // 20 gives 0.5, sample 40 gives 1, and the last gives 0 again. Segments thus join at
            // zero without a click. One shorter than about 10 ms does not reach full level.
            double env = std::min({1.0, i / static_cast<double>(ramp),
                                   (n - 1 - i) / static_cast<double>(ramp)});
            double s = 0;
            if (t.f1 > 0) {
                // The phase restarts with each segment, which stays inaudible because the envelope
                // is zero there.
                s += std::sin(2 * M_PI * t.f1 * i / kRate);
            }
            if (t.f2 > 0) {
                s += std::sin(2 * M_PI * t.f2 * i / kRate);
            }
            // Two sines can add up to 2, so the sum is halved to stay within -1 to 1; a lone tone
            // keeps its full level.
            if (t.f1 > 0 && t.f2 > 0) {
                s *= 0.5;
            }
            pcm.push_back(static_cast<int16_t>(std::lround(s * env * level * 32767)));
        }
    }
    QByteArray b;
    // Writes the low byte first, as RIFF requires, whatever the host's byte order: 8000 is 0x1F40
    // and becomes 40 1F 00 00.
    auto u32 = [&b](uint32_t v) {
        for (int i = 0; i < 4; ++i) b.append(static_cast<char>((v >> (8 * i)) & 0xFF));
    };
    auto u16 = [&b](uint16_t v) {
        b.append(static_cast<char>(v & 0xFF));
        b.append(static_cast<char>(v >> 8));
    };
    const uint32_t dataLen = static_cast<uint32_t>(pcm.size() * 2);
    b.append("RIFF");
    // The RIFF size leaves out its own first 8 bytes: 4 for "WAVE", 24 for the fmt chunk and 8 for
    // the data header make 36. Two seconds of sound hold 32000 data bytes, so 32036 is written and
    // the file is 32044 long.
    u32(36 + dataLen);
    b.append("WAVE");
    b.append("fmt ");
    // Length of the fmt fields that follow: 2 + 2 + 4 + 4 + 2 + 2 = 16.
    u32(16);
    u16(1);           // PCM
    u16(1);           // mono
    u32(kRate);
    // Rate times block align, and block align is channels times bytes per sample; a change to
    // channels or sample width has to reach all of these fields and dataLen.
    u32(kRate * 2);   // bytes per second
    u16(2);           // block align
    u16(16);          // bits
    b.append("data");
    u32(dataLen);
    for (int16_t s : pcm) {
        // The cast keeps the two's complement bits, so -2 becomes 0xFFFE and is stored as FE FF.
        u16(static_cast<uint16_t>(s));
    }
    WriteIfChanged(rel, b);
}

}  // namespace

// Exit status is 0 when all files are current or written, 1 when at least one write failed, and 2
// on a wrong argument count. No QGuiApplication is created: painting shapes on a QImage works
// without one, but drawing text would need it.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: nuvro_skingen <asset root>\n");
        return 2;
    }
    g_root = QString::fromLocal8Bit(argv[1]);
    const QString black = "skin/kwo/black/";
    const QString kwo = "skin/kwo/";

    // Dialog and main-window skins (corners, edges and bands are copied from them).
    SaveBmp(black + "msgbox_bk.bmp", Frame(240, 160, 31, 29, 2, 2, QColor(0xC8, 0xC8, 0xC8)));
    // The black body spans 300 - 70 - 65 = 165 rows between the bands; the side edges differ, 8
    // pixels left and 9 right.
    SaveBmp(black + "main.bmp", Frame(400, 300, 70, 65, 8, 9, QColor(0, 0, 0)));

    // Title buttons of the main frame: minimise, full screen, close (25, 26, 41 px).
    const std::vector<int> titleWidths = {25, 26, 41};
    // In the same order as titleWidths. Cross must stay last, because TitleButtons gives the last
    // cell the red backgrounds.
    const std::vector<Glyph> titleGlyphs = {Minimise, Maximise, Cross};
    for (int s = 0; s < 3; ++s) {
        // File names count from 1 and states from 0, so main_title1.bmp holds state 0.
        SaveBmp(black + QString("main_title%1.bmp").arg(s + 1),
                TitleButtons(s, titleWidths, 22, titleGlyphs));
        SaveBmp(black + QString("close_title%1.bmp").arg(s + 1),
                TitleButtons(s, {40}, 20, {Cross}));
    }

    // Tool buttons of the title band: two backgrounds and their icons.
    SaveBmp(black + "button2_1.bmp", ButtonBack(40, 40, kPanel, QColor(0x30, 0x30, 0x30)));
    SaveBmp(black + "button2_2.bmp", ButtonBack(40, 40, QColor(0x50, 0x50, 0x50), kPanel));
    SaveBmp(black + "setting.bmp", Icon(24, 24, Gear));
    // kRed is passed just to reach the pad argument, as HangUp ignores its colour. A pad of 1
    // leaves the disc a rectangle of 22 pixels.
    SaveBmp(kwo + "handup.bmp", Icon(24, 24, HangUp, kRed, 1));

    // Command bar, tab strip and settings-window icons.
    const struct {
        // Relative to skin/kwo/, extension included.
        const char* name;
        Glyph glyph;
        // Edge length in pixels; the icons are square, which the glyphs sized by width alone rely
        // on.
        int size;
    } icons[] = {
        {"main_bottom_call.bmp", Phone, 32},
        {"main_bottom_vwl_setting.bmp", Grid, 32},
        {"main_bottom_play.bmp", Play, 32},
        {"main_bottom_view_picture.bmp", Picture, 32},
        {"main_bottom_log.bmp", Lines, 32},
        {"main_bottom_net_test.bmp", Bars, 32},
        {"main_bottom_setting.bmp", Gear, 32},
        {"main_bottom_exit.bmp", Exit, 32},
        {"main_bottom_login.bmp", Key, 32},
        {"broadcast.bmp", Waves, 32},
        {"setting_screen.bmp", Monitor, 32},
        {"tab_btn_meeting.bmp", People, 32},
        {"tab_btn_class.bmp", Book, 32},
        {"tab_btn_video.bmp", Camera, 32},
        {"tab_btn_audio.bmp", Speaker, 32},
        {"setting_video.bmp", Camera, 32},
        {"setting_network.bmp", Globe, 32},
        {"setting_audio.bmp", Speaker, 32},
        {"setting_systeminfo.bmp", Info, 32},
    };
    for (const auto& i : icons) {
        SaveBmp(kwo + i.name, Icon(i.size, i.size, i.glyph));
    }
    // The navigation pane's tab icons stand on the light strip (0xE9E9E9) as well as on the
    // dark pressed-tab highlight: a mid grey reads on both, where white vanished on the strip.
    const struct {
        const char* name;
        Glyph glyph;
    } tabIcons[] = {
        {"tab_btn_user.bmp", Person},
        {"tab_btn_device.bmp", Camera},
        {"tab_btn_recent.bmp", Clock},
        {"tab_btn_call_session.bmp", People},
    };
    for (const auto& i : tabIcons) {
        SaveBmp(kwo + i.name, Icon(24, 24, i.glyph, QColor(0x8A, 0x8A, 0x8A)));
    }
    // The pressed-tab highlight, stretched over a cell.
    {
        QImage sel = Canvas(8, 40, kPanel);
        QPainter p(&sel);
        VGradient(p, QRect(0, 0, 8, 40), QColor(0x4C, 0x4C, 0x4C), QColor(0x34, 0x34, 0x34));
        p.fillRect(QRect(0, 37, 8, 3), kGreen);
        // Ends painting before the image is read for saving; the painter would otherwise stay
        // active on it until the block closes.
        p.end();
        SaveBmp(kwo + "tab_btn_sel.bmp", sel);
    }

    // The product logo of the title lines: white is transparent there.
    {
        QImage logo = Canvas(52, 26, Qt::white);
        QPainter p(&logo);
        p.setPen(Qt::NoPen);
        p.setBrush(kGreen);
        p.drawRoundedRect(QRectF(1, 1, 24, 24), 5, 5);
        // White is the transparent colour here, so this stroke cuts through the green square and
        // lets the title line show.
        p.setPen(GlyphPen(Qt::white, 3));
        p.drawPolyline(QPolygonF() << QPointF(7, 19) << QPointF(7, 7) << QPointF(19, 19)
                                   << QPointF(19, 7));
        // Switches the white pen off again, or it would outline the disc and eat into its edge.
        p.setPen(Qt::NoPen);
        p.setBrush(kBlue);
        p.drawEllipse(QRectF(30, 6, 14, 14));
        p.end();
        SaveBmp("skin/logo.bmp", logo);
    }
    // The picture of an empty video cell, magenta transparent.
    {
        QImage back = Canvas(120, 80, kKey);
        QPainter p(&back);
        // Margins of 30 pixels at the sides and 12 above and below centre the 60 x 56 rectangle in
        // the 120 x 80 picture.
        Camera(p, QRectF(30, 12, 60, 56), QColor(0x5A, 0x5A, 0x5A));
        p.end();
        SaveBmp("skin/back.bmp", back);
    }
    // Resources the program builds its icons and image lists from.
    SaveBmp("skin/res/bitmap151.bmp", TreeImages());
    {
        QImage icon = Canvas(32, 32, kKey);
        QPainter p(&icon);
        p.setPen(Qt::NoPen);
        p.setBrush(kGreen);
        p.drawRoundedRect(QRectF(1, 1, 30, 30), 6, 6);
        // Comes after the green plate, which would cover it otherwise. The corners outside the
        // plate's rounding keep the key colour.
        Camera(p, QRectF(6, 6, 20, 20), Qt::white);
        p.end();
        SaveBmp("skin/res/icon128.bmp", icon);
    }

    // Ring and call sounds.
    SaveWav("wav/ring.wav", {{440, 480, 1000}, {0, 0, 1000}}, 0.5);
    // The closing silence is part of the file: 1 s of tone and 2 s of nothing make 24000 samples,
    // so playing it repeatedly keeps that rhythm.
    SaveWav("wav/callwait.wav", {{425, 0, 1000}, {0, 0, 2000}}, 0.4);
    SaveWav("wav/accept.wav", {{660, 0, 120}, {0, 0, 40}, {880, 0, 120}, {0, 0, 40}, {1100, 0, 160}}, 0.5);
    SaveWav("wav/busy.wav", {{480, 620, 500}, {0, 0, 500}, {480, 620, 500}, {0, 0, 500}}, 0.5);
    // Three falling tones with no silence between them; the ramps in SaveWav bring each to zero
    // before the next begins.
    SaveWav("wav/handup.wav", {{880, 0, 150}, {660, 0, 150}, {440, 0, 250}}, 0.5);
    SaveWav("wav/reject.wav", {{350, 0, 300}, {0, 0, 100}, {350, 0, 300}}, 0.5);

    std::printf("skingen: %d file(s) updated under %s\n", g_written, qPrintable(g_root));
    // Reached even after failed writes, so one run reports each file it could not write and still
    // updates the others.
    return g_failed ? 1 : 0;
}
