/*
 * Shows user groups with their online and offline users and turns selection, activation and menu
 * commands into calls on the host, the pane and the session. An item's kind is read from its icon,
 * and its data holds the id for that kind: online items carry a terminal id, whereas offline users
 * are indexed by user id. One user may be online at several terminals, so m_online, m_onlineUser
 * and m_onlineByUser have to change together. SetUserOnline and SetUserOffline swap a user between
 * the two forms using the session's records, which must already be up to date when they are
 * called. The tree's indexes belong to the UI thread.
 */
#include "ui/trees/CUserTreeCtrl.h"

#include <cstdio>

#include "cms/CCMSSessionMgr.h"
#include "framework/runtime/ZROwnerCheck.h"
#include "libs/uxora/Language.h"
#include "platform/window/CDC.h"
#include "platform/window/CMenu.h"
#include "ui/navigation/INavigationHost.h"
#include "ui/navigation/INavigationPane.h"
#include "ui/navigation/core/ActionBarRules.h"
#include "ui/navigation/core/TreeStatusDots.h"
#include "ui/trees/TreeImages.h"
#include "ui/trees/TreeMenus.h"

namespace {
constexpr COLORREF kOfflineText = 0x808080;
// The two camera kinds are passed to SelectVideoWindow, where the operator's own camera goes with
// id 0 and another user's with his terminal id.
constexpr int kVideoKindOwnCamera = 2;
constexpr int kVideoKindUserCamera = 3;
// The three call values are handed to CallUser unchanged; they have no effect when CallOrHangUp
// hangs up.
constexpr int kCallVideo = 2;
constexpr int kCallVoice = 1;
constexpr int kCallDispatch = 3;
constexpr BYTE kInviteType = 5;

int ImageOf(const CTreeCtrl& tree, HTREEITEM item) {
    int image = -1, selected = -1;
    tree.GetItemImage(item, image, selected);
    return image;
}

// Uses find and not the index operator, which would add a null entry for an unknown id; the count
// checks for duplicates would then take that id as present.
HTREEITEM Lookup(const std::map<DWORD, HTREEITEM>& index, DWORD id) {
    auto it = index.find(id);
    return it == index.end() ? nullptr : it->second;
}
}  // namespace

// The icon is the only record of an item's kind, so giving an item another icon also changes which
// menu and commands it gets.
bool CUserTreeCtrl::IsGroup(HTREEITEM item) const {
    return item != nullptr && ImageOf(*this, item) == TI_FOLDER;
}
bool CUserTreeCtrl::IsOnline(HTREEITEM item) const {
    const int image = item != nullptr ? ImageOf(*this, item) : -1;
    return image == TI_USER_ONLINE || image == TI_USER_ONLINE2;
}
bool CUserTreeCtrl::IsOffline(HTREEITEM item) const {
    return item != nullptr && ImageOf(*this, item) == TI_USER_OFFLINE;
}

HTREEITEM CUserTreeCtrl::FindGroupItem(DWORD groupId) const {
    ZR_ASSERT_UI_THREAD();
    return Lookup(m_groups, groupId);
}
HTREEITEM CUserTreeCtrl::FindOnlineUserItem(DWORD terminalId) const {
    ZR_ASSERT_UI_THREAD();
    return Lookup(m_online, terminalId);
}
HTREEITEM CUserTreeCtrl::FindOfflineUserItem(DWORD userId) const {
    ZR_ASSERT_UI_THREAD();
    return Lookup(m_offline, userId);
}
// Takes the first of the user's terminals when he is logged on at more than one. The empty test
// keeps begin() from being read on an empty set.
HTREEITEM CUserTreeCtrl::FindOnlineUserByUserID(DWORD userId) const {
    ZR_ASSERT_UI_THREAD();
    auto it = m_onlineByUser.find(userId);
    if (it == m_onlineByUser.end() || it->second.empty()) {
        return nullptr;
    }
    return FindOnlineUserItem(*it->second.begin());
}

