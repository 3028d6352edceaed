#pragma once
// Real pointer input on an X server (Xvfb) for the tests: a script of pointer steps played
// through XTest from a thread of its own (a drag runs a nested event loop on the UI thread
// until the button goes up), and a watch of what the UI thread has taken from the server, so
// that each step waits for the UI to catch up with the ones before.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDropEvent>
#include <QGuiApplication>
#include <QStyleHints>
#include <QWindow>
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include "platform/window/XTestPointer.h"
#include "platform/window/CWnd.h"
#include "support/QtTestEnvironment.h"

namespace pointertest {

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

inline Step MoveTo(POINT p) {
    return [p](XTestPointer& x) {
        x.MoveTo(p.x, p.y);
        return true;
    };
}
inline Step Button(bool down) {
    return [down](XTestPointer& x) {
        x.Button(down);
        return true;
    };
}
inline Step RightButton(bool down) {
    return [down](XTestPointer& x) {
        x.Button(down, 3);
        return true;
    };
}
inline Step DoubleClick() {
    return [](XTestPointer& x) {
        x.DoubleClick();
        return true;
    };
}
// Waits until the UI thread has seen what the steps before sent.
inline Step WaitFor(std::function<bool()> seen) {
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
inline Step PastDoubleClickInterval() {
    const auto interval = std::chrono::milliseconds(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 200);
    return [interval](XTestPointer&) {
        std::this_thread::sleep_for(interval);
        return true;
    };
}

inline POINT CentreOf(CWnd* w) {
    RECT r;
    w->GetWindowRect(&r);
    return {(r.left + r.right) / 2, (r.top + r.bottom) / 2 + 10};
}

// Runs the script to its end, pumping the UI meanwhile.
inline void Play(PointerScript& script) {
    ASSERT_TRUE(PumpUntil([&] { return script.Done(); }, 3 * kUiTimeoutMs));
    EXPECT_FALSE(script.TimedOut()) << "the UI never saw a step of the pointer";
}

// One double click on p, returning once the UI has handled it. The two presses make a
// double click by the server's time stamps; should a badly loaded server stamp them
// further apart than the interval, the UI sees two single clicks and no double click,
// and the double click is sent again.
inline void DoubleClickAt(InputWatch& watch, POINT p) {
    const int before = watch.doubleClicks;
    for (int attempt = 0; attempt < 5 && watch.doubleClicks == before; ++attempt) {
        const int released = watch.releases;
        PointerScript run({MoveTo(p), PastDoubleClickInterval(), DoubleClick(),
                           WaitFor([&] { return watch.releases >= released + 2; }), PastDoubleClickInterval()});
        Play(run);
    }
    EXPECT_EQ(watch.doubleClicks, before + 1) << "presses " << watch.presses << ", releases " << watch.releases;
}

// A press on `from`, a drag to `to` and the release there; each phase waits until the UI
// has seen the previous one: the press before the drag moves, the drag under way before it
// heads for the target, and the target told of the drag at that point (which is when it
// accepts it) before the button goes up.
inline std::vector<Step> DragSteps(InputWatch& watch, POINT from, POINT to) {
    const int presses = watch.presses, moves = watch.dragMoves, drops = watch.drops;
    return {MoveTo(from), Button(true), WaitFor([&watch, presses] { return watch.presses > presses; }),
            MoveTo({from.x + 8, from.y}), MoveTo({from.x + 30, from.y}),
            WaitFor([&watch, moves] { return watch.dragMoves > moves; }), MoveTo({(from.x + to.x) / 2, to.y}),
            MoveTo({to.x - 10, to.y}), MoveTo(to), WaitFor([&watch, to] { return watch.DraggedOver(to); }),
            Button(false), WaitFor([&watch, drops] { return watch.drops > drops; })};
}

}  // namespace pointertest
