// The meeting layer's source events: the room opens, closes, moves and focuses its sources on
// the local meeting screen (never announcing them back), the meeting AV channels and the
// H.323 endpoints join the meeting tree, and the gateway channels open from their records.

#include <cstdio>

#include "app/layers/CNUVROMeeting.h"
#include "app/wall/VideoLayoutManager.h"
#include "app/wall/VideoLayoutWindow.h"
#include "app/wall/VideoWallTypes.h"
#include "cms/CMSH323Records.h"
#include "cms/CMSRelayRecords.h"
#include "framework/runtime/ZRIdUtil.h"
#include "ui/trees/CMeetingUserTreeCtrl.h"

namespace {

// Inclusive bound: indexes 0 to 3 pass IsScreenIndex, 4 does not.
constexpr int kMaxScreenIndex = 3;
// Used both as a screen and as a cell. As a screen, 100 makes OnSourceMove pick one with a free
// cell. As a cell, it takes the free cell whenever the layout has no window at index 100.
constexpr int kFirstFreeCell = 100;
constexpr DWORD kMaxGatewayChannel = 4;

bool IsScreenIndex(int screen) { return screen >= 0 && screen <= kMaxScreenIndex; }

// The cell byte of a source command: -1 (0xFF) is the selected cell.
int CellOf(BYTE cell) { return static_cast<int8_t>(cell); }

}  // namespace

// Turns a room source into the window kind and the two keys by which the wall finds its window.
// Another member 7 on channel 1 becomes VWK_USER, 7, 1. For an unknown kind it returns false with
// only *second written, so callers initialise all three and must not use them then.
bool CNUVROMeeting::SourceWindow(BYTE kind, DWORD id, BYTE channel, int* windowKind, DWORD* first, DWORD* second) {
    *second = channel;
    switch (kind) {
    case SOURCE_MEMBER:
        // The own camera is filed under VWK_LOCAL with first key 0, so a lookup by the own member
        // id would miss it.
        if (IsOwnMember(id)) {
            *windowKind = VWK_LOCAL;
            *first = 0;
        } else {
            *windowKind = VWK_USER;
            *first = id;
        }
        return true;
    // CNUVROMonitor keys its device windows with 0 as the second value, so these keys match when
    // the command carries channel 0.
    case SOURCE_DEVICE_CHANNEL: *windowKind = VWK_DEVICE; *first = id; return true;
    // The board has no id or channel; both keys must be 0 to match the lookups elsewhere, which is
    // why the channel stored above is overwritten.
    case SOURCE_WHITEBOARD: *windowKind = VWK_WHITEBOARD; *first = 0; *second = 0; return true;
    case SOURCE_AV_CHANNEL: *windowKind = VWK_MEETING; *first = GetMeetingId(); return true;
    case SOURCE_H323_ENDPOINT: *windowKind = VWK_GATEWAY; *first = id; return true;
    default: return false;
    }
}

// The whiteboard has no case here and reports false, and a device channel is judged by its id
// alone, whatever the channel byte says.
bool CNUVROMeeting::IsSourceOpen(BYTE kind, DWORD id, BYTE channel) {
    switch (kind) {
    case SOURCE_MEMBER: return IsOwnMember(id) ? IsLocalChannelOpen(channel) : IsUserChannelOpen(id, channel);
    case SOURCE_DEVICE_CHANNEL: return IsDeviceChannelOpen(id);
    case SOURCE_AV_CHANNEL: return IsMeetingChannelOpen(channel);
    case SOURCE_H323_ENDPOINT: return IsGatewayChannelOpen(id, channel);
    default: return false;
    }
}

// Without a screen 0 the result is -1, the same value that asks for the selected cell, so callers
// can pass it on unchecked.
int CNUVROMeeting::FirstBigCellOfScreen0() {
    VideoLayoutManager* screen = GetScreen(0);
    return screen != nullptr ? screen->GetBigIndex1() : -1;
}