bool CUserTreeCtrl::AddGroupItem(DWORD groupId, DWORD parentGroupId, const char* nameAnsi) {
    ZR_ASSERT_UI_THREAD();
    if (m_groups.count(groupId) != 0) {
        return false;
    }
    HTREEITEM parent = FindGroupItem(parentGroupId);
    // A group whose parent is not known goes to the root. TVI_FIRST puts it ahead of its siblings,
    // so groups added as 1, 2, 3 appear as 3, 2, 1.
    HTREEITEM item =
        InsertIndexedItem(&m_groups, groupId, nameAnsi, TI_FOLDER, parent != nullptr ? parent : TVI_ROOT, TVI_FIRST);
    if (item == nullptr) {
        return false;
    }
    ScrollIntoViewLater(item);
    return true;
}

bool CUserTreeCtrl::AddOfflineUserItem(DWORD userId, DWORD groupId, const char* nameAnsi) {
    ZR_ASSERT_UI_THREAD();
    HTREEITEM group = FindGroupItem(groupId);
    // A user is never placed at the root: without his group the call fails and adds nothing. The
    // same user id cannot be added twice.
    if (m_offline.count(userId) != 0 || group == nullptr) {
        return false;
    }
    HTREEITEM item = InsertIndexedItem(&m_offline, userId, nameAnsi, TI_USER_OFFLINE, group, TVI_LAST);
    if (item == nullptr) {
        return false;
    }
    ScrollIntoViewLater(item);
    return true;
}

bool CUserTreeCtrl::AddOnlineUserItem(DWORD terminalId, DWORD groupId, const char* textAnsi) {
    ZR_ASSERT_UI_THREAD();
    HTREEITEM group = FindGroupItem(groupId);
    if (m_online.count(terminalId) != 0 || group == nullptr) {
        return false;
    }
    int image = TI_USER_OFFLINE;
    DWORD userId = 0;
    bool known = false;
    if (CCMSSessionMgr* s = Session()) {
        if (const tag_CMS_USER_ENTRY* user = s->FindUser(terminalId)) {
            image = user->info.byUserType != 0 ? TI_USER_ONLINE : TI_USER_ONLINE2;
            userId = user->info.dwUserID;
            known = true;
        }
    }
    // Before the group's first user item, that is after its sub-groups; first when the
    // group starts with a user or holds only sub-groups.
    HTREEITEM after = TVI_FIRST;
    HTREEITEM first = GetChildItem(group);
    if (first != nullptr && IsGroup(first)) {
        HTREEITEM lastGroup = first;
        // Looks for the border between sub-groups and users. With children G2, G1, U7 the walk
        // moves lastGroup to G1, meets U7 and sets after to G1, so the new item lands between G1
        // and U7.
        for (HTREEITEM c = GetNextSiblingItem(first); c != nullptr; c = GetNextSiblingItem(c)) {
            if (!IsGroup(c)) {
                after = lastGroup;
                break;
            }
            lastGroup = c;
        }
    }
    HTREEITEM item = InsertItem(textAnsi, image, image, group, after);
    if (item == nullptr) {
        return false;
    }
    // Selection, painting and menu commands read the terminal id back from here. The indexes are
    // filled only once the insert has succeeded, so they hold no null handles.
    SetItemData(item, terminalId);
    m_online[terminalId] = item;
    // Without a session record there is no user id to file the terminal under, so the by-user maps
    // are left alone; RemoveOnline allows for the missing entry.
    if (known) {
        m_onlineUser[terminalId] = userId;
        m_onlineByUser[userId].insert(terminalId);
    }
    return true;
}

std::string CUserTreeCtrl::OnlineText(DWORD terminalId) {
    ZR_ASSERT_UI_THREAD();
    CCMSSessionMgr* s = Session();
    const tag_CMS_USER_ENTRY* user = s != nullptr ? s->FindUser(terminalId) : nullptr;
    if (user == nullptr) {
        return std::string();
    }
    char text[200];
    // The operator's own terminal is labelled [Local] in place of an address. The name is cut at
    // 60 bytes, so the longest text, with brackets and a full dotted address, is 77 characters and
    // fits the buffer.
    if (s->IsSelf(terminalId)) {
        snprintf(text, sizeof(text), "%.60s[Local]", user->info.szName);
    } else {
        // The address is printed from the highest byte down: when the top byte of dwIP is 0x0A,
        // the text starts with 10.
        const DWORD ip = user->info.dwIP;
        snprintf(text, sizeof(text), "%.60s[%u.%u.%u.%u]", user->info.szName, (ip >> 24) & 0xFF,
                 (ip >> 16) & 0xFF, (ip >> 8) & 0xFF, ip & 0xFF);
    }
    return text;
}

