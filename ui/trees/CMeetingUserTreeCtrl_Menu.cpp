// The meeting tree's menu 3054, its commands, its drag records and its painting.
#include "ui/trees/CMeetingUserTreeCtrl.h"

#include <cstring>

#include "cms/CCMSSessionMgr.h"
#include "cms/CMSH323Records.h"
#include "cms/CMeetingRecords.h"
#include "framework/runtime/ZROwnerCheck.h"
#include "libs/uxora/CVideoDropTarget.h"
#include "libs/uxora/Language.h"
#include "platform/window/CDC.h"
#include "platform/window/CMenu.h"
#include "ui/dialogs/CDialogInputPassword.h"
#include "ui/navigation/INavigationHost.h"
#include "ui/navigation/INavigationPane.h"
#include "ui/navigation/core/MeetingTreeRules.h"
#include "ui/trees/TreeImages.h"
#include "ui/trees/TreeMenus.h"

#include <QPainter>

namespace {

// COLORREF keeps red in the low byte (0x00BBGGRR), so this is a dark red with red 0x88 and blue
// 0x15, and 0x0000FF below is pure red, not blue.
constexpr COLORREF kFolderText = 0x150088;
constexpr COLORREF kRemotelyMutedText = 0x0000FF;
constexpr COLORREF kOpenDot = 0x00FF00;
constexpr DWORD kMeetingUsersRequest = 83004;
constexpr BYTE kH323OpList = 2;
// These three number a right when it is set through SetMemberPermission; the kMemberPerm masks
// test the same rights in a member's Permissions byte. The two encodings are not interchangeable.
constexpr BYTE kPermissionPTZ = 0;
constexpr BYTE kPermissionRemoteMute = 3;
constexpr BYTE kPermissionDesktop = 4;
// First byte of the drag record. It tells how the channel and id bytes after it are to be read, so
// the values must agree with the drop side.
constexpr BYTE kDragMemberCamera = 3;
constexpr BYTE kDragMeetingChannel = 4;
constexpr BYTE kDragGatewayChannel = 5;
constexpr int kCallDialogH323 = 1;
constexpr int kAny = -1;

// The range test comes before the array access: an unknown member or a camera number past the
// channel table counts as not speaking.
bool Speaking(const tag_MEETING_MEMBER_INFO* m, DWORD camera) {
    return m != nullptr && camera < MEETING_MEMBER_CHANNELS && m->Channels[camera].AudioOn != 0;
}

}  // namespace

// Copies plain ids out of the tree, so the result stays usable after the item is deleted. A camera
// item's own data is only the camera number; its member comes from the parent item.
CMeetingUserTreeCtrl::Target CMeetingUserTreeCtrl::TargetOf(HTREEITEM item) const {
    Target t;
    t.kind = KindOf(item);
    switch (t.kind) {
    case MIK_CAMERA:
        t.member = DataOf(GetParentItem(item));
        t.camera = DataOf(item);
        break;
    // The camera stays 0 here, so a command or state query on a member item means his camera 0.
    case MIK_MEMBER:
        t.member = DataOf(item);
        break;
    case MIK_NONE:
        break;
    default:
        t.id = DataOf(item);
        break;
    }
    return t;
}

