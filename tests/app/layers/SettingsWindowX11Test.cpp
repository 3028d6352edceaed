// The settings window of the real program under an X server of the stage's own, logged in to
// the fake management server: a click on the title's settings button opens it, clicks walk
// the five tabs (each stored as the selection), and the pixels show the strip as drawn: the
// selected tab in the page colour with its green line, the column in its grey, the red
// keyboard frame on the selected tab, and no magenta left of the icons' colour key.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "app/program/ProgramStage.h"
#include "app/program/ProgramTerminal.h"
#include "platform/window/XTestPointer.h"

namespace {

constexpr int kStartMs = 30000;  // generous: the machine is shared
constexpr char kMainWindow[] = "XELT";
// The settings window's strip: left margin 2, top margin 36, tabs 104 x 80.
constexpr int kLeft = 2;
constexpr int kTop = 36;
constexpr int kTabHeight = 80;

// Screen colours 0xRRGGBB of the COLORREF values the window paints.
constexpr uint32_t kPage = 0xFFFFD9;      // COLORREF 0xD9FFFF
constexpr uint32_t kGreen = 0x79CB2E;     // COLORREF 0x2ECB79
constexpr uint32_t kColumn = 0xF2F3F5;    // COLORREF 0xF5F3F2
constexpr uint32_t kRed = 0xFF0000;       // COLORREF 0x0000FF
constexpr uint32_t kMagenta = 0xFF00FF;

uint32_t Pixel(const ScreenGrab& g, int x, int y) {
    return g.pixels[static_cast<size_t>(y) * static_cast<size_t>(g.width) + static_cast<size_t>(x)];
}

bool WaitFor(const std::function<bool()>& done, int timeoutMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

void Click(XTestPointer& pointer, int x, int y) {
    pointer.MoveTo(x, y);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    pointer.Button(true);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    pointer.Button(false);
}

TEST(SettingsWindowX11, TheTitleButtonOpensItAndTheTabsDrawAsSelected) {
    ProgramStage stage;
    ASSERT_TRUE(stage.IsReady());
    ProgramTerminal& t = stage.AddTerminal(TerminalAccount("alice", 7101, 0));
    t.WriteAutoLogin();
    ASSERT_GT(t.Start(), 0);
    ASSERT_TRUE(stage.Server().WaitForLoginPacket(0, kStartMs));
    XWindowInfo main;
    ASSERT_TRUE(t.WaitForWindow(kMainWindow, kStartMs, &main)) << t.ReadStderr();
    ASSERT_TRUE(t.WaitForTopLevelCount(1, kStartMs)) << "the login form stayed";
    t.Raise();

    XTestPointer pointer(stage.DisplayName().c_str());
    ASSERT_TRUE(pointer.IsOpen());
    // The settings button: 24 x 24 at (client width - 125, 2).
    Click(pointer, main.x + main.width - 125 + 12, main.y + 2 + 12);
    ASSERT_TRUE(t.WaitForTopLevelCount(2, kStartMs)) << "no settings window";
    XWindowInfo settings;
    for (const XWindowInfo& w : t.TopLevelWindows()) {
        if (w.id != main.id) {
            settings = w;
        }
    }
    ASSERT_NE(settings.id, 0u);
    t.Raise();

    for (int i = 0; i < 5; ++i) {
        Click(pointer, settings.x + kLeft + 52, settings.y + kTop + kTabHeight * i + 70);
        const std::string want = std::to_string(i);
        ASSERT_TRUE(WaitFor([&] { return t.ReadIni("data\\nuvro.ini", "settting", "index") == want; }, kStartMs))
            << "tab " << i << " was not selected";
    }
    // The last click made the window the keyboard's pane, with the frame on tab 4.
    ScreenGrab grab;
    const int tab4 = kTop + kTabHeight * 4;
    ASSERT_TRUE(WaitFor(
        [&] {
            grab = t.GrabWindow(settings);
            return grab.width == settings.width && Pixel(grab, kLeft + 90, tab4 + 6) == kPage &&
                   Pixel(grab, kLeft, tab4 + 40) == kRed;
        },
        kStartMs));
    if (const char* tmp = std::getenv("NUVRO_TEST_TMP")) {
        (void)WriteScreenGrabPpm(grab, std::string(tmp) + "/settings_window.ppm");
    }
    EXPECT_EQ(Pixel(grab, kLeft + 90, tab4 + 6), kPage) << "selected tab fill";
    EXPECT_EQ(Pixel(grab, kLeft + 2, tab4 + 40), kGreen) << "selected tab line";
    EXPECT_EQ(Pixel(grab, kLeft, tab4 + 40), kRed) << "keyboard frame";
    EXPECT_EQ(Pixel(grab, kLeft + 90, kTop + kTabHeight + 6), kColumn) << "tab column";
    EXPECT_NE(Pixel(grab, kLeft + 2, kTop + kTabHeight + 40), kGreen) << "an unselected tab has no line";
    size_t magenta = 0;
    for (uint32_t p : grab.pixels) {
        magenta += p == kMagenta ? 1 : 0;
    }
    EXPECT_EQ(magenta, 0u) << "colour key left in the icons";

    // T closes the window again (the shortcut while logged in).
    ASSERT_TRUE(t.SendKey('T'));
    ASSERT_TRUE(t.WaitForTopLevelCount(1, kStartMs)) << "the settings window stayed";
    ASSERT_TRUE(t.QuitFromExitBox(kStartMs)) << t.ReadStderr();
    EXPECT_EQ(t.WaitExit(kStartMs), 0);
}

}  // namespace
