/*
 * Opens, closes and tracks device channels and relay stations on the video wall, and drives the
 * map pages and the station commands. A device channel first gets a cell, then a request goes to
 * the server; the answer is matched to that cell, and its ids are kept in the channel record for
 * the later close. The channel records and the list of pending opens are the shared state, so
 * opening, answering and closing must keep both in step. Changes on the meeting screen are also
 * announced to the room when the caller asks for it. Station commands go through the station's AV
 * channel and are dropped when it has none.
 */
#include "app/layers/CNUVROMonitor.h"

#include "ui/navigation/CDialogMainTree.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "app/NuvroMessages.h"
#include "app/wall/VideoLayoutManager.h"
#include "app/wall/VideoLayoutWindow.h"
#include "app/wall/VideoWallTypes.h"
#include "cms/CMSCommands.h"
#include "cms/CCMSUserCallMgr.h"
#include "libs/uxora/Language.h"
#include "media/channels/CZJTSession.h"
#include "platform/ByteOrder.h"
#include "platform/CodePage.h"
#include "platform/Tick.h"
#include "ui/dialogs/CDialogInputPassword.h"
#include "ui/navigation/CDialogMainTree.h"

namespace {

constexpr const char* kSection = "NUVRO";
// The device-URL answer: {u32 0, u32 device id, u32 n, n bytes of the map object id}.
constexpr int32_t kDeviceUrlHead = 12;
// Longest object id accepted, so the bytes used from an answer never exceed 12 + 89 = 101.
constexpr DWORD kDeviceUrlMaxText = 89;
// The u32 words of a station's status block that forbid a call while either is set.
constexpr size_t kStatusBusyWordA = 9;
// Word numbers, not byte offsets: words 9 and 11 start at bytes 36 and 44.
constexpr size_t kStatusBusyWordB = 11;

DWORD StatusWord(const tag_CMS_DEVICE_STATUS& status, size_t word) {
    return GetU32LE(status.data + word * 4);
}

}  // namespace

// The translated text is used as a printf format, so it is first checked to take exactly one
// integer. A format with other placeholders would make snprintf read arguments that were not
// passed; in that case the key itself is shown.
std::string MonitorFormatOne(const char* key, int value) {
    const char* text = GetLanguageString(kSection, key);
    if (LanguageFormatMatches(text, "d")) {
        char out[512];
        snprintf(out, sizeof(out), text, value);
        return out;
    }
    // A translation without a place for the number shows as it stands.
    return LanguageFormatMatches(text, "") ? std::string(text) : std::string(key);
}

// Limits ANSI text to maxBytes bytes, not characters. Three double-byte characters take 6 bytes;
// with a limit of 5 the result is two characters, 4 bytes.
std::string MonitorCutAnsi(const std::string& textAnsi, size_t maxBytes) {
    if (textAnsi.size() <= maxBytes) {
        return textAnsi;
    }
    // Through UTF-16, so that the cut never splits a double-byte character.
    std::u16string wide(textAnsi.size(), u'\0');
    // One UTF-16 unit per ANSI byte is room enough; the string then shrinks to the count actually
    // converted.
    wide.resize(AnsiToUtf16(textAnsi.data(), textAnsi.size(), wide.data(), wide.size()));
    std::string out(maxBytes, '\0');
    out.resize(Utf16ToAnsi(wide.data(), wide.size(), out.data(), maxBytes));
    return out;
}

CNUVROMonitor::CNUVROMonitor() = default;
CNUVROMonitor::~CNUVROMonitor() = default;

// ---- device channels -------------------------------------------------------------------

tag_CMS_CHANNEL_INFO* CNUVROMonitor::ChannelRecordForOpen(DWORD channelId) {
    if (tag_CMS_CHANNEL_INFO* record = FindChannel(channelId)) {
        return record;
    }
    // A channel the directory does not list: its label is its id.
    char name[16];
    snprintf(name, sizeof(name), "%u", static_cast<unsigned>(channelId));
    // The placeholder gives the open a record for its state and stream. Its device and channel
    // numbers are filled in when OnOpenChannelReply gets the answer.
    CCMSessionTCP::AddChannel(channelId, 0, 0, CHANNEL_KIND_NORMAL, 0, 0, 0.0, 0.0, 0xFFFFFFFFu, 0,
                              name);
    // Looked up again to get the record now held in the directory.
    return FindChannel(channelId);
}

