// The cell's input: clicks, drags and drops, the commands of its menu and of the keyboard,
// and the forwarding of mouse and keys to a peer's screen.

#include <QApplication>
#include <QCursor>
#include <QMouseEvent>
#include <algorithm>
#include <cmath>
#include <utility>

#include "app/NuvroMessages.h"
#include "app/wall/IVideoWallHost.h"
#include "app/wall/VideoLayoutManager.h"
#include "app/wall/VideoLayoutWindow.h"
#include "app/wall/VideoWallTypes.h"
#include "framework/runtime/ZROwnerCheck.h"
#include "framework/window/core/CZRDllAutolockRes.h"
#include "framework/window/core/HotkeyManager.h"
#include "libs/mevik/render/MevikDisplay.h"
#include "media/channels/api/IAVChannelBase.h"
#include "platform/ByteOrder.h"
#include "ui/dialogs/CDialogFullscreenJoin.h"

namespace {

// Both ranges include their last value: 15 messages from WM_MOUSEMOVE (0x0200 to 0x020E) and 10
// from WM_KEYDOWN (0x0100 to 0x0109), so key-up and character messages are forwarded along with
// key presses.
constexpr UINT kMouseFirst = WM_MOUSEMOVE;
constexpr UINT kMouseLast = WM_MOUSEMOVE + 14;
constexpr UINT kKeyFirst = WM_KEYDOWN;
constexpr UINT kKeyLast = WM_KEYDOWN + 9;
constexpr UINT kVkF5 = 0x74;
constexpr UINT kVkF12 = 0x7B;
constexpr int kRemoteMouse = 11;
constexpr int kRemoteKey = 12;
constexpr size_t kMaxJoinWindows = 32;

// Packs one input message as three little-endian 32-bit words, 12 bytes in all, whatever the byte
// order of this machine. It goes out through SendRemoteScreenCommand, so it is dropped without
// notice when the cell does not show a peer's screen.
void SendRecord(VideoLayoutWindow* cell, int type, DWORD message, DWORD wParam, DWORD lParam) {
    BYTE record[12];
    PutU32LE(record, message);
    PutU32LE(record + 4, wParam);
    PutU32LE(record + 8, lParam);
    cell->SendRemoteScreenCommand(type, record, sizeof(record));
}

}  // namespace

void VideoLayoutWindow::OnLButtonDown(UINT flags, CPoint point) {
    Select();
    // A press only arms the drag; OnMouseMove starts it later. Under remote control the drag stays
    // off, because presses then belong to the peer.
    m_bDragArmed = HasContent() && !m_bRemoteControl && MayManageMeeting();
    m_dragStart = point;
    CDialog::OnLButtonDown(flags, point);
}

// Installed on the application for one press: the child that took the press gets the moves.
class VideoLayoutWindow::ChildDragWatch : public QObject {
public:
    // Filtering on the application rather than on the cell is what lets the watch see moves that
    // Qt delivers to the child. The press is kept in global coordinates, since the receiver of a
    // move can change.
    ChildDragWatch(VideoLayoutWindow* cell, QPoint pressGlobal) : m_cell(cell), m_press(pressGlobal) {
        qApp->installEventFilter(this);
    }
    ~ChildDragWatch() override { qApp->removeEventFilter(this); }
    // The cell went or no longer wants the drag.
    void Detach() {
        // Detach can run from inside eventFilter, so the object must outlive this call: it forgets
        // the cell, stops filtering and leaves its deletion to the event loop. The null m_cell
        // also makes a filter call still under way do nothing.
        m_cell = nullptr;
        qApp->removeEventFilter(this);
        deleteLater();
    }

protected:
    // Each path returns false, so the watch only observes and the child still receives its own
    // mouse events.
    bool eventFilter(QObject*, QEvent* e) override {
        if (!m_cell) return false;
        if (e->type() == QEvent::MouseButtonRelease) {
            m_cell->EndChildDragWatch();
        } else if (e->type() == QEvent::MouseMove) {
            auto* me = static_cast<QMouseEvent*>(e);
            const QPoint d = me->globalPosition().toPoint() - m_press;
            // A move without the left button means the release was never seen here, so the watch
            // ends instead of starting a drag with no button held.
            if (!(me->buttons() & Qt::LeftButton)) {
                m_cell->EndChildDragWatch();
            } else if (d.manhattanLength() >= QApplication::startDragDistance()) {
                // EndChildDragWatch leads back to Detach, which clears m_cell, hence the local
                // copy. Ending the watch before StartDrag keeps later moves of the same press from
                // starting a second drag.
                VideoLayoutWindow* cell = m_cell;
                cell->EndChildDragWatch();
                cell->StartDrag();
            }
        }
        return false;
    }

private:
    VideoLayoutWindow* m_cell;
    QPoint m_press;
};

