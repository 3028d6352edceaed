/*
 * Runs one cell of a video wall screen: a media channel or a whiteboard, with its title strip,
 * volume slider and picture surface. SetContent first stamps the identity of a content into the
 * cell. The matching open method then builds an address record, creates the channel through the
 * session's manager and ends in FinishOpen, or in FailOpen, which empties the cell again.
 * CloseContent returns the cell to empty, and SwapContent exchanges two cells' contents without
 * reopening them. State belongs to the UI thread, except the pending status text and the title
 * copy, which m_eventLock guards.
 */
#include "app/wall/VideoLayoutWindow.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "app/NuvroMessages.h"
#include "app/wall/IVideoWallHost.h"
#include "app/wall/VideoLayoutManager.h"
#include "app/wall/VideoWallTypes.h"
#include "app/wall/WBWindowSource.h"
#include "cms/CCMSSessionMgr.h"
#include "framework/runtime/ZROwnerCheck.h"
#include "framework/window/core/HotkeyManager.h"
#include "libs/uxora/Language.h"
#include "libs/uxora/ini/UxoraIni.h"
#include "media/channels/api/CAVManager.h"
#include "platform/Tick.h"
#include "platform/window/CDC.h"
#include "platform/window/DialogTemplate.h"
#include "ui/dialogs/CDialogFullscreenJoin.h"
#include "framework/window/core/CZRDllAutolockRes.h"
#include "ui/dialogs/CDialogScreenCaptureSetting.h"
#include "ui/dialogs/CDialogVideoInfo.h"

namespace {

constexpr const char* kIniFile = "data\\nuvro.ini";
constexpr int kMeetingInRoom = 2;
constexpr DWORD kDefaultVolume = 50;

// These rectangles are just starting values, since OnInitDialog ends in LayoutChildren, which
// places both controls from the real client size.
const DialogTemplateRegistrar g_template(IDD_VIDEO_WINDOW, [](DialogTemplate& t) {
    t.id = IDD_VIDEO_WINDOW;
    t.style = WS_CHILD | WS_CLIPCHILDREN;
    t.width = 320;
    t.height = 240;
    t.Control(IDC_VIDEO_VOLUME, CONTROL_SLIDER, "", RECT{238, 1, 318, 21});
    t.Control(IDC_VIDEO_SURFACE, CONTROL_STATIC, "", RECT{1, 21, 319, 239});
});

// The ini file is read at each call, so a changed switch takes effect at the next open. A missing
// key counts as off.
bool AudioSwitch(const char* key) {
    return ReadIniInt2("AudioManager", key, 0, kIniFile) != 0;
}

// Roles 3 and 4 count as hosts and 5 as attendee. Any other value, such as the 0 used for a
// gateway, matches neither mute group.
bool IsHostRole(int32_t role) { return role == 3 || role == 4; }
constexpr int32_t kRoleAttendee = 5;

// Kind and both ids are part of the key, so two cameras of one user keep separate volumes: kind 2
// with ids 1001 and 0 gives "volume_2_1001_0". The longest result is 40 characters, which fits the
// buffer.
std::string VolumeKey(int kind, DWORD firstId, DWORD secondId) {
    char key[64];
    snprintf(key, sizeof(key), "volume_%d_%u_%u", kind, firstId, secondId);
    return key;
}

}  // namespace

// Returns 0 when there is no key, and callers treat 0 as a failure. Camera 7 without a key of its
// own derives one from camera 0: a camera 0 key of 5000 gives 5003. A missing camera 0 key stays
// 0, because 0 + 3 would pass for a valid key.
DWORD GetLocalStreamKey(CCMSSessionMgr* session, DWORD camera) {
    if (!session || camera > 7) return 0;
    const DWORD key = session->GetMediaChannelKey(static_cast<int32_t>(camera), 0);
    if (key != 0 || camera != 7) return key;
    const DWORD cameraZero = session->GetMediaChannelKey(0, 0);
    return cameraZero != 0 ? cameraZero + 3 : 0;
}

// The ini section is the login key, so volumes are remembered per login. Without a session or
// login the default of 50 is returned.
int LoadWindowVolume(CCMSSessionMgr* session, int kind, DWORD firstId, DWORD secondId) {
    char section[256] = {};
    if (!session || !session->GetLoginKey(section)) return kDefaultVolume;
    return ReadIniInt2(section, VolumeKey(kind, firstId, secondId).c_str(), kDefaultVolume, kIniFile);
}

// Without a login there is no section to write to, and the value is dropped.
void SaveWindowVolume(CCMSSessionMgr* session, int kind, DWORD firstId, DWORD secondId, int value) {
    char section[256] = {};
    if (!session || !session->GetLoginKey(section)) return;
    WriteIniInt2(section, VolumeKey(kind, firstId, secondId).c_str(), value, kIniFile);
}

VideoLayoutWindow::VideoLayoutWindow() = default;

VideoLayoutWindow::~VideoLayoutWindow() {
    // Needed here as well as in DestroyWindow, which returns before its own call when the window
    // is already gone.
    EndChildDragWatch();
    DestroyWindow();
}

// The screen index is copied at this moment, so that GetScreenIndex can answer without going
// through the manager pointer.
void VideoLayoutWindow::SetManager(VideoLayoutManager* manager) {
    ZR_ASSERT_UI_THREAD();
    m_pManager = manager;
    m_nScreenCache = manager ? manager->GetScreenIndex() : 0;
}

void VideoLayoutWindow::SetIndex(int index) {
    ZR_ASSERT_UI_THREAD();
    m_nIndex = index;
    m_nIndexCache = index;
}

IVideoWallHost* VideoLayoutWindow::Host() const {
    return m_pManager ? m_pManager->GetHost() : nullptr;
}

CCMSSessionMgr* VideoLayoutWindow::Session() const {
    IVideoWallHost* host = Host();
    return host ? host->GetSession() : nullptr;
}

