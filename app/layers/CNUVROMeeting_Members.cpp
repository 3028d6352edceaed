// The meeting layer's member events: the attendee rotation's questions, opening a member's
// camera, the meeting tree's groups and members, the own member's view of the room, speaking
// marks, remote mute, removal from the room and channel requests.

#include <cstring>

#include "app/NuvroMessages.h"
#include "app/layers/CNUVROMeeting.h"
#include "app/wall/VideoLayoutManager.h"
#include "app/wall/VideoLayoutWindow.h"
#include "app/wall/VideoWallTypes.h"
#include "cms/CMSRelayRecords.h"
#include "libs/uxora/Language.h"
#include "media/channels/api/CAVManager.h"
#include "platform/window/CWnd.h"
#include "ui/navigation/CDialogMainTree.h"
#include "ui/trees/CMeetingUserTreeCtrl.h"

namespace {

bool IsRoomManagerRole(BYTE role) { return role == MEETING_USER_CONTROLLER || role == MEETING_USER_HOST; }

// Channel 7's key comes from a non-zero channel-0 key; the channel-0 key + 3.
constexpr DWORD kScreenKeyOffset = 3;

}  // namespace

CMeetingUserTreeCtrl* CNUVROMeeting::GetMeetingTree() {
    CDialogMainTree* pane = GetNavigationPane();
    return pane != nullptr ? pane->GetMeetingTree() : nullptr;
}

void CNUVROMeeting::RepaintMainWindow() {
    // Null while the object is being destroyed: the window half has gone already.
    if (CWnd* wnd = dynamic_cast<CWnd*>(this); wnd && wnd->GetSafeHwnd()) {
        wnd->Invalidate(FALSE);
    }
}

// ---- the attendee rotation ------------------------------------------------------------

int32_t CNUVROMeeting::GetRotationCapacity() {
    VideoLayoutManager* screen = GetScreen(GetFocusedScreen());
    return screen != nullptr ? screen->CountAvailable() : 0;
}

int32_t CNUVROMeeting::GetFreeWindow() {
    // -1 is the link's "none": the rotation stops opening on it.
    VideoLayoutManager* screen = GetScreen(GetFocusedScreen());
    return screen != nullptr ? screen->GetFreeIndex() : -1;
}

void CNUVROMeeting::CloseAttendeeVideos() {
    if (VideoLayoutManager* screen = GetScreen(GetFocusedScreen())) {
        screen->CloseAttendeeWindows();
    }
}

bool CNUVROMeeting::OpenMemberVideo(DWORD memberId, int32_t channel, int32_t screen, int32_t cell,
                                    int32_t preferFree, int32_t syncMeeting) {
    if (channel < 0 || channel >= MEETING_MEMBER_CHANNELS) {
        return false;
    }
    const BYTE prefer = preferFree != 0 ? 1 : 0;
    const BYTE sync = syncMeeting != 0 ? 1 : 0;
    if (IsOwnMember(memberId)) {
        return OpenLocalChannel(static_cast<DWORD>(channel), screen, cell, prefer, sync);
    }
    tag_MEETING_MEMBER_INFO* member = FindMember(memberId);
    if (member == nullptr) {
        return false;
    }
    tag_VTDU_INFO first{};
    first.ID = member->Relay.ID;
    static_assert(sizeof(first.Address) == sizeof(member->Relay.Address));
    memcpy(first.Address, member->Relay.Address, sizeof(first.Address));
    first.Port = member->Relay.Port;
    DWORD& key = member->Channels[channel].Key.dwStreamKey;
    if (channel == 7 && key == 0) {
        // The member's screen channel follows his camera 0; without that key there is none.
        const DWORD cameraKey = member->Channels[0].Key.dwStreamKey;
        if (cameraKey == 0) {
            return false;
        }
        key = cameraKey + kScreenKeyOffset;
    }
    tag_VTDU_INFO second = first;
    GetMeetingVtduInfo(&second);
    return OpenUserChannel(memberId, static_cast<DWORD>(channel), key, &first, &second, screen, cell, prefer, sync);
}

void CNUVROMeeting::OpenMemberVideo(DWORD memberId, DWORD camera, int screen, int cell, BYTE preferFree,
                                    BYTE syncMeeting) {
    OpenMemberVideo(memberId, static_cast<int32_t>(camera), static_cast<int32_t>(screen), static_cast<int32_t>(cell),
                    static_cast<int32_t>(preferFree), static_cast<int32_t>(syncMeeting));
}

// ---- the meeting tree's members -------------------------------------------------------

void CNUVROMeeting::OnMemberSpeakUpdated(BYTE, DWORD, DWORD, BYTE) { RedrawMeetingTree(); }

