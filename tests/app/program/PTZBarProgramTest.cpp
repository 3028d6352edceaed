// The PTZ bar in the real program: the own camera 0 runs on the test source with a protocol-32
// camera at address 1 on COM1, whose device path the serial port pattern points at a
// pseudo-terminal in the copy's home. P opens the bar over the selected cell; a pointer press on
// its up button puts the up command on the line and the release puts the stop command there.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "app/program/ProgramStage.h"
#include "app/program/StageWaits.h"
#include "app/program/WallPicture.h"
#include "media/ptz/PtyPair.h"
#include "platform/IniFile.h"
#include "platform/window/XTestPointer.h"

namespace {

constexpr int kStartMs = 30000;  // generous: the machine is shared
constexpr uint32_t kKeyP = 'P';
// The bar is 35 px high; its up button follows close and control (30 px each, 1 px apart) in
// the top row (y 1..17).
constexpr int kBarHeight = 35;
constexpr int kUpX = 2 + 31 + 31 + 10, kUpY = 9;

using stagewait::Pause;

// The copy's top-level window as high as the bar; false when none came in time.
[[nodiscard]] bool WaitForBar(ProgramTerminal& t, XWindowInfo* out) {
    return stagewait::Until([&] {
        for (const XWindowInfo& w : t.TopLevelWindows()) {
            if (w.height == kBarHeight && w.width > 100) {
                *out = w;
                return true;
            }
        }
        return false;
    });
}

TEST(PTZBarProgram, UpPressAndReleaseReachTheCamerasSerialLine) {
    tag_STAGE_OPTIONS options;
    options.bRelay = true;
    ProgramStage stage(options);
    ASSERT_TRUE(stage.IsReady()) << "needs Xvfb and nuvro-relay";
    // Camera 0 opens only with a stream key of its own from the login reply.
    ProgramTerminal& t = stage.AddTerminal(stagewait::CameraAccount("alice", 9001, 700));
    t.WriteAutoLogin();

    PtyPair line;
    ASSERT_TRUE(line.Ok());
    const std::string ini = t.Home() + "/data/nuvro.ini";
    ASSERT_TRUE(IniWriteString(ini, "serial", "port_pattern", (t.Home() + "/tty%u").c_str()));
    ASSERT_EQ(symlink(line.SlavePath().c_str(), (t.Home() + "/tty0").c_str()), 0);
    ASSERT_TRUE(IniWriteInt(ini, "video_0", "ptz_type", 32));
    ASSERT_TRUE(IniWriteInt(ini, "video_0", "ptz_com", 0));
    ASSERT_TRUE(IniWriteInt(ini, "video_0", "ptz_address", 1));

    XWindowInfo main;
    ASSERT_TRUE(stagewait::StartToMainWindow(stage.Server(), t, 0, &main)) << t.ReadStderr();
    t.Raise();
    XTestPointer pointer(stage.DisplayName().c_str());
    ASSERT_TRUE(pointer.IsOpen());

    // The own camera 0 from the own item of the user tree, its cell selected, then P.
    const int cell = wallpicture::OpenOwnCameraFromTree(stage, main, pointer, kStartMs);
    ASSERT_GE(cell, 0) << "the own camera shows in no cell";
    wallpicture::ClickCell(pointer, main, cell);
    (void)line.ReadAll(100);  // nothing of interest before the bar
    ASSERT_TRUE(t.SendKey(kKeyP));
    XWindowInfo bar;
    ASSERT_TRUE(WaitForBar(t, &bar)) << "P opened no bar";
    Pause(1000);  // the bar takes its cell and enables its buttons

    pointer.MoveTo(bar.x + kUpX, bar.y + kUpY);
    Pause(300);
    pointer.Button(true);
    EXPECT_EQ(ToHex(line.ReadAll(1500)), ToHex(Hex("FF 01 00 08 00 1F 28"))) << "press";
    pointer.Button(false);
    EXPECT_EQ(ToHex(line.ReadAll(1500)), ToHex(Hex("FF 01 00 00 00 00 01"))) << "release";

    t.Kill(SIGTERM);
    EXPECT_EQ(t.WaitExit(kStartMs), 0) << t.ReadStderr();
}

}  // namespace