// Returns whether the flag changed, so a caller can skip follow-up work for a cell that was
// already in that state. It tells neither the host nor the manager; Select does that.
bool VideoLayoutWindow::SetSelectedFlag(bool on) {
    ZR_ASSERT_UI_THREAD();
    if ((m_bSelected != 0) == on) return false;
    m_bSelected = on ? 1 : 0;
    if (GetSafeHwnd()) Invalidate();
    return true;
}

// Must run before an open: the open methods compare their arguments with these fields, and
// CreateCellChannel passes the ids on from here. No channel is created yet, but with a nonzero id
// or key the cell already counts as taken.
void VideoLayoutWindow::SetContent(int kind, DWORD firstId, DWORD secondId, DWORD channelId, DWORD stream,
                                   DWORD streamKey, DWORD openTick) {
    ZR_ASSERT_UI_THREAD();
    m_nKind = kind;
    m_dwFirstId = firstId;
    m_dwSecondId = secondId;
    m_dwChannelId = channelId;
    m_dwStream = stream;
    m_dwStreamKey = streamKey;
    m_dwOpenTick = openTick;
    RefreshTitle();
}

// One nonzero id, key or live object is enough. The kind is not asked, so a cell stamped with a
// kind and all ids 0 still counts as empty until its channel, key or board exists.
bool VideoLayoutWindow::HasContent() const {
    ZR_ASSERT_UI_THREAD();
    return m_dwChannelId != 0 || m_dwFirstId != 0 || m_dwStreamKey != 0 || m_pChannel != nullptr ||
           m_pWhiteboard != nullptr;
}

// ---- lifecycle -------------------------------------------------------------------------

BOOL VideoLayoutWindow::OnInitDialog() {
    CDialog::OnInitDialog();
    // Both controls have to be attached before the calls below use them, and LayoutChildren does
    // nothing until the surface has a window.
    SubclassDlgItem(IDC_VIDEO_VOLUME, &m_slider);
    SubclassDlgItem(IDC_VIDEO_SURFACE, &m_surface);
    SetBackgroundColor(RGB(0, 0, 0));
    m_dropTarget.Register(this);
    // Keeps the cell's own painting from drawing over the surface, the slider and the board.
    ModifyStyle(0, WS_CLIPCHILDREN);
    m_slider.SetSliderID(IDC_VIDEO_VOLUME);
    m_slider.SetRange(1, 100);
    m_slider.SetPos(kDefaultVolume);
    m_slider.SetColor(RGB(52, 52, 52));
    m_slider.ShowWindow(SW_HIDE);
    m_surface.SetBackgroundColor(RGB(0, 0, 0));
    m_surface.SetTextColor(RGB(255, 255, 255));
    m_surface.ShowWindow(SW_HIDE);
    SetTimer(CELL_TIMER_TICK, 1000);
    LayoutChildren();
    return TRUE;
}

BOOL VideoLayoutWindow::DestroyWindow() {
    // Comes before the window test so that the log is closed on both paths.
    CloseStreamLog();
    if (!GetSafeHwnd()) {
        // The window went with its screen: the channel and the board still have to go.
        if (m_pChannel || m_pWhiteboard) CloseContent();
        return FALSE;
    }
    // The order matters: the timer and the drop target need the live window, and the content is
    // closed while the surface the channel draws into still exists. The base call destroys the
    // window last.
    EndChildDragWatch();
    LeaveFullScreenJoin();
    KillTimer(CELL_TIMER_TICK);
    m_dropTarget.Revoke();
    CloseContent();
    return CDialog::DestroyWindow();
}

void VideoLayoutWindow::OnSize(UINT type, int cx, int cy) {
    CDialog::OnSize(type, cx, cy);
    LayoutChildren();
}

void VideoLayoutWindow::LayoutChildren() {
    ZR_ASSERT_UI_THREAD();
    // A size message can arrive before OnInitDialog has attached the surface. Nothing is lost,
    // because OnInitDialog lays out again at its end.
    if (!GetSafeHwnd() || !m_surface.GetSafeHwnd()) return;
    RECT cr;
    GetClientRect(&cr);
    const int w = cr.right;
    const int h = cr.bottom;
    if (m_bShowTitle) {
        // One pixel stays free at each side. Without a title, a 320 by 240 client gives a 318 by
        // 238 surface at 1,1. A cell shrunk to 1 pixel would give -1, hence the lower bound of 0.
        m_surface.MoveWindow(1, CELL_TITLE_HEIGHT + 1, std::max(0, w - 2), std::max(0, h - CELL_TITLE_HEIGHT - 2));
        m_slider.MoveWindow(w - 82, 1, 80, CELL_TITLE_HEIGHT);
        // The slider needs a channel to act on, and the cell showing the own screen (local, second
        // id 7) gets none.
        const bool slider = m_pChannel && !(m_nKind == VWK_LOCAL && m_dwSecondId == 7);
        m_slider.ShowWindow(slider ? SW_SHOW : SW_HIDE);
    } else {
        m_surface.MoveWindow(1, 1, std::max(0, w - 2), std::max(0, h - 2));
        m_slider.ShowWindow(SW_HIDE);
    }
    if (m_pWhiteboard && m_pWhiteboard->GetSafeHwnd()) {
        // The board starts at 1,1 whether or not titles are shown, so it covers the title strip
        // too. It is raised to the top to lie over the surface and the slider.
        m_pWhiteboard->SetWindowPos(HWND_TOP, 1, 1, std::max(0, w - 2), std::max(0, h - 2), SWP_SHOWWINDOW);
    }
    // Has to follow the surface's move, since the picture is fitted to the new size.
    if (m_pChannel) m_pChannel->FitVideoToWindow();
    if (m_pScreenPopup) m_pScreenPopup->UpdatePosition();
    Invalidate();
}

void VideoLayoutWindow::ShowTitle(bool on) {
    ZR_ASSERT_UI_THREAD();
    m_bShowTitle = on ? 1 : 0;
    LayoutChildren();
}

