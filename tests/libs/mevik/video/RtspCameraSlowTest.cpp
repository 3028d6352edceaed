// A network camera that accepts and never answers, with the system's own time limits: the
// socket limit (not the longer open limit) ends each attempt, and Release stays prompt.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "FakeMjpegCamera.h"
#include "VideoTestSupport.h"
#include "libs/mevik/core/MevikIni.h"
#include "libs/mevik/video/IVideoCapture.h"
#include "libs/mevik/video/VideoCapture.h"
#include "platform/PathResolver.h"

TEST(RtspCameraSlow, SilentListenerIsLostAfterTheSocketLimit) {
    const std::string dir = MakeTestDir("rtspslow");
    SetDataRootOverride(dir);
    ASSERT_TRUE(WriteIniString("Mevik", "IPC_Url_30", "rtsp://{auth}{host}:{port}/h264",
                               "data\\nuvro.ini"));
    FakeMjpegCamera silent(FakeMjpegCamera::kSilent);
    CaptureRecorder sink;
    IVideoCapture* cap = nullptr;
    ASSERT_TRUE(CreateIVideoCapture(1, &cap));
    // Never handed to the capture, which keeps its own defaults; this copy only supplies the
    // bounds checked below.
    const tag_VIDEO_CAPTURE_TIMING timing;  // the defaults
    ASSERT_TRUE(cap->OpenNetworkCamera(0, 30, "127.0.0.1", silent.GetPort(), "", "", 0, 0, &sink));
    const auto t0 = std::chrono::steady_clock::now();
    ASSERT_TRUE(cap->Start(0));
    // Ends at the first notification, or after 30 seconds so that a capture that reports nothing
    // fails the test instead of hanging it.
    while (sink.NotifyCodes().empty() &&
           std::chrono::steady_clock::now() - t0 < std::chrono::seconds(30))
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const auto lostMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::steady_clock::now() - t0).count();
    ASSERT_EQ(std::vector<int>{VCN_LOST}, sink.NotifyCodes());
    // The lower bound shows that the attempt really waited for the limit and was not refused at
    // once; 200 ms are allowed for timer differences. The upper bound rules out the open limit as
    // what ended it.
    EXPECT_GE(lostMs, static_cast<long>(timing.dwSocketMs) - 200);
    EXPECT_LT(lostMs, static_cast<long>(timing.dwOpenMs)) << "the socket limit did not hold";
    // The fake camera serves one client at a time and counts it only when taken up, so a count of
    // 2 means the first connection was given up and a new one made.
    while (silent.Connections() < 2 &&
           std::chrono::steady_clock::now() - t0 < std::chrono::seconds(30))
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_GE(silent.Connections(), 2) << "no new attempt";
    const auto r0 = std::chrono::steady_clock::now();
    // Timed while the camera is still silent, so a Release that sat out the attempt in progress
    // would show here.
    cap->Release();
    const auto releaseMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                               std::chrono::steady_clock::now() - r0).count();
    std::printf("lost after %ld ms, Release %ld ms\n", static_cast<long>(lostMs),
                static_cast<long>(releaseMs));
    EXPECT_LT(releaseMs, 1500);
    SetDataRootOverride("");
}
