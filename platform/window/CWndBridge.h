#pragma once
// Internal to the window layer: the Qt side of one CWnd. It filters the widget's events
// into window messages, receives messages posted to the handle, runs the window's timers
// and holds the paint state. Not for use outside platform/window.

#include <QEvent>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/WindowRegistry.h"
#include "platform/window/CWnd.h"

class QPainter;

// The registry target of a window: queues posted messages as Qt events to the bridge, so
// they arrive on the UI thread in the order posted; after Close nothing is queued and
// waiting senders get 0.
class QtWindowTarget : public IMessageTarget {
public:
    explicit QtWindowTarget(QObject* receiver);
    bool Post(UINT msg, WPARAM wParam, LPARAM lParam) override;
    LRESULT Send(UINT msg, WPARAM wParam, LPARAM lParam) override;
    // UI thread.
    void Close();

    struct PendingSend {
        UINT msg;
        WPARAM wParam;
        LPARAM lParam;
        LRESULT result = 0;
        bool done = false;
    };
    // UI thread: completes a cross-thread send.
    void Complete(const std::shared_ptr<PendingSend>& send, LRESULT result);

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    // Null after Close.
    QObject* m_receiver;
    std::vector<std::shared_ptr<PendingSend>> m_sends;
};

class PostedMessageEvent : public QEvent {
public:
    static const QEvent::Type kType;
    PostedMessageEvent(UINT m, WPARAM w, LPARAM l,
                       std::shared_ptr<QtWindowTarget::PendingSend> s = nullptr)
        : QEvent(kType), msg(m), wParam(w), lParam(l), send(std::move(s)) {}
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
    std::shared_ptr<QtWindowTarget::PendingSend> send;
};

class CWndBridge : public QObject {
public:
    CWndBridge(CWnd* owner, QWidget* widget);
    ~CWndBridge() override;

    bool eventFilter(QObject* obj, QEvent* e) override;
    bool event(QEvent* e) override;
    void timerEvent(QTimerEvent* e) override;

    // Ends every link to the owner: no message, timer or event reaches it any more.
    void Detach();

    QPointer<QWidget> m_widget;
    // The viewport of a scrolling control (list, multi-line edit): its mouse events are the
    // control's.
    QPointer<QWidget> m_viewport;
    HWND m_hWnd = 0;
    std::shared_ptr<QtWindowTarget> m_target;
    std::map<UINT_PTR, int> m_timers;  // window timer id -> Qt timer id
    // The painter of the paint event now running on the widget, else null.
    QPainter* m_pPaintPainter = nullptr;
    // What a CClientDC painted, drawn over the next paint.
    QImage m_overlay;
    bool m_bDetached = false;

private:
    bool HandlePaint();
    bool HandleMouse(QEvent* e);
    bool HandleKey(QEvent* e);
};

// Dispatches a message to a window by handle, optionally through the PreTranslateMessage
// chain. *defaultReached tells whether DefWindowProc ran for it. UI thread.
// *eaten tells whether a PreTranslateMessage took it.
LRESULT DispatchWindowMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam,
                              bool preTranslate, bool* defaultReached = nullptr,
                              bool* eaten = nullptr);
// Virtual-key code of a Qt key, 0 when none.
UINT QtKeyToVirtualKey(int qtKey);
bool IsUiThread();