// The surface comes up with the waiting text as a channel is created for it; the player's
// pictures cover the text once they come.
void VideoLayoutWindow::ShowLoading() {
    // The text is also kept in m_surfaceText, because the surface window stays with its cell while
    // SwapContent moves the text to the other one.
    m_surfaceText = GetLanguageString("NUVRO", "video_loading");
    m_surface.SetWindowText(m_surfaceText.c_str());
    m_surface.ShowWindow(SW_SHOW);
}

// ---- opening ---------------------------------------------------------------------------

IAVChannelBase* VideoLayoutWindow::CreateCellChannel(DWORD type, DWORD mode, const void* info, int size) {
    // Returns null without a session or manager, which the callers turn into FailOpen. The ids
    // come from the cell's fields, and the cell passes itself as the receiver of channel events.
    // The manager owns the result; m_pChannel just borrows it.
    CCMSSessionMgr* session = Session();
    CAVManager* manager = session ? session->GetAVManager() : nullptr;
    if (!manager) return nullptr;
    return manager->CreateChannel(type, mode, m_dwFirstId, m_dwSecondId, GetSafeHwnd(), m_surface.GetSafeHwnd(),
                                  info, size, this);
}

// For device, user and gateway cells this can mute but does not unmute, so a mute set earlier in
// the open survives. Local and relay station cells have no case here and are not touched by the
// switches.
void VideoLayoutWindow::ApplyAudioSwitches() {
    if (!m_pChannel) return;
    CCMSSessionMgr* session = Session();
    const bool allVideo = AudioSwitch("AllVideoMute");
    switch (m_nKind) {
    case VWK_DEVICE:
        if (allVideo || AudioSwitch("AllMonitorMute")) m_pChannel->SetAudioMute(true);
        break;
    case VWK_USER: case VWK_GATEWAY: {
        // A gateway gets role 0, so of the switches read here only AllVideoMute can silence it.
        const int32_t role = session && m_nKind == VWK_USER ? session->GetMeetingUserType(m_dwFirstId) : 0;
        if (allVideo || (IsHostRole(role) && AudioSwitch("AllHostMute")) ||
            (role == kRoleAttendee && AudioSwitch("AllAttendeeMute"))) {
            m_pChannel->SetAudioMute(true);
        }
        break;
    }
    case VWK_MEETING:
        // Any of the three switches mutes; with none set the channel is unmuted explicitly.
        m_pChannel->SetAudioMute(allVideo || AudioSwitch("AllHostMute") || AudioSwitch("AllAttendeeMute"));
        break;
    }
}

// Common end of a successful open; m_pChannel must be set, as it is used without a test. The ids
// must be in place too, since they select the stored volume.
void VideoLayoutWindow::FinishOpen() {
    const int volume = LoadWindowVolume(Session(), m_nKind, m_dwFirstId, m_dwSecondId);
    m_pChannel->SetAudioVolume(volume);
    if (!(m_nKind == VWK_LOCAL && m_dwSecondId == 7)) m_slider.SetPos(volume);
    // Zero marks that the cell no longer waits for an answer.
    m_dwOpenTick = 0;
    m_dwAudioLevel = 0;
    m_dwPeakLevel = 0;
    if (m_nKind == VWK_USER || m_nKind == VWK_MEETING || m_nKind == VWK_GATEWAY) m_bRemoteControl = 0;
    LayoutChildren();
    RefreshTitle();
    if (m_nKind != VWK_DEVICE && m_nKind != VWK_RELAY_STATION) {
        if (IVideoWallHost* host = Host()) host->RefreshMuteMarks();
    }
}

// A failed open leaves no content behind, so the finds never report a content that does
// not run.
bool VideoLayoutWindow::FailOpen() {
    CloseContent();
    return false;
}

// Called in two steps: with null once the request is sent, which shows the waiting text and starts
// the wait, and then with the server's answer, which creates the channel.
bool VideoLayoutWindow::OpenDeviceContent(const tag_DEVICE_CHANNEL_INFO* info) {
    ZR_ASSERT_UI_THREAD();
    if (!info) {
        // The request went out: the cell waits for the server's answer.
        ShowLoading();
        m_dwOpenTick = GetTickCount();
        return true;
    }
    // The answer carries no stream byte: the channel id alone names the waiting cell.
    if (m_nKind != VWK_DEVICE || info->ChannelID != m_dwChannelId) return false;
    CCMSSessionMgr* session = Session();
    // A mismatched answer above leaves the cell alone, as it may be meant for another one. Here
    // the answer does belong to this cell, so a channel the session no longer lists empties it.
    if (!session || !session->GetAVManager() || !session->FindChannel(m_dwChannelId)) return FailOpen();
    ShowLoading();
    m_DeviceInfo = *info;
    m_dwStreamKey = info->StreamID;
    // A repeated answer, such as the one to the request OnTimer sends for lost video, updates the
    // running channel in place. The mute switches are not applied again, so a mute changed
    // meanwhile is kept.
    if (m_pChannel) {
        m_pChannel->UpdateInfo(&m_DeviceInfo, sizeof(m_DeviceInfo));
    } else {
        m_pChannel = CreateCellChannel(AV_CHANNEL_DEVICE, 0, &m_DeviceInfo, sizeof(m_DeviceInfo));
        if (!m_pChannel) return FailOpen();
        ApplyAudioSwitches();
    }
    FinishOpen();
    return true;
}

