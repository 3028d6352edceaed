#pragma once
// The drag-and-drop share buffer and the drop target of video cells.
//
// A drag source writes its record into the process's 100-byte share buffer
// (GetShareBufferData) and starts a drag (StartShareBufferDrag); a window registered with a
// CVideoDropTarget receives WM_VIDEO_DROP (posted, lParam = the drop point in client
// coordinates) when the drag ends on it, then reads and clears the buffer. Drags that come
// from another process are refused: the buffer is this process's own. UI thread only.

#include <QMimeData>
#include <QPointer>

#include "libs/uxora/VideoDropMessage.h"
#include "platform/window/CWnd.h"

// The process's share buffer (SHARE_BUFFER_SIZE bytes, zero at start).
BYTE* GetShareBufferData();
// Runs a drag from `source` (copy, move and link allowed); returns when it ends.
void StartShareBufferDrag(CWnd* source);
// The data of a drag started here (what StartShareBufferDrag offers); tests drop it.
QMimeData* CreateShareBufferMimeData();

class CVideoDropTarget {
public:
    CVideoDropTarget();
    ~CVideoDropTarget();
    // Accepts drops on `wnd` from now on.
    BOOL Register(CWnd* wnd);
    void Revoke();
    // Whether `data` is a drag of this process.
    static bool IsOwnDrag(const QMimeData* data);

private:
    class Filter;
    Filter* m_pFilter = nullptr;  // a QObject child of the window's widget
    QPointer<QObject> m_guard;    // null once the widget took the filter with it
    HWND m_hWnd = 0;
};
