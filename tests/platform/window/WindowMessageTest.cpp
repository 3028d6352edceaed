// Messages, timers, modal loops and window lifetimes of the window layer.

#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <atomic>
#include <thread>
#include <vector>

#include "platform/WindowRegistry.h"
#include "platform/window/CDialog.h"
#include "platform/window/CWnd.h"
#include "platform/window/DialogTemplate.h"
#include "support/QtTestEnvironment.h"

namespace {

// Checks how messages, timers and modal loops behave across threads and through the destruction of
// windows. Test windows override WindowProc or a handler to record what arrives, and the tests
// pump the event loop until a condition holds or a fixed time has passed. A posted message waits
// until the test thread pumps or enters DoModal, so the order of posting, destroying and pumping
// decides each outcome of that kind. Worker threads address a window by its handle and leave the
// CWnd object to the UI thread.
constexpr UINT WM_TEST = WM_USER + 77;

// Records what reaches it, and on which thread.
class RecordingWnd : public CWnd {
public:
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
        if (msg == WM_TEST) {
            // Stays true once set, so a single delivery on another thread is enough to fail the
            // check at the end.
            wrongThread = wrongThread || !(QThread::currentThread() == qApp->thread());
            received.push_back(static_cast<int>(wParam));
            // Doubling wParam gives a sender a result that only this handler could have produced:
            // 21 comes back as 42.
            return static_cast<LRESULT>(wParam) * 2;
        }
        return CWnd::WindowProc(msg, wParam, lParam);
    }
    void OnTimer(UINT_PTR id) override { timerFires.push_back(id); }
    std::vector<int> received;
    std::vector<UINT_PTR> timerFires;
    bool wrongThread = false;
};

bool CreateTopLevel(CWnd& w) { return w.Create("t", WS_POPUP, RECT{0, 0, 100, 80}, nullptr) != 0; }

TEST(WindowMessages, PostsFromWorkersArriveOnUiThreadInOrder) {
    RecordingWnd w;
    ASSERT_TRUE(CreateTopLevel(w));
    // Read on the UI thread and copied into the worker, which then never touches w itself.
    const HWND h = w.GetSafeHwnd();
    constexpr int kCount = 2000;
    std::thread worker([h] {
        for (int i = 0; i < kCount; ++i) {
            // A failed assertion in the lambda leaves only the lambda; the missing messages then
            // show up in the count below.
            ASSERT_TRUE(PostMessage(h, WM_TEST, static_cast<WPARAM>(i), 0));
        }
    });
    // Joining before any pumping means all 2000 posts must queue up without waiting for the UI
    // thread.
    worker.join();
    ASSERT_TRUE(PumpUntil([&] { return w.received.size() == kCount; }));
    for (int i = 0; i < kCount; ++i) {
        ASSERT_EQ(w.received[i], i);
    }
    EXPECT_FALSE(w.wrongThread);
}

TEST(WindowMessages, NothingArrivesAfterDestroy) {
    RecordingWnd w;
    ASSERT_TRUE(CreateTopLevel(w));
    const HWND h = w.GetSafeHwnd();
    // Queued but not yet delivered when the window goes away.
    for (int i = 0; i < 10; ++i) {
        ASSERT_TRUE(w.PostMessage(WM_TEST, i));
    }
    ASSERT_TRUE(w.DestroyWindow());
    EXPECT_FALSE(IsWindow(h));
    EXPECT_FALSE(PostMessage(h, WM_TEST, 99, 0));
    EXPECT_EQ(CWnd::FromHandle(h), nullptr);
    // Gives messages left in the queue time to show up wrongly; without pumping, the check below
    // would prove nothing.
    PumpFor(50);
    EXPECT_TRUE(w.received.empty());
}

