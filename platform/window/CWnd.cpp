/*
 * Turns Qt events into Win32-style messages for the virtual handlers of CWnd objects, and carries
 * out window calls on the QWidget behind each object. A CWndBridge filters the widget's events and
 * passes them to DispatchWindowMessage, which looks up the handle, may walk PreTranslateMessage up
 * the parents, and calls WindowProc. A base handler ends in DefWindowProc, which marks the record
 * on the dispatch stack; the bridge reads that mark to decide whether Qt goes on with the event.
 * Posted messages, and sends from other threads, enter by way of QtWindowTarget and join the same
 * path on the UI thread. Handlers may end their window or object, so the code carries handles and
 * serials across calls and looks them up again.
 */
#include "platform/window/CWnd.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QThread>
#include <QTimer>
#include <QWheelEvent>
#include <QWindow>
#include <unordered_map>

#include "platform/Tick.h"
#include "platform/window/CDC.h"
#include "platform/window/CWinApp.h"
#include "platform/window/CWndBridge.h"
#include "platform/window/Controls.h"
#include "platform/window/QtConvert.h"

namespace {

// The dynamic property that leads from a widget back to its window: AttachNewWidget writes the
// handle, ReleaseWindow clears it, and HwndOfWidget reads it while Qt's parents and children are
// walked.
const char* const kHwndProperty = "nuvro_hwnd";

// UI thread only: live windows by handle, and live objects by address with their serial.
std::unordered_map<HWND, CWnd*>& Windows() {
    // Allocated on first use and not freed, so a CWnd with static lifetime can still look itself
    // up and erase itself while the program exits.
    static auto* m = new std::unordered_map<HWND, CWnd*>;
    return *m;
}
std::unordered_map<const CWnd*, uint64_t>& LiveObjects() {
    static auto* m = new std::unordered_map<const CWnd*, uint64_t>;
    return *m;
}
// Tells apart objects that get the same address in turn. If serial 5 is deleted and a new CWnd
// with serial 9 lands at its address, a delete still queued for serial 5 no longer matches and
// leaves the new object alone.
uint64_t g_nextSerial = 1;
// Kept as a handle rather than a pointer: once the window has ended, FromHandle turns a leftover
// value into null.
HWND g_capture = 0;

// The message being handled, so that base handlers can pass it on (Default) and the
// bridge can tell whether the default handling ran.
struct DispatchRecord {
    HWND hWnd;
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
    // Set by DefWindowProc when it is reached for this same window and message.
    bool defaultReached;
};
// Messages nest when a handler sends another one, so the last entry is the innermost. The records
// live in the stack frames of DispatchWindowMessage and are valid until that call pops them.
std::vector<DispatchRecord*>& DispatchStack() {
    static auto* s = new std::vector<DispatchRecord*>;
    return *s;
}

// Takes a QObject because a widget's children() can also hold objects that are not widgets. An
// object without the property, or one whose property was cleared, gives 0.
HWND HwndOfWidget(const QObject* w) {
    if (!w) {
        return 0;
    }
    QVariant v = w->property(kHwndProperty);
    return v.isValid() ? static_cast<HWND>(v.toUInt()) : 0;
}

// Compares the address without dereferencing it, so it may be called with a pointer to an object
// that has been deleted.
bool IsLive(const CWnd* wnd, uint64_t serial) {
    auto it = LiveObjects().find(wnd);
    return it != LiveObjects().end() && it->second == serial;
}

}  // namespace

// Counts a running handler of a window, and runs a pending DeleteLater once the last one
// returns (the object may be gone by then: it is looked up by address and serial).
struct HandlerScope {
    CWnd* wnd;
    uint64_t serial;
    explicit HandlerScope(CWnd* w) : wnd(w), serial(w->m_serial) { ++wnd->m_nHandlerDepth; }
    // The handler may have deleted the object, so the counter is touched after the liveness check.
    // With two nested handlers the depth goes from 2 to 1 and nothing happens; the outer one
    // brings it to 0 and queues a pending delete.
    ~HandlerScope() {
        if (!IsLive(wnd, serial)) {
            return;
        }
        if (--wnd->m_nHandlerDepth == 0 && wnd->m_bDeleteLater) {
            ScheduleDelete(wnd, serial);
        }
    }
    // The zero timer moves the delete out of the current call stack into the event loop. Both
    // conditions are tested again there, because a nested event loop can fire the timer while a
    // handler is running; that delete is skipped, and the handler's own HandlerScope queues a new
    // one when it returns.
    static void ScheduleDelete(CWnd* wnd, uint64_t serial) {
        QTimer::singleShot(0, QCoreApplication::instance(), [wnd, serial]() {
            if (IsLive(wnd, serial) && wnd->m_nHandlerDepth == 0) {
                delete wnd;
            }
        });
    }
};

// False while no Qt application object exists, since there is then no thread to compare with.
bool IsUiThread() {
    QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

// ---- handle target -------------------------------------------------------------------

const QEvent::Type PostedMessageEvent::kType =
    static_cast<QEvent::Type>(QEvent::registerEventType());

QtWindowTarget::QtWindowTarget(QObject* receiver) : m_receiver(receiver) {}

// May be called from any thread. False means that Close has already cut the link to the bridge.
bool QtWindowTarget::Post(UINT msg, WPARAM wParam, LPARAM lParam) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_receiver) {
        return false;
    }
    // postEvent is thread-safe and keeps the order of events of one receiver; the lock
    // keeps the receiver alive until the event is queued (Close takes it too).
    QCoreApplication::postEvent(m_receiver, new PostedMessageEvent(msg, wParam, lParam));
    return true;
}

// Returns the handler's result, or 0 once the window has ended. On the UI thread the message is
// dispatched directly, because waiting there would block the very thread that has to process the
// queued event.
LRESULT QtWindowTarget::Send(UINT msg, WPARAM wParam, LPARAM lParam) {
    if (IsUiThread()) {
        HWND h;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (!m_receiver) {
                return 0;
            }
            h = static_cast<CWndBridge*>(m_receiver)->m_hWnd;
        }
        // The mutex is released before this call: the handler may destroy its window, which leads
        // to Close and the same non-recursive mutex.
        return DispatchWindowMessage(h, msg, wParam, lParam, false);
    }
    // Shared by the waiting thread, the list and the queued event, so it stays valid whichever of
    // them lets go last.
    auto send = std::make_shared<PendingSend>();
    send->msg = msg;
    send->wParam = wParam;
    send->lParam = lParam;
    std::unique_lock<std::mutex> lock(m_mutex);
    if (!m_receiver) {
        return 0;
    }
    // Listing the send and queueing its event happen under one lock. Close therefore either finds
    // the send and finishes it, or has already cleared the receiver, and the check above returns.
    m_sends.push_back(send);
    QCoreApplication::postEvent(m_receiver, new PostedMessageEvent(msg, wParam, lParam, send));
    // The wait gives up the mutex so that Complete or Close can take it. The predicate matters
    // because notify_all wakes the senders of this target together, and the one woken may not be
    // the one that is done.
    m_cv.wait(lock, [&] { return send->done; });
    return send->result;
}

// If the handler ended its own window, Close has already marked this send as done and emptied the
// list; the erase then finds nothing.
void QtWindowTarget::Complete(const std::shared_ptr<PendingSend>& send, LRESULT result) {
    std::lock_guard<std::mutex> lock(m_mutex);
    send->result = result;
    send->done = true;
    std::erase(m_sends, send);
    m_cv.notify_all();
}

