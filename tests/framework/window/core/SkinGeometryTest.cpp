/*
 * Checks skin geometry functions that return plans and numbers, so no drawing surface is needed.
 * Compose carries out a blit plan on a plain pixel array, using a skin in which each pixel encodes
 * its own coordinates, and the table then asks which skin pixel ended up at chosen places. The
 * other tests call the hole finder, the title measurements and the countdown step directly and
 * compare their results.
 */
#include "framework/window/core/SkinGeometry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

constexpr COLORREF kBackground = 0xC8C8C8;

// The skin fixture: every pixel names its own position, so a sample of the composed picture
// tells which skin pixel was copied there.
COLORREF SkinPixel(int x, int y) { return RGB(static_cast<BYTE>(x), static_cast<BYTE>(y), 7); }

std::vector<COLORREF> Compose(int W, int H, int BW, int BH) {
    std::vector<COLORREF> out(static_cast<size_t>(W) * H, kBackground);
    for (const tag_SKIN_BLIT& b : SkinComposePlan(W, H, BW, BH, tag_SKIN_METRICS{})) {
        for (int y = 0; y < b.height; ++y) {
            for (int x = 0; x < b.width; ++x) {
                int dx = b.dstX + x, dy = b.dstY + y, sx = b.srcX + x, sy = b.srcY + y;
                // Pixels outside the picture or the skin are dropped, as in drawing clipped to a
                // surface, so a plan may let a tile overhang.
                if (dx < 0 || dy < 0 || dx >= W || dy >= H || sx < 0 || sy < 0 || sx >= BW ||
                    sy >= BH) {
                    continue;
                }
                out[static_cast<size_t>(dy) * W + dx] = SkinPixel(sx, sy);
            }
        }
    }
    return out;
}

struct Sample {
    int x, y;
    int srcX, srcY;  // -1: the background colour
};

struct ComposeCase {
    const char* name;
    int W, H;
    std::vector<Sample> samples;
};

class SkinComposeTest : public ::testing::TestWithParam<ComposeCase> {};

TEST_P(SkinComposeTest, CornersEdgesAndTilesComeFromTheirSkinPlaces) {
    const ComposeCase& c = GetParam();
    // A 120 by 80 skin keeps both coordinates within a byte, so no two skin pixels share a colour,
    // and their blue of 7 sets them apart from the background's 0xC8.
    std::vector<COLORREF> pic = Compose(c.W, c.H, 120, 80);
    for (const Sample& s : c.samples) {
        COLORREF want = s.srcX < 0 ? kBackground : SkinPixel(s.srcX, s.srcY);
        EXPECT_EQ(pic[static_cast<size_t>(s.y) * c.W + s.x], want) << "at " << s.x << "," << s.y;
    }
}

// At width 200 the top strip repeats 31 skin columns starting at 31: x = 149 lies 118 = 3 * 31 +
// 25 past the left corner and so comes from 31 + 25 = 56. The right corner is 50 wide, so x = 150
// comes from 120 - 50 = 70.
const ComposeCase kComposeCases[] = {
    {"Client200x150", 200, 150,
     {{0, 0, 0, 0},       {30, 30, 30, 30},    {31, 0, 31, 0},     {65, 10, 34, 10},
      {149, 0, 56, 0},    {150, 0, 70, 0},     {199, 30, 119, 30}, {1, 40, 1, 40},
      {1, 70, 1, 39},     {0, 120, 0, 58},     {2, 40, -1, -1},    {199, 100, 119, 38},
      {197, 100, -1, -1}, {0, 121, 0, 51},     {28, 149, 28, 79},  {29, 121, 29, 51},
      {60, 140, 31, 70},  {171, 121, 91, 51},  {199, 149, 119, 79}, {100, 75, -1, -1}}},
    {"Client97x64", 97, 64,
     {{46, 0, 46, 0},   {47, 0, 70, 0},    {96, 30, 119, 30}, {0, 33, 0, 33},
      {0, 35, 0, 51},   {0, 63, 0, 79},    {67, 40, 38, 56},  {68, 40, 91, 56},
      {96, 63, 119, 79}, {50, 33, -1, -1}, {96, 33, 119, 33}}},
};

