// The video settings page in the real program: the own camera 0 runs on the test source at
// 60 frames a second in a cell of the wall; T opens the settings window, a pointer click on
// the video tab shows the page, the wheel over the frame-rate combo chooses 5 fps and a click
// on the save button stores it in [video_0] and restarts the camera's capture, whose picture
// then changes at the new, much lower rate. A grab of the page is written beside the test
// (video_page.ppm) for a person to look at.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "app/program/ProgramStage.h"
#include "app/program/StageWaits.h"
#include "app/program/WallPicture.h"
#include "platform/IniFile.h"
#include "platform/window/XTestPointer.h"

namespace {

constexpr int kStartMs = 30000;  // generous: the machine is shared
constexpr uint32_t kKeyT = 'T';
// The settings window: the video page's 560 x 400 + 120 x 50. Its tabs are 104 x 80 from
// (2, 36); the pages start at (105, 36).
constexpr int kSettingWidth = 680, kSettingHeight = 450;
constexpr int kVideoTabX = 2 + 52, kVideoTabY = 36 + 2 * 80 + 40;
constexpr int kPageX = 105, kPageY = 36;
// On the page: the frame-rate combo (row 8 of 28 px from 12, x 72..242) and the save button.
constexpr int kFpsX = kPageX + 72 + 85, kFpsY = kPageY + 12 + 7 * 28 + 12;
constexpr int kSaveX = kPageX + 272 + 142 + 65, kSaveY = kPageY + 248 + 14;
constexpr unsigned kWheelUp = 4;

[[nodiscard]] bool WaitForSettings(ProgramTerminal& t, XWindowInfo* out) {
    return stagewait::Until([&] {
        for (const XWindowInfo& w : t.TopLevelWindows()) {
            if (w.width == kSettingWidth && w.height == kSettingHeight && w.viewable) {
                *out = w;
                return true;
            }
        }
        return false;
    });
}

// How many times the picture of a rectangle changes between back-to-back grabs in `ms`.
int CountChanges(ProgramStage& stage, const wallpicture::ScreenRect& r, int ms) {
    int changes = 0;
    ScreenGrab last = stage.Grab(r.x, r.y, r.width, r.height);
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
        ScreenGrab now = stage.Grab(r.x, r.y, r.width, r.height);
        if (CountDifferentPixels(last, now) > 0) ++changes;
        last = std::move(now);
        stagewait::Pause(5);
    }
    return changes;
}

void WritePpm(const ScreenGrab& g, const std::string& path) {
    std::ofstream f(path, std::ios::binary);
    f << "P6\n" << g.width << " " << g.height << "\n255\n";
    for (uint32_t p : g.pixels) {
        const char rgb[3] = {static_cast<char>(p >> 16), static_cast<char>(p >> 8),
                             static_cast<char>(p)};
        f.write(rgb, 3);
    }
}

void Click(XTestPointer& pointer, int x, int y) {
    pointer.MoveTo(x, y);
    stagewait::Pause(200);
    pointer.Button(true);
    pointer.Button(false);
}