// Run by CWndBridge::Detach. Later posts fail and later sends return 0, and the threads blocked in
// Send wake up with 0 instead of waiting for an event that a deleted bridge would not receive.
void QtWindowTarget::Close() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_receiver = nullptr;
    for (auto& s : m_sends) {
        s->result = 0;
        s->done = true;
    }
    m_sends.clear();
    m_cv.notify_all();
}

// ---- dispatch ------------------------------------------------------------------------

LRESULT DispatchWindowMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam,
                              bool preTranslate, bool* defaultReached, bool* eaten) {
    // Both outputs are cleared before the handle is looked up, so a message for a window that has
    // ended reports neither default handling nor an eaten message.
    if (defaultReached) {
        *defaultReached = false;
    }
    if (eaten) {
        *eaten = false;
    }
    CWnd* wnd = CWnd::FromHandle(hWnd);
    if (!wnd) {
        return 0;
    }
    // Offers the message first to the target and then to its parents; the first TRUE stops it
    // before WindowProc. The MSG is a copy: changes that PreTranslateMessage makes to it are seen
    // further up the walk but not by WindowProc, which gets the original arguments.
    if (preTranslate) {
        MSG m{hWnd, msg, wParam, lParam, GetTickCount(), POINT{0, 0}};
        QPoint cp = QCursor::pos();
        m.pt = POINT{cp.x(), cp.y()};
        HWND cur = hWnd;
        while (cur) {
            CWnd* c = CWnd::FromHandle(cur);
            if (!c) {
                break;
            }
            HWND next = 0;
            {
                HandlerScope scope(c);
                if (c->PreTranslateMessage(&m)) {
                    if (eaten) {
                        *eaten = true;
                    }
                    return 0;
                }
                // The walk ends at the target's top-level window.
                if (IsLive(c, scope.serial) && c->GetSafeHwnd() && c->GetWidget() &&
                    !c->GetWidget()->isWindow()) {
                    // Read while the scope still counts a handler on c, then carried as a handle,
                    // so the next round looks the parent up afresh.
                    CWnd* p = c->GetParent();
                    next = p ? p->GetSafeHwnd() : 0;
                }
            }
            cur = next;
        }
        // A PreTranslateMessage may have ended the target without returning TRUE, so the earlier
        // pointer can't be used any more.
        wnd = CWnd::FromHandle(hWnd);
        if (!wnd) {
            return 0;
        }
    }
    // The record must be on the stack before WindowProc runs, since Default takes the message and
    // its arguments from there. It is a local variable, so it has to be popped before this call
    // returns.
    DispatchRecord rec{hWnd, msg, wParam, lParam, false};
    DispatchStack().push_back(&rec);
    LRESULT r;
    {
        // WindowProc may delete wnd. From here on the object is touched by the scope alone, which
        // checks that it is still live.
        HandlerScope scope(wnd);
        r = wnd->WindowProc(msg, wParam, lParam);
    }
    DispatchStack().pop_back();
    if (defaultReached) {
        *defaultReached = rec.defaultReached;
    }
    return r;
}

// The ranges rely on consecutive key codes: Key_C lies 2 above Key_A and gives 'A' + 2 = 'C', and
// Key_F5 gives VK_F1 + 4. A key without a mapping gives 0, for which HandleKey sends no key
// message but may still send WM_CHAR.
UINT QtKeyToVirtualKey(int k) {
    if (k >= Qt::Key_A && k <= Qt::Key_Z) {
        return static_cast<UINT>('A' + (k - Qt::Key_A));
    }
    if (k >= Qt::Key_0 && k <= Qt::Key_9) {
        return static_cast<UINT>('0' + (k - Qt::Key_0));
    }
    if (k >= Qt::Key_F1 && k <= Qt::Key_F24) {
        return VK_F1 + static_cast<UINT>(k - Qt::Key_F1);
    }
    switch (k) {
    case Qt::Key_Backspace: return VK_BACK;
    case Qt::Key_Tab: return VK_TAB;
    // Qt reports Shift+Tab as a key of its own; handlers get VK_TAB for both and tell them apart
    // by the Shift state.
    case Qt::Key_Backtab: return VK_TAB;
    case Qt::Key_Return:
    case Qt::Key_Enter: return VK_RETURN;
    case Qt::Key_Shift: return VK_SHIFT;
    case Qt::Key_Control: return VK_CONTROL;
    case Qt::Key_Alt: return VK_MENU;
    case Qt::Key_Escape: return VK_ESCAPE;
    case Qt::Key_Space: return VK_SPACE;
    case Qt::Key_PageUp: return VK_PRIOR;
    case Qt::Key_PageDown: return VK_NEXT;
    case Qt::Key_End: return VK_END;
    case Qt::Key_Home: return VK_HOME;
    case Qt::Key_Left: return VK_LEFT;
    case Qt::Key_Up: return VK_UP;
    case Qt::Key_Right: return VK_RIGHT;
    case Qt::Key_Down: return VK_DOWN;
    case Qt::Key_Delete: return VK_DELETE;
    default: return 0;
    }
}

// ---- bridge --------------------------------------------------------------------------

CWndBridge::CWndBridge(CWnd* /*owner*/, QWidget* widget) : m_widget(widget) {
    // Shared because AttachNewWidget also hands it to the message registry. The target may outlast
    // the bridge, and Detach clears its raw pointer back.
    m_target = std::make_shared<QtWindowTarget>(this);
}

CWndBridge::~CWndBridge() { Detach(); }

// Cuts the bridge off from other threads, timers and widget events; a second call does nothing. It
// runs as soon as the window ends, while the bridge itself lives on until its deferred deletion,
// so the event functions test m_bDetached.
void CWndBridge::Detach() {
    if (m_bDetached) {
        return;
    }
    m_bDetached = true;
    m_target->Close();
    for (auto& t : m_timers) {
        killTimer(t.second);
    }
    m_timers.clear();
    if (m_viewport) {
        m_viewport->removeEventFilter(this);
    }
    if (m_widget) {
        m_widget->removeEventFilter(this);
        // The destroyed hook refers to the owner, which may be gone before the widget.
        QObject::disconnect(m_widget, nullptr, this, nullptr);
    }
}

bool CWndBridge::event(QEvent* e) {
    if (e->type() != PostedMessageEvent::kType) {
        return QObject::event(e);
    }
    auto* pe = static_cast<PostedMessageEvent*>(e);
    // A send is completed even when the bridge is detached, with result 0, because a thread may be
    // waiting for it. Sent messages skip PreTranslateMessage, while the posted ones below go
    // through it.
    if (pe->send) {
        LRESULT r = m_bDetached ? 0
                                : DispatchWindowMessage(m_hWnd, pe->msg, pe->wParam,
                                                        pe->lParam, false);
        m_target->Complete(pe->send, r);
        return true;
    }
    if (!m_bDetached) {
        DispatchWindowMessage(m_hWnd, pe->msg, pe->wParam, pe->lParam, true);
    }
    return true;
}

void CWndBridge::timerEvent(QTimerEvent* e) {
    if (m_bDetached) {
        return;
    }
    for (auto& t : m_timers) {
        if (t.second == e->timerId()) {
            DispatchWindowMessage(m_hWnd, WM_TIMER, t.first, 0, true);
            // Leaves the loop straight after the dispatch: OnTimer may call SetTimer or KillTimer,
            // which change m_timers and can invalidate the iterator.
            return;
        }
    }
}