// Gathers the live state from the session and the main window into a plain record, from which the
// rules choose both the menu and the painted overlay. Without a session or a window, the fields
// that depend on it keep their defaults or read as false.
tag_MEETING_ITEM_STATE CMeetingUserTreeCtrl::StateOf(const Target& t) {
    tag_MEETING_ITEM_STATE st;
    CCMSSessionMgr* s = Session();
    switch (t.kind) {
    case MIK_MEMBER:
    case MIK_CAMERA: {
        st.item = t.kind == MIK_MEMBER ? MRI_MEMBER : MRI_CAMERA;
        // The member is looked up anew on each call, as an item can still be shown when the
        // session no longer knows him; found is then false.
        const tag_MEETING_MEMBER_INFO* m = s != nullptr ? s->FindMember(t.member) : nullptr;
        st.found = m != nullptr;
        st.own = s != nullptr && s->IsOwnMember(t.member);
        st.speaking = Speaking(m, t.camera);
        st.permissions = m != nullptr ? m->Permissions : 0;
        if (m_pMainWnd != nullptr) {
            // Own cameras are local channels, addressed by camera number alone; those of other
            // members need the member id as well.
            if (st.own) {
                st.open = m_pMainWnd->IsLocalChannelOpen(t.camera);
                st.muted = m_pMainWnd->IsLocalChannelMuted(t.camera);
                st.screenOpen = m_pMainWnd->IsLocalChannelOpen(kMeetingOwnScreenCamera);
            } else {
                st.open = m_pMainWnd->IsUserChannelOpen(t.member, t.camera);
                st.muted = m_pMainWnd->IsUserChannelMuted(t.member, t.camera);
                st.screenOpen = m_pMainWnd->IsUserChannelOpen(t.member, kMeetingOwnScreenCamera);
            }
        }
        break;
    }
    case MIK_AV_CHANNEL: {
        st.item = MRI_AV_CHANNEL;
        const tag_MEETING_AV_CHANNEL* ch = s != nullptr ? s->GetAVChannel(static_cast<int32_t>(t.id)) : nullptr;
        st.found = ch != nullptr;
        st.audio = ch != nullptr && ch->AudioOn != 0;
        // Recording is a state of the session, not of the channel, so both channel items report
        // the same value.
        st.remoteRecording = s != nullptr && s->GetRemoteRecordState() != 0;
        if (m_pMainWnd != nullptr) {
            st.open = m_pMainWnd->IsMeetingChannelOpen(t.id);
            st.muted = m_pMainWnd->IsMeetingChannelMuted(t.id);
        }
        break;
    }
    case MIK_AV_ROOT:
        st.item = MRI_AV_ROOT;
        break;
    case MIK_GATEWAY_ROOT:
        st.item = MRI_GATEWAY_ROOT;
        break;
    case MIK_ENDPOINT: {
        st.item = MRI_ENDPOINT;
        const tag_H323_ENDPOINT_INFO* ep = s != nullptr ? s->FindH323Endpoint(t.id) : nullptr;
        st.found = ep != nullptr;
        st.connected = ep != nullptr && ep->Connected != 0;
        st.state2 = ep != nullptr && ep->State2 != 0;
        if (m_pMainWnd != nullptr) {
            st.gateway0Open = m_pMainWnd->IsGatewayChannelOpen(t.id, 0);
            st.gateway1Open = m_pMainWnd->IsGatewayChannelOpen(t.id, 1);
        }
        break;
    }
    // Groups, invited users and the empty area all end here and share one rule item.
    default:
        st.item = MRI_OTHER;
        break;
    }
    return st;
}

// On success sub points into menu, so the caller must keep menu alive while using it. On failure
// sub is null.
bool CMeetingUserTreeCtrl::PrepareMenu(HTREEITEM item, CMenu& menu, CMenu** sub) {
    *sub = nullptr;
    if (!MayManage() || !LoadTreeMenu(menu, IDR_MENU_MEETING)) {
        return false;
    }
    const tag_MEETING_MENU model = MeetingTreeMenu(StateOf(TargetOf(item)));
    CMenu* m = menu.GetSubMenu(model.sub);
    if (m == nullptr) {
        return false;
    }
    // Entries are addressed by command id, so their position in the sub-menu does not matter.
    for (unsigned id : model.greyed) {
        m->EnableMenuItem(id, MF_BYCOMMAND | MF_GRAYED);
    }
    for (unsigned id : model.checked) {
        m->CheckMenuItem(id, MF_BYCOMMAND | MF_CHECKED);
    }
    *sub = m;
    return true;
}

