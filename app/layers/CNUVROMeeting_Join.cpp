// The meeting layer's joins: from the meeting list, from an invitation, and the list's rooms.
#include "app/layers/CNUVROMeeting.h"

#include <cstring>

#include "app/NuvroMessages.h"
#include "libs/uxora/Language.h"
#include "platform/ByteOrder.h"
#include "platform/CodePage.h"
#include "ui/dialogs/CDialogInputPassword.h"
#include "ui/dialogs/CDialogMeetingList.h"
#include "ui/dialogs/CDialogMessage.h"

namespace {

// COLORREF keeps red in the lowest byte, so 0x323232 is RGB(50, 50, 50) and 0xFF is pure red.
constexpr COLORREF kGrey = 0x323232;
constexpr COLORREF kRed = 0xFF;
// An invitation: u8 invite type, then the 200-byte room.
constexpr int32_t kInviteSize = 1 + static_cast<int32_t>(sizeof(tag_MEETING_ROOM_INFO));

const char* Text(const char* key) { return GetLanguageString("NUVRO", key); }

// A UTF-8 text field converted to ANSI in place, within the field and terminated.
void FieldFromUtf8(char* field, size_t size) {
    // Conversion goes through a second buffer because source and target are the same field. It is
    // zero-filled and one byte is held back, so a shorter result leaves no remains of the old text
    // and a full one still ends in a zero.
    std::vector<char> out(size, 0);
    Utf8ToAnsiBytes(field, strnlen(field, size), out.data(), size - 1);
    memcpy(field, out.data(), size);
    field[size - 1] = 0;
}

// Run once on each room as it arrives from the network; text that is already ANSI must not pass
// through here again.
void RoomTextsFromUtf8(tag_MEETING_ROOM_INFO* room) {
    FieldFromUtf8(room->RoomName, sizeof(room->RoomName));
    FieldFromUtf8(room->McuName, sizeof(room->McuName));
    FieldFromUtf8(room->HostName, sizeof(room->HostName));
}

}  // namespace

// Joins the room in m_JoinedRoom, which callers must set first; only password and port come as
// arguments. The rejoin tick and flag are set even when the join fails, so AutoRejoinStep keeps
// trying after its wait. With writeFile the room is stored whatever the outcome.
bool CNUVROMeeting::JoinRoom(const std::string& password, WORD port, bool writeFile) {
    CWnd* main = dynamic_cast<CWnd*>(this);
    const tag_MEETING_ROOM_INFO room = m_JoinedRoom;
    const bool joined = main != nullptr &&
                        JoinMeeting(main->GetSafeHwnd(), WM_MEETING_STATE, WM_MEETING_DATA, room.RoomID,
                                    password.c_str(), room.ServerIP, port);
    if (writeFile) {
        WriteLastMeeting(room, password, port);
    }
    m_dwRejoinTick = Now();
    m_bRejoinFlag = 1;
    return joined;
}

// The call check comes before the list check, so the user is told about the call even when no list
// is open.
void CNUVROMeeting::JoinSelectedMeeting() {
    if (IsInCall()) {
        ShowPopupMessage(POPUP_INFORMATION, Text("main_bottom_btn_meeting_manager"),
                         Text("no_join_meeting_when_talking"), kGrey, 10, 20, 0, 0, 0, 0);
        return;
    }
    if (!m_pMeetingListDlg) {
        return;
    }
    if (IsInMeeting()) {
        ShowPopupMessage(POPUP_INFORMATION, Text("room_type_meeting"), Text("you_in_room_message"), kRed, 60, 20,
                         0, 0, 0, 0);
        return;
    }
    m_JoinedRoom = m_pMeetingListDlg->m_SelectedRoom;
    JoinRoom(m_pMeetingListDlg->m_strPassword, m_JoinedRoom.Port, true);
}

// The output is written only on OK; after a cancel the caller's string is untouched.
bool CNUVROMeeting::AskRoomPassword(std::string* password) {
    CDialogInputPassword prompt(dynamic_cast<CWnd*>(this));
    prompt.m_bShortText = 1;
    prompt.m_bMasked = 1;
    if (prompt.DoModal() != IDOK) {
        return false;
    }
    *password = prompt.m_strText;
    return true;
}

