/*
 * Shows a running meeting as a tree: groups with their invited and joined users, each joined
 * member's cameras, and two fixed roots for the meeting's audio/video channels and the gateway
 * endpoints. Items are found through maps from id to handle, which every insertion and removal
 * must keep in step with the tree. ResetTree creates the roots and comes before channels or
 * endpoints are added; groups come before their users. A user moves between an invited item and
 * member items as his terminals join and leave. Clicks and keys are classified by KindOf and
 * passed to the pane or the main window.
 */
#include "ui/trees/CMeetingUserTreeCtrl.h"

#include <cstdio>
#include <cstring>
#include <functional>

#include "cms/CCMSSessionMgr.h"
#include "cms/CMSH323Records.h"
#include "cms/CMeetingRecords.h"
#include "framework/runtime/ZROwnerCheck.h"
#include "libs/uxora/Language.h"
#include "ui/navigation/INavigationHost.h"
#include "ui/navigation/INavigationPane.h"
#include "ui/navigation/core/ActionBarRules.h"
#include "ui/navigation/core/MeetingTreeRules.h"
#include "ui/trees/TreeImages.h"

namespace {

constexpr const char* kSection = "NUVRO";
constexpr int kVideoKindMemberCamera = 3;
constexpr int kAny = -1;

// Uses find because operator[] would add an empty entry for an unknown id, and the duplicate
// checks with count() would then take that id as present.
HTREEITEM Lookup(const std::map<DWORD, HTREEITEM>& index, DWORD id) {
    auto it = index.find(id);
    return it == index.end() ? nullptr : it->second;
}

// A fixed-size text field of a record, up to its first NUL or its end.
std::string Field(const char* text, size_t size) { return std::string(text, strnlen(text, size)); }

}  // namespace

CMeetingUserTreeCtrl::~CMeetingUserTreeCtrl() = default;

int CMeetingUserTreeCtrl::ImageOf(HTREEITEM item) const {
    int image = -1, selected = -1;
    GetItemImage(item, image, selected);
    return image;
}

DWORD CMeetingUserTreeCtrl::DataOf(HTREEITEM item) const {
    return static_cast<DWORD>(GetItemData(item));
}

// An item's kind is not stored but worked out from its handle, image and parent. Giving an item
// another image therefore changes how clicks, keys and removal treat it.
MEETING_ITEM_KIND CMeetingUserTreeCtrl::KindOf(HTREEITEM item) const {
    if (item == nullptr) {
        return MIK_NONE;
    }
    // The roots are tested before the image because they carry the same folder image as groups.
    if (item == m_hAVRoot) {
        return MIK_AV_ROOT;
    }
    if (item == m_hGatewayRoot) {
        return MIK_GATEWAY_ROOT;
    }
    switch (ImageOf(item)) {
    case TI_FOLDER:
        return MIK_GROUP;
    case TI_USER_OFFLINE:
        return MIK_INVITED;
    case TI_USER_ONLINE:
    case TI_USER_ONLINE2:
        return MIK_MEMBER;
    case TI_ENDPOINT:
    case TI_SCREEN: {
        // Channels, endpoints and cameras share these images, so the parent decides: under one of
        // the two roots it is a channel or an endpoint, under any other item a camera.
        HTREEITEM parent = GetParentItem(item);
        if (parent == m_hAVRoot) {
            return MIK_AV_CHANNEL;
        }
        if (parent == m_hGatewayRoot) {
            return MIK_ENDPOINT;
        }
        return parent != nullptr ? MIK_CAMERA : MIK_NONE;
    }
    default:
        return MIK_NONE;
    }
}