bool VideoLayoutWindow::OpenLocalContent(DWORD camera) {
    ZR_ASSERT_UI_THREAD();
    // A cell that already runs a channel or was stamped for something else is refused without
    // being emptied. The failures further down do empty it.
    if (m_pChannel || camera != m_dwSecondId || m_nKind != VWK_LOCAL) return false;
    CCMSSessionMgr* session = Session();
    if (!session || !session->GetAVManager()) return FailOpen();
    const tag_VTDU_INFO* relay1 = session->GetVtduAddress1();
    const tag_VTDU_INFO* relay2 = session->GetVtduInfo2();
    const DWORD key = GetLocalStreamKey(session, camera);
    // Both relay addresses and a stream key are required; with one of them missing the open fails
    // before a channel is created.
    if (relay1->Address[0][0] == 0 || relay2->Address[0][0] == 0 || key == 0) return FailOpen();
    tag_MEDIA_ADDRESS_INFO record{};
    record.StreamID = key;
    record.VTDU[0] = *relay1;
    record.VTDU[1] = *relay2;
    const int32_t callType = session->GetCallType();
    m_dwStreamKey = key;
    // The own screen's cell shows no picture of the screen itself.
    if (camera != 7) ShowLoading();
    // Call types 1 and 3 create the channel in mode 1, the others in mode 0.
    m_pChannel = CreateCellChannel(AV_CHANNEL_MY, callType == 1 || callType == 3 ? 1 : 0, &record, sizeof(record));
    if (!m_pChannel) return FailOpen();
    if (camera == 7) OpenScreenPopup();
    // ApplyAudioSwitches has no case for local cells, so the meeting's speaking rules are applied
    // here. A role of 4 is muted while AllHostsSpeak is 0, and a role of 5 while AllAttendeesSpeak
    // is 0.
    if (session->GetMeetingState() == kMeetingInRoom) {
        const tag_MEETING_STATE* state = session->GetMeetingStateBlock();
        const int32_t role = session->GetMeetingUserType(0);
        if (state && ((!state->AllHostsSpeak && IsHostRole(role)) ||
                      (!state->AllAttendeesSpeak && role == kRoleAttendee))) {
            m_pChannel->SetAudioMute(true);
        }
    }
    FinishOpen();
    return true;
}

void VideoLayoutWindow::OpenScreenPopup() {
    // One popup per cell, and it needs the cell's window as its parent.
    if (m_pScreenPopup || !GetSafeHwnd()) return;
    auto popup = std::make_unique<CDialogScreenCaptureSetting>(this);
    {
        CZRDllAutolockRes guard;
        if (!popup->Create(IDD_SCREEN_CAPTURE_SETTING, this)) {
            popup->DestroyWindow();
            return;
        }
    }
    // Stored only after Create succeeded, so LayoutChildren and CloseContent can rely on a popup
    // that has a window.
    m_pScreenPopup = std::move(popup);
    m_pScreenPopup->SetVideoWindow(this);
}

bool VideoLayoutWindow::OpenUserContent(DWORD firstId, DWORD secondId, DWORD streamKey,
                                        const tag_VTDU_INFO* relayAddress, const tag_VTDU_INFO* relayInfo) {
    ZR_ASSERT_UI_THREAD();
    // The arguments must match what SetContent stamped, or the cell is left as it is. The kind is
    // not compared; it decides the muting below.
    if (m_pChannel || firstId != m_dwFirstId || secondId != m_dwSecondId || streamKey != m_dwStreamKey) return false;
    CCMSSessionMgr* session = Session();
    if (!session || !session->GetAVManager() || !relayAddress || !relayInfo) return FailOpen();
    // A copy is kept in the cell, so it outlives the caller's record and travels with the content
    // in SwapContent.
    m_RelayAddress = *relayAddress;
    tag_MEDIA_ADDRESS_INFO record{};
    record.StreamID = streamKey;
    record.VTDU[0] = *relayAddress;
    record.VTDU[1] = *relayInfo;
    ShowLoading();
    m_pChannel = CreateCellChannel(AV_CHANNEL_USER, 0, &record, sizeof(record));
    if (!m_pChannel) return FailOpen();
    if (m_nKind == VWK_USER && secondId == 7) m_pChannel->SetAudioMute(true);  // a peer's screen
    // May follow the mute above, because for a user cell the switches do not unmute: a peer's
    // screen stays silent even with every switch off.
    ApplyAudioSwitches();
    FinishOpen();
    return true;
}

bool VideoLayoutWindow::OpenMeetingContent(DWORD channel) {
    ZR_ASSERT_UI_THREAD();
    if (m_pChannel || channel != m_dwSecondId || m_nKind != VWK_MEETING) return false;
    CCMSSessionMgr* session = Session();
    // A meeting channel can be opened only while in the room; an open attempted outside it empties
    // the cell.
    if (!session || !session->GetAVManager() || session->GetMeetingState() != kMeetingInRoom) return FailOpen();
    const DWORD* servers = session->GetMeetingServerAddrs();
    if (!servers || servers[0] == 0) return FailOpen();
    tag_MEETING_CHANNEL_INFO record{};
    record.OwnUserID = session->GetUserID();
    record.OwnMemberID = session->GetOwnMemberId();
    record.CameraNumber = channel;
    // Integer division drops the last decimal digit of the key: 12345 becomes 1234.
    record.StreamKey = session->GetMediaChannelKey(static_cast<int32_t>(channel), 0) / 10;
    // The whole McuIP array is copied, so the session's server list must be at least that long.
    memcpy(record.McuIP, servers, sizeof(record.McuIP));
    ShowLoading();
    m_pChannel = CreateCellChannel(AV_CHANNEL_MEETING, 0, &record, sizeof(record));
    if (!m_pChannel) return FailOpen();
    // Counterpart of CloseContent, which turns reception off because the manager may keep a
    // meeting stream after the cell lets go of it.
    m_pChannel->SetReceiveVideoData(true);
    ApplyAudioSwitches();
    FinishOpen();
    return true;
}

