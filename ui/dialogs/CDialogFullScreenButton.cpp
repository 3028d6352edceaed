/*
 * Paints a small popup from one bitmap, cuts its key-coloured pixels out of the window, and turns
 * a click or Esc into a LeaveFullScreen call on the borrowed owner.
 */
#include "ui/dialogs/CDialogFullScreenButton.h"

#include "libs/uxora/UxoraDraw.h"
#include "platform/window/CDC.h"
#include "platform/window/DialogTemplate.h"
#include "platform/window/GdiObjects.h"

namespace {

constexpr const char* kFaceBitmap = "skin\\kwo\\main_bottom_vwl_setting.bmp";

void FullScreenButtonTemplate(DialogTemplate& t) {
    t.width = 12;
    t.height = 12;
    t.dialogUnits = true;
    t.style = WS_POPUP;
}
const DialogTemplateRegistrar kFullScreenButtonTemplate(IDD_FULLSCREEN_BUTTON, FullScreenButtonTemplate);

}  // namespace

CDialogFullScreenButton::CDialogFullScreenButton(CWnd* parent, IFullScreenOwner* owner)
    : CDialog(IDD_FULLSCREEN_BUTTON, parent), m_pOwner(owner) {}

BOOL CDialogFullScreenButton::OnInitDialog() {
    CDialog::OnInitDialog();
    // The key is magenta, whose red and blue bytes are equal, so it reads the same in RGB and BGR
    // order.
    ZR_TransparentWindow(this, 0xFF00FF, 0);
    return TRUE;
}

BOOL CDialogFullScreenButton::OnEraseBkgnd(CDC* pDC) {
    CBitmap face;
    if (face.LoadFromAsset(kFaceBitmap)) {
        pDC->DrawBitmap(0, 0, face.Width(), face.Height(), face, 0, 0, face.Width(), face.Height());
    }
    // TRUE even when the bitmap did not load: nothing is drawn then, and no default erase follows.
    return TRUE;
}

void CDialogFullScreenButton::OnLButtonUp(UINT flags, CPoint point) {
    CDialog::OnLButtonUp(flags, point);
    // The owner deletes this button later, once this handler has returned.
    m_pOwner->LeaveFullScreen(false);
}

// The base OnCancel is not called, so closing is left to the owner.
void CDialogFullScreenButton::OnCancel() { m_pOwner->LeaveFullScreen(true); }