// A source already open is at most moved. The own camera opens in either mode, everyone else's
// source only when mode is not 0. The last argument of each member, camera, meeting and gateway
// open is syncMeeting as 0; a 1 would send the room's own event back to it.
void CNUVROMeeting::OnSourceOpen(BYTE kind, DWORD id, BYTE channel, BYTE, BYTE cellByte, BYTE mode) {
    // Every open goes to the local meeting screen, whatever screen the sender had.
    const int meetingScreen = GetMeetingScreen();
    const int cell = CellOf(cellByte);
    if (kind == SOURCE_WHITEBOARD) {
        return;
    }
    if (IsSourceOpen(kind, id, channel)) {
        // Mode 0 leaves an open window where the user has it. If the meeting screen were -1, the
        // cast would pass 255, but OnSourceMove checks the meeting screen itself and returns.
        if (mode != 0) {
            OnSourceMove(kind, id, channel, static_cast<BYTE>(meetingScreen), cellByte);
        }
        return;
    }
    if (kind == SOURCE_MEMBER && IsOwnMember(id)) {
        // In mode 0 the own camera still opens, but on a screen with a free cell and with
        // preferFree set, instead of at the commanded place on the meeting screen.
        if (mode == 0) {
            OpenLocalChannel(channel, FindScreenWithFreeCell(), cell, 1, 0);
        } else {
            OpenLocalChannel(channel, meetingScreen, cell, 0, 0);
        }
        return;
    }
    if (mode == 0) {
        return;
    }
    switch (kind) {
    case SOURCE_MEMBER:
        OpenMemberVideo(id, static_cast<int32_t>(channel), meetingScreen, cell, 0, 0);
        break;
    case SOURCE_DEVICE_CHANNEL:
        OpenDeviceChannel(id, 0, meetingScreen, cell, 0, 0, 0);
        break;
    case SOURCE_AV_CHANNEL:
        // A cell of -1 is replaced by the first big cell's index, read from screen 0's layout; any
        // other cell, such as 3, is used as given.
        OpenMeetingWindow(channel, meetingScreen, cell == -1 ? FirstBigCellOfScreen0() : cell, 0, 0);
        break;
    case SOURCE_H323_ENDPOINT:
        OpenGatewayChannel(id, channel, meetingScreen, cell, 0, 0);
        break;
    default:
        break;
    }
}

// The flag matters only for members. With 0 the member's window closes on whichever screen it is;
// otherwise another member's closes only on the meeting screen, and the own camera is moved
// instead. Device, AV and H.323 windows close only on the meeting screen, so copies the user
// placed elsewhere stay. The whiteboard has no case, as CloseWhiteboard handles it.
void CNUVROMeeting::OnSourceClose(BYTE kind, DWORD id, BYTE channel, BYTE flag) {
    const int meetingScreen = GetMeetingScreen();
    int windowKind = VWK_NONE;
    DWORD first = 0, second = 0;
    if (!SourceWindow(kind, id, channel, &windowKind, &first, &second)) {
        return;
    }
    const bool onMeetingScreen = FindVideoWindowScreen(windowKind, first, second) == meetingScreen;
    switch (kind) {
    case SOURCE_MEMBER:
        if (IsOwnMember(id)) {
            if (flag == 0) {
                CloseLocalChannel(channel, false);
            } else if (IsLocalChannelOpen(channel)) {
                // Off the meeting screen, onto the first other screen with a free cell.
                OnSourceMove(SOURCE_MEMBER, id, channel, static_cast<BYTE>(FindScreenWithFreeCell()),
                             kFirstFreeCell);
            }
        } else if (flag == 0 || onMeetingScreen) {
            CloseUserChannel(id, channel, false);
        }
        break;
    case SOURCE_DEVICE_CHANNEL:
        if (onMeetingScreen) CloseDeviceChannel(id, false);
        break;
    case SOURCE_AV_CHANNEL:
        if (onMeetingScreen) CloseMeetingChannel(channel, false);
        break;
    case SOURCE_H323_ENDPOINT:
        if (onMeetingScreen) CloseGatewayChannel(id, channel, false);
        break;
    default:
        break;
    }
}

// Moves a source that is already shown by exchanging the contents of two cells. It opens nothing:
// a source without a window is left alone.
void CNUVROMeeting::OnSourceMove(BYTE kind, DWORD id, BYTE channel, BYTE screen, BYTE cellByte) {
    int target = screen;
    // Besides 100, any byte above 3 lands here, including 255 from a cast -1.
    if (target == kFirstFreeCell || !IsScreenIndex(target)) {
        target = FindScreenWithFreeCell();
    }
    const int meetingScreen = GetMeetingScreen();
    const int count = GetScreenCount();
    // The meeting screen must exist even when the target is another screen; otherwise no move is
    // made.
    if (!IsScreenIndex(meetingScreen) || count < 0 || count > VWL_MAX_SCREENS || GetScreen(meetingScreen) == nullptr) {
        return;
    }
    int windowKind = VWK_NONE;
    DWORD first = 0, second = 0;
    if (!SourceWindow(kind, id, channel, &windowKind, &first, &second)) {
        return;
    }
    // Searched on the whole wall, since the source may be on a different screen from the target.
    VideoLayoutWindow* source = FindVideoWindow(windowKind, first, second);
    VideoLayoutManager* manager = source != nullptr ? GetScreen(target) : nullptr;
    if (manager == nullptr) {
        return;
    }
    // A cell the layout does not have falls back to a free one; OnSourceClose relies on this when
    // it passes cell 100.
    VideoLayoutWindow* cell = manager->GetWindowAt(CellOf(cellByte));
    if (cell == nullptr) {
        cell = manager->GetFreeWindow();
    }
    // Swapping moves whatever was in the target cell to the source's old place, so nothing shown
    // is closed. With no free cell, or when the source is already there, nothing changes.
    if (cell != nullptr && cell != source) {
        source->SwapContent(cell);
    }
}

