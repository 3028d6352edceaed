// The main window's geometry as one table: client sizes, the panels shown or not, full
// screen.
#include <gtest/gtest.h>

#include "app/layers/MainGeometry.h"

namespace {

// One row holds a window state and the rectangles expected for it, each as left, top, right,
// bottom. The text in what becomes part of the test's name, so it must be unique and use only
// letters, digits and underscores.
struct GeometryCase {
    const char* what;
    tag_MAIN_GEOMETRY_STATE state;
    RECT area;
    RECT tree;
    RECT ptz;
};

// Client width, height, full screen, tree, bar, PTZ height.
const GeometryCase kCases[] = {
    {"everything_shown", {1920, 1080, false, true, true, 0},
     {268, 70, 1911, 1015}, {8, 70, 268, 1015}, {0, 0, 0, 0}},
    {"no_tree", {1920, 1080, false, false, true, 0},
     {9, 70, 1911, 1015}, {8, 70, 268, 1015}, {0, 0, 0, 0}},
    {"no_bar", {1920, 1080, false, true, false, 0},
     {268, 70, 1911, 1075}, {8, 70, 268, 1074}, {0, 0, 0, 0}},
    {"no_tree_no_bar", {1920, 1080, false, false, false, 0},
     {9, 70, 1911, 1075}, {8, 70, 268, 1015}, {0, 0, 0, 0}},
    {"ptz_bar_open", {1920, 1080, false, true, true, 35},
     {268, 70, 1911, 980}, {8, 70, 268, 1015}, {268, 980, 1911, 1015}},
    {"small_client", {800, 600, false, true, true, 0},
     {268, 70, 791, 535}, {8, 70, 268, 535}, {0, 0, 0, 0}},
    {"full_screen", {1920, 1080, true, true, true, 35},
     {0, 0, 1920, 1080}, {0, 0, 0, 0}, {0, 0, 0, 0}},
    {"full_screen_small", {1024, 768, true, false, false, 0},
     {0, 0, 1024, 768}, {0, 0, 0, 0}, {0, 0, 0, 0}},
};

class MainGeometryTable : public ::testing::TestWithParam<GeometryCase> {};

void ExpectRect(const RECT& got, const RECT& want, const char* which) {
    EXPECT_EQ(got.left, want.left) << which;
    EXPECT_EQ(got.top, want.top) << which;
    EXPECT_EQ(got.right, want.right) << which;
    EXPECT_EQ(got.bottom, want.bottom) << which;
}

// An open PTZ bar takes its height from the bottom of the video area: 1015 - 35 = 980, and the bar
// fills 980 to 1015 over the same width. In full screen the area is the whole client and the bar
// stays empty even with a height of 35. A hidden tree still has a rectangle, though the area then
// starts at 9.
TEST_P(MainGeometryTable, VideoAreaTreeAndPTZBar) {
    const GeometryCase& c = GetParam();
    const tag_MAIN_GEOMETRY g = MainLayout(c.state);
    // The area is available on its own and as part of the layout, and the two must agree.
    ExpectRect(MainVideoArea(c.state), c.area, "video area");
    ExpectRect(g.videoArea, c.area, "layout's video area");
    ExpectRect(g.tree, c.tree, "tree");
    ExpectRect(g.ptzBar, c.ptz, "ptz bar");
    // These buttons keep their distance from the right edge: at a width of 1920 they stand at 1825
    // and 1795. That holds for the full-screen rows as well.
    EXPECT_EQ(g.titleButtons.x, c.state.clientWidth - 95);
    EXPECT_EQ(g.settingsButton.x, c.state.clientWidth - 125);
    EXPECT_EQ(g.hangUpButton.x, 60);
}

INSTANTIATE_TEST_SUITE_P(Cases, MainGeometryTable, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.what); });

TEST(MainGeometry, FullScreenButtonSitsAtTheRightEdgeHalfWayDown) {
    const RECT b = FullScreenButtonRect(RECT{0, 0, 1920, 1080});
    // The left edge is 1920 - 20, and the top is half the height less 20: 540 - 20 = 520.
    EXPECT_EQ(b.left, 1900);
    EXPECT_EQ(b.top, 520);
    EXPECT_EQ(b.right - b.left, 37);
    EXPECT_EQ(b.bottom - b.top, 37);
}

TEST(MainGeometry, CentresOverTheArea) {
    const POINT p = CenterInArea(RECT{268, 70, 1911, 1015}, 261, 128);
    // The area is 1643 wide, so x is 268 + 691 = 959. Its height is 945, and 817 / 2 drops the
    // half, so y is 70 + 408 = 478.
    EXPECT_EQ(p.x, 268 + (1643 - 261) / 2);
    EXPECT_EQ(p.y, 70 + (945 - 128) / 2);
}

}  // namespace
