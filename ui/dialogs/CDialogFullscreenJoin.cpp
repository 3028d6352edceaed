#include "ui/dialogs/CDialogFullscreenJoin.h"

#include "app/NuvroMessages.h"
#include "platform/WindowRegistry.h"
#include "platform/window/CDC.h"
#include "platform/window/DialogTemplate.h"

namespace {

// The creator sizes the filler to its display.
void FullscreenJoinTemplate(DialogTemplate& t) {
    t.width = 100;
    t.height = 100;
    t.style = WS_POPUP;
}
const DialogTemplateRegistrar kFullscreenJoinTemplate(IDD_FULLSCREEN_JOIN, FullscreenJoinTemplate);

// wParam of WM_VIDEO_WINDOW_COMMAND that ends the cell's full-screen join.
constexpr WPARAM kLeaveJoin = 5;

}  // namespace

CDialogFullscreenJoin::CDialogFullscreenJoin(CWnd* parent) : CDialog(IDD_FULLSCREEN_JOIN, parent) {}

BOOL CDialogFullscreenJoin::OnEraseBkgnd(CDC* pDC) {
    RECT rc;
    GetClientRect(&rc);
    pDC->FillSolidRect(rc, 0);
    return TRUE;
}

void CDialogFullscreenJoin::OnCancel() {
    if (m_hNotifyWnd != 0) {
        ::PostMessage(m_hNotifyWnd, WM_VIDEO_WINDOW_COMMAND, kLeaveJoin, 0);
    }
}