// Returns the cell showing the channel, or null when no screen or cell could be had. Null also
// means that no request was sent and no record changed.
VideoLayoutWindow* CNUVROMonitor::OpenDeviceChannelCell(DWORD channelId, DWORD stream, int screen,
                                                        int cell, bool preferFree, bool syncMeeting,
                                                        BYTE requestFlag) {
    // A channel is shown once on the wall: a second open returns the present cell and ignores the
    // new stream, screen and cell.
    if (VideoLayoutWindow* shown = FindVideoWindow(VWK_DEVICE, channelId, 0)) {
        return shown;
    }
    VideoLayoutManager* manager = GetLayoutManager(screen, preferFree);
    if (manager == nullptr) {
        return nullptr;
    }
    // The manager's own index is used because screen may be -1, which leaves the choice to
    // GetLayoutManager.
    const bool grow = preferFree && CanUseOtherScreen(manager->GetScreenIndex());
    // The cell is taken before the server is asked, because DeliverChannelAnswer needs a waiting
    // cell to give the answer to.
    if (!manager->OpenDevice(channelId, 0, channelId, stream, cell, grow)) {
        return nullptr;
    }
    VideoLayoutWindow* opened = manager->FindWindow(VWK_DEVICE, channelId, 0);

    RequestOpenChannel(channelId, static_cast<BYTE>(stream), requestFlag);
    if (tag_CMS_CHANNEL_INFO* record = ChannelRecordForOpen(channelId)) {
        record->dwWindowState = MONITOR_CHANNEL_OPENING;
        // The stream is kept here because CloseDeviceChannel must name it when it tells the
        // server.
        record->byReserved2 = static_cast<BYTE>(stream);
    }
    // Removing the old entry first keeps one entry per channel, with the time of the latest
    // request.
    ForgetPendingOpen(channelId);
    m_PendingOpens.push_back(PendingOpen{channelId, GetTickCount()});
    // The pane object can exist without a window, so both are tested before the recent list is
    // changed.
    if (CDialogMainTree* pane = GetNavigationPane(); pane != nullptr && pane->GetSafeHwnd() != 0) {
        pane->m_RecentList.AddRecent(4, channelId, GetChannelLabel(channelId));
    }

    // Announced only in the room and while the meeting screen has the focus. The index sent is
    // that of the cell really used, not the one requested.
    if (syncMeeting && GetMeetingState() == 2 && GetFocusedScreen() == GetMeetingScreen() &&
        opened != nullptr) {
        OpenSource(1, channelId, 0, static_cast<BYTE>(manager->GetScreenIndex()),
                   static_cast<BYTE>(opened->GetWindowIndex()), 1);
    }
    UpdateDeviceTreeStatus(channelId);
    return opened;
}

void CNUVROMonitor::OpenDeviceChannel(DWORD channelId, DWORD stream, int screen, int cell,
                                      BYTE preferFree, BYTE syncMeeting, BYTE requestFlag) {
    OpenDeviceChannelCell(channelId, stream, screen, cell, preferFree != 0, syncMeeting != 0,
                          requestFlag);
}

void CNUVROMonitor::CloseDeviceCells(DWORD channelId) {
    for (int i = 0; i < VWL_MAX_SCREENS; ++i) {
        if (VideoLayoutManager* screen = GetScreen(i)) {
            screen->CloseDevice(channelId);
        }
    }
}

// Also works for a channel without a window: the pending open is dropped and a known record is
// marked closed and reported, though the room hears nothing.
void CNUVROMonitor::CloseDeviceChannel(DWORD channelId, bool syncMeeting) {
    int shownOn = -1;
    // The screen is noted before the cells are closed; afterwards the channel could no longer be
    // found on it.
    for (int i = 0; i < VWL_MAX_SCREENS && shownOn < 0; ++i) {
        VideoLayoutManager* screen = GetScreen(i);
        if (screen != nullptr && screen->FindWindowByChannel(VWK_DEVICE, channelId) != nullptr) {
            shownOn = i;
        }
    }
    ForgetPendingOpen(channelId);
    if (tag_CMS_CHANNEL_INFO* record = FindChannel(channelId)) {
        record->dwWindowState = MONITOR_CHANNEL_CLOSED;
        // The answer id, device id and channel number were stored by OnOpenChannelReply, and the
        // stream by the open.
        NotifyChannelClosed(record->dwReserved, channelId, record->byReserved2, record->dwDeviceID,
                            static_cast<BYTE>(record->dwChannelNo));
    }
    CloseDeviceCells(channelId);
    // The test for shownOn >= 0 keeps a channel that was not shown from matching a meeting screen
    // of -1.
    if (syncMeeting && GetMeetingState() == 2 && shownOn >= 0 && shownOn == GetMeetingScreen()) {
        CloseSource(1, channelId, 0, 1);
    }
    UpdateDeviceTreeStatus(channelId);
}

