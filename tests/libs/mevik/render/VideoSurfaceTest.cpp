// Video surfaces on real windows: a player fed from a worker thread shows its picture in the
// window (checked by the pixels of the grabbed window); a player without a window shows its
// newest picture once SetWindow gives it one; pictures that come faster than the UI paints
// are dropped, never queued; a window closed while its player draws is never drawn into.

#include <gtest/gtest.h>

#include <QImage>
#include <QWidget>
#include <atomic>
#include <thread>

#include "libs/mevik/video/VideoTestSupport.h"
#include "libs/mevik/render/VideoSurfaceProvider.h"
#include "libs/mevik/render/VideoSurfaceView.h"
#include "libs/mevik/video/IVideoPlayer.h"
#include "platform/window/CWnd.h"
#include "support/QtTestEnvironment.h"

namespace {

struct PlayerDeleter {
    void operator()(IVideoPlayer* p) const {
        if (p) p->Release();
    }
};
using PlayerPtr = std::unique_ptr<IVideoPlayer, PlayerDeleter>;

PlayerPtr MakePlayer() {
    IVideoPlayer* p = nullptr;
    EXPECT_TRUE(CreateIVideoPlayer(10, &p));
    return PlayerPtr(p);
}

std::unique_ptr<CWnd> MakeWindow(int w, int h) {
    auto wnd = std::make_unique<CWnd>();
    EXPECT_TRUE(wnd->Create("video", WS_POPUP | WS_VISIBLE, RECT{0, 0, w, h}, nullptr));
    wnd->SetBackgroundColor(RGB(0, 255, 0));
    return wnd;
}

QImage Grab(CWnd& w) {
    return w.GetWidget()->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

CVideoSurfaceView* ViewOf(CWnd& w) { return CVideoSurfaceView::FindOn(w.GetWidget()); }

bool IsRed(QRgb c) { return qRed(c) > 200 && qGreen(c) < 50 && qBlue(c) < 50; }
bool IsBlue(QRgb c) { return qRed(c) < 50 && qGreen(c) < 50 && qBlue(c) > 200; }

class VideoSurfaceTest : public ::testing::Test {
protected:
    void SetUp() override { InstallVideoSurfaceProvider(); }
    void TearDown() override { RemoveVideoSurfaceProvider(); }
};

}  // namespace

TEST_F(VideoSurfaceTest, PlayerOnAWorkerThreadShowsItsPictureInTheWindow) {
    auto wnd = MakeWindow(320, 240);
    const auto frames = EncodeRedBlueFrames(6, 20);
    PlayerPtr player = MakePlayer();
    ASSERT_TRUE(player->Open(wnd->GetSafeHwnd(), 352, 288, 0, 1));
    player->SetRect(0, 0, 320, 240);
    std::atomic<bool> done{false};
    std::thread feeder([&] {
        for (const auto& f : frames) {
            player->DrawFrame(f.data(), static_cast<int>(f.size()), 6, 0, 0);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        done = true;
    });
    ASSERT_TRUE(PumpUntil([&] {
        CVideoSurfaceView* v = ViewOf(*wnd);
        return done && v && v->GetStats().nPainted > 0;
    }));
    feeder.join();
    PumpFor(50);
    QImage img = Grab(*wnd);
    EXPECT_TRUE(IsRed(img.pixel(40, 120))) << std::hex << img.pixel(40, 120);
    EXPECT_TRUE(IsRed(img.pixel(150, 20)));
    EXPECT_TRUE(IsBlue(img.pixel(170, 120))) << std::hex << img.pixel(170, 120);
    EXPECT_TRUE(IsBlue(img.pixel(300, 220)));
}

TEST_F(VideoSurfaceTest, NullWindowPlayerShowsItsLastPictureAfterSetWindow) {
    const auto frames = EncodeRedBlueFrames(6, 5);
    PlayerPtr player = MakePlayer();
    ASSERT_TRUE(player->Open(0, 352, 288, 0, 1));
    for (const auto& f : frames)
        ASSERT_TRUE(player->DrawFrame(f.data(), static_cast<int>(f.size()), 6, 0, 0));

    auto wnd = MakeWindow(200, 100);
    PumpFor(20);
    QImage before = Grab(*wnd);
    EXPECT_EQ(qRgb(0, 255, 0), before.pixel(50, 50)) << "nothing shown yet";
    player->SetRect(0, 0, 200, 100);
    player->SetWindow(wnd->GetSafeHwnd());
    ASSERT_TRUE(PumpUntil([&] {
        CVideoSurfaceView* v = ViewOf(*wnd);
        return v && v->GetStats().nPainted > 0;
    }));
    QImage img = Grab(*wnd);
    EXPECT_TRUE(IsRed(img.pixel(20, 50)));
    EXPECT_TRUE(IsBlue(img.pixel(180, 50)));
}

// An empty rectangle (what the channels give: "fit the window") fills the whole surface,
// larger or smaller than the picture, and follows the window when it is resized.
TEST_F(VideoSurfaceTest, EmptyRectangleFillsTheWindowAndFollowsItsSize) {
    auto wnd = MakeWindow(500, 400);
    PlayerPtr player = MakePlayer();
    ASSERT_TRUE(player->Open(wnd->GetSafeHwnd(), 352, 288, 0, 1));
    player->SetRect(0, 0, 0, 0);
    const auto frames = EncodeRedBlueFrames(6, 3);
    auto paintedOnce = [&](uint64_t after) {
        return PumpUntil([&] {
            CVideoSurfaceView* v = ViewOf(*wnd);
            return v && v->GetStats().nPainted > after;
        });
    };
    for (const auto& f : frames)
        ASSERT_TRUE(player->DrawFrame(f.data(), static_cast<int>(f.size()), 6, 0, 0));
    ASSERT_TRUE(paintedOnce(0));
    PumpFor(30);
    QImage img = Grab(*wnd);
    EXPECT_TRUE(IsRed(img.pixel(10, 390))) << std::hex << img.pixel(10, 390);
    EXPECT_TRUE(IsBlue(img.pixel(490, 390))) << std::hex << img.pixel(490, 390);
    EXPECT_TRUE(IsBlue(img.pixel(490, 10)));

    // The window shrinks below the picture's size; the cell fits the player again.
    const uint64_t painted = ViewOf(*wnd)->GetStats().nPainted;
    wnd->MoveWindow(0, 0, 200, 120);
    PumpFor(30);
    player->SetRect(0, 0, 0, 0);
    ASSERT_TRUE(paintedOnce(painted));
    PumpFor(30);
    img = Grab(*wnd);
    ASSERT_EQ(200, img.width());
    EXPECT_TRUE(IsRed(img.pixel(5, 115)));
    EXPECT_TRUE(IsBlue(img.pixel(195, 115))) << std::hex << img.pixel(195, 115);
}

TEST_F(VideoSurfaceTest, PicturesFasterThanTheUiAreDroppedNotQueued) {
    auto wnd = MakeWindow(176, 144);
    PlayerPtr player = MakePlayer();
    ASSERT_TRUE(player->Open(wnd->GetSafeHwnd(), 176, 144, 0, 1));
    const auto frames = EncodeRedBlueFrames(6, 10);
    // On the UI thread the view is attached at the first picture; no event is processed
    // between the pictures, so the UI takes only the last one.
    for (const auto& f : frames)
        ASSERT_TRUE(player->DrawFrame(f.data(), static_cast<int>(f.size()), 6, 0, 0));
    CVideoSurfaceView* view = ViewOf(*wnd);
    ASSERT_NE(nullptr, view);
    ASSERT_TRUE(PumpUntil([&] { return view->GetStats().nPainted > 0; }));
    tag_VIDEO_SURFACE_STATS s = view->GetStats();
    EXPECT_EQ(10u, s.nPresented);
    EXPECT_EQ(1u, s.nShown);
    EXPECT_EQ(9u, s.nDropped);
}

TEST_F(VideoSurfaceTest, WindowClosedWhileItsPlayerDraws) {
    const auto frames = EncodeRedBlueFrames(6, 30);
    PlayerPtr player = MakePlayer();
    ASSERT_TRUE(player->Open(0, 352, 288, 0, 1));
    std::atomic<bool> stop{false};
    std::atomic<int> drawn{0};
    std::thread feeder([&] {
        size_t i = 0;
        while (!stop) {
            const auto& f = frames[i++ % frames.size()];
            if (player->DrawFrame(f.data(), static_cast<int>(f.size()), 6, 0, 0)) ++drawn;
        }
    });
    for (int round = 0; round < 10; ++round) {
        auto wnd = MakeWindow(160, 120);
        const HWND h = wnd->GetSafeHwnd();
        player->SetWindow(h);
        const int start = drawn;
        ASSERT_TRUE(PumpUntil([&] {
            CVideoSurfaceView* v = ViewOf(*wnd);
            return drawn > start + 3 && v && v->GetStats().nPainted > 0;
        })) << "round " << round;
        // Pictures keep coming for a handle that dies now.
        wnd->DestroyWindow();
        PumpFor(5);
        wnd.reset();
        EXPECT_FALSE(FindVideoSurface(h)) << "a dead window has no surface";
        PumpFor(5);
    }
    stop = true;
    feeder.join();
}
