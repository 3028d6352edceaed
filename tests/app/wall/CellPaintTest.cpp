// What a cell paints, on the offscreen platform: the title bar with its level meter, the
// frame of a selected and an unselected cell, the cell number; and the meter runs and title
// texts as plain functions.

#include <gtest/gtest.h>

#include <QImage>
#include <QWidget>

#include "app/NuvroMessages.h"
#include "app/wall/VideoWallTypes.h"
#include "app/wall/WallTestHost.h"
#include "platform/window/QtTestEnvironment.h"

namespace {

const tag_VTDU_INFO kRelay{};

QColor Rgb(int r, int g, int b) { return QColor(r, g, b); }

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

// ---- pixels of a cell -------------------------------------------------------------------

struct PixelCase {
    const char* name;
    bool content;   // a user camera in the cell
    bool selected;
    bool title;     // title bar shown
    LPARAM level;   // the level message's value (16384 = 50, 32768 = 100)
};
void PrintTo(const PixelCase& c, std::ostream* os) { *os << c.name; }

class CellPixelTest : public ::testing::TestWithParam<PixelCase> {
protected:
    void SetUp() override {
        screen = f.AddScreen(1, 2);
        ASSERT_NE(screen, nullptr);
    }
    WallFixture f;
    VideoLayoutManager* screen = nullptr;
};

TEST_P(CellPixelTest, PaintsBarMeterFrameAndNumber) {
    const PixelCase& c = GetParam();
    VideoLayoutWindow* cell = screen->GetCell(0);
    ASSERT_NE(cell, nullptr);
    if (c.content) {
        ASSERT_TRUE(screen->OpenUser(55, 0, 7055, &kRelay, &kRelay, 0, false));
        cell->SetMute(false);
    }
    cell->ShowTitle(c.title);
    cell->SetSelectedFlag(c.selected);
    PumpFor(30);
    // Sent, not posted: the level must still be there when the grab paints.
    cell->SendMessage(WM_AUDIO_LEVEL, 0, c.level);
    const QImage image = cell->GetWidget()->grab().toImage();
    const int w = image.width();
    const int h = image.height();
    ASSERT_GT(w, 200);
    ASSERT_GT(h, 100);
    const DWORD level = c.level >= 32768 ? 100 : (c.level >= 16384 ? 50 : 0);

    // The frame's outer column, below the bar.
    EXPECT_EQ(image.pixelColor(0, h / 2), c.selected ? Rgb(255, 0, 0) : Rgb(192, 192, 192));

    const bool bar = c.content && c.title;
    // The bar's last row, below the text: the meter or the bar's grey.
    const int y = CELL_TITLE_HEIGHT;
    const QColor grey = Rgb(52, 52, 52);
    auto at = [&](int x) { return image.pixelColor(x, y); };
    if (!bar) {
        EXPECT_NE(at(w / 4), grey);
        EXPECT_NE(at(w / 4), Rgb(0, 255, 0));
    } else {
        EXPECT_EQ(at(w / 4), level >= 50 ? Rgb(0, 255, 0) : grey);
        EXPECT_EQ(at(w * 6 / 10), level == 100 ? Rgb(255, 255, 0) : grey);
        EXPECT_EQ(at(w * 80 / 100 + 5), level == 100 ? Rgb(255, 0, 0) : grey);
        EXPECT_EQ(cell->GetAudioLevel(), 0u) << "the painter clears the level it drew";
    }

    if (!c.content) {
        // The cell number sits in the bottom-right corner: cyan, or red when selected. A thin
        // glyph may be all edge, so its pixels are the colour blended with the background:
        // look for the colour's hue, not its exact value.
        auto isNumberColour = [&](const QColor& p) {
            if (c.selected) return p.red() > p.green() + 60 && p.red() > p.blue() + 60;
            return p.green() > p.red() + 60 && p.blue() > p.red() + 60 &&
                   std::abs(p.green() - p.blue()) < 40;
        };
        bool found = false;
        for (int yy = h - 30; yy < h - 10 && !found; ++yy) {
            for (int xx = w - 30; xx < w - 10 && !found; ++xx) found = isNumberColour(image.pixelColor(xx, yy));
        }
        EXPECT_TRUE(found);
    }
}

const PixelCase kPixelCases[] = {
    {"EmptyUnselected", false, false, true, 0},
    {"EmptySelected", false, true, true, 0},
    {"ContentLevelZero", true, false, true, 0},
    {"ContentLevelHalf", true, false, true, 16384},
    {"ContentLevelFull", true, true, true, 32768},
    {"TitleHiddenDrawsNoBar", true, false, false, 32768},
};
INSTANTIATE_TEST_SUITE_P(Cases, CellPixelTest, ::testing::ValuesIn(kPixelCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CellPixelMuteTest, MutedTitleIsYellow) {
    WallFixture f;
    VideoLayoutManager* screen = f.AddScreen(1, 2);
    ASSERT_NE(screen, nullptr);
    VideoLayoutWindow* cell = screen->GetCell(0);
    ASSERT_TRUE(screen->OpenUser(55, 0, 7055, &kRelay, &kRelay, 0, false));
    cell->SetMute(true);
    PumpFor(30);
    const QImage image = cell->GetWidget()->grab().toImage();
    int yellow = 0, white = 0;
    for (int y = 1; y < CELL_TITLE_HEIGHT; ++y) {
        for (int x = 1; x < image.width() / 2; ++x) {
            const QColor p = image.pixelColor(x, y);
            if (p == Rgb(255, 255, 0)) ++yellow;
            if (p == Rgb(255, 255, 255)) ++white;
        }
    }
    EXPECT_GT(yellow, 0);
    EXPECT_EQ(white, 0);
    EXPECT_FALSE(cell->GetTitleText().empty());
}

// An unselected cell's frame is yellow on the meeting screen while in the room, else silver.
TEST(CellPixelMeetingTest, FrameIsYellowOnTheMeetingScreenInTheRoom) {
    WallFixture f;
    VideoLayoutManager* meeting = f.AddScreen(1, 2);
    VideoLayoutManager* other = f.AddScreen(1, 2);
    ASSERT_NE(meeting, nullptr);
    ASSERT_NE(other, nullptr);
    const struct {
        int32_t state;
        VideoLayoutManager* screen;
        QColor frame;
    } cases[] = {
        {2, meeting, Rgb(255, 255, 0)},
        {2, other, Rgb(192, 192, 192)},
        {0, meeting, Rgb(192, 192, 192)},
    };
    for (const auto& c : cases) {
        f.session.meetingState = c.state;
        VideoLayoutWindow* cell = c.screen->GetCell(1);
        ASSERT_NE(cell, nullptr);
        const QImage image = cell->GetWidget()->grab().toImage();
        EXPECT_EQ(image.pixelColor(0, image.height() / 2), c.frame)
            << "state " << c.state << " screen " << c.screen->GetScreenIndex();
    }
}

}  // namespace