void CNUVROMonitor::ForgetPendingOpen(DWORD channelId) {
    m_PendingOpens.remove_if([channelId](const PendingOpen& p) { return p.dwChannelId == channelId; });
}

namespace {
// Collects the ids into a list of their own, so callers do not walk the live channel map while
// they open or close channels. Channels of other kinds are left out.
std::vector<DWORD> DeviceChannelIds(const CCMSessionTCP::ChannelMap& channels, DWORD deviceId) {
    std::vector<DWORD> ids;
    for (const auto& [id, channel] : channels) {
        if (channel->dwDeviceID == deviceId && channel->byKind == CHANNEL_KIND_NORMAL) {
            ids.push_back(id);
        }
    }
    return ids;
}
}  // namespace

void CNUVROMonitor::OpenDeviceChannels(DWORD deviceId, bool open) {
    for (DWORD id : DeviceChannelIds(GetChannels(), deviceId)) {
        if (open) {
            // Screen and cell -1 with preferFree let the wall choose a place for each channel, and
            // syncMeeting lets the room follow.
            OpenDeviceChannelCell(id, 0, -1, -1, true, true, 1);
        } else {
            CloseDeviceChannel(id, true);
        }
    }
}

// Marks the channel as shared and opens it, or clears the mark and closes it. Outside a meeting it
// then tells the other users who are in a call.
void CNUVROMonitor::SetChannelBroadcast(DWORD channelId, bool on) {
    if (tag_CMS_CHANNEL_INFO* record = FindChannel(channelId)) {
        record->byCallShared = on ? 1 : 0;
    }
    if (on) {
        OpenDeviceChannelCell(channelId, 0, -1, -1, true, true, 1);
        // A channel the directory did not list has its placeholder only now.
        if (tag_CMS_CHANNEL_INFO* record = FindChannel(channelId)) {
            record->byCallShared = 1;
        }
    } else {
        CloseDeviceChannel(channelId, true);
    }
    // In a meeting no call relays are sent; the open and close above already ran with syncMeeting
    // set.
    if (IsInMeeting() || GetMeetingState() == 2) {
        return;
    }
    BYTE id[4];
    PutU32LE(id, channelId);
    std::vector<DWORD> peers;
    for (const auto& [terminalId, user] : GetOnlineUsers()) {
        if (user->byInCall != 0 && !IsSelf(terminalId)) {
            peers.push_back(terminalId);
        }
    }
    // The peers were gathered first, so sending does not run inside the walk over the online
    // users.
    for (DWORD peer : peers) {
        SendCallRelay(0, peer, on ? CMS_RELAY_CHANNELS_SHARE : CMS_RELAY_CHANNELS_UNSHARE, id,
                      sizeof(id));
    }
}

void CNUVROMonitor::BroadcastDeviceChannels(DWORD deviceId, bool on) {
    for (DWORD id : DeviceChannelIds(GetChannels(), deviceId)) {
        SetChannelBroadcast(id, on);
    }
}

bool CNUVROMonitor::IsChannelBroadcasting(DWORD channelId) {
    const tag_CMS_CHANNEL_INFO* record = FindChannel(channelId);
    return record != nullptr && record->byCallShared != 0;
}

bool CNUVROMonitor::IsDeviceChannelOpen(DWORD channelId) {
    return FindVideoWindow(VWK_DEVICE, channelId, 0) != nullptr;
}

// A channel without a cell counts as not muted. The mute belongs to the cell, so setting it on a
// closed channel has no effect.
bool CNUVROMonitor::IsDeviceChannelMuted(DWORD channelId) {
    VideoLayoutWindow* cell = FindVideoWindow(VWK_DEVICE, channelId, 0);
    return cell != nullptr && cell->IsMuted();
}

void CNUVROMonitor::SetDeviceChannelMute(DWORD channelId, bool mute) {
    if (VideoLayoutWindow* cell = FindVideoWindow(VWK_DEVICE, channelId, 0)) {
        cell->SetMute(mute);
    }
}

