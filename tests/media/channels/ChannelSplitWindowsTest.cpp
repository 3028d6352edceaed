// Split rendering on real windows: a picture whose left half is red and right half blue,
// split across two windows, shows red in the first and blue in the second (checked by the
// pixels of the grabbed windows).

#include <gtest/gtest.h>

#include <QImage>
#include <QWidget>
#include <memory>
#include <vector>

#include "libs/mevik/render/VideoSurfaceProvider.h"
#include "media/channels/CMyAVChannelBase.h"
#include "platform/window/CWnd.h"
#include "support/QtTestEnvironment.h"

namespace {

class SplitChannel : public CMyAVChannelBase {
public:
    SplitChannel() : CMyAVChannelBase(nullptr) {}
};

// A w x h picture in plane order Y, V, U: red on the left half, blue on the right.
std::vector<BYTE> RedBlue(int w, int h) {
    std::vector<BYTE> p(size_t(w) * h * 3 / 2);
    BYTE* y = p.data();
    BYTE* v = y + size_t(w) * h;
    BYTE* u = v + size_t(w) * h / 4;
    for (int r = 0; r < h; ++r) {
        for (int c = 0; c < w; ++c) y[size_t(r) * w + c] = c < w / 2 ? 81 : 41;
    }
    for (int r = 0; r < h / 2; ++r) {
        for (int c = 0; c < w / 2; ++c) {
            const bool left = c < w / 4;
            v[size_t(r) * (w / 2) + c] = left ? 240 : 110;
            u[size_t(r) * (w / 2) + c] = left ? 90 : 240;
        }
    }
    return p;
}

bool IsRed(QRgb c) { return qRed(c) > 180 && qGreen(c) < 70 && qBlue(c) < 70; }
bool IsBlue(QRgb c) { return qRed(c) < 70 && qGreen(c) < 70 && qBlue(c) > 180; }

TEST(SplitWindows, TwoWindowsShowTheTwoHalves) {
    InstallVideoSurfaceProvider();
    std::unique_ptr<CWnd> windows[2];
    HWND handles[2];
    for (int i = 0; i < 2; ++i) {
        windows[i] = std::make_unique<CWnd>();
        ASSERT_TRUE(windows[i]->Create("split", WS_POPUP | WS_VISIBLE,
                                       RECT{i * 200, 0, i * 200 + 176, 288}, nullptr));
        handles[i] = windows[i]->GetSafeHwnd();
    }
    {
        SplitChannel channel;
        ASSERT_TRUE(channel.SetSplitWindows(0, handles, 2));
        const std::vector<BYTE> picture = RedBlue(352, 288);
        auto grabCentre = [&](int i) {
            return windows[i]->GetWidget()->grab().toImage().convertToFormat(QImage::Format_RGB32)
                .pixel(88, 144);
        };
        const bool shown = PumpUntil([&] {
            channel.RenderSplitVideo(picture.data(), int(picture.size()), 352, 288, 1, 0);
            return IsRed(grabCentre(0)) && IsBlue(grabCentre(1));
        }, 10000);
        EXPECT_TRUE(shown) << std::hex << grabCentre(0) << " " << grabCentre(1);
        channel.Close();
    }
    for (auto& w : windows) w->DestroyWindow();
    RemoveVideoSurfaceProvider();
}

}  // namespace
