// The own camera's picture on the screen: the main window logged in at the fake management
// server with a camera-0 key and its relay blocks, camera 0 capturing from the media
// library's test source through a real channel manager, and the pixels read back from an X
// server of the test's own. What counts is what the X server holds inside the cell's
// surface rectangle, below its title band: the colour bars there, and the test source's
// moving square changing them.

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include "app/frame/PrivateXServer.h"
#include "app/layers/MainWindowFixture.h"
#include "app/wall/VideoLayoutWindow.h"
#include "app/wall/VideoWallTypes.h"
#include "libs/mevik/render/MevikRender.h"
#include "libs/mevik/video/VideoDevices.h"
#include "media/channels/CAVChannelManager.h"
#include "media/settings/CaptureSettings.h"

using namespace mainwindowtest;

namespace {

constexpr uint32_t kOwn = 7001;
constexpr uint32_t kCameraKey = 70010;

// The upper bars of the test source, left to right, at 75 %.
struct Bar {
    const char* name;
    int r, g, b;
};
constexpr Bar kBars[7] = {{"grey", 191, 191, 191}, {"yellow", 191, 191, 0}, {"cyan", 0, 191, 191},
                          {"green", 0, 191, 0},    {"magenta", 191, 0, 191}, {"red", 191, 0, 0},
                          {"blue", 0, 0, 191}};

class OwnCameraPictureTest : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        if (!frametest::PrivateXServerRunning() || QGuiApplication::platformName() != "xcb") {
            GTEST_SKIP() << "needs an X server of its own";
        }
        InitMevikRender();
        m_previousFactory = SetAVManagerFactory(&CreateDefaultAVManager);
        m_factorySet = true;
        SetVideoTestSourceEnabled(true);
        const int testSource = GetVideoCaptureDeviceCount() - 1;
        ASSERT_TRUE(WriteVideoCaptureSetting(0, 0, testSource, 4, 0, 6, 352, 288, 25, 384));
        m_server.SetLoginReply("op", kOwn, LoginReply(kOwn, kCameraKey));
        std::vector<uint8_t> relays = cmswire::VtduBlock(11, "127.0.0.1", 6001);
        const std::vector<uint8_t> two = cmswire::VtduBlock(12, "127.0.0.1", 6002);
        relays.insert(relays.end(), two.begin(), two.end());
        m_server.AddFrameAfterLogin("op", 80013, 0, relays);
        OpenLoggedIn();
        ASSERT_TRUE(PumpUntil([&] { return m_dlg->GetVtduAddress1()->ID == 11; }, kWaitMs));
        ASSERT_TRUE(PumpUntil(
            [&] {
                QWidget* w = m_dlg->GetWidget();
                return w && w->windowHandle() && w->windowHandle()->isExposed();
            },
            kWaitMs))
            << "the main window was never shown";
    }
    void TearDown() override {
        MainWindowTest::TearDown();
        if (m_factorySet) SetAVManagerFactory(m_previousFactory);
        ClearVideoTestSourceOverride();
    }

    // What the X server holds in the cell's surface rectangle: the cell less its 1-pixel
    // frame and its 20-pixel title band.
    QImage GrabSurfaceRect(VideoLayoutWindow* cell) {
        QWidget* w = cell->GetWidget();
        QWidget* top = w->window();
        const QPoint at = w->mapTo(top, QPoint(1, CELL_TITLE_HEIGHT + 1));
        return top->screen()
            ->grabWindow(top->winId(), at.x(), at.y(), w->width() - 2, w->height() - CELL_TITLE_HEIGHT - 2)
            .toImage()
            .convertToFormat(QImage::Format_RGB32);
    }

    AVManagerFactory m_previousFactory = nullptr;
    bool m_factorySet = false;
};

// The bars that the grab does not show where the picture, stretched over the rectangle,
// puts them; empty when all seven are there.
std::string MissingBars(const QImage& img) {
    std::string missing;
    if (img.width() < 70 || img.height() < 30) return "the rectangle is too small";
    for (int i = 0; i < 7; ++i) {
        const QRgb p = img.pixel((2 * i + 1) * img.width() / 14, img.height() / 3);
        const Bar& bar = kBars[i];
        if (std::abs(qRed(p) - bar.r) > 40 || std::abs(qGreen(p) - bar.g) > 40 || std::abs(qBlue(p) - bar.b) > 40) {
            missing += std::string(missing.empty() ? "" : ", ") + bar.name;
        }
    }
    return missing;
}

TEST_F(OwnCameraPictureTest, OwnCameraCellShowsTheRunningTestPictureInItsSurface) {
    ASSERT_TRUE(m_dlg->OpenLocalChannel(0, -1, -1, 1, 1));
    VideoLayoutWindow* cell = m_dlg->FindVideoWindow(VWK_LOCAL, 0, 0);
    ASSERT_NE(cell, nullptr);
    ASSERT_NE(cell->GetChannel(), nullptr);
    ASSERT_TRUE(cell->IsTitleShown());

    std::string missing;
    EXPECT_TRUE(PumpUntil([&] { return (missing = MissingBars(GrabSurfaceRect(cell))).empty(); }, kWaitMs))
        << "the surface rectangle does not show the colour bars; missing: " << missing;

    // The picture runs: the bottom band, where the test source's square moves, changes.
    const auto band = [&] {
        const QImage img = GrabSurfaceRect(cell);
        return img.copy(0, img.height() * 3 / 4, img.width(), img.height() / 4);
    };
    const QImage first = band();
    EXPECT_TRUE(PumpUntil([&] { return band() != first; }, kWaitMs)) << "the picture does not move";

    // Closed, the rectangle no longer shows the bars.
    m_dlg->CloseLocalChannel(0, true);
    ASSERT_EQ(m_dlg->FindVideoWindow(VWK_LOCAL, 0, 0), nullptr);
    EXPECT_TRUE(PumpUntil([&] { return MissingBars(GrabSurfaceRect(cell)).size() > 20; }, kWaitMs))
        << "the closed cell still shows the bars";
}

}  // namespace
