// Capture from the test source: the device list, what Open refuses, the preview in the
// window, snapshots, the upside-down flag, the on-screen text, and which remote inputs are
// taken.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cmath>
#include <cstring>
#include <mutex>
#include <string>
#include <utility>

#include "VideoTestSupport.h"
#include "libs/mevik/video/IVideoCapture.h"
#include "libs/mevik/video/OsdFont.h"
#include "libs/mevik/video/VideoDevices.h"
#include "platform/CodePage.h"
#include "platform/MessageOnlyWindow.h"

namespace {


struct CaptureDeleter {
    void operator()(IVideoCapture* c) const {
        if (c) c->Release();
    }
};
using CapturePtr = std::unique_ptr<IVideoCapture, CaptureDeleter>;

int TestSourceIndex() {
    SetVideoTestSourceEnabled(true);
    return GetVideoCaptureDeviceCount() - 1;
}

CapturePtr OpenTestSource(IVideoCaptureEvent* sink, HWND hWnd = 0, int w = 352, int h = 288) {
    IVideoCapture* c = nullptr;
    EXPECT_TRUE(CreateIVideoCapture(0, &c));
    tag_VIDEO_CAPTURE_FORMAT fmt{static_cast<uint16_t>(w), static_cast<uint16_t>(h), 25, 4, 6, 0, 0, 0, 384};
    EXPECT_TRUE(c->Open(hWnd, TestSourceIndex(), &fmt, sink));
    return CapturePtr(c);
}

}  // namespace

TEST(VideoDevices, TestSourceListedLastOnlyWhenEnabled) {
    SetVideoTestSourceEnabled(false);
    const int without = GetVideoCaptureDeviceCount();
    SetVideoTestSourceEnabled(true);
    ASSERT_EQ(without + 1, GetVideoCaptureDeviceCount());
    char name[64];
    ASSERT_TRUE(GetVideoCaptureDeviceName(without, name, sizeof(name)));
    EXPECT_STREQ(kVideoTestSourceName, name);
    char small[5];
    ASSERT_TRUE(GetVideoCaptureDeviceName(without, small, sizeof(small)));
    EXPECT_STREQ("NUVR", small);
    EXPECT_FALSE(GetVideoCaptureDeviceName(without + 1, name, sizeof(name)));
    EXPECT_STREQ("", name);
    EXPECT_FALSE(GetVideoCaptureDeviceName(-1, name, sizeof(name)));
    ClearVideoTestSourceOverride();
}

TEST(VideoCaptureOpen, RefusesWhatCannotBeCaptured) {
    CaptureRecorder sink;
    const int src = TestSourceIndex();
    struct Case {
        const char* what;
        int kind, device;
        tag_VIDEO_CAPTURE_FORMAT fmt;
    } cases[] = {
        {"codec 8", 0, src, {352, 288, 25, 4, 8, 0, 0, 0, 384}},
        {"MJPEG is decode only", 0, src, {352, 288, 25, 4, 9, 0, 0, 0, 384}},
        {"0 fps", 0, src, {352, 288, 0, 4, 6, 0, 0, 0, 384}},
        {"61 fps", 0, src, {352, 288, 61, 4, 6, 0, 0, 0, 384}},
        {"bit rate 15", 0, src, {352, 288, 25, 4, 6, 0, 0, 0, 15}},
        {"device past the list", 0, src + 1, {352, 288, 25, 4, 6, 0, 0, 0, 384}},
        {"negative device", 0, -1, {352, 288, 25, 4, 6, 0, 0, 0, 384}},
        {"huge picture", 0, src, {8000, 288, 25, 4, 6, 0, 0, 0, 384}},
    };
    for (const Case& c : cases) {
        IVideoCapture* cap = nullptr;
        ASSERT_TRUE(CreateIVideoCapture(c.kind, &cap));
        EXPECT_FALSE(cap->Open(0, c.device, &c.fmt, &sink)) << c.what;
        EXPECT_FALSE(cap->Start(0)) << c.what;
        cap->Release();
    }
    IVideoCapture* cap = nullptr;
    EXPECT_FALSE(CreateIVideoCapture(2, &cap));
    EXPECT_FALSE(CreateIVideoCapture(4, &cap));
    EXPECT_EQ(nullptr, cap);
}

