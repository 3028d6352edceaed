/*
 * Drives the terminal's part in a meeting: link events, hotkeys, timer ticks and pop-up answers
 * come in here and turn into room actions. OnMeetingLinkState sorts the link's messages into login
 * results, state changes and removal from the room; state changes go on to OnMeetingState, which
 * sets up the view and recording on entry. The rejoin flag and tick are shared by these paths: a
 * state change restamps the tick, while removal or a leaving answer to a pop-up clears the flag
 * before LeaveMeeting runs. Manager rights come from the own member's role in the current room.
 */
#include "app/layers/CNUVROMeeting.h"

#include <cstdio>

#include "app/NuvroMessages.h"
#include "app/layers/CNUVRODlg.h"
#include "cms/CMSTypes.h"
#include "cms/CMeetingCommands.h"
#include "framework/window/core/HotkeyManager.h"
#include "libs/uxora/Language.h"
#include "libs/uxora/ini/UxoraIni.h"
#include "platform/Tick.h"
#include "ui/dialogs/CDialogAudioManager.h"
#include "ui/dialogs/CDialogMeetingRegister.h"
#include "ui/dialogs/CDialogMeetingRegisterManager.h"
#include "ui/dialogs/CDialogMeetingVoteSend.h"
#include "ui/dialogs/CDialogMeetingVoteRecv.h"
#include "ui/trees/CMeetingUserTreeCtrl.h"
#include "ui/dialogs/CDialogMeetingList.h"
#include "ui/dialogs/CDialogMessage.h"
#include "ui/navigation/CDialogMainTree.h"
#include "ui/settings/GeneralSettings.h"

namespace {

constexpr const char* kIni = "data\\nuvro.ini";
constexpr COLORREF kGrey = 0x323232;
// COLORREF keeps red in the lowest byte, so 0xFF is pure red.
constexpr COLORREF kRed = 0xFF;

const char* Text(const char* key) { return GetLanguageString("NUVRO", key); }

bool IsManagerRoleValue(int32_t role) { return role == MEETING_USER_CONTROLLER || role == MEETING_USER_HOST; }

// The room-login error texts by result code; 109 (the terminal stopped the link) has none.
const char* LoginErrorKey(int code) {
    static const struct {
        int code;
        const char* key;
    } kRows[] = {
        {1, "login_event_has_user"},        {2, "login_event_no_user"},
        {3, "login_event_db_error"},        {4, "login_event_password_invalid"},
        {5, "login_event_max_user"},        {12, "login_event_no_room"},
        {13, "login_event_no_popedom"},     {14, "login_event_data_invalid"},
        {15, "login_event_product_diff"},   {16, "login_event_error"},
        {18, "login_event_server_offline"}, {19, "login_event_loging_on_other"},
        {20, "login_event_login_time_out"}, {21, "login_event_user_type_error"},
        {22, "login_event_account_pending"}, {23, "login_event_account_disable"},
    };
    for (const auto& row : kRows) {
        if (row.code == code) {
            return row.key;
        }
    }
    // Success (0) and unlisted codes also end here, so the caller must tell them apart itself.
    return nullptr;
}

std::string DottedIp(DWORD ip) {
    char buf[16];
    snprintf(buf, sizeof(buf), "%u.%u.%u.%u", (ip >> 24) & 0xFF, (ip >> 16) & 0xFF, (ip >> 8) & 0xFF, ip & 0xFF);
    return buf;
}

}  // namespace

CNUVROMeeting::CNUVROMeeting() = default;

CNUVROMeeting::~CNUVROMeeting() = default;

DWORD CNUVROMeeting::Now() const { return m_LayerTiming.now ? m_LayerTiming.now() : GetTickCount(); }

bool CNUVROMeeting::CheckMeetingRight(bool tell) {
    if (!IsInMeeting() || IsManagerRoleValue(GetMeetingUserType(GetOwnMemberId()))) {
        return true;
    }
    if (tell) {
        ShowPopupMessage(POPUP_INFORMATION, Text("main_bottom_btn_meeting_manager"), Text("no_right_operation"),
                         kGrey, 10, 0, 0, 0, 0, 0);
    }
    return false;
}

bool CNUVROMeeting::IsMeetingManagerUser(DWORD memberId) {
    // Member 0 is replaced by the own id before the role lookup; outside a meeting the answer is
    // false, unlike CheckMeetingRight, which lets the operator through there.
    return IsInMeeting() && IsManagerRoleValue(GetMeetingUserType(memberId != 0 ? memberId : GetOwnMemberId()));
}

