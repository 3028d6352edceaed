// Windows on a real X server (Xvfb), read back from the screen: a dialog with Chinese texts
// must show glyphs, not the empty boxes of a font without Chinese; a key-colour window must
// really be cut to its shape.

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QTest>
#include <QWidget>
#include <QWindow>
#include <set>

#include "libs/uxora/UxoraDraw.h"
#include "platform/CodePage.h"
#include "platform/window/CDC.h"
#include "platform/window/CDialog.h"
#include "platform/window/DialogTemplate.h"
#include "platform/window/FontAlias.h"
#include "platform/window/QtConvert.h"
#include "support/QtTestEnvironment.h"

namespace {

const char* const kTitle = "视频会议登录";
const char* const kLine = "会议管理 视频呼叫";

void ChineseTemplate(DialogTemplate& t) {
    t.captionUtf8 = kTitle;
    t.width = 360;
    t.height = 200;
    t.Control(1001, CONTROL_STATIC, "服务器地址:", RECT{20, 120, 160, 140})
        .Control(IDOK, CONTROL_BUTTON, "确定", RECT{250, 155, 340, 185});
}
DialogTemplateRegistrar g_template(62001, ChineseTemplate);

// Paints its title band and a line of text in 12-point "宋体", as the skinned dialogs do.
class ChineseDialog : public CDialog {
public:
    ChineseDialog() : CDialog(62001, nullptr) {}
    BOOL OnEraseBkgnd(CDC* dc) override {
        RECT rc;
        GetClientRect(&rc);
        dc->FillSolidRect(rc, 0xD9FFFF);  // the pale yellow of most dialogs
        dc->FillSolidRect(RECT{0, 0, rc.right, 31}, RGB(0x2B, 0x2B, 0x2B));
        return TRUE;
    }
    void OnPaint() override {
        CPaintDC dc(this);
        CFont font;
        font.CreatePointFont(120, Utf8ToAnsiString("宋体").c_str());
        dc.SelectObject(&font);
        dc.SetBkMode(TRANSPARENT);
        dc.SetTextColor(RGB(255, 255, 255));
        RECT title{4, 0, 354, 31};
        dc.DrawText(GetWindowTextString(), &title, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        dc.SetTextColor(RGB(0, 0, 0));
        RECT line{20, 50, 340, 90};
        dc.DrawText(Utf8ToAnsiString(kLine), &line, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
    }
};

// One character drawn alone in `font`, cropped to the pixels it inked.
QImage Glyph(const QFont& font, QChar c) {
    QImage img(40, 40, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    p.setFont(font);
    p.setPen(Qt::black);
    p.drawText(QRect(0, 0, 40, 40), Qt::AlignCenter, QString(c));
    p.end();
    return img;
}

int Ink(const QImage& img, const QRect& r) {
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y) {
        for (int x = r.left(); x <= r.right(); ++x) {
            if (qGray(img.pixel(x, y)) < 100) {
                ++n;
            }
        }
    }
    return n;
}

TEST(ChineseScreenshot, DialogShowsChineseGlyphsOnTheXServer) {
    if (QGuiApplication::platformName() != "xcb") {
        GTEST_SKIP() << "needs the X server that scripts/test starts (xvfb-run)";
    }
    // The Windows faces resolve to the installed CJK font.
    ASSERT_FALSE(GetCjkFontFamily().isEmpty()) << "no CJK font installed";
    QFont song(QString::fromUtf8("宋体"));
    song.setPixelSize(PointsToPixels(12));
    EXPECT_EQ(QFontInfo(song).family(), GetCjkFontFamily());
    QFontMetrics fm(song);
    const QString chars = QString::fromUtf8(kLine).remove(' ');
    for (QChar c : chars) {
        EXPECT_TRUE(fm.inFont(c)) << static_cast<int>(c.unicode());
    }

    ChineseDialog dlg;
    ASSERT_TRUE(dlg.Create(62001, nullptr));
    dlg.MoveWindow(100, 100, 360, 200);
    dlg.ShowWindow(SW_SHOW);
    QWidget* w = dlg.GetWidget();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w, 5000));
    PumpFor(300);