TEST(VideoCapture, PreviewReachesTheWindowInItsRectangle) {
    MessageOnlyWindow wnd([](UINT, WPARAM, LPARAM) -> LRESULT { return 0; });
    auto surface = std::make_shared<RecordingSurface>();
    RegisterVideoSurface(wnd.GetSafeHwnd(), surface);
    CaptureRecorder sink;
    CapturePtr cap = OpenTestSource(&sink, wnd.GetSafeHwnd());
    cap->SetRect(0, 0, 176, 144);
    ASSERT_TRUE(cap->Start(0));
    sink.NextPicture(3);
    auto pic = surface->Last();
    ASSERT_TRUE(pic);
    EXPECT_EQ(176, pic->nWidth);
    EXPECT_EQ(144, pic->nHeight);
    // The first bar is 75 % grey, the second yellow.
    Rgb grey = MeanOfPicture(*pic, 4, 20, 15, 60);
    Rgb yellow = MeanOfPicture(*pic, 30, 20, 15, 60);
    EXPECT_NEAR(191, grey.r, 12);
    EXPECT_NEAR(191, grey.b, 12);
    EXPECT_GT(yellow.r, 160);
    EXPECT_LT(yellow.b, 40);
    UnregisterVideoSurface(wnd.GetSafeHwnd());
}

// The test source runs: a white square sweeps the dark part of the bottom band, so two
// pictures apart in time differ there, while the upper bars keep their colours. Sizes: the
// usual one and the smallest the tests use.
TEST(VideoCapture, TestSourceSquareMovesBelowStillBars) {
    for (const auto& [w, h] : {std::pair{352, 288}, std::pair{176, 144}}) {
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        CaptureRecorder sink;
        CapturePtr cap = OpenTestSource(&sink, 0, w, h);
        ASSERT_TRUE(cap->Start(0));
        // The square's centre along the band: the mean column of its bright luma.
        const auto squareX = [&](const std::vector<uint8_t>& pic) {
            double sum = 0;
            int count = 0;
            for (int y = h * 3 / 4 + 2; y < h; ++y) {
                for (int x = w * 4 / 7; x < w * 6 / 7; ++x) {
                    if (pic[static_cast<size_t>(y * w + x)] > 200) {
                        sum += x;
                        ++count;
                    }
                }
            }
            return count > 16 ? sum / count : -1.0;
        };
        const std::vector<uint8_t> first = sink.NextPicture(2);
        const std::vector<uint8_t> later = sink.NextPicture(3);
        ASSERT_EQ(first.size(), static_cast<size_t>(w * h * 3 / 2));
        ASSERT_EQ(later.size(), first.size());
        const double before = squareX(first), after = squareX(later);
        ASSERT_GE(before, 0) << "no square in the bottom band";
        ASSERT_GE(after, 0) << "no square in the bottom band";
        EXPECT_GE(std::abs(after - before), 2.0) << "the square did not move";
        ExpectBars(later.data(), w, h, 3.0, "upper bars");
    }
}

TEST(VideoCapture, SnapshotOfTheLastPicture) {
    std::string dir = MakeTestDir("capture_snapshot");
    CaptureRecorder sink;
    CapturePtr cap = OpenTestSource(&sink, 0, 320, 240);
    const std::string path = dir + "/cap.bmp";
    EXPECT_FALSE(cap->SaveSnapshot(path.c_str())) << "no picture yet";
    EXPECT_EQ(320, cap->GetWidth()) << "configured size before the first picture";
    ASSERT_TRUE(cap->Start(0));
    sink.NextPicture(2);
    ASSERT_TRUE(cap->SaveSnapshot(path.c_str()));
    BmpImage img;
    ASSERT_TRUE(ReadBmp24(path, &img));
    EXPECT_EQ(320, img.width);
    EXPECT_EQ(240, img.height);
    Rgb blue = MeanOfBmp(img, 320 - 30, 30, 20, 80);  // the last upper bar
    EXPECT_GT(blue.b, 150);
    EXPECT_LT(blue.r, 40);
}

