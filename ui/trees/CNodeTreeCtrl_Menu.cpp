// The device tree's context menus: menu 3052, one sub-menu per item kind, prepared from the
// state of the item, and the commands of its entries.

#include "cms/CCMSSessionMgr.h"
#include "platform/window/CMenu.h"
#include "ui/navigation/INavigationHost.h"
#include "ui/navigation/core/ActionBarRules.h"
#include "ui/trees/CNodeTreeCtrl.h"
#include "ui/trees/TreeMenus.h"

namespace {
// MF_BYCOMMAND makes each call address an entry by its id, so deleting one entry, as the relay
// station case does, cannot shift the marks of the others.
constexpr UINT kGrey = MF_BYCOMMAND | MF_GRAYED;
constexpr UINT kCheck = MF_BYCOMMAND | MF_CHECKED;

// Gives the sub-menu position for an item kind. Kinds without a menu get -1, which PrepareMenu
// tests before it loads anything.
int SubMenuOf(NODE_ITEM_KIND kind) {
    switch (kind) {
    case NIK_AREA:
        return TMS_AREA;
    case NIK_DEVICE:
        return TMS_DEVICE;
    case NIK_RELAY_STATION:
        return TMS_RELAY_STATION;
    case NIK_RADIO_TERMINAL:
        return TMS_RADIO_TERMINAL;
    case NIK_CHANNEL:
        return TMS_CHANNEL;
    case NIK_TALK_GROUP:
        return TMS_TALK_GROUP;
    case NIK_SINGLE_DEVICE:
        return TMS_SINGLE_CHANNEL_DEVICE;
    default:
        return -1;
    }
}
}  // namespace

// Shared by channel items and single-channel devices, so it takes a channel id and leaves finding
// that id to the caller. It relies on PrepareMenu having checked the session and the main window.
// The broadcast mark is set apart from the open state, so a closed channel can carry it too.
void CNodeTreeCtrl::PrepareChannelMenu(CMenu* m, DWORD channelId) {
    CCMSSessionMgr* s = Session();
    if (m_pMainWnd->IsChannelBroadcasting(channelId)) {
        m->CheckMenuItem(ID_CHANNEL_BROADCAST, kCheck);
    }
    // A closed channel has nothing to mute or control, but its two stream entries stay enabled
    // because they are what opens it.
    if (!m_pMainWnd->IsDeviceChannelOpen(channelId)) {
        m->EnableMenuItem(ID_MUTE, kGrey);
        m->EnableMenuItem(ID_CHANNEL_CONTROL, kGrey);
    } else {
        // A nonzero byReserved2 on the channel record is taken as the sub stream. If the session
        // no longer has the record, the main stream entry gets the mark.
        const tag_CMS_CHANNEL_INFO* channel = s->FindChannel(channelId);
        const bool sub = channel != nullptr && channel->byReserved2 != 0;
        m->CheckMenuItem(sub ? ID_SUB_STREAM : ID_MAIN_STREAM, kCheck);
        // Listening is marked on an open channel only: a closed one has no audio.
        if (!m_pMainWnd->IsDeviceChannelMuted(channelId)) {
            m->CheckMenuItem(ID_MUTE, kCheck);
        }
    }
}