void CMeetingUserTreeCtrl::OnRButtonUp(UINT /*flags*/, CPoint point) {
    ZR_ASSERT_UI_THREAD();
    HTREEITEM hit = HitTest(point);
    if (hit != nullptr) {
        SelectItem(hit);
        OnItemSelected(hit);
    }
    // A click on empty space arrives here with a null hit and still gets a menu, chosen by the
    // rules for an item of no kind.
    CMenu menu;
    CMenu* sub = nullptr;
    if (!PrepareMenu(hit, menu, &sub) || sub == nullptr) {
        return;
    }
    // The item may go while the menu is open (a member leaves): the command acts on the ids
    // taken now, and only while the tree still exists.
    const Target target = TargetOf(hit);
    // TrackPopupMenu runs its own message loop, in which this object can be destroyed. The weak
    // pointer is a local copy, so testing it afterwards does not touch a member of a dead tree.
    std::weak_ptr<int> alive = m_pMenuAlive;
    POINT screen = point;
    ClientToScreen(&screen);
    // TPM_RETURNCMD makes the call return the chosen id instead of sending a command message; 0
    // means that the menu was dismissed.
    const UINT id = sub->TrackPopupMenu(TPM_LEFTALIGN | TPM_RIGHTBUTTON | TPM_RETURNCMD, screen.x,
                                        screen.y, this);
    if (id != 0 && alive.lock()) {
        RunCommand(id, target);
    }
}

// The target is taken from the item only now, so the item must still exist when this is called.
void CMeetingUserTreeCtrl::OnMenuCommand(UINT id, HTREEITEM item) {
    ZR_ASSERT_UI_THREAD();
    RunCommand(id, TargetOf(item));
}

// Every menu command passes through here. ChannelCommand and GatewayCommand use the session and
// the main window without testing them and rely on the check below. The manager rule is asked
// again for each command because the role can change while a menu is open.
void CMeetingUserTreeCtrl::RunCommand(UINT command, const Target& t) {
    CCMSSessionMgr* s = Session();
    if (s == nullptr || m_pMainWnd == nullptr) {
        return;
    }
    // Handled before the switch because it concerns the whole tree, whatever was clicked. It has
    // its own condition, the manager user test, instead of MayManage.
    if (command == MMC_REFRESH) {
        if (m_pMainWnd->IsMeetingManagerUser()) {
            // The order matters: old items go first, or they would be refused as duplicates, and
            // the groups must be back before the answer arrives, since AddMemberItem adds nothing
            // for a group that is not shown.
            ClearMembers();
            RestoreGroups();
            s->SendMeetingPacket(0, kMeetingUsersRequest, nullptr, 0);
        }
        return;
    }
    switch (t.kind) {
    case MIK_MEMBER:
    case MIK_CAMERA:
        if (MayManage()) {
            MemberCommand(command, t.member, t.camera, t.kind == MIK_CAMERA);
        }
        break;
    case MIK_AV_CHANNEL:
    case MIK_AV_ROOT:
        if (MayManage()) {
            ChannelCommand(command, t);
        }
        break;
    case MIK_GATEWAY_ROOT:
    case MIK_ENDPOINT:
        if (MayManage()) {
            GatewayCommand(command, t);
        }
        break;
    default:
        break;
    }
}

void CMeetingUserTreeCtrl::RestoreGroups() {
    CCMSSessionMgr* s = Session();
    const CMeetingSessionTCP* link = s != nullptr ? s->GetMeetingLink() : nullptr;
    if (link == nullptr) {
        return;
    }
    // Parents before children, whatever the table's order: passes until none is added.
    for (bool added = true; added;) {
        // With group 1 under 2, 2 under 3 and 3 at the top, visited in the order 1, 2, 3, the
        // first pass adds 3, the second 2, the third 1, and a fourth adds nothing and ends the
        // loop. Groups that are each other's parents never become ready, so they are left out and
        // the loop still ends.
        added = false;
        for (const auto& [id, group] : link->GetGroups()) {
            // A parent missing from the table will never appear, so its children do not wait for
            // it and are listed at the top level.
            const bool parentReady = group.ParentID == 0 || FindGroupItem(group.ParentID) != nullptr ||
                                     link->GetGroups().count(group.ParentID) == 0;
            if (FindGroupItem(id) == nullptr && parentReady) {
                // The name may fill its array without a terminator, hence the bounded length. Only
                // a real insert sets added, so a refused group cannot keep the loop running.
                added |= AddGroupItem(id, group.ParentID,
                                      std::string(group.Name, strnlen(group.Name, sizeof(group.Name))).c_str());
            }
        }
    }
}