HTREEITEM CMeetingUserTreeCtrl::FindGroupItem(DWORD groupId) const {
    ZR_ASSERT_UI_THREAD();
    return Lookup(m_groups, groupId);
}
HTREEITEM CMeetingUserTreeCtrl::FindMemberItem(DWORD memberId) const {
    ZR_ASSERT_UI_THREAD();
    return Lookup(m_members, memberId);
}
HTREEITEM CMeetingUserTreeCtrl::FindInvitedItem(DWORD meetingUserId) const {
    ZR_ASSERT_UI_THREAD();
    return Lookup(m_invited, meetingUserId);
}
HTREEITEM CMeetingUserTreeCtrl::FindMeetingChannelItem(DWORD channelIndex) const {
    ZR_ASSERT_UI_THREAD();
    return Lookup(m_channels, channelIndex);
}
HTREEITEM CMeetingUserTreeCtrl::FindGatewayItem(DWORD endpointId) const {
    ZR_ASSERT_UI_THREAD();
    return Lookup(m_endpoints, endpointId);
}
// Cameras are in no map, because their data is only a number within the member. The member's
// children are searched instead, and the own-screen item is found the same way by its reserved
// number.
HTREEITEM CMeetingUserTreeCtrl::FindCameraItem(DWORD memberId, DWORD camera) const {
    ZR_ASSERT_UI_THREAD();
    HTREEITEM member = FindMemberItem(memberId);
    if (member == nullptr) {
        return nullptr;
    }
    for (HTREEITEM c = GetChildItem(member); c != nullptr; c = GetNextSiblingItem(c)) {
        if (DataOf(c) == camera) {
            return c;
        }
    }
    return nullptr;
}

void CMeetingUserTreeCtrl::UpdateStatus() {
    ZR_ASSERT_UI_THREAD();
    RepaintLater();
}

void CMeetingUserTreeCtrl::RepaintLater() {
    if (m_bRepaintQueued) {
        return;
    }
    // Many changes in a row lead to one repaint, since the flag stays set until the queued call
    // runs. It takes RunLater's result, so when nothing could be queued the next change tries
    // again.
    m_bRepaintQueued = RunLater(0, [this] {
        m_bRepaintQueued = false;
        Invalidate(FALSE);
    });
}

// ---- Fill ----------------------------------------------------------------------------

bool CMeetingUserTreeCtrl::AddGroupItem(DWORD groupId, DWORD parentGroupId, const char* textAnsi) {
    ZR_ASSERT_UI_THREAD();
    if (m_groups.count(groupId) != 0) {
        return false;
    }
    // A parent id of 0 or one not in the tree puts the group at the top level, so a parent has to
    // be added before its subgroups to hold them.
    HTREEITEM parent = parentGroupId != 0 ? FindGroupItem(parentGroupId) : nullptr;
    HTREEITEM item =
        InsertIndexedItem(&m_groups, groupId, textAnsi, TI_FOLDER, parent != nullptr ? parent : TVI_ROOT, TVI_LAST);
    if (item == nullptr) {
        return false;
    }
    ScrollIntoViewLater(item);
    return true;
}

bool CMeetingUserTreeCtrl::AddMemberItem(DWORD meetingUserId, DWORD groupId, const char* textAnsi) {
    ZR_ASSERT_UI_THREAD();
    HTREEITEM group = FindGroupItem(groupId);
    // Without its group item the user is not shown at all; there is no fallback to the top level
    // as there is for groups.
    if (m_invited.count(meetingUserId) != 0 || group == nullptr) {
        return false;
    }
    HTREEITEM item = InsertIndexedItem(&m_invited, meetingUserId, textAnsi, TI_USER_OFFLINE, group, TVI_LAST);
    if (item == nullptr) {
        return false;
    }
    RepaintLater();
    return true;
}

// Replaces the user's invited item with a member item. The session's tables must already hold both
// records, and the member has to belong to the given user.
bool CMeetingUserTreeCtrl::SetMemberJoined(DWORD meetingUserId, DWORD memberId) {
    ZR_ASSERT_UI_THREAD();
    CCMSSessionMgr* s = Session();
    if (s == nullptr) {
        return false;
    }
    const tag_MEETING_MEMBER_INFO* member = s->FindMember(memberId);
    const tag_MEETING_USER_INFO* user = s->FindMeetingUser(meetingUserId);
    if (member == nullptr || user == nullptr || member->UserID != meetingUserId) {
        return false;
    }
    // Tested before the invited item is removed, so that a member already shown or a missing group
    // does not cost the user his present item.
    if (m_members.count(memberId) != 0 || FindGroupItem(user->GroupID) == nullptr) {
        return false;
    }
    // Copies: the records live in the link's tables.
    const tag_MEETING_MEMBER_INFO record = *member;
    const DWORD groupId = user->GroupID;
    const std::string name = Field(user->Name, sizeof(user->Name));
    // There is no invited item when another terminal of the same user joined earlier; the new
    // member is then simply added beside it.
    if (HTREEITEM invited = FindInvitedItem(meetingUserId)) {
        RemoveItemIndexed(invited);
    }
    return AddJoinedMemberItem(record, groupId, name.c_str());
}