void CNUVROMonitor::SetDeviceChannelsMute(DWORD deviceId, bool mute) {
    for (DWORD id : DeviceChannelIds(GetChannels(), deviceId)) {
        SetDeviceChannelMute(id, mute);
    }
}

// ---- the server's answers --------------------------------------------------------------

bool CNUVROMonitor::DeliverChannelAnswer(const tag_DEVICE_CHANNEL_INFO* info) {
    // The first screen that accepts the answer ends the search. False means no cell was waiting,
    // for instance because the user closed it meanwhile.
    for (int i = 0; i < VWL_MAX_SCREENS; ++i) {
        VideoLayoutManager* screen = GetScreen(i);
        if (screen != nullptr && screen->OnDeviceChannelAnswer(info)) {
            return true;
        }
    }
    return false;
}

// The pending open ends with any answer, even one that no cell takes. The record is changed only
// after a cell has accepted it.
void CNUVROMonitor::OnOpenChannelReply(tag_DEVICE_CHANNEL_INFO* info) {
    CNUVROVWL::OnOpenChannelReply(info);
    if (info == nullptr) {
        return;
    }
    ForgetPendingOpen(info->ChannelID);
    if (!DeliverChannelAnswer(info)) {
        return;
    }
    if (tag_CMS_CHANNEL_INFO* record = FindChannel(info->ChannelID)) {
        // These three values are what CloseDeviceChannel later passes to NotifyChannelClosed.
        record->dwReserved = info->AnswerID;
        record->dwDeviceID = info->DeviceID;
        record->dwChannelNo = info->ChannelNo;
    }
    UpdateDeviceTreeStatus(info->ChannelID);
}

void CNUVROMonitor::ShowAnswerPopup(const char* titleKey, const std::string& text, int seconds) {
    ShowPopupMessage(POPUP_INFORMATION, GetLanguageString(kSection, titleKey), text.c_str(),
                     MONITOR_POPUP_COLOUR, seconds, 0, 0, 0, 0, 0);
}

void CNUVROMonitor::OnOpenChannelFailed(DWORD channelId, DWORD error) {
    CNUVROVWL::OnOpenChannelFailed(channelId, error);
    // The cell goes on showing that it waits; only the pending open ends.
    ForgetPendingOpen(channelId);
    ShowAnswerPopup("open_chanel_failed_title",
                    FormatLanguageString(kSection, "open_chanel_failed", "dd",
                                         static_cast<int>(channelId), static_cast<int>(error)),
                    MONITOR_POPUP_SECONDS);
}

// Unlike a failure answer, a timeout closes the cells and marks the record closed. It calls
// neither NotifyChannelClosed nor CloseSource.
void CNUVROMonitor::OnOpenChannelTimeout(DWORD channelId) {
    CNUVROVWL::OnOpenChannelTimeout(channelId);
    if (tag_CMS_CHANNEL_INFO* record = FindChannel(channelId)) {
        record->dwWindowState = MONITOR_CHANNEL_CLOSED;
    }
    CloseDeviceCells(channelId);
    UpdateDeviceTreeStatus(channelId);
    ShowAnswerPopup("open_chanel_failed_title",
                    MonitorFormatOne("open_chanel_timeout", static_cast<int>(channelId)),
                    MONITOR_POPUP_SECONDS);
}

void CNUVROMonitor::OnDeviceTalkReply(const BYTE* data, int32_t len) {
    // A missing or short answer becomes -1, so it is reported as an error instead of being read
    // past its end.
    const int result = (data != nullptr && len >= 4) ? static_cast<int>(GetU32LE(data)) : -1;
    if (result != 0) {
        ShowAnswerPopup("talk_msg_title", MonitorFormatOne("start_talk_is_error", result),
                        MONITOR_POPUP_SECONDS);
        return;
    }
    ShowAnswerPopup("talk_msg_title", GetLanguageString(kSection, "start_talk_is_ok"),
                    MONITOR_TALK_OK_SECONDS);
    // Here result is 0, which proves that data is not null and holds at least 4 bytes. The base
    // gets what follows the result word, possibly 0 bytes.
    CNUVROVWL::OnDeviceTalkReply(data + 4, len - 4);
}

