// The video manager in the real program: F9 opens it over the wall of a copy granted two
// cameras, and a pointer click on its second camera button opens the own camera 1 (the test
// source) in a cell. The panel's picture is kept as a PPM file under the test's scratch folder.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "app/program/ProgramStage.h"
#include "app/program/StageWaits.h"
#include "app/program/WallPicture.h"
#include "platform/window/XTestPointer.h"

namespace {

constexpr int kStartMs = 30000;  // generous: the machine is shared
constexpr uint32_t kKeyF9 = 120;
// The panel's size and its second camera button ("2") from the panel's origin.
constexpr int kPanelWidth = 420, kPanelHeight = 196;
constexpr int kCamera1X = 134 + 34 + 15, kCamera1Y = 46 + 14;

using stagewait::Pause;

TEST(VideoManagerProgram, F9OpensThePanelAndItsCameraButtonOpensTheCamera) {
    tag_STAGE_OPTIONS options;
    options.bRelay = true;
    ProgramStage stage(options);
    ASSERT_TRUE(stage.IsReady()) << "needs Xvfb and nuvro-relay";
    ProgramTerminal& t = stage.AddTerminal(stagewait::CameraAccount("alice", 9001, 700, 2));
    t.WriteAutoLogin();
    XWindowInfo main;
    ASSERT_TRUE(stagewait::StartToMainWindow(stage.Server(), t, 0, &main)) << t.ReadStderr();
    t.Raise();
    ASSERT_EQ(wallpicture::WaitForTestPictureCell(stage, main, 0), -1) << "no camera before the panel";

    ASSERT_TRUE(t.SendKey(kKeyF9));
    XWindowInfo panel;
    ASSERT_TRUE(stagewait::WindowOfSize(t, kPanelWidth, kPanelHeight, &panel)) << "F9 opened no video manager";
    Pause(500);
    t.Raise();
    const ScreenGrab picture = stage.Grab(panel.x, panel.y, panel.width, panel.height);
    ASSERT_EQ(picture.width, kPanelWidth);
    const char* tmp = std::getenv("NUVRO_TEST_TMP");
    EXPECT_TRUE(WriteScreenGrabPpm(picture, std::string(tmp ? tmp : "/tmp") + "/video_manager.ppm"));

    XTestPointer pointer(stage.DisplayName().c_str());
    ASSERT_TRUE(pointer.IsOpen());
    pointer.MoveTo(panel.x + kCamera1X, panel.y + kCamera1Y);
    Pause(200);
    pointer.Button(true);
    pointer.Button(false);
    EXPECT_GE(wallpicture::WaitForTestPictureCell(stage, main, kStartMs), 0) << "camera 1 shows in no cell";

    t.Kill(SIGTERM);
    EXPECT_EQ(t.WaitExit(kStartMs), 0) << t.ReadStderr();
}

}  // namespace