bool CMeetingUserTreeCtrl::AddJoinedMemberItem(const tag_MEETING_MEMBER_INFO& member,
                                               DWORD groupId, const char* nameAnsi) {
    HTREEITEM group = FindGroupItem(groupId);
    CCMSSessionMgr* s = Session();
    if (group == nullptr || s == nullptr) {
        return false;
    }
    char text[128];
    // The name is held to 60 bytes and the longest bracketed address takes 17, so the closing
    // bracket always fits. SetMemberLeft relies on the bracket when it has to recover the name
    // from the label.
    if (s->IsOwnMember(member.MemberID)) {
        snprintf(text, sizeof(text), "%.60s[Local]", nameAnsi);
    } else {
        // The address is the record's word at offset 12, in host order.
        const DWORD ip = member.Value12;
        snprintf(text, sizeof(text), "%.60s[%u.%u.%u.%u]", nameAnsi, (ip >> 24) & 0xFF,
                 (ip >> 16) & 0xFF, (ip >> 8) & 0xFF, ip & 0xFF);
    }
    // Members go to the top of their group and invited users to its end, so those present stand
    // above those still awaited.
    HTREEITEM item = InsertItem(text, TI_USER_ONLINE, TI_USER_ONLINE, group, TVI_FIRST);
    if (item == nullptr) {
        return false;
    }
    // These entries belong together: ForgetSubtree removes them as a set, and SetMemberLeft reads
    // the user and group back from them. The set per user holds several ids when he has joined
    // from several terminals.
    SetItemData(item, member.MemberID);
    m_members[member.MemberID] = item;
    m_memberUser[member.MemberID] = member.UserID;
    m_memberGroup[member.MemberID] = groupId;
    m_membersByUser[member.UserID].insert(member.MemberID);
    // A count above MEETING_MEMBER_CHANNELS is cut to it, so the record cannot create more camera
    // items than that.
    const int count = member.ChannelCount < MEETING_MEMBER_CHANNELS ? member.ChannelCount
                                                                    : MEETING_MEMBER_CHANNELS;
    const std::string camera = GetLanguageString(kSection, "camera");
    for (int k = 0; k < count; ++k) {
        char label[96];
        // The label counts from 1 and the item data from 0, so the first camera ends in "1" and is
        // addressed as 0.
        snprintf(label, sizeof(label), "%.60s%d", camera.c_str(), k + 1);
        HTREEITEM c = InsertItem(label, TI_ENDPOINT, TI_ENDPOINT, item, TVI_LAST);
        // A camera that could not be inserted is left out; the member still counts as added.
        if (c != nullptr) {
            SetItemData(c, static_cast<DWORD_PTR>(k));
        }
    }
    RepaintLater();
    return true;
}

// Removes one terminal's item and, when it was the user's last, lists him as invited again. The
// group is sought first in the directory, then as the one he was shown in.
bool CMeetingUserTreeCtrl::SetMemberLeft(DWORD memberId) {
    ZR_ASSERT_UI_THREAD();
    HTREEITEM item = FindMemberItem(memberId);
    if (item == nullptr) {
        return false;
    }
    // User, group and label must be read before RemoveItemIndexed, which erases the map entries
    // and deletes the item they come from.
    const DWORD userId = m_memberUser[memberId];
    const DWORD formerGroup = m_memberGroup[memberId];
    HTREEITEM formerGroupItem = FindGroupItem(formerGroup);
    std::string formerGroupText = formerGroupItem != nullptr ? GetItemText(formerGroupItem) : "";
    std::string label = GetItemText(item);
    RemoveItemIndexed(item);
    // The removal above drops the user's set once it is empty, so an entry found here means at
    // least one more member item.
    if (m_membersByUser.count(userId) != 0) {
        return true;  // another terminal of the same user is still in the meeting
    }
    CCMSSessionMgr* s = Session();
    const tag_CMS_USER_ENTRY* record = s != nullptr ? s->FindUserById(userId) : nullptr;
    if (record != nullptr && FindGroupItem(record->info.dwGroupID) != nullptr) {
        AddMemberItem(userId, record->info.dwGroupID,
                      Field(record->info.szName, sizeof(record->info.szName)).c_str());
        return true;
    }
    // No directory record, or its group is not in the meeting: the user goes back into the
    // group he was listed in, under his name rather than the group's.
    std::string name;
    if (const tag_MEETING_USER_INFO* user = s != nullptr ? s->FindMeetingUser(userId) : nullptr) {
        name = Field(user->Name, sizeof(user->Name));
    } else if (record != nullptr) {
        name = Field(record->info.szName, sizeof(record->info.szName));
    } else {
        // The last bracket is the one added with the address or "[Local]", so a name that has
        // brackets of its own survives: "A[1][Local]" gives "A[1]".
        const size_t bracket = label.rfind('[');
        name = bracket != std::string::npos ? label.substr(0, bracket) : formerGroupText;
    }
    // If that group has gone as well, AddMemberItem refuses and the user is not listed; the result
    // is still true because the member item was removed.
    AddMemberItem(userId, formerGroup, name.c_str());
    return true;
}

