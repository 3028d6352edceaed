/*
 * Keeps two tree controls in step with the session directory and turns host calls into recorded
 * text. The directory overrides run the CCMSSessionMgr layer first and change the tree afterwards,
 * except for user removal, which needs the directory entry while it still exists. A null tree
 * pointer leaves the session layer's work untouched. The window at the end connects the chain's
 * notices to this code by draining received frames and applying state changes.
 */
#include "ui/trees/TreeTestHost.h"

#include <cstdio>

#include "ui/trees/CNodeTreeCtrl.h"
#include "ui/trees/CUserTreeCtrl.h"

void TreeTestChain::AddUser(const tag_CMS_USER_INFO* user, int32_t online) {
    CCMSSessionMgr::AddUser(user, online);
    if (userTree != nullptr && user != nullptr) {
        userTree->SetUserOnline(user->dwUserID, user->dwTerminalID);
    }
}

void TreeTestChain::RemoveUser(DWORD terminalId) {
    if (userTree != nullptr) {
        // The tree wants the user id but only the terminal id is passed in, so the entry is looked
        // up before the base call removes it. An unknown terminal leaves the tree alone, and the
        // base still runs.
        if (const tag_CMS_USER_ENTRY* user = FindUser(terminalId)) {
            userTree->SetUserOffline(user->info.dwUserID, terminalId);
        }
    }
    CCMSSessionMgr::RemoveUser(terminalId);
}

void TreeTestChain::SetDeviceOnline(DWORD deviceId) {
    CCMSSessionMgr::SetDeviceOnline(deviceId);
    if (nodeTree != nullptr) {
        // UpdateStatus gets the id but not the new state, so the session has to be changed first.
        nodeTree->UpdateStatus(deviceId);
    }
}

void TreeTestChain::SetDeviceOffline(DWORD deviceId) {
    CCMSSessionMgr::SetDeviceOffline(deviceId);
    if (nodeTree != nullptr) {
        nodeTree->UpdateStatus(deviceId);
    }
}

void TreeTestChain::AddDepartment(DWORD id, DWORD parentId, const char* name, DWORD count1,
                                  DWORD count2) {
    CCMSSessionMgr::AddDepartment(id, parentId, name, count1, count2);
    if (nodeTree != nullptr) {
        char text[200];
        // Counts 3 and 10 for "Area" give "Area(3,10)", 0 and 5 give "Area(0,5)", and two zeros
        // give plain "Area". Longer text is cut to 199 bytes plus the terminator.
        if (count1 != 0 || count2 != 0) {
            snprintf(text, sizeof(text), "%s(%d,%d)", name, static_cast<int>(count1),
                     static_cast<int>(count2));
        } else {
            snprintf(text, sizeof(text), "%s", name);
        }
        nodeTree->AddAreaItem(id, parentId, text);
    }
}

void TreeTestChain::AddDevice(DWORD vtduId, DWORD id, DWORD departmentId, BYTE value1,
                              BYTE kind, DWORD value2, double d1, double d2, DWORD value3,
                              BYTE value4, const char* name, BYTE online) {
    CCMSSessionMgr::AddDevice(vtduId, id, departmentId, value1, kind, value2, d1, d2, value3,
                              value4, name, online);
    // Kind 18 gets no row in the tree, though the session layer has been told of it.
    if (nodeTree != nullptr && kind != 18) {
        nodeTree->AddDeviceItem(id, departmentId, name);
    }
}

void TreeTestChain::AddChannel(DWORD id, DWORD deviceId, DWORD channelNo, BYTE kind, BYTE type,
                               DWORD value1, double d1, double d2, DWORD value2, BYTE value3,
                               const char* name) {
    CCMSSessionMgr::AddChannel(id, deviceId, channelNo, kind, type, value1, d1, d2, value2,
                               value3, name);
    // Only kinds 2 and 11 become rows. The row is given the type, not the kind.
    if (nodeTree != nullptr && (kind == 2 || kind == 11)) {
        nodeTree->AddChannelItem(type, id, deviceId, channelNo, name);
    }
}