// True tells Qt that the painting is done; false lets the Qt control draw itself, which is the
// case for a window that is neither self-painted nor owner-drawn.
bool CWndBridge::HandlePaint() {
    CWnd* wnd = CWnd::FromHandle(m_hWnd);
    if (!wnd || !m_widget) {
        return false;
    }
    if (!wnd->m_bSelfPaint && !wnd->m_bOwnerDraw) {
        return false;
    }
    QPainter painter(m_widget);
    CDC dc;
    dc.AttachPainter(&painter);
    // Published for the length of this paint and cleared before the local painter is destroyed.
    m_pPaintPainter = &painter;
    HWND h = m_hWnd;
    if (wnd->m_bOwnerDraw) {
        DRAWITEMSTRUCT dis{};
        dis.CtlID = wnd->GetDlgCtrlID();
        auto* button = dynamic_cast<CButton*>(wnd);
        // A pressed, enabled button with the focus gets ODS_SELECTED | ODS_FOCUS. For a window
        // that is not a CButton the selected bit stays 0.
        dis.itemState = (button && button->IsPressed() ? ODS_SELECTED : 0) |
                        (m_widget->isEnabled() ? 0 : ODS_DISABLED) |
                        (m_widget->hasFocus() ? ODS_FOCUS : 0);
        dis.hwndItem = h;
        dis.pDC = &dc;
        dis.rcItem = RECT{0, 0, m_widget->width(), m_widget->height()};
        // DrawItem is called without DispatchWindowMessage, so the handler is counted here;
        // otherwise a DeleteLater inside it could be carried out by a nested event loop while
        // DrawItem still runs.
        HandlerScope scope(wnd);
        wnd->DrawItem(&dis);
    } else {
        // The CDC travels as a pointer in wParam and is valid during this synchronous call;
        // WindowProc casts it back for OnEraseBkgnd. The erase handler may end the window, hence
        // the lookup before WM_PAINT.
        DispatchWindowMessage(h, WM_ERASEBKGND, reinterpret_cast<WPARAM>(&dc), 0, false);
        if (CWnd::FromHandle(h)) {
            DispatchWindowMessage(h, WM_PAINT, 0, 0, false);
        }
    }
    // The overlay goes on top of what the handlers drew and is then dropped, so it appears in one
    // paint. It is skipped when a handler has ended the window.
    if (CWnd::FromHandle(h) && !m_overlay.isNull()) {
        painter.drawImage(0, 0, m_overlay);
        m_overlay = QImage();
    }
    m_pPaintPainter = nullptr;
    return true;
}

// Packs buttons and modifiers into the Win32 flag word: the left button with Shift gives
// MK_LBUTTON | MK_SHIFT, which is 1 | 4 = 5.
static UINT MouseKeyFlags(Qt::MouseButtons b, Qt::KeyboardModifiers m) {
    UINT f = 0;
    if (b & Qt::LeftButton) f |= MK_LBUTTON;
    if (b & Qt::RightButton) f |= MK_RBUTTON;
    if (b & Qt::MiddleButton) f |= MK_MBUTTON;
    if (m & Qt::ShiftModifier) f |= MK_SHIFT;
    if (m & Qt::ControlModifier) f |= MK_CONTROL;
    return f;
}

// True keeps the event from the Qt control. Buttons other than left and right have no message here
// and go on to Qt.
bool CWndBridge::HandleMouse(QEvent* e) {
    UINT msg = 0;
    WPARAM w = 0;
    LPARAM l = 0;
    switch (e->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove: {
        auto* me = static_cast<QMouseEvent*>(e);
        bool right = me->button() == Qt::RightButton;
        if (e->type() == QEvent::MouseMove) {
            msg = WM_MOUSEMOVE;
        } else if (me->button() != Qt::LeftButton && !right) {
            return false;
        } else if (e->type() == QEvent::MouseButtonPress) {
            msg = right ? WM_RBUTTONDOWN : WM_LBUTTONDOWN;
        } else if (e->type() == QEvent::MouseButtonRelease) {
            msg = right ? WM_RBUTTONUP : WM_LBUTTONUP;
        } else {
            msg = right ? WM_RBUTTONDBLCLK : WM_LBUTTONDBLCLK;
        }
        QPoint p = me->position().toPoint();
        w = MouseKeyFlags(me->buttons(), me->modifiers());
        l = MAKELPARAM(p.x(), p.y());
        break;
    }
    case QEvent::Wheel: {
        auto* we = static_cast<QWheelEvent*>(e);
        // Wheel messages carry screen coordinates, unlike the button and move messages above,
        // which carry positions relative to the widget that got the event.
        QPoint g = we->globalPosition().toPoint();
        msg = WM_MOUSEWHEEL;
        // The delta takes the high word as 16 bits: -120 is stored as 0xFF88, and WindowProc casts
        // it to short to get -120 back.
        w = MAKEWPARAM(MouseKeyFlags(we->buttons(), we->modifiers()), we->angleDelta().y());
        l = MAKELPARAM(g.x(), g.y());
        break;
    }
    case QEvent::Leave:
        msg = WM_MOUSELEAVE;
        break;
    default:
        return false;
    }
    bool def = false;
    DispatchWindowMessage(m_hWnd, msg, w, l, msg != WM_MOUSELEAVE, &def);
    // The Qt control does its own work only when the window left the message to the
    // default handling; a leave event always goes on.
    return msg == WM_MOUSELEAVE ? false : !def;
}

// Sends up to two messages for a key press, WM_KEYDOWN and then WM_CHAR. When no message goes out,
// def keeps its initial true and Qt handles the key.
bool CWndBridge::HandleKey(QEvent* e) {
    auto* ke = static_cast<QKeyEvent*>(e);
    UINT vk = QtKeyToVirtualKey(ke->key());
    bool down = e->type() == QEvent::KeyPress;
    bool def = true;
    bool eaten = false;
    HWND h = m_hWnd;
    if (vk) {
        // The low word is a repeat count of 1, and bit 30 says that the key was already down. An
        // auto-repeated key gives 0x40000001, which reaches OnKeyDown as count 1 and flags 0x4000.
        LPARAM l = MAKELPARAM(1, 0) | (ke->isAutoRepeat() ? (LPARAM(1) << 30) : 0);
        DispatchWindowMessage(h, down ? WM_KEYDOWN : WM_KEYUP, vk, l, true, &def, &eaten);
    }
    // As the message loop translates every key that reached the window into its character.
    if (down && !eaten && !ke->text().isEmpty() && CWnd::FromHandle(h)) {
        char16_t ch = ke->text().at(0).unicode();
        // Control characters such as Return (0x0D), Escape (0x1B) and Backspace (0x08) produce no
        // WM_CHAR; handlers see them as key messages.
        if (ch >= 0x20) {
            bool charDef = false;
            DispatchWindowMessage(h, WM_CHAR, ch, 1, true, &charDef);
            // Handling either message is enough to hold Qt back. If OnKeyDown falls through to the
            // default but OnChar handles the character, an edit control does not insert it.
            def = def && charDef;
        }
    }
    // The Qt control handles the key itself only when the window left it to the default.
    return !def;
}