void VideoLayoutWindow::OnChildPress() {
    ZR_ASSERT_UI_THREAD();
    Select();
    // Drops a watch left from an earlier press, so that a cell has at most one and
    // m_pChildDragWatch points to the one in use.
    EndChildDragWatch();
    if (HasContent() && !m_bRemoteControl && MayManageMeeting()) {
        m_pChildDragWatch = new ChildDragWatch(this, QCursor::pos());
    }
}

void VideoLayoutWindow::EndChildDragWatch() {
    // The member is cleared before Detach, so a repeated call finds null and does nothing. The
    // watch deletes itself; nothing here may delete it.
    if (ChildDragWatch* watch = std::exchange(m_pChildDragWatch, nullptr)) watch->Detach();
}

void VideoLayoutWindow::OnMouseMove(UINT flags, CPoint point) {
    if (m_bDragArmed && (flags & MK_LBUTTON)) {
        // Horizontal and vertical travel are added, the same measure ChildDragWatch uses. With a
        // drag distance of 10, a press at (100, 50) starts the drag at (106, 54), since 6 + 4 =
        // 10.
        const int distance = std::abs(point.x - m_dragStart.x) + std::abs(point.y - m_dragStart.y);
        if (distance >= QApplication::startDragDistance()) StartDrag();
    }
    CDialog::OnMouseMove(flags, point);
}

void VideoLayoutWindow::OnLButtonUp(UINT flags, CPoint point) {
    m_bDragArmed = false;
    CDialog::OnLButtonUp(flags, point);
}

void VideoLayoutWindow::OnLButtonDblClk(UINT /*flags*/, CPoint point) {
    m_bDragArmed = false;
    ToggleMaximize(point);
}

void VideoLayoutWindow::StartDrag() {
    m_bDragArmed = false;
    // The content may have closed between the press and this move, so it is checked again.
    if (!HasContent()) return;
    // The record names the cell by its window handle: a drop looks the handle up and finds
    // nothing once the cell is gone.
    tag_VIDEO_DRAG_DATA drag;
    drag.kind = VDK_WINDOW;
    drag.id = GetSafeHwnd();
    // The shared buffer must be filled before the drag begins, because OnDrop learns what was
    // dropped from that buffer alone.
    drag.Write(GetShareBufferData());
    StartShareBufferDrag(this);
}

