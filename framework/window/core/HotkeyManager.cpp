/*
 * Keeps a table of panes by slot, with at most one slot current, and routes hotkeys to them.
 * OnHotKey first tries the program-wide shortcuts through the sink, then gives Enter, Esc and the
 * arrows to the current pane, choosing one if there is none. The walks and direct activations meet
 * in MakeCurrent, which tells the old and the new pane. Panes are not owned; one may sit in
 * several slots and keeps its m_pManager pointer until it has left the last of them.
 */
#include "framework/window/core/HotkeyManager.h"

#include "framework/window/core/HotkeySink.h"
#include "framework/window/core/HotkeyWindow.h"
#include "platform/WindowRegistry.h"

CHotkeyManager* g_pHotkeyManager = nullptr;

namespace {
bool IsSlot(int slot) { return slot >= 0 && slot < HOTKEY_SLOT_COUNT; }
}  // namespace

// Clears the panes' back pointers, so a pane that outlives the manager does not point to a dead
// one.
CHotkeyManager::~CHotkeyManager() { RemoveAll(); }

bool CHotkeyManager::RegisterWindow(int slot, CHotkeyWindow* pane) {
    if (pane == nullptr) {
        return false;
    }
    if (!IsSlot(slot)) {
        // Every negative slot means "any free slot", which a registered pane may not take
        // twice; a slot past the table takes a free one as well.
        if (slot < 0 && FindSlot(pane) >= 0) {
            return false;
        }
        slot = -1;
        // The search begins at HOTKEY_SLOT_FIRST_FREE; the slots below it are filled only when
        // asked for by number.
        for (int i = HOTKEY_SLOT_FIRST_FREE; i < HOTKEY_SLOT_COUNT; ++i) {
            if (m_pSlots[i] == nullptr) {
                slot = i;
                break;
            }
        }
        if (slot < 0) {
            return false;
        }
    }
    CHotkeyWindow* old = m_pSlots[slot];
    // Registering a pane again in its own slot succeeds and changes nothing, so it stays current
    // if it was.
    if (old == pane) {
        return true;
    }
    m_pSlots[slot] = pane;
    pane->m_pManager = this;
    if (old != nullptr) {
        if (m_nCurrentSlot == slot) {
            // The slot's pane changed under the current slot: nothing is current until the
            // next walk, and the replaced pane no longer shows as active.
            m_nCurrentSlot = -1;
            old->m_bActive = 0;
        }
        // The new pane already has the slot, so the old one loses its manager only if it holds no
        // other slot. It gets no OnDeactivate call.
        ReleasePane(old);
    }
    return true;
}

void CHotkeyManager::UnregisterWindow(CHotkeyWindow* pane) {
    if (pane == nullptr) {
        return;
    }
    // Goes through the whole table, since the pane may hold several slots. The pane is not told
    // through OnDeactivate.
    for (int i = 0; i < HOTKEY_SLOT_COUNT; ++i) {
        if (m_pSlots[i] == pane) {
            m_pSlots[i] = nullptr;
            if (m_nCurrentSlot == i) {
                m_nCurrentSlot = -1;
            }
        }
    }
    pane->m_bActive = 0;
    pane->m_pManager = nullptr;
}

void CHotkeyManager::UnregisterSlot(int slot) {
    // Slot 0 is not emptied here; UnregisterWindow and RemoveAll do that.
    if (slot < 1 || slot >= HOTKEY_SLOT_COUNT || m_pSlots[slot] == nullptr) {
        return;
    }
    CHotkeyWindow* pane = m_pSlots[slot];
    m_pSlots[slot] = nullptr;
    if (m_nCurrentSlot == slot) {
        m_nCurrentSlot = -1;
        pane->m_bActive = 0;
    }
    // Must follow the clearing of the slot, or FindSlot would still find the pane there and its
    // manager pointer would stay.
    ReleasePane(pane);
}

void CHotkeyManager::RemoveAll() {
    for (int i = 0; i < HOTKEY_SLOT_COUNT; ++i) {
        CHotkeyWindow* pane = m_pSlots[i];
        if (pane != nullptr) {
            m_pSlots[i] = nullptr;
            pane->m_bActive = 0;
            pane->m_pManager = nullptr;
        }
    }
    m_nCurrentSlot = -1;
}

void CHotkeyManager::ReleasePane(CHotkeyWindow* pane) {
    if (FindSlot(pane) < 0) {
        pane->m_pManager = nullptr;
    }
}

