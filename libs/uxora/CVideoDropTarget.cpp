/*
 * Moves a drag between windows of one process without putting the record into it: the mime data
 * holds a token of this process, while the record stays in a static buffer. An event filter on the
 * target widget compares that token on enter, move and drop, and turns an accepted drop into a
 * posted WM_VIDEO_DROP. The source has to fill the buffer before the drag starts, because the drop
 * message carries a position and no data.
 */
#include "libs/uxora/CVideoDropTarget.h"

#include <QDrag>
#include <QDropEvent>
#include <QWidget>
#include <cstring>
#include <random>
#include <unistd.h>

#include "platform/ByteOrder.h"

namespace {

const char* const kMimeType = "application/x-nuvro-share-buffer";

BYTE g_shareBuffer[SHARE_BUFFER_SIZE];

// Identifies this process's drags: its pid and a random number drawn at first use, so a
// drag from another process (even one that reused the pid) never matches.
QByteArray OwnToken() {
    // Bytes 0..3 hold the pid and 4..11 two random draws. The static keeps one value for the run,
    // so a drag's token still matches at the drop.
    static const QByteArray token = [] {
        uint8_t b[12];
        PutU32LE(b, static_cast<uint32_t>(getpid()));
        std::random_device rd;
        PutU32LE(b + 4, rd());
        PutU32LE(b + 8, rd());
        return QByteArray(reinterpret_cast<const char*>(b), sizeof(b));
    }();
    return token;
}

}  // namespace

BYTE* GetShareBufferData() { return g_shareBuffer; }

QMimeData* CreateShareBufferMimeData() {
    auto* data = new QMimeData;
    data->setData(kMimeType, OwnToken());
    return data;
}

void StartShareBufferDrag(CWnd* source) {
    QWidget* w = source ? source->GetWidget() : nullptr;
    if (!w) {
        return;
    }
    auto* drag = new QDrag(w);
    drag->setMimeData(CreateShareBufferMimeData());
    drag->exec(Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, Qt::CopyAction);
}

bool CVideoDropTarget::IsOwnDrag(const QMimeData* data) {
    return data && data->hasFormat(kMimeType) && data->data(kMimeType) == OwnToken();
}

class CVideoDropTarget::Filter : public QObject {
public:
    Filter(QWidget* w, HWND h) : QObject(w), m_hWnd(h) { w->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* e) override {
        switch (e->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            auto* de = static_cast<QDropEvent*>(e);
            if (IsOwnDrag(de->mimeData())) {
                de->acceptProposedAction();
            } else {
                de->ignore();
            }
            // Returning true, also for a refused drag, keeps the event from the widget's own
            // handlers.
            return true;
        }
        case QEvent::Drop: {
            auto* de = static_cast<QDropEvent*>(e);
            if (!IsOwnDrag(de->mimeData())) {
                de->ignore();
                return true;
            }
            de->acceptProposedAction();
            QPoint p = de->position().toPoint();
            // Posted, so the handler runs after this event is finished. A drop at (10, 20) gives
            // lParam 0x0014000A, x in the low word.
            PostMessage(m_hWnd, WM_VIDEO_DROP, 0, MAKELPARAM(p.x(), p.y()));
            return true;
        }
        default:
            return false;
        }
    }

private:
    HWND m_hWnd;
};

CVideoDropTarget::CVideoDropTarget() = default;

CVideoDropTarget::~CVideoDropTarget() { Revoke(); }

BOOL CVideoDropTarget::Register(CWnd* wnd) {
    // A target serves one window at a time: the old filter goes first, even when the new window
    // turns out to have no widget.
    Revoke();
    QWidget* w = wnd ? wnd->GetWidget() : nullptr;
    if (!w) {
        return FALSE;
    }
    w->setAcceptDrops(true);
    m_hWnd = wnd->GetSafeHwnd();
    m_pFilter = new Filter(w, m_hWnd);
    m_guard = m_pFilter;
    return TRUE;
}

void CVideoDropTarget::Revoke() {
    // The filter is a child of the widget: it may have gone with it.
    if (m_guard) {
        delete m_guard.data();
    }
    m_pFilter = nullptr;
    m_hWnd = 0;
}