bool CNodeTreeCtrl::PrepareMenu(HTREEITEM item, CMenu& menu, CMenu** sub) {
    *sub = nullptr;
    CCMSSessionMgr* s = Session();
    const NODE_ITEM_KIND kind = KindOf(item);
    const int subIndex = SubMenuOf(kind);
    // SubMenuOf gives -1 for a kind without a menu, so such an item is turned away before the
    // resource is loaded and before its data is read. Each path that returns false leaves *sub
    // null.
    if (s == nullptr || m_pMainWnd == nullptr || subIndex < 0 ||
        !LoadTreeMenu(menu, IDR_MENU_TREE)) {
        return false;
    }
    CMenu* m = menu.GetSubMenu(subIndex);
    if (m == nullptr) {
        return false;
    }
    *sub = m;
    const DWORD id = static_cast<DWORD>(GetItemData(item));
    const DWORD station = StationOf(item);
    // A station of 0 means the item belongs to none; it counts as closed without asking the main
    // window.
    const bool stationOpen = station != 0 && m_pMainWnd->IsRelayStationOpen(station);
    auto trackMarks = [&](DWORD deviceId) {
        // The host reports only that a track is open, not which sort, so both entries are marked
        // together. That fits DeviceCommand, where picking either one closes an open track.
        if (m_pMainWnd->IsDeviceTrackOpen(deviceId)) {
            m->CheckMenuItem(ID_TRACK_LIVE, kCheck);
            m->CheckMenuItem(ID_TRACK_HISTORY, kCheck);
        }
    };
    switch (kind) {
    case NIK_DEVICE:
        if (s->IsDeviceTalking(id)) {
            m->CheckMenuItem(ID_DEVICE_TALK, kCheck);
        }
        trackMarks(id);
        break;
    case NIK_RELAY_STATION:
        // Stations share DeviceCommand with the other devices, and that would carry out a restart,
        // so taking the entry out here is what keeps it from being offered for a station.
        m->DeleteMenu(ID_DEVICE_RESTART, MF_BYCOMMAND);
        if (!stationOpen) {
            m->EnableMenuItem(ID_STATION_HANG_UP, kGrey);
        } else {
            m->CheckMenuItem(ID_STATION_OPEN, kCheck);
        }
        if (s->IsDeviceInMeetingMonitor(id)) {
            m->CheckMenuItem(ID_STATION_SHARE_MEETING, kCheck);
        }
        trackMarks(id);
        break;
    case NIK_RADIO_TERMINAL:
        // These commands go to the station, not to the terminal itself, so they are greyed until
        // the station's window is open. The track entries depend on the terminal's own id and stay
        // usable.
        if (!stationOpen) {
            for (UINT e : {ID_STATION_CALL, ID_STATION_HANG_UP, ID_STATION_TEXT, ID_TERMINAL_STUN,
                           ID_TERMINAL_REVIVE}) {
                m->EnableMenuItem(e, kGrey);
            }
        }
        trackMarks(id);
        break;
    case NIK_CHANNEL:
        PrepareChannelMenu(m, id);
        break;
    case NIK_TALK_GROUP:
        // ID_STATION_CALL is left out of this list on purpose: for a talk group, OnMenuCommand
        // opens the station window itself before it starts the call.
        if (!stationOpen) {
            for (UINT e : {ID_STATION_HANG_UP, ID_STATION_TEXT, ID_STATION_ALARM}) {
                m->EnableMenuItem(e, kGrey);
            }
        }
        break;
    case NIK_SINGLE_DEVICE:
        // One item stands for two things here: stream, mute and broadcast marks need the first
        // channel's id, while talk and track marks need the device id held in the item data.
        PrepareChannelMenu(m, ChannelOf(item));
        if (s->IsDeviceTalking(id)) {
            m->CheckMenuItem(ID_DEVICE_TALK, kCheck);
        }
        trackMarks(id);
        break;
    default:
        break;
    }
    return true;
}

void CNodeTreeCtrl::ChannelCommand(UINT command, DWORD channelId) {
    // ChannelOf gives 0 when a single-channel device has no known channel, and the command is then
    // dropped.
    if (channelId == 0) {
        return;
    }
    switch (command) {
    case ID_MAIN_STREAM:
    case ID_SUB_STREAM:
        // Either stream entry closes an open channel, whichever stream it is showing. With the sub
        // stream running, the first pick of ID_MAIN_STREAM closes it and a second pick opens the
        // channel again with stream 0.
        if (m_pMainWnd->IsDeviceChannelOpen(channelId)) {
            m_pMainWnd->CloseDeviceChannel(channelId, true);
        } else {
            m_pMainWnd->OpenDeviceChannel(channelId, command == ID_MAIN_STREAM ? 0 : 1, -1, -1, 1,
                                          1, 1);
        }
        break;
    case ID_MUTE:
        m_pMainWnd->SetDeviceChannelMute(channelId, !m_pMainWnd->IsDeviceChannelMuted(channelId));
        break;
    case ID_CHANNEL_BROADCAST:
        m_pMainWnd->SetChannelBroadcast(channelId, !m_pMainWnd->IsChannelBroadcasting(channelId));
        break;
    case ID_CHANNEL_CONTROL:
        m_pMainWnd->ShowChannelControlFor(TSK_CHANNEL, channelId, 0);
        break;
    default:
        break;
    }
}

// The commands every device item (multi-channel, single-channel, station) shares.
bool CNodeTreeCtrl::DeviceCommand(UINT command, DWORD deviceId) {
    CCMSSessionMgr* s = Session();
    // The result says whether the command was one of these, not whether it worked. Callers try
    // their own entries only on false, so an id handled here never reaches them.
    switch (command) {
    case ID_DEVICE_TALK:
        if (s->IsDeviceTalking(deviceId)) {
            s->StopDeviceTalk(deviceId);
        } else {
            s->StartDeviceTalk(deviceId, 0);
        }
        return true;
    case ID_TRACK_LIVE:
    case ID_TRACK_HISTORY:
        if (m_pMainWnd->IsDeviceTrackOpen(deviceId)) {
            m_pMainWnd->CloseDeviceTrack(deviceId);
        } else {
            m_pMainWnd->OpenDeviceTrack(deviceId, command == ID_TRACK_LIVE ? 0 : 1);
        }
        return true;
    case ID_DEVICE_RESTART:
        s->RestartDevice(deviceId);
        return true;
    default:
        return false;
    }
}

