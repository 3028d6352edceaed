// Meeting stream 1 at a fake MCU while the real manager moves it between camera 1 (the
// media library's test source, 352 x 288) and the screen channel (640 x 360 under a real X
// server): each switch shows the new picture size from a key frame on, and no frame of the
// old source follows it.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "libs/mevik/video/VideoDevices.h"
#include "libs/mevik/video/VideoFramePrefix.h"
#include "media/channels/api/AVChannelRecords.h"
#include "media/channels/CAVChannelManager.h"
#include "media/channels/ChannelFakes.h"
#include "media/channels/FakeOwner.h"
#include "media/settings/CaptureSettings.h"
#include "peers/FakeMcu.h"
#include "platform/PathResolver.h"
#include "platform/TestTempDir.h"

namespace {

using channelfakes::WaitFor;

struct Frame {
    uint16_t width = 0, height = 0;
    bool key = false;
};

class MeetingScreen : public ::testing::Test {
protected:
    void SetUp() override {
        const char* d = std::getenv("DISPLAY");
        if (d == nullptr || *d == '\0') GTEST_SKIP() << "no X display";
        SetDataRootOverride(dir.Path());
        SetVideoTestSourceEnabled(true);
        const int testSource = GetVideoCaptureDeviceCount() - 1;
        ASSERT_TRUE(WriteVideoCaptureSetting(1, 0, testSource, 4, 0, 6, 352, 288, 25, 512));
        ASSERT_TRUE(WriteVideoCaptureSetting(7, 0, 0, 4, 0, 6, 640, 360, 10, 512));
        ASSERT_TRUE(WriteAudioCaptureSetting(0, -1, 100, 21, 0, 0, 0, 0, 0));
        ASSERT_TRUE(mcu.Start("127.0.0.4"));
        owner.mcuPort = mcu.GetPort();
        owner.meetingId = kRoom;
        owner.meetingState = 2;
        ASSERT_TRUE(manager.Init(&owner));
    }
    void TearDown() override {
        manager.Uninit();
        mcu.Stop();
        ClearVideoTestSourceOverride();
        SetDataRootOverride("");
    }
    // The video frames the MCU got, in order.
    std::vector<Frame> Video() {
        std::vector<Frame> out;
        for (const FakeMcu::Packet& p : mcu.GetPackets(0)) {
            if (p.type != 106) continue;
            Frame f;
            f.key = (p.flags & 1) != 0;
            ParseVideoFramePrefix(p.payload.data(), p.payload.size(), &f.width, &f.height);
            out.push_back(f);
        }
        return out;
    }
    // Waits for `frames` frames of width w after the first `from`; checks that the first
    // of them is a key frame and that no frame of another size follows it.
    void ExpectSwitchTo(size_t from, uint16_t w, const char* what) {
        SCOPED_TRACE(what);
        size_t at = SIZE_MAX;
        ASSERT_TRUE(WaitFor(
            [&] {
                const std::vector<Frame> v = Video();
                for (size_t i = from; i < v.size(); ++i) {
                    if (v[i].width == w) {
                        at = i;
                        return v.size() >= i + 3;
                    }
                }
                return false;
            },
            15000))
            << "no frame of width " << w;
        const std::vector<Frame> v = Video();
        EXPECT_TRUE(v[at].key) << "the first frame of the new source is not a key frame";
        for (size_t i = at; i < v.size(); ++i) EXPECT_EQ(v[i].width, w) << i;
    }

    static constexpr DWORD kRoom = 0x0303;
    TestTempDir dir;
    FakeOwner owner;
    CAVChannelManager manager;
    FakeMcu mcu;
};

TEST_F(MeetingScreen, ScreenTakesStreamOneAndGivesItBack) {
    tag_MEETING_CHANNEL_INFO info{};
    info.OwnUserID = 5;
    info.OwnMemberID = 6;
    info.CameraNumber = 1;
    info.StreamKey = 7;
    info.McuIP[0] = 0x7F000004;  // 127.0.0.4
    ASSERT_NE(manager.CreateChannel(AV_CHANNEL_MEETING, 0, kRoom, 1, 0, 0, &info, sizeof(info),
                                    nullptr),
              nullptr);
    tag_MEDIA_ADDRESS_INFO camera{};
    camera.StreamID = 0x3301;
    ASSERT_NE(manager.CreateChannel(AV_CHANNEL_MY, 2, 0, 1, 0, 0, &camera, sizeof(camera),
                                    nullptr),
              nullptr);
    ASSERT_TRUE(mcu.WaitForPackets(0, 10000, [](const std::vector<FakeMcu::Packet>& p) {
        return !p.empty();
    }));
    ASSERT_TRUE(mcu.Send(0, FakeMcu::ControlBytes(2)));
    ExpectSwitchTo(0, 352, "camera 1");

    tag_MEDIA_ADDRESS_INFO screen{};
    screen.StreamID = 0x3307;
    const size_t beforeScreen = Video().size();
    ASSERT_NE(manager.CreateChannel(AV_CHANNEL_MY, 2, 0, 7, 0, 0, &screen, sizeof(screen),
                                    nullptr),
              nullptr);
    ExpectSwitchTo(beforeScreen, 640, "the screen");

    const size_t beforeBack = Video().size();
    EXPECT_TRUE(manager.DestroyChannel(AV_CHANNEL_MY, 0, 7));
    ExpectSwitchTo(beforeBack, 352, "camera 1 again");
}

}  // namespace
