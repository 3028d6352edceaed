/*
 * Checks how a skinned dialog composes its background and window region, draws its title and close
 * button, counts down, reports tabs and moves when dragged. Each test writes its skin images
 * through SkinFixture, creates a TestSkinDialog from one of two registered templates, then reads
 * pixels or sends mouse events to its Qt widget. The dialog subclass records the virtual calls it
 * receives. The skin must be on disk and the public settings made before Create or DoModal, except
 * where a test changes them on purpose to see the next paint.
 */
#include "framework/window/CQZDialog.h"

#include <gtest/gtest.h>

#include <QTest>
#include <QWidget>
#include <vector>

#include "framework/window/TestRoots.h"
#include "framework/window/core/HotkeyManager.h"
#include "platform/window/DialogTemplate.h"
#include "platform/window/QtConvert.h"

namespace {

constexpr UINT kSkinTemplate = 61001;
constexpr UINT kSmallTemplate = 61002;
// COLORREF holds blue in the high byte, so this is red 255, green 255, blue 217; no fixture pixel
// has that blue.
constexpr COLORREF kFace = 0xD9FFFF;

void Template200(DialogTemplate& t) {
    t.width = 200;
    t.height = 150;
    t.style = WS_POPUP | WS_VISIBLE;
}
void Template97(DialogTemplate& t) {
    t.width = 97;
    t.height = 64;
    t.style = WS_POPUP | WS_VISIBLE;
}
const DialogTemplateRegistrar kReg1(kSkinTemplate, Template200);
const DialogTemplateRegistrar kReg2(kSmallTemplate, Template97);

// The skin fixture: each pixel names its own place (blue 7), with colour-key pixels at the
// four corners and one in the top edge tile, which repeats outside the corner squares.
COLORREF SkinPixel(int x, int y) { return RGB(static_cast<BYTE>(x), static_cast<BYTE>(y), 7); }
QImage MakeSkin() {
    // At 120 by 80 each coordinate fits in a colour byte, so a colour read back from the dialog
    // gives the exact skin pixel it came from.
    QImage img(120, 80, QImage::Format_RGB32);
    for (int y = 0; y < 80; ++y) {
        for (int x = 0; x < 120; ++x) {
            img.setPixel(x, y, ColorRefToQRgb(SkinPixel(x, y)));
        }
    }
    for (QPoint p : {QPoint(0, 0), QPoint(1, 0), QPoint(0, 1), QPoint(119, 0), QPoint(0, 79),
                     QPoint(119, 79), QPoint(40, 5)}) {
        // This is a QRgb (alpha, red, green, blue), not a COLORREF; magenta reads the same in both
        // byte orders of the colour part.
        img.setPixel(p, 0xFFFF00FF);
    }
    return img;
}
QImage Solid(int w, int h, QRgb c) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(c);
    return img;
}

class SkinFixture : public ::testing::Test {
protected:
    void SetUp() override {
        UseTestRoots();
        ASSERT_TRUE(WriteAssetBmp("skin\\kwo\\black\\msgbox_bk.bmp", MakeSkin()));
        for (const char* n : {"skin\\kwo\\black\\close_title1.bmp", "skin\\kwo\\black\\close_title2.bmp",
                              "skin\\kwo\\black\\close_title3.bmp"}) {
            // All three button images share one colour, so pixel counts do not depend on which of
            // them is drawn.
            ASSERT_TRUE(WriteAssetBmp(n, Solid(20, 18, 0xFF204060)));
        }
        g_pHotkeyManager = &m_manager;
    }
    // Runs before m_manager is destroyed with the fixture, so the global pointer never outlasts
    // its target.
    void TearDown() override { g_pHotkeyManager = nullptr; }

    CHotkeyManager m_manager;
};

class TestSkinDialog : public CQZDialog {
public:
    explicit TestSkinDialog(UINT templateId) : CQZDialog(templateId, nullptr) {
        m_clrBackground = kFace;
        m_strTitle = "Title";
    }
    void OnCloseButton() override { ++closeClicks; }
    void DrawCountdown() override {
        // Stored before the base class draws, so the list holds the value as it stood on entry.
        shown.push_back(m_nCountdown);
        CQZDialog::DrawCountdown();
    }
    void OnTabClick(int index) override { tabClicks.push_back(index); }
    int closeClicks = 0;
    std::vector<int> shown;
    std::vector<int> tabClicks;
};