void CNodeTreeCtrl::OnMenuCommand(UINT command, HTREEITEM item) {
    CCMSSessionMgr* s = Session();
    // This check also covers ChannelCommand and DeviceCommand, which use the session and main
    // window without testing them. The commands read the current state again instead of trusting
    // the marks, since it may have changed while the menu was open.
    if (s == nullptr || m_pMainWnd == nullptr || item == nullptr) {
        return;
    }
    const DWORD id = static_cast<DWORD>(GetItemData(item));
    const DWORD station = StationOf(item);
    switch (KindOf(item)) {
    case NIK_AREA:
        if (command == ID_EXPAND_ALL || command == ID_COLLAPSE_ALL) {
            // Null starts at the root, so the whole tree is expanded or collapsed, not just the
            // area that was clicked.
            ExpandAreas(nullptr, command == ID_EXPAND_ALL);
        } else if (command == ID_REFRESH) {
            // Asks for the children outright, without looking at m_askedChildren, so a refresh
            // works on an area that was already filled.
            s->RequestNodeChildren(id, 0, nullptr, 0);
        }
        break;
    case NIK_CHANNEL:
        ChannelCommand(command, id);
        break;
    case NIK_SINGLE_DEVICE:
        // The device commands are tried first with the device id; whatever they don't recognise is
        // taken as a command for the first channel.
        if (!DeviceCommand(command, id)) {
            ChannelCommand(command, ChannelOf(item));
        }
        break;
    case NIK_DEVICE:
        if (DeviceCommand(command, id)) {
            break;
        }
        // One host call serves both entries, with true for opening all channels of the device and
        // false for ID_CLOSE_ALL.
        if (command == ID_MAIN_STREAM || command == ID_CLOSE_ALL) {
            m_pMainWnd->OpenDeviceChannels(id, command == ID_MAIN_STREAM);
        } else if (command == ID_MUTE || command == ID_OPEN_VIDEO) {
            m_pMainWnd->SetDeviceChannelsMute(id, command == ID_OPEN_VIDEO);
        }
        break;
    case NIK_RELAY_STATION:
        if (DeviceCommand(command, id)) {
            break;
        }
        if (command == ID_STATION_OPEN) {
            if (m_pMainWnd->IsRelayStationOpen(id)) {
                m_pMainWnd->CloseRelayStationWindow(id);
            } else {
                m_pMainWnd->OpenRelayStationWindow(id, -1, -1, 0, 1);
            }
        } else if (command == ID_STATION_HANG_UP) {
            m_pMainWnd->HangUpRelayStation(id);
        } else if (command == ID_STATION_SHARE_MEETING) {
            s->ShareDeviceToMeeting(id, s->IsDeviceInMeetingMonitor(id) ? 0 : 1);
        }
        break;
    case NIK_TALK_GROUP:
        if (command == ID_STATION_CALL) {
            // The window must be open before the call starts, and the menu offers this entry on a
            // closed station, so it is opened here when needed.
            if (!m_pMainWnd->IsRelayStationOpen(station)) {
                m_pMainWnd->OpenRelayStationWindow(station, -1, -1, 0, 1);
            }
            m_pMainWnd->StartRelayStationCall(station, id, 0);
        } else if (command == ID_STATION_HANG_UP) {
            m_pMainWnd->HangUpRelayStation(station);
        } else if (command == ID_STATION_TEXT) {
            m_pMainWnd->SendRelayTextMessage(station, id, id);
        } else if (command == ID_STATION_ALARM) {
            m_pMainWnd->SendRelayAlarm(station, id);
        } else if (command == ID_CURRENT_GROUP) {
            s->SetDeviceCurrentGroup(station, id);
        }
        break;
    case NIK_RADIO_TERMINAL:
        if (DeviceCommand(command, id)) {
            break;
        }
        if (command == ID_STATION_CALL) {
            // The group argument is 0 and the terminal is named, which makes it a call to one
            // radio; the talk group case above passes its id and 0 the other way round.
            m_pMainWnd->StartRelayStationCall(station, 0, id);
        } else if (command == ID_STATION_HANG_UP) {
            m_pMainWnd->HangUpRelayStation(station);
        } else if (command == ID_STATION_TEXT) {
            m_pMainWnd->SendRelayTextMessage(station, 0, id);
        } else if (command == ID_TERMINAL_STUN) {
            m_pMainWnd->StunRelayTerminal(station, id);
        } else if (command == ID_TERMINAL_REVIVE) {
            m_pMainWnd->ReviveRelayTerminal(station, id);
        }
        break;
    default:
        break;
    }
}

// Walks the siblings at one level and goes down into each area before moving to the next. Devices
// are skipped along with everything under them, so no channel list is opened. An area without
// children gets no Expand call, and the recursion into it ends at once.
void CNodeTreeCtrl::ExpandAreas(HTREEITEM parent, bool expand) {
    for (HTREEITEM c = parent == nullptr ? GetRootItem() : GetChildItem(parent); c != nullptr;
         c = GetNextSiblingItem(c)) {
        if (KindOf(c) == NIK_AREA) {
            if (ItemHasChildren(c)) {
                Expand(c, expand ? TVE_EXPAND : TVE_COLLAPSE);
            }
            ExpandAreas(c, expand);
        }
    }
}