void VideoLayoutWindow::OnDrop() {
    IVideoWallHost* host = Host();
    if (!m_pManager || !host) return;
    BYTE* buffer = GetShareBufferData();
    // The record is read into a local copy, so it stays usable after the buffer is zeroed below.
    // Zeroing happens only for a kind in the accepted range and keeps the same record from being
    // taken twice.
    const tag_VIDEO_DRAG_DATA drag = tag_VIDEO_DRAG_DATA::Read(buffer);
    if (drag.kind < VDK_WINDOW || drag.kind > VDK_RELAY_STATION) return;  // not ours: left alone
    m_pManager->SelectWindow(this, true);
    Invalidate();
    host->OnWindowSelected(this, m_nKind, m_dwFirstId, m_dwSecondId);
    memset(buffer, 0, tag_VIDEO_DRAG_DATA::kSize);
    const int screen = m_pManager->GetScreenIndex();
    const int cell = m_nIndex;
    switch (drag.kind) {
    case VDK_WINDOW: {
        // The cast gives null when the handle no longer leads to a window or leads to one that is
        // not a cell. Dropping a cell on itself changes nothing.
        auto* source = dynamic_cast<VideoLayoutWindow*>(CWnd::FromHandle(drag.id));
        if (source && source != this && source->GetManager()) host->MoveWindowTo(source, screen, cell);
        break;
    }
    case VDK_DEVICE_CHANNEL:
        host->OpenDeviceChannel(drag.id, 0, screen, cell, 1, 1, 1);
        break;
    case VDK_USER_CAMERA: {
        // An own camera is filed under the local kind with first id 0, not under the member's id.
        // Own camera 7 is thus looked up as (VWK_LOCAL, 0, 7), and a source already on the wall is
        // announced with the target cell instead of being opened again.
        const bool own = host->IsOwnMember(drag.id);
        const int kind = own ? VWK_LOCAL : VWK_USER;
        const DWORD first = own ? 0 : drag.id;
        if (host->FindVideoWindow(kind, first, drag.channel)) {
            host->AnnounceSource(kind, first, drag.channel, screen, cell);
        } else if (own) {
            host->OpenLocalChannel(drag.channel, screen, cell, 1, 1);
        } else {
            host->OpenMemberVideo(drag.id, drag.channel, screen, cell, 1, 1);
        }
        break;
    }
    case VDK_MEETING_CHANNEL:
        // Here and in the two cases below, -1 is passed for screen and cell, so the host is not
        // told which cell took the drop. A source that is already open is left as it is.
        if (!host->IsMeetingChannelOpen(drag.channel)) host->OpenMeetingChannel(drag.channel, 0, -1, -1, 1, 1);
        break;
    case VDK_GATEWAY_CHANNEL:
        if (!host->IsGatewayChannelOpen(drag.id, drag.channel)) {
            host->OpenGatewayChannel(drag.id, drag.channel, -1, -1, 1, 1);
        }
        break;
    case VDK_RELAY_STATION:
        if (!host->FindVideoWindow(VWK_RELAY_STATION, drag.id, 0)) host->OpenRelayStationWindow(drag.id, -1, -1, 0);
        break;
    }
}

void VideoLayoutWindow::OnWindowCommand(WPARAM wParam, LPARAM lParam) {
    switch (wParam) {
    case VWCMD_MENU:
        OnMenuCommand(lParam);
        break;
    case VWCMD_ENTER:
        ToggleChannelControl();
        break;
    case VWCMD_LEAVE_JOIN:
        LeaveFullScreenJoin();
        break;
    }
}