bool CNUVROMeeting::IsMemberVideoRotationOn() const {
    const CMeetingSessionTCP* link = GetMeetingLink();
    return link != nullptr && link->IsMemberVideoRotationOn();
}

void CNUVROMeeting::OnMeetingData() { ProcessMeetingPackets(); }

void CNUVROMeeting::OnMeetingLinkState(WPARAM kind, LPARAM value) {
    switch (kind) {
    case 0: {
        const int code = static_cast<int>(value);
        std::string text;
        if (const char* key = LoginErrorKey(code)) {
            text = Text(key);
        } else if (code != 0 && code != 109) {
            char buf[48];
            snprintf(buf, sizeof(buf), "Login room is error=%d", code);
            text = buf;
        }
        // The text stays empty for codes 0 and 109, so neither raises a pop-up; an unlisted code
        // such as 6 shows its number instead.
        if (!text.empty()) {
            ShowPopupMessage(POPUP_NOTICE, Text("room_type_meeting"), text.c_str(), kRed, 10, 20, 1, 0, 0, 0);
        }
        break;
    }
    case 1:
        OnMeetingState(static_cast<int32_t>(value));
        break;
    case 2:
        // This terminal was removed from the room: no rejoin.
        m_bRejoinFlag = 0;
        LeaveMeeting();
        break;
    default:
        break;
    }
}

void CNUVROMeeting::OnMeetingState(int32_t state) {
    CNUVROMonitor::OnMeetingState(state);
    // Only a controller or host asks for the user list, and only once the state is in-room.
    if (state == MEETING_STATE_IN_ROOM && IsMeetingManagerUser(0)) {
        SendMeetingPacket(0, CMS_MSG_MEETING_USERS, nullptr, 0);
    }
    if (CDialogMainTree* pane = GetNavigationPane()) {
        pane->OnMeetingStateChanged();
    }
    // Any state change ends the running recording, so entering a room starts a fresh one further
    // down, after the layout and own view are applied.
    StopRecord();
    if (state == MEETING_STATE_IN_ROOM) {
        if (const tag_MEETING_LOGIN_REPLY* reply = GetMeetingLoginReply()) {
            ApplyRoomLayout(reply->Layout);
        }
        // The own record the link built at login gives the view before the room's lists.
        if (const tag_MEETING_MEMBER_INFO* own = FindMember(0)) {
            ApplyOwnMemberView(*own);
        }
        if (ReadMeetingYYJL()) {
            SetVoiceSwitching(true);
        }
        CloseMeetingListDialog();
        ClosePopupMessage();
        if (ReadAutoMeetingRecord()) {
            StartRecord();
        }
    } else if (state == MEETING_STATE_LOGGING_IN) {
        const tag_MEETING_ROOM_INFO& room = m_JoinedRoom;
        const char* typeKey = MeetingRoomTypeText(room.RoomType);
        // strnlen stops at the field's size, so a room name that fills the array without a
        // terminator is not read past its end.
        const std::string name(room.RoomName, strnlen(room.RoomName, sizeof(room.RoomName)));
        const std::string text = FormatLanguageString("NUVRO", "login_room_message", "sssd", name.c_str(),
                                                      DottedIp(room.ServerIP[0]).c_str(),
                                                      DottedIp(room.ServerIP[1]).c_str(), room.Port);
        ShowPopupMessage(POPUP_NOTICE, Text(typeKey), text.c_str(), kGrey, 15, 20, 1, room.RoomID, 0, 0);
    }
    // Restamped on every state change, so the rejoin delay counts from the latest one, not from
    // the first.
    m_dwRejoinTick = Now();
}

void CNUVROMeeting::OnRejoinTick() { AutoRejoinStep(); }

void CNUVROMeeting::OnRotationTick() {
    if (CMeetingSessionTCP* link = GetMeetingLink()) {
        link->RotateMemberVideo();
    }
}

bool CNUVROMeeting::StartMemberVideoRotation(int32_t ms) {
    CMeetingSessionTCP* link = GetMeetingLink();
    // The timer belongs to the window, so the cast must find one; without a window or a link
    // nothing is started and the caller gets false.
    CWnd* main = dynamic_cast<CWnd*>(this);
    if (link == nullptr || main == nullptr) {
        return false;
    }
    // The timer beats once a second whatever `ms` is; `ms` itself goes to the link.
    main->SetTimer(MAIN_TIMER_ROTATION, 1000);
    link->StartMemberVideoRotation(ms);
    return true;
}