struct Sample {
    // A position in the client area and the skin pixel expected there.
    int x, y, srcX, srcY;  // src -1: the face colour
};

TEST_F(SkinFixture, ComposesSkinForTwoClientSizes) {
    struct Case {
        UINT templateId;
        std::vector<Sample> samples;
    };
    const Case cases[] = {
        {kSkinTemplate,
         {{30, 30, 30, 30}, {65, 10, 34, 10}, {150, 0, 70, 0}, {199, 30, 119, 30},
          {1, 70, 1, 39}, {2, 40, -1, -1}, {199, 100, 119, 38}, {28, 149, 28, 79},
          {60, 140, 31, 70}, {171, 121, 91, 51}, {100, 75, -1, -1}}},
        {kSmallTemplate,
         {{46, 1, 46, 1}, {47, 1, 70, 1}, {0, 33, 0, 33}, {0, 35, 0, 51}, {67, 40, 38, 56},
          {68, 40, 91, 56}, {50, 33, -1, -1}}},
    };
    // The right and bottom parts keep their distance from the far edges. At 200 by 150 the offsets
    // are 200-120=80 and 150-80=70, so (171,121) must read skin pixel (91,51). Between the corners
    // the edges repeat: x 65 in the top edge reads column 34, one repeat of 31 back. At 97 by 64
    // the offsets are -23 and -16, so (68,40) reads (91,56).
    for (const Case& c : cases) {
        TestSkinDialog dlg(c.templateId);
        ASSERT_TRUE(dlg.Create(c.templateId, nullptr));
        const CBitmap& bg = dlg.GetBackgroundBitmap();
        ASSERT_FALSE(bg.IsNull());
        for (const Sample& s : c.samples) {
            // No sample may map to a colour-key pixel, because the expected colour comes from
            // SkinPixel, which knows nothing of the magenta ones.
            COLORREF want = s.srcX < 0 ? kFace : SkinPixel(s.srcX, s.srcY);
            EXPECT_EQ(bg.GetPixel(s.x, s.y), want)
                << "template " << c.templateId << " at " << s.x << "," << s.y;
        }
        dlg.DestroyWindow();
    }
}

TEST_F(SkinFixture, RegionLeavesOutExactlyTheCornerKeyPixels) {
    TestSkinDialog dlg(kSkinTemplate);
    ASSERT_TRUE(dlg.Create(kSkinTemplate, nullptr));
    QRegion mask = dlg.GetWidget()->mask();
    ASSERT_FALSE(mask.isEmpty());
    // The skin's key pixels seen at the dialog's size: (119,0) moves by 80 to (199,0), (0,79) by
    // 70 to (0,149), and (119,79) by both to (199,149).
    const QPoint holes[] = {{0, 0}, {1, 0}, {0, 1}, {199, 0}, {0, 149}, {199, 149}};
    for (QPoint p : holes) {
        EXPECT_FALSE(mask.contains(p)) << p.x() << "," << p.y();
    }
    // The tile's key pixel outside the corner squares stays, as does everything else.
    for (QPoint p : {QPoint(40, 5), QPoint(71, 5), QPoint(2, 0), QPoint(198, 0), QPoint(100, 75)}) {
        EXPECT_TRUE(mask.contains(p)) << p.x() << "," << p.y();
    }
    long area = 0;
    // The rectangles of a QRegion do not overlap, so their areas add up to the exact pixel count:
    // 30000 less 6 holes is 29994. That catches a stray hole the sampled points would miss.
    for (const QRect& r : mask) {
        area += static_cast<long>(r.width()) * r.height();
    }
    EXPECT_EQ(area, 200L * 150L - 6);
    dlg.DestroyWindow();
}

TEST_F(SkinFixture, MissingSkinPaintsPlainFaceWithRectangularRegion) {
    TestSkinDialog dlg(kSkinTemplate);
    dlg.m_strSkinFile = "skin\\kwo\\black\\no_such_skin.bmp";
    // Without a title no text can cover the sampled points in the top rows.
    dlg.m_strTitle.clear();
    ASSERT_TRUE(dlg.Create(kSkinTemplate, nullptr));
    EXPECT_TRUE(dlg.GetBackgroundBitmap().IsNull());
    // An empty QWidget mask means none is set, so the window keeps its full rectangle.
    EXPECT_TRUE(dlg.GetWidget()->mask().isEmpty());
    QImage face = dlg.GetWidget()->grab().toImage();
    for (QPoint p : {QPoint(0, 0), QPoint(100, 75), QPoint(199, 149), QPoint(10, 140)}) {
        EXPECT_EQ(QRgbToColorRef(face.pixel(p)), kFace) << p.x() << "," << p.y();
    }
    dlg.DestroyWindow();
}