bool CHotkeyManager::SetMainWnd(HWND hWnd) {
    if (!IsWindow(hWnd)) {
        return false;
    }
    m_hMainWnd = hWnd;
    return true;
}

CHotkeyWindow* CHotkeyManager::GetCurrentWindow() const { return GetSlotWindow(m_nCurrentSlot); }

CHotkeyWindow* CHotkeyManager::GetSlotWindow(int slot) const {
    // A current slot of -1 falls out here, which is how GetCurrentWindow gives null when nothing
    // is current.
    return IsSlot(slot) ? m_pSlots[slot] : nullptr;
}

int CHotkeyManager::FindSlot(const CHotkeyWindow* pane) const {
    if (pane == nullptr) {
        return -1;
    }
    for (int i = 0; i < HOTKEY_SLOT_COUNT; ++i) {
        if (m_pSlots[i] == pane) {
            return i;
        }
    }
    return -1;
}

// Callers make sure that the slot holds a pane and is not the current one. The direction is handed
// to OnActivate: 0 from ActivateNext, 1 from ActivatePrev.
void CHotkeyManager::MakeCurrent(int slot, UINT direction) {
    int old = m_nCurrentSlot;
    if (CHotkeyWindow* prev = GetSlotWindow(old)) {
        prev->m_bActive = 0;
        // During this call m_nCurrentSlot still names the old slot, though the pane is already
        // marked inactive.
        prev->OnDeactivate(old);
    }
    m_nCurrentSlot = slot;
    // The old pane's OnDeactivate may have emptied the new slot.
    if (CHotkeyWindow* pane = GetSlotWindow(slot)) {
        pane->m_bActive = 1;
        pane->OnActivate(slot, direction);
    } else {
        m_nCurrentSlot = -1;
    }
}

void CHotkeyManager::ActivateSlot(int slot, UINT param) {
    // Unlike the walks, this does not ask CanActivate.
    if (GetSlotWindow(slot) == nullptr || slot == m_nCurrentSlot) {
        return;
    }
    MakeCurrent(slot, param);
}

void CHotkeyManager::ActivateWindow(CHotkeyWindow* pane) {
    if (pane == nullptr) {
        return;
    }
    for (int i = 0; i < HOTKEY_SLOT_COUNT; ++i) {
        // A pane found only in the title button or command bar slot is not activated. One with
        // several other slots gets the lowest of them.
        if (i != HOTKEY_SLOT_TITLE_BUTTONS && i != HOTKEY_SLOT_COMMAND_BAR && m_pSlots[i] == pane) {
            ActivateSlot(i, 0);
            return;
        }
    }
}

void CHotkeyManager::ActivateNext() {
    int start = m_nCurrentSlot + 1;
    if (m_nCurrentSlot < 0 || start >= HOTKEY_SLOT_COUNT) {
        start = 0;
    }
    int found = -1;
    for (int i = start; i < HOTKEY_SLOT_COUNT && found < 0; ++i) {
        if (m_pSlots[i] != nullptr && m_pSlots[i]->CanActivate(i)) {
            found = i;
        }
    }
    // The second pass wraps from 0 and can end at the current slot itself; the test below then
    // leaves everything as it is, without notifying the pane.
    for (int i = 0; i < HOTKEY_SLOT_COUNT && found < 0; ++i) {
        if (m_pSlots[i] != nullptr && m_pSlots[i]->CanActivate(i)) {
            found = i;
        }
    }
    if (found >= 0 && found != m_nCurrentSlot) {
        MakeCurrent(found, 0);
    }
}

void CHotkeyManager::ActivatePrev() {
    int start;
    if (m_nCurrentSlot < 0) {
        // With nothing current the search tries slot 0 and then goes down from the last slot. From
        // slot 0 it starts at the last slot.
        start = 0;
    } else {
        start = m_nCurrentSlot - 1;
        if (start < 0) {
            start = HOTKEY_SLOT_COUNT - 1;
        }
    }
    int found = -1;
    for (int i = start; i >= 0 && found < 0; --i) {
        if (m_pSlots[i] != nullptr && m_pSlots[i]->CanActivate(i)) {
            found = i;
        }
    }
    for (int i = HOTKEY_SLOT_COUNT - 1; i >= 0 && found < 0; --i) {
        if (m_pSlots[i] != nullptr && m_pSlots[i]->CanActivate(i)) {
            found = i;
        }
    }
    if (found >= 0 && found != m_nCurrentSlot) {
        MakeCurrent(found, 1);
    }
}