void CNUVROMeeting::OnMeetingGroup(DWORD groupId, DWORD parentId, const char* name) {
    if (CMeetingUserTreeCtrl* tree = GetMeetingTree()) {
        tree->AddGroupItem(groupId, parentId, name);
    }
}

void CNUVROMeeting::OnMeetingUser(DWORD, DWORD userId, DWORD groupId, const char* name) {
    if (CMeetingUserTreeCtrl* tree = GetMeetingTree()) {
        tree->AddMemberItem(userId, groupId, name);
    }
}

void CNUVROMeeting::OnMemberJoined(const tag_MEETING_MEMBER_INFO* member) {
    if (member == nullptr) {
        return;
    }
    if (CMeetingUserTreeCtrl* tree = GetMeetingTree()) {
        tree->SetMemberJoined(member->UserID, member->MemberID);
    }
    if (IsOwnMember(member->MemberID)) {
        ApplyOwnMemberView(*member);
    }
    SendRunningRegisterTo(member->MemberID);
    SendRunningVoteTo(member->MemberID);
}

void CNUVROMeeting::ApplyOwnMemberView(const tag_MEETING_MEMBER_INFO& own) {
    const bool manager = IsRoomManagerRole(own.UserType);
    if (IsInMeeting() && manager) {
        SetFocusedScreen(GetMeetingScreen());
    } else {
        // Outside the managers everything collapses onto screen 0.
        ShowScreens(false);
        SetMeetingScreen(0);
        SetFocusedScreen(0);
        SetShowInOneScreen(0);
    }
    // The tree and the command bar follow the role only inside the room: leaving gives both
    // back, so nothing may hide them outside it.
    if (IsInMeeting()) {
        ShowRoomControls(manager);
    }
}

void CNUVROMeeting::OnMemberLeft(DWORD memberId) {
    if (FindMember(memberId) == nullptr) {
        return;
    }
    for (DWORD camera = 0; camera < MEETING_MEMBER_CHANNELS; ++camera) {
        CloseUserChannel(memberId, camera, false);
    }
    if (CMeetingUserTreeCtrl* tree = GetMeetingTree()) {
        tree->SetMemberLeft(memberId);
    }
}

// ---- speaking, mute, removal, channel requests ----------------------------------------

void CNUVROMeeting::OnMemberSpeak(DWORD memberId, BYTE channel, BYTE on) {
    VideoLayoutWindow* cell = IsOwnMember(memberId) ? FindVideoWindow(VWK_LOCAL, 0, channel)
                                                    : FindVideoWindow(VWK_USER, memberId, channel);
    if (cell != nullptr) {
        cell->SetMute(on == 0);
    }
}

void CNUVROMeeting::OnMemberPermission(DWORD memberId, BYTE kind, BYTE on) {
    if (kind != REMOTE_MUTE || (memberId != 0 && !IsOwnMember(memberId))) {
        return;
    }
    if (CAVManager* av = GetAVManager()) {
        av->SetMeetingMute(on != 0 ? 1 : 0);
    }
    RepaintMainWindow();
}

void CNUVROMeeting::OnKicked(DWORD peer) {
    // Any member can send the command; only the server and the room's managers are obeyed.
    if (peer != 0 && !IsRoomManagerRole(static_cast<BYTE>(GetMeetingUserType(peer)))) {
        return;
    }
    if (GetMeetingLink() != nullptr) {
        const std::string text =
            FormatLanguageString("NUVRO", "you_quit_meeting_by_user", "s", GetMemberName(peer));
        ShowPopupMessage(POPUP_INFORMATION, GetLanguageString("NUVRO", "main_bottom_btn_meeting_manager"),
                         text.c_str(), RGB(50, 50, 50), 10, 0, 0, 0, 0, 0);
    }
    if (CWnd* wnd = dynamic_cast<CWnd*>(this); wnd && wnd->GetSafeHwnd()) {
        wnd->PostMessage(WM_MEETING_STATE, 2, static_cast<LPARAM>(peer));
    }
}

void CNUVROMeeting::OnChannelRequest(bool on, const tag_MEETING_CHANNEL_REQUEST* request) {
    if (request == nullptr) {
        return;
    }
    const DWORD channel = request->Channel;
    if (on) {
        AddChannelRequest(request);
        if (!IsLocalChannelOpen(channel)) {
            OpenLocalChannel(channel, FindScreenWithFreeCell(), 100, 1, 0);
        }
        return;
    }
    if (HasChannelRequest(request->Channel, request->Kind, request->RequesterID)) {
        RemoveChannelRequest(request->Channel, request->Kind, request->RequesterID);
        CloseLocalChannel(channel, false);
    }
}
