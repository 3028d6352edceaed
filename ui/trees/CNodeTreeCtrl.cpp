/*
 * Builds and serves a tree of areas, devices, channels, talk groups and radio terminals, with
 * relay stations among the devices. The Add methods insert rows and index them by id, parents
 * before children, since a device needs its area row and a channel its device row. No row stores
 * its kind: KindOf works it out from the row's image and its parents' images, and selection,
 * activation, dragging and drawing all branch on that answer. Session data supplies device kinds,
 * channel states and first channels. DeleteAllItems empties every index together with the rows.
 */
#include "ui/trees/CNodeTreeCtrl.h"

#include <cstring>

#include "cms/CCMSSessionMgr.h"
#include "framework/runtime/ZROwnerCheck.h"
#include "libs/uxora/CVideoDropTarget.h"
#include "platform/window/CDC.h"
#include "ui/navigation/INavigationHost.h"
#include "ui/navigation/INavigationPane.h"
#include "ui/navigation/core/ActionBarRules.h"
#include "ui/navigation/core/TreeStatusDots.h"
#include "ui/trees/TreeImages.h"

namespace {

constexpr BYTE kKindRelayStation1 = 16;
constexpr BYTE kKindRelayStation2 = 17;
// The same number as kKindRelayStation1 but from a different set: this is compared with channel
// types, the other with device kinds.
constexpr BYTE kChannelTypeTalkGroup = 16;
constexpr BYTE kDragDeviceChannel = 2;
constexpr BYTE kDragRelayStation = 6;
constexpr int kVideoKindDeviceChannel = 1;

// The image chosen here also decides what KindOf later says about the row, so a changed mapping
// changes behaviour as well as looks.
int DeviceImage(BYTE kind) {
    switch (kind) {
    case 2:
    case 5:
        return TI_CAMERA;
    case 3:
        return TI_SPEED_DOME;
    case 4:
        return TI_DOME;
    case 6:
        return TI_DEVICE_PANEL;
    case 9:
        return TI_DEVICE_RECORDER;
    case 16:
    case 17:
        return TI_RELAY_STATION;
    case 18:
        return TI_RADIO_TERMINAL;
    default:
        return TI_DEVICE;
    }
}

int ChannelImage(BYTE type) {
    switch (type) {
    case 3:
        return TI_SPEED_DOME;
    case 4:
        return TI_DOME;
    case kChannelTypeTalkGroup:
        return TI_TALK_GROUP;
    default:
        return TI_CAMERA;
    }
}

// Camera and dome images count as devices too, because DeviceImage gives them to kinds 2 to 5.
// They overlap with IsChannelImage, so an image alone cannot tell a device from a channel.
bool IsDeviceImage(int image) {
    switch (image) {
    case TI_DEVICE:
    case TI_DEVICE_RECORDER:
    case TI_DEVICE_PANEL:
    case TI_RADIO_TERMINAL:
    case TI_SPEED_DOME:
    case TI_DOME:
    case TI_CAMERA:
    case TI_RELAY_STATION:
        return true;
    default:
        return false;
    }
}

bool IsChannelImage(int image) {
    return image == TI_SPEED_DOME || image == TI_DOME || image == TI_CAMERA;
}

// Uses find rather than the index operator, which would add a null entry for each unknown id and
// make the duplicate checks by count refuse that id later.
HTREEITEM Lookup(const std::map<DWORD, HTREEITEM>& index, DWORD id) {
    auto it = index.find(id);
    return it == index.end() ? nullptr : it->second;
}

}  // namespace

// Returns -1 for a null item or a failed query, which lets callers pass the parent of a root row
// without testing it first.
int CNodeTreeCtrl::ImageOf(HTREEITEM item) const {
    int image = -1, selected = -1;
    if (item == nullptr || !GetItemImage(item, image, selected)) {
        return -1;
    }
    return image;
}

tag_CMS_DEVICE_INFO* CNodeTreeCtrl::Device(DWORD id) const {
    CCMSSessionMgr* s = Session();
    return s != nullptr ? s->FindDevice(id) : nullptr;
}