INSTANTIATE_TEST_SUITE_P(Skin, SkinComposeTest, ::testing::ValuesIn(kComposeCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SkinCompose, NothingWithoutAreaOrBands) {
    EXPECT_TRUE(SkinComposePlan(0, 100, 120, 80, tag_SKIN_METRICS{}).empty());
    EXPECT_TRUE(SkinComposePlan(100, 100, 0, 80, tag_SKIN_METRICS{}).empty());
    tag_SKIN_METRICS zeroBand;
    zeroBand.topBand = 0;  // would tile forever
    EXPECT_TRUE(SkinComposePlan(100, 100, 120, 80, zeroBand).empty());
}

TEST(SkinRegion, HolesAreExactlyTheKeyPixelsOfTheCornerSquares) {
    const int W = 100, H = 60;
    std::vector<POINT> key = {
        {0, 0},   {29, 29}, {70, 0}, {99, 29},   // top squares, at their inner edges
        {0, 40},  {19, 59}, {80, 59}, {99, 40},  // bottom squares
        {30, 0},  {69, 5},  {50, 30},            // outside every square
        {0, 30},  {0, 39},  {20, 59}, {79, 50},  // just outside the squares
    };
    // The top squares are 30 pixels wide and the bottom ones 20, so in 100 by 60 the right ones
    // start at x = 70 and x = 80. The pixel at (1, 1) has another colour inside a square and must
    // not count.
    auto pixel = [&](int x, int y) {
        for (const POINT& p : key) {
            if (p.x == x && p.y == y) {
                return SKIN_KEY_COLOR;
            }
        }
        return (x == 1 && y == 1) ? COLORREF(0xFF00FE) : COLORREF(0x123456);
    };
    std::vector<POINT> holes = SkinRegionHoles(W, H, pixel);
    std::vector<std::pair<int, int>> got;
    for (const POINT& p : holes) {
        got.push_back({p.x, p.y});
    }
    // Sorting makes the order of the holes irrelevant, while a pixel reported twice would still
    // fail the comparison.
    std::sort(got.begin(), got.end());
    std::vector<std::pair<int, int>> want = {{0, 0},  {0, 40}, {19, 59}, {29, 29},
                                             {70, 0}, {80, 59}, {99, 29}, {99, 40}};
    EXPECT_EQ(got, want);
}

TEST(SkinRegion, SmallPictureCountsOverlappingSquaresOnce) {
    // 25 by 18 is smaller than any of the squares, so all four overlap; each of the 450 pixels
    // must still be listed once.
    std::vector<POINT> holes =
        SkinRegionHoles(25, 18, [](int, int) { return SKIN_KEY_COLOR; });
    EXPECT_EQ(holes.size(), 25u * 18u);
    EXPECT_TRUE(SkinRegionHoles(0, 0, [](int, int) { return SKIN_KEY_COLOR; }).empty());
}

TEST(SkinTitle, LogoScaledToTwentySixHigh) {
    // The width is scaled by 26 / height and the title starts 7 further right: 100 * 26 / 13 =
    // 200, then 207. With no logo it starts at 4.
    EXPECT_EQ(SkinLogoWidth(52, 52), 26);
    EXPECT_EQ(SkinTitleLeft(52, 52), 33);
    EXPECT_EQ(SkinTitleLeft(100, 13), 207);
    EXPECT_EQ(SkinTitleLeft(0, 0), 4);
}

TEST(SkinCountdown, ShowsEveryValueDownToZeroThenCancels) {
    struct Row {
        int start;
        int ticksToCancel;
    };
    for (Row r : {Row{2, 3}, Row{15, 16}, Row{0, 1}}) {
        // SkinCountdownTick changes this variable through a reference. From 2 it shows 2, 1, 0 and
        // cancels with the 0, thus three ticks; the limit of 100 ends the loop if no cancel comes.
        int countdown = r.start;
        std::vector<int> shown;
        int ticks = 0;
        bool cancelled = false;
        while (!cancelled && ticks < 100) {
            tag_SKIN_COUNTDOWN_TICK t = SkinCountdownTick(countdown);
            shown.push_back(t.shown);
            cancelled = t.cancel;
            ++ticks;
        }
        EXPECT_EQ(ticks, r.ticksToCancel) << r.start;
        for (int i = 0; i < ticks; ++i) {
            EXPECT_EQ(shown[i], r.start - i);
        }
    }
}

}  // namespace
