/*
 * Offers the context menu of the call groups and turns its add entry into a request to the
 * session. A right click on an item goes through the base class, while one on empty space is
 * handled here; PrepareMenu decides whether there is a menu and what is enabled, and OnMenuCommand
 * acts on the choice.
 */
#include "ui/trees/CGroupTreeCtrl.h"

#include "cms/CCMSSessionMgr.h"
#include "libs/uxora/Language.h"
#include "platform/window/CMenu.h"
#include "ui/dialogs/CDialogInputPassword.h"
#include "ui/trees/TreeImages.h"
#include "ui/trees/TreeMenus.h"

namespace {
// The group-name prompt closes by itself after this long.
constexpr int kPromptSeconds = 30;
}  // namespace

bool GroupMenuEntryEnabled(UINT command, bool onItem) {
    switch (command) {
    case ID_GROUP_CALL:
    case ID_GROUP_EDIT:
    case ID_GROUP_DELETE:
        return onItem;
    default:
        return true;
    }
}

void CGroupTreeCtrl::OnItemSelected(HTREEITEM item) { SetBoldItem(item); }

bool CGroupTreeCtrl::PrepareMenu(HTREEITEM item, CMenu& menu, CMenu** sub) {
    *sub = nullptr;
    if (item != nullptr) {
        int image = -1;
        int selected = -1;
        GetItemImage(item, image, selected);
        // The image starts at -1, so an item whose image was not filled in is refused too.
        if (GetItemData(item) == 0 || image != TI_FOLDER) {
            return false;
        }
    }
    if (!LoadTreeMenu(menu, IDR_MENU_GROUP) || (*sub = menu.GetSubMenu(0)) == nullptr) {
        return false;
    }
    for (UINT id : {ID_GROUP_CALL, ID_GROUP_EDIT, ID_GROUP_DELETE}) {
        (*sub)->EnableMenuItem(id, MF_BYCOMMAND | (GroupMenuEntryEnabled(id, item != nullptr) ? MF_ENABLED : MF_GRAYED));
    }
    return true;
}

void CGroupTreeCtrl::OnMenuCommand(UINT id, HTREEITEM) {
    if (id != ID_GROUP_ADD) {
        return;
    }
    // A cancelled prompt and an empty name both end here without a request.
    std::string name;
    // The prompt runs a nested loop; the session is asked for again after it.
    if (AskGroupName(&name) && !name.empty()) {
        if (CCMSSessionMgr* s = Session()) {
            s->CreateUserGroup(name.c_str());
        }
    }
}

bool CGroupTreeCtrl::AskGroupName(std::string* name) {
    CDialogInputPassword prompt(this);
    prompt.m_strTitle = GetLanguageString("NUVRO", "input_group_title");
    prompt.m_nCountdown = kPromptSeconds;
    if (prompt.DoModal() != IDOK) {
        return false;
    }
    *name = prompt.m_strText;
    return true;
}

void CGroupTreeCtrl::OnRButtonUp(UINT flags, CPoint point) {
    if (HitTest(point) != nullptr) {
        CNavTreeCtrl::OnRButtonUp(flags, point);
        return;
    }
    CMenu menu;
    CMenu* sub = nullptr;
    if (!PrepareMenu(nullptr, menu, &sub)) {
        return;
    }
    // The click arrives in client coordinates, but the popup is placed in screen coordinates.
    POINT screen = point;
    ClientToScreen(&screen);
    // TPM_RETURNCMD makes the call return the chosen id; 0 means the menu was closed without a
    // choice.
    const UINT id = sub->TrackPopupMenu(TPM_LEFTALIGN | TPM_RIGHTBUTTON | TPM_RETURNCMD, screen.x, screen.y, this);
    if (id != 0) {
        OnMenuCommand(id, nullptr);
    }
}