void VideoLayoutWindow::OnMenuCommand(LPARAM code) {
    IVideoWallHost* host = Host();
    switch (code) {
    case VWC_TOGGLE_PTZ_BAR:
        if (host) host->ShowPTZBar(!host->IsPTZBarOpen());
        break;
    case VWC_TOGGLE_TITLE:
        ShowTitle(!m_bShowTitle);
        break;
    case VWC_TOGGLE_MAXIMIZE:
        if (m_pManager && HasContent()) SetMaximized(!m_bMaximized);
        break;
    case VWC_TOGGLE_MUTE:
        if (m_pChannel) SetMute(!IsMuted());
        break;
    case VWC_CLOSE:
        if (!host) break;
        // Closing goes through the host, and each kind is named by different ids: a device by its
        // channel id, a local camera or meeting channel by the second id, a user or gateway
        // channel by both ids, a relay station by the first.
        switch (m_nKind) {
        case VWK_DEVICE: host->CloseDeviceChannel(m_dwChannelId); break;
        case VWK_LOCAL: host->CloseLocalChannel(m_dwSecondId); break;
        case VWK_USER: host->CloseUserChannel(m_dwFirstId, m_dwSecondId); break;
        case VWK_MEETING: host->CloseMeetingChannel(m_dwSecondId, true); break;
        case VWK_GATEWAY: host->CloseGatewayChannel(m_dwFirstId, m_dwSecondId, true); break;
        case VWK_RELAY_STATION: host->CloseRelayStationWindow(m_dwFirstId); break;
        }
        if (g_pHotkeyManager && m_pManager) g_pHotkeyManager->ActivateWindow(m_pManager);
        break;
    case VWC_VIDEO_ADJUST:
        if (m_pChannel) m_pChannel->ShowVideoAdjustDialog();
        break;
    case VWC_VIDEO_INPUT:
        if (m_pChannel) m_pChannel->ShowVideoInputDialog();
        break;
    case VWC_VIDEO_FLIP:
        if (m_pChannel) m_pChannel->ToggleVideoFlip();
        break;
    case VWC_STREAM_LOG:
        ShowStreamLog();
        break;
    default:
        // 5 does nothing.
        break;
    }
}

void VideoLayoutWindow::SendRemoteScreenCommand(int type, const void* data, int length) {
    ZR_ASSERT_UI_THREAD();
    // Only another user's screen (second id 7) with a live channel takes commands; for other
    // content the call does nothing.
    if (m_nKind == VWK_USER && m_dwFirstId != 0 && m_dwSecondId == 7 && m_pChannel) {
        m_pChannel->SendCommand(type, data, length);
    }
}

// Returns true when the message is consumed, which is not always the same as sent: F12 and mouse
// input without a usable picture size are swallowed.
bool VideoLayoutWindow::ForwardRemoteInput(const MSG* pMsg) {
    const UINT msg = pMsg->message;
    if (msg >= kMouseFirst && msg <= kMouseLast) {
        // The point arrives in the client coordinates of the window under the mouse (the
        // surface, mostly): bring it into the cell's.
        POINT p{static_cast<int16_t>(LOWORD(static_cast<DWORD>(pMsg->lParam))),
                static_cast<int16_t>(HIWORD(static_cast<DWORD>(pMsg->lParam)))};
        if (pMsg->hwnd != GetSafeHwnd()) {
            CWnd* target = CWnd::FromHandle(pMsg->hwnd);
            if (!target) return false;
            target->ClientToScreen(&p);
            ScreenToClient(&p);
        }
        const int top = m_bShowTitle ? CELL_TITLE_HEIGHT : 0;
        if (m_bShowTitle && p.y < CELL_TITLE_HEIGHT + 1) return false;  // the title strip stays local
        RECT cr;
        GetClientRect(&cr);
        const int pictureW = GetVideoWidth();
        const int pictureH = GetVideoHeight();
        const int spanY = cr.bottom - top;
        // Guards the divisions below and eats the message, so input meant for the peer does not
        // act on the cell while there is no picture size.
        if (pictureW <= 0 || pictureH <= 0 || cr.right <= 0 || spanY <= 0) return true;
        // Scales from the cell's area below the title to the peer's picture. With a 640 by 380
        // client area, the title shown and a 1920 by 1080 picture, point (320, 200) gives x = 320
        // / 640 * 1920 = 960 and y = (200 - 20) / 360 * 1080 = 540. The clamp keeps each value
        // within the 16 bits it gets in the record.
        const double x = std::clamp(std::trunc(double(p.x) / cr.right * pictureW), 0.0, 65535.0);
        const double y = std::clamp(std::trunc(double(p.y - top) / spanY * pictureH), 0.0, 65535.0);
        SendRecord(this, kRemoteMouse, msg, static_cast<DWORD>(pMsg->wParam),
                   MAKELONG(static_cast<WORD>(x), static_cast<WORD>(y)));
        return true;
    }
    if (msg >= kKeyFirst && msg <= kKeyLast) {
        if (msg == WM_KEYDOWN && pMsg->wParam == kVkF12) {
            m_bRemoteControl = 0;  // F12 ends remote control and is not sent
            return true;
        }
        SendRecord(this, kRemoteKey, msg, static_cast<DWORD>(pMsg->wParam), static_cast<DWORD>(pMsg->lParam));
        return true;
    }
    return false;
}

