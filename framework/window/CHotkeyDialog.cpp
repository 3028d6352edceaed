/*
 * Keeps one current control, m_nItemIndex, and lets keys and clicks move it. OnHotkey takes a
 * snapshot of the controls, asks HotkeyWalkKey for a step and carries it out, while
 * PreTranslateMessage holds the same keys back from controls that do not keep them. Clicks come in
 * through a posted message that WindowProc handles. Each path that changes the current control
 * ends in a repaint, except FocusNext and FocusPrev, which only move the index.
 */
#include "framework/window/CHotkeyDialog.h"

#include "framework/window/CTreeCtrl.h"
#include "framework/window/core/HotkeyManager.h"
#include "libs/uxora/UxoraDraw.h"
#include "platform/window/CDC.h"
#include "platform/window/Controls.h"
#include "platform/window/DialogTemplate.h"
#include "platform/window/ListControls.h"

CHotkeyDialog::CHotkeyDialog() = default;

CHotkeyDialog::CHotkeyDialog(UINT templateId, CWnd* parent) : CDialog(templateId, parent) {}

CHotkeyDialog::~CHotkeyDialog() {
    if (m_pManager != nullptr) {
        m_pManager->UnregisterWindow(this);
    }
}

CHotkeyManager* CHotkeyDialog::Manager() const {
    return m_pManager != nullptr ? m_pManager : g_pHotkeyManager;
}

// A null control fails each cast and comes out as HCK_OTHER, so callers may pass an empty slot.
HOTKEY_CONTROL_KIND CHotkeyDialog::ControlKind(const CWnd* control) {
    if (dynamic_cast<const CEdit*>(control) != nullptr) {
        return HCK_EDIT;
    }
    if (dynamic_cast<const CComboBox*>(control) != nullptr) {
        return HCK_COMBO;
    }
    if (dynamic_cast<const CListCtrl*>(control) != nullptr ||
        dynamic_cast<const CTreeCtrl*>(control) != nullptr) {
        return HCK_LIST;
    }
    return HCK_OTHER;
}

bool CHotkeyDialog::IsControlUsable(int index) const {
    // Both limits are needed because the deriving dialog sets the count: with a count of 70, index
    // 65 would pass the first but lie outside the 64 slots.
    if (index < 0 || index >= m_nItemCount || index >= HOTKEY_MAX_CONTROLS) {
        return false;
    }
    const CWnd* c = m_pControls[index];
    return c != nullptr && c->GetSafeHwnd() != 0 && c->IsWindowEnabled() && c->IsWindowVisible();
}

// Slots beyond the count come out unusable. The two want flags are not filled in here; OnHotkey
// sets them, as only a key step needs them.
tag_HOTKEY_WALK_STATE CHotkeyDialog::WalkState() const {
    tag_HOTKEY_WALK_STATE s;
    s.count = m_nItemCount;
    for (int i = 0; i < HOTKEY_MAX_CONTROLS; ++i) {
        s.usable[i] = IsControlUsable(i);
    }
    s.current = m_nItemIndex;
    s.keepFocus = m_bKeepFocus != 0;
    return s;
}

void CHotkeyDialog::Redraw() {
    if (GetSafeHwnd() == 0) {
        return;
    }
    Invalidate(FALSE);
    UpdateWindow();
}

void CHotkeyDialog::PaintFace(CDC* pDC) {
    RECT rc;
    GetClientRect(&rc);
    CMemDC2 mem(pDC, rc);
    // The fill comes first so that OnDraw paints on top of it. Overrides of OnDraw must draw on
    // the DC they are given, which is this memory DC and not pDC.
    mem.FillSolidRect(rc, FaceColor());
    OnDraw(&mem);
}

void CHotkeyDialog::OnDraw(CDC* pDC) {
    if (m_bActive == 0 || !IsControlUsable(m_nItemIndex)) {
        return;
    }
    CWnd* c = m_pControls[m_nItemIndex];
    CRect r;
    // The window rectangle is in screen coordinates and has to be mapped to the dialog before
    // drawing. Grown by one pixel, a control at (10,20)-(110,45) gets its frame at
    // (9,19)-(111,46).
    c->GetWindowRect(&r);
    ScreenToClient(&r);
    r.InflateRect(1, 1);
    DrawRect(pDC, r, RGB(255, 0, 0), 2);
}

BOOL CHotkeyDialog::OnEraseBkgnd(CDC* pDC) {
    PaintFace(pDC);
    return TRUE;
}