// Classifies a row by its image, then by its place. For example, TI_CAMERA under an area folder is
// a device, while the same image under a TI_DEVICE row is a channel. The order of the tests
// matters: talk groups, terminals and relay stations are settled by image alone before the device
// test, which would otherwise claim a relay station in an area.
NODE_ITEM_KIND CNodeTreeCtrl::KindOf(HTREEITEM item) const {
    ZR_ASSERT_UI_THREAD();
    const int image = ImageOf(item);
    if (image < 0) {
        return NIK_NONE;
    }
    HTREEITEM parent = GetParentItem(item);
    const int parentImage = ImageOf(parent);
    // A folder directly below a relay station is not an area, so rows inside it are not taken for
    // devices of an area.
    const bool parentIsArea = parent != nullptr && parentImage == TI_FOLDER &&
                              ImageOf(GetParentItem(parent)) != TI_RELAY_STATION;
    if (image == TI_FOLDER) {
        return parentImage == TI_RELAY_STATION ? NIK_NONE : NIK_AREA;
    }
    if (image == TI_TALK_GROUP) {
        return NIK_TALK_GROUP;
    }
    if (image == TI_RADIO_TERMINAL) {
        return NIK_RADIO_TERMINAL;
    }
    if (image == TI_RELAY_STATION) {
        return NIK_RELAY_STATION;
    }
    if (parentIsArea && IsDeviceImage(image)) {
        CCMSSessionMgr* s = Session();
        const DWORD id = static_cast<DWORD>(GetItemData(item));
        // Without a session a single-channel device cannot be recognised and counts as a plain
        // device.
        return s != nullptr && s->IsSingleChannelDevice(id) ? NIK_SINGLE_DEVICE : NIK_DEVICE;
    }
    if (IsChannelImage(image) && parent != nullptr && IsDeviceImage(parentImage)) {
        return NIK_CHANNEL;
    }
    return NIK_NONE;
}

void CNodeTreeCtrl::InsertIndexed(std::map<DWORD, HTREEITEM>& index, DWORD id, HTREEITEM item) {
    SetItemData(item, id);
    index[id] = item;
}

bool CNodeTreeCtrl::AddAreaItem(DWORD areaId, DWORD parentAreaId, const char* nameAnsi) {
    ZR_ASSERT_UI_THREAD();
    // Area ids are unique in the tree; a repeated id is refused and the existing row keeps its
    // name and place.
    if (m_areas.count(areaId) != 0) {
        return false;
    }
    // An unknown parent id is no error: the area goes to the top level. It is not moved if that
    // parent arrives later.
    HTREEITEM parent = FindAreaItem(parentAreaId);
    HTREEITEM item = InsertItem(nameAnsi, TI_FOLDER, TI_FOLDER, parent != nullptr ? parent : TVI_ROOT,
                                TVI_LAST);
    if (item == nullptr) {
        return false;
    }
    InsertIndexed(m_areas, areaId, item);
    // Opened after the insert, because a parent without children has nothing to expand.
    if (parent != nullptr && GetItemState(parent, TVIS_EXPANDED) == 0) {
        Expand(parent, TVE_EXPAND);
    }
    return true;
}

bool CNodeTreeCtrl::AddDeviceItem(DWORD deviceId, DWORD areaId, const char* nameAnsi) {
    ZR_ASSERT_UI_THREAD();
    HTREEITEM area = FindAreaItem(areaId);
    const tag_CMS_DEVICE_INFO* device = Device(deviceId);
    // All three must hold before a row is made: a new id, an area row to sit in, and a session
    // record to take the kind from.
    if (m_devices.count(deviceId) != 0 || area == nullptr || device == nullptr) {
        return false;
    }
    const bool station = device->byKind == kKindRelayStation1 || device->byKind == kKindRelayStation2;
    const int image = DeviceImage(device->byKind);
    // Relay stations go above the other devices of the area. Each goes first in turn, so stations
    // added as A, B end up as B, A.
    HTREEITEM item = InsertItem(nameAnsi, image, image, area, station ? TVI_FIRST : TVI_LAST);
    if (item == nullptr) {
        return false;
    }
    InsertIndexed(m_devices, deviceId, item);
    return true;
}