void CUserTreeCtrl::RemoveOnline(DWORD terminalId) {
    HTREEITEM item = FindOnlineUserItem(terminalId);
    if (item == nullptr) {
        return;
    }
    // The indexes are cleaned before the item is deleted, so no lookup can return a dead handle. A
    // user's set is removed with its last terminal, which is why finding a user in m_onlineByUser
    // means he is still online somewhere.
    m_online.erase(terminalId);
    auto it = m_onlineUser.find(terminalId);
    if (it != m_onlineUser.end()) {
        auto users = m_onlineByUser.find(it->second);
        if (users != m_onlineByUser.end()) {
            users->second.erase(terminalId);
            if (users->second.empty()) {
                m_onlineByUser.erase(users);
            }
        }
        m_onlineUser.erase(it);
    }
    // The bold mark is cleared while the handle is still valid, so the tree does not go on holding
    // a deleted item as its bold one.
    if (item == GetBoldItem()) {
        SetBoldItem(nullptr);
    }
    DeleteItem(item);
}

// Same order as RemoveOnline: index, bold mark, item. For a user without an offline item it does
// nothing, so SetUserOnline can call it for a second terminal as well.
void CUserTreeCtrl::RemoveOffline(DWORD userId) {
    HTREEITEM item = FindOfflineUserItem(userId);
    if (item == nullptr) {
        return;
    }
    m_offline.erase(userId);
    if (item == GetBoldItem()) {
        SetBoldItem(nullptr);
    }
    DeleteItem(item);
}

void CUserTreeCtrl::SetUserOnline(DWORD userId, DWORD terminalId) {
    ZR_ASSERT_UI_THREAD();
    CCMSSessionMgr* s = Session();
    if (terminalId == 0 || s == nullptr) {
        return;
    }
    const tag_CMS_USER_ENTRY* user = s->FindUser(terminalId);
    // The terminal must already belong to this user in the session's records; a call that comes
    // early or names the wrong user changes nothing.
    if (user == nullptr || user->info.dwUserID != userId) {
        return;
    }
    // The group and the label are taken before the offline item goes, and the new item is built
    // from these copies.
    const DWORD groupId = user->info.dwGroupID;
    const std::string text = OnlineText(terminalId);
    RemoveOffline(userId);
    AddOnlineUserItem(terminalId, groupId, text.c_str());
}

void CUserTreeCtrl::SetUserOffline(DWORD userId, DWORD terminalId) {
    ZR_ASSERT_UI_THREAD();
    CCMSSessionMgr* s = Session();
    if (terminalId == 0 || s == nullptr) {
        return;
    }
    // Looked up by user id, since the user's entry is needed here and not that of the terminal
    // that is leaving. Without one there is no group or name for an offline item, so the tree is
    // left as it is.
    const tag_CMS_USER_ENTRY* record = s->FindUserById(userId);
    if (record == nullptr) {
        return;
    }
    const DWORD groupId = record->info.dwGroupID;
    const std::string name = record->info.szName;
    RemoveOnline(terminalId);
    // The offline item appears only when the last terminal has left. If user 9 is on terminals 101
    // and 102, losing 101 just removes that item; losing 102 then brings in the offline one.
    if (FindOnlineUserByUserID(userId) == nullptr) {
        AddOfflineUserItem(userId, groupId, name.c_str());
    }
}

void CUserTreeCtrl::SelectUserItem(DWORD terminalId) {
    ZR_ASSERT_UI_THREAD();
    // Takes a terminal id, not a user id; a terminal that is not in the tree leaves both the
    // selection and the control bar alone.
    HTREEITEM item = FindOnlineUserItem(terminalId);
    if (item == nullptr) {
        return;
    }
    if (m_pPane != nullptr) {
        m_pPane->ShowControlBar(TSK_USER, terminalId, 0);
    }
    SelectItem(item);
    SetBoldItem(item);
}

