#pragma once
// A keyboard pane: something the keyboard manager can make current and hand keys to
// (a dialog, the main window's title buttons or command bar, a tree, a video-wall screen).

#include "platform/Win32Types.h"

class CHotkeyManager;

class CHotkeyWindow {
public:
    CHotkeyWindow() = default;
    // UI thread. Unregisters the pane, so that no slot keeps a pointer to a dead pane.
    virtual ~CHotkeyWindow();
    CHotkeyWindow(const CHotkeyWindow&) = delete;
    CHotkeyWindow& operator=(const CHotkeyWindow&) = delete;

    // All UI thread only.
    // Whether the pane may become current when the manager walks the slots.
    virtual bool CanActivate(int slot);
    // The pane became current; direction 0 forwards (also a click or a slot by default),
    // 1 backwards. Base sets the active flag.
    virtual void OnActivate(int slot, UINT direction);
    // Base clears the active flag.
    virtual void OnDeactivate(int slot);
    // A key for the current pane: 13 Enter, 27 Esc, 37..40 arrows. Base moves the item
    // index with left/right and hands over to the neighbouring pane at either end; up and
    // down hand over at once. Nothing while inactive or unregistered.
    virtual void OnHotkey(int slot, UINT key);
    // Asks the manager to make this pane current.
    void Activate();

    bool IsActive() const { return m_bActive != 0; }
    bool IsRegistered() const { return m_pManager != nullptr; }
    CHotkeyManager* GetManager() const { return m_pManager; }
    int GetItemIndex() const { return m_nItemIndex; }
    void SetItemIndex(int index) { m_nItemIndex = index; }
    int GetItemCount() const { return m_nItemCount; }
    void SetItemCount(int count) { m_nItemCount = count; }

protected:
    friend class CHotkeyManager;

    BYTE m_bActive = 0;
    int m_nItemIndex = 0;
    // Borrowed; set while the pane holds a slot. The manager outlives its panes or detaches
    // them first (CHotkeyManager::RemoveAll).
    CHotkeyManager* m_pManager = nullptr;
    int m_nItemCount = 0;
};
