// The layout settings in the real program: S opens the panel; a pointer click on each of its
// eighteen quick buttons gives the current screen that button's layout, stored in the screen's
// [vwl_N] section, while the other screens keep theirs; after a click on another screen's
// button the quick buttons set that screen instead.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <string>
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
    for (int s = 0; s < kScreens; ++s) {
        const std::string section = "vwl_" + std::to_string(s);
        ASSERT_TRUE(IniWriteInt(ini, section.c_str(), "Type", 3));
        ASSERT_TRUE(IniWriteInt(ini, section.c_str(), "Number", 1));
        ASSERT_TRUE(IniWriteInt(ini, section.c_str(), "PINP", 0));
    }
    const std::string untouched = "3/1/0";

    ASSERT_GT(t.Start(), 0);
    ASSERT_TRUE(stage.Server().WaitForLoginPacket(0, kStartMs));
    XWindowInfo main;
    ASSERT_TRUE(t.WaitForWindow(kMainWindow, kStartMs, &main));
    stagewait::Pause(500);
    ASSERT_TRUE(t.SendKey(kKeyS));
    XWindowInfo panel;
    ASSERT_TRUE(WaitForPanel(t, &panel)) << "S opened no layout settings";
    t.Raise();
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

}  // namespace