BOOL CUserTreeCtrl::DeleteAllItems() {
    ZR_ASSERT_UI_THREAD();
    // All five maps hold handles or ids of items about to vanish, so they are emptied together and
    // before the base deletes the items. One left filled would make later adds fail as duplicates
    // or lookups return dead handles.
    m_groups.clear();
    m_online.clear();
    m_offline.clear();
    m_onlineUser.clear();
    m_onlineByUser.clear();
    ForgetPending();
    return CNavTreeCtrl::DeleteAllItems();
}

BOOL CUserTreeCtrl::DestroyWindow() {
    // Empties the tree while the window still exists, so the indexes do not outlive the items they
    // point to.
    DeleteAllItems();
    return CNavTreeCtrl::DestroyWindow();
}

// Bold follows the selection, and a null item clears it. Groups and offline users close the
// control bar, because it serves only users who are online. A group is requested from the session
// on each selection, not just the first.
void CUserTreeCtrl::OnItemSelected(HTREEITEM item) {
    SetBoldItem(item);
    if (item == nullptr) {
        if (m_pPane != nullptr) {
            m_pPane->CloseControlBar();
        }
        return;
    }
    CCMSSessionMgr* s = Session();
    const DWORD id = static_cast<DWORD>(GetItemData(item));
    if (IsGroup(item)) {
        if (m_pPane != nullptr) {
            m_pPane->CloseControlBar();
        }
        if (s != nullptr) {
            s->RequestGroup(id, nullptr, 0);
        }
    } else if (IsOffline(item)) {
        if (m_pPane != nullptr) {
            m_pPane->CloseControlBar();
        }
        SetFocus();
    } else if (IsOnline(item)) {
        if (m_pPane != nullptr) {
            m_pPane->ShowControlBar(TSK_USER, id, 0);
        }
        if (m_pMainWnd != nullptr) {
            const bool self = s != nullptr && s->IsSelf(id);
            // The own camera is addressed by its kind with id 0, others by terminal id. Without a
            // session nobody counts as self.
            m_pMainWnd->SelectVideoWindow(self ? kVideoKindOwnCamera : kVideoKindUserCamera,
                                          self ? 0 : id, 0);
        }
        // Comes after the bar and the video window have been switched, so the tree ends up with
        // the keyboard focus.
        SetFocus();
    }
}

void CUserTreeCtrl::ToggleOwnCamera(bool meetingSync) {
    if (m_pMainWnd == nullptr) {
        return;
    }
    // Local channel 0 is the own camera; its current state decides between closing and opening, so
    // callers need not check it first.
    if (m_pMainWnd->IsLocalChannelOpen(0)) {
        m_pMainWnd->CloseLocalChannel(0);
    } else {
        m_pMainWnd->OpenLocalChannel(0, -1, -1, 1, 1);
    }
    (void)meetingSync;
}

void CUserTreeCtrl::OnItemActivate(HTREEITEM item) {
    if (item == nullptr) {
        return;
    }
    // An item with children only opens or closes and is then treated as selected. A group without
    // children falls through to the code below, where it opens no chat because it is not online.
    if (ItemHasChildren(item)) {
        Expand(item, TVE_TOGGLE);
        OnItemSelected(item);
        return;
    }
    CCMSSessionMgr* s = Session();
    // In a meeting a double click starts neither the camera nor a chat, but the item is still
    // selected and the pane activated.
    if (s != nullptr && !s->IsInMeeting() && IsOnline(item) && m_pMainWnd != nullptr) {
        const DWORD id = static_cast<DWORD>(GetItemData(item));
        if (s->IsSelf(id)) {
            ToggleOwnCamera(false);
        } else {
            m_pMainWnd->OpenUserChat(id);
        }
    }
    if (m_pPane != nullptr) {
        m_pPane->ActivatePane(0);
    }
    // Runs after ActivatePane, so that for a user item its SetFocus has the last word.
    OnItemSelected(item);
    Invalidate(FALSE);
}

