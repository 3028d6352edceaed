/*
 * Gives a pane its default keyboard behaviour: activation callbacks set a flag, and while it is
 * set, arrow keys step an item index or hand over to a neighbouring pane through the manager.
 */
#include "framework/window/core/HotkeyWindow.h"

#include "framework/window/core/HotkeyManager.h"

CHotkeyWindow::~CHotkeyWindow() {
    if (m_pManager != nullptr) {
        m_pManager->UnregisterWindow(this);
    }
}

bool CHotkeyWindow::CanActivate(int /*slot*/) { return true; }

void CHotkeyWindow::OnActivate(int /*slot*/, UINT /*direction*/) { m_bActive = 1; }

void CHotkeyWindow::OnDeactivate(int /*slot*/) { m_bActive = 0; }

void CHotkeyWindow::OnHotkey(int /*slot*/, UINT key) {
    if (m_bActive == 0 || m_pManager == nullptr) {
        return;
    }
    switch (key) {
    case HK_LEFT:
        if (--m_nItemIndex < 0) {
            m_nItemIndex = 0;
            m_pManager->ActivatePrev();
        }
        break;
    case HK_UP:
        m_pManager->ActivatePrev();
        break;
    case HK_RIGHT:
        // With 3 items, right from index 2 resets to 0 and moves on; with the default count of 0
        // each right press moves on.
        if (++m_nItemIndex >= m_nItemCount) {
            m_nItemIndex = 0;
            m_pManager->ActivateNext();
        }
        break;
    case HK_DOWN:
        m_pManager->ActivateNext();
        break;
    default:
        break;
    }
}

void CHotkeyWindow::Activate() {
    if (m_pManager != nullptr) {
        m_pManager->ActivateWindow(this);
    }
}