// Counts pure red pixels in the title band.
int RedTitlePixels(QWidget* w) {
    QImage img = w->grab().toImage();
    int n = 0;
    for (int y = 0; y < 31; ++y) {
        // Leaves out the rightmost 50 columns, which CloseButtonPixels counts instead. Only exact
        // red counts, so blended glyph edges are ignored.
        for (int x = 0; x < img.width() - 50; ++x) {
            n += QRgbToColorRef(img.pixel(x, y)) == RGB(255, 0, 0) ? 1 : 0;
        }
    }
    return n;
}

TEST_F(SkinFixture, TitleIsRedWhileThePaneIsCurrent) {
    TestSkinDialog dlg(kSkinTemplate);
    // Wide letters give plenty of solid strokes, well above the threshold of 20 whatever the font.
    dlg.m_strTitle = "WWWWWWWW";
    ASSERT_TRUE(dlg.Create(kSkinTemplate, nullptr));
    ASSERT_TRUE(m_manager.RegisterWindow(HOTKEY_SLOT_ANY, &dlg));
    EXPECT_EQ(RedTitlePixels(dlg.GetWidget()), 0);
    // Being registered is not enough for a red title: the count is still 0 until the manager makes
    // this dialog the current one, and falls back to 0 once it is unregistered.
    m_manager.ActivateWindow(&dlg);
    EXPECT_GT(RedTitlePixels(dlg.GetWidget()), 20);
    m_manager.UnregisterWindow(&dlg);
    EXPECT_EQ(RedTitlePixels(dlg.GetWidget()), 0);
    dlg.DestroyWindow();
}

TEST_F(SkinFixture, CloseButtonClickCallsOnCloseButton) {
    TestSkinDialog dlg(kSkinTemplate);
    ASSERT_TRUE(dlg.Create(kSkinTemplate, nullptr));
    QWidget* w = dlg.GetWidget();
    // Five pixels inside the button, whose left edge lies 44 from the right side and whose top is
    // at 2: (161,7) at this width.
    QPoint onButton(200 - 44 + 5, 2 + 5);
    QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, onButton);
    // Lets messages posted by the click arrive before the counter is read.
    PumpFor(50);
    EXPECT_EQ(dlg.closeClicks, 1);
    // Without the title the button is neither drawn nor clickable.
    dlg.m_bShowTitle = 0;
    QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, onButton);
    PumpFor(50);
    EXPECT_EQ(dlg.closeClicks, 1);
    dlg.DestroyWindow();
}

// Pixels of the close button's fixture colour.
int CloseButtonPixels(QWidget* w) {
    QImage img = w->grab().toImage();
    int n = 0;
    for (int y = 0; y < 31; ++y) {
        for (int x = img.width() - 50; x < img.width(); ++x) {
            // The comparison includes the alpha byte, which is 0xFF for an opaque pixel.
            n += img.pixel(x, y) == 0xFF204060 ? 1 : 0;
        }
    }
    return n;
}

TEST_F(SkinFixture, EmptyTitleKeepsCloseButtonHiddenTitleDropsBoth) {
    TestSkinDialog dlg(kSkinTemplate);
    dlg.m_strTitle.clear();
    ASSERT_TRUE(dlg.Create(kSkinTemplate, nullptr));
    ASSERT_TRUE(m_manager.RegisterWindow(HOTKEY_SLOT_ANY, &dlg));
    // Made current first, since the title would then be red if it were drawn; zero red pixels
    // therefore means no text rather than an inactive colour.
    m_manager.ActivateWindow(&dlg);
    EXPECT_EQ(RedTitlePixels(dlg.GetWidget()), 0);
    // The whole 20 by 18 image must be visible, 360 pixels. It spans x 156 to 175, inside the 50
    // columns counted from x 150.
    EXPECT_EQ(CloseButtonPixels(dlg.GetWidget()), 20 * 18);
    dlg.m_strTitle = "WWWWWWWW";
    // Takes effect without recreating the dialog, because each grab renders the widget again.
    dlg.m_bShowTitle = 0;
    EXPECT_EQ(RedTitlePixels(dlg.GetWidget()), 0);
    EXPECT_EQ(CloseButtonPixels(dlg.GetWidget()), 0);
    dlg.DestroyWindow();
}