// Groups borrow the first sub-menu of the device tree's menu, online users have a menu of their
// own, and offline users have none. Whenever false is returned *sub is null.
bool CUserTreeCtrl::PrepareMenu(HTREEITEM item, CMenu& menu, CMenu** sub) {
    *sub = nullptr;
    CCMSSessionMgr* s = Session();
    if (item == nullptr || s == nullptr || m_pMainWnd == nullptr) {
        return false;
    }
    if (IsGroup(item)) {
        if (!LoadTreeMenu(menu, IDR_MENU_TREE)) {
            return false;
        }
        *sub = menu.GetSubMenu(0);
        return *sub != nullptr;
    }
    if (!IsOnline(item) || !LoadTreeMenu(menu, IDR_MENU_USER)) {
        return false;
    }
    CMenu* m = menu.GetSubMenu(0);
    if (m == nullptr) {
        return false;
    }
    *sub = m;
    const DWORD id = static_cast<DWORD>(GetItemData(item));
    const bool self = s->IsSelf(id);
    if (m_pMainWnd->IsMeetingManagerUser()) {
        // A meeting manager gets the invite entry and nothing else. The loop goes by position and
        // skips ids of 0 or below, which separators and sub-menus give; for the operator's own
        // item the invite is greyed as well.
        for (int i = 0; i < m->GetMenuItemCount(); ++i) {
            const int entry = m->GetMenuItemID(i);
            if (entry > 0 && entry != static_cast<int>(ID_USER_INVITE)) {
                m->EnableMenuItem(static_cast<UINT>(entry), MF_BYCOMMAND | MF_GRAYED);
            }
        }
        if (self) {
            m->EnableMenuItem(ID_USER_INVITE, MF_BYCOMMAND | MF_GRAYED);
        }
        return true;
    }
    m->EnableMenuItem(ID_USER_INVITE, MF_BYCOMMAND | MF_GRAYED);
    // The operator can't call himself, so the call entries are removed and not just greyed. The
    // video entry works as a switch and changes its caption while the camera is open; mute and
    // control need an open camera.
    if (self) {
        m->DeleteMenu(ID_USER_VIDEO_CALL, MF_BYCOMMAND);
        m->DeleteMenu(ID_USER_VOICE_CALL, MF_BYCOMMAND);
        m->DeleteMenu(ID_USER_DISPATCH_CALL, MF_BYCOMMAND);
        if (m_pMainWnd->IsLocalChannelOpen(0)) {
            m->SetMenuItemText(ID_OPEN_VIDEO, MF_BYCOMMAND, GetLanguageString("NUVRO", "main_user_close"));
            if (m_pMainWnd->IsLocalChannelMuted(0)) {
                m->CheckMenuItem(ID_MUTE, MF_BYCOMMAND | MF_CHECKED);
            }
        } else {
            m->EnableMenuItem(ID_MUTE, MF_BYCOMMAND | MF_GRAYED);
            m->EnableMenuItem(ID_USER_CONTROL, MF_BYCOMMAND | MF_GRAYED);
        }
        return true;
    }
    // Someone already in the call keeps a single entry, now captioned as cancelling it. Whether
    // the click really hangs up is decided afresh by CallOrHangUp, which asks IsUserInCall.
    if (s->IsCallMember(id)) {
        m->SetMenuItemText(ID_USER_VIDEO_CALL, MF_BYCOMMAND, GetLanguageString("NUVRO", "main_user_cancel_call"));
        m->DeleteMenu(ID_USER_VOICE_CALL, MF_BYCOMMAND);
        m->DeleteMenu(ID_USER_DISPATCH_CALL, MF_BYCOMMAND);
    }
    // Greyed for other users because OnMenuCommand acts on this entry only for the operator's own
    // item.
    m->EnableMenuItem(ID_OPEN_VIDEO, MF_BYCOMMAND | MF_GRAYED);
    if (m_pMainWnd->IsUserChannelOpen(id, 0)) {
        if (m_pMainWnd->IsUserChannelMuted(id, 0)) {
            m->CheckMenuItem(ID_MUTE, MF_BYCOMMAND | MF_CHECKED);
        }
    } else {
        m->EnableMenuItem(ID_MUTE, MF_BYCOMMAND | MF_GRAYED);
        m->EnableMenuItem(ID_USER_CONTROL, MF_BYCOMMAND | MF_GRAYED);
    }
    return true;
}