// Empty because OnEraseBkgnd already paints the face and what OnDraw adds.
void CHotkeyDialog::OnPaint() {}

void CHotkeyDialog::OnSize(UINT type, int cx, int cy) {
    CDialog::OnSize(type, cx, cy);
    LayoutControls();
}

void CHotkeyDialog::LayoutControls() {}
void CHotkeyDialog::OnFocusControl(int /*index*/) {}
void CHotkeyDialog::PressControl(int /*index*/) {}

// Picks the starting control and shows the frame, but leaves the input focus where it is;
// ApplyFocus is the one that moves it.
void CHotkeyDialog::ResetFocus() {
    m_nItemIndex = HotkeyResetFocus(WalkState());
    Redraw();
}

// Changes the index only. A caller follows it with ApplyFocus to move the input focus, the
// text-input flag and the frame.
void CHotkeyDialog::FocusNext() { m_nItemIndex = HotkeyFocusNext(WalkState()); }

void CHotkeyDialog::FocusPrev() { m_nItemIndex = HotkeyFocusPrev(WalkState()); }

void CHotkeyDialog::ApplyFocus() {
    if (IsControlUsable(m_nItemIndex)) {
        m_pControls[m_nItemIndex]->SetFocus();
        OnFocusControl(m_nItemIndex);
    }
    // Done even when the control is not usable, so that the flag does not keep the value of the
    // control before it.
    if (CHotkeyManager* m = Manager()) {
        m->SetTextInput(IsTextInput(m_nItemIndex));
    }
    Redraw();
}

bool CHotkeyDialog::WantEnterKey(int /*index*/) { return false; }

bool CHotkeyDialog::WantUpDownKeys(int index) {
    return index >= 0 && index < HOTKEY_MAX_CONTROLS &&
           HotkeyKindWantsUpDown(ControlKind(m_pControls[index]));
}

bool CHotkeyDialog::WantLeftRightKeys(int index) {
    return index >= 0 && index < HOTKEY_MAX_CONTROLS &&
           HotkeyKindWantsLeftRight(ControlKind(m_pControls[index]));
}

bool CHotkeyDialog::IsTextInput(int index) {
    return index >= 0 && index < HOTKEY_MAX_CONTROLS &&
           HotkeyKindIsTextInput(ControlKind(m_pControls[index]));
}

void CHotkeyDialog::EnsureFocusInside() {
    if (GetSafeHwnd() == 0) {
        return;
    }
    // Walks up from the focused window. If the dialog is among its parents the focus stays put, so
    // a child that is being typed in does not lose it.
    for (CWnd* w = CWnd::GetFocus(); w != nullptr; w = w->GetParent()) {
        if (w == this) {
            return;
        }
    }
    SetFocus();
}

void CHotkeyDialog::OnActivate(int slot, UINT direction) {
    CHotkeyWindow::OnActivate(slot, direction);
    EnsureFocusInside();
    ResetFocus();
}

void CHotkeyDialog::OnDeactivate(int slot) {
    CHotkeyWindow::OnDeactivate(slot);
    Redraw();
}

void CHotkeyDialog::OnHotkey(int /*slot*/, UINT key) {
    // Needs the manager the pane registered with; the program-wide one that Manager() falls back
    // to is not enough here.
    if (m_bActive == 0 || m_pManager == nullptr) {
        return;
    }
    EnsureFocusInside();
    tag_HOTKEY_WALK_STATE s = WalkState();
    // Asked through the virtual methods, so a deriving dialog can let a control keep its arrows
    // and the walk then respects it.
    s.wantUpDown = WantUpDownKeys(m_nItemIndex);
    s.wantLeftRight = WantLeftRightKeys(m_nItemIndex);
    tag_HOTKEY_WALK_STEP step = HotkeyWalkKey(s, key);
    switch (step.action) {
    case HWA_PRESS:
        PressControl(step.index);
        break;
    case HWA_CANCEL:
        OnCancel();
        break;
    case HWA_ACTIVATE_PREV:
        m_pManager->ActivatePrev();
        break;
    case HWA_ACTIVATE_NEXT:
        m_pManager->ActivateNext();
        break;
    case HWA_FOCUS:
        m_nItemIndex = step.index;
        ApplyFocus();
        break;
    case HWA_NONE:
    // Nothing to do here: the key message itself reaches the control, as PreTranslateMessage lets
    // through the keys a control keeps.
    case HWA_LEAVE_TO_CONTROL:
        break;
    }
}