// The two halves are independent, so the timer is killed even when the link is already gone.
void CNUVROMeeting::StopMemberVideoRotation() {
    if (CWnd* main = dynamic_cast<CWnd*>(this)) {
        main->KillTimer(MAIN_TIMER_ROTATION);
    }
    if (CMeetingSessionTCP* link = GetMeetingLink()) {
        link->StopMemberVideoRotation();
    }
}

void CNUVROMeeting::ToggleMeetingFullScreen() {
    if (!IsMeetingManagerUser(0)) {
        return;
    }
    if (const tag_MEETING_STATE* state = GetMeetingStateBlock()) {
        // The new value is the opposite of the room's state block, not of a local flag: 0 asks for
        // 1, anything else asks for 0.
        SetFullScreen(state->FullScreen != 0 ? 0 : 1);
    }
}

void CNUVROMeeting::OnRegisterHotkey() {
    if (!IsInMeeting()) {
        return;
    }
    // The manager dialog is looked up first, so with both dialogs open the key acts on the manager
    // and signs nothing.
    if (CDialogMeetingRegisterManager* manager = GetRegisterManagerDialog()) {
        // A running roll-call stops; with none running the manager closes.
        if (manager->IsStarted() && !manager->IsStopped()) {
            manager->StopRegister();
        } else {
            CloseMeetingDialog(MEETING_DLG_REGISTER_MANAGER);
        }
    } else if (CDialogMeetingRegister* dialog = GetRegisterDialog()) {
        // R signs the open roll-call (nothing once it is over).
        dialog->SendRegister();
    } else {
        ShowRegisterManagerDialog();
    }
}

void CNUVROMeeting::OnVoteHotkey(UINT key) {
    if (!IsInMeeting()) {
        return;
    }
    if (key == 'E') {
        if (CDialogMeetingVoteSend* send = GetVoteSendDialog()) {
            // A running vote stops; else the dialog closes.
            if (send->IsStarted() && !send->IsStopped()) {
                send->StopVote();
            } else {
                CloseMeetingDialog(MEETING_DLG_VOTE_SEND);
            }
        } else if (CDialogMeetingVoteRecv* recv = GetVoteRecvDialog()) {
            // While the received vote is still running, E does nothing: the dialog stays open for
            // an answer.
            if (recv->IsVoteOver()) {
                CloseMeetingDialog(MEETING_DLG_VOTE_RECV);
            }
        } else {
            ShowVoteSendDialog();
        }
    }
    if (key == 'A' || key == 'B' || key == 'D') {
        if (CDialogMeetingVoteRecv* recv = GetVoteRecvDialog(); recv != nullptr && !recv->IsVoteOver()) {
            recv->OnVoteKey(key);
        }
    }
}

void CNUVROMeeting::OnMeetingTreeHotkey(UINT key) {
    // O, U and H act on the meeting tree's selected member or camera, in a meeting only.
    if (!IsInMeeting()) {
        return;
    }
    if (CMeetingUserTreeCtrl* tree = GetMeetingTree()) {
        tree->OnShortcutKey(key);
    }
}

void CNUVROMeeting::StopAutoRejoin() { m_bRejoinFlag = 0; }

void CNUVROMeeting::OnPopupMessageResult(int result) {
    const CDialogMessage* popup = m_pPopup.get();
    if (popup == nullptr) {
        return;
    }
    const int kind = popup->m_nKind;
    const DWORD context1 = popup->m_dwContext[0];
    if (kind == POPUP_MEETING_INVITE) {
        // The answer counts only for the invitation still pending: with serial 7 pending, a pop-up
        // of serial 6 is ignored and the pending one is kept. Serial 0 means none is waiting.
        if (m_Invite.serial == 0 || m_Invite.serial != popup->m_wSerial || m_Invite.peer != context1) {
            return;
        }
        const DWORD peer = m_Invite.peer;
        if (result == 1) {
            AcceptMeetingInvite(peer);
        } else if (result == 0) {
            ReplyMeetingInvite(peer, MEETING_INVITE_REJECT);
        }
        // Cleared only after the accept or reject, because the invitation's room is held here
        // until then. A result other than 0 or 1 also clears it, but sends no answer.
        m_Invite = PendingInvite{};
    } else if (kind == POPUP_NOTICE && context1 == 1) {
        StopAutoRejoin();
        LeaveMeeting();
    } else if (kind == POPUP_CONFIRM && context1 == 1 && result == 1) {
        CloseMeetingListDialog();
        StopAutoRejoin();
        LeaveMeeting();
    }
}