bool CWndBridge::eventFilter(QObject* obj, QEvent* e) {
    if (m_bDetached || !obj) {
        return false;
    }
    // In a scroll area the mouse events arrive at the viewport, so they are taken from there. Its
    // other events, painting included, stay with Qt.
    if (obj == m_viewport && obj != m_widget) {
        switch (e->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::Wheel:
            return HandleMouse(e);
        default:
            return false;
        }
    }
    if (obj != m_widget) {
        return false;
    }
    HWND h = m_hWnd;
    switch (e->type()) {
    case QEvent::Paint:
        return HandlePaint();
    case QEvent::Resize: {
        // The state comes from the widget after the change, and the message is a notice: returning
        // false lets Qt finish its own resize work.
        UINT type = m_widget->isMaximized()   ? SIZE_MAXIMIZED
                    : m_widget->isMinimized() ? SIZE_MINIMIZED
                                              : SIZE_RESTORED;
        DispatchWindowMessage(h, WM_SIZE, type,
                              MAKELPARAM(m_widget->width(), m_widget->height()), false);
        return false;
    }
    case QEvent::Move:
        DispatchWindowMessage(h, WM_MOVE, 0, MAKELPARAM(m_widget->x(), m_widget->y()), false);
        return false;
    case QEvent::Show:
    case QEvent::Hide:
        DispatchWindowMessage(h, WM_SHOWWINDOW, e->type() == QEvent::Show ? TRUE : FALSE, 0,
                              false);
        return false;
    case QEvent::FocusIn:
        DispatchWindowMessage(h, WM_SETFOCUS, 0, 0, false);
        return false;
    case QEvent::FocusOut:
        DispatchWindowMessage(h, WM_KILLFOCUS, 0, 0, false);
        return false;
    case QEvent::Close:
        // Qt must not close the widget itself. The window ends when the WM_CLOSE handling reaches
        // DestroyWindow, so an OnClose override that skips the base call keeps it open.
        e->ignore();
        DispatchWindowMessage(h, WM_CLOSE, 0, 0, false);
        return true;
    case QEvent::ContextMenu: {
        QPoint g = static_cast<QContextMenuEvent*>(e)->globalPos();
        bool def = false;
        DispatchWindowMessage(h, WM_CONTEXTMENU, h, MAKELPARAM(g.x(), g.y()), false, &def);
        return !def;
    }
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
        return HandleKey(e);
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::Leave:
        return HandleMouse(e);
    default:
        return false;
    }
}

// ---- CWnd ----------------------------------------------------------------------------

CWnd::CWnd() : m_serial(g_nextSerial++) { LiveObjects()[this] = m_serial; }

// Derived parts are already destroyed here, so no handlers are called. Child widgets go when Qt
// deletes the parent widget, and their CWnd objects learn of it through the destroyed hook.
// Erasing the entry makes later IsLive checks fail.
CWnd::~CWnd() {
    if (m_bridge) {
        ReleaseWindow(false);
    }
    LiveObjects().erase(this);
}

// The result is borrowed, and null for handle 0 or a window that has ended. Look it up again after
// any call that can run handlers.
CWnd* CWnd::FromHandle(HWND hWnd) {
    if (!hWnd) {
        return nullptr;
    }
    auto it = Windows().find(hWnd);
    return it == Windows().end() ? nullptr : it->second;
}

// Null before a window is attached and after it has ended, which is why the functions below test
// it first.
QWidget* CWnd::GetWidget() const { return m_bridge ? m_bridge->m_widget.data() : nullptr; }

BOOL CWnd::Create(const char* windowNameAnsi, DWORD style, const RECT& rect, CWnd* parent,
                  UINT id) {
    if (m_bridge) {
        return FALSE;
    }
    auto* w = new QWidget;
    // Set before attaching, which can already show the widget; without the flag HandlePaint leaves
    // the painting to Qt.
    m_bSelfPaint = true;
    if (!AttachNewWidget(w, parent, id, style, rect)) {
        return FALSE;
    }
    if (windowNameAnsi) {
        // The text is set after WM_CREATE has been handled, so OnCreate does not see the new text
        // yet.
        SetWindowText(windowNameAnsi);
    }
    return TRUE;
}

// Takes the widget over even when it fails: an early refusal deletes it, and a refusal by
// WM_CREATE ends it through DestroyWindow. The caller must not use the pointer after FALSE.
BOOL CWnd::AttachNewWidget(QWidget* widget, CWnd* parent, UINT id, DWORD style,
                           const RECT& rect) {
    if (m_bridge || !widget) {
        delete widget;
        return FALSE;
    }
    QWidget* pw = parent ? parent->GetWidget() : nullptr;
    if (style & WS_CHILD) {
        if (!pw) {
            delete widget;
            return FALSE;
        }
        widget->setParent(pw);
    } else {
        // A window without WS_CHILD stays a separate window even with a parent; the parent widget
        // then acts as its Qt owner and deletes it along with itself.
        Qt::WindowFlags f = Qt::Window;
        if (!(style & WS_CAPTION)) {
            f |= Qt::FramelessWindowHint;
        }
        widget->setParent(pw, f);
    }
    m_nID = id;
    m_dwStyle = style;
    // Order matters: the bridge, its handle and the map entry must be in place before the event
    // filter is installed, because filtered events are dispatched by handle.
    m_bridge = new CWndBridge(this, widget);
    m_hWnd = RegisterMessageTarget(m_bridge->m_target);
    m_bridge->m_hWnd = m_hWnd;
    Windows()[m_hWnd] = this;
    widget->setProperty(kHwndProperty, static_cast<uint>(m_hWnd));
    widget->setMouseTracking(true);
    widget->installEventFilter(m_bridge);
    if (auto* area = qobject_cast<QAbstractScrollArea*>(widget)) {
        m_bridge->m_viewport = area->viewport();
        area->viewport()->setMouseTracking(true);
        area->viewport()->installEventFilter(m_bridge);
    }
    // Covers a widget that Qt deletes first, for example with its parent. The bridge is the
    // context object, so the connection ends with it, and the comparison ignores a bridge that
    // this object no longer owns.
    CWndBridge* bridge = m_bridge;
    QObject::connect(widget, &QObject::destroyed, bridge, [this, bridge]() {
        if (m_bridge == bridge) {
            OnWidgetGone();
        }
    });
    QRect r = RectToQRect(rect);
    if (style & WS_CHILD) {
        widget->setGeometry(r);
    } else {
        widget->move(r.topLeft());
        // A top-level window gets at least 1 x 1, so an empty rectangle still gives a window; a
        // child may keep size 0.
        widget->resize(r.size().expandedTo(QSize(1, 1)));
    }
    if (style & WS_DISABLED) {
        widget->setEnabled(false);
    }
    // OnCreate may destroy the window or have another object take it over. The handle, not the
    // members, then shows whether this object still owns it. A result of -1 refuses the creation.
    HWND h = m_hWnd;
    if (DispatchWindowMessage(h, WM_CREATE, 0, 0, false) == -1) {
        if (FromHandle(h) == this) {
            DestroyWindow();
        }
        return FALSE;
    }
    if (FromHandle(h) != this) {
        return FALSE;
    }
    // Shown after WM_CREATE, so the controls built in OnCreate are there when the window appears.
    if (style & WS_VISIBLE) {
        widget->show();
    }
    return TRUE;
}

