// The screen channel under a real X server: it captures and sends the screen, and remote
// mouse records of its viewers move the pointer only while remote control is allowed, and
// never through a camera.

#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>

#include "media/channels/api/CAVManager.h"
#include "media/channels/CMyChannel.h"
#include "media/channels/ChannelFakes.h"
#include "media/channels/FakeOwner.h"
#include "media/settings/CaptureSettings.h"
#include "platform/PathResolver.h"
#include "platform/TestTempDir.h"

namespace {

using channelfakes::FakeLocalSource;
using channelfakes::FakeRelay;
using channelfakes::WaitFor;

// Drives the channel's capture and remote control against a live X server. SetUp connects to the
// display, points the settings at a temporary directory and writes them before any channel opens;
// Open then starts channels on a fake relay that records what they send. The test feeds mouse
// records straight into a channel and reads the pointer back over its own X connection. TearDown
// closes the channels before it shuts down the manager they were built with.
class MyChannelScreen : public ::testing::Test {
protected:
    void SetUp() override {
        const char* d = std::getenv("DISPLAY");
        if (d == nullptr || *d == '\0') GTEST_SKIP() << "no X display";
        // Makes up to 40 attempts 50 ms apart, about two seconds in all, so a server that is still
        // starting does not cause a skip.
        for (int i = 0; i < 40 && m_display == nullptr; ++i) {
            m_display = XOpenDisplay(nullptr);
            if (m_display == nullptr) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        if (m_display == nullptr) GTEST_SKIP() << "no X display";
        SetDataRootOverride(dir.Path());
        // The viewer sees a 640 x 360 picture of the screen; no microphone.
        ASSERT_TRUE(WriteVideoCaptureSetting(7, 0, 0, 4, 0, 6, 640, 360, 10, 512));
        ASSERT_TRUE(WriteAudioCaptureSetting(0, -1, 100, 21, 0, 0, 0, 0, 0));
        manager.Init(&owner);
    }
    void TearDown() override {
        // The channels hold the manager and the relay, so they are closed while both still exist.
        for (CMyChannel* c : channels) c->Close();
        manager.Uninit();
        // TearDown also runs after SetUp has skipped, when there may be no connection to close.
        if (m_display) XCloseDisplay(m_display);
        SetDataRootOverride("");
    }
    CMyChannel* Open(DWORD number, DWORD mode) {
        tag_MEDIA_ADDRESS_INFO record;
        memset(&record, 0, sizeof(record));
        // Adding the number gives each channel of a test its own stream id on the shared relay.
        record.StreamID = 0x3300 + number;
        auto* c = new CMyChannel(&manager);
        EXPECT_TRUE(c->Init(mode, 0, number, &relay, 0, &record, sizeof(record), nullptr));
        channels.push_back(c);
        return c;
    }
    void Pointer(int* x, int* y) {
        Window root, child;
        int wx, wy;
        unsigned int mask;
        XQueryPointer(m_display, DefaultRootWindow(m_display), &root, &child, x, y, &wx, &wy,
                      &mask);
    }
    void Warp(int x, int y) {
        XWarpPointer(m_display, None, DefaultRootWindow(m_display), 0, 0, 0, 0, x, y);
        // Waits until the server has processed the warp, so it cannot arrive after the move under
        // test and undo it.
        XSync(m_display, False);
    }

    Display* m_display = nullptr;
    TestTempDir dir;
    FakeOwner owner;
    CAVManager manager;
    FakeRelay relay;
    std::vector<CMyChannel*> channels;
};

TEST_F(MyChannelScreen, ScreenIsCapturedAndRemoteMouseObeysTheSetting) {
    CMyChannel* screen = Open(CMyChannel::kScreenChannel, 2);
    FakeLocalSource* sent = relay.LastLocal();
    ASSERT_EQ(screen->GetCaptureKind(), CMyChannel::kScreenKind);
    // Capture runs in the background, so the test polls for up to 15 seconds and takes the
    // source's lock before looking at its list.
    ASSERT_TRUE(WaitFor(
        [&] {
            std::lock_guard<std::mutex> lock(sent->m);
            return !sent->sent.empty() && sent->sent.front().type == 106;
        },
        15000))
        << "no H.264 frame of the screen";
    CMyChannel* camera = Open(0, 1);

    const int sw = DisplayWidth(m_display, DefaultScreen(m_display));
    const int sh = DisplayHeight(m_display, DefaultScreen(m_display));
    struct Case {
        const char* name;
        CMyChannel* channel;
        int allow;
        // The order of the rows matters because the setting persists between them. -1 writes
        // nothing, so the default can only be tested first. The camera row keeps the setting at 1,
        // which leaves the kind of channel as the only reason to refuse.
        bool moves;
    } cases[] = {
        {"not allowed (the default)", screen, -1, false},
        {"switched off", screen, 0, false},
        {"allowed", screen, 1, true},
        {"allowed, but through a camera", camera, 1, false},
        {"switched off again acts at once", screen, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.allow >= 0) {
            ASSERT_TRUE(WriteAllowRemoteControl(c.allow));
        }
        Warp(5, 5);
        // WM_MOUSEMOVE to the middle of the viewer's picture.
        const uint32_t rec[3] = {0x0200, 0, 320u | (180u << 16)};
        // The position is packed with x in the low 16 bits and y in the high 16: 320 and 180 give
        // 0x00B40140.
        c.channel->OnTransparentData(reinterpret_cast<void*>(1), 11,
                                     reinterpret_cast<const uint8_t*>(rec), sizeof(rec));
        int x = -1, y = -1;
        Pointer(&x, &y);
        if (c.moves) {
            // Picture coordinates scale to the screen: on a 1920 x 1080 screen the pointer lands
            // at 320 * 1920 / 640 = 960 and 180 * 1080 / 360 = 540.
            EXPECT_EQ(x, 320 * sw / 640);
            EXPECT_EQ(y, 180 * sh / 360);
        } else {
            // The pointer must still be where Warp put it.
            EXPECT_EQ(x, 5);
            EXPECT_EQ(y, 5);
        }
    }
}

}  // namespace
