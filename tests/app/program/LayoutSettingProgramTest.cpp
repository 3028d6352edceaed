// The layout settings in the real program: S opens the panel; a pointer click on each of its
// eighteen quick buttons gives the current screen that button's layout, stored in the screen's
// [vwl_N] section, while the other screens keep theirs; after a click on another screen's
// button the quick buttons set that screen instead. The preview draws the current screen's
// stored layout as grey frames on black and follows the screen buttons.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <string>
#include <utility>
#include <vector>
#include <thread>

#include "app/program/ProgramStage.h"
#include "app/program/StageWaits.h"
#include "platform/IniFile.h"
#include "platform/window/XTestPointer.h"

namespace {

constexpr int kStartMs = 30000;  // generous: the machine is shared
constexpr char kMainWindow[] = "XELT";
constexpr char kIni[] = "data\\nuvro.ini";
constexpr uint32_t kKeyS = 'S';
constexpr int kPanelWidth = 460, kPanelHeight = 400;
constexpr int kScreens = 4;

// The quick buttons in their order on the panel (two rows of nine, 45 x 24 px, 49 px apart,
// from (10, 72), rows 28 px apart) and the layout each one stores. The wall stores the record
// normalised: "2x1" sends type 35 with number 1, and two cells side by side are number 2.
struct QuickCase {
    const char* caption;
    int type;
    int number;
};
constexpr QuickCase kQuick[18] = {
    {"1x1", 1, 1},  {"2x1", 35, 2}, {"2x2", 1, 2},  {"2x3", 39, 1},  {"L6", 2, 3},   {"L8", 2, 4},
    {"3x3", 1, 3},  {"L10", 2, 5},  {"4x4", 1, 4},  {"1+4", 20, 4},  {"1+5", 20, 5}, {"1+6", 20, 6},
    {"1_4", 21, 4}, {"1_5", 21, 5}, {"1_6", 21, 6}, {"12+1", 10, 4}, {"2+8", 11, 4}, {"2_8", 12, 4},
};
// The screen buttons "1".."4": 30 px wide, 34 px apart, from (84, 42), 22 px high.
constexpr int kScreenButtonX = 84 + 15, kScreenButtonY = 42 + 11, kScreenButtonStep = 34;

// A screen's stored layout as "type/number/pinp".
std::string Stored(ProgramTerminal& t, int screen) {
    const std::string section = "vwl_" + std::to_string(screen);
    return t.ReadIni(kIni, section.c_str(), "Type", "-") + "/" + t.ReadIni(kIni, section.c_str(), "Number", "-") +
           "/" + t.ReadIni(kIni, section.c_str(), "PINP", "-");
}

[[nodiscard]] bool WaitForPanel(ProgramTerminal& t, XWindowInfo* out) {
    return stagewait::Until([&] {
        for (const XWindowInfo& w : t.TopLevelWindows()) {
            if (w.width == kPanelWidth && w.height == kPanelHeight) {
                *out = w;
                return true;
            }
        }
        return false;
    });
}

// The preview area (1052): 240 x 180 px at (10, 132) of the panel.
constexpr int kPreviewX = 10, kPreviewY = 132, kPreviewWidth = 240, kPreviewHeight = 180;
constexpr uint32_t kFrame = 0xC0C0C0;

struct PreviewCount {
    int frames = 0;  // black regions closed in by the frame colour (the insides of the frames)
    int other = 0;   // pixels neither frame colour nor black
};
PreviewCount CountPreview(const ScreenGrab& g) {
    PreviewCount c;
    std::vector<bool> seen(g.pixels.size(), false);
    for (size_t start = 0; start < g.pixels.size(); ++start) {
        if (g.pixels[start] != 0) {
            if (g.pixels[start] != kFrame) ++c.other;
            continue;
        }
        if (seen[start]) continue;
        bool closed = true;  // touches no edge of the area
        std::vector<size_t> stack{start};
        seen[start] = true;
        while (!stack.empty()) {
            const size_t p = stack.back();
            stack.pop_back();
            const int x = static_cast<int>(p % g.width), y = static_cast<int>(p / g.width);
            if (x == 0 || y == 0 || x == g.width - 1 || y == g.height - 1) closed = false;
            for (auto [dx, dy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
                const int nx = x + dx, ny = y + dy;
                if (nx < 0 || ny < 0 || nx >= g.width || ny >= g.height) continue;
                const size_t q = static_cast<size_t>(ny) * g.width + nx;
                if (!seen[q] && g.pixels[q] == 0) {
                    seen[q] = true;
                    stack.push_back(q);
                }
            }
        }
        if (closed) ++c.frames;
    }
    return c;
}

// A screen's layout written into the file before the copy starts.
bool Store(const std::string& ini, int screen, int type, int number) {
    const std::string section = "vwl_" + std::to_string(screen);
    return IniWriteInt(ini, section.c_str(), "Type", type) && IniWriteInt(ini, section.c_str(), "Number", number) &&
           IniWriteInt(ini, section.c_str(), "PINP", 0);
}

// Starts the copy, waits for its main window and opens the layout settings with S, the
// copy's windows raised.
[[nodiscard]] bool StartWithPanel(ProgramStage& stage, ProgramTerminal& t, XWindowInfo* main, XWindowInfo* panel) {
    if (t.Start() <= 0 || !stage.Server().WaitForLoginPacket(0, kStartMs) ||
        !t.WaitForWindow(kMainWindow, kStartMs, main)) {
        return false;
    }
    stagewait::Pause(500);
    if (!t.SendKey(kKeyS) || !WaitForPanel(t, panel)) return false;
    t.Raise();
    return true;
}

void ClickAt(XTestPointer& pointer, int x, int y) {
    pointer.MoveTo(x, y);
    stagewait::Pause(150);
    pointer.Button(true);
    pointer.Button(false);
}

TEST(LayoutSettingProgram, QuickButtonsSetTheCurrentScreenOnly) {
    ProgramStage stage;
    ASSERT_TRUE(stage.IsReady()) << "needs Xvfb";
    ProgramTerminal& t = stage.AddTerminal(TerminalAccount("alice", 9001, 700));
    t.WriteAutoLogin();
    // Every screen starts from a layout no quick button gives.
    const std::string ini = t.Home() + "/data/nuvro.ini";
    for (int s = 0; s < kScreens; ++s) ASSERT_TRUE(Store(ini, s, 3, 1));
    const std::string untouched = "3/1/0";

    XWindowInfo main, panel;
    ASSERT_TRUE(StartWithPanel(stage, t, &main, &panel));
    stagewait::Pause(500);
    XTestPointer pointer(stage.DisplayName().c_str());
    ASSERT_TRUE(pointer.IsOpen());

    // Screen 1 is current when the panel opens; then screen 2 after its button.
    for (int screen : {0, 1}) {
        SCOPED_TRACE("screen " + std::to_string(screen + 1));
        if (screen > 0) {
            ClickAt(pointer, panel.x + kScreenButtonX + screen * kScreenButtonStep, panel.y + kScreenButtonY);
            stagewait::Pause(500);
        }
        std::string expected = untouched;
        for (int i = 0; i < 18; ++i) {
            SCOPED_TRACE(kQuick[i].caption);
            const int x = 10 + (i % 9) * 49 + 22, y = 72 + (i / 9) * 28 + 12;
            ClickAt(pointer, panel.x + x, panel.y + y);
            expected = std::to_string(kQuick[i].type) + "/" + std::to_string(kQuick[i].number) + "/0";
            EXPECT_TRUE(stagewait::Until([&] { return Stored(t, screen) == expected; }, 10000))
                << "stored " << Stored(t, screen);
        }
        // The screens not set keep their layouts; screen 1 keeps its last one while 2 is set.
        for (int other = 0; other < kScreens; ++other) {
            if (other == screen) continue;
            const std::string want = other == 0 && screen == 1 ? "12/4/0" : untouched;
            EXPECT_EQ(Stored(t, other), want) << "screen " << other + 1;
        }
    }
    EXPECT_TRUE(t.IsRunning()) << t.ReadStderr();

    t.Kill(SIGTERM);
    EXPECT_EQ(t.WaitExit(kStartMs), 0) << t.ReadStderr();
}

TEST(LayoutSettingProgram, PreviewShowsTheCurrentScreensLayoutAndFollowsTheScreenButtons) {
    ProgramStage stage;
    ASSERT_TRUE(stage.IsReady()) << "needs Xvfb";
    ProgramTerminal& t = stage.AddTerminal(TerminalAccount("alice", 9001, 700));
    t.WriteAutoLogin();
    // Screen 1 holds 3 x 3, screen 2 holds 2 x 2.
    const std::string ini = t.Home() + "/data/nuvro.ini";
    ASSERT_TRUE(Store(ini, 0, 1, 3));
    ASSERT_TRUE(Store(ini, 1, 1, 2));

    XWindowInfo main, panel;
    ASSERT_TRUE(StartWithPanel(stage, t, &main, &panel));
    XTestPointer pointer(stage.DisplayName().c_str());
    ASSERT_TRUE(pointer.IsOpen());
    pointer.MoveTo(main.x + 5, main.y + 5);  // the pointer off the panel

    auto preview = [&] {
        return CountPreview(stage.Grab(panel.x + kPreviewX, panel.y + kPreviewY, kPreviewWidth, kPreviewHeight));
    };
    PreviewCount c;
    EXPECT_TRUE(stagewait::Until([&] { return (c = preview()).frames == 9; }, 10000)) << c.frames << " frames";
    EXPECT_EQ(c.other, 0) << "pixels other than frames on black";

    // Screen 2's button loads screen 2's layout; nothing is written by it.
    ClickAt(pointer, panel.x + kScreenButtonX + kScreenButtonStep, panel.y + kScreenButtonY);
    pointer.MoveTo(main.x + 5, main.y + 5);
    EXPECT_TRUE(stagewait::Until([&] { return (c = preview()).frames == 4; }, 10000)) << c.frames << " frames";
    EXPECT_EQ(c.other, 0);
    EXPECT_EQ(Stored(t, 0), "1/3/0");
    EXPECT_EQ(Stored(t, 1), "1/2/0");
    // And screen 1's button brings its 3 x 3 back.
    ClickAt(pointer, panel.x + kScreenButtonX, panel.y + kScreenButtonY);
    pointer.MoveTo(main.x + 5, main.y + 5);
    EXPECT_TRUE(stagewait::Until([&] { return (c = preview()).frames == 9; }, 10000)) << c.frames << " frames";

    t.Kill(SIGTERM);
    EXPECT_EQ(t.WaitExit(kStartMs), 0) << t.ReadStderr();
}

// The keyboard walks the panel's items in order (screens 1-4, show in one screen, full screen,
// then the quick buttons from "1x1", "2x1", "2x3", "2x2", "3x3"); Enter acts on the first nine.
TEST(LayoutSettingProgram, EnterActsOnTheFirstNineItemsOnly) {
    constexpr uint32_t kRight = 39, kEnter = 13;
    ProgramStage stage;
    ASSERT_TRUE(stage.IsReady()) << "needs Xvfb";
    ProgramTerminal& t = stage.AddTerminal(TerminalAccount("alice", 9001, 700));
    t.WriteAutoLogin();
    const std::string ini = t.Home() + "/data/nuvro.ini";
    for (int s = 0; s < 2; ++s) ASSERT_TRUE(Store(ini, s, 3, 1));
    XWindowInfo main, panel;
    ASSERT_TRUE(StartWithPanel(stage, t, &main, &panel));
    stagewait::Pause(500);
    auto keys = [&](uint32_t key, int times) {
        for (int i = 0; i < times; ++i) {
            ASSERT_TRUE(t.SendKey(key));
            stagewait::Pause(150);
        }
    };

    // Item 1 is screen 2's button: Enter makes screen 2 current.
    keys(kRight, 1);
    keys(kEnter, 1);
    // Item 8 is "2x3": Enter gives screen 2 its layout.
    keys(kRight, 7);
    keys(kEnter, 1);
    EXPECT_TRUE(stagewait::Until([&] { return Stored(t, 1) == "39/1/0"; }, 10000)) << Stored(t, 1);
    // "1x1" by the pointer, which also takes the keyboard to item 6; from there item 8 again
    // or an item that acts would change what is stored.
    XTestPointer pointer(stage.DisplayName().c_str());
    ASSERT_TRUE(pointer.IsOpen());
    ClickAt(pointer, panel.x + 10 + 22, panel.y + 72 + 12);
    pointer.MoveTo(main.x + 5, main.y + 5);
    EXPECT_TRUE(stagewait::Until([&] { return Stored(t, 1) == "1/1/0"; }, 10000)) << Stored(t, 1);
    // Items 9 ("2x2") and 10 ("3x3"): Enter does nothing.
    for (int item : {9, 10}) {
        SCOPED_TRACE("item " + std::to_string(item));
        keys(kRight, item == 9 ? 3 : 1);
        keys(kEnter, 1);
        stagewait::Pause(1500);
        EXPECT_EQ(Stored(t, 1), "1/1/0");
    }
    EXPECT_EQ(Stored(t, 0), "3/1/0") << "screen 1 was set";

    t.Kill(SIGTERM);
    EXPECT_EQ(t.WaitExit(kStartMs), 0) << t.ReadStderr();
}

}  // namespace