// Moves a live window to this object under the same handle, with its bridge, timers and widget. No
// message is sent, and the other object is left without a window, so destroying it later does not
// touch this one.
BOOL CWnd::TakeOverWindow(CWnd* other) {
    if (m_bridge || !other || !other->m_bridge) {
        return FALSE;
    }
    m_bridge = other->m_bridge;
    other->m_bridge = nullptr;
    m_hWnd = other->m_hWnd;
    other->m_hWnd = 0;
    m_nID = other->m_nID;
    m_dwStyle = other->m_dwStyle;
    m_bkColor = other->m_bkColor;
    m_bSelfPaint = other->m_bSelfPaint;
    // Owner drawing stays on if either object asked for it, so a derived object can set the flag
    // before it takes the window over.
    m_bOwnerDraw = other->m_bOwnerDraw || m_bOwnerDraw;
    Windows()[m_hWnd] = this;
    // The destroyed connection checks the bridge, which now belongs to this object.
    CWndBridge* bridge = m_bridge;
    // The old hook captured the previous owner's address and has to be replaced, as that object
    // may be destroyed long before the widget.
    QObject::disconnect(bridge->m_widget, &QObject::destroyed, bridge, nullptr);
    QObject::connect(bridge->m_widget, &QObject::destroyed, bridge, [this, bridge]() {
        if (m_bridge == bridge) {
            OnWidgetGone();
        }
    });
    if (m_bOwnerDraw && m_bridge->m_widget) {
        m_bridge->m_widget->update();
    }
    return TRUE;
}

// Bookkeeping for a widget that is already being destroyed: no handler is called and the widget is
// not touched. The map entry, the registration and the capture are cleared while m_hWnd still
// holds the handle they are keyed by.
void CWnd::OnWidgetGone() {
    CWndBridge* bridge = m_bridge;
    m_bridge = nullptr;
    Windows().erase(m_hWnd);
    UnregisterMessageTarget(m_hWnd);
    if (g_capture == m_hWnd) {
        g_capture = 0;
    }
    m_hWnd = 0;
    bridge->Detach();
    bridge->deleteLater();
}

BOOL CWnd::DestroyWindow() {
    if (!m_bridge) {
        return FALSE;
    }
    ReleaseWindow(true);
    // PostNcDestroy, the last step of the release, may delete the object, so no member is read
    // after it.
    return TRUE;
}

// Ends the window in a fixed order: children, WM_DESTROY, unregistering, widget, PostNcDestroy.
// The object itself survives unless a handler deletes it, and can then be attached to a new
// widget.
void CWnd::ReleaseWindow(bool callHandlers) {
    HWND h = m_hWnd;
    if (callHandlers) {
        // Children first, as Win32 destroys them.
        if (QWidget* w = GetWidget()) {
            // The handles are collected first, because destroying one child can change the child
            // list or end a sibling. A handle that has gone by its turn is simply not found.
            std::vector<HWND> kids;
            for (QObject* o : w->children()) {
                if (HWND k = HwndOfWidget(o)) {
                    kids.push_back(k);
                }
            }
            for (HWND k : kids) {
                if (CWnd* c = FromHandle(k)) {
                    c->DestroyWindow();
                }
            }
        }
        if (FromHandle(h) == this) {
            DispatchWindowMessage(h, WM_DESTROY, 0, 0, false);
        }
    }
    if (!m_bridge || m_hWnd != h) {
        return;  // the destroy handler ended the window itself
    }
    CWndBridge* bridge = m_bridge;
    // The members are cleared before anything below can call back, so a nested DestroyWindow finds
    // no window and returns FALSE.
    m_bridge = nullptr;
    Windows().erase(h);
    UnregisterMessageTarget(h);
    if (g_capture == h) {
        g_capture = 0;
    }
    m_hWnd = 0;
    bridge->Detach();
    if (QWidget* w = bridge->m_widget) {
        // The widget lives on until its deferred deletion; without the property, walks over
        // parents and children no longer take it for a window.
        w->setProperty(kHwndProperty, QVariant());
        // A widget that is going away must give up the mouse grab, or mouse input would stay tied
        // to it.
        if (w->mouseGrabber() == w) {
            w->releaseMouse();
        }
        w->hide();
        // Qt may be inside an event of this widget: delete it once that returns.
        w->deleteLater();
    }
    // This call may come from inside the bridge's own event filter, so the bridge too is deleted
    // after that returns.
    bridge->deleteLater();
    // Has to come before PostNcDestroy, which may delete this object; the main window's pointer is
    // compared here to end the event loop.
    NotifyWindowDestroyed(this);
    if (callHandlers) {
        PostNcDestroy();
    }
}

// The window ends at once, the object later. While handlers run, the outermost HandlerScope queues
// the delete; otherwise it is queued here.
void CWnd::DeleteLater() {
    DestroyWindow();
    m_bDeleteLater = true;
    if (m_nHandlerDepth == 0) {
        HandlerScope::ScheduleDelete(this, m_serial);
    }
}

BOOL CWnd::PostMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
    // The leading :: selects the free function; without it the member would call itself.
    return ::PostMessage(m_hWnd, msg, wParam, lParam);
}

LRESULT CWnd::SendMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
    return ::SendMessage(m_hWnd, msg, wParam, lParam);
}

BOOL CWnd::PreTranslateMessage(MSG*) { return FALSE; }

// Coordinates are unpacked as signed values, since the mouse can be left of or above the window
// during a capture: x = -5 is packed as 0xFFFB and comes back as -5.
static CPoint PointOf(LPARAM l) { return CPoint(GET_X_LPARAM(l), GET_Y_LPARAM(l)); }

// Unpacks a message and calls its handler. Returning 0 does not mean that the default ran; the
// bridge learns that from the dispatch record. Messages without a case here go to DefWindowProc.
LRESULT CWnd::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_CREATE: return OnCreate();
    case WM_PAINT: OnPaint(); return 0;
    case WM_ERASEBKGND: return OnEraseBkgnd(reinterpret_cast<CDC*>(wParam));
    case WM_SIZE: OnSize(static_cast<UINT>(wParam), LOWORD(lParam), HIWORD(lParam)); return 0;
    case WM_MOVE: OnMove(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)); return 0;
    case WM_TIMER: OnTimer(wParam); return 0;
    case WM_LBUTTONDOWN: OnLButtonDown(static_cast<UINT>(wParam), PointOf(lParam)); return 0;
    case WM_LBUTTONUP: OnLButtonUp(static_cast<UINT>(wParam), PointOf(lParam)); return 0;
    case WM_LBUTTONDBLCLK: OnLButtonDblClk(static_cast<UINT>(wParam), PointOf(lParam)); return 0;
    case WM_RBUTTONDOWN: OnRButtonDown(static_cast<UINT>(wParam), PointOf(lParam)); return 0;
    case WM_RBUTTONUP: OnRButtonUp(static_cast<UINT>(wParam), PointOf(lParam)); return 0;
    case WM_MOUSEMOVE: OnMouseMove(static_cast<UINT>(wParam), PointOf(lParam)); return 0;
    case WM_MOUSEWHEEL:
        return OnMouseWheel(LOWORD(wParam), static_cast<short>(HIWORD(wParam)), PointOf(lParam));
    case WM_MOUSELEAVE: OnMouseLeave(); return 0;
    case WM_KEYDOWN:
        OnKeyDown(static_cast<UINT>(wParam), LOWORD(lParam), HIWORD(lParam));
        return 0;
    case WM_KEYUP:
        OnKeyUp(static_cast<UINT>(wParam), LOWORD(lParam), HIWORD(lParam));
        return 0;
    case WM_CHAR: OnChar(static_cast<UINT>(wParam), LOWORD(lParam), HIWORD(lParam)); return 0;
    case WM_COMMAND:
        if (OnCommand(wParam, lParam)) {
            return 0;
        }
        return DefWindowProc(msg, wParam, lParam);
    case WM_HSCROLL:
        // lParam carries the handle of the scroll bar control; 0 gives the handler a null pointer.
        OnHScroll(LOWORD(wParam), HIWORD(wParam), FromHandle(static_cast<HWND>(lParam)));
        return 0;
    case WM_VSCROLL:
        OnVScroll(LOWORD(wParam), HIWORD(wParam), FromHandle(static_cast<HWND>(lParam)));
        return 0;
    case WM_SHOWWINDOW: OnShowWindow(static_cast<BOOL>(wParam), 0); return 0;
    // The focus messages carry no other window, so handlers get null for the one that loses or
    // gains the focus.
    case WM_SETFOCUS: OnSetFocus(nullptr); return 0;
    case WM_KILLFOCUS: OnKillFocus(nullptr); return 0;
    case WM_CONTEXTMENU:
        OnContextMenu(FromHandle(static_cast<HWND>(wParam)), PointOf(lParam));
        return 0;
    case WM_CLOSE: OnClose(); return 0;
    case WM_DESTROY: OnDestroy(); return 0;
    default: return DefWindowProc(msg, wParam, lParam);
    }
}