// Uses the main window without a test, so callers must have checked it, as OnMenuCommand does. The
// state is read at the moment of the click: a call that began while the menu was open is hung up,
// not placed twice.
void CUserTreeCtrl::CallOrHangUp(DWORD terminalId, int callType) {
    CCMSSessionMgr* s = Session();
    if (s != nullptr && s->IsUserInCall(terminalId)) {
        m_pMainWnd->HangUpUser(terminalId);
    } else {
        m_pMainWnd->CallUser(terminalId, callType);
    }
}

void CUserTreeCtrl::OnMenuCommand(UINT command, HTREEITEM item) {
    CCMSSessionMgr* s = Session();
    if (item == nullptr || s == nullptr || m_pMainWnd == nullptr) {
        return;
    }
    const DWORD id = static_cast<DWORD>(GetItemData(item));
    if (IsGroup(item)) {
        switch (command) {
        case ID_EXPAND_ALL:
        case ID_COLLAPSE_ALL:
            // Goes over every top-level item, so the whole tree opens or closes whichever group
            // was clicked.
            for (HTREEITEM top = GetRootItem(); top != nullptr; top = GetNextSiblingItem(top)) {
                Expand(top, command == ID_EXPAND_ALL ? TVE_EXPAND : TVE_COLLAPSE);
                ExpandAllItems(top, command == ID_EXPAND_ALL);
            }
            break;
        case ID_REFRESH:
            s->RequestGroup(id, nullptr, 0);
            break;
        default:
            break;
        }
        return;
    }
    // The icon is checked again here, so an item that does not show as online gets no call, chat
    // or invite.
    if (!IsOnline(item)) {
        return;
    }
    const bool self = s->IsSelf(id);
    switch (command) {
    case ID_USER_VIDEO_CALL:
        CallOrHangUp(id, kCallVideo);
        break;
    case ID_USER_VOICE_CALL:
        CallOrHangUp(id, kCallVoice);
        break;
    case ID_USER_DISPATCH_CALL:
        CallOrHangUp(id, kCallDispatch);
        break;
    case ID_USER_MESSAGE:
        m_pMainWnd->OpenUserChat(id);
        break;
    case ID_OPEN_VIDEO:
        if (self) {
            ToggleOwnCamera(true);
        }
        break;
    case ID_MUTE:
        // The own sound is local channel 0, while another user's is channel 0 of his terminal.
        // Both are flipped from the state found now, not from the mark shown in the menu.
        if (self) {
            m_pMainWnd->SetLocalChannelMute(0, !m_pMainWnd->IsLocalChannelMuted(0));
        } else {
            m_pMainWnd->SetUserChannelMute(id, 0, !m_pMainWnd->IsUserChannelMuted(id, 0));
        }
        break;
    case ID_USER_CONTROL:
        m_pMainWnd->ShowChannelControlFor(TSK_USER, id, 0);
        break;
    case ID_USER_INVITE:
        s->SendMeetingInvite(id, kInviteType);
        break;
    default:
        break;
    }
}

void CUserTreeCtrl::DrawItemState(const RECT& rect, HTREEITEM item, CDC* pDC, bool /*selected*/) {
    CCMSSessionMgr* s = Session();
    if (s == nullptr || !IsOnline(item)) {
        return;
    }
    // The record is looked up at each paint, so nothing about calls is stored on the item and a
    // repaint is enough to show a change. Only online users in a call get the green dot.
    const tag_CMS_USER_ENTRY* user = s->FindUser(static_cast<DWORD>(GetItemData(item)));
    if (user == nullptr || user->byInCall == 0) {
        return;
    }
    DrawDot(pDC, rect, 1, kDotGreen);
}

void CUserTreeCtrl::SetItemTextColor(HTREEITEM item, CDC* pDC, bool selected) {
    // A selected offline row keeps the text colour already set in the device context, so grey is
    // not drawn over the selection.
    if (!selected && IsOffline(item)) {
        pDC->SetTextColor(kOfflineText);
    }
}
