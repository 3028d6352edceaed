// Real input on an X server (Xvfb): the pointer is driven through XTest from a thread of its
// own, because a drag runs a nested event loop on the UI thread until the button goes up.

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <thread>

#include "app/wall/VideoWallTypes.h"
#include "app/wall/WallTestHost.h"
#include "app/wall/XTestPointer.h"
#include "platform/window/QtTestEnvironment.h"

namespace {

using namespace std::chrono_literals;

using Step = std::function<void(XTestPointer&)>;

// Plays a list of pointer steps on its own X connection.
class PointerScript {
public:
    explicit PointerScript(std::vector<Step> steps) : m_steps(std::move(steps)) {
        m_thread = std::thread([this] {
            XTestPointer pointer;
            if (!pointer.IsOpen()) return;
            for (auto& step : m_steps) {
                step(pointer);
                std::this_thread::sleep_for(40ms);
            }
            m_done = true;
        });
    }
    ~PointerScript() {
        if (m_thread.joinable()) m_thread.join();
    }
    bool Done() const { return m_done; }

private:
    std::vector<Step> m_steps;
    std::atomic<bool> m_done{false};
    std::thread m_thread;
};

Step MoveTo(POINT p) {
    return [p](XTestPointer& x) { x.MoveTo(p.x, p.y); };
}
Step Button(bool down) {
    return [down](XTestPointer& x) { x.Button(down); };
}
Step Pause() {
    return [](XTestPointer&) { std::this_thread::sleep_for(300ms); };
}
// Two clicks well inside the double-click interval.
std::vector<Step> DoubleClick(POINT p) {
    return {MoveTo(p), Button(true), Button(false), Button(true), Button(false), Pause()};
}

POINT CentreOf(CWnd* w) {
    RECT r;
    w->GetWindowRect(&r);
    return {(r.left + r.right) / 2, (r.top + r.bottom) / 2 + 10};
}

class WallInputTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "needs an X server";
        screen = f.AddScreen(1, 2);
        ASSERT_NE(screen, nullptr);
        const tag_VTDU_INFO relay{};
        ASSERT_TRUE(screen->OpenUser(61, 0, 161, &relay, &relay, 0, false));
        ASSERT_TRUE(screen->OpenUser(62, 0, 162, &relay, &relay, 1, false));
        f.main.ShowWindow(SW_SHOW);
        PumpFor(300);  // mapped and exposed
    }
    WallFixture f;
    VideoLayoutManager* screen = nullptr;
};

TEST_F(WallInputTest, DragSwapsTwoPictures) {
    VideoLayoutWindow* a = screen->GetCell(0);
    VideoLayoutWindow* b = screen->GetCell(1);
    IAVChannelBase* channelA = a->GetChannel();
    IAVChannelBase* channelB = b->GetChannel();
    const POINT from = CentreOf(a);
    const POINT to = CentreOf(b);
    PointerScript script({MoveTo(from), Button(true), MoveTo({from.x + 8, from.y}), MoveTo({from.x + 30, from.y}),
                          MoveTo({(from.x + to.x) / 2, to.y}), MoveTo({to.x - 10, to.y}), MoveTo(to), Pause(),
                          Button(false), Pause()});
    ASSERT_TRUE(PumpUntil([&] { return script.Done(); }, 10000));
    PumpFor(100);
    EXPECT_EQ(f.host.Calls("MoveWindowTo"), std::vector<std::string>{"MoveWindowTo 0 0 1"});
    EXPECT_EQ(b->GetChannel(), channelA);
    EXPECT_EQ(a->GetChannel(), channelB);
    EXPECT_TRUE(b->Is(VWK_USER, 61, 0));
    EXPECT_TRUE(a->Is(VWK_USER, 62, 0));
}

TEST_F(WallInputTest, ClickSelectsWithoutDragging) {
    VideoLayoutWindow* b = screen->GetCell(1);
    PointerScript script({MoveTo(CentreOf(b)), Button(true), Button(false), Pause()});
    ASSERT_TRUE(PumpUntil([&] { return script.Done(); }, 10000));
    PumpFor(100);
    EXPECT_TRUE(b->IsSelected());
    EXPECT_FALSE(screen->GetCell(0)->IsSelected());
    EXPECT_TRUE(f.host.Calls("MoveWindowTo").empty());
    EXPECT_TRUE(b->Is(VWK_USER, 62, 0));
}

TEST_F(WallInputTest, DoubleClicksMaximiseEnterFullScreenAndRestore) {
    VideoLayoutWindow* a = screen->GetCell(0);
    const POINT at = CentreOf(a);
    {
        PointerScript script(DoubleClick(at));
        ASSERT_TRUE(PumpUntil([&] { return script.Done(); }, 10000));
    }
    PumpFor(100);
    EXPECT_TRUE(a->IsMaximizedFlag());
    EXPECT_FALSE(f.host.cellFullScreen);
    {
        PointerScript script(DoubleClick(CentreOf(a)));
        ASSERT_TRUE(PumpUntil([&] { return script.Done(); }, 10000));
    }
    PumpFor(100);
    EXPECT_TRUE(f.host.cellFullScreen);
    {
        PointerScript script(DoubleClick(CentreOf(a)));
        ASSERT_TRUE(PumpUntil([&] { return script.Done(); }, 10000));
    }
    PumpFor(100);
    EXPECT_FALSE(f.host.cellFullScreen);
    EXPECT_FALSE(a->IsMaximizedFlag());
    EXPECT_TRUE(screen->GetCell(1)->IsWindowVisible());
}

}  // namespace