TEST(VideoCapture, FlipTurnsThePictureUpsideDown) {
    CaptureRecorder sink;
    CapturePtr cap = OpenTestSource(&sink);
    ASSERT_TRUE(cap->Start(0));
    std::vector<uint8_t> upright = sink.NextPicture(2);
    EXPECT_FALSE(cap->GetFlip());
    cap->SetFlip();
    EXPECT_TRUE(cap->GetFlip());
    std::vector<uint8_t> flipped = sink.NextPicture(3);
    // Turned by 180 degrees: the top-left grey bar is now at the bottom right.
    Yuv before = MeanOfI420(upright.data(), 352, 288, 5, 20, 30, 60);
    Yuv after = MeanOfI420(flipped.data(), 352, 288, 352 - 35, 288 - 80, 30, 60);
    EXPECT_NEAR(before.y, after.y, 3);
    EXPECT_NEAR(before.u, after.u, 3);
    Yuv afterTopLeft = MeanOfI420(flipped.data(), 352, 288, 5, 20, 30, 60);
    EXPECT_GT(std::abs(afterTopLeft.y - before.y), 20) << "the top left changed";
    cap->SetFlip();
    EXPECT_FALSE(cap->GetFlip());
}

TEST(VideoCapture, OnScreenTextIsDrawnWhereAndAsAsked) {
    // The second text looks like filter-graph syntax and like drawtext's expansions; it must
    // be drawn as text like any other.
    for (const char* utf8 : {"通道 ABC 123", "%{localtime} [in];drawbox=x=0:y=0'"}) {
        CaptureRecorder sink;
        CapturePtr cap = OpenTestSource(&sink);
        ASSERT_TRUE(cap->Start(0));
        std::vector<uint8_t> plain = sink.NextPicture(2);
        // LOGFONT: height -40, weight 700, GB2312, face "黑体" in the ANSI code page.
        uint8_t lf[60] = {};
        const int32_t height = -40, weight = 700;
        std::memcpy(lf, &height, 4);
        std::memcpy(lf + 16, &weight, 4);
        lf[23] = 134;
        std::string face = Utf8ToAnsiString("黑体");
        std::memcpy(lf + 28, face.data(), face.size());
        cap->SetOSDFont(lf);
        cap->SetOSDColor(RGB(0, 0, 0));
        cap->SetOSDPosition(20, 150);
        cap->SetOSDText(Utf8ToAnsiString(utf8).c_str());
        std::vector<uint8_t> text = sink.NextPicture(3);
        ASSERT_FALSE(text.empty()) << utf8;
        // Black text over the lower bars darkens them; the upper bars stay as they were.
        Yuv plainBox = MeanOfI420(plain.data(), 352, 288, 20, 150, 200, 40);
        Yuv textBox = MeanOfI420(text.data(), 352, 288, 20, 150, 200, 40);
        EXPECT_LT(textBox.y, plainBox.y - 5) << "no text drawn: " << utf8;
        Yuv plainTop = MeanOfI420(plain.data(), 352, 288, 20, 20, 200, 60);
        Yuv textTop = MeanOfI420(text.data(), 352, 288, 20, 20, 200, 60);
        EXPECT_NEAR(plainTop.y, textTop.y, 2) << utf8;
        cap->SetOSDText("");
        std::vector<uint8_t> cleared = sink.NextPicture(3);
        Yuv clearedBox = MeanOfI420(cleared.data(), 352, 288, 20, 150, 200, 40);
        EXPECT_NEAR(plainBox.y, clearedBox.y, 2) << utf8;
    }
}

TEST(OsdFont, WindowsFaceFallsBackToAFontThatHasTheCharacters) {
    const std::string file = FindOsdFontFile("黑体", true, false, "通道 1");
    ASSERT_FALSE(file.empty());
    EXPECT_TRUE(file.find("wqy") != std::string::npos || file.find("CJK") != std::string::npos)
        << file;
}