// Works in two steps: the first switch holds the commands shared by member and camera items, the
// second those that concern the member as a whole.
void CMeetingUserTreeCtrl::MemberCommand(UINT command, DWORD memberId, DWORD camera,
                                         bool cameraItem) {
    CCMSSessionMgr* s = Session();
    if (s == nullptr || m_pMainWnd == nullptr) {
        return;
    }
    // He may have left the meeting while the menu was open; the command is then dropped.
    const tag_MEETING_MEMBER_INFO* m = s->FindMember(memberId);
    if (m == nullptr) {
        return;
    }
    const bool own = s->IsOwnMember(memberId);
    const BYTE permissions = m->Permissions;
    switch (command) {
    case MMC_OPEN_VIDEO:
        ToggleMemberCamera(memberId, camera);
        break;
    case MMC_MUTE:
        if (own) {
            // Mute is a toggle: the state is read at the moment of the command, not when the menu
            // was built.
            m_pMainWnd->SetLocalChannelMute(camera, !m_pMainWnd->IsLocalChannelMuted(camera));
        } else {
            m_pMainWnd->SetUserChannelMute(memberId, camera,
                                           !m_pMainWnd->IsUserChannelMuted(memberId, camera));
        }
        break;
    case MMC_SPEAK:
        s->SetMemberSpeak(memberId, static_cast<BYTE>(camera), Speaking(m, camera) ? 0 : 1);
        break;
    default:
        break;
    }
    // A camera item stops here, so a removal or a change of rights can only come from the member
    // item itself.
    if (cameraItem) {
        return;
    }
    switch (command) {
    case MMC_SCREEN:
        ToggleMemberCamera(memberId, kMeetingOwnScreenCamera);
        break;
    case MMC_REMOVE:
        m_pMainWnd->ConfirmRemoveMeetingUser(memberId);
        break;
    case MMC_REMOTE_MUTE:
        // The current bit decides the new value: a set bit sends 0, a clear one sends 1. The other
        // two rights below work the same way.
        s->SetMemberPermission(memberId, kPermissionRemoteMute,
                               (permissions & kMemberPermRemoteMute) != 0 ? 0 : 1);
        break;
    case MMC_PTZ_RIGHT:
        s->SetMemberPermission(memberId, kPermissionPTZ, (permissions & kMemberPermPTZ) != 0 ? 0 : 1);
        break;
    case MMC_DESKTOP_RIGHT:
        s->SetMemberPermission(memberId, kPermissionDesktop,
                               (permissions & kMemberPermDesktop) != 0 ? 0 : 1);
        break;
    default:
        break;  // 32776 (user control) does nothing here
    }
}

// A channel item acts on its own index; the root acts on each of channels 0 and 1 that exists and
// has a nonzero Value4. If neither does, open and close do nothing.
void CMeetingUserTreeCtrl::ChannelCommand(UINT command, const Target& t) {
    CCMSSessionMgr* s = Session();
    std::vector<DWORD> indexes;
    if (t.kind == MIK_AV_CHANNEL) {
        indexes.push_back(t.id);
    } else {
        for (int32_t i = 0; i < 2; ++i) {
            const tag_MEETING_AV_CHANNEL* ch = s->GetAVChannel(i);
            if (ch != nullptr && ch->Value4 != 0) {
                indexes.push_back(static_cast<DWORD>(i));
            }
        }
    }
    switch (command) {
    case MMC_OPEN_MAIN:
    case MMC_OPEN_SUB:
        for (DWORD index : indexes) {
            m_pMainWnd->OpenMeetingChannel(index, command == MMC_OPEN_MAIN ? 0 : 1, kAny, kAny, 1, 1);
        }
        break;
    case MMC_CLOSE_CHANNEL:
        for (DWORD index : indexes) {
            m_pMainWnd->CloseMeetingChannel(index, true);
        }
        break;
    // Recording applies to the session, so the index list is not used and the root and a channel
    // item have the same effect.
    case MMC_RECORD_ON:
    case MMC_RECORD_OFF:
        s->SetRemoteRecord(command == MMC_RECORD_ON);
        break;
    default:
        break;
    }
}