TEST(WindowMessages, SendFromWorkerRunsOnUiThreadAndReturnsResult) {
    RecordingWnd w;
    ASSERT_TRUE(CreateTopLevel(w));
    const HWND h = w.GetSafeHwnd();
    // -1 marks a send that has not returned yet, and cannot be confused with the expected 42.
    std::atomic<LRESULT> result{-1};
    std::thread worker([&] { result = SendMessage(h, WM_TEST, 21, 0); });
    // The UI thread has to pump while the worker waits for its answer. Joining first would block
    // both threads, as WindowProc runs here.
    ASSERT_TRUE(PumpUntil([&] { return result.load() != -1; }));
    worker.join();
    EXPECT_EQ(result.load(), 42);
    EXPECT_FALSE(w.wrongThread);
}

TEST(WindowMessages, SendToWindowDestroyedWhileWaitingReturnsZero) {
    auto w = std::make_unique<RecordingWnd>();
    ASSERT_TRUE(CreateTopLevel(*w));
    const HWND h = w->GetSafeHwnd();
    std::atomic<bool> done{false};
    std::atomic<LRESULT> result{-1};
    std::thread worker([&] {
        // The result is stored before done is set, so a true done implies a stored result.
        result = SendMessage(h, WM_TEST, 5, 0);
        done = true;
    });
    // The UI thread does not pump: the send waits until the window goes away.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // Destroying the window must release the waiting sender, otherwise the join below would not
    // return.
    w->DestroyWindow();
    worker.join();
    EXPECT_TRUE(done.load());
    // 0 differs both from the initial -1 and from the 10 that a delivered message would have
    // returned.
    EXPECT_EQ(result.load(), 0);
    EXPECT_TRUE(w->received.empty());
}

TEST(WindowTimers, FireByIdAndSameIdReplaces) {
    RecordingWnd w;
    ASSERT_TRUE(CreateTopLevel(w));
    EXPECT_EQ(w.SetTimer(7, 5000), 7u);
    // Same id again: the 5 s timer is replaced by a 10 ms one, so only one timer runs.
    EXPECT_EQ(w.SetTimer(7, 10), 7u);
    w.SetTimer(8, 15);
    ASSERT_TRUE(PumpUntil([&] {
        // Three fires of timer 7 would take 15 s at the first interval but about 30 ms at the
        // second.
        return std::count(w.timerFires.begin(), w.timerFires.end(), 7u) >= 3 &&
               std::count(w.timerFires.begin(), w.timerFires.end(), 8u) >= 1;
    }));
    EXPECT_TRUE(w.KillTimer(8));
    // The second call reports false because timer 8 is already gone.
    EXPECT_FALSE(w.KillTimer(8));
    // Cleared after the kill, so the counts below cover only later fires: none for 8, while 7
    // keeps running.
    w.timerFires.clear();
    PumpFor(60);
    EXPECT_EQ(std::count(w.timerFires.begin(), w.timerFires.end(), 8u), 0);
    EXPECT_GT(std::count(w.timerFires.begin(), w.timerFires.end(), 7u), 0);
    // Timers end with the window.
    w.DestroyWindow();
    w.timerFires.clear();
    PumpFor(40);
    EXPECT_TRUE(w.timerFires.empty());
}

void EmptyTemplate(DialogTemplate& t) {
    t.captionUtf8 = "modal";
    t.width = 200;
    t.height = 120;
}
DialogTemplateRegistrar g_emptyTemplate(60001, EmptyTemplate);

// Ends itself from a timer after a posted message arrived inside its own modal loop.
class ModalDialog : public CDialog {
public:
    ModalDialog() : CDialog(60001, nullptr) {}
    BOOL OnInitDialog() override {
        SetTimer(1, 10);
        // The thread is detached and holds only a copy of the handle, so it does not depend on the
        // dialog object's lifetime.
        std::thread([h = GetSafeHwnd()] { ::PostMessage(h, WM_TEST, 3, 0); }).detach();
        return TRUE;
    }
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
        if (msg == WM_TEST) {
            posted = true;
            return 0;
        }
        return CDialog::WindowProc(msg, wParam, lParam);
    }
    void OnTimer(UINT_PTR) override {
        ++ticks;
        // Read through the pointer on every tick, so outsideArrived must be set before DoModal.
        outsidePosted = outsideArrived->load();
        // All three conditions must hold. If both messages arrive before the first tick, the
        // dialog ends on the third; otherwise it runs on until the later one is in.
        if (posted && ticks >= 3 && outsidePosted) {
            EndDialog(IDOK);
        }
    }
    bool posted = false;
    bool outsidePosted = false;
    int ticks = 0;
    std::atomic<bool>* outsideArrived = nullptr;
};