void CNUVROMonitor::OnDeviceUrl(const BYTE* data, int32_t len) {
    // The length word is read only once the whole head is there.
    if (data == nullptr || len < kDeviceUrlHead || GetU32LE(data) != 0) {
        return;
    }
    const DWORD deviceId = GetU32LE(data + 4);
    const DWORD n = GetU32LE(data + 8);
    // The announced length is checked against the bytes received before any text is read. With n =
    // 20, len must be at least 32; extra bytes are ignored.
    if (n < 1 || n > kDeviceUrlMaxText || static_cast<size_t>(len) < kDeviceUrlHead + size_t{n}) {
        return;
    }
    const char* text = reinterpret_cast<const char*>(data + kDeviceUrlHead);
    // The text need not end in a zero byte, so n bounds the search; if there is one, the id ends
    // at it.
    const std::string objectId(text, strnlen(text, n));
    m_WebMgr.NavigateWeb(deviceId, objectId.c_str());
}

// The base handles the new status first, so the station's cell is repainted after it. UpdateWindow
// paints at once instead of waiting for the next paint message.
void CNUVROMonitor::OnDeviceStatus(DWORD deviceId, const BYTE* data, int32_t len) {
    CNUVROVWL::OnDeviceStatus(deviceId, data, len);
    UpdateDeviceTreeStatus(deviceId);
    if (VideoLayoutWindow* cell = FindVideoWindow(VWK_RELAY_STATION, deviceId, 0)) {
        cell->Invalidate();
        cell->UpdateWindow();
    }
}

void CNUVROMonitor::UpdateDeviceTreeStatus(DWORD) {}

// ---- device map pages ------------------------------------------------------------------

void CNUVROMonitor::OpenDeviceTrack(DWORD deviceId, int mode) {
    // The request is a zero word followed by the device id. The reply arrives later in
    // OnDeviceUrl, which navigates the page.
    BYTE request[8];
    PutU32LE(request, 0);
    PutU32LE(request + 4, deviceId);
    SendPacket(0, CMS_MSG_DEVICE_URL_REQUEST, request, sizeof(request));
    // The page is opened without waiting for the reply, under the device id that OnDeviceUrl uses
    // to address it.
    m_WebMgr.OpenWeb(deviceId, 0, static_cast<DWORD>(mode));
}

void CNUVROMonitor::CloseDeviceTrack(DWORD deviceId) { m_WebMgr.CloseWeb(deviceId, 0); }

bool CNUVROMonitor::IsDeviceTrackOpen(DWORD deviceId) {
    return m_WebMgr.FindWeb(deviceId, 0) != nullptr;
}

// ---- relay stations --------------------------------------------------------------------

VideoLayoutWindow* CNUVROMonitor::OpenRelayStationCell(DWORD stationId, int screen, int cell,
                                                       bool preferFree) {
    // As with device channels, a station already on the wall is returned as it is, and the
    // requested place is ignored.
    if (VideoLayoutWindow* shown = FindVideoWindow(VWK_RELAY_STATION, stationId, 0)) {
        return shown;
    }
    VideoLayoutManager* manager = GetLayoutManager(screen, preferFree);
    if (manager == nullptr) {
        return nullptr;
    }
    const bool grow = preferFree && CanUseOtherScreen(manager->GetScreenIndex());
    // No server request follows, unlike a device channel: the cell is the whole of the open.
    if (!manager->OpenRelayStation(stationId, cell, grow)) {
        return nullptr;
    }
    return manager->FindWindow(VWK_RELAY_STATION, stationId, 0);
}

void CNUVROMonitor::OpenRelayStationWindow(DWORD stationId, int screen, int cell, BYTE preferFree) {
    OpenRelayStationCell(stationId, screen, cell, preferFree != 0);
}

void CNUVROMonitor::CloseRelayStationWindow(DWORD stationId) {
    // Each screen is asked, so the caller need not know where the station is shown.
    for (int i = 0; i < VWL_MAX_SCREENS; ++i) {
        if (VideoLayoutManager* screen = GetScreen(i)) {
            screen->CloseRelayStation(stationId);
        }
    }
}

bool CNUVROMonitor::IsRelayStationOpen(DWORD stationId) {
    return FindVideoWindow(VWK_RELAY_STATION, stationId, 0) != nullptr;
}

IAVChannelBase* CNUVROMonitor::FindStationChannel(DWORD stationId) {
    CAVManager* manager = GetAVManager();
    return manager != nullptr ? manager->FindChannel(AV_CHANNEL_ZJT, stationId, 0) : nullptr;
}

// The command is dropped without notice when the station has no channel. Callers that need to know
// beforehand, as SendRelayTextMessage does, ask FindStationChannel.
void CNUVROMonitor::SendStationCommand(DWORD stationId, int command, const void* data, int len) {
    if (IAVChannelBase* channel = FindStationChannel(stationId)) {
        channel->SendCommand(command, data, len);
    }
}

