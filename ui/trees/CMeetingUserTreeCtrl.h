#pragma once
// The meeting view of the navigation pane (control 1004): the meeting's two AV channels
// under the first root, its H.323 endpoints under the second, then its groups with their
// users, each user either joined (a member with his cameras, at the start of his group) or
// invited and not joined (at the end of his group). Outside a meeting it holds only the
// two roots. The meeting layer fills it; the video wall selects in it. Members' video,
// floor, rights and removal, and the endpoints, are driven from it by selection, Enter,
// double click, menu 3054, the O/U/H keys and drags onto video windows, all under the
// manager rule (outside a meeting, or own role host or controller).
//
// The kind of an item is its image and its place; its data is its id. Every fill and
// lookup goes through indexes by id per kind, kept on every insert and delete, so a room of
// hundreds of members fills in linear time; the results are those of the depth-first
// searches of the whole tree, since duplicates are refused. State changes elsewhere only
// mark the tree for one repaint per pass of the event loop, which draws the visible rows.
//
// UI thread only.

#include <map>
#include <memory>
#include <set>
#include <string>

#include "ui/navigation/core/MeetingTreeRules.h"
#include "ui/trees/CNavTreeCtrl.h"

struct tag_H323_ENDPOINT_INFO;
struct tag_MEETING_AV_CHANNEL;
struct tag_MEETING_MEMBER_INFO;

// Item data of the two roots, and the camera number of the own screen item.
constexpr DWORD kMeetingAVRootData = 0xFFFFFFFFu;       // -1
constexpr DWORD kMeetingGatewayRootData = 0xFFFFFFFEu;  // -2
constexpr DWORD kMeetingOwnScreenCamera = 7;

// What an item of the meeting tree is.
enum MEETING_ITEM_KIND : int {
    MIK_NONE = 0,
    MIK_AV_ROOT,
    MIK_GATEWAY_ROOT,
    MIK_AV_CHANNEL,   // data: the channel index byte
    MIK_ENDPOINT,     // data: endpoint id
    MIK_GROUP,        // data: group id
    MIK_INVITED,      // not joined; data: meeting user id
    MIK_MEMBER,       // joined; data: member id
    MIK_CAMERA,       // camera of a member (the own screen is camera 7); data: camera
};

class CMeetingUserTreeCtrl : public CNavTreeCtrl {
public:
    ~CMeetingUserTreeCtrl() override;

    // Filled by the meeting layer; each returns true when an item was added.
    // A group under its parent group (the top level when the parent is 0 or not shown);
    // nothing when the group is shown.
    bool AddGroupItem(DWORD groupId, DWORD parentGroupId, const char* textAnsi);
    // An invited user at the end of his group; nothing when he is listed as invited or the
    // group is not shown.
    bool AddMemberItem(DWORD meetingUserId, DWORD groupId, const char* textAnsi);
    // The user joined as that member: his invited entry goes, the member is listed at the
    // start of the user's group with one item per camera. Nothing unless the member and the
    // meeting user are known to the meeting link and belong together, when the member is
    // shown already or the group is not.
    bool SetMemberJoined(DWORD meetingUserId, DWORD memberId);
    // The member left: his item goes, and unless another member stands for the same user,
    // the user is listed as invited again at the end of his group. True when the member was
    // shown.
    bool SetMemberLeft(DWORD memberId);
    // An AV channel at the end of the first root (which opens); nothing when the channel
    // index is shown.
    bool AddMeetingChannelItem(const tag_MEETING_AV_CHANNEL& channel);
    // An endpoint under the second root; when it is shown, its text is replaced instead
    // (false then).
    bool AddGatewayItem(const tag_H323_ENDPOINT_INFO& endpoint);
    bool RemoveGatewayItem(DWORD endpointId);
    // The own screen (camera 7) under the member while the own screen channel is open;
    // called by the video wall.
    bool AddMyScreenItem(DWORD memberId);
    bool RemoveMyScreenItem(DWORD memberId);

    // Selection from the video wall: the camera item with the action bar for it (kind 5),
    // the endpoint, the AV channel of that index.
    void SelectMemberCamera(DWORD memberId, DWORD camera);
    void SelectGatewayItem(DWORD endpointId);
    void SelectMeetingChannelItem(DWORD channelIndex);

    // Every item goes and the two roots come back (also the state after creation).
    void ResetTree();
    // Every top-level item but the two roots goes; the roots keep their children.
    void ClearMembers();
    // A state the tree draws changed (floor, mute, rights, open windows): one repaint in
    // this pass of the event loop for every change of the pass (Redraw paints at once).
    void UpdateStatus();
    // 'O', 'U' and 'H' on the selected member or camera, under the manager rule.
    void OnShortcutKey(UINT key);