bool CMeetingUserTreeCtrl::AddMeetingChannelItem(const tag_MEETING_AV_CHANNEL& channel) {
    ZR_ASSERT_UI_THREAD();
    const DWORD index = channel.Index;
    // The root is null before ResetTree and after DeleteAllItems, and channels are refused during
    // that time.
    if (m_hAVRoot == nullptr || m_channels.count(index) != 0) {
        return false;
    }
    // The terminal keeps at most 31 characters of the name.
    const std::string name = Field(channel.Name, 31);
    HTREEITEM item = InsertItem(name.c_str(), TI_ENDPOINT, TI_ENDPOINT, m_hAVRoot, TVI_LAST);
    if (item == nullptr) {
        return false;
    }
    SetItemData(item, index);
    m_channels[index] = item;
    // Expanded after the insertion, when the root has a child to show.
    Expand(m_hAVRoot, TVE_EXPAND);
    RepaintLater();
    return true;
}

bool CMeetingUserTreeCtrl::AddGatewayItem(const tag_H323_ENDPOINT_INFO& endpoint) {
    ZR_ASSERT_UI_THREAD();
    if (m_hGatewayRoot == nullptr) {
        return false;
    }
    char text[128];
    snprintf(text, sizeof(text), "%s<%s>", Field(endpoint.Name, sizeof(endpoint.Name)).c_str(),
             Field(endpoint.Address, sizeof(endpoint.Address)).c_str());
    // An endpoint already shown only gets its new text, and the result is false: true means that a
    // new item was created.
    if (HTREEITEM shown = FindGatewayItem(endpoint.ID)) {
        SetItemText(shown, text);
        RepaintLater();
        return false;
    }
    HTREEITEM item = InsertItem(text, TI_ENDPOINT, TI_ENDPOINT, m_hGatewayRoot, TVI_LAST);
    if (item == nullptr) {
        return false;
    }
    SetItemData(item, endpoint.ID);
    m_endpoints[endpoint.ID] = item;
    RepaintLater();
    return true;
}

bool CMeetingUserTreeCtrl::RemoveGatewayItem(DWORD endpointId) {
    ZR_ASSERT_UI_THREAD();
    HTREEITEM item = FindGatewayItem(endpointId);
    if (item == nullptr) {
        return false;
    }
    RemoveItemIndexed(item);
    return true;
}

bool CMeetingUserTreeCtrl::AddMyScreenItem(DWORD memberId) {
    ZR_ASSERT_UI_THREAD();
    HTREEITEM member = FindMemberItem(memberId);
    // A member has at most one screen item. It is told from his cameras by its reserved number, so
    // it can be added and removed without renumbering them.
    if (member == nullptr || FindCameraItem(memberId, kMeetingOwnScreenCamera) != nullptr) {
        return false;
    }
    HTREEITEM item = InsertItem(GetLanguageString(kSection, "my_screen"), TI_SCREEN,
                                TI_SCREEN, member, TVI_LAST);
    if (item == nullptr) {
        return false;
    }
    SetItemData(item, kMeetingOwnScreenCamera);
    RepaintLater();
    return true;
}