void CMeetingUserTreeCtrl::GatewayCommand(UINT command, const Target& t) {
    CCMSSessionMgr* s = Session();
    if (t.kind == MIK_GATEWAY_ROOT) {
        switch (command) {
        case MMC_CALL_ADDRESS:
            m_pMainWnd->ShowCallDialog(kCallDialogH323);
            break;
        case MMC_ADD_ENDPOINT:
            m_pMainWnd->AddH323Gateway();
            break;
        case MMC_LIST_ENDPOINTS:
            s->SendH323Op(kH323OpList, nullptr, 0);
            break;
        default:
            break;
        }
        // The root must not go on to the endpoint commands: its id is the root marker, not an
        // endpoint id.
        return;
    }
    const DWORD id = t.id;
    switch (command) {
    case MMC_CALL:
        s->CallH323Endpoint(id);
        break;
    case MMC_HANG_UP:
        s->HangupH323Endpoint(id);
        break;
    // Both open commands are toggles, main for channel 0 and dual for channel 1, unlike the dual
    // stream commands below, which set a fixed state.
    case MMC_OPEN_GATEWAY_MAIN:
        ToggleGatewayChannel(id, 0);
        break;
    case MMC_OPEN_GATEWAY_DUAL:
        ToggleGatewayChannel(id, 1);
        break;
    case MMC_USER_INPUT: {
        std::string text;
        // The prompt is modal and runs a message loop, so the tree may be gone when it returns.
        // The pointer is therefore tested before any member is used, and the session is fetched
        // again instead of using s.
        std::weak_ptr<int> alive = m_pMenuAlive;
        if (AskUserInputText(&text) && alive.lock() && !text.empty()) {
            if (CCMSSessionMgr* now = Session()) {
                now->SendH323UserInput(id, text.c_str());
            }
        }
        break;
    }
    case MMC_DUAL_ON:
    case MMC_DUAL_OFF:
        s->SetH323DualStream(id, command == MMC_DUAL_ON ? 1 : 0);
        break;
    case MMC_EDIT:
        m_pMainWnd->EditH323Gateway(id);
        break;
    case MMC_DELETE:
        m_pMainWnd->RemoveH323Gateway(id);
        break;
    default:
        break;
    }
}

// The output string is written only when true is returned; a cancelled or empty prompt leaves it
// as it was.
bool CMeetingUserTreeCtrl::AskUserInputText(std::string* textAnsi) {
    CDialogInputPassword prompt(this);
    prompt.m_strTitle = GetLanguageString("NUVRO", "input_message_title");
    prompt.m_bShortText = 0;
    if (prompt.DoModal() != IDOK || prompt.m_strText.empty()) {
        return false;
    }
    *textAnsi = prompt.m_strText;
    return true;
}

// ---- Drag ----------------------------------------------------------------------------

