// Network cameras: an HTTP MJPEG camera on loopback is captured through the URL template of
// its type, with the credentials delivered to the camera and never printed; a camera that
// never answers does not hold up Release.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <condition_variable>
#include <mutex>

#include "FakeMjpegCamera.h"
#include "VideoTestSupport.h"
#include "libs/mevik/core/MevikIni.h"
#include "libs/mevik/video/IVideoCapture.h"
#include "platform/PathResolver.h"

namespace {


// Gives each test its own data directory holding an ini file with the URL template of camera type
// 18, the type number each test here passes to OpenNetworkCamera.
class NetworkCameraTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_dir = MakeTestDir("netcam");
        // Set before the write below, whose relative path then lands in this test's directory.
        SetDataRootOverride(m_dir);
        ASSERT_TRUE(WriteIniString("Mevik", "IPC_Url_18",
                                   "http://{auth}{host}:{port}/cam{channel}_{stream}.mjpg",
                                   "data\\nuvro.ini"));
    }
    // Runs even when a test body ends early at a failed ASSERT, so the next test does not start on
    // this one's directory.
    void TearDown() override { SetDataRootOverride(""); }
    std::string m_dir;
};

}  // namespace

TEST_F(NetworkCameraTest, MjpegCameraIsCapturedWithItsCredentials) {
    // The blank, '@', ':' and '/' all have a meaning in a URL, so the account survives only if it
    // is encoded on the way in and decoded before it is sent.
    const std::string user = "op er", password = "p@ss:w/rd";
    FakeMjpegCamera camera(FakeMjpegCamera::kStream, user, password);
    CaptureRecorder sink;
    IVideoCapture* cap = nullptr;
    ASSERT_TRUE(CreateIVideoCapture(1, &cap));
    testing::internal::CaptureStderr();
    ASSERT_TRUE(cap->OpenNetworkCamera(0, 18, "127.0.0.1", camera.GetPort(), user.c_str(),
                                       password.c_str(), 2, 1, &sink));
    ASSERT_TRUE(cap->Start(0));
    const bool got = sink.WaitEncoded(5, 20);
    // Release comes before the captured text is fetched, so lines logged while stopping are
    // searched too, and before the ASSERT on `got`, which would leave the test with the capture
    // still running.
    cap->Release();
    const std::string printed = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(got) << "no encoded frames from the camera";

    std::vector<std::string> requests = camera.Requests();
    ASSERT_FALSE(requests.empty());
    // Channel 2 and stream 1 fill the template's last two fields: cam{channel}_{stream} becomes
    // cam2_1. The last request is checked because the camera answers 401 until the credentials
    // match.
    EXPECT_EQ("GET /cam2_1.mjpg HTTP/1.1", requests.back());
    // The camera asked, and got exactly the stored account and password.
    EXPECT_EQ("Basic b3AgZXI6cEBzczp3L3Jk", camera.Authorizations().back());
    // Both spellings are searched: the plain one, and the one a URL carries, where '@' is written
    // %40.
    EXPECT_EQ(std::string::npos, printed.find("p@ss")) << printed;
    EXPECT_EQ(std::string::npos, printed.find("p%40ss")) << printed;

    int w = 0, h = 0;
    std::vector<uint8_t> raw = sink.LastPicture(&w, &h);
    ASSERT_EQ(320, w) << "the camera's own size is kept";
    ASSERT_EQ(240, h);
    // Each patch is 120 pixels wide, x 20 to 139 and 180 to 299, so both stay 20 pixels clear of
    // the colour edge at 160, where JPEG and chroma subsampling blend red and blue.
    Yuv left = MeanOfI420(raw.data(), 320, 240, 20, 20, 120, 200);
    Yuv right = MeanOfI420(raw.data(), 320, 240, 180, 20, 120, 200);
    // Studio-range BT.601 values: pure red is 81/90/240, pure blue 41/240/110. The margin of 8
    // leaves room for JPEG loss.
    EXPECT_NEAR(81, left.y, 8);
    EXPECT_NEAR(90, left.u, 8);
    EXPECT_NEAR(240, left.v, 8);
    EXPECT_NEAR(41, right.y, 8);
    EXPECT_NEAR(240, right.u, 8);
    EXPECT_NEAR(110, right.v, 8);
    std::vector<EncodedFrame> frames = sink.Encoded();
    // A decoder can only begin at a key frame, so the first one delivered has to be one.
    EXPECT_TRUE(frames.front().key);
}