bool VideoLayoutWindow::OpenWhiteboardContent() {
    ZR_ASSERT_UI_THREAD();
    // A second open of a board that is already there succeeds without creating another one.
    // FinishOpen is not used for boards, as it needs a channel.
    if (m_nKind != VWK_WHITEBOARD || m_pChannel) return false;
    if (m_pWhiteboard) return true;
    if (!GetSafeHwnd()) return FailOpen();
    auto board = std::make_unique<WBWindowSource>(this);
    if (!board->Create(IDD_WHITEBOARD, this)) return FailOpen();
    // The cell takes the board only once its window exists; a failed Create deletes the local
    // object and empties the cell.
    m_pWhiteboard = std::move(board);
    m_surface.ShowWindow(SW_HIDE);
    LayoutChildren();
    return true;
}

void VideoLayoutWindow::OnWhiteboardData(const void* data, int length) {
    ZR_ASSERT_UI_THREAD();
    if (m_pWhiteboard) m_pWhiteboard->OnRemoteData(data, length);
}

bool VideoLayoutWindow::OpenRelayStationContent(DWORD stationId) {
    ZR_ASSERT_UI_THREAD();
    if (m_pChannel || stationId == 0) return false;
    CCMSSessionMgr* session = Session();
    const tag_VTDU_ADDRESS* address = session ? session->FindDeviceServer(stationId) : nullptr;
    if (!address || !session->GetAVManager()) return FailOpen();
    // The channel is created from a local copy, so it is not handed a pointer into the session's
    // own table.
    const tag_VTDU_ADDRESS copy = *address;
    m_pChannel = CreateCellChannel(AV_CHANNEL_ZJT, 1, &copy, sizeof(copy));
    if (!m_pChannel) return FailOpen();
    // A relay station cell runs without the surface, and SwapContent applies the same rule when
    // such a content moves.
    m_surface.ShowWindow(SW_HIDE);
    FinishOpen();
    return true;
}

// ---- closing and moving ----------------------------------------------------------------

void VideoLayoutWindow::CloseContent() {
    ZR_ASSERT_UI_THREAD();
    if (m_surface.GetSafeHwnd()) {
        m_surface.ShowWindow(SW_HIDE);
        m_surface.SetWindowText("");
    }
    m_surfaceText.clear();
    if (m_pChannel) {
        IAVChannelBase* channel = m_pChannel;
        // Cleared before the calls below, so that code reaching this cell while the channel is
        // released finds no channel in it.
        m_pChannel = nullptr;
        // The manager may keep a meeting stream alive, so it is silenced and its video stopped
        // before the cell gives it up.
        if (channel->GetChannelType() == AV_CHANNEL_MEETING) {
            channel->SetAudioMute(true);
            channel->SetReceiveVideoData(false);
        }
        // Cuts the channel's reports to this cell before the release, because the channel can live
        // on after the cell is reused or deleted.
        channel->SetEvent(nullptr);
        CCMSSessionMgr* session = Session();
        CAVManager* manager = session ? session->GetAVManager() : nullptr;
        // The manager owns every channel: it closes this one, or keeps it on purpose (an own
        // camera feeding the meeting, a meeting stream while in the room), and a channel it
        // no longer lists is gone already. Closing it here freed a channel still listed.
        if (manager) manager->ReleaseChannel(channel);
    }
    if (m_pWhiteboard) {
        // The board goes first (its window's DestroyWindow releases it); the object goes once
        // no handler of it runs.
        std::unique_ptr<WBWindowSource> board = std::move(m_pWhiteboard);
        board->DestroyWindow();
        board.release()->DeleteLater();
    }
    // Same order as for the board: out of the member, window destroyed, object deleted later.
    if (m_pScreenPopup) {
        std::unique_ptr<CDialogScreenCaptureSetting> popup = std::move(m_pScreenPopup);
        popup->DestroyWindow();
        popup.release()->DeleteLater();
    }
    // From here on HasContent is false and the cell can be chosen for a new content.
    m_nKind = 0;
    m_dwFirstId = m_dwSecondId = m_dwChannelId = m_dwStream = m_dwStreamKey = m_dwOpenTick = 0;
    m_dwAudioLevel = m_dwPeakLevel = 0;
    m_bRemoteControl = 0;
    m_DeviceInfo = {};
    m_RelayAddress = {};
    RefreshTitle();
    // When the window went first, the content is fully released by now and only window and host
    // updates would remain.
    if (!GetSafeHwnd()) return;
    m_slider.ShowWindow(SW_HIDE);
    Invalidate();
    if (IVideoWallHost* host = Host()) host->RefreshMuteMarks();
    // Works on the emptied cell because SetMaximized asks for a content only when switching on.
    if (m_bMaximized) SetMaximized(false);
}

