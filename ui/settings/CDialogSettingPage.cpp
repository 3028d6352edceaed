/*
 * Gives the settings pages their shared keyboard behaviour. OnInitDialog registers the page with
 * the hotkey manager, after which OnHotkey receives the keys; Right and Down go through
 * SettingPageKey, the rest to the base dialog. The page is created hidden, and closing is left to
 * the host.
 */
#include "ui/settings/CDialogSettingPage.h"

#include "framework/runtime/ZROwnerCheck.h"
#include "framework/window/core/HotkeyManager.h"

tag_HOTKEY_WALK_STEP SettingPageKey(const tag_HOTKEY_WALK_STATE& state, UINT key) {
    tag_HOTKEY_WALK_STATE s = state;
    if (key == HK_RIGHT || key == HK_DOWN) {
        s.keepFocus = true;
    }
    return HotkeyWalkKey(s, key);
}

CDialogSettingPage::CDialogSettingPage(UINT templateId, CWnd* parent)
    : CHotkeyDialog(templateId, parent), m_pHost(parent) {
    m_bkColor = 0xD9FFFF;
}

bool CDialogSettingPage::CreatePage() {
    if (!Create(m_nTemplateId, m_pHost)) {
        return false;
    }
    // A page shows only when its host selects it.
    ShowWindow(SW_HIDE);
    return true;
}

void CDialogSettingPage::ShowPage() {
    ShowWindow(SW_SHOW);
}

BOOL CDialogSettingPage::OnInitDialog() {
    CHotkeyDialog::OnInitDialog();
    if (CHotkeyManager* manager = Manager()) {
        manager->RegisterWindow(HOTKEY_SLOT_ANY, this);
    }
    return TRUE;
}

void CDialogSettingPage::OnHotkey(int slot, UINT key) {
    ZR_ASSERT_UI_THREAD();
    if (m_bActive == 0 || m_pManager == nullptr) {
        return;
    }
    EnsureFocusInside();
    if (key == HK_RIGHT || key == HK_DOWN) {
        tag_HOTKEY_WALK_STATE s = WalkState();
        // The deriving page decides for the current item, so the focus has to be inside the page
        // before these two are asked.
        s.wantUpDown = WantUpDownKeys(m_nItemIndex);
        s.wantLeftRight = WantLeftRightKeys(m_nItemIndex);
        const tag_HOTKEY_WALK_STEP step = SettingPageKey(s, key);
        if (step.action == HWA_FOCUS) {
            m_nItemIndex = step.index;
            ApplyFocus();
        }
        // Otherwise the control keeps the key.
        return;
    }
    CHotkeyDialog::OnHotkey(slot, key);
}

void CDialogSettingPage::OnCancel() {
    // A hosted page never ends itself: the host closes, and destroys its pages.
    if (m_pHost != nullptr && m_pHost->GetSafeHwnd() != 0) {
        // Posted rather than sent, so this handler has returned before the host closes and
        // destroys the page.
        m_pHost->PostMessage(WM_CLOSE, 0, 0);
    }
}
