/*
 * Waits for one widget's first paint or its destruction, whichever comes first, and then posts the
 * stored message. Watch sets up an event filter and a destroyed handler; each outcome forgets the
 * widget, so one Watch posts at most once.
 */
#include "app/layers/FirstPaintNotice.h"

#include <QEvent>
#include <QWidget>

#include "platform/WindowRegistry.h"
#include "platform/window/CWnd.h"

bool FirstPaintNotice::Watch(CWnd* watched, HWND target, UINT msg) {
    if (m_pWatched != nullptr) {
        m_pWatched->removeEventFilter(this);
        QObject::disconnect(m_pWatched, nullptr, this, nullptr);
        m_pWatched = nullptr;
    }
    QWidget* w = watched != nullptr ? watched->GetWidget() : nullptr;
    if (w == nullptr) {
        return false;
    }
    m_pWatched = w;
    m_hTarget = target;
    m_nMsg = msg;
    w->installEventFilter(this);
    // A form closed before it painted: the work is not held back any longer.
    QObject::connect(w, &QObject::destroyed, this, [this] {
        // The widget is already going, so it is only forgotten; a later Watch must not touch it.
        m_pWatched = nullptr;
        ::PostMessage(m_hTarget, m_nMsg, 0, 0);
    });
    return true;
}

bool FirstPaintNotice::eventFilter(QObject* object, QEvent* event) {
    if (object == m_pWatched && event->type() == QEvent::Paint) {
        Fire();
    }
    // False lets the widget handle its paint as usual.
    return false;
}

void FirstPaintNotice::Fire() {
    // Both hooks go before the post, so neither a second paint nor the widget's end posts again.
    m_pWatched->removeEventFilter(this);
    QObject::disconnect(m_pWatched, nullptr, this, nullptr);
    m_pWatched = nullptr;
    // Posted: handled once this paint is done.
    ::PostMessage(m_hTarget, m_nMsg, 0, 0);
}
