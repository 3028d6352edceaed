// The meeting layer's dialogs: the table of shows and closes, and the member removal.
#include "app/layers/CNUVROMeeting.h"

#include "app/NuvroMessages.h"
#include "app/layers/ChildDialog.h"
#include "cms/CMSCommands.h"
#include "framework/window/core/HotkeyManager.h"
#include "libs/uxora/Language.h"
#include "platform/ByteOrder.h"
#include "platform/Tick.h"
#include "ui/dialogs/CDialogAudioManager.h"
#include "ui/dialogs/CDialogH323Manager.h"
#include "ui/dialogs/CDialogMeetingList.h"
#include "ui/dialogs/CDialogMeetingManager.h"
#include "ui/dialogs/CDialogMeetingRegister.h"
#include "ui/dialogs/CDialogMeetingUserControl.h"
#include "ui/dialogs/CDialogMeetingRegisterManager.h"
#include "ui/dialogs/CDialogMeetingVoteRecv.h"
#include "ui/dialogs/CDialogMeetingVoteSend.h"
#include "ui/dialogs/CDialogMessage.h"
#include "ui/trees/CMeetingUserTreeCtrl.h"

namespace {

// Templates by MEETING_DIALOG, and whether a show replaces an open one.
struct DialogRow {
    UINT templateId;
    bool recreate;
};
// The row number is the MEETING_DIALOG value, because CreateMeetingDialog indexes this table with
// its argument. A new dialog needs its row at the matching place, or another dialog's template is
// loaded. EditH323Gateway names its template itself and does not read its row here.
constexpr DialogRow kDialogRows[MEETING_DLG_COUNT] = {
    {17103, false},  // meeting manager
    {17111, true},   // member control
    {17113, false},  // vote send
    {17112, true},   // vote receive
    {17114, false},  // roll-call manager
    {17110, true},   // roll-call
    {17118, true},   // H.323 gateway
};

// A roll-call or vote of one's own blocks a new one for this long after its start.
constexpr DWORD kOwnRunMs = 60000;

}  // namespace

// Builds only the C++ object; CreateMeetingDialog hands this to CreateChild as the factory,
// together with the template id. Each dialog gets the meeting layer and the main window
// separately, the latter found by a cross-cast because the layer is used here without being a CWnd
// by its static type. A null result means there is nothing to create.
std::unique_ptr<CDialog> CNUVROMeeting::NewMeetingDialog(int which) {
    CWnd* main = dynamic_cast<CWnd*>(this);
    switch (which) {
    case MEETING_DLG_MANAGER:
        return std::make_unique<CDialogMeetingManager>(this, main);
    case MEETING_DLG_USER_CONTROL:
        return std::make_unique<CDialogMeetingUserControl>(this, main);
    case MEETING_DLG_REGISTER_MANAGER:
        return std::make_unique<CDialogMeetingRegisterManager>(this, main);
    case MEETING_DLG_REGISTER:
        return std::make_unique<CDialogMeetingRegister>(this, main);
    case MEETING_DLG_VOTE_SEND:
        return std::make_unique<CDialogMeetingVoteSend>(this, main);
    case MEETING_DLG_VOTE_RECV:
        return std::make_unique<CDialogMeetingVoteRecv>(this, main);
    default:
        // The other dialogs are not part of this program yet: their creation fails.
        return nullptr;
    }
}

void CNUVROMeeting::FocusCommandBar() {
    if (g_pHotkeyManager != nullptr) {
        g_pHotkeyManager->ActivateSlot(HOTKEY_SLOT_COMMAND_BAR, 0);
    }
}

// A slot holds a pointer exactly while its dialog counts as open, and an index outside the table
// counts as closed.
bool CNUVROMeeting::IsMeetingDialogOpen(int which) const {
    return which >= 0 && which < MEETING_DLG_COUNT && m_pDialogs[which] != nullptr;
}

// With recreate false an open dialog stays as it is and the result is false, so false covers both
// "already open" and "could not be created". With recreate true the old dialog is closed first and
// a fresh one takes its slot. Callers that go on to fill the dialog must test the result.
bool CNUVROMeeting::CreateMeetingDialog(int which, bool recreate) {
    if (which < 0 || which >= MEETING_DLG_COUNT) {
        return false;
    }
    if (m_pDialogs[which] && !recreate) {
        return false;
    }
    CloseMeetingDialog(which);
    CWnd* parent = dynamic_cast<CWnd*>(this);
    const bool created = CreateChild(
        m_pDialogs[which], kDialogRows[which].templateId, parent, [&] { return NewMeetingDialog(which); },
        [](CDialog&) {});
    if (created) {
        CenterInVideoArea(m_pDialogs[which].get());
    }
    // Done on failure too, since the old dialog may have been closed on the way and the command
    // bar should have the hotkeys again.
    FocusCommandBar();
    return created;
}

