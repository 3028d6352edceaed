// The main window's part of the navigation pane: the pane's creation, place and end, and the
// directory slots that fill its user and device trees. The operations the pane and its trees
// call on the layers are CNavigationHost's (NavigationHost.cpp).

#include <cstdio>

#include "app/layers/CNUVRODlg.h"
#include "app/NuvroMessages.h"
#include "app/wall/VideoWallTypes.h"
#include "ui/dialogs/CDialogMessage.h"
#include "ui/navigation/CDialogMainTree.h"
#include "ui/trees/CNodeTreeCtrl.h"
#include "ui/trees/CUserTreeCtrl.h"
#include "ui/trees/TreeImages.h"

namespace {

// Device kind that the device tree never shows.
constexpr BYTE kHiddenDeviceKind = 18;

bool IsTreeChannelKind(BYTE kind) { return kind == 2 || kind == 11; }

}  // namespace

bool CNUVRODlg::CreateMainTreeDialog() {
    if (m_pMainTreeDlg) {
        return true;
    }
    // One image list for every tree, built before the first tree draws.
    BuildTreeImageList();
    auto pane = std::make_unique<CDialogMainTree>(&m_NavigationHost);
    if (!pane->Create(IDD_MAIN_TREE, this)) {
        return false;
    }
    m_pMainTreeDlg = std::move(pane);
    return true;
}

void CNUVRODlg::ClearMainTrees() {
    if (m_pMainTreeDlg) {
        m_pMainTreeDlg->m_UserTree.DeleteAllItems();
        m_pMainTreeDlg->m_NodeTree.DeleteAllItems();
    }
}

void CNUVRODlg::DestroyMainTreeDialog() {
    if (m_pMainTreeDlg) {
        m_pMainTreeDlg->DestroyWindow();
        m_pMainTreeDlg.reset();
    }
    FreeTreeImageList();
}

void CNUVRODlg::AddUser(const tag_CMS_USER_INFO* user, int32_t online) {
    CNUVRORecord::AddUser(user, online);
    if (m_pMainTreeDlg && user != nullptr) {
        m_pMainTreeDlg->m_UserTree.SetUserOnline(user->dwUserID, user->dwTerminalID);
    }
}

void CNUVRODlg::RemoveUser(DWORD terminalId) {
    // The user's record goes with the layer below: his tree item is moved first.
    if (m_pMainTreeDlg) {
        if (const tag_CMS_USER_ENTRY* user = FindUser(terminalId)) {
            m_pMainTreeDlg->m_UserTree.SetUserOffline(user->info.dwUserID, terminalId);
        }
    }
    // His camera cell closes here only: the meeting is not told.
    CNUVRORecord::CloseUserChannel(terminalId, 0, false);
    if (tag_CMS_USER_ENTRY* user = FindUser(terminalId)) {
        user->byInCall = 0;
    }
    CNUVRORecord::RemoveUser(terminalId);
    HangUpCall(false, false);
    // A call from him (context: type, peer, type, 0) or his meeting invitation (context:
    // peer, invite type) can no longer be answered.
    if (CDialogMessage* popup = GetPopup()) {
        const bool hisCall = popup->m_nKind == POPUP_CALL_IN && popup->m_dwContext[1] == terminalId;
        const bool hisInvite =
            popup->m_nKind == POPUP_MEETING_INVITE && popup->m_dwContext[0] == terminalId;
        if (hisCall || hisInvite) {
            ClosePopupMessage();
        }
    }
}

void CNUVRODlg::SetDeviceOnline(DWORD deviceId) {
    CNUVRORecord::SetDeviceOnline(deviceId);
    if (m_pMainTreeDlg) {
        m_pMainTreeDlg->m_NodeTree.UpdateStatus(deviceId);
    }
}

void CNUVRODlg::SetDeviceOffline(DWORD deviceId) {
    CNUVRORecord::SetDeviceOffline(deviceId);
    if (m_pMainTreeDlg) {
        m_pMainTreeDlg->m_NodeTree.UpdateStatus(deviceId);
    }
}