bool CNodeTreeCtrl::AddChannelItem(BYTE type, DWORD channelId, DWORD deviceId, DWORD /*channelNo*/,
                                   const char* nameAnsi) {
    ZR_ASSERT_UI_THREAD();
    // Dropped before the checks below, because a single-channel device gets no channel row and
    // returns false, yet its remembered first channel may have changed with this notice.
    m_firstChannel.erase(deviceId);
    CCMSSessionMgr* s = Session();
    HTREEITEM device = FindDeviceItem(deviceId);
    // A single-channel device shows no child row; its own row stands for the channel. Talk groups
    // share m_channels with channels, so an id used by one is refused for the other.
    if (m_channels.count(channelId) != 0 || device == nullptr ||
        (s != nullptr && s->IsSingleChannelDevice(deviceId))) {
        return false;
    }
    const int image = ChannelImage(type);
    HTREEITEM item = InsertItem(nameAnsi, image, image, device, TVI_LAST);
    if (item == nullptr) {
        return false;
    }
    InsertIndexed(m_channels, channelId, item);
    return true;
}

// Puts a device row under a talk group. One device can belong to several groups, so its rows are
// kept as a list per id and stay out of m_devices, which holds the one row under an area.
bool CNodeTreeCtrl::AddRelayGroupItem(DWORD deviceId, DWORD talkGroupId) {
    ZR_ASSERT_UI_THREAD();
    HTREEITEM group = FindTalkGroupItem(talkGroupId);
    const tag_CMS_DEVICE_INFO* device = Device(deviceId);
    if (group == nullptr || device == nullptr) {
        return false;
    }
    const int image = DeviceImage(device->byKind);
    HTREEITEM item = InsertItem(device->szName, image, image, group, TVI_LAST);
    if (item == nullptr) {
        return false;
    }
    SetItemData(item, deviceId);
    m_terminals[deviceId].push_back(item);
    return true;
}

// The id is not used: dot colours are read afresh while painting, so repainting the tree picks up
// whichever nodes changed.
void CNodeTreeCtrl::UpdateStatus(DWORD /*id*/) {
    ZR_ASSERT_UI_THREAD();
    // A storm of status notices repaints the tree once per period, not once per notice.
    if (m_bStatusRepaintQueued) {
        return;
    }
    m_bStatusRepaintQueued = RunLater(kStatusRepaintMs, [this] {
        // Cleared when the repaint is issued, so a notice arriving afterwards starts a new period
        // and is not lost.
        m_bStatusRepaintQueued = false;
        Invalidate(FALSE);
    });
}

HTREEITEM CNodeTreeCtrl::FindAreaItem(DWORD id) const {
    ZR_ASSERT_UI_THREAD();
    return Lookup(m_areas, id);
}
HTREEITEM CNodeTreeCtrl::FindDeviceItem(DWORD id) const {
    ZR_ASSERT_UI_THREAD();
    return Lookup(m_devices, id);
}
HTREEITEM CNodeTreeCtrl::FindChannelItem(DWORD id) const {
    ZR_ASSERT_UI_THREAD();
    HTREEITEM item = Lookup(m_channels, id);
    // The index also holds talk groups, so the image has to confirm that the row found is a
    // channel.
    return item != nullptr && IsChannelImage(ImageOf(item)) ? item : nullptr;
}
HTREEITEM CNodeTreeCtrl::FindTalkGroupItem(DWORD id) const {
    ZR_ASSERT_UI_THREAD();
    HTREEITEM item = Lookup(m_channels, id);
    return item != nullptr && ImageOf(item) == TI_TALK_GROUP ? item : nullptr;
}
// Gives the row added first when the terminal sits in several groups.
HTREEITEM CNodeTreeCtrl::FindRadioTerminalItem(DWORD id) const {
    ZR_ASSERT_UI_THREAD();
    auto it = m_terminals.find(id);
    return it == m_terminals.end() || it->second.empty() ? nullptr : it->second.front();
}

// Relies on the group row lying directly under its station; 0 when the group is unknown or its
// parent is something else.
DWORD CNodeTreeCtrl::GetTalkGroupStation(DWORD talkGroupId) const {
    ZR_ASSERT_UI_THREAD();
    HTREEITEM group = FindTalkGroupItem(talkGroupId);
    HTREEITEM station = group != nullptr ? GetParentItem(group) : nullptr;
    return station != nullptr && ImageOf(station) == TI_RELAY_STATION
               ? static_cast<DWORD>(GetItemData(station))
               : 0;
}

