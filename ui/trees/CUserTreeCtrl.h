#pragma once
// The contacts tree of the user tab: the user groups as a hierarchy, every user under his
// group, online users with their address (a green dot while they are in the own call),
// offline users greyed; user actions by menu, double click and Enter.
//
// Every add and state change finds its items through indexes by id kept on every insert
// and delete, so a fill of thousands of users stays linear; the results are those of a
// search of the whole tree, since duplicates are refused.
//
// UI thread only.

#include <map>
#include <set>
#include <string>

#include "ui/trees/CNavTreeCtrl.h"

class CUserTreeCtrl : public CNavTreeCtrl {
public:
    bool AddGroupItem(DWORD groupId, DWORD parentGroupId, const char* nameAnsi);
    bool AddOfflineUserItem(DWORD userId, DWORD groupId, const char* nameAnsi);
    bool AddOnlineUserItem(DWORD terminalId, DWORD groupId, const char* textAnsi);
    void SetUserOnline(DWORD userId, DWORD terminalId);
    void SetUserOffline(DWORD userId, DWORD terminalId);
    void SelectUserItem(DWORD terminalId);

    HTREEITEM FindGroupItem(DWORD groupId) const;
    HTREEITEM FindOnlineUserItem(DWORD terminalId) const;
    HTREEITEM FindOfflineUserItem(DWORD userId) const;
    HTREEITEM FindOnlineUserByUserID(DWORD userId) const;

    // Hides the base's: the indexes go with the items.
    BOOL DeleteAllItems();
    BOOL DestroyWindow() override;

    // The text of an online item: "name[a.b.c.d]", or "name[Local]" for the operator.
    std::string OnlineText(DWORD terminalId);

    void OnItemSelected(HTREEITEM item) override;
    void OnItemActivate(HTREEITEM item) override;
    bool PrepareMenu(HTREEITEM item, CMenu& menu, CMenu** sub) override;
    void OnMenuCommand(UINT id, HTREEITEM item) override;
    void DrawItemState(const RECT& rect, HTREEITEM item, CDC* pDC, bool selected) override;
    void SetItemTextColor(HTREEITEM item, CDC* pDC, bool selected) override;

private:
    bool IsGroup(HTREEITEM item) const;
    bool IsOnline(HTREEITEM item) const;
    bool IsOffline(HTREEITEM item) const;
    void RemoveOnline(DWORD terminalId);
    void RemoveOffline(DWORD userId);
    void ToggleOwnCamera(bool meetingSync);
    void CallOrHangUp(DWORD terminalId, int callType);

    std::map<DWORD, HTREEITEM> m_groups;
    std::map<DWORD, HTREEITEM> m_online;    // by TerminalID
    std::map<DWORD, HTREEITEM> m_offline;   // by UserID
    // The UserID of each online item as its record carried it when inserted, and the
    // online items of each UserID.
    std::map<DWORD, DWORD> m_onlineUser;
    std::map<DWORD, std::set<DWORD>> m_onlineByUser;
};