// Moves the content and leaves what belongs to the place: windows, index, manager and selection.
// Channels keep running and are pointed at their new cell afterwards. The two cells may sit on
// different screens.
void VideoLayoutWindow::SwapContent(VideoLayoutWindow* other) {
    ZR_ASSERT_UI_THREAD();
    if (!other || other == this) return;
    std::swap(m_pChannel, other->m_pChannel);
    std::swap(m_nKind, other->m_nKind);
    std::swap(m_dwFirstId, other->m_dwFirstId);
    std::swap(m_dwSecondId, other->m_dwSecondId);
    std::swap(m_dwChannelId, other->m_dwChannelId);
    std::swap(m_dwStream, other->m_dwStream);
    std::swap(m_dwStreamKey, other->m_dwStreamKey);
    std::swap(m_dwOpenTick, other->m_dwOpenTick);
    std::swap(m_DeviceInfo, other->m_DeviceInfo);
    std::swap(m_RelayAddress, other->m_RelayAddress);
    std::swap(m_surfaceText, other->m_surfaceText);
    std::swap(m_pWhiteboard, other->m_pWhiteboard);
    std::swap(m_pScreenPopup, other->m_pScreenPopup);
    // Board and popup still refer to the cell they came from, so they get their new one before
    // anything is placed or shown.
    for (VideoLayoutWindow* cell : {this, other}) {
        if (cell->m_pWhiteboard) cell->m_pWhiteboard->SetOwner(cell);
        if (cell->m_pScreenPopup) cell->m_pScreenPopup->SetVideoWindow(cell);
    }
    // Runs after the exchange, so the host hears of the content this cell has now.
    if (IVideoWallHost* host = Host()) host->OnWindowSelected(this, m_nKind, m_dwFirstId, m_dwSecondId);
    for (VideoLayoutWindow* cell : {this, other}) {
        cell->m_bMaximized = 0;
        cell->m_dwAudioLevel = cell->m_dwPeakLevel = 0;
        cell->RefreshTitle();
    }
    // A second pass, begun only when both cells hold their final content and neither is marked
    // maximised, since PlaceCells arranges the whole screen. With both cells on one screen it runs
    // twice.
    for (VideoLayoutWindow* cell : {this, other}) {
        if (cell->m_pManager) cell->m_pManager->PlaceCells();
        if (!cell->GetSafeHwnd()) continue;
        cell->m_surface.SetWindowText(cell->m_surfaceText.c_str());
        // The surface is shown for contents that draw on it. Empty cells, relay stations, boards
        // and the own screen leave it hidden, as they do after a normal open.
        const bool surface = cell->HasContent() && cell->m_nKind != VWK_RELAY_STATION && !cell->m_pWhiteboard &&
                             !(cell->m_nKind == VWK_LOCAL && cell->m_dwSecondId == 7);
        cell->m_surface.ShowWindow(surface ? SW_SHOW : SW_HIDE);
        if (cell->m_pChannel) {
            // The channel still reports to and draws in the other cell's windows; these three
            // calls move it over.
            cell->m_pChannel->SetEvent(cell);
            cell->m_pChannel->SetNotifyWindow(cell->GetSafeHwnd());
            cell->m_pChannel->SetVideoWindow(cell->m_surface.GetSafeHwnd());
            if (IVideoWallHost* host = cell->Host()) {
                host->WriteWindowMarker(2, cell->m_dwFirstId, cell->m_dwSecondId,
                                        cell->m_pManager ? cell->m_pManager->GetScreenIndex() : 0, cell->m_nIndex);
            }
        }
        cell->LayoutChildren();
    }
}

// ---- selection, maximising, reports ----------------------------------------------------

bool VideoLayoutWindow::MayManageMeeting() const {
    // Outside a meeting, or without a session, the answer is yes. In the room the host decides,
    // and without a host it is no.
    CCMSSessionMgr* session = Session();
    if (!session || session->GetMeetingState() != kMeetingInRoom) return true;
    IVideoWallHost* host = Host();
    return host && host->IsMeetingManagerUser();
}

void VideoLayoutWindow::Select() {
    ZR_ASSERT_UI_THREAD();
    SetFocus();
    if (!m_pManager) return;
    m_pManager->SelectWindow(this, true);
    Invalidate();
    if (g_pHotkeyManager) g_pHotkeyManager->ActivateWindow(m_pManager);
    // Activating the pane gave its screen the keyboard: the selected cell takes it back, so
    // that its own keys (F5, a peer's remote control) reach it. The pane's keys still pass
    // through the cell on their way up to the screen.
    if (GetSafeHwnd()) SetFocus();
    // Reported last, once selection and focus are settled.
    if (IVideoWallHost* host = Host()) host->OnWindowSelected(this, m_nKind, m_dwFirstId, m_dwSecondId);
}

// One call moves one step through a cycle: normal, maximised within the screen, full screen, then
// back to normal.
void VideoLayoutWindow::ToggleMaximize(CPoint point) {
    ZR_ASSERT_UI_THREAD();
    IVideoWallHost* host = Host();
    if (!m_pManager || !host || !HasContent() || !MayManageMeeting()) return;
    // Under remote control, clicks in the picture do not maximise. The title strip still does, and
    // with titles hidden no point qualifies.
    if (m_bRemoteControl && !(m_bShowTitle && point.y < CELL_TITLE_HEIGHT)) return;
    if (!m_bMaximized) {
        SetMaximized(true);
        host->LayoutControls();
    } else if (host->IsCellFullScreen()) {
        SetMaximized(false);
        host->SetCellFullScreen(false);
    } else {
        host->SetCellFullScreen(true);
    }
}

void VideoLayoutWindow::SetMaximized(bool on) {
    ZR_ASSERT_UI_THREAD();
    // Switching on needs a content, but switching off must work on an empty cell, because
    // CloseContent calls this after clearing everything.
    if (!m_pManager || (on && !HasContent())) return;
    m_pManager->MaximizeWindow(this, on);
    IVideoWallHost* host = Host();
    CCMSSessionMgr* session = Session();
    const int code = MeetingSourceCode(m_nKind);
    // The meeting is told only of a kind that has a source code, while in the room, and for the
    // one screen that shows the meeting. Changes on other screens stay local.
    if (host && session && code >= 0 && session->GetMeetingState() == kMeetingInRoom &&
        m_pManager->GetScreenIndex() == host->GetMeetingScreen()) {
        host->FocusSource(static_cast<BYTE>(code), m_dwFirstId, m_dwSecondId, on ? 1 : 0);
    }
}

void VideoLayoutWindow::ReportPosition() {
    ZR_ASSERT_UI_THREAD();
    IVideoWallHost* host = Host();
    CCMSSessionMgr* session = Session();
    const int code = MeetingSourceCode(m_nKind);
    // Host() is null without a manager, so the manager can be used once the host test has passed.
    // Screen and cell index go out as bytes; the 81 slots give indexes up to 80.
    if (!host || !session || code < 0 || !HasContent() || session->GetMeetingState() != kMeetingInRoom ||
        m_pManager->GetScreenIndex() != host->GetMeetingScreen()) {
        return;
    }
    host->MoveSource(static_cast<BYTE>(code), m_dwFirstId, m_dwSecondId,
                     static_cast<BYTE>(m_pManager->GetScreenIndex()), static_cast<BYTE>(m_nIndex));
}

// ---- mute family and forwarders --------------------------------------------------------