// The window is destroyed while the slot still owns the object, then ownership leaves the slot and
// DeleteLater takes over. From there the slot is null, so IsMeetingDialogOpen answers false and a
// new dialog can be created even though the old object may not be deleted yet.
void CNUVROMeeting::CloseMeetingDialog(int which) {
    if (which < 0 || which >= MEETING_DLG_COUNT || !m_pDialogs[which]) {
        return;
    }
    m_pDialogs[which]->DestroyWindow();
    // A dialog may be closing from inside one of its own handlers.
    m_pDialogs[which].release()->DeleteLater();
    FocusCommandBar();
}

void CNUVROMeeting::ShowMeetingListDialog() {
    if (!CheckMeetingRight(true)) {
        return;
    }
    CWnd* main = dynamic_cast<CWnd*>(this);
    const bool created = CreateChildWith(
        m_pMeetingListDlg, [&] { return std::make_unique<CDialogMeetingList>(main); },
        [](CDialogMeetingList&) {},
        [&](CDialogMeetingList& list) { return list.CreateList(main, WM_CHILD_DIALOG_NOTIFY); });
    // The list is requested only once the dialog exists, because the request carries that dialog's
    // id as four little-endian bytes: id 0x01020304 goes out as 04 03 02 01. OnMeetingList
    // compares the id in the answer with the open dialog's, so a late answer to an earlier dialog
    // is dropped.
    if (created) {
        BYTE request[4];
        PutU32LE(request, m_pMeetingListDlg->GetRequestId());
        SendPacket(0, CMS_MSG_MEETING_LIST_REQUEST, request, sizeof(request));
        CenterInVideoArea(m_pMeetingListDlg.get());
    }
    FocusCommandBar();
}

void CNUVROMeeting::CloseMeetingListDialog() {
    if (!m_pMeetingListDlg) {
        return;
    }
    m_pMeetingListDlg->DestroyWindow();
    m_pMeetingListDlg.release()->DeleteLater();
    FocusCommandBar();
}

// Asking again while the manager is open changes nothing, as recreate is false.
void CNUVROMeeting::ShowMeetingManagerDialog() {
    if (IsInMeeting() && CheckMeetingRight(true)) {
        CreateMeetingDialog(MEETING_DLG_MANAGER, false);
    }
}

void CNUVROMeeting::ShowAudioManagerDialog() {
    if (!CheckMeetingRight(true)) {
        return;
    }
    CWnd* main = dynamic_cast<CWnd*>(this);
    const bool created = CreateChild(
        m_pAudioManagerDlg, IDD_AUDIO_MANAGER_FORM, main,
        [&] { return std::make_unique<CDialogAudioManager>(this, main); }, [](CDialogAudioManager&) {});
    if (created) {
        CenterInVideoArea(m_pAudioManagerDlg.get());
    }
}

void CNUVROMeeting::CloseAudioManagerDialog() {
    if (!m_pAudioManagerDlg) {
        return;
    }
    m_pAudioManagerDlg->DestroyWindow();
    // The dialog may be closing from inside one of its own handlers.
    m_pAudioManagerDlg.release()->DeleteLater();
    FocusCommandBar();
}

// Every call replaces the open dialog, so the controls never keep values of the member shown
// before. The member is set after creation, when the slot holds the new dialog.
void CNUVROMeeting::ShowMeetingUserControlDialog(DWORD memberId) {
    if (!CreateMeetingDialog(MEETING_DLG_USER_CONTROL, true)) {
        return;
    }
    if (auto* control = dynamic_cast<CDialogMeetingUserControl*>(GetMeetingDialog(MEETING_DLG_USER_CONTROL))) {
        control->SetUser(memberId);
    }
}