void TreeTestChain::AddUserGroup(DWORD id, DWORD parentId, const char* name, DWORD count) {
    CCMSSessionMgr::AddUserGroup(id, parentId, name, count);
    if (userTree != nullptr) {
        char text[200];
        if (count != 0) {
            snprintf(text, sizeof(text), "%s(%d)", name, static_cast<int>(count));
        } else {
            snprintf(text, sizeof(text), "%s", name);
        }
        userTree->AddGroupItem(id, parentId, text);
    }
}

void TreeTestChain::AddUserInfo(tag_CMS_USER_INFO* user) {
    CCMSSessionMgr::AddUserInfo(user);
    if (userTree != nullptr && user != nullptr) {
        // Listed users enter as offline rows. AddUser, or OnUserListEnd for the own user, calls
        // SetUserOnline later.
        userTree->AddOfflineUserItem(user->dwUserID, user->dwGroupID, user->szName);
    }
}

void TreeTestChain::OnUserListEnd(const BYTE* data, int32_t len) {
    CCMSSessionMgr::OnUserListEnd(data, len);
    if (userTree != nullptr) {
        userTree->SetUserOnline(GetUserID(), GetOwnTerminalID());
    }
}

void TreeTestChain::AddDeviceLink(DWORD parentId, DWORD deviceId) {
    CCMSSessionMgr::AddDeviceLink(parentId, deviceId);
    if (nodeTree != nullptr) {
        // The tree takes the device id first and the parent second, the reverse of this method's
        // own order.
        nodeTree->AddRelayGroupItem(deviceId, parentId);
    }
}

void RecordingNavHost::Log(const char* op, std::initializer_list<long> args) {
    std::string line = op;
    for (long a : args) {
        // Flags and bytes arrive as numbers, so channel 7 closed with sync true reads
        // "CloseDeviceChannel 7 1".
        line += " " + std::to_string(a);
    }
    calls.push_back(line);
}

std::vector<std::string> RecordingNavHost::Take() {
    std::vector<std::string> out;
    // Swapping with an empty vector hands over the lines and clears the record in one step.
    out.swap(calls);
    return out;
}

void RecordingNavHost::OpenDeviceChannel(DWORD ch, DWORD stream, int screen, int cell, BYTE a,
                                         BYTE b, BYTE c) {
    Log("OpenDeviceChannel", {static_cast<long>(ch), static_cast<long>(stream), screen, cell, a, b, c});
    // The channel counts as open at once, without waiting for an answer to the request below.
    channelOpen.insert(ch);
    if (m_chain != nullptr) {
        m_chain->RequestOpenChannel(ch, static_cast<BYTE>(stream), c);
    }
}

void RecordingNavHost::CloseDeviceChannel(DWORD ch, bool sync) {
    Log("CloseDeviceChannel", {static_cast<long>(ch), sync});
    channelOpen.erase(ch);
}

void RecordingNavHost::CallUser(DWORD tid, int type) {
    Log("CallUser", {static_cast<long>(tid), type});
    if (m_chain != nullptr) {
        m_chain->SendCallRequest(static_cast<BYTE>(type), tid);
    }
}

ChainWindow::ChainWindow(TreeTestChain& chain) : m_chain(chain) {
    Create("tree test host", WS_POPUP, RECT{0, 0, 10, 10}, nullptr);
    // The manager is a member of this window, so the global is valid only while the window lives.
    g_pHotkeyManager = &manager;
    manager.SetMainWnd(GetSafeHwnd());
    m_chain.SetNotifyWindow(GetSafeHwnd(), WM_CMS_STATE, WM_CMS_DATA);
}

ChainWindow::~ChainWindow() {
    // The chain was given this window's handle, so it is shut down before the handle is destroyed.
    m_chain.Uninit();
    g_pHotkeyManager = nullptr;
    DestroyWindow();
}

LRESULT ChainWindow::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_CMS_DATA:
        m_chain.DrainReceivedFrames();
        return 0;
    case WM_CMS_STATE:
        // Other notices are swallowed, because their lParam is not taken as a state.
        if (wParam == CMS_NOTIFY_STATE) {
            m_chain.SetState(static_cast<int32_t>(lParam));
        }
        return 0;
    case WM_HOTKEY:
        return manager.OnHotKey(static_cast<UINT>(wParam), static_cast<UINT>(lParam));
    default:
        return CWnd::WindowProc(msg, wParam, lParam);
    }
}