void VideoLayoutWindow::SetMute(bool on) {
    ZR_ASSERT_UI_THREAD();
    if (!m_pChannel) return;
    m_pChannel->SetAudioMute(on);
    if (IVideoWallHost* host = Host()) host->RefreshMuteMarks();
}

bool VideoLayoutWindow::IsMuted() const {
    ZR_ASSERT_UI_THREAD();
    return m_pChannel && m_pChannel->GetAudioMute();
}

// Cells of other kinds or roles ignore the call, so it can be sent to a whole screen without
// sorting the cells first.
void VideoLayoutWindow::SetAttendeeMute(bool on) {
    ZR_ASSERT_UI_THREAD();
    CCMSSessionMgr* session = Session();
    if (m_nKind == VWK_USER && session && session->GetMeetingUserType(m_dwFirstId) == kRoleAttendee) SetMute(on);
}

void VideoLayoutWindow::SetHostMute(bool on) {
    ZR_ASSERT_UI_THREAD();
    CCMSSessionMgr* session = Session();
    if (m_nKind == VWK_USER && session && IsHostRole(session->GetMeetingUserType(m_dwFirstId))) SetMute(on);
}

void VideoLayoutWindow::SetMonitorMute(bool on) {
    ZR_ASSERT_UI_THREAD();
    if (m_nKind == VWK_DEVICE) SetMute(on);
}

void VideoLayoutWindow::PTZControl(DWORD command, DWORD param) {
    ZR_ASSERT_UI_THREAD();
    if (m_pChannel) m_pChannel->PTZControl(command, param);
}
void VideoLayoutWindow::SetPTZSpeed(BYTE speed) {
    ZR_ASSERT_UI_THREAD();
    if (m_pChannel) m_pChannel->SetPTZSpeed(speed);
}
void VideoLayoutWindow::SetReceiveDelay(int ms) {
    ZR_ASSERT_UI_THREAD();
    if (m_pChannel) m_pChannel->SetReceiveDelay(ms);
}
// The getters here return 0 without a channel, and the forwarding setters do nothing.
int VideoLayoutWindow::GetReceiveDelay() const {
    ZR_ASSERT_UI_THREAD();
    return m_pChannel ? m_pChannel->GetReceiveDelay() : 0;
}
int VideoLayoutWindow::GetVideoWidth() const {
    ZR_ASSERT_UI_THREAD();
    return m_pChannel ? m_pChannel->GetVideoWidth() : 0;
}
int VideoLayoutWindow::GetVideoHeight() const {
    ZR_ASSERT_UI_THREAD();
    return m_pChannel ? m_pChannel->GetVideoHeight() : 0;
}
void VideoLayoutWindow::RestartVideoCapture() {
    ZR_ASSERT_UI_THREAD();
    if (m_pChannel) m_pChannel->RestartVideoCapture();
}
void VideoLayoutWindow::RestartAudioCapture() {
    ZR_ASSERT_UI_THREAD();
    if (m_pChannel) m_pChannel->RestartAudioCapture();
}
bool VideoLayoutWindow::SaveSnapshot(const char* path) {
    ZR_ASSERT_UI_THREAD();
    return m_pChannel && path && m_pChannel->SaveSnapshot(path);
}

// ---- timer, levels, events -------------------------------------------------------------

void VideoLayoutWindow::OnTimer(UINT_PTR id) {
    if (id != CELL_TIMER_TICK) return CDialog::OnTimer(id);
    // Repaints just the title strip each second. A whiteboard covers the strip, so its cell is
    // skipped.
    if (m_bShowTitle && m_nKind != VWK_WHITEBOARD) {
        RECT title{0, 0, 0, CELL_TITLE_HEIGHT};
        RECT cr;
        GetClientRect(&cr);
        title.right = cr.right;
        InvalidateRect(&title);
    }
    if (!m_pChannel) return;
    // Negative rates from the channel count as 0.
    m_dVideoKbps = std::max(0.0, m_pChannel->GetVideoBitrate());
    m_dAudioKbps = std::max(0.0, m_pChannel->GetAudioBitrate());
    m_pChannel->OnTimer(1);
    // Repeats once per tick, so about every second, for as long as the channel reports its video
    // lost. The answer returns through OpenDeviceContent.
    if (m_nKind == VWK_DEVICE && m_pChannel->IsVideoLost()) {
        if (CCMSSessionMgr* session = Session()) {
            session->RequestOpenChannel(m_dwChannelId, static_cast<BYTE>(m_dwStream), 1);
        }
    }
}

void VideoLayoutWindow::OnAudioLevel(LPARAM lParam) {
    // A muted cell drops the report and keeps its last level and peak.
    if (!m_pChannel || IsMuted()) return;
    const int64_t raw = std::clamp<int64_t>(lParam, 0, 32768);
    // Scales 0..32768 to 0..100, so 16384 gives 50. A result of 1 is taken as silence, which makes
    // inputs up to 655 read as 0, while 656 gives 2.
    DWORD level = static_cast<DWORD>(raw * 100 / 32768);
    if (level == 1) level = 0;
    m_dwAudioLevel = level;
    m_dwPeakLevel = std::max(m_dwPeakLevel, level);
    if (m_bShowTitle) {
        RECT cr;
        GetClientRect(&cr);
        RECT title{0, 0, cr.right, CELL_TITLE_HEIGHT};
        InvalidateRect(&title);
    }
}

// Reading resets the peak, so the result covers the time since the previous call: after levels 10,
// 40 and 20 it returns 40, and 0 if asked again at once. Two independent readers would take values
// from each other.
DWORD VideoLayoutWindow::TakePeakLevel() {
    ZR_ASSERT_UI_THREAD();
    const DWORD peak = m_dwPeakLevel;
    m_dwPeakLevel = 0;
    return peak;
}