void CNUVROMeeting::OnSourceFocus(BYTE kind, DWORD id, BYTE channel, BYTE on) {
    const int meetingScreen = GetMeetingScreen();
    VideoLayoutManager* manager = IsScreenIndex(meetingScreen) ? GetScreen(meetingScreen) : nullptr;
    int windowKind = VWK_NONE;
    DWORD first = 0, second = 0;
    if (manager != nullptr && SourceWindow(kind, id, channel, &windowKind, &first, &second)) {
        manager->MaximizeContent(windowKind, first, second, on != 0);
    }
}

// Closes the windows of the meeting screen only; the other screens keep theirs.
void CNUVROMeeting::OnSourcesCleared() {
    const int meetingScreen = GetMeetingScreen();
    if (VideoLayoutManager* manager = IsScreenIndex(meetingScreen) ? GetScreen(meetingScreen) : nullptr) {
        manager->CloseAll();
    }
}

void CNUVROMeeting::OnWhiteboardData(const BYTE* data, int32_t len) {
    // The room's strokes go to the board cell, wherever it is; without one they are dropped.
    if (VideoLayoutWindow* board = FindVideoWindow(VWK_WHITEBOARD, 0, 0)) {
        board->OnWhiteboardData(data, len);
    }
}

// ---- AV channels and endpoints --------------------------------------------------------

void CNUVROMeeting::OnMeetingAVChannel(const tag_MEETING_AV_CHANNEL* channel) {
    CMeetingUserTreeCtrl* tree = GetMeetingTree();
    if (tree != nullptr && channel != nullptr) {
        tree->AddMeetingChannelItem(*channel);
    }
}

void CNUVROMeeting::OnH323EndpointInfo(const tag_H323_ENDPOINT_INFO* info) {
    CMeetingUserTreeCtrl* tree = GetMeetingTree();
    if (tree != nullptr && info != nullptr) {
        tree->AddGatewayItem(*info);
    }
}

// A state change brings the same record type as the endpoint info, so it takes the same path into
// the tree.
void CNUVROMeeting::OnH323EndpointState(const tag_H323_ENDPOINT_INFO* info) { OnH323EndpointInfo(info); }

void CNUVROMeeting::OpenMeetingChannel(DWORD channel, BYTE, int screen, int cell, BYTE preferFree,
                                       BYTE syncMeeting) {
    if (cell == -1 && GetScreen(0) != nullptr) {
        cell = FirstBigCellOfScreen0();
    }
    OpenMeetingWindow(channel, screen, cell, preferFree, syncMeeting);
}

// Returns false, with no window opened, when the endpoint, the AV channel record, the server list
// or the stream id is missing. OnSourceOpen ignores that result.
bool CNUVROMeeting::OpenGatewayChannel(DWORD gatewayId, DWORD channel, int screen, int cell, BYTE preferFree,
                                       BYTE syncMeeting) {
    // This test must come before the channel is used as an index into StreamID below.
    if (gatewayId == 0 || channel > kMaxGatewayChannel) {
        return false;
    }
    const tag_H323_ENDPOINT_INFO* endpoint = FindH323Endpoint(gatewayId);
    const tag_MEETING_AV_CHANNEL* av = GetAVChannel(static_cast<int32_t>(channel));
    const DWORD* servers = GetMeetingServerAddrs();
    // A stream id of 0 means the endpoint has no stream on this channel.
    if (endpoint == nullptr || av == nullptr || servers == nullptr || endpoint->StreamID[channel] == 0) {
        return false;
    }
    const DWORD key = MakeStreamID(endpoint->StreamID[channel], 0);
    // Zeroed first, so an address slot whose server word is 0 stays an empty string.
    tag_VTDU_INFO relay{};
    relay.ID = av->Value0;
    relay.Port = MEETING_RELAY_PORT;
    for (int k = 0; k < 4; ++k) {
        const DWORD ip = servers[k];
        if (ip != 0) {
            // The highest byte is printed first: a word starting with 0x0A gives text starting
            // with "10.".
            snprintf(relay.Address[k], sizeof(relay.Address[k]), "%u.%u.%u.%u", ip >> 24, (ip >> 16) & 0xFF,
                     (ip >> 8) & 0xFF, ip & 0xFF);
        }
    }
    return OpenGatewayWindow(gatewayId, channel, key, &relay, &relay, screen, cell, preferFree, syncMeeting);
}