LRESULT CWnd::DefWindowProc(UINT msg, WPARAM wParam, LPARAM) {
    auto& stack = DispatchStack();
    // Both the window and the message must match. A handler for WM_LBUTTONDOWN that passes
    // WM_NCLBUTTONDOWN here to start a caption drag does not thereby mark its own button message
    // as left to Qt.
    if (!stack.empty() && stack.back()->hWnd == m_hWnd && stack.back()->msg == msg) {
        stack.back()->defaultReached = true;
    }
    switch (msg) {
    case WM_CLOSE:
        DestroyWindow();
        return 0;
    case WM_NCLBUTTONDOWN:
        if (wParam == static_cast<WPARAM>(HTCAPTION)) {
            if (QWidget* w = GetWidget()) {
                // Null until the native window exists. From here the window system carries out the
                // drag.
                if (QWindow* win = w->window()->windowHandle()) {
                    win->startSystemMove();
                }
            }
        }
        return 0;
    default:
        return 0;
    }
}

// Repeats the message being handled with its original arguments. Outside a dispatch, or when the
// innermost message belongs to another window, it does nothing and returns 0.
LRESULT CWnd::Default() {
    auto& stack = DispatchStack();
    if (stack.empty() || stack.back()->hWnd != m_hWnd) {
        return 0;
    }
    DispatchRecord* r = stack.back();
    return DefWindowProc(r->msg, r->wParam, r->lParam);
}

// Draws with the painter that HandlePaint opened, so what OnPaint draws next lies on top of this
// fill.
BOOL CWnd::OnEraseBkgnd(CDC* pDC) {
    if (pDC) {
        CRect rc;
        GetClientRect(&rc);
        pDC->FillSolidRect(rc, m_bkColor);
    }
    return TRUE;
}

// These base handlers call Default, which lets Qt do the control's own work. An override that
// calls neither the base nor Default keeps mouse and key events from the Qt control.
void CWnd::OnSize(UINT, int, int) { Default(); }
void CWnd::OnMove(int, int) { Default(); }
void CWnd::OnTimer(UINT_PTR) { Default(); }
void CWnd::OnLButtonDown(UINT, CPoint) { Default(); }
void CWnd::OnLButtonUp(UINT, CPoint) { Default(); }
void CWnd::OnLButtonDblClk(UINT, CPoint) { Default(); }
void CWnd::OnRButtonDown(UINT, CPoint) { Default(); }
void CWnd::OnRButtonUp(UINT, CPoint) { Default(); }
void CWnd::OnMouseMove(UINT, CPoint) { Default(); }
BOOL CWnd::OnMouseWheel(UINT, short, CPoint) { return static_cast<BOOL>(Default()); }
void CWnd::OnMouseLeave() { Default(); }
void CWnd::OnKeyDown(UINT, UINT, UINT) { Default(); }
void CWnd::OnKeyUp(UINT, UINT, UINT) { Default(); }
void CWnd::OnChar(UINT, UINT, UINT) { Default(); }
// FALSE makes WindowProc pass the command on to DefWindowProc.
BOOL CWnd::OnCommand(WPARAM, LPARAM) { return FALSE; }
void CWnd::OnHScroll(UINT, UINT, CWnd*) { Default(); }
void CWnd::OnVScroll(UINT, UINT, CWnd*) { Default(); }
void CWnd::OnShowWindow(BOOL, UINT) { Default(); }
void CWnd::OnSetFocus(CWnd*) { Default(); }
void CWnd::OnKillFocus(CWnd*) { Default(); }
void CWnd::OnContextMenu(CWnd*, CPoint) { Default(); }
void CWnd::OnClose() { Default(); }
void CWnd::DrawItem(DRAWITEMSTRUCT*) {}

// ---- geometry ------------------------------------------------------------------------

void CWnd::GetClientRect(RECT* r) const {
    QWidget* w = GetWidget();
    *r = RECT{0, 0, w ? w->width() : 0, w ? w->height() : 0};
}

void CWnd::GetWindowRect(RECT* r) const {
    QWidget* w = GetWidget();
    if (!w) {
        *r = RECT{0, 0, 0, 0};
        return;
    }
    // A top-level window is measured with its frame, a child without one. Right and bottom lie
    // just past the last pixel: left 10 and width 100 give right 110, where QRect::right() would
    // give 109.
    QPoint g = w->isWindow() ? w->frameGeometry().topLeft() : w->mapToGlobal(QPoint(0, 0));
    QSize s = w->isWindow() ? w->frameGeometry().size() : w->size();
    *r = RECT{g.x(), g.y(), g.x() + s.width(), g.y() + s.height()};
}

void CWnd::ScreenToClient(POINT* p) const {
    if (QWidget* w = GetWidget()) {
        QPoint q = w->mapFromGlobal(QPoint(p->x, p->y));
        *p = POINT{q.x(), q.y()};
    }
}

void CWnd::ScreenToClient(RECT* r) const {
    // Two opposite corners are converted one by one, so the size stays the same. Without a window
    // the rectangle is returned unchanged.
    POINT a{r->left, r->top};
    POINT b{r->right, r->bottom};
    ScreenToClient(&a);
    ScreenToClient(&b);
    *r = RECT{a.x, a.y, b.x, b.y};
}

void CWnd::ClientToScreen(POINT* p) const {
    if (QWidget* w = GetWidget()) {
        QPoint q = w->mapToGlobal(QPoint(p->x, p->y));
        *p = POINT{q.x(), q.y()};
    }
}

void CWnd::ClientToScreen(RECT* r) const {
    POINT a{r->left, r->top};
    POINT b{r->right, r->bottom};
    ClientToScreen(&a);
    ClientToScreen(&b);
    *r = RECT{a.x, a.y, b.x, b.y};
}

