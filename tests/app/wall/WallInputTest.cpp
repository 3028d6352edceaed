// Real input on an X server (Xvfb): the pointer is driven through XTest from a thread of its
// own, because a drag runs a nested event loop on the UI thread until the button goes up.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDropEvent>
#include <QMenu>
#include <QTimer>
#include <QGuiApplication>
#include <QStyleHints>
#include <QWidget>
#include <QWindow>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <thread>

#include "app/wall/VideoWallMenu.h"
#include "app/wall/VideoWallTypes.h"
#include "app/wall/WallTestHost.h"
#include "app/wall/XTestPointer.h"
#include "platform/window/QtTestEnvironment.h"

namespace {

using namespace std::chrono_literals;

// Generous bounds for a loaded machine: every wait ends as soon as its condition holds.
constexpr int kUiTimeoutMs = 20000;
constexpr auto kPointerTimeout = 20s;

// What the UI thread has taken from the X server so far, seen by an application-wide event
// filter on top-level windows (each event counted once, before any widget handles it). The
// pointer thread reads it to wait until the UI has caught up with the steps it sent.
class InputWatch : public QObject {
public:
    InputWatch() { qApp->installEventFilter(this); }
    ~InputWatch() override { qApp->removeEventFilter(this); }
    bool eventFilter(QObject* o, QEvent* e) override {
        if (!o->isWindowType()) return false;
        switch (e->type()) {
        case QEvent::MouseButtonPress: ++presses; break;
        case QEvent::MouseButtonRelease: ++releases; break;
        case QEvent::MouseButtonDblClick: ++doubleClicks; break;
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            const QPoint p = static_cast<QWindow*>(o)->mapToGlobal(static_cast<QDropEvent*>(e)->position().toPoint());
            dragX = p.x();
            dragY = p.y();
            ++dragMoves;
            break;
        }
        case QEvent::Drop: ++drops; break;
        default: break;
        }
        return false;
    }
    bool DraggedOver(POINT p) const { return dragMoves > 0 && dragX == p.x && dragY == p.y; }

    std::atomic<int> presses{0}, releases{0}, doubleClicks{0}, dragMoves{0}, drops{0};
    std::atomic<int> dragX{-1}, dragY{-1};
};

// A pointer step; false when it waited for the UI in vain.
using Step = std::function<bool(XTestPointer&)>;

// Plays a list of pointer steps on its own X connection. A step that waits for the UI and
// does not see it in time marks the script as timed out; the steps after it still run, so
// that the button always goes up again.
class PointerScript {
public:
    explicit PointerScript(std::vector<Step> steps) : m_steps(std::move(steps)) {
        m_thread = std::thread([this] {
            XTestPointer pointer;
            if (!pointer.IsOpen()) return;
            for (auto& step : m_steps) {
                if (!step(pointer)) m_timedOut = true;
                std::this_thread::sleep_for(20ms);
            }
            m_done = true;
        });
    }
    ~PointerScript() {
        if (m_thread.joinable()) m_thread.join();
    }
    bool Done() const { return m_done; }
    bool TimedOut() const { return m_timedOut; }

private:
    std::vector<Step> m_steps;
    std::atomic<bool> m_done{false};
    std::atomic<bool> m_timedOut{false};
    std::thread m_thread;
};

Step MoveTo(POINT p) {
    return [p](XTestPointer& x) {
        x.MoveTo(p.x, p.y);
        return true;
    };
}
Step Button(bool down) {
    return [down](XTestPointer& x) {
        x.Button(down);
        return true;
    };
}
Step RightButton(bool down) {
    return [down](XTestPointer& x) {
        x.Button(down, 3);
        return true;
    };
}
Step DoubleClick() {
    return [](XTestPointer& x) {
        x.DoubleClick();
        return true;
    };
}
// Waits until the UI thread has seen what the steps before sent.
Step WaitFor(std::function<bool()> seen) {
    return [seen](XTestPointer&) {
        const auto deadline = std::chrono::steady_clock::now() + kPointerTimeout;
        while (!seen()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(5ms);
        }
        return true;
    };
}
// Longer than the double-click interval: the next press starts a click of its own.
Step PastDoubleClickInterval() {
    const auto interval = std::chrono::milliseconds(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 200);
    return [interval](XTestPointer&) {
        std::this_thread::sleep_for(interval);
        return true;
    };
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
        // Input reaches a window only once the server has mapped it.
        ASSERT_TRUE(PumpUntil(
            [&] {
                QWidget* w = f.main.GetWidget();
                return w && w->windowHandle() && w->windowHandle()->isExposed();
            },
            kUiTimeoutMs))
            << "the main window was never exposed";
        PumpFor(50);
    }

    // Runs the script to its end, pumping the UI meanwhile.
    void Play(PointerScript& script) {
        ASSERT_TRUE(PumpUntil([&] { return script.Done(); }, 3 * kUiTimeoutMs));
        EXPECT_FALSE(script.TimedOut()) << "the UI never saw a step of the pointer";
    }

    // One double click on p, returning once the UI has handled it. The two presses make a
    // double click by the server's time stamps; should a badly loaded server stamp them
    // further apart than the interval, the UI sees two single clicks and no double click,
    // and the double click is sent again.
    void DoubleClickAt(POINT p) {
        const int before = watch.doubleClicks;
        for (int attempt = 0; attempt < 5 && watch.doubleClicks == before; ++attempt) {
            const int released = watch.releases;
            PointerScript run({MoveTo(p), PastDoubleClickInterval(), DoubleClick(),
                               WaitFor([&] { return watch.releases >= released + 2; }), PastDoubleClickInterval()});
            Play(run);
        }
        EXPECT_EQ(watch.doubleClicks, before + 1) << "presses " << watch.presses << ", releases " << watch.releases;
    }

    WallFixture f;
    VideoLayoutManager* screen = nullptr;
    InputWatch watch;
};

