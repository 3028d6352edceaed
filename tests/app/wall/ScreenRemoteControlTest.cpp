// The own screen's popup and the screen channel together under an X server of the test's own:
// a viewer's mouse record moves the pointer only once the operator ticked the popup's
// remote-control box and applied it; applying with the box clear keeps it off.

#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "media/channels/CMyChannel.h"
#include "media/channels/ChannelFakes.h"
#include "media/channels/FakeOwner.h"
#include "media/channels/api/CAVManager.h"
#include "media/settings/CaptureSettings.h"
#include "platform/PathResolver.h"
#include "platform/TestTempDir.h"
#include "support/QtTestEnvironment.h"
#include "ui/dialogs/CDialogScreenCaptureSetting.h"
#include "ui/dialogs/NoticeRecorder.h"

namespace {

using channelfakes::FakeLocalSource;
using channelfakes::FakeRelay;
using channelfakes::WaitFor;

class ScreenRemoteControl : public ::testing::Test {
protected:
    void SetUp() override {
        m_display = XOpenDisplay(nullptr);
        ASSERT_NE(m_display, nullptr);
        SetDataRootOverride(dir.Path());
        // The viewer sees a 640 x 360 picture of the screen; no microphone.
        ASSERT_TRUE(WriteVideoCaptureSetting(7, 0, 0, 4, 0, 6, 640, 360, 10, 512));
        ASSERT_TRUE(WriteAudioCaptureSetting(0, -1, 100, 21, 0, 0, 0, 0, 0));
        manager.Init(&owner);
    }
    void TearDown() override {
        if (screen) screen->Close();
        manager.Uninit();
        if (m_display) XCloseDisplay(m_display);
        SetDataRootOverride("");
    }
    // WM_MOUSEMOVE to the middle of the viewer's picture; where the pointer is afterwards.
    void ViewerMovesTheMouse(int* x, int* y) {
        XWarpPointer(m_display, None, DefaultRootWindow(m_display), 0, 0, 0, 0, 5, 5);
        XSync(m_display, False);
        const uint32_t rec[3] = {0x0200, 0, 320u | (180u << 16)};
        screen->OnTransparentData(reinterpret_cast<void*>(1), 11, reinterpret_cast<const uint8_t*>(rec),
                                  sizeof(rec));
        Window root, child;
        int wx, wy;
        unsigned int mask;
        XQueryPointer(m_display, DefaultRootWindow(m_display), &root, &child, x, y, &wx, &wy, &mask);
    }

    Display* m_display = nullptr;
    TestTempDir dir;
    FakeOwner owner;
    CAVManager manager;
    FakeRelay relay;
    CMyChannel* screen = nullptr;
};

TEST_F(ScreenRemoteControl, ViewersDriveTheScreenOnlyAfterTheBoxIsTickedAndApplied) {
    tag_MEDIA_ADDRESS_INFO record;
    std::memset(&record, 0, sizeof(record));
    record.StreamID = 0x3307;
    screen = new CMyChannel(&manager);
    ASSERT_TRUE(screen->Init(2, 0, CMyChannel::kScreenChannel, &relay, 0, &record, sizeof(record), nullptr));
    FakeLocalSource* sent = relay.LastLocal();
    ASSERT_TRUE(WaitFor(
        [&] {
            std::lock_guard<std::mutex> lock(sent->m);
            return !sent->sent.empty();
        },
        15000))
        << "no frame of the screen";

    NoticeRecorder cell(640, 480);
    CDialogScreenCaptureSetting popup(&cell);
    ASSERT_TRUE(popup.Create(IDD_SCREEN_CAPTURE_SETTING, &cell));
    const int sw = DisplayWidth(m_display, DefaultScreen(m_display));
    const int sh = DisplayHeight(m_display, DefaultScreen(m_display));
    int x = -1, y = -1;

    popup.Apply();
    EXPECT_EQ(ReadAllowRemoteControl(), 0);
    ViewerMovesTheMouse(&x, &y);
    EXPECT_EQ(x, 5);
    EXPECT_EQ(y, 5);

    popup.CheckDlgButton(IDC_SCREEN_REMOTE_CONTROL, 1);
    ViewerMovesTheMouse(&x, &y);
    EXPECT_EQ(x, 5) << "ticked but not applied";
    popup.Apply();
    EXPECT_EQ(ReadAllowRemoteControl(), 1);
    ViewerMovesTheMouse(&x, &y);
    EXPECT_EQ(x, 320 * sw / 640);
    EXPECT_EQ(y, 180 * sh / 360);

    // The capture keys were rewritten around it: the screen's type, the popup's rates.
    EXPECT_EQ(ReadVideoCaptureSetting(7).nCaptureType, 6);
    popup.DestroyWindow();
}

}  // namespace
