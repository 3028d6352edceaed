#pragma once
// The keyboard dialog base: a dialog that is a keyboard pane and walks its controls (up to
// 64, in navigation order, filled in by the deriving dialog) with Enter, Esc and the arrows,
// drawing a red frame around the current control while the pane is current.

#include "framework/window/core/HotkeyFocusWalk.h"
#include "framework/window/core/HotkeyWindow.h"
#include "platform/window/CDialog.h"

class CDC;

// Posted by a dialog to itself when a registered control is clicked; wParam the index.
constexpr UINT WM_HOTKEY_CONTROL_CLICK = WM_USER + 1005;

class CHotkeyDialog : public CDialog, public CHotkeyWindow {
public:
    CHotkeyDialog();
    CHotkeyDialog(UINT templateId, CWnd* parent);
    // Unregisters the pane (the pane base does it too; here it happens while the dialog is
    // still whole).
    ~CHotkeyDialog() override;

    // Everything below: UI thread only.

    // Paints the client area now: background colour, then OnDraw.
    virtual void Redraw();
    // Base: the red focus frame while the pane is active and the current control is usable.
    virtual void OnDraw(CDC* pDC);
    // After every WM_SIZE; base nothing.
    virtual void LayoutControls();
    virtual void OnFocusControl(int index);
    // Enter on a control; base nothing.
    virtual void PressControl(int index);
    virtual void ResetFocus();
    virtual void FocusNext();
    virtual void FocusPrev();
    // Gives the current control the input focus, sets the text-input flag, repaints.
    virtual void ApplyFocus();
    virtual bool WantEnterKey(int index);
    // By control class: combo boxes and lists keep up/down; edits keep left/right and are
    // text input; nothing else keeps keys.
    virtual bool WantUpDownKeys(int index);
    virtual bool WantLeftRightKeys(int index);
    virtual bool IsTextInput(int index);

    void EnsureFocusInside();
    bool IsControlUsable(int index) const;
    // The keyboard kind of a control window.
    static HOTKEY_CONTROL_KIND ControlKind(const CWnd* control);

    // CHotkeyWindow
    void OnActivate(int slot, UINT direction) override;
    void OnDeactivate(int slot) override;
    void OnHotkey(int slot, UINT key) override;

    // CDialog / CWnd
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    BOOL DestroyWindow() override;
    BOOL PreTranslateMessage(MSG* pMsg) override;
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
    BOOL OnEraseBkgnd(CDC* pDC) override;
    void OnPaint() override;
    void OnSize(UINT type, int cx, int cy) override;

    // Borrowed; the controls are this dialog's children. Filled in by the deriving dialog.
    CWnd* m_pControls[HOTKEY_MAX_CONTROLS] = {};
    BYTE m_bKeepFocus = 0;
    COLORREF m_bkColor = 0xD9FFFF;
    COLORREF m_textColor = 0;

protected:
    // The manager this pane registered with, else the program's one (may be null).
    CHotkeyManager* Manager() const;
    // The walk state for the plain rules (HotkeyFocusWalk.h).
    tag_HOTKEY_WALK_STATE WalkState() const;
    // Paints background and OnDraw onto a DC.
    void PaintFace(CDC* pDC);
    // The colour under everything the dialog draws.
    virtual COLORREF FaceColor() const { return m_bkColor; }

    CBrush m_brBackground;
};