TEST_F(SkinFixture, ModalCountdownShowsEachValueThenCancels) {
    TestSkinDialog dlg(kSkinTemplate);
    dlg.m_nCountdown = 2;
    // Shortens the tick so the full countdown takes some tens of milliseconds; it must be set
    // before DoModal starts counting.
    dlg.m_timing.countdownTickMs = 20;
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    // The start value and 0 are both drawn, so a countdown of 2 gives three draws before the
    // dialog cancels.
    EXPECT_EQ(dlg.shown, (std::vector<int>{2, 1, 0}));
}

TEST_F(SkinFixture, ModelessDialogNeverCountsDown) {
    TestSkinDialog dlg(kSkinTemplate);
    dlg.m_nCountdown = 1;
    dlg.m_timing.countdownTickMs = 10;
    ASSERT_TRUE(dlg.Create(kSkinTemplate, nullptr));
    // Long enough for about ten ticks of 10 ms, so a running countdown of 1 would have ended and
    // closed the dialog by now.
    PumpFor(100);
    EXPECT_TRUE(dlg.shown.empty());
    EXPECT_NE(dlg.GetSafeHwnd(), 0u);
    dlg.DestroyWindow();
}

TEST_F(SkinFixture, TabPressedAndReleasedOutsideStillReportsTheTab) {
    TestSkinDialog dlg(kSkinTemplate);
    dlg.m_rcTabs[0] = RECT{10, 40, 60, 60};
    dlg.m_rcTabs[1] = RECT{70, 40, 120, 60};
    dlg.m_nTabCount = 2;
    ASSERT_TRUE(dlg.Create(kSkinTemplate, nullptr));
    QWidget* w = dlg.GetWidget();
    QTest::mousePress(w, Qt::LeftButton, Qt::NoModifier, QPoint(80, 50));
    EXPECT_EQ(dlg.GetPressedTab(), 1);
    // The release at (150,120) lies outside both tabs, so the index reported must be the one
    // remembered from the press at (80,50).
    QTest::mouseRelease(w, Qt::LeftButton, Qt::NoModifier, QPoint(150, 120));
    PumpFor(20);
    EXPECT_EQ(dlg.tabClicks, std::vector<int>{1});
    EXPECT_EQ(dlg.GetPressedTab(), -1);
    dlg.DestroyWindow();
}

TEST_F(SkinFixture, FaceDragMovesTheWindow) {
    TestSkinDialog dlg(kSkinTemplate);
    dlg.m_rcTabs[0] = RECT{10, 40, 60, 60};
    dlg.m_nTabCount = 1;
    ASSERT_TRUE(dlg.Create(kSkinTemplate, nullptr));
    dlg.MoveWindow(100, 100, 200, 150);
    PumpFor(20);
    QWidget* w = dlg.GetWidget();
    RECT before;
    dlg.GetWindowRect(&before);
    // Starts at (100,100), below the only tab, so the press falls on the plain face and begins a
    // drag.
    QTest::mousePress(w, Qt::LeftButton, Qt::NoModifier, QPoint(100, 100));
    PumpFor(20);
    // Built by hand to state the buttons exactly: a move changes no button (the first argument),
    // while the left one is held (the second). From (100,100) to (130,120) the window must travel
    // 30 right and 20 down.
    QMouseEvent move(QEvent::MouseMove, QPointF(130, 120), w->mapToGlobal(QPointF(130, 120)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &move);
    PumpFor(20);
    // Once the window has moved by (30,20), the same screen point is (100,100) again in its own
    // coordinates.
    QTest::mouseRelease(w, Qt::LeftButton, Qt::NoModifier, QPoint(100, 100));
    RECT after;
    dlg.GetWindowRect(&after);
    EXPECT_EQ(after.left - before.left, 30);
    EXPECT_EQ(after.top - before.top, 20);
    EXPECT_TRUE(dlg.tabClicks.empty());
    // A hover without the button held moves nothing.
    QMouseEvent hover(QEvent::MouseMove, QPointF(10, 10), w->mapToGlobal(QPointF(10, 10)),
                      Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w, &hover);
    RECT still;
    dlg.GetWindowRect(&still);
    EXPECT_EQ(still.left, after.left);
    dlg.DestroyWindow();
}

}  // namespace