TEST_F(NetworkCameraTest, ReleaseIsPromptWhileTheCameraNeverAnswers) {
    FakeMjpegCamera camera(FakeMjpegCamera::kSilent);
    CaptureRecorder sink;
    IVideoCapture* cap = nullptr;
    ASSERT_TRUE(CreateIVideoCapture(1, &cap));
    ASSERT_TRUE(cap->OpenNetworkCamera(0, 18, "127.0.0.1", camera.GetPort(), "", "", 0, 0, &sink));
    ASSERT_TRUE(cap->Start(0));
    // Leaves time to connect, so that Release meets an attempt that is waiting for an answer.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const auto t0 = std::chrono::steady_clock::now();
    cap->Release();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now() - t0).count();
    EXPECT_LT(ms, 2500) << "Release waited for the camera";
    EXPECT_EQ(0, sink.PictureCount());
}

TEST_F(NetworkCameraTest, FailuresAreLoggedWithoutCredentials) {
    // A port nobody listens on: every attempt fails and is reported.
    uint16_t port;
    {
        // Lends only its port number: the object is gone at the end of the block, and connecting
        // to that port is then refused at once.
        FakeMjpegCamera gone(FakeMjpegCamera::kStream);
        port = gone.GetPort();
    }
    CaptureRecorder sink;
    IVideoCapture* cap = nullptr;
    ASSERT_TRUE(CreateIVideoCapture(1, &cap));
    testing::internal::CaptureStderr();
    ASSERT_TRUE(cap->OpenNetworkCamera(0, 18, "127.0.0.1", port, "admin", "s3cretPW", 0, 0, &sink));
    ASSERT_TRUE(cap->Start(0));
    // At one attempt a second this covers the first failure and at least one retry, without which
    // the count of one line below would prove nothing.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    cap->Release();
    const std::string printed = testing::internal::GetCapturedStderr();
    // Shows that the failure report is in the captured text, so the two searches for credentials
    // below look at real output.
    EXPECT_NE(std::string::npos, printed.find("127.0.0.1:" + std::to_string(port))) << printed;
    EXPECT_EQ(std::string::npos, printed.find("s3cretPW")) << printed;
    EXPECT_EQ(std::string::npos, printed.find("admin")) << printed;
    // The attempts to reconnect (one a second) are not logged one by one.
    size_t lines = 0;
    for (size_t at = printed.find("cannot open capture"); at != std::string::npos;
         at = printed.find("cannot open capture", at + 1))
        ++lines;
    EXPECT_EQ(1u, lines) << printed;
    EXPECT_EQ(std::vector<int>{VCN_LOST}, sink.NotifyCodes()) << "reported once";
}

TEST_F(NetworkCameraTest, RefusesBadFieldsAndTheWrongOpen) {
    CaptureRecorder sink;
    IVideoCapture* cap = nullptr;
    ASSERT_TRUE(CreateIVideoCapture(1, &cap));
    EXPECT_FALSE(cap->OpenNetworkCamera(0, 18, "127.0.0.1/x", 80, "", "", 0, 0, &sink));
    // 70000 does not fit 16 bits; cut down it would silently become port 4464.
    EXPECT_FALSE(cap->OpenNetworkCamera(0, 18, "127.0.0.1", 70000, "", "", 0, 0, &sink));
    tag_VIDEO_CAPTURE_FORMAT fmt{352, 288, 25, 4, 6, 0, 0, 0, 384};
    EXPECT_FALSE(cap->Open(0, 0, &fmt, &sink)) << "a network camera is not a device";
    EXPECT_FALSE(cap->Start(0)) << "nothing opened";
    // Release also has to work on a capture that never opened anything.
    cap->Release();
}