TEST(VideoCapture, RemoteInputTakesOnlyValidRecords) {
    CaptureRecorder sink;
    CapturePtr cap = OpenTestSource(&sink);
    auto u32 = [](uint32_t v) {
        std::vector<uint8_t> b(4);
        std::memcpy(b.data(), &v, 4);
        return b;
    };
    std::vector<uint8_t> mouse(12, 0);
    struct Case {
        const char* what;
        int type;
        std::vector<uint8_t> data;
        bool accepted;
    } cases[] = {
        {"frame rate 15", 13, u32(15), true},
        {"frame rate 1", 13, u32(1), true},
        {"frame rate 0", 13, u32(0), false},
        {"frame rate 61", 13, u32(61), false},
        {"frame rate 2^32-1", 13, u32(0xFFFFFFFF), false},
        {"frame rate, 3 bytes", 13, {15, 0, 0}, false},
        {"frame rate, 5 bytes", 13, {15, 0, 0, 0, 0}, false},
        {"bit rate 512", 14, u32(512), true},
        {"bit rate 15", 14, u32(15), false},
        {"bit rate 20001", 14, u32(20001), false},
        {"mouse on a camera", 11, mouse, false},
        {"key on a camera", 12, mouse, false},
        {"unknown type", 15, u32(1), false},
        {"type 0", 0, u32(1), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.accepted, cap->RemoteInput(c.type, c.data.data(), static_cast<int>(c.data.size())))
            << c.what;
    EXPECT_FALSE(cap->RemoteInput(13, nullptr, 4));
}

TEST(VideoCapture, FrameRateChangeReachesTheSource) {
    // 25 fps, then 5 fps by remote input: the pictures per second follow.
    CaptureRecorder sink;
    CapturePtr cap = OpenTestSource(&sink, 0, 176, 144);
    ASSERT_TRUE(cap->Start(0));
    sink.NextPicture(5);
    const uint32_t fps = 5;
    ASSERT_TRUE(cap->RemoteInput(13, &fps, 4));
    sink.NextPicture(3);  // the source has been opened again by now
    const int before = sink.PictureCount();
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    const int after = sink.PictureCount();
    EXPECT_LE(after - before, 9) << "still at the old rate";
    EXPECT_GE(after - before, 3);
}

TEST(VideoCapture, NewReceiversGetAKeyFrameAtOnce) {
    CaptureRecorder sink;
    CapturePtr cap = OpenTestSource(&sink, 0, 176, 144);
    ASSERT_TRUE(cap->Start(0));
    ASSERT_TRUE(sink.WaitEncoded(6));
    cap->SetReceiversPresent(false);
    ASSERT_TRUE(sink.WaitEncoded(3));
    const size_t before = sink.Encoded().size();
    cap->SetReceiversPresent(true);
    ASSERT_TRUE(sink.WaitEncoded(3));
    std::vector<EncodedFrame> frames = sink.Encoded();
    for (size_t i = 1; i + 3 < before; ++i) EXPECT_FALSE(frames[i].key) << "frame " << i;
    bool key = false;
    for (size_t i = before; i < before + 3; ++i) key = key || frames[i].key;
    EXPECT_TRUE(key) << "no key frame for the new receivers";
}

TEST(VideoCapture, DeinterlacedCaptureStillGivesThePicture) {
    CaptureRecorder sink;
    IVideoCapture* raw = nullptr;
    ASSERT_TRUE(CreateIVideoCapture(0, &raw));
    CapturePtr cap(raw);
    tag_VIDEO_CAPTURE_FORMAT fmt{352, 288, 25, 4, 6, 0, 1, 0, 384};
    ASSERT_TRUE(cap->Open(0, TestSourceIndex(), &fmt, &sink));
    ASSERT_TRUE(cap->Start(0));
    std::vector<uint8_t> pic = sink.NextPicture(3);
    ASSERT_EQ(352u * 288 * 3 / 2, pic.size());
    Yuv yellow = MeanOfI420(pic.data(), 352, 288, 60, 40, 30, 60);
    EXPECT_NEAR(162, yellow.y, 4);
    EXPECT_NEAR(44, yellow.u, 4);
}

TEST(VideoCapture, ReleaseWhileRunningAndWithoutStart) {
    CaptureRecorder sink;
    for (int i = 0; i < 3; ++i) {
        CapturePtr cap = OpenTestSource(&sink);
        if (i > 0) {
            ASSERT_TRUE(cap->Start(0));
        }
        if (i > 1) sink.NextPicture(1);
    }
}
