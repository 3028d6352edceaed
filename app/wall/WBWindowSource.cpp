/*
 * Creates a board inside a white child dialog and passes data both ways between it and the meeting
 * session. Drawing by the local user goes out through the owner cell, its manager and the host to
 * the session; incoming data goes straight to the board. Without a board the dialog stays open,
 * blank, and incoming data is dropped. Clicks on the dialog and those reported by the board end in
 * the same two owner calls.
 */
#include "app/wall/WBWindowSource.h"

#include <QWidget>

#include "app/wall/IVideoWallHost.h"
#include "app/wall/VideoLayoutManager.h"
#include "app/wall/VideoLayoutWindow.h"
#include "cms/CCMSSessionMgr.h"
#include "framework/runtime/ZROwnerCheck.h"
#include "platform/window/DialogTemplate.h"

namespace {

const DialogTemplateRegistrar g_template(IDD_WHITEBOARD, [](DialogTemplate& t) {
    t.id = IDD_WHITEBOARD;
    t.style = WS_CHILD | WS_CLIPCHILDREN;
    t.width = 318;
    t.height = 238;
});

WBWindowSource::BoardFactory g_boardFactory = &CreateBoardcast;

}  // namespace

WBWindowSource::BoardFactory WBWindowSource::SetBoardFactory(BoardFactory factory) {
    BoardFactory previous = g_boardFactory;
    // Null brings back the library's factory, so the pointer can be called unchecked.
    g_boardFactory = factory ? factory : &CreateBoardcast;
    return previous;
}

WBWindowSource::WBWindowSource(VideoLayoutWindow* owner) : m_pOwner(owner) {}

WBWindowSource::~WBWindowSource() { DestroyWindow(); }

void WBWindowSource::SetOwner(VideoLayoutWindow* owner) {
    ZR_ASSERT_UI_THREAD();
    m_pOwner = owner;
    // The window follows its content into the new cell; the cell places it.
    QWidget* w = GetWidget();
    QWidget* cell = owner ? owner->GetWidget() : nullptr;
    if (w && cell && w->parentWidget() != cell) {
        w->setParent(cell);
        // Qt hides a widget when its parent changes, so it must be shown again.
        w->show();
    }
}

BOOL WBWindowSource::OnInitDialog() {
    CDialog::OnInitDialog();
    SetBackgroundColor(RGB(255, 255, 255));
    ModifyStyle(0, WS_CLIPCHILDREN);
    IBoardcast* board = nullptr;
    if (g_boardFactory(&board, this) && board) {
        if (board->Attach(this)) {
            m_pBoard = board;
        } else {
            // A board that fails to attach is released here and never stored, so the other methods
            // see none.
            board->Release();
        }
    }
    RECT cr;
    GetClientRect(&cr);
    // Posted, so OnSize first places the board after this handler has returned.
    PostMessage(WM_SIZE, SIZE_RESTORED, MAKELPARAM(cr.right, cr.bottom));
    return TRUE;
}

BOOL WBWindowSource::DestroyWindow() {
    if (IBoardcast* board = m_pBoard) {
        // Cleared before Release, so a callback during it finds no board and a second call, as
        // from the destructor, releases nothing twice.
        m_pBoard = nullptr;
        board->Release();
    }
    if (!GetSafeHwnd()) return FALSE;
    return CDialog::DestroyWindow();
}

void WBWindowSource::OnSize(UINT type, int cx, int cy) {
    if (cx != 0 && cy != 0) CDialog::OnSize(type, cx, cy);
    if (!m_pBoard || !m_pBoard->GetWindow()) return;
    RECT cr;
    GetClientRect(&cr);
    m_pBoard->GetWindow()->SetWindowPos(HWND_TOP, 0, 0, cr.right, cr.bottom, SWP_SHOWWINDOW);
}

void WBWindowSource::OnRemoteData(const void* data, int length) {
    ZR_ASSERT_UI_THREAD();
    if (m_pBoard) m_pBoard->ApplyData(data, length);
}

void WBWindowSource::OnLocalData(const void* data, int length) {
    // Accepts 1 to 1023999 bytes; a block of 1024000 is dropped whole, not split.
    if (!data || length < 1 || length > kMaxLocalData || !m_pOwner) return;
    VideoLayoutManager* manager = m_pOwner->GetManager();
    IVideoWallHost* host = manager ? manager->GetHost() : nullptr;
    if (CCMSSessionMgr* session = host ? host->GetSession() : nullptr) session->SendWhiteboardData(data, length);
}

void WBWindowSource::OnLButtonDown(UINT flags, CPoint point) {
    OnLButtonDown();
    CDialog::OnLButtonDown(flags, point);
}

void WBWindowSource::OnLButtonDblClk(UINT /*flags*/, CPoint /*point*/) { OnLButtonDblClk(); }

void WBWindowSource::OnLButtonDown() {
    if (m_pOwner) m_pOwner->OnChildPress();
}

void WBWindowSource::OnLButtonDblClk() {
    if (m_pOwner) m_pOwner->ToggleMaximize(CPoint(0, CELL_TITLE_HEIGHT + 1));
}