void CNUVRODlg::AddDepartment(DWORD id, DWORD parentId, const char* name, DWORD count1,
                              DWORD count2) {
    CNUVRORecord::AddDepartment(id, parentId, name, count1, count2);
    if (!m_pMainTreeDlg) {
        return;
    }
    char text[200];
    if (count1 != 0 || count2 != 0) {
        snprintf(text, sizeof(text), "%s(%d,%d)", name != nullptr ? name : "",
                 static_cast<int>(count1), static_cast<int>(count2));
    } else {
        snprintf(text, sizeof(text), "%s", name != nullptr ? name : "");
    }
    m_pMainTreeDlg->m_NodeTree.AddAreaItem(id, parentId, text);
}

void CNUVRODlg::AddDevice(DWORD vtduId, DWORD id, DWORD departmentId, BYTE value1, BYTE kind,
                          DWORD value2, double d1, double d2, DWORD value3, BYTE value4,
                          const char* name, BYTE online) {
    CNUVRORecord::AddDevice(vtduId, id, departmentId, value1, kind, value2, d1, d2, value3,
                            value4, name, online);
    if (m_pMainTreeDlg && kind != kHiddenDeviceKind) {
        m_pMainTreeDlg->m_NodeTree.AddDeviceItem(id, departmentId, name);
    }
}

void CNUVRODlg::AddChannel(DWORD id, DWORD deviceId, DWORD channelNo, BYTE kind, BYTE type,
                           DWORD value1, double d1, double d2, DWORD value2, BYTE value3,
                           const char* name) {
    CNUVRORecord::AddChannel(id, deviceId, channelNo, kind, type, value1, d1, d2, value2, value3,
                             name);
    if (m_pMainTreeDlg && IsTreeChannelKind(kind)) {
        m_pMainTreeDlg->m_NodeTree.AddChannelItem(type, id, deviceId, channelNo, name);
    }
}

void CNUVRODlg::AddUserGroup(DWORD id, DWORD parentId, const char* name, DWORD count) {
    CNUVRORecord::AddUserGroup(id, parentId, name, count);
    if (!m_pMainTreeDlg) {
        return;
    }
    char text[200];
    if (count != 0) {
        snprintf(text, sizeof(text), "%s(%d)", name != nullptr ? name : "", static_cast<int>(count));
    } else {
        snprintf(text, sizeof(text), "%s", name != nullptr ? name : "");
    }
    m_pMainTreeDlg->m_UserTree.AddGroupItem(id, parentId, text);
}

void CNUVRODlg::AddServerInfo(const tag_CMS_SERVER_INFO* server) {
    // The device tree shows no server nodes: only the map below keeps the record.
    CNUVRORecord::AddServerInfo(server);
}

void CNUVRODlg::AddUserInfo(tag_CMS_USER_INFO* user) {
    CNUVRORecord::AddUserInfo(user);
    // A user whose terminal is online already (the own user, whose record the layer below
    // has just put online, or one whose online notice came before the list) keeps only his
    // online item.
    if (m_pMainTreeDlg && user != nullptr &&
        m_pMainTreeDlg->m_UserTree.FindOnlineUserByUserID(user->dwUserID) == nullptr) {
        m_pMainTreeDlg->m_UserTree.AddOfflineUserItem(user->dwUserID, user->dwGroupID,
                                                      user->szName);
    }
}

void CNUVRODlg::OnUserListEnd(const BYTE* data, int32_t len) {
    CNUVRORecord::OnUserListEnd(data, len);
    if (m_pMainTreeDlg) {
        m_pMainTreeDlg->m_UserTree.SetUserOnline(GetUserID(), GetOwnTerminalID());
    }
}

void CNUVRODlg::AddDeviceLink(DWORD parentId, DWORD deviceId) {
    CNUVRORecord::AddDeviceLink(parentId, deviceId);
    if (m_pMainTreeDlg) {
        m_pMainTreeDlg->m_NodeTree.AddRelayGroupItem(deviceId, parentId);
    }
}

void CNUVRODlg::UpdateDeviceTreeStatus(DWORD id) {
    if (m_pMainTreeDlg) {
        m_pMainTreeDlg->m_NodeTree.UpdateStatus(id);
    }
}
