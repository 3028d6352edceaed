#pragma once
// What the trees need of the navigation pane that holds them: the action bar and the
// keyboard. CDialogMainTree implements it. UI thread only.

#include "platform/Win32Types.h"

class INavigationPane {
public:
    virtual ~INavigationPane() = default;
    // Points the action bar at the item (TREE_SELECT_KIND, id, sub-index), creating it first.
    virtual void ShowControlBar(int kind, DWORD id, int sub) = 0;
    // The selected item has no actions.
    virtual void CloseControlBar() = 0;
    // Makes the pane the current keyboard pane, the keyboard on the tab strip (1) or in the
    // view (0).
    virtual void ActivatePane(BYTE onTabStrip) = 0;
};