void CNUVROMeeting::ShowRegisterManagerDialog() {
    const tag_MEETING_STATE* state = GetMeetingStateBlock();
    // The roll-call manager is refused while the roll-call dialog itself is open, and the other
    // way of starting, a second manager, is refused as well.
    if (GetMeetingLink() == nullptr || state == nullptr || !IsMeetingManagerUser(0) ||
        IsMeetingDialogOpen(MEETING_DLG_REGISTER_MANAGER) || IsMeetingDialogOpen(MEETING_DLG_REGISTER)) {
        return;
    }
    // A running roll-call blocks unless this terminal has a start tick for it that is more than
    // kOwnRunMs old. Started at tick 10000, it still blocks at 70000 (difference 60000) and lets
    // go at 70001. A start tick of 0 blocks for as long as the roll-call runs.
    if (state->RegisterRunning != 0 &&
        !(GetRegisterStartTick() != 0 && Now() - GetRegisterStartTick() > kOwnRunMs)) {
        return;
    }
    CreateMeetingDialog(MEETING_DLG_REGISTER_MANAGER, false);
}

void CNUVROMeeting::ShowVoteSendDialog() {
    const tag_MEETING_STATE* state = GetMeetingStateBlock();
    if (GetMeetingLink() == nullptr || state == nullptr || !IsMeetingManagerUser(0) ||
        IsMeetingDialogOpen(MEETING_DLG_VOTE_SEND) || IsMeetingDialogOpen(MEETING_DLG_VOTE_RECV)) {
        return;
    }
    // Same rule as for the roll-call, with the vote's own running flag and start tick.
    if (state->VoteRunning != 0 && !(GetVoteStartTick() != 0 && Now() - GetVoteStartTick() > kOwnRunMs)) {
        return;
    }
    CreateMeetingDialog(MEETING_DLG_VOTE_SEND, false);
}

void CNUVROMeeting::AddH323Gateway() { EditH323Gateway(0); }

// Id 0 opens the dialog in add mode; another id edits that endpoint's record (an unknown id
// opens nothing). An open endpoint dialog is replaced.
void CNUVROMeeting::EditH323Gateway(DWORD id) {
    const tag_H323_ENDPOINT_INFO* record = id != 0 ? FindH323Endpoint(id) : nullptr;
    if (id != 0 && record == nullptr) {
        return;
    }
    // Taken by value before the old dialog is closed and the new one built, so the factory below
    // does not depend on the looked-up record staying in place.
    const tag_H323_ENDPOINT_INFO copy = record != nullptr ? *record : tag_H323_ENDPOINT_INFO{};
    CloseMeetingDialog(MEETING_DLG_H323_MANAGER);
    CWnd* main = dynamic_cast<CWnd*>(this);
    const bool created = CreateChild(
        m_pDialogs[MEETING_DLG_H323_MANAGER], IDD_H323_MANAGER, main,
        [&]() -> std::unique_ptr<CDialog> {
            auto dialog = std::make_unique<CDialogH323Manager>(main);
            if (id != 0) {
                dialog->SetEditRecord(copy);
            }
            return dialog;
        },
        [](CDialog&) {});
    if (created) {
        CenterInVideoArea(m_pDialogs[MEETING_DLG_H323_MANAGER].get());
    }
}

// The deletion is sent off and the local record and tree item go at once, without waiting for an
// answer. With no tree present only the item step is skipped.
void CNUVROMeeting::RemoveH323Gateway(DWORD id) {
    DeleteH323Endpoint(id);
    RemoveH323EndpointLocal(id);
    if (CMeetingUserTreeCtrl* tree = GetMeetingTree()) {
        tree->RemoveGatewayItem(id);
    }
}

// Anything other than IDOK counts as a no, including a box that ends without a choice.
bool CNUVROMeeting::ConfirmMemberRemoval() {
    CDialogMessage box(dynamic_cast<CWnd*>(this));
    box.m_nKind = POPUP_CONFIRM;
    box.m_strTitle = GetLanguageString("NUVRO", "room_type_meeting");
    box.m_strText = GetLanguageString("NUVRO", "are_you_quit_user_from_meeting");
    box.m_nCountdown = 10;
    return box.DoModal() == IDOK;
}

void CNUVROMeeting::ConfirmRemoveMeetingUser(DWORD memberId) {
    // Link and room are noted before the box opens. Afterwards the link is only compared as a
    // pointer, never followed, and the room id is compared too because the same link may by then
    // serve another room. The member must also still be present, or no kick is sent.
    const CMeetingSessionTCP* before = GetMeetingLink();
    const DWORD room = GetMeetingId();
    if (!ConfirmMemberRemoval()) {
        return;
    }
    // The box ran a nested loop: the room may have changed or ended meanwhile.
    if (GetMeetingLink() != before || before == nullptr || GetMeetingId() != room || FindMember(memberId) == nullptr) {
        return;
    }
    KickMember(memberId);
}
