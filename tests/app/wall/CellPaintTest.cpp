// What a cell paints: the title bar with its level meter, the frames, the cell number, the
// title's colour and the logo; and the meter runs and title texts as plain functions. The
// pixel table runs twice: grabbed from the widget on the offscreen platform, and grabbed
// from an X server of the test's own (CELL_PAINT_ON_X, the xcb platform), where the pixels
// are the ones the server holds.

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QWindow>
#include <QWidget>

#include "app/NuvroMessages.h"
#include "app/wall/VideoWallTypes.h"
#include "app/wall/WallTestHost.h"
#include "framework/window/core/HotkeyManager.h"
#include "platform/PathResolver.h"
#include "support/QtTestEnvironment.h"
#ifdef CELL_PAINT_ON_X
#include "app/frame/PrivateXServer.h"
#endif

namespace {

const tag_VTDU_INFO kRelay{};

QColor Rgb(int r, int g, int b) { return QColor(r, g, b); }

#ifndef CELL_PAINT_ON_X
// ---- meter runs -------------------------------------------------------------------------

struct MeterCase {
    const char* name;
    int level;
    int width;
    CellMeterRuns runs;
};
void PrintTo(const MeterCase& c, std::ostream* os) { *os << c.name; }

class MeterRunsTest : public ::testing::TestWithParam<MeterCase> {};

TEST_P(MeterRunsTest, RunsFollowTheLevel) {
    const MeterCase& c = GetParam();
    const CellMeterRuns r = ComputeCellMeterRuns(c.level, c.width);
    EXPECT_EQ(r.greenEnd, c.runs.greenEnd);
    EXPECT_EQ(r.yellowEnd, c.runs.yellowEnd);
    EXPECT_EQ(r.redEnd, c.runs.redEnd);
}

const MeterCase kMeterCases[] = {
    {"Zero", 0, 200, {0, 0, 0}},
    {"HalfIsAllGreen", 50, 200, {100, 100, 100}},
    {"SixtyFiveAddsYellow", 65, 200, {100, 130, 130}},
    {"EightyIsTheLastYellow", 80, 200, {100, 160, 160}},
    {"NinetyAddsRed", 90, 200, {100, 160, 180}},
    {"FullReachesTheEnd", 100, 200, {100, 160, 200}},
    {"IntegerArithmeticOnOddWidth", 65, 201, {100, 130, 130}},
    {"AboveTheScaleIsFull", 250, 200, {100, 160, 200}},
    {"NegativeIsEmpty", -3, 200, {0, 0, 0}},
};
INSTANTIATE_TEST_SUITE_P(Cases, MeterRunsTest, ::testing::ValuesIn(kMeterCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- title texts ------------------------------------------------------------------------

struct TitleCase {
    const char* name;
    CellTitleInput in;
    const char* text;
};
void PrintTo(const TitleCase& c, std::ostream* os) { *os << c.name; }

class TitleTextTest : public ::testing::TestWithParam<TitleCase> {};

TEST_P(TitleTextTest, TextFollowsKindAndRates) {
    EXPECT_EQ(BuildCellTitle(GetParam().in), GetParam().text);
}

const TitleCase kTitleCases[] = {
    {"DeviceBothRates", {1, "cam", 512.4, 64.6, "7:H264,352x288,25fps,G711U", ""}, "cam[512](65)<7:H264,352x288,25fps,G711U>"},
    {"DeviceVideoOnly", {1, "cam", 512, 0, "S", ""}, "cam[512]<S>"},
    {"DeviceAudioOnly", {1, "cam", 0, 64, "S", ""}, "cam(64)<S>"},
    {"DeviceNoDataYet", {1, "cam", 0, 0, "...", ""}, "cam<...>"},
    {"OwnCameraBothRates", {2, "me#2", 300, 32, "S", ""}, "me#2[300](32)<S>"},
    {"UserCameraNeither", {3, "bob#1", 0, 0, "S", ""}, "bob#1<S>"},
    {"MeetingVideoOnly", {5, "room", 100, 0, "S", ""}, "room[100]<S>"},
    {"GatewayAudioOnly", {6, "h323", 0, 8, "S", ""}, "h323(8)<S>"},
    {"StationWithoutCodecSaysG711U", {7, "station", 0, 16, "", ""}, "station(G711U,16)"},
    {"StationWithCodec", {7, "station", 0, 16, "", "G729"}, "station(G729,16)"},
    {"WhiteboardHasNoTitle", {4, "wb", 1, 1, "S", ""}, ""},
};
INSTANTIATE_TEST_SUITE_P(Cases, TitleTextTest, ::testing::ValuesIn(kTitleCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TitleTextBoundTest, LongNamesStayInsideTheTitle) {
    CellTitleInput in{1, std::string(400, 'n'), 1, 1, std::string(400, 's'), ""};
    const std::string text = BuildCellTitle(in);
    EXPECT_EQ(text.size(), 254u);
    EXPECT_EQ(text.substr(0, 10), std::string(10, 'n'));
}

#endif  // CELL_PAINT_ON_X

// ---- pixels of a cell -------------------------------------------------------------------

constexpr int kCellWidth = 200;  // the title bar is as wide as the cell
constexpr int kCellHeight = 160;
const QColor kBackground = Rgb(10, 10, 10);
const QColor kBarGrey = Rgb(52, 52, 52);
const QColor kGreen = Rgb(0, 255, 0);
const QColor kYellow = Rgb(255, 255, 0);
const QColor kRed = Rgb(255, 0, 0);
const QColor kSilver = Rgb(192, 192, 192);
const QColor kMagenta = Rgb(255, 0, 255);

// Text is anti-aliased and a thin glyph may be all edge: its pixels are the colour blended
// with what is under it, so text is told by its hue.
enum Hue { kNoHue, kWhiteHue, kYellowHue, kRedHue, kCyanHue };

Hue HueOf(const QColor& p) {
    const int r = p.red(), g = p.green(), b = p.blue();
    if (r > 150 && g > 150 && b > 150 && std::abs(r - b) < 40 && std::abs(g - b) < 40) return kWhiteHue;
    if (r > g + 60 && r > b + 60) return kRedHue;
    if (r > b + 60 && g > b + 60 && std::abs(r - g) < 40) return kYellowHue;
    if (g > r + 60 && b > r + 60 && std::abs(g - b) < 40) return kCyanHue;
    return kNoHue;
}

int CountHue(const QImage& image, const QRect& area, Hue hue) {
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) n += HueOf(image.pixelColor(x, y)) == hue ? 1 : 0;
    }
    return n;
}

// The cell's pixels. On the xcb platform the cell is painted now (so that a level sent just
// before is still there) and its rectangle read back from the X server; elsewhere the widget
// renders itself into the grab.
QImage GrabCell(VideoLayoutWindow* cell) {
    QWidget* w = cell->GetWidget();
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        return w->grab().toImage().convertToFormat(QImage::Format_RGB32);
    }
    w->repaint();
    QWidget* top = w->window();
    const QPoint at = w->mapTo(top, QPoint(0, 0));
    return top->screen()
        ->grabWindow(top->winId(), at.x(), at.y(), w->width(), w->height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

// The logo as the program reads it.
QImage Logo() { return QImage(QString::fromStdString(ResolvePath("skin\\back.bmp"))).convertToFormat(QImage::Format_RGB32); }

struct PixelCase {
    const char* name;
    // The cell.
    bool content;      // a user camera in the cell
    bool muted;
    bool title;        // title bar shown
    bool selected;
    int screen;        // 0 is the host's meeting screen
    int meetingState;  // 2: in the meeting room
    bool paneCurrent;  // the screen is the hotkey manager's current window
    bool tiled;        // the screens are tiled, so the cell's screen is not the focused one
    LPARAM level;      // the level message's value (32768 = 100)
    // What it shows.
    QColor frame;
    int frameWidth;
    bool bar;
    CellMeterRuns runs;
    Hue titleHue;   // of the title text on the bar (kNoHue: not looked at)
    Hue numberHue;  // of the cell number (kNoHue: not shown, under the surface)
    bool logo;      // the logo centred on the background
};
void PrintTo(const PixelCase& c, std::ostream* os) { *os << c.name; }

// Level values: 65 and 90 on the scale of 100.
constexpr LPARAM kLevel65 = 21300;
constexpr LPARAM kLevel90 = 29492;

const PixelCase kPixelCases[] = {
    // Empty cells: frame, number and logo.
    {"EmptyUnselected", false, false, true, false, 0, 0, false, false, 0, kSilver, 1, false, {}, kNoHue, kCyanHue, true},
    {"EmptySelected", false, false, true, true, 0, 0, false, false, 0, kRed, 2, false, {}, kNoHue, kRedHue, true},
    {"EmptySelectedOnTheCurrentPane", false, false, true, true, 0, 0, true, false, 0, kRed, 4, false, {}, kNoHue, kRedHue, true},
    {"CurrentPaneNotFocusedKeepsTwoPixels", false, false, true, true, 0, 0, true, true, 0, kRed, 2, false, {}, kNoHue, kRedHue, true},
    {"MeetingScreenInTheRoomIsYellow", false, false, true, false, 0, 2, false, false, 0, kYellow, 1, false, {}, kNoHue, kCyanHue, true},
    {"OtherScreenInTheRoomIsSilver", false, false, true, false, 1, 2, false, false, 0, kSilver, 1, false, {}, kNoHue, kCyanHue, true},
    {"MeetingScreenOutsideTheRoomIsSilver", false, false, true, false, 0, 0, false, false, 0, kSilver, 1, false, {}, kNoHue, kCyanHue, true},
    // Cells with content: the bar, its meter and the title's colour.
    {"LevelZeroShowsTheGreyBar", true, false, true, false, 0, 0, false, false, 0, kSilver, 1, true, {0, 0, 0}, kWhiteHue, kNoHue, false},
    {"LevelHalfIsAllGreen", true, false, true, false, 0, 0, false, false, 16384, kSilver, 1, true, {100, 100, 100}, kNoHue, kNoHue, false},
    {"Level65AddsYellow", true, false, true, false, 0, 0, false, false, kLevel65, kSilver, 1, true, {100, 130, 130}, kNoHue, kNoHue, false},
    {"Level90AddsRed", true, false, true, false, 0, 0, false, false, kLevel90, kSilver, 1, true, {100, 160, 180}, kNoHue, kNoHue, false},
    {"FullLevelSelected", true, false, true, true, 0, 0, false, false, 32768, kRed, 2, true, {100, 160, 200}, kNoHue, kNoHue, false},
    {"FullLevelOnTheCurrentPane", true, false, true, true, 0, 0, true, false, 32768, kRed, 4, true, {100, 160, 200}, kNoHue, kNoHue, false},
    {"MutedTitleIsYellowAndIgnoresLevels", true, true, true, false, 0, 0, false, false, kLevel90, kSilver, 1, true, {0, 0, 0}, kYellowHue, kNoHue, false},
    {"TitleHiddenDrawsNoBar", true, false, false, false, 0, 0, false, false, 32768, kSilver, 1, false, {}, kNoHue, kNoHue, false},
};

class CellPixelTest : public ::testing::TestWithParam<PixelCase> {
protected:
    void SetUp() override {
#ifdef CELL_PAINT_ON_X
        ASSERT_TRUE(frametest::PrivateXServerRunning()) << "no Xvfb";
#endif
        g_pHotkeyManager = &keys;
        f = std::make_unique<WallFixture>();
        // Two screens of one cell side by side, each cell kCellWidth x kCellHeight.
        for (int i = 0; i < 2; ++i) {
            VideoLayoutManager* s = f->AddScreen(1, 1);
            ASSERT_NE(s, nullptr);
            s->SetPosition(i * (kCellWidth + 20), 0, kCellWidth, kCellHeight, SWP_NOZORDER | SWP_SHOWWINDOW);
            s->Relayout();
        }
        ASSERT_TRUE(PumpUntil([this] {
            const QWindow* w = f->main.GetWidget()->windowHandle();
            return w && w->isExposed();
        }, 10000));
    }
    void TearDown() override {
        f.reset();
        g_pHotkeyManager = nullptr;
    }
    CHotkeyManager keys;
    std::unique_ptr<WallFixture> f;
};

TEST_P(CellPixelTest, PaintsFrameBarNumberAndLogo) {
    const PixelCase& c = GetParam();
    VideoLayoutManager* screen = f->screens[c.screen].get();
    VideoLayoutWindow* cell = screen->GetCell(0);
    ASSERT_NE(cell, nullptr);
    if (c.paneCurrent) keys.ActivateSlot(HOTKEY_SLOT_SCREEN0 + c.screen, 0);
    ASSERT_EQ(keys.GetCurrentWindow() == screen, c.paneCurrent);
    f->host.showInOneScreen = c.tiled ? 1 : 0;
    f->session.meetingState = c.meetingState;
    if (c.content) {
        ASSERT_TRUE(screen->OpenUser(55, 0, 7055, &kRelay, &kRelay, 0, false));
        cell->SetMute(c.muted);
    }
    cell->ShowTitle(c.title);
    cell->SetSelectedFlag(c.selected);
    // The volume slider sits over the bar's right 80 pixels: out of the way of the meter.
    cell->GetVolumeSlider()->ShowWindow(SW_HIDE);
    PumpFor(30);
    // Sent, not posted: the level is there when the grab paints.
    cell->SendMessage(WM_AUDIO_LEVEL, 0, c.level);
    const QImage image = GrabCell(cell);
    ASSERT_EQ(image.width(), kCellWidth);
    ASSERT_EQ(image.height(), kCellHeight);
    const int w = kCellWidth;
    const int h = kCellHeight;
    const int fw = c.frameWidth;
    if (c.bar) {
        EXPECT_EQ(cell->GetAudioLevel(), 0u) << "the painter clears the level it drew";
    }

    // The frame: fw pixels of its colour inside the client rectangle on every side, then
    // something else. Below the bar an empty cell shows it whole; a cell with content has its
    // surface from the second pixel on, so the frame's inner edge shows in the bar's rows.
    const int y = c.content ? CELL_TITLE_HEIGHT / 2 : h / 2;
    auto meterAt = [&](int x) {
        return x < c.runs.greenEnd ? kGreen : x < c.runs.yellowEnd ? kYellow : x < c.runs.redEnd ? kRed : kBarGrey;
    };
    for (int i = 0; i < fw; ++i) {
        EXPECT_EQ(image.pixelColor(i, y), c.frame) << "left " << i;
        EXPECT_EQ(image.pixelColor(w - 1 - i, y), c.frame) << "right " << i;
        EXPECT_EQ(image.pixelColor(w / 3, i), c.frame) << "top " << i;
        // The surface covers the rows above the last one.
        if (!c.content || i == 0) {
            EXPECT_EQ(image.pixelColor(w / 3, h - 1 - i), c.frame) << "bottom " << i;
        }
    }
    if (!c.content || c.bar) {
        EXPECT_NE(image.pixelColor(fw, y), c.frame) << "left edge ends";
        // A full meter ends in red under a red frame: nothing to tell apart there.
        if (!c.bar || meterAt(w - 1 - fw) != c.frame) {
            EXPECT_NE(image.pixelColor(w - 1 - fw, y), c.frame) << "right edge ends";
        }
    }
    if (!c.content) {
        EXPECT_NE(image.pixelColor(w / 3, fw), c.frame) << "top edge ends";
        EXPECT_NE(image.pixelColor(w / 3, h - 1 - fw), c.frame) << "bottom edge ends";
    }

    // The bar's last row, below the text: the meter's runs on the bar's grey, inside the frame.
    if (c.bar) {
        for (int x = fw; x < w - fw; ++x) {
            ASSERT_EQ(image.pixelColor(x, CELL_TITLE_HEIGHT), meterAt(x)) << "x " << x;
        }
    } else {
        // No bar: nothing grey or green at the bar's place.
        const QColor p = image.pixelColor(w / 4, CELL_TITLE_HEIGHT);
        EXPECT_NE(p, kBarGrey);
        EXPECT_NE(p, kGreen);
    }

    // The title text's colour: white, yellow when muted, and only that one.
    if (c.titleHue != kNoHue) {
        const QRect text(fw + 1, 1, w - 2 * fw - 2, CELL_TITLE_HEIGHT - 1);
        const Hue other = c.titleHue == kWhiteHue ? kYellowHue : kWhiteHue;
        EXPECT_GT(CountHue(image, text, c.titleHue), 0);
        EXPECT_EQ(CountHue(image, text, other), 0);
        EXPECT_FALSE(cell->GetTitleText().empty());
    }

    // The cell number in the bottom-right corner (drawn at 30 pixels from both edges).
    if (c.numberHue != kNoHue) {
        const QRect corner(w - 30, h - 30, 26, 26);
        EXPECT_GT(CountHue(image, corner, c.numberHue), 0);
        const Hue other = c.numberHue == kCyanHue ? kRedHue : kCyanHue;
        EXPECT_EQ(CountHue(image, corner, other), 0);
    }

    // The logo centred, its magenta transparent: the background where the logo is magenta,
    // the logo's own pixel everywhere else, and no magenta anywhere in the cell.
    if (c.logo) {
        const QImage logo = Logo();
        ASSERT_FALSE(logo.isNull()) << "skin/back.bmp";
        const int x0 = (w - logo.width()) / 2;
        const int y0 = (h - logo.height()) / 2;
        int own = 0, keyed = 0, wrong = 0;
        for (int ly = 0; ly < logo.height(); ++ly) {
            for (int lx = 0; lx < logo.width(); ++lx) {
                const QColor l = logo.pixelColor(lx, ly);
                const QColor p = image.pixelColor(x0 + lx, y0 + ly);
                if (l == kMagenta) {
                    ++keyed;
                    wrong += p != kBackground;
                } else {
                    ++own;
                    wrong += p != l;
                }
            }
        }
        EXPECT_GT(own, 100) << "the logo has a picture";
        EXPECT_GT(keyed, 100) << "the logo has a magenta key";
        EXPECT_EQ(wrong, 0);
    }
    int magenta = 0;
    for (int yy = 0; yy < h; ++yy) {
        for (int xx = 0; xx < w; ++xx) magenta += image.pixelColor(xx, yy) == kMagenta;
    }
    EXPECT_EQ(magenta, 0);
}

#ifdef CELL_PAINT_ON_X
INSTANTIATE_TEST_SUITE_P(X11, CellPixelTest, ::testing::ValuesIn(kPixelCases),
                         [](const auto& info) { return std::string(info.param.name); });
#else
INSTANTIATE_TEST_SUITE_P(Offscreen, CellPixelTest, ::testing::ValuesIn(kPixelCases),
                         [](const auto& info) { return std::string(info.param.name); });
#endif

}  // namespace