bool CMeetingUserTreeCtrl::FillDragData(HTREEITEM item) {
    ZR_ASSERT_UI_THREAD();
    if (item == nullptr || !MayManage()) {
        return false;
    }
    BYTE kind = 0;
    BYTE channel = 0;
    DWORD id = 0;
    switch (KindOf(item)) {
    // The channel stays 0, so dragging a member gives the same record as dragging his camera 0.
    case MIK_MEMBER:
        kind = kDragMemberCamera;
        id = DataOf(item);
        break;
    case MIK_CAMERA:
        kind = kDragMemberCamera;
        channel = static_cast<BYTE>(DataOf(item));
        id = DataOf(GetParentItem(item));
        break;
    // The channel index travels in the channel byte and the id stays 0, whereas an endpoint fills
    // the id and leaves the channel 0.
    case MIK_AV_CHANNEL:
        kind = kDragMeetingChannel;
        channel = static_cast<BYTE>(DataOf(item));
        break;
    case MIK_ENDPOINT:
        kind = kDragGatewayChannel;
        id = DataOf(item);
        break;
    // Roots, groups and invited users do not drag, and the share buffer keeps its content.
    default:
        return false;
    }
    BYTE* buffer = GetShareBufferData();
    // The whole buffer is cleared so that nothing of an earlier, longer record remains behind
    // these six bytes.
    memset(buffer, 0, SHARE_BUFFER_SIZE);
    buffer[0] = kind;
    buffer[1] = channel;
    // The id is written low byte first, one byte at a time, so the layout does not depend on
    // struct padding. Camera 2 of member 0x01020304 gives the bytes 03 02 04 03 02 01.
    buffer[2] = static_cast<BYTE>(id);
    buffer[3] = static_cast<BYTE>(id >> 8);
    buffer[4] = static_cast<BYTE>(id >> 16);
    buffer[5] = static_cast<BYTE>(id >> 24);
    return true;
}

// The drag is started from here, and the result is false even then, so it does not tell whether a
// drag took place.
bool CMeetingUserTreeCtrl::CanDragItem(HTREEITEM item) {
    if (!FillDragData(item)) {
        return false;
    }
    // The drop target reads the share buffer; the drag itself carries nothing.
    StartShareBufferDrag(this);
    return false;
}

// ---- Painting ------------------------------------------------------------------------

bool CMeetingUserTreeCtrl::IsItemBold(HTREEITEM item) {
    return item != nullptr && (ImageOf(item) == TI_FOLDER || CNavTreeCtrl::IsItemBold(item));
}

void CMeetingUserTreeCtrl::SetItemTextColor(HTREEITEM item, CDC* pDC, bool selected) {
    // A selected row keeps the colour already set in the device context, and so does each row for
    // which no case below applies.
    if (selected || item == nullptr) {
        return;
    }
    if (ImageOf(item) == TI_FOLDER) {
        pDC->SetTextColor(kFolderText);
        return;
    }
    // Only the member's own row turns red; the camera items under him keep their colour.
    if (KindOf(item) != MIK_MEMBER) {
        return;
    }
    CCMSSessionMgr* s = Session();
    const tag_MEETING_MEMBER_INFO* m = s != nullptr ? s->FindMember(DataOf(item)) : nullptr;
    if (m != nullptr && (m->Permissions & kMemberPermRemoteMute) != 0) {
        pDC->SetTextColor(kRemotelyMutedText);
    }
}

void CMeetingUserTreeCtrl::DrawItemState(const RECT& rect, HTREEITEM item, CDC* pDC,
                                         bool /*selected*/) {
    const MEETING_ITEM_KIND kind = KindOf(item);
    if (kind != MIK_MEMBER && kind != MIK_CAMERA && kind != MIK_AV_CHANNEL && kind != MIK_ENDPOINT) {
        return;
    }
    // The state is fetched on every paint and not stored in the item, so a repaint is enough to
    // show a change.
    const tag_MEETING_ITEM_STATE state = StateOf(TargetOf(item));
    if (!state.found) {
        return;
    }
    const tag_MEETING_OVERLAY overlay = MeetingTreeOverlay(state);
    for (int row = 0; row < 2; ++row) {
        if (overlay.dot[row]) {
            DrawDot(pDC, rect, row, kOpenDot);
        }
    }
    // A negative index means that the rules want no overlay image; the dots above are drawn
    // regardless.
    if (overlay.image < 0) {
        return;
    }
    CImageList* list = GetImageList(TVSIL_NORMAL);
    const QImage* image = list != nullptr ? list->GetImage(overlay.image) : nullptr;
    QPainter* p = pDC->GetPainter();
    if (image != nullptr && p != nullptr) {
        // QRect takes a width and a height, not right and bottom edges: a row from top 40 to
        // bottom 60 gives a height of 20. The image is scaled to that size.
        p->drawImage(QRect(0, rect.top, rect.right - rect.left, rect.bottom - rect.top), *image);
    }
}