BOOL CWnd::MoveWindow(int x, int y, int w, int h, BOOL repaint) {
    QWidget* wd = GetWidget();
    if (!wd) {
        return FALSE;
    }
    if (wd->isWindow()) {
        wd->move(x, y);
        // Sizes are clamped: a width of -5 becomes 1 for a top-level window and 0 for a child.
        wd->resize(std::max(w, 1), std::max(h, 1));
    } else {
        wd->setGeometry(x, y, std::max(w, 0), std::max(h, 0));
    }
    if (repaint) {
        wd->update();
    }
    return TRUE;
}

BOOL CWnd::MoveWindow(const RECT& r, BOOL repaint) {
    return MoveWindow(r.left, r.top, r.right - r.left, r.bottom - r.top, repaint);
}

BOOL CWnd::SetWindowPos(HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
    QWidget* w = GetWidget();
    if (!w) {
        return FALSE;
    }
    if (!(flags & SWP_NOZORDER) && w->isWindow() &&
        (insertAfter == HWND_TOPMOST || insertAfter == HWND_NOTOPMOST)) {
        // Changing a window flag makes Qt hide the widget, so a visible one has to be shown again.
        bool visible = w->isVisible();
        w->setWindowFlag(Qt::WindowStaysOnTopHint, insertAfter == HWND_TOPMOST);
        if (visible) {
            w->show();
        }
    } else if (!(flags & SWP_NOZORDER) && insertAfter == HWND_TOP) {
        w->raise();
    }
    // Starts from the present geometry, so SWP_NOMOVE and SWP_NOSIZE keep their half of it. For a
    // top-level window pos() includes the frame, as move() expects; geometry() would shift the
    // window by the frame's thickness.
    QRect g = w->isWindow() ? QRect(w->pos(), w->size()) : w->geometry();
    if (!(flags & SWP_NOMOVE)) {
        g.moveTo(x, y);
    }
    if (!(flags & SWP_NOSIZE)) {
        g.setSize(QSize(std::max(cx, 0), std::max(cy, 0)));
    }
    if (w->isWindow()) {
        w->move(g.topLeft());
        w->resize(g.size().expandedTo(QSize(1, 1)));
    } else {
        w->setGeometry(g);
    }
    if (flags & SWP_SHOWWINDOW) {
        ShowWindow((flags & SWP_NOACTIVATE) ? SW_SHOWNA : SW_SHOW);
    } else if (flags & SWP_HIDEWINDOW) {
        ShowWindow(SW_HIDE);
    }
    return TRUE;
}

// Returns whether the window was visible before, not whether the call succeeded.
BOOL CWnd::ShowWindow(int cmd) {
    QWidget* w = GetWidget();
    if (!w) {
        return FALSE;
    }
    BOOL was = w->isVisible() ? TRUE : FALSE;
    switch (cmd) {
    case SW_HIDE: w->hide(); break;
    case SW_SHOWMINIMIZED:
    case SW_MINIMIZE: w->showMinimized(); break;
    case SW_SHOWMAXIMIZED: w->showMaximized(); break;
    case SW_RESTORE: w->showNormal(); break;
    case SW_SHOWNA:
    case SW_SHOWNOACTIVATE:
        // Set for this one show and taken back, so that a later plain show activates the window as
        // usual.
        w->setAttribute(Qt::WA_ShowWithoutActivating, true);
        w->show();
        w->setAttribute(Qt::WA_ShowWithoutActivating, false);
        break;
    default: w->show(); break;
    }
    // The style bit follows the widget, because ModifyStyle compares old and new bits to decide
    // whether to show or hide.
    if (cmd == SW_HIDE) {
        m_dwStyle &= ~WS_VISIBLE;
    } else {
        m_dwStyle |= WS_VISIBLE;
    }
    return was;
}

BOOL CWnd::IsWindowVisible() const {
    QWidget* w = GetWidget();
    return w && w->isVisible() ? TRUE : FALSE;
}

BOOL CWnd::IsIconic() const {
    QWidget* w = GetWidget();
    return w && w->isMinimized() ? TRUE : FALSE;
}

BOOL CWnd::IsZoomed() const {
    QWidget* w = GetWidget();
    return w && w->isMaximized() ? TRUE : FALSE;
}

void CWnd::CenterWindow(CWnd* alternateOwner) {
    QWidget* w = GetWidget();
    if (!w) {
        return;
    }
    QRect area;
    CWnd* owner = alternateOwner ? alternateOwner : GetParent();
    if (owner && owner->GetWidget()) {
        QWidget* ow = owner->GetWidget();
        area = QRect(ow->mapToGlobal(QPoint(0, 0)), ow->size());
    } else if (QScreen* s = QGuiApplication::primaryScreen()) {
        area = s->availableGeometry();
    }
    // For an area of 1000 x 600 at the origin, center() is (499, 299); a 200 x 100 window then
    // goes to (399, 249). That is a screen position, which the next step converts for a child, as
    // children are placed relative to their parent.
    QPoint c = area.center() - QPoint(w->width() / 2, w->height() / 2);
    if (!w->isWindow() && w->parentWidget()) {
        c = w->parentWidget()->mapFromGlobal(c);
    }
    w->move(c);
}

void CWnd::BringWindowToTop() {
    if (QWidget* w = GetWidget()) {
        w->raise();
    }
}

BOOL CWnd::SetForegroundWindow() {
    QWidget* w = GetWidget();
    if (!w) {
        return FALSE;
    }
    w->window()->raise();
    w->window()->activateWindow();
    return TRUE;
}

// ---- text and state ------------------------------------------------------------------

void CWnd::SetTextImpl(const QString& text) {
    // The text is held by the object, so it can be set before a window exists and read after it
    // has ended.
    if (!m_text) {
        m_text = std::make_unique<QString>();
    }
    *m_text = text;
    if (QWidget* w = GetWidget()) {
        w->setWindowTitle(text);
        w->update();
    }
}

QString CWnd::GetTextImpl() const { return m_text ? *m_text : QString(); }

void CWnd::SetWindowText(const char* textAnsi) { SetTextImpl(AnsiToQString(textAnsi)); }

std::string CWnd::GetWindowTextString() const { return QStringToAnsi(GetTextImpl()); }

int CWnd::GetWindowText(char* buffer, int maxCount) const {
    if (!buffer || maxCount <= 0) {
        return 0;
    }
    std::string s = GetWindowTextString();
    size_t n = std::min(s.size(), static_cast<size_t>(maxCount - 1));
    // Cut on a character boundary: a GBK lead byte is >= 0x81 and is followed by its trail.
    size_t i = 0;
    // Two letters and a two-byte character with maxCount 4 give n = 3: i reaches 2, the next step
    // would end at 4, so two bytes and the terminator are written and 2 is returned.
    while (i < n) {
        size_t step = (static_cast<unsigned char>(s[i]) >= 0x81 && i + 1 < s.size()) ? 2 : 1;
        if (i + step > n) {
            break;
        }
        i += step;
    }
    s.copy(buffer, i);
    buffer[i] = 0;
    return static_cast<int>(i);
}

// Counts bytes, not characters: a two-byte character counts as 2. A buffer for GetWindowText needs
// one more for the terminator.
int CWnd::GetWindowTextLength() const { return static_cast<int>(GetWindowTextString().size()); }

BOOL CWnd::EnableWindow(BOOL enable) {
    QWidget* w = GetWidget();
    if (!w) {
        return FALSE;
    }
    // Returns the earlier disabled state as Win32 does. Qt also reports a widget as disabled while
    // its parent is.
    BOOL wasDisabled = w->isEnabled() ? FALSE : TRUE;
    w->setEnabled(enable != FALSE);
    if (enable) {
        m_dwStyle &= ~WS_DISABLED;
    } else {
        m_dwStyle |= WS_DISABLED;
    }
    return wasDisabled;
}