bool CMeetingUserTreeCtrl::RemoveMyScreenItem(DWORD memberId) {
    ZR_ASSERT_UI_THREAD();
    HTREEITEM item = FindCameraItem(memberId, kMeetingOwnScreenCamera);
    if (item == nullptr) {
        return false;
    }
    RemoveItemIndexed(item);
    return true;
}

// Takes an item and everything below it out of the maps without deleting anything. It has to run
// while the items still exist, because KindOf and DataOf read the image, data and parent from the
// tree.
void CMeetingUserTreeCtrl::ForgetSubtree(HTREEITEM item) {
    for (HTREEITEM c = GetChildItem(item); c != nullptr; c = GetNextSiblingItem(c)) {
        ForgetSubtree(c);
    }
    // The bold item is reset so that the tree does not keep a handle to an item about to be
    // deleted.
    if (item == GetBoldItem()) {
        SetBoldItem(nullptr);
    }
    const DWORD id = DataOf(item);
    switch (KindOf(item)) {
    case MIK_GROUP:
        // The entry is erased only when it points to this very item, so an entry that another item
        // has taken over under the same id stays.
        if (Lookup(m_groups, id) == item) {
            m_groups.erase(id);
        }
        break;
    case MIK_INVITED:
        if (Lookup(m_invited, id) == item) {
            m_invited.erase(id);
        }
        break;
    case MIK_MEMBER: {
        if (Lookup(m_members, id) != item) {
            break;
        }
        m_members.erase(id);
        m_memberGroup.erase(id);
        auto user = m_memberUser.find(id);
        if (user != m_memberUser.end()) {
            // An emptied set is erased as a whole, because SetMemberLeft takes the mere presence
            // of an entry as a sign that the user is still there. The m_memberUser entry goes
            // last, since its value is the key used here.
            auto set = m_membersByUser.find(user->second);
            if (set != m_membersByUser.end()) {
                set->second.erase(id);
                if (set->second.empty()) {
                    m_membersByUser.erase(set);
                }
            }
            m_memberUser.erase(user);
        }
        break;
    }
    case MIK_AV_CHANNEL:
        if (Lookup(m_channels, id) == item) {
            m_channels.erase(id);
        }
        break;
    case MIK_ENDPOINT:
        if (Lookup(m_endpoints, id) == item) {
            m_endpoints.erase(id);
        }
        break;
    // Cameras and the two roots are in no map, so there is nothing to erase for them.
    default:
        break;
    }
}

void CMeetingUserTreeCtrl::RemoveItemIndexed(HTREEITEM item) {
    // Must come before DeleteItem: afterwards the handles would be invalid and the maps would
    // still return them.
    ForgetSubtree(item);
    DeleteItem(item);
    RepaintLater();
}

BOOL CMeetingUserTreeCtrl::DeleteAllItems() {
    ZR_ASSERT_UI_THREAD();
    // All maps are emptied at once instead of item by item through ForgetSubtree. This comes
    // before the base class deletes the items, so a lookup made meanwhile finds nothing rather
    // than a dead handle.
    m_groups.clear();
    m_invited.clear();
    m_members.clear();
    m_channels.clear();
    m_endpoints.clear();
    m_memberUser.clear();
    m_memberGroup.clear();
    m_membersByUser.clear();
    m_hAVRoot = nullptr;
    m_hGatewayRoot = nullptr;
    ForgetPending();
    return CNavTreeCtrl::DeleteAllItems();
}

// Everything shown is lost, groups and members included, so they have to be added again
// afterwards. The roots get fixed data values of their own in place of an id.
void CMeetingUserTreeCtrl::ResetTree() {
    ZR_ASSERT_UI_THREAD();
    DeleteAllItems();
    m_hAVRoot = InsertItem(GetLanguageString(kSection, "meeting_av_channel"), TI_FOLDER,
                           TI_FOLDER, TVI_ROOT, TVI_LAST);
    if (m_hAVRoot != nullptr) {
        SetItemData(m_hAVRoot, kMeetingAVRootData);
    }
    m_hGatewayRoot = InsertItem(GetLanguageString(kSection, "h323_gateway"), TI_FOLDER,
                                TI_FOLDER, TVI_ROOT, TVI_LAST);
    if (m_hGatewayRoot != nullptr) {
        SetItemData(m_hGatewayRoot, kMeetingGatewayRootData);
    }
    Invalidate(FALSE);
}