    // Lookups (null when not shown).
    HTREEITEM GetAVRootItem() const { return m_hAVRoot; }
    HTREEITEM GetGatewayRootItem() const { return m_hGatewayRoot; }
    HTREEITEM FindGroupItem(DWORD groupId) const;
    HTREEITEM FindMemberItem(DWORD memberId) const;
    HTREEITEM FindInvitedItem(DWORD meetingUserId) const;
    HTREEITEM FindMeetingChannelItem(DWORD channelIndex) const;
    HTREEITEM FindGatewayItem(DWORD endpointId) const;
    HTREEITEM FindCameraItem(DWORD memberId, DWORD camera) const;
    MEETING_ITEM_KIND KindOf(HTREEITEM item) const;

    // The manager rule: outside a meeting, or own role host or controller.
    bool MayManage();
    // Writes the item's 6-byte drag record {u8 kind, u8 channel, u32 id} into the share
    // buffer; false when the item does not drag or the rule forbids it.
    bool FillDragData(HTREEITEM item);
    // The default action of an item (double click, Enter on a leaf).
    void RunDefaultAction(HTREEITEM item);

    // Hides the base's: the indexes go with the items. Leaves no roots (ResetTree does).
    BOOL DeleteAllItems();
    BOOL DestroyWindow() override;

    void OnItemSelected(HTREEITEM item) override;
    void OnItemActivate(HTREEITEM item) override;
    bool PrepareMenu(HTREEITEM item, CMenu& menu, CMenu** sub) override;
    void OnMenuCommand(UINT id, HTREEITEM item) override;
    bool IsItemBold(HTREEITEM item) override;
    void DrawItemState(const RECT& rect, HTREEITEM item, CDC* pDC, bool selected) override;
    void SetItemTextColor(HTREEITEM item, CDC* pDC, bool selected) override;
    bool CanDragItem(HTREEITEM item) override;
    // Right click: the menu of the item there, or of the empty area (sub-menu 5).
    void OnRButtonUp(UINT flags, CPoint point) override;

protected:
    // The text for an endpoint (32853): the modal prompt; false on cancel or an empty text.
    virtual bool AskUserInputText(std::string* textAnsi);

private:
    // What a command acts on, taken from an item before a menu runs (the item may go while
    // it is open).
    struct Target {
        MEETING_ITEM_KIND kind = MIK_NONE;
        DWORD id = 0;      // channel index, endpoint id, group or user id
        DWORD member = 0;  // member and camera items
        DWORD camera = 0;
    };
    Target TargetOf(HTREEITEM item) const;
    tag_MEETING_ITEM_STATE StateOf(const Target& target);
    void RunCommand(UINT command, const Target& target);
    bool AddJoinedMemberItem(const tag_MEETING_MEMBER_INFO& member, DWORD groupId,
                             const char* nameAnsi);
    void RemoveItemIndexed(HTREEITEM item);
    void ForgetSubtree(HTREEITEM item);
    // After the refresh emptied the tree: the groups the meeting link knows come back, so
    // that the user list asked for again finds them.
    void RestoreGroups();
    void MemberCommand(UINT command, DWORD memberId, DWORD camera, bool cameraItem);
    void ChannelCommand(UINT command, const Target& target);
    void GatewayCommand(UINT command, const Target& target);
    void ToggleMemberCamera(DWORD memberId, DWORD camera);
    void ToggleMeetingChannel(DWORD index);
    void ToggleGatewayChannel(DWORD endpointId, DWORD channel);
    DWORD DataOf(HTREEITEM item) const;
    int ImageOf(HTREEITEM item) const;
    // Marks the tree for one repaint in this pass of the event loop.
    void RepaintLater();

    HTREEITEM m_hAVRoot = nullptr;
    HTREEITEM m_hGatewayRoot = nullptr;
    std::map<DWORD, HTREEITEM> m_groups;
    std::map<DWORD, HTREEITEM> m_invited;    // by meeting user id
    std::map<DWORD, HTREEITEM> m_members;    // by member id
    std::map<DWORD, HTREEITEM> m_channels;   // by channel index
    std::map<DWORD, HTREEITEM> m_endpoints;  // by endpoint id
    // The user and the group each shown member was listed with, and the shown members of
    // each user (one user may be in the meeting from two terminals).
    std::map<DWORD, DWORD> m_memberUser;
    std::map<DWORD, DWORD> m_memberGroup;
    std::map<DWORD, std::set<DWORD>> m_membersByUser;
    bool m_bRepaintQueued = false;
    // Expires with the tree: a command chosen in a menu or a prompt runs only if it lives.
    std::shared_ptr<int> m_pMenuAlive = std::make_shared<int>(0);
};