void CNUVROMeeting::AcceptMeetingInvite(DWORD peer) {
    // The invited room becomes the joined room only now.
    const tag_MEETING_ROOM_INFO room = m_Invite.room;
    // The inviter gets the acceptance before the password is asked, so he does not wait for the
    // prompt.
    ReplyMeetingInvite(peer, MEETING_INVITE_ACCEPT);
    std::string password;
    if (room.HasPassword != 0) {
        const HWND self = dynamic_cast<CWnd*>(this)->GetSafeHwnd();
        // Cancelling does not give up the join: it goes on with an empty password.
        if (!AskRoomPassword(&password)) {
            password.clear();
        }
        // The prompt ran a nested loop: the window may be going, or the terminal may have
        // joined a room or a call meanwhile.
        if (self == 0 || CWnd::FromHandle(self) == nullptr || IsInMeeting() || IsInCall()) {
            return;
        }
    }
    m_JoinedRoom = room;
    JoinRoom(password, room.Port, true);
}

void CNUVROMeeting::OnMeetingInvite(DWORD peer, const BYTE* data, int32_t len) {
    if (data == nullptr || len != kInviteSize) {
        return;
    }
    // A terminal that is both in a meeting and in a call answers with the meeting code, as this
    // test comes first.
    if (IsInMeeting()) {
        ReplyMeetingInvite(peer, MEETING_INVITE_IN_MEETING);
        return;
    }
    if (GetCallPeer() != 0) {
        ReplyMeetingInvite(peer, MEETING_INVITE_IN_CALL);
        return;
    }
    PendingInvite invite;
    invite.peer = peer;
    invite.type = data[0];
    memcpy(&invite.room, data + 1, sizeof(invite.room));
    RoomTextsFromUtf8(&invite.room);
    // Stored before the auto-answer branch because AcceptMeetingInvite reads the room from
    // m_Invite. It takes its own copy, so clearing the member afterwards is harmless.
    m_Invite = invite;
    if (HasAutoAnswerRight(peer)) {
        AcceptMeetingInvite(peer);
        m_Invite = PendingInvite{};
        return;
    }
    const char* inviter = GetUserName(peer);
    const std::string text = FormatLanguageString("NUVRO", "invite_user_join_room_message", "ss",
                                                  inviter != nullptr ? inviter : "", invite.room.RoomName);
    ShowPopupMessage(POPUP_MEETING_INVITE, Text("invite_joing_meeting"), text.c_str(), kRed, 60, 20, peer,
                     invite.type, 0, 0);
    // The invitation is kept only if its popup is really the one showing, and is tied to it by
    // serial. If another popup or none is there, nobody could answer it and it is dropped.
    if (m_pPopup && m_pPopup->m_nKind == POPUP_MEETING_INVITE) {
        m_Invite.serial = m_pPopup->m_wSerial;
    } else {
        m_Invite = PendingInvite{};
    }
}

void CNUVROMeeting::OnMeetingInviteReply(DWORD peer, const BYTE* data, int32_t len) {
    if (data == nullptr || len != 1) {
        return;
    }
    static const char* const kKeys[] = {"user_accept_join_room_message", "user_reject_join_room_message",
                                        "user_already_join_room_message", "user_already_calling_message"};
    const BYTE code = data[0];
    // The code indexes kKeys, so 4 and above have no text and are ignored. Code 3, the peer being
    // in a call, takes its text from another language section.
    if (code >= 4) {
        return;
    }
    const char* section = code == 3 ? "VMControl" : "NUVRO";
    const char* name = GetUserName(peer);
    const std::string text = FormatLanguageString(section, kKeys[code], "s", name != nullptr ? name : "");
    ShowPopupMessage(POPUP_INFORMATION, Text("invite_joing_meeting"), text.c_str(), kRed, 15, 0, 0, 0, 0, 0);
}

void CNUVROMeeting::OnMeetingList(const BYTE* data, int32_t len) {
    // The dispatcher hands every answer over in the 200-byte room form with n lowered to the
    // whole records it holds.
    if (data == nullptr || len < 9 || !m_pMeetingListDlg) {
        return;
    }
    // The answer starts with the request id; one meant for a list dialog since closed must not
    // fill the present one.
    if (GetU32LE(data) != m_pMeetingListDlg->GetRequestId()) {
        return;
    }
    const uint64_t n = GetU32LE(data + 4);
    const uint64_t size = sizeof(tag_MEETING_ROOM_INFO);
    // Rooms start at byte 8, and both the count and the length limit the loop. With n = 3 but len
    // = 408, the second room ends at 8 + 2 * 200 = 408 and is read, while the third would end at
    // 608 and is not. The 64-bit arithmetic keeps a huge count from wrapping.
    for (uint64_t i = 0; i < n && 8 + (i + 1) * size <= static_cast<uint64_t>(len); ++i) {
        tag_MEETING_ROOM_INFO room;
        memcpy(&room, data + 8 + i * size, sizeof(room));
        RoomTextsFromUtf8(&room);
        PreferServerIP(room.ServerIP);
        m_pMeetingListDlg->AddMeeting(&room);
    }
}