class Outside : public CWnd {
public:
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
        if (msg == WM_TEST) {
            *arrived = true;
        }
        return CWnd::WindowProc(msg, wParam, lParam);
    }
    // Not owned. It has no usable target until the test sets it, which must happen before the
    // first WM_TEST arrives.
    std::atomic<bool>* arrived = nullptr;
};

TEST(ModalDialog, NestedLoopKeepsTimersAndPostedMessagesRunning) {
    std::atomic<bool> arrived{false};
    Outside other;
    other.arrived = &arrived;
    ASSERT_TRUE(CreateTopLevel(other));
    other.PostMessage(WM_TEST, 1, 0);  // another window's message, delivered by the nested loop
    ModalDialog dlg;
    dlg.outsideArrived = &arrived;
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_TRUE(dlg.posted);
    EXPECT_GE(dlg.ticks, 3);
    // The modal run destroys its window on the way out, while the dialog object stays readable.
    EXPECT_EQ(dlg.GetSafeHwnd(), 0u);
}

TEST(ModalDialog, UnknownTemplateReturnsMinusOne) {
    CDialog dlg(59999, nullptr);
    // -1 tells a dialog that could not be built from one that ran and was cancelled.
    EXPECT_EQ(dlg.DoModal(), -1);
    CDialog modeless;
    EXPECT_FALSE(modeless.Create(59999, nullptr));
}

TEST(ModalDialog, EscapeCancelsAndEnterConfirms) {
    struct Case {
        int key;
        INT_PTR expected;
    };
    for (const Case& c : {Case{Qt::Key_Escape, IDCANCEL}, Case{Qt::Key_Return, IDOK}}) {
        CDialog dlg(60001, nullptr);
        // Capturing dlg and c by reference works because DoModal blocks within this iteration. The
        // widget is fetched only when the shot fires, once the dialog has its window.
        QTimer::singleShot(20, [&] {
            QKeyEvent press(QEvent::KeyPress, c.key, Qt::NoModifier);
            QApplication::sendEvent(dlg.GetWidget(), &press);
        });
        EXPECT_EQ(dlg.DoModal(), c.expected) << c.key;
    }
}

TEST(WindowLifetime, QtParentDeletionLeavesObjectWithDeadHandle) {
    CWnd parent;
    ASSERT_TRUE(CreateTopLevel(parent));
    CWnd child;
    ASSERT_TRUE(child.Create("c", WS_CHILD | WS_VISIBLE, RECT{1, 1, 20, 20}, &parent, 5));
    const HWND ch = child.GetSafeHwnd();
    EXPECT_EQ(parent.GetDlgItem(5), &child);
    // The parent's widget dies behind the window layer's back (as a Qt parent may).
    delete parent.GetWidget();
    // Qt deletes child widgets along with their parent, so the child's handle must be cleared
    // although nobody called DestroyWindow on it.
    EXPECT_EQ(child.GetSafeHwnd(), 0u);
    EXPECT_FALSE(IsWindow(ch));
    EXPECT_EQ(child.GetWidget(), nullptr);
    // The object still answers safely.
    RECT r;
    // r starts uninitialised, so the zero checked next must have been written by the call even
    // without a window.
    child.GetClientRect(&r);
    EXPECT_EQ(r.right, 0);
    EXPECT_FALSE(child.DestroyWindow());
    EXPECT_FALSE(child.PostMessage(WM_TEST));
}