// Climbs exactly two levels, terminal to group to station, starting from the terminal's first row.
// With rows in groups of two stations, the answer is the station of the group filled first.
DWORD CNodeTreeCtrl::GetRadioTerminalStation(DWORD terminalId) const {
    ZR_ASSERT_UI_THREAD();
    HTREEITEM terminal = FindRadioTerminalItem(terminalId);
    HTREEITEM group = terminal != nullptr ? GetParentItem(terminal) : nullptr;
    HTREEITEM station = group != nullptr ? GetParentItem(group) : nullptr;
    return station != nullptr && ImageOf(station) == TI_RELAY_STATION
               ? static_cast<DWORD>(GetItemData(station))
               : 0;
}

// Starts at the item itself, so a station row returns its own id. Unlike the lookups by id, it
// follows the very row given, which matters for a terminal with several rows.
DWORD CNodeTreeCtrl::StationOf(HTREEITEM item) const {
    for (HTREEITEM p = item; p != nullptr; p = GetParentItem(p)) {
        if (ImageOf(p) == TI_RELAY_STATION) {
            return static_cast<DWORD>(GetItemData(p));
        }
    }
    return 0;
}

// Gives the channel a row stands for, or 0. A channel row holds it as data; a single-channel
// device asks the session once and remembers the answer, as this runs for each such row on every
// paint. An answer of 0 is remembered too, until AddChannelItem or DeleteAllItems drops it.
DWORD CNodeTreeCtrl::ChannelOf(HTREEITEM item) {
    ZR_ASSERT_UI_THREAD();
    const NODE_ITEM_KIND kind = KindOf(item);
    if (kind == NIK_CHANNEL) {
        return static_cast<DWORD>(GetItemData(item));
    }
    if (kind != NIK_SINGLE_DEVICE) {
        return 0;
    }
    const DWORD deviceId = static_cast<DWORD>(GetItemData(item));
    auto it = m_firstChannel.find(deviceId);
    if (it != m_firstChannel.end()) {
        return it->second;
    }
    CCMSSessionMgr* s = Session();
    const DWORD channel = s != nullptr ? s->FindDeviceFirstChannel(deviceId) : 0;
    m_firstChannel[deviceId] = channel;
    return channel;
}

void CNodeTreeCtrl::SelectChannelItem(DWORD channelId) {
    ZR_ASSERT_UI_THREAD();
    if (m_pPane != nullptr) {
        // Shown even if no row is found below, since the bar needs just the channel id.
        m_pPane->ShowControlBar(TSK_CHANNEL, channelId, 0);
    }
    HTREEITEM item = FindChannelItem(channelId);
    if (item == nullptr) {
        CCMSSessionMgr* s = Session();
        const tag_CMS_CHANNEL_INFO* channel = s != nullptr ? s->FindChannel(channelId) : nullptr;
        // Channels of a single-channel device have no row, so the device's row is selected in
        // their place.
        item = channel != nullptr ? FindDeviceItem(channel->dwDeviceID) : nullptr;
    }
    if (item != nullptr) {
        SelectItem(item);
        SetBoldItem(item);
    }
}

void CNodeTreeCtrl::SelectDeviceItem(DWORD deviceId) {
    ZR_ASSERT_UI_THREAD();
    HTREEITEM item = FindDeviceItem(deviceId);
    if (m_pPane != nullptr) {
        // The row's image tells a station from a device here; with no row in the tree, the plain
        // device bar is used.
        const bool station = item != nullptr && ImageOf(item) == TI_RELAY_STATION;
        m_pPane->ShowControlBar(station ? TSK_RELAY_STATION : TSK_DEVICE, deviceId, 0);
    }
    if (item != nullptr) {
        SelectItem(item);
        SetBoldItem(item);
    }
}

BOOL CNodeTreeCtrl::DeleteAllItems() {
    ZR_ASSERT_UI_THREAD();
    m_areas.clear();
    m_devices.clear();
    m_channels.clear();
    m_terminals.clear();
    m_firstChannel.clear();
    // Forgotten with the rows, so that a refilled tree asks the session for children again.
    m_askedChildren.clear();
    // Handles are dropped before the base deletes the rows, so a callback during the deletion
    // cannot find a dead one through the indexes.
    ForgetPending();
    return CNavTreeCtrl::DeleteAllItems();
}