void CMeetingUserTreeCtrl::ClearMembers() {
    ZR_ASSERT_UI_THREAD();
    HTREEITEM top = GetRootItem();
    while (top != nullptr) {
        // The next sibling is fetched first because `top` no longer exists after its removal. Each
        // top-level group takes its subgroups and users with it, while the two roots and their
        // children stay.
        HTREEITEM next = GetNextSiblingItem(top);
        if (top != m_hAVRoot && top != m_hGatewayRoot) {
            RemoveItemIndexed(top);
        }
        top = next;
    }
}

BOOL CMeetingUserTreeCtrl::DestroyWindow() {
    // Done while the window still exists, so no map or root handle outlives the tree's items.
    DeleteAllItems();
    return CNavTreeCtrl::DestroyWindow();
}

// ---- Selection -----------------------------------------------------------------------

void CMeetingUserTreeCtrl::SelectMemberCamera(DWORD memberId, DWORD camera) {
    ZR_ASSERT_UI_THREAD();
    HTREEITEM item = FindCameraItem(memberId, camera);
    if (item == nullptr) {
        return;
    }
    // Unlike OnItemSelected, this only marks the item and shows its control bar; it neither
    // selects a video window nor takes the focus.
    SelectItem(item);
    SetBoldItem(item);
    if (m_pPane != nullptr) {
        m_pPane->ShowControlBar(TSK_MEMBER_CAMERA, memberId, static_cast<int>(camera));
    }
}

void CMeetingUserTreeCtrl::SelectGatewayItem(DWORD endpointId) {
    ZR_ASSERT_UI_THREAD();
    if (HTREEITEM item = FindGatewayItem(endpointId)) {
        // Only marks the item and leaves the control bar as it is.
        SelectItem(item);
        SetBoldItem(item);
    }
}

void CMeetingUserTreeCtrl::SelectMeetingChannelItem(DWORD channelIndex) {
    ZR_ASSERT_UI_THREAD();
    if (HTREEITEM item = FindMeetingChannelItem(channelIndex)) {
        SelectItem(item);
        SetBoldItem(item);
    }
}

void CMeetingUserTreeCtrl::OnItemSelected(HTREEITEM item) {
    SetBoldItem(item);
    const MEETING_ITEM_KIND kind = KindOf(item);
    if (kind == MIK_MEMBER || kind == MIK_CAMERA) {
        // A camera's data is just its number, so the member id comes from the parent item.
        const DWORD memberId = kind == MIK_MEMBER ? DataOf(item) : DataOf(GetParentItem(item));
        if (m_pPane != nullptr) {
            if (kind == MIK_MEMBER) {
                m_pPane->ShowControlBar(TSK_MEMBER, memberId, 0);
            } else {
                m_pPane->ShowControlBar(TSK_MEMBER_CAMERA, memberId, static_cast<int>(DataOf(item)));
            }
        }
        if (m_pMainWnd != nullptr) {
            m_pMainWnd->SelectVideoWindow(kVideoKindMemberCamera, memberId, 0);
        }
        // Comes after the calls to the pane and the main window, so the focus ends up on the tree.
        SetFocus();
        return;
    }
    // Every other kind, and a null item, closes the control bar.
    if (m_pPane != nullptr) {
        m_pPane->CloseControlBar();
    }
}

// Also serves as the null check for m_pMainWnd: the Toggle methods use the pointer without testing
// it, so RunDefaultAction asks here first. The manager test counts only while the session is in a
// meeting.
bool CMeetingUserTreeCtrl::MayManage() {
    if (m_pMainWnd == nullptr) {
        return false;
    }
    if (m_pMainWnd->CheckMeetingRight()) {
        return true;
    }
    CCMSSessionMgr* s = Session();
    return s != nullptr && s->IsInMeeting() && m_pMainWnd->IsMeetingManagerUser();
}

// ---- Actions -------------------------------------------------------------------------