LRESULT CHotkeyManager::OnHotKey(UINT key, UINT /*param*/) {
    // While text input is on, shortcuts and pane keys are both ignored.
    if (m_bTextInput != 0) {
        return 0;
    }
    if (m_pSink != nullptr && m_pSink->IsLoggedIn()) {
        // The result is not needed, because no shortcut key appears in the switch below.
        RunShortcut(key);
    }
    switch (key) {
    case HK_RETURN:
    case HK_ESCAPE:
    case HK_LEFT:
    case HK_UP:
    case HK_RIGHT:
    case HK_DOWN:
        if (GetCurrentWindow() == nullptr) {
            // The key that finds no current pane chooses one and is then delivered to it. If no
            // pane can be activated, the key is dropped.
            ActivateNext();
        }
        if (CHotkeyWindow* pane = GetCurrentWindow()) {
            pane->OnHotkey(m_nCurrentSlot, key);
        }
        break;
    // Home moves on to the next pane and is not passed to any pane.
    case HK_HOME:
        ActivateNext();
        break;
    default:
        break;
    }
    return 0;
}

bool CHotkeyManager::RunShortcut(UINT key) {
    // Needs a sink; OnHotKey has checked for one before calling.
    IHotkeySink& s = *m_pSink;
    switch (key) {
    // Letter keys arrive as virtual-key codes, which equal the upper-case characters.
    case 'A':
    case 'B':
    case 'D':
    case 'E':
        s.OnVoteHotkey(key);
        return true;
    case 'F':
        s.ToggleMeetingFullScreen();
        return true;
    case 'H':
    case 'O':
    case 'U':
        s.OnMeetingTreeHotkey(key);
        return true;
    case 'I': {
        // The stored setting is inverted, written back and then applied, so the stored value and
        // the display stay in step.
        bool show = !s.ReadShowVideoTitle();
        s.WriteShowVideoTitle(show);
        s.ShowVideoTitles(show);
        return true;
    }
    case 'L':
        s.ToggleChannelControlDialog();
        return true;
    case 'M':
        s.ToggleMoveToDialog();
        return true;
    case 'P':
        s.ShowPTZBar(!s.IsPTZBarOpen());
        return true;
    case 'Q':
        s.OnMainCancel();
        return true;
    case 'R':
        s.OnRegisterHotkey();
        return true;
    case 'S':
    case HK_F11:
        // Whether to open or close is asked of the sink each time; no copy of the state is kept
        // here that could go stale when a dialog closes by other means.
        if (s.IsLayoutSettingOpen()) {
            s.CloseLayoutSettingDialog();
        } else {
            s.ShowLayoutSettingDialog();
        }
        return true;
    case 'T':
    case HK_F1:
        if (s.IsSettingWindowOpen()) {
            s.CloseSettingDialog();
        } else {
            s.ShowSettingDialog();
        }
        return true;
    case HK_F2: {
        // Works like 'I', with the stored setting as the source of the new state.
        bool show = !s.ReadShowMainTree();
        s.WriteShowMainTree(show);
        s.SetShowMainTree(show);
        return true;
    }
    case HK_F4:
        // The new state comes from the window's present visibility, and no setting is written.
        s.ShowMainWindow(!s.IsMainWindowVisible());
        return true;
    case HK_F5:
        if (s.IsFullScreen()) {
            s.LeaveFullScreen(true);
        } else {
            s.EnterFullScreen(true);
        }
        return true;
    case HK_F6:
        s.ToggleBroadcastDialog();
        return true;
    case HK_F7:
        if (s.IsMeetingListOpen()) {
            s.CloseMeetingListDialog();
        } else {
            s.ShowMeetingListDialog();
        }
        return true;
    case HK_F8:
        if (s.IsMeetingManagerOpen()) {
            s.CloseMeetingManagerDialog();
        } else {
            s.ShowMeetingManagerDialog();
        }
        return true;
    case HK_F9:
        if (s.IsVideoManagerOpen()) {
            s.CloseVideoManagerDialog();
        } else {
            s.ShowVideoManagerDialog();
        }
        return true;
    case HK_F10:
        if (s.IsAudioManagerOpen()) {
            s.CloseAudioManagerDialog();
        } else {
            s.ShowAudioManagerDialog();
        }
        return true;
    default:
        // Tells the caller that the key is no shortcut.
        return false;
    }
}
