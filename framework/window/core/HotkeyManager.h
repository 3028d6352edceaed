#pragma once
// The keyboard manager: up to 64 keyboard panes in slots, one of them current. Enter, Esc and
// the arrows go to the current pane, Home moves on to the next pane, and letter and function
// keys are shortcuts to main-window operations (through IHotkeySink) while logged in.

#include "platform/Win32Types.h"

class CHotkeyWindow;
class IHotkeySink;

// The fixed slots of the program's panes; any other dialog registers with HOTKEY_SLOT_ANY
// and gets the first free slot from HOTKEY_SLOT_FIRST_FREE up.
enum HOTKEY_SLOT : int {
    HOTKEY_SLOT_ANY = -1,
    HOTKEY_SLOT_LOGIN = 0,
    HOTKEY_SLOT_TITLE_BUTTONS = 1,
    HOTKEY_SLOT_MAIN_TREE = 2,
    HOTKEY_SLOT_ACTION_BAR = 3,
    HOTKEY_SLOT_SCREEN0 = 4,  // video-wall screens 0..3 in slots 4..7
    HOTKEY_SLOT_PTZ_BAR = 9,
    HOTKEY_SLOT_COMMAND_BAR = 10,
    HOTKEY_SLOT_CHANNEL_CONTROL = 11,
    HOTKEY_SLOT_MOVE_TO = 12,
    HOTKEY_SLOT_SETTING = 13,  // settings window, layout settings
    HOTKEY_SLOT_BROADCAST = 16,
    HOTKEY_SLOT_VIDEO_MANAGER = 17,
    HOTKEY_SLOT_AUDIO_MANAGER = 18,
    HOTKEY_SLOT_MEETING_LIST = 20,
    HOTKEY_SLOT_MEMBER_CONTROL = 21,
    HOTKEY_SLOT_VOTE = 23,
    HOTKEY_SLOT_SIGN_IN = 24,
    HOTKEY_SLOT_MESSAGE_BOX = 25,
    HOTKEY_SLOT_PASSWORD = 26,
    HOTKEY_SLOT_FIRST_FREE = 26,
    HOTKEY_SLOT_COUNT = 64,
};

// Windows virtual-key codes the manager and the panes act on (letters are their upper-case
// codes, 'A'..'Z').
enum HOTKEY_KEY : UINT {
    HK_RETURN = 13,
    HK_ESCAPE = 27,
    HK_HOME = 36,
    HK_LEFT = 37,
    HK_UP = 38,
    HK_RIGHT = 39,
    HK_DOWN = 40,
    HK_F1 = 112,
    HK_F2 = 113,
    HK_F4 = 115,
    HK_F5 = 116,
    HK_F6 = 117,
    HK_F7 = 118,
    HK_F8 = 119,
    HK_F9 = 120,
    HK_F10 = 121,
    HK_F11 = 122,
};

class CHotkeyManager {
public:
    CHotkeyManager() = default;
    // Detaches every pane (RemoveAll), so that panes outliving the manager stay safe.
    virtual ~CHotkeyManager();
    CHotkeyManager(const CHotkeyManager&) = delete;
    CHotkeyManager& operator=(const CHotkeyManager&) = delete;

    // Everything below: UI thread only.

    // Borrowed; the main window sets itself and clears it before it goes. Null: no shortcut
    // runs (as if logged out).
    void SetSink(IHotkeySink* sink) { m_pSink = sink; }

    // False for a null pane or when no slot is free. A slot 0..63 takes the pane, replacing
    // what was there. HOTKEY_SLOT_ANY (and any other negative slot) refuses a pane already
    // registered and otherwise takes the first free slot from 26 to 63; a slot of 64 or more
    // takes the first free slot too, without the refusal.
    bool RegisterWindow(int slot, CHotkeyWindow* pane);
    // Empties every slot that holds the pane; clears the current slot when it was one.
    void UnregisterWindow(CHotkeyWindow* pane);
    // Empties a slot from 1 to 63 (slot 0, the login dialog, stays).
    void UnregisterSlot(int slot);
    // Empties all 64 slots.
    void RemoveAll();

    // Stores the handle when it names a window.
    bool SetMainWnd(HWND hWnd);
    HWND GetMainWnd() const { return m_hMainWnd; }

    CHotkeyWindow* GetCurrentWindow() const;
    int GetCurrentSlot() const { return m_nCurrentSlot; }
    // The pane of a slot, or null (also for a slot out of range).
    CHotkeyWindow* GetSlotWindow(int slot) const;
    // The first slot holding the pane, or -1.
    int FindSlot(const CHotkeyWindow* pane) const;

    // Makes a slot that holds a pane current (CanActivate is not asked).
    void ActivateSlot(int slot, UINT param);
    // ActivateSlot(its slot, 0), looking at every slot but 1 and 10 (the main window's own
    // two panes, which are made current by slot).
    void ActivateWindow(CHotkeyWindow* pane);
    void ActivateNext();
    void ActivatePrev();

    // While set every key is ignored (a text field has the focus).
    void SetTextInput(bool on) { m_bTextInput = on ? 1 : 0; }
    bool IsTextInput() const { return m_bTextInput != 0; }

    // The dispatch of one key (the WM_HOTKEY wParam); returns 0.
    LRESULT OnHotKey(UINT key, UINT param);

private:
    // Runs the shortcut of a key; false when the key has none.
    bool RunShortcut(UINT key);
    void MakeCurrent(int slot, UINT direction);
    void ReleasePane(CHotkeyWindow* pane);

    BYTE m_bTextInput = 0;
    HWND m_hMainWnd = 0;
    CHotkeyWindow* m_pSlots[HOTKEY_SLOT_COUNT] = {};
    int m_nCurrentSlot = -1;
    IHotkeySink* m_pSink = nullptr;
};

// The one manager, a member of the main window: set by its constructor, cleared when it goes.
extern CHotkeyManager* g_pHotkeyManager;