void CMeetingUserTreeCtrl::ToggleMemberCamera(DWORD memberId, DWORD camera) {
    CCMSSessionMgr* s = Session();
    // An own camera is opened as a local channel and not through the meeting. Without a session
    // the member is treated as a remote one.
    if (s != nullptr && s->IsOwnMember(memberId)) {
        if (m_pMainWnd->IsLocalChannelOpen(camera)) {
            m_pMainWnd->CloseLocalChannel(camera);
        } else {
            m_pMainWnd->OpenLocalChannel(camera, kAny, kAny, 1, 1);
        }
    } else if (m_pMainWnd->IsUserChannelOpen(memberId, camera)) {
        m_pMainWnd->CloseUserChannel(memberId, camera, true);
    } else {
        m_pMainWnd->OpenMemberVideo(memberId, camera, kAny, kAny, 1, 1);
    }
}

void CMeetingUserTreeCtrl::ToggleMeetingChannel(DWORD index) {
    if (m_pMainWnd->IsMeetingChannelOpen(index)) {
        m_pMainWnd->CloseMeetingChannel(index, true);
    } else {
        m_pMainWnd->OpenMeetingChannel(index, 0, kAny, kAny, 1, 1);
    }
}

void CMeetingUserTreeCtrl::ToggleGatewayChannel(DWORD endpointId, DWORD channel) {
    if (m_pMainWnd->IsGatewayChannelOpen(endpointId, channel)) {
        m_pMainWnd->CloseGatewayChannel(endpointId, channel, true);
    } else {
        m_pMainWnd->OpenGatewayChannel(endpointId, channel, kAny, kAny, 1, 1);
    }
}

void CMeetingUserTreeCtrl::RunDefaultAction(HTREEITEM item) {
    ZR_ASSERT_UI_THREAD();
    if (item == nullptr || !MayManage()) {
        return;
    }
    // Only cameras, channels and endpoints have a default action. The other kinds return at once,
    // so the pane is activated only after something was toggled.
    switch (KindOf(item)) {
    case MIK_CAMERA:
        ToggleMemberCamera(DataOf(GetParentItem(item)), DataOf(item));
        break;
    case MIK_AV_CHANNEL:
        ToggleMeetingChannel(DataOf(item));
        break;
    case MIK_ENDPOINT:
        // An endpoint is toggled by its channel 0 only.
        ToggleGatewayChannel(DataOf(item), 0);
        break;
    default:
        return;
    }
    if (m_pPane != nullptr) {
        m_pPane->ActivatePane(0);
    }
}

void CMeetingUserTreeCtrl::OnItemActivate(HTREEITEM item) {
    if (item == nullptr) {
        return;
    }
    // An item with children just opens or closes. A member without cameras has none and reaches
    // RunDefaultAction, which does nothing for that kind.
    if (ItemHasChildren(item)) {
        Expand(item, TVE_TOGGLE);
    } else {
        RunDefaultAction(item);
    }
    OnItemSelected(item);
    Invalidate(FALSE);
}

void CMeetingUserTreeCtrl::OnShortcutKey(UINT key) {
    ZR_ASSERT_UI_THREAD();
    HTREEITEM item = GetSelectedItem();
    const MEETING_ITEM_KIND kind = KindOf(item);
    // A missing selection is covered as well, since KindOf gives MIK_NONE for null.
    if ((kind != MIK_MEMBER && kind != MIK_CAMERA) || !MayManage()) {
        return;
    }
    const bool cameraItem = kind == MIK_CAMERA;
    const DWORD memberId = cameraItem ? DataOf(GetParentItem(item)) : DataOf(item);
    // On a member item the command goes to camera 0, and cameraItem tells MemberCommand that no
    // particular camera was selected.
    const DWORD camera = cameraItem ? DataOf(item) : 0;
    CCMSSessionMgr* s = Session();
    const bool own = s != nullptr && s->IsOwnMember(memberId);
    UINT command = 0;
    switch (key) {
    case 'O':
    case 'o':
        command = MMC_OPEN_VIDEO;
        break;
    case 'U':
    case 'u':
        command = MMC_MUTE;
        break;
    case 'H':
    case 'h':
        // H on the own member does the same as U; on another member it is the speak command.
        command = own ? MMC_MUTE : MMC_SPEAK;
        break;
    default:
        return;
    }
    MemberCommand(command, memberId, camera, cameraItem);
}
