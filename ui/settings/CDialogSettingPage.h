#pragma once
// The base of the settings pages that take the keyboard (general, network, video, audio): a
// keyboard dialog hosted as a child of a settings window. While its pane is current it pulls
// the focus into the page first; a control that keeps Up/Down gets them; Right or Down on the
// last item wraps to the first usable item instead of leaving the page; every other key is
// the keyboard dialog's walk (Left or Up on the first item hands back to the previous pane,
// Esc cancels). Cancel posts WM_CLOSE to the host window, which closes it.
//
// UI thread only.

#include "framework/window/CHotkeyDialog.h"

// The page rule over the plain walk state: HotkeyWalkKey, except that Right and Down keep
// the focus inside the page.
tag_HOTKEY_WALK_STEP SettingPageKey(const tag_HOTKEY_WALK_STATE& state, UINT key);

class CDialogSettingPage : public CHotkeyDialog {
public:
    CDialogSettingPage(UINT templateId, CWnd* parent);

    // Creates the page window from its template as a child of the host given at
    // construction; false when it cannot be made.
    bool CreatePage();
    // The host's selection of this page; base shows it. The video and audio pages reload
    // their channel here.
    virtual void ShowPage();

    // Registers the page's pane in the first free slot; the deriving page fills its items.
    BOOL OnInitDialog() override;
    void OnHotkey(int slot, UINT key) override;
    void OnCancel() override;

private:
    CWnd* m_pHost = nullptr;  // borrowed: the host window owns this page
};
