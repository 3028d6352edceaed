#pragma once
// Posts one message to a window once another window has painted for the first time (or at
// once when it is already gone), so that work its first paint does not need can wait for
// it: the main window creates its tray icon after the login form has been drawn.
//
// Threads: UI thread only.

#include <QObject>

#include "platform/Win32Types.h"

class CWnd;
class QWidget;

class FirstPaintNotice : public QObject {
public:
    FirstPaintNotice() = default;
    // Watches `watched` (borrowed; may go away first) and posts msg to target after its first
    // paint. A later Watch replaces an earlier one that has not fired. False, and nothing
    // watched, when `watched` has no widget: the caller does the work at once.
    bool Watch(CWnd* watched, HWND target, UINT msg);

protected:
    bool eventFilter(QObject* object, QEvent* event) override;

private:
    void Fire();

    QWidget* m_pWatched = nullptr;  // borrowed; filter removed before it is forgotten
    HWND m_hTarget = 0;
    UINT m_nMsg = 0;
};