BOOL VideoLayoutWindow::PreTranslateMessage(MSG* pMsg) {
    // The flag is tested before each message, so once F12 clears it the release of that key is
    // already handled locally.
    bool eaten = m_bRemoteControl && ForwardRemoteInput(pMsg);
    // F5 is checked whether or not the message was forwarded, and it is consumed even when there
    // is no host to show the dialog.
    if (pMsg->message == WM_KEYDOWN && pMsg->wParam == kVkF5) {
        if (IVideoWallHost* host = Host()) host->ShowSendChannelEventDialog(m_nKind, m_dwFirstId, m_dwSecondId);
        eaten = true;
    }
    return eaten ? TRUE : CDialog::PreTranslateMessage(pMsg);
}

void VideoLayoutWindow::ToggleFullScreenJoin() {
    ZR_ASSERT_UI_THREAD();
    if (m_bFullScreenJoin) return LeaveFullScreenJoin();
    IVideoWallHost* host = Host();
    const int displays = GetDDrawCount();
    if (!host || !m_pChannel || displays < 2) return;
    DestroyJoinWindows();
    std::vector<HWND> handles;
    for (int i = 0; i < displays && m_joinWindows.size() < kMaxJoinWindows; ++i) {
        VideoLayoutManager* screen = host->GetLayoutManager(i, false);
        RECT display;
        // A display without a screen, or whose rectangle cannot be read, is skipped and does not
        // end the loop, so the handles may cover fewer displays than exist.
        if (!screen || !GetDDrawRect(i, &display)) continue;
        auto join = std::make_unique<CDialogFullscreenJoin>(screen);
        bool created;
        {
            CZRDllAutolockRes guard;
            created = join->Create(IDD_FULLSCREEN_JOIN, screen);
        }
        if (!created) {
            join->DestroyWindow();
            break;  // a filler that cannot be made ends the attempt
        }
        join->m_hNotifyWnd = GetSafeHwnd();
        join->MoveWindow(display);
        join->ShowWindow(SW_SHOW);
        handles.push_back(join->GetSafeHwnd());
        m_joinWindows.push_back(std::move(join));
    }
    // Fillers made before a failed one still count. If the third of three fails, the join runs on
    // two; if the second fails, a single filler remains and is removed, leaving the flag at 0.
    if (handles.size() > 1) {
        m_bFullScreenJoin = 1;
        m_pChannel->SetSplitWindows(0, handles.data(), static_cast<int>(handles.size()));
    } else {
        DestroyJoinWindows();
    }
}

void VideoLayoutWindow::LeaveFullScreenJoin() {
    ZR_ASSERT_UI_THREAD();
    const bool joined = m_bFullScreenJoin != 0;
    m_bFullScreenJoin = 0;
    // The channel lets go of the split windows before they are destroyed, so it is not left
    // drawing into dead handles. Without a join the call only clears leftover fillers.
    if (joined && m_pChannel) m_pChannel->ClearSplitWindows();
    DestroyJoinWindows();
}

void VideoLayoutWindow::DestroyJoinWindows() {
    for (auto& join : m_joinWindows) {
        join->DestroyWindow();
        // The window goes at once but the object is freed later, so a filler whose own handler led
        // here is not deleted beneath it. Releasing leaves null entries, which the clear after the
        // loop removes.
        join.release()->DeleteLater();
    }
    m_joinWindows.clear();
}