TEST(SettingsVideoPageProgram, SavedFrameRateRestartsTheOwnCamerasCapture) {
    tag_STAGE_OPTIONS options;
    options.bRelay = true;
    ProgramStage stage(options);
    ASSERT_TRUE(stage.IsReady()) << "needs Xvfb and nuvro-relay";
    // Camera 0 opens only with a stream key of its own from the login reply.
    ProgramTerminal& t = stage.AddTerminal(stagewait::CameraAccount("alice", 9001, 700));
    t.WriteAutoLogin();
    const std::string ini = t.Home() + "/data/nuvro.ini";
    ASSERT_TRUE(IniWriteInt(ini, "video_0", "CaptureType", 0));
    ASSERT_TRUE(IniWriteInt(ini, "video_0", "VideoCaptureDeviceIndex", 0));
    ASSERT_TRUE(IniWriteInt(ini, "video_0", "VideoCaptureFPS", 60));
    std::ofstream(t.Home() + "/data/videocap.conf") << "USB IPC\n";

    XWindowInfo main;
    ASSERT_TRUE(stagewait::StartToMainWindow(stage.Server(), t, 0, &main)) << t.ReadStderr();
    t.Raise();
    XTestPointer pointer(stage.DisplayName().c_str());
    ASSERT_TRUE(pointer.IsOpen());

    const int cell = wallpicture::OpenOwnCameraFromTree(stage, main, pointer, kStartMs);
    ASSERT_GE(cell, 0) << "the own camera shows in no cell";
    const wallpicture::ScreenRect picture = wallpicture::CellSurface(main, cell);
    pointer.MoveTo(main.x + 5, main.y + 5);
    stagewait::Pause(1000);
    const int before = CountChanges(stage, picture, 3000);
    ASSERT_GT(before, 0) << "the camera's picture does not run";

    ASSERT_TRUE(t.SendKey(kKeyT));
    XWindowInfo settings;
    ASSERT_TRUE(WaitForSettings(t, &settings)) << "T opened no settings window";
    t.Raise();
    stagewait::Pause(500);
    Click(pointer, settings.x + kVideoTabX, settings.y + kVideoTabY);
    stagewait::Pause(800);

    // 60 fps is the last item; eleven notches up reach "5(fps)".
    pointer.MoveTo(settings.x + kFpsX, settings.y + kFpsY);
    stagewait::Pause(300);
    for (int i = 0; i < 11; ++i) {
        pointer.Button(true, kWheelUp);
        pointer.Button(false, kWheelUp);
        stagewait::Pause(60);
    }
    stagewait::Pause(300);
    if (const char* tmp = std::getenv("NUVRO_TEST_TMP")) {
        WritePpm(stage.Grab(settings.x, settings.y, settings.width, settings.height),
                 std::string(tmp) + "/video_page.ppm");
    }
    EXPECT_EQ(t.ReadIni("data\\nuvro.ini", "video_0", "VideoCaptureFPS", "-"), "60")
        << "nothing saved yet";
    // The same windows on the screen, the choice not yet saved: the camera still runs at 60.
    pointer.MoveTo(main.x + 5, main.y + 5);
    stagewait::Pause(300);
    const int unsaved = CountChanges(stage, picture, 3000);

    Click(pointer, settings.x + kSaveX, settings.y + kSaveY);
    ASSERT_TRUE(stagewait::Until(
        [&] { return t.ReadIni("data\\nuvro.ini", "video_0", "VideoCaptureFPS", "-") == "5"; },
        10000))
        << "stored " << t.ReadIni("data\\nuvro.ini", "video_0", "VideoCaptureFPS", "-");
    EXPECT_EQ(t.ReadIni("data\\nuvro.ini", "video_0", "CaptureType", "-"), "0");
    EXPECT_EQ(t.ReadIni("data\\nuvro.ini", "video_0", "VideoCaptureColorSpace", "-"), "4")
        << "a colour space no item lists is kept";

    // The restarted capture runs at 5 fps: the picture changes far less often than at 60.
    ASSERT_TRUE(stagewait::Until([&] {
        const wallpicture::ScreenRect r = wallpicture::CellSurface(main, cell);
        return wallpicture::ShowsTestBars(stage.Grab(r.x, r.y, r.width, r.height));
    })) << "the camera's picture did not come back";
    stagewait::Pause(1000);
    const int after = CountChanges(stage, picture, 3000);
    std::printf(
        "picture changes in 3 s: %d at 60 fps, %d with the page open, %d after the save at 5 fps\n",
        before, unsaved, after);
    EXPECT_LE(after, 25) << "changes in 3 s after the restart, " << unsaved << " before";
    EXPECT_LT(after * 2, unsaved) << "changes in 3 s: " << unsaved << " at 60 fps, " << after
                                  << " at 5 fps";
    EXPECT_TRUE(t.IsRunning()) << t.ReadStderr();

    t.Kill(SIGTERM);
    EXPECT_EQ(t.WaitExit(kStartMs), 0) << t.ReadStderr();
}

}  // namespace