BOOL CNodeTreeCtrl::DestroyWindow() {
    // Goes first, while the window still exists to delete its rows.
    DeleteAllItems();
    return CNavTreeCtrl::DestroyWindow();
}

void CNodeTreeCtrl::OnItemSelected(HTREEITEM item) {
    // Set before the early return, so a click on empty space also clears the bold row.
    SetBoldItem(item);
    // Data 0 means the row has no id to act on, and is handled like no selection.
    if (item == nullptr || GetItemData(item) == 0) {
        if (m_pPane != nullptr) {
            m_pPane->CloseControlBar();
        }
        return;
    }
    CCMSSessionMgr* s = Session();
    const DWORD id = static_cast<DWORD>(GetItemData(item));
    const NODE_ITEM_KIND kind = KindOf(item);
    // A row without children may simply not have been loaded yet, so selecting it asks for them.
    if (s != nullptr && !ItemHasChildren(item)) {
        const bool device = kind == NIK_DEVICE || kind == NIK_SINGLE_DEVICE || kind == NIK_RELAY_STATION;
        // The insert succeeds once per node, so a node that really is empty is not asked about at
        // each click. The first part of the key keeps area 5 and device 5 apart. The kind is
        // tested first, so other rows leave no mark in the set.
        if ((kind == NIK_AREA || device) && m_askedChildren.insert({device ? 1 : 0, id}).second) {
            s->RequestNodeChildren(id, device ? 1 : 0, nullptr, 0);
        }
    }
    if (m_pPane != nullptr) {
        switch (kind) {
        case NIK_DEVICE:
        case NIK_RELAY_STATION:
            m_pPane->ShowControlBar(TSK_DEVICE, id, 0);
            break;
        case NIK_SINGLE_DEVICE:
            // The bar gets the channel's id here, not the id held by the row, which is the
            // device's.
            m_pPane->ShowControlBar(TSK_CHANNEL, ChannelOf(item), 0);
            break;
        case NIK_CHANNEL:
            m_pPane->ShowControlBar(TSK_CHANNEL, id, 0);
            break;
        default:
            m_pPane->CloseControlBar();
            break;
        }
    }
    if ((kind == NIK_CHANNEL || kind == NIK_SINGLE_DEVICE) && m_pMainWnd != nullptr) {
        // Selects the video window of the channel, whether reached through its own row or through
        // its single-channel device.
        m_pMainWnd->SelectVideoWindow(kVideoKindDeviceChannel, ChannelOf(item), 0);
    }
}

// During a meeting only a meeting manager may open or drag. A true result also proves m_pMainWnd
// is set, which ToggleChannel depends on.
bool CNodeTreeCtrl::MayOpen() {
    CCMSSessionMgr* s = Session();
    return s != nullptr && m_pMainWnd != nullptr &&
           (!s->IsInMeeting() || m_pMainWnd->IsMeetingManagerUser());
}

// Call after MayOpen has returned true, as the main window is used untested. Channel 0 stands for
// none and is ignored.
void CNodeTreeCtrl::ToggleChannel(DWORD channelId) {
    if (channelId == 0) {
        return;
    }
    if (m_pMainWnd->IsDeviceChannelOpen(channelId)) {
        m_pMainWnd->CloseDeviceChannel(channelId, true);
    } else {
        m_pMainWnd->OpenDeviceChannel(channelId, 0, -1, -1, 1, 1, 1);
    }
}

// A row with children opens or closes; a leaf toggles its video if it stands for a channel, and
// brings the pane forward in either case.
void CNodeTreeCtrl::OnItemActivate(HTREEITEM item) {
    if (item == nullptr) {
        return;
    }
    if (ItemHasChildren(item)) {
        Expand(item, TVE_TOGGLE);
    } else {
        if (MayOpen()) {
            const NODE_ITEM_KIND kind = KindOf(item);
            if (kind == NIK_CHANNEL || kind == NIK_SINGLE_DEVICE) {
                ToggleChannel(ChannelOf(item));
            }
        }
        if (m_pPane != nullptr) {
            m_pPane->ActivatePane(0);
        }
    }
    // Needed for Enter, where the key handler returns without reporting a selection.
    OnItemSelected(item);
    Invalidate(FALSE);
}