TEST(WindowLifetime, DestroyEndsChildrenFirst) {
    struct Logging : CWnd {
        // Has no initial value: both fields must be set before the window can be destroyed.
        std::vector<int>* log;
        int tag;
        void OnDestroy() override { log->push_back(tag); }
    };
    std::vector<int> log;
    Logging parent;
    parent.log = &log;
    parent.tag = 1;
    ASSERT_TRUE(CreateTopLevel(parent));
    Logging child;
    child.log = &log;
    child.tag = 2;
    ASSERT_TRUE(child.Create("c", WS_CHILD, RECT{0, 0, 5, 5}, &parent, 3));
    // A QPointer turns null when its widget is deleted, so it can be asked safely afterwards.
    QPointer<QWidget> childWidget = child.GetWidget();
    parent.DestroyWindow();
    EXPECT_EQ(log, (std::vector<int>{2, 1}));
    EXPECT_EQ(child.GetSafeHwnd(), 0u);
    // The handle is gone at once, but the widget itself may be deleted later from the event loop.
    ASSERT_TRUE(PumpUntil([&] { return childWidget.isNull(); }));
}

// Deletes itself from inside its own click handler.
class SelfDeleting : public CWnd {
public:
    // The flag belongs to the caller and must outlive the object, since the destructor writes to
    // it.
    explicit SelfDeleting(bool* deleted) : m_deleted(deleted) {}
    ~SelfDeleting() override { *m_deleted = true; }
    void OnLButtonDown(UINT, CPoint) override {
        DeleteLater();
        // Still inside the handler: the object must still be usable here.
        stillHere = true;
    }
    bool stillHere = false;

private:
    bool* m_deleted;
};

TEST(WindowLifetime, DeleteLaterFromInsideHandlerDefersDeletion) {
    bool deleted = false;
    // Created with plain new because the object deletes itself; the test must not delete it, nor
    // use w once deleted is true.
    auto* w = new SelfDeleting(&deleted);
    ASSERT_TRUE(w->Create("s", WS_POPUP | WS_VISIBLE, RECT{0, 0, 50, 50}, nullptr));
    const HWND h = w->GetSafeHwnd();
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w->GetWidget(), &press);
    EXPECT_FALSE(deleted);
    // DeleteLater ends the window at once and puts off only the object's destruction, which the
    // pumping below lets happen.
    EXPECT_FALSE(IsWindow(h));
    ASSERT_TRUE(PumpUntil([&] { return deleted; }));
}

TEST(WindowMessages, PreTranslateOfParentEatsChildInput) {
    struct Eater : CWnd {
        int eaten = 0;
        // Returning TRUE consumes the message before the child's handler sees it; other messages
        // pass with FALSE.
        BOOL PreTranslateMessage(MSG* m) override {
            if (m->message == WM_LBUTTONDOWN) {
                ++eaten;
                return TRUE;
            }
            return FALSE;
        }
    };
    struct Child : CWnd {
        int clicks = 0;
        CPoint at;
        void OnLButtonDown(UINT, CPoint p) override {
            ++clicks;
            at = p;
        }
    };
    Eater parent;
    ASSERT_TRUE(CreateTopLevel(parent));
    Child child;
    ASSERT_TRUE(child.Create("c", WS_CHILD | WS_VISIBLE, RECT{10, 10, 60, 60}, &parent, 1));
    auto click = [&] {
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(7, 9), QPointF(7, 9), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        // The event goes to the child's widget, yet the parent is asked first: eaten becomes 1 and
        // clicks stays 0.
        QApplication::sendEvent(child.GetWidget(), &press);
    };
    click();
    EXPECT_EQ(parent.eaten, 1);
    EXPECT_EQ(child.clicks, 0);
    parent.DestroyWindow();
    // A parentless child keeps its own handling (and the client point).
    Child alone;
    ASSERT_TRUE(alone.Create("a", WS_POPUP, RECT{0, 0, 50, 50}, nullptr));
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(7, 9), QPointF(7, 9), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(alone.GetWidget(), &press);
    EXPECT_EQ(alone.clicks, 1);
    // The event's local position arrives unchanged as the client point.
    EXPECT_EQ(alone.at, CPoint(7, 9));
}

}  // namespace