BOOL CWnd::IsWindowEnabled() const {
    QWidget* w = GetWidget();
    return w && w->isEnabled() ? TRUE : FALSE;
}

CWnd* CWnd::SetFocus() {
    CWnd* old = GetFocus();
    if (QWidget* w = GetWidget()) {
        w->setFocus(Qt::OtherFocusReason);
    }
    return old;
}

CWnd* CWnd::GetFocus() {
    // Qt may give the focus to an inner widget of a control, which has no handle; the walk goes up
    // to the nearest one that belongs to a CWnd.
    for (QWidget* w = QApplication::focusWidget(); w; w = w->parentWidget()) {
        if (CWnd* c = FromHandle(HwndOfWidget(w))) {
            return c;
        }
    }
    return nullptr;
}

CWnd* CWnd::GetParent() const {
    QWidget* w = GetWidget();
    // Skips plain Qt widgets in between, such as the viewport of a scroll area. For an owned
    // top-level window it leads to the owner.
    for (QWidget* p = w ? w->parentWidget() : nullptr; p; p = p->parentWidget()) {
        if (CWnd* c = FromHandle(HwndOfWidget(p))) {
            return c;
        }
    }
    return nullptr;
}

CWnd* CWnd::GetTopLevelParent() const {
    QWidget* w = GetWidget();
    if (!w) {
        return nullptr;
    }
    CWnd* c = FromHandle(HwndOfWidget(w->window()));
    return c;
}

CWnd* CWnd::GetDlgItem(UINT id) const {
    QWidget* w = GetWidget();
    if (!w) {
        return nullptr;
    }
    for (QObject* o : w->children()) {
        CWnd* c = FromHandle(HwndOfWidget(o));
        // Looks at direct children and leaves out owned windows, which are Qt children too. With
        // duplicate ids the first match is returned.
        if (c && c->GetDlgCtrlID() == id && c->GetWidget() && !c->GetWidget()->isWindow()) {
            return c;
        }
    }
    return nullptr;
}

void CWnd::SetDlgItemText(UINT id, const char* textAnsi) {
    if (CWnd* c = GetDlgItem(id)) {
        c->SetWindowText(textAnsi);
    }
}

std::string CWnd::GetDlgItemText(UINT id) const {
    CWnd* c = GetDlgItem(id);
    return c ? c->GetWindowTextString() : std::string();
}

void CWnd::CheckDlgButton(UINT id, int state) {
    if (auto* b = dynamic_cast<CButton*>(GetDlgItem(id))) {
        b->SetCheck(state);
    }
}

int CWnd::IsDlgButtonChecked(UINT id) const {
    auto* b = dynamic_cast<CButton*>(GetDlgItem(id));
    return b ? b->GetCheck() : BST_UNCHECKED;
}

BOOL CWnd::ModifyStyle(DWORD remove, DWORD add, UINT) {
    DWORD old = m_dwStyle;
    // A bit in both masks ends up set, as add is applied last. The XOR below picks out bits that
    // really changed; WS_VISIBLE and WS_DISABLED are applied to the widget, the others are just
    // recorded.
    m_dwStyle = (m_dwStyle & ~remove) | add;
    QWidget* w = GetWidget();
    if (w) {
        if ((old ^ m_dwStyle) & WS_VISIBLE) {
            w->setVisible((m_dwStyle & WS_VISIBLE) != 0);
        }
        if ((old ^ m_dwStyle) & WS_DISABLED) {
            w->setEnabled((m_dwStyle & WS_DISABLED) == 0);
        }
    }
    return old != m_dwStyle;
}

void CWnd::Invalidate(BOOL) {
    if (QWidget* w = GetWidget()) {
        w->update();
    }
}

void CWnd::InvalidateRect(const RECT* r, BOOL) {
    if (QWidget* w = GetWidget()) {
        if (r) {
            w->update(RectToQRect(*r));
        } else {
            w->update();
        }
    }
}

void CWnd::UpdateWindow() {
    if (QWidget* w = GetWidget()) {
        // Paints a visible widget before returning, so the paint handlers run inside this call;
        // Invalidate merely queues a paint.
        w->repaint();
    }
}

int CWnd::SetWindowRgn(const CRgn* rgn, BOOL redraw) {
    QWidget* w = GetWidget();
    if (!w) {
        return 0;
    }
    // A null region removes the shape and makes the window rectangular again.
    if (rgn) {
        w->setMask(rgn->GetRegion());
    } else {
        w->clearMask();
    }
    if (redraw) {
        w->update();
    }
    return 1;
}

void CWnd::SetWindowAlpha(BYTE alpha) {
    if (QWidget* w = GetWidget()) {
        // Applies to the whole top-level window, even when called on a child. Dividing by 255.0
        // keeps the fraction: 128 gives about 0.5.
        w->window()->setWindowOpacity(alpha / 255.0);
    }
}

CWnd* CWnd::SetCapture() {
    CWnd* old = GetCapture();
    if (QWidget* w = GetWidget()) {
        if (w->isVisible()) {
            w->grabMouse();
        }
        // Recorded even when the widget is hidden and Qt's grab is skipped, so GetCapture reports
        // this window either way.
        g_capture = m_hWnd;
    }
    return old;
}

void CWnd::ReleaseCapture() {
    if (CWnd* c = FromHandle(g_capture)) {
        if (QWidget* w = c->GetWidget()) {
            // Releases the grab if this widget still holds it, so that a grab taken by another
            // widget is left alone.
            if (QWidget::mouseGrabber() == w) {
                w->releaseMouse();
            }
        }
    }
    g_capture = 0;
}

CWnd* CWnd::GetCapture() { return FromHandle(g_capture); }

UINT_PTR CWnd::SetTimer(UINT_PTR id, UINT elapseMs, void*) {
    if (!m_bridge) {
        return 0;
    }
    // Setting an id again replaces its timer instead of adding a second one. The timers belong to
    // the bridge, so they stop with the window.
    KillTimer(id);
    // An interval of 0 becomes 1 ms, because a Qt timer of 0 fires on each pass of the event loop.
    int q = m_bridge->startTimer(static_cast<int>(std::max<UINT>(elapseMs, 1)));
    if (q == 0) {
        return 0;
    }
    m_bridge->m_timers[id] = q;
    return id;
}

BOOL CWnd::KillTimer(UINT_PTR id) {
    if (!m_bridge) {
        return FALSE;
    }
    auto it = m_bridge->m_timers.find(id);
    if (it == m_bridge->m_timers.end()) {
        return FALSE;
    }
    m_bridge->killTimer(it->second);
    m_bridge->m_timers.erase(it);
    return TRUE;
}

void CWnd::SetFont(CFont* font, BOOL redraw) {
    // Stores the pointer alone, without taking ownership; the widget is given the QFont below.
    m_pFont = font;
    if (QWidget* w = GetWidget()) {
        if (font && !font->IsNull()) {
            w->setFont(font->GetQFont());
        }
        if (redraw) {
            w->update();
        }
    }
}

void CWnd::SetBackgroundColor(COLORREF c) {
    // Takes effect in OnEraseBkgnd at the next paint, which is why a repaint is requested.
    m_bkColor = c;
    Invalidate();
}