// Writes the dragged node into the share buffer and tells whether the item can be dragged at all.
// The buffer is left untouched unless the kind and id are both valid.
bool CNodeTreeCtrl::FillDragData(HTREEITEM item) {
    ZR_ASSERT_UI_THREAD();
    if (!MayOpen()) {
        return false;
    }
    const NODE_ITEM_KIND kind = KindOf(item);
    BYTE* buffer = GetShareBufferData();
    DWORD id = 0;
    BYTE dragKind = 0;
    if (kind == NIK_CHANNEL || kind == NIK_SINGLE_DEVICE) {
        dragKind = kDragDeviceChannel;
        id = ChannelOf(item);
    } else if (kind == NIK_RELAY_STATION) {
        dragKind = kDragRelayStation;
        id = static_cast<DWORD>(GetItemData(item));
    }
    if (dragKind == 0 || id == 0) {
        return false;
    }
    // Cleared whole, so nothing of an earlier drag stays behind the five bytes written.
    memset(buffer, 0, SHARE_BUFFER_SIZE);
    buffer[0] = dragKind;
    // The id is stored low byte first, whatever the processor's order: 258 (0x102) becomes 2, 1,
    // 0, 0.
    buffer[1] = static_cast<BYTE>(id);
    buffer[2] = static_cast<BYTE>(id >> 8);
    buffer[3] = static_cast<BYTE>(id >> 16);
    buffer[4] = static_cast<BYTE>(id >> 24);
    return true;
}

// Starts the drag itself once the buffer is filled, and returns false on every path, so the result
// does not tell whether a drag took place.
bool CNodeTreeCtrl::CanDragItem(HTREEITEM item) {
    if (!FillDragData(item)) {
        return false;
    }
    if (m_pPane != nullptr) {
        m_pPane->CloseControlBar();
    }
    // The drop target reads the share buffer; the drag itself carries nothing.
    StartShareBufferDrag(this);
    return false;
}

// Gathers the state of one row into a tag_TREE_DOT_INPUT, lets TreeStatusDots choose the colours
// and draws them over the icon. It looks everything up at paint time and keeps no copy, which is
// why UpdateStatus can get by with a repaint.
void CNodeTreeCtrl::DrawItemState(const RECT& rect, HTREEITEM item, CDC* pDC, bool /*selected*/) {
    CCMSSessionMgr* s = Session();
    if (m_pMainWnd == nullptr || s == nullptr) {
        return;
    }
    tag_TREE_DOT_INPUT in;
    const NODE_ITEM_KIND kind = KindOf(item);
    const DWORD id = static_cast<DWORD>(GetItemData(item));
    switch (kind) {
    case NIK_CHANNEL:
    case NIK_SINGLE_DEVICE: {
        const tag_CMS_CHANNEL_INFO* channel = s->FindChannel(ChannelOf(item));
        if (channel == nullptr) {
            return;
        }
        in.item = TDI_CHANNEL;
        in.channelState = channel->dwWindowState;
        break;
    }
    case NIK_TALK_GROUP:
    case NIK_RADIO_TERMINAL: {
        // Groups and terminals take their state from the status block of the station above this
        // row, so two rows of one terminal can show different dots.
        const tag_CMS_DEVICE_INFO* station = s->FindDevice(StationOf(item));
        in.item = kind == NIK_TALK_GROUP ? TDI_TALK_GROUP : TDI_RADIO_TERMINAL;
        in.id = id;
        // Without a status block the input keeps its initial values and the dots are still
        // computed.
        if (station != nullptr && station->pStatus != nullptr) {
            in.status = station->pStatus->data;
            in.statusSize = sizeof(station->pStatus->data);
        }
        break;
    }
    case NIK_DEVICE: {
        const tag_CMS_DEVICE_INFO* device = s->FindDevice(id);
        in.item = TDI_DEVICE;
        in.online = device != nullptr && device->byOnline != 0;
        break;
    }
    default:
        // Areas and relay stations get no dots.
        return;
    }
    const tag_TREE_DOTS dots = TreeStatusDots(in);
    for (int row = 0; row < 3; ++row) {
        // Colour 0 means no dot in that row, so pure black cannot be used as a dot colour.
        if (dots.row[row] != 0) {
            DrawDot(pDC, rect, row, dots.row[row]);
        }
    }
}