// The volume is stored at each move of the slider under the cell's current ids, and FinishOpen
// loads it when the same content opens again.
void VideoLayoutWindow::OnHScroll(UINT code, UINT pos, CWnd* control) {
    if (control != &m_slider) return CDialog::OnHScroll(code, pos, control);
    const int volume = std::clamp(m_slider.GetPos(), 0, 100);
    if (m_pChannel) m_pChannel->SetAudioVolume(volume);
    SaveWindowVolume(Session(), m_nKind, m_dwFirstId, m_dwSecondId, volume);
}

void VideoLayoutWindow::RefreshTitle() {
    ZR_ASSERT_UI_THREAD();
    char title[255];
    // Fallback when no name is found: ids 1001 and 0 give "1001#1", as cameras are shown counting
    // from 1. The cases below replace it only with a name that is not empty.
    snprintf(title, sizeof(title), "%u#%d", m_dwFirstId, static_cast<int>(m_dwSecondId) + 1);
    CCMSSessionMgr* session = Session();
    auto found = [&](const char* name) { return name && name[0]; };
    if (session) {
        switch (m_nKind) {
        case VWK_DEVICE:
            if (session->FindChannel(m_dwChannelId)) snprintf(title, sizeof(title), "%s", session->GetChannelLabel(m_dwChannelId));
            break;
        case VWK_LOCAL: {
            const std::string own = session->GetUserName(session->GetOwnTerminalID());
            if (!found(own.c_str())) break;
            if (m_dwSecondId == 7) {
                snprintf(title, sizeof(title), "%s#%s", own.c_str(), GetLanguageString("NUVRO", "my_screen"));
            } else {
                snprintf(title, sizeof(title), "%s#%d", own.c_str(), static_cast<int>(m_dwSecondId) + 1);
            }
            break;
        }
        case VWK_USER: {
            const char* name = session->GetUserName(m_dwFirstId);
            if (found(name)) snprintf(title, sizeof(title), "%s#%d", name, static_cast<int>(m_dwSecondId) + 1);
            break;
        }
        case VWK_MEETING:
            if (const tag_MEETING_AV_CHANNEL* ch = session->GetAVChannel(static_cast<int32_t>(m_dwSecondId))) {
                if (ch->Name[0]) snprintf(title, sizeof(title), "%.31s", ch->Name);
            }
            break;
        case VWK_GATEWAY:
            if (const tag_H323_ENDPOINT_INFO* ep = session->FindH323Endpoint(m_dwFirstId)) {
                if (ep->Name[0]) snprintf(title, sizeof(title), "%.31s", ep->Name);
            }
            break;
        case VWK_RELAY_STATION:
            if (const tag_CMS_DEVICE_INFO* dev = session->FindDevice(m_dwFirstId)) {
                if (dev->szName[0]) snprintf(title, sizeof(title), "%.127s", dev->szName);
            }
            break;
        }
    }
    // The text is built without the lock, which is held just to store it, so a thread in
    // GetChannelTitle waits briefly and reads a whole title.
    std::lock_guard<std::mutex> lock(m_eventLock);
    m_channelTitle = title;
}

namespace {
// Posted to the cell when a channel thread left a status text.
constexpr UINT WM_CELL_CHANNEL_STATUS = WM_USER + 120;
}  // namespace

void VideoLayoutWindow::OnChannelStatus(const char* text) {
    if (!text) return;
    bool post;
    {
        std::lock_guard<std::mutex> lock(m_eventLock);
        // Must be read before the append. Only the first text after an empty buffer posts a
        // message; later ones join the buffer and are fetched by the message already posted.
        post = m_pendingStatus.empty();
        // Bounded: a channel that reports faster than the UI thread takes loses the oldest.
        if (m_pendingStatus.size() > 16384) m_pendingStatus.erase(0, m_pendingStatus.size() - 8192);
        m_pendingStatus.append(text).append("\n");
    }
    if (post) PostMessage(WM_CELL_CHANNEL_STATUS);
}

// Hands over the whole log and leaves it empty, so each text is returned once. The log is filled
// in WindowProc on the UI thread and needs no lock, unlike m_pendingStatus.
std::string VideoLayoutWindow::TakeStatusText() {
    ZR_ASSERT_UI_THREAD();
    std::string text;
    text.swap(m_statusLog);
    return text;
}

// Both answer from copies written by SetManager and SetIndex and, unlike most methods here, do not
// assert the UI thread.
int VideoLayoutWindow::GetScreenIndex() { return m_nScreenCache; }
int VideoLayoutWindow::GetWindowIndex() { return m_nIndexCache; }

// The buffer must hold at least 255 bytes. A longer title is cut and still ends in a zero.
void VideoLayoutWindow::GetChannelTitle(char* out) {
    if (!out) return;
    std::lock_guard<std::mutex> lock(m_eventLock);
    snprintf(out, 255, "%s", m_channelTitle.c_str());
}

LRESULT VideoLayoutWindow::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_VIDEO_DROP:
        OnDrop();
        return 0;
    case WM_VIDEO_WINDOW_COMMAND:
        OnWindowCommand(wParam, lParam);
        return 0;
    case WM_AUDIO_LEVEL:
    case WM_AUDIO_LEVEL2:
        OnAudioLevel(lParam);
        return 0;
    case WM_RELAY_STATION_STATE:
        Invalidate();
        return 0;
    case WM_CELL_CHANNEL_STATUS: {
        std::string pending;
        {
            std::lock_guard<std::mutex> lock(m_eventLock);
            // Emptying the buffer under the lock lets the next OnChannelStatus post again. The
            // slower work on the log follows after the lock is released.
            pending.swap(m_pendingStatus);
        }
        // Trimmed before the new text is added: a log of 20000 characters loses its oldest 11808
        // and keeps 8192.
        if (m_statusLog.size() > 16384) m_statusLog.erase(0, m_statusLog.size() - 8192);
        m_statusLog += pending;
        FeedStreamLog();
        return 0;
    }
    }
    return CDialog::WindowProc(msg, wParam, lParam);
}