TEST_F(WallInputTest, DragSwapsTwoPictures) {
    VideoLayoutWindow* a = screen->GetCell(0);
    VideoLayoutWindow* b = screen->GetCell(1);
    IAVChannelBase* channelA = a->GetChannel();
    IAVChannelBase* channelB = b->GetChannel();
    const POINT from = CentreOf(a);
    const POINT to = CentreOf(b);
    // Each phase waits until the UI has seen the previous one: the press before the drag
    // moves, the drag under way before it heads for b, and b told of the drag at its centre
    // (which is when b accepts it) before the button goes up.
    PointerScript script({MoveTo(from), Button(true), WaitFor([&] { return watch.presses >= 1; }),
                          MoveTo({from.x + 8, from.y}), MoveTo({from.x + 30, from.y}),
                          WaitFor([&] { return watch.dragMoves >= 1; }), MoveTo({(from.x + to.x) / 2, to.y}),
                          MoveTo({to.x - 10, to.y}), MoveTo(to), WaitFor([&] { return watch.DraggedOver(to); }),
                          Button(false), WaitFor([&] { return watch.drops >= 1; })});
    Play(script);
    ASSERT_TRUE(PumpUntil([&] { return !f.host.Calls("MoveWindowTo").empty(); }, kUiTimeoutMs)) << "no drop";
    PumpFor(50);
    EXPECT_EQ(f.host.Calls("MoveWindowTo"), std::vector<std::string>{"MoveWindowTo 0 0 1"});
    EXPECT_EQ(b->GetChannel(), channelA);
    EXPECT_EQ(a->GetChannel(), channelB);
    EXPECT_TRUE(b->Is(VWK_USER, 61, 0));
    EXPECT_TRUE(a->Is(VWK_USER, 62, 0));
}

TEST_F(WallInputTest, ClickSelectsWithoutDragging) {
    VideoLayoutWindow* b = screen->GetCell(1);
    PointerScript script({MoveTo(CentreOf(b)), Button(true), WaitFor([&] { return watch.presses >= 1; }),
                          Button(false), WaitFor([&] { return watch.releases >= 1; })});
    Play(script);
    // The release has been handled; what it posted is handled by the next pump.
    PumpFor(50);
    EXPECT_TRUE(b->IsSelected());
    EXPECT_FALSE(screen->GetCell(0)->IsSelected());
    EXPECT_TRUE(f.host.Calls("MoveWindowTo").empty());
    EXPECT_TRUE(b->Is(VWK_USER, 62, 0));
}

TEST_F(WallInputTest, DoubleClicksMaximiseEnterFullScreenAndRestore) {
    VideoLayoutWindow* a = screen->GetCell(0);
    DoubleClickAt(CentreOf(a));
    EXPECT_TRUE(PumpUntil([&] { return a->IsMaximizedFlag(); }, kUiTimeoutMs)) << "not maximised";
    PumpFor(50);
    EXPECT_FALSE(f.host.cellFullScreen);
    DoubleClickAt(CentreOf(a));
    EXPECT_TRUE(PumpUntil([&] { return f.host.cellFullScreen; }, kUiTimeoutMs)) << "not full screen";
    DoubleClickAt(CentreOf(a));
    EXPECT_TRUE(PumpUntil([&] { return !f.host.cellFullScreen; }, kUiTimeoutMs)) << "still full screen";
    PumpFor(50);
    EXPECT_FALSE(a->IsMaximizedFlag());
    EXPECT_TRUE(screen->GetCell(1)->IsWindowVisible());
}

// A real right click opens the cell's menu; a click on an entry runs its command.
TEST_F(WallInputTest, RightClickOpensTheMenuAndAnEntryRuns) {
    VideoLayoutWindow* a = screen->GetCell(0);
    ASSERT_TRUE(a->IsTitleShown());
    // While the menu runs its loop, the UI thread tells where the title entry lies.
    std::atomic<int> entryX{-1}, entryY{-1};
    QTimer finder;
    QObject::connect(&finder, &QTimer::timeout, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu) return;
        for (QAction* action : menu->actions()) {
            if (action->data().toInt() == static_cast<int>(IDM_CELL_TITLE) && action->isEnabled()) {
                const QPoint c = menu->mapToGlobal(menu->actionGeometry(action).center());
                entryY = c.y();
                entryX = c.x();
            }
        }
    });
    finder.start(20);
    const POINT at = CentreOf(a);
    Step toEntry = [&](XTestPointer& x) {
        x.MoveTo(entryX, entryY);
        return true;
    };
    PointerScript script({MoveTo(at), RightButton(true), RightButton(false),
                          WaitFor([&] { return entryX >= 0; }), toEntry, PastDoubleClickInterval(), Button(true),
                          Button(false)});
    Play(script);
    EXPECT_TRUE(PumpUntil([&] { return !a->IsTitleShown(); }, kUiTimeoutMs)) << "the entry did not run";
    EXPECT_FALSE(QApplication::activePopupWidget());
}

}  // namespace
