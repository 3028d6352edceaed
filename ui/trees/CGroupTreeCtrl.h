#pragma once
// The call tab's view outside a meeting: a tree of call groups with a context menu (menu
// 3053) from which a new user group is created on the management server. The program puts
// no items into it; on empty space only the add entry is enabled, and only that entry acts:
// it asks for the name with the one-line prompt and hands it to the session
// (CCMSUserCallMgr::CreateUserGroup).
//
// UI thread only.

#include <string>

#include "ui/trees/CNavTreeCtrl.h"

// Whether an entry of menu 3053 is enabled: on empty space only the add entry is.
bool GroupMenuEntryEnabled(UINT command, bool onItem);

class CGroupTreeCtrl : public CNavTreeCtrl {
public:
    void OnItemSelected(HTREEITEM item) override;
    // Group items (image 0, non-zero data) and empty space (null) have the menu.
    bool PrepareMenu(HTREEITEM item, CMenu& menu, CMenu** sub) override;
    void OnMenuCommand(UINT id, HTREEITEM item) override;
    // As the other trees, and on empty space the menu of the empty tree.
    void OnRButtonUp(UINT flags, CPoint point) override;

protected:
    // The group-name prompt (ANSI); false when cancelled. Tests answer it themselves.
    virtual bool AskGroupName(std::string* name);
};