    // What the X server shows, not what the widget would render.
    QScreen* screen = w->screen();
    QRect g(w->mapToGlobal(QPoint(0, 0)), w->size());
    QImage shot = screen->grabWindow(0, g.x(), g.y(), g.width(), g.height()).toImage();
    ASSERT_EQ(shot.size(), QSize(360, 200));
    const char* tmp = std::getenv("NUVRO_TEST_TMP");
    const QString out = QString::fromLocal8Bit(tmp ? tmp : "/tmp") + "/chinese_dialog.png";
    QDir().mkpath(QFileInfo(out).absolutePath());
    EXPECT_TRUE(shot.save(out, "PNG")) << qPrintable(out);
    std::printf("screenshot: %s\n", qPrintable(out));

    // Ink where the painted line and the static control stand, background elsewhere.
    EXPECT_GT(Ink(shot, QRect(20, 55, 300, 30)), 150);
    EXPECT_GT(Ink(shot, QRect(20, 120, 140, 20)), 40);
    EXPECT_EQ(Ink(shot, QRect(200, 92, 150, 20)), 0);
    int whiteInTitle = 0;
    for (int y = 5; y < 27; ++y) {
        for (int x = 60; x < 300; ++x) {
            whiteInTitle += qGray(shot.pixel(x, y)) > 200;
        }
    }
    EXPECT_GT(whiteInTitle, 100);

    // Glyphs, not boxes: the characters differ from each other and from the picture of a
    // character the font cannot have (which every font draws as its one empty box).
    const QImage box = Glyph(song, QChar(0xE000));
    std::set<QByteArray> seen;
    const QString sample = QString::fromUtf8("会议视频呼叫");
    for (QChar c : sample) {
        QImage gl = Glyph(song, c);
        EXPECT_GT(Ink(gl, gl.rect()), 20) << static_cast<int>(c.unicode());
        EXPECT_NE(gl, box) << static_cast<int>(c.unicode());
        seen.insert(QByteArray(reinterpret_cast<const char*>(gl.constBits()), gl.sizeInBytes()));
    }
    EXPECT_EQ(seen.size(), 6u);
}

// Key colour everywhere but a red disc.
class DiscWnd : public CWnd {
public:
    void OnPaint() override {
        CPaintDC dc(this);
        dc.FillSolidRect(RECT{0, 0, 120, 120}, SKIN_COLOR_KEY);
        DrawEllipse(&dc, RGB(220, 20, 20), RGB(220, 20, 20), RECT{20, 20, 100, 100});
    }
};

TEST(KeyColourWindow, XServerShowsOnlyTheShape) {
    if (QGuiApplication::platformName() != "xcb") {
        GTEST_SKIP() << "needs the X server that scripts/test starts (xvfb-run)";
    }
    DiscWnd w;
    ASSERT_TRUE(w.Create("disc", WS_POPUP, RECT{500, 300, 620, 420}, nullptr));
    ZR_TransparentWindow(&w, SKIN_COLOR_KEY, 0);
    w.ShowWindow(SW_SHOW);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.GetWidget(), 5000));
    PumpFor(300);
    QWidget* wd = w.GetWidget();
    QRect g(wd->mapToGlobal(QPoint(0, 0)), wd->size());
    QImage shot = wd->screen()->grabWindow(0, g.x(), g.y(), g.width(), g.height()).toImage();
    auto at = [&](int x, int y) { return QRgbToColorRef(shot.pixel(x, y)); };
    EXPECT_EQ(at(60, 60), RGB(220, 20, 20));  // inside the disc: the window
    // The cut corners show what lies under the window, never the key colour.
    for (QPoint p : {QPoint(2, 2), QPoint(117, 2), QPoint(2, 117), QPoint(117, 117)}) {
        EXPECT_NE(at(p.x(), p.y()), SKIN_COLOR_KEY) << p.x() << "," << p.y();
    }
}

}  // namespace