BOOL CHotkeyDialog::OnInitDialog() {
    CDialog::OnInitDialog();
    ModifyStyle(0, WS_CLIPCHILDREN);
    m_brBackground.DeleteObject();
    m_brBackground.CreateSolidBrush(m_bkColor);
    SetBackgroundColor(m_bkColor);
    // Static texts take the dialog's text colour over its face (Qt labels are transparent).
    DialogTemplate t;
    // The template supplies the ids of the static texts. A control made outside the template keeps
    // its own text colour.
    if (BuildDialogTemplate(m_nTemplateId, t)) {
        for (const DialogControlTemplate& c : t.controls) {
            if (c.kind == CONTROL_STATIC) {
                if (CStatic* s = dynamic_cast<CStatic*>(GetDlgItem(c.id))) {
                    s->SetTextColor(m_textColor);
                }
            }
        }
    }
    return TRUE;
}

void CHotkeyDialog::OnOK() { CDialog::OnOK(); }

void CHotkeyDialog::OnCancel() { CDialog::OnCancel(); }

BOOL CHotkeyDialog::DestroyWindow() {
    m_brBackground.DeleteObject();
    if (m_pManager != nullptr) {
        m_pManager->UnregisterWindow(this);
    }
    return CDialog::DestroyWindow();
}

BOOL CHotkeyDialog::PreTranslateMessage(MSG* pMsg) {
    // Returning TRUE swallows the message, for press and release alike. Without it an arrow that
    // walks the pane through OnHotkey would also act on the focused control.
    if (pMsg->message == WM_KEYDOWN || pMsg->message == WM_KEYUP) {
        UINT vk = static_cast<UINT>(pMsg->wParam);
        int cur = m_nItemIndex;
        switch (vk) {
        case VK_UP:
        case VK_DOWN:
            if (!WantUpDownKeys(cur)) {
                return TRUE;
            }
            // Puts the input focus back on the framed control if it has moved elsewhere. pMsg
            // still names the window it was first meant for.
            if (IsControlUsable(cur) && CWnd::GetFocus() != m_pControls[cur]) {
                m_pControls[cur]->SetFocus();
            }
            break;
        case VK_LEFT:
        case VK_RIGHT:
            if (!WantLeftRightKeys(cur)) {
                return TRUE;
            }
            break;
        // Swallowed whatever the control is, so that Esc closes the dialog by one route,
        // HWA_CANCEL in OnHotkey.
        case VK_ESCAPE:
            return TRUE;
        case VK_RETURN:
            if (!WantEnterKey(cur)) {
                return TRUE;
            }
            break;
        default:
            break;
        }
    } else if (pMsg->message == WM_LBUTTONDOWN) {
        // Stays -1 for a click on anything but a registered control. The message is posted, so the
        // click itself is dispatched before WindowProc acts on the index.
        int index = -1;
        for (int i = 0; i < HOTKEY_MAX_CONTROLS && i < m_nItemCount; ++i) {
            if (m_pControls[i] != nullptr && m_pControls[i]->GetSafeHwnd() != 0 &&
                m_pControls[i]->GetSafeHwnd() == pMsg->hwnd) {
                index = i;
                break;
            }
        }
        PostMessage(WM_HOTKEY_CONTROL_CLICK, static_cast<WPARAM>(index), 0);
        // m_nItemIndex is still the control from before the click; the posted message sets the
        // flag again for the clicked one.
        if (CHotkeyManager* m = Manager()) {
            m->SetTextInput(IsTextInput(m_nItemIndex));
        }
    }
    return CDialog::PreTranslateMessage(pMsg);
}

LRESULT CHotkeyDialog::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_HOTKEY_CONTROL_CLICK) {
        // The cast through intptr_t brings -1 back as -1. Such a click activates the pane but
        // leaves the current control alone.
        int index = static_cast<int>(static_cast<intptr_t>(wParam));
        EnsureFocusInside();
        // Must come before the index is stored: if activation runs OnActivate, its ResetFocus
        // chooses a control of its own and would overwrite the clicked one.
        Activate();
        if (index >= 0 && index < HOTKEY_MAX_CONTROLS) {
            m_nItemIndex = index;
            // The flag follows the control that now has the focus.
            if (CHotkeyManager* m = Manager()) {
                m->SetTextInput(IsTextInput(index));
            }
        }
        Redraw();
        return 0;
    }
    return CDialog::WindowProc(msg, wParam, lParam);
}