// Calls a group or a single terminal through the station. Nothing is sent if the station is
// unknown, has no status yet or shows a busy word, or if both ids are 0.
void CNUVROMonitor::StartRelayStationCall(DWORD stationId, DWORD groupId, DWORD terminalId) {
    const tag_CMS_DEVICE_INFO* station = FindDevice(stationId);
    if (station == nullptr || station->pStatus == nullptr ||
        StatusWord(*station->pStatus, kStatusBusyWordA) != 0 ||
        StatusWord(*station->pStatus, kStatusBusyWordB) != 0) {
        return;
    }
    BYTE payload[5];
    // The group wins when both ids are given. The first byte tells them apart, 1 for a group and 0
    // for a terminal: group 7 is sent as 01 07 00 00 00.
    if (groupId != 0) {
        payload[0] = 1;
        PutU32LE(payload + 1, groupId);
    } else if (terminalId != 0) {
        payload[0] = 0;
        PutU32LE(payload + 1, terminalId);
    } else {
        return;
    }
    SendStationCommand(stationId, ZJT_CMD_CALL, payload, sizeof(payload));
}

void CNUVROMonitor::HangUpRelayStation(DWORD stationId) {
    SendStationCommand(stationId, ZJT_CMD_HANGUP, nullptr, 0);
}

bool CNUVROMonitor::AskRelayText(std::string* textAnsi) {
    CDialogInputPassword prompt(dynamic_cast<CWnd*>(this));
    prompt.m_strTitle = GetLanguageString(kSection, "input_message_title");
    prompt.m_bShortText = 0;
    // Confirming with no text counts as cancelling. *textAnsi is written only when true is
    // returned.
    if (prompt.DoModal() != IDOK || prompt.m_strText.empty()) {
        return false;
    }
    *textAnsi = prompt.m_strText;
    return true;
}

void CNUVROMonitor::SendRelayTextMessage(DWORD stationId, DWORD groupId, DWORD terminalId) {
    // Checked before the prompt, so the user is not asked for text that has no target or no
    // channel to go through.
    if ((groupId == 0 && terminalId == 0) || FindStationChannel(stationId) == nullptr) {
        return;
    }
    std::string text;
    if (!AskRelayText(&text)) {
        return;
    }
    // The limit must stay within 255, because the length is sent in a single byte.
    text = MonitorCutAnsi(text, MONITOR_RELAY_TEXT_MAX);
    // Tested again because the cut can leave nothing if the first character does not fit.
    if (text.empty()) {
        return;
    }
    // One byte for the target type, four for its id, one for the text length, then the text
    // without a terminator. Five bytes of text make a payload of 11.
    std::vector<BYTE> payload(6 + text.size());
    payload[0] = groupId != 0 ? 1 : 0;
    PutU32LE(payload.data() + 1, groupId != 0 ? groupId : terminalId);
    payload[5] = static_cast<BYTE>(text.size());
    memcpy(payload.data() + 6, text.data(), text.size());
    // The prompt ran a nested loop: a logout or a room's end may have closed every channel
    // meanwhile, so the station's channel is looked up again.
    SendStationCommand(stationId, ZJT_CMD_TEXT, payload.data(), static_cast<int>(payload.size()));
}

void CNUVROMonitor::SendRelayAlarm(DWORD stationId, DWORD groupId) {
    BYTE payload[4];
    // The payload is the group id alone, without the type byte that calls and texts carry. An id
    // of 0 is sent too.
    PutU32LE(payload, groupId);
    SendStationCommand(stationId, ZJT_CMD_ALARM, payload, sizeof(payload));
}

// Has the same payload as ReviveRelayTerminal, the terminal id in little-endian order; only the
// command code separates the two.
void CNUVROMonitor::StunRelayTerminal(DWORD stationId, DWORD terminalId) {
    BYTE payload[4];
    PutU32LE(payload, terminalId);
    SendStationCommand(stationId, ZJT_CMD_STUN, payload, sizeof(payload));
}

void CNUVROMonitor::ReviveRelayTerminal(DWORD stationId, DWORD terminalId) {
    BYTE payload[4];
    PutU32LE(payload, terminalId);
    // Neither the terminal id nor the station's busy words are checked here, unlike in
    // StartRelayStationCall.
    SendStationCommand(stationId, ZJT_CMD_REVIVE, payload, sizeof(payload));
}
