// The video-wall layer's contents over all screens: lookups, opens with the choice of screen,
// closes, the meeting's announcements, mutes and capture restarts.

#include "app/layers/CNUVROVWL.h"

#include "app/NuvroMessages.h"
#include "app/wall/VideoLayoutManager.h"
#include "app/wall/VideoLayoutWindow.h"
#include "app/wall/VideoWallTypes.h"
#include "framework/runtime/ZROwnerCheck.h"
#include "libs/uxora/Language.h"
#include "media/channels/api/AVChannelRecords.h"
#include "media/channels/api/CAVManager.h"

namespace {

constexpr COLORREF kPopupTextColour = RGB(50, 50, 50);
constexpr int kPopupSeconds = 10;
constexpr int kPopupExtraWidth = 100;

}  // namespace

// ---- lookups ---------------------------------------------------------------------------

VideoLayoutWindow* CNUVROVWL::FindVideoWindow(int kind, DWORD firstId, DWORD secondId) {
    ZR_ASSERT_UI_THREAD();
    // Screens are searched in slot order and the first match wins, so content shown on two screens
    // resolves to the lower slot. Slots may be empty, hence the test before each call. The ids are
    // passed on as given: a caller asking for the own member's camera must already have turned it
    // into VWK_LOCAL with first id 0.
    for (auto& screen : m_pScreens) {
        if (screen) {
            if (VideoLayoutWindow* cell = screen->FindWindow(kind, firstId, secondId)) {
                return cell;
            }
        }
    }
    return nullptr;
}

// Gives the screen's index instead of the cell, or -1 when no screen shows the content. The close
// methods call it before closing, to learn where the content was.
int CNUVROVWL::FindVideoWindowScreen(int kind, DWORD firstId, DWORD secondId) {
    ZR_ASSERT_UI_THREAD();
    // Own cameras are held as VWK_LOCAL with first id 0, never looked up by member id. If the own
    // member is 42, a search for (VWK_USER, 42, 2) becomes (VWK_LOCAL, 0, 2); without this it
    // would look for a user cell.
    if (kind == VWK_USER && IsOwnMember(firstId)) {
        kind = VWK_LOCAL;
        firstId = 0;
    }
    for (int i = 0; i < VWL_MAX_SCREENS; ++i) {
        if (m_pScreens[i] && m_pScreens[i]->FindWindow(kind, firstId, secondId) != nullptr) {
            return i;
        }
    }
    return -1;
}

bool CNUVROVWL::IsLocalChannelOpen(DWORD camera) {
    ZR_ASSERT_UI_THREAD();
    // Cameras run from 0 to 7; a higher number answers false before any screen is searched.
    return camera <= 7 && FindVideoWindow(VWK_LOCAL, 0, camera) != nullptr;
}

bool CNUVROVWL::IsUserChannelOpen(DWORD userId, DWORD camera) {
    ZR_ASSERT_UI_THREAD();
    if (camera > 7) {
        return false;
    }
    // The own member's cameras live under VWK_LOCAL, so the question is passed on instead of
    // searching for a user cell.
    if (IsOwnMember(userId)) {
        return IsLocalChannelOpen(camera);
    }
    return FindVideoWindow(VWK_USER, userId, camera) != nullptr;
}

bool CNUVROVWL::IsMeetingChannelOpen(DWORD channel) {
    ZR_ASSERT_UI_THREAD();
    // The search uses the id of the current meeting, so the answer depends on GetMeetingId at the
    // time of the call.
    return channel <= 7 && FindVideoWindow(VWK_MEETING, GetMeetingId(), channel) != nullptr;
}

bool CNUVROVWL::IsGatewayChannelOpen(DWORD gatewayId, DWORD channel) {
    ZR_ASSERT_UI_THREAD();
    // Gateway id 0 stands for no gateway here, and channels run from 0 to 3.
    return gatewayId != 0 && channel <= 3 && FindVideoWindow(VWK_GATEWAY, gatewayId, channel) != nullptr;
}

// False means either that the camera has no cell or that its cell is not muted; a caller that must
// tell these apart has to ask IsLocalChannelOpen as well.
bool CNUVROVWL::IsLocalChannelMuted(DWORD camera) {
    ZR_ASSERT_UI_THREAD();
    VideoLayoutWindow* cell = FindVideoWindow(VWK_LOCAL, 0, camera);
    return cell != nullptr && cell->IsMuted();
}

bool CNUVROVWL::IsUserChannelMuted(DWORD userId, DWORD camera) {
    ZR_ASSERT_UI_THREAD();
    if (IsOwnMember(userId)) {
        return IsLocalChannelMuted(camera);
    }
    VideoLayoutWindow* cell = FindVideoWindow(VWK_USER, userId, camera);
    return cell != nullptr && cell->IsMuted();
}

bool CNUVROVWL::IsMeetingChannelMuted(DWORD channel) {
    ZR_ASSERT_UI_THREAD();
    VideoLayoutWindow* cell = FindVideoWindow(VWK_MEETING, GetMeetingId(), channel);
    return cell != nullptr && cell->IsMuted();
}

void CNUVROVWL::SelectVideoWindow(int kind, DWORD firstId, DWORD secondId) {
    ZR_ASSERT_UI_THREAD();
    // The first screen that accepts the selection ends the loop, so at most one screen reports
    // success. If none has the content, nothing is reported to the caller.
    for (auto& screen : m_pScreens) {
        if (screen && screen->SelectContent(kind, firstId, secondId, true)) {
            return;
        }
    }
}

// ---- opens -----------------------------------------------------------------------------

DWORD CNUVROVWL::GetLocalStreamKey(DWORD camera) { return ::GetLocalStreamKey(this, camera); }

// Shared by OpenLocalChannel and OpenMeetingWindow for the case where an own camera has no stream
// key.
void CNUVROVWL::ShowNoUserChannel() {
    ShowPopupMessage(POPUP_INFORMATION, GetLanguageString("NUVRO", "system_name"),
                     GetLanguageString("NUVRO", "no_user_channel"), kPopupTextColour, kPopupSeconds,
                     kPopupExtraWidth, 0, 0, 0, 0);
}

// Common first step of the four opens. It picks the screen and tells through grow whether the open
// may extend the layout: that takes a found screen, a non-zero preferFree and CanUseOtherScreen
// agreeing for that screen. With preferFree 0, grow is false whatever the screen. The result may
// be null, and grow is written in that case too.
VideoLayoutManager* CNUVROVWL::ChooseOpenScreen(int screen, BYTE preferFree, bool* grow) {
    VideoLayoutManager* manager = GetLayoutManager(screen, preferFree != 0);
    *grow = manager != nullptr && preferFree != 0 && CanUseOtherScreen(manager->GetScreenIndex());
    return manager;
}

// Returns true when the camera ends up in a cell with a channel on the chosen screen, whether it
// was opened now or was there before. In both cases the meeting is told again if the conditions
// below hold.
bool CNUVROVWL::OpenLocalChannel(DWORD camera, int screen, int cell, BYTE preferFree, BYTE syncMeeting) {
    ZR_ASSERT_UI_THREAD();
    if (camera > 7) {
        return false;
    }
    // A key of 0 means the camera has no stream. This is tested before a screen is chosen, so a
    // refused open leaves the wall untouched.
    if (GetLocalStreamKey(camera) == 0) {
        ShowNoUserChannel();
        return false;
    }
    bool grow = false;
    VideoLayoutManager* manager = ChooseOpenScreen(screen, preferFree, &grow);
    if (manager == nullptr) {
        return false;
    }
    // The test covers the chosen screen alone, while OpenUserChannel looks over the whole wall for
    // a cell that already shows its camera.
    if (manager->FindWindow(VWK_LOCAL, 0, camera) == nullptr) {
        manager->OpenLocal(camera, cell, grow);
    }
    // Success is judged by the result: the cell must exist and must have got a channel. The cell
    // is also needed for its real index, which can differ from the requested one.
    VideoLayoutWindow* opened = manager->FindWindow(VWK_LOCAL, 0, camera);
    if (opened == nullptr || opened->GetChannel() == nullptr) {
        return false;
    }
    // Own cameras are announced on opening only from the meeting's screen, so the last argument is
    // a plain 1. OpenUserChannel announces from any screen and has to work that argument out.
    if (syncMeeting != 0 && InMeetingRoom() && manager->GetScreenIndex() == m_nMeetingScreen) {
        OpenSource(SOURCE_MEMBER, GetOwnMemberId(), static_cast<BYTE>(camera),
                   static_cast<BYTE>(manager->GetScreenIndex()), static_cast<BYTE>(opened->GetIndex()), 1);
    }
    return true;
}

bool CNUVROVWL::OpenUserChannel(DWORD userId, DWORD camera, DWORD streamKey, const tag_VTDU_INFO* relayAddress,
                                const tag_VTDU_INFO* relayInfo, int screen, int cell, BYTE preferFree,
                                BYTE syncMeeting) {
    ZR_ASSERT_UI_THREAD();
    if (camera > 7) {
        return false;
    }
    // A camera already shown on any screen counts as success. It is neither moved to the requested
    // screen and cell nor announced again.
    if (FindVideoWindow(VWK_USER, userId, camera) != nullptr) {
        return true;
    }
    bool grow = false;
    VideoLayoutManager* manager = ChooseOpenScreen(screen, preferFree, &grow);
    if (manager == nullptr) {
        return false;
    }
    if (!manager->OpenUser(userId, camera, streamKey, relayAddress, relayInfo, cell, grow)) {
        return false;
    }
    VideoLayoutWindow* opened = manager->FindWindow(VWK_USER, userId, camera);
    // The announcement reports the index of the cell that was found, not the cell argument,
    // because the manager settles where the content goes.
    if (syncMeeting != 0 && InMeetingRoom() && opened != nullptr) {
        // A user camera is announced on any screen; the mode says whether it is the meeting's.
        const int index = manager->GetScreenIndex();
        OpenSource(SOURCE_MEMBER, userId, static_cast<BYTE>(camera), static_cast<BYTE>(index),
                   static_cast<BYTE>(opened->GetIndex()), index == m_nMeetingScreen ? 1 : 0);
    }
    return true;
}

bool CNUVROVWL::OpenMeetingWindow(DWORD channel, int screen, int cell, BYTE preferFree, BYTE syncMeeting) {
    ZR_ASSERT_UI_THREAD();
    // Opening takes channels 0 and 1, a narrower range than the 0 to 7 that the lookup and
    // CloseMeetingChannel accept.
    if (channel > 1) {
        return false;
    }
    if (IsMeetingChannelOpen(channel)) {
        return true;
    }
    bool grow = false;
    VideoLayoutManager* manager = ChooseOpenScreen(screen, preferFree, &grow);
    if (manager == nullptr) {
        return false;
    }
    if (!manager->OpenMeetingChannel(channel, cell, grow)) {
        return false;
    }
    VideoLayoutWindow* opened = manager->FindWindow(VWK_MEETING, GetMeetingId(), channel);
    // Meeting channels are announced only when they land on the meeting's screen; on another
    // screen the open stays local to this wall.
    if (syncMeeting != 0 && InMeetingRoom() && opened != nullptr && manager->GetScreenIndex() == m_nMeetingScreen) {
        OpenSource(SOURCE_AV_CHANNEL, GetMeetingId(), static_cast<BYTE>(channel),
                   static_cast<BYTE>(manager->GetScreenIndex()), static_cast<BYTE>(opened->GetIndex()), 1);
    }
    if (channel == 0) {
        // The meeting's stream 0 goes with the own camera 0.
        CAVManager* channels = GetAVManager();
        // The own camera is brought up only if the channel manager has no record of it yet.
        // Whatever happens in this block, the method still returns true, since the meeting channel
        // itself is already open. A missing stream key just shows the popup.
        if (channels != nullptr && channels->FindChannel(AV_CHANNEL_MY, 0, 0) == nullptr) {
            if (GetLocalStreamKey(0) == 0) {
                ShowNoUserChannel();
            } else if (!IsLocalChannelOpen(0)) {
                // The own camera goes to screen index 1, beside the meeting picture rather than on
                // the screen chosen above, and without growing the layout. With no such screen it
                // is not opened.
                if (VideoLayoutManager* second = GetScreen(1)) {
                    second->OpenLocal(0, 100, false);
                }
            }
        }
    }
    return true;
}

bool CNUVROVWL::OpenGatewayWindow(DWORD gatewayId, DWORD channel, DWORD streamKey, const tag_VTDU_INFO* relayAddress,
                                  const tag_VTDU_INFO* relayInfo, int screen, int cell, BYTE preferFree,
                                  BYTE syncMeeting) {
    ZR_ASSERT_UI_THREAD();
    if (gatewayId == 0 || channel > 3) {
        return false;
    }
    // As with user cameras, a channel already on any screen is left where it is and reported as
    // success.
    if (IsGatewayChannelOpen(gatewayId, channel)) {
        return true;
    }
    bool grow = false;
    VideoLayoutManager* manager = ChooseOpenScreen(screen, preferFree, &grow);
    if (manager == nullptr) {
        return false;
    }
    if (!manager->OpenGateway(gatewayId, channel, streamKey, relayAddress, relayInfo, cell, grow)) {
        return false;
    }
    VideoLayoutWindow* opened = manager->FindWindow(VWK_GATEWAY, gatewayId, channel);
    // The same rule as for meeting channels: gateway content is announced only from the meeting's
    // screen.
    if (syncMeeting != 0 && InMeetingRoom() && opened != nullptr && manager->GetScreenIndex() == m_nMeetingScreen) {
        OpenSource(SOURCE_H323_ENDPOINT, gatewayId, static_cast<BYTE>(channel),
                   static_cast<BYTE>(manager->GetScreenIndex()), static_cast<BYTE>(opened->GetIndex()), 1);
    }
    return true;
}

bool CNUVROVWL::OnDeviceChannelAnswer(const tag_DEVICE_CHANNEL_INFO* info) {
    ZR_ASSERT_UI_THREAD();
    if (info == nullptr) {
        return false;
    }
    // The answer is offered to the screens in turn until one claims it, and later screens do not
    // see it. False means that no screen was waiting for it.
    for (auto& screen : m_pScreens) {
        if (screen && screen->OnDeviceChannelAnswer(info)) {
            return true;
        }
    }
    return false;
}

// ---- closes ----------------------------------------------------------------------------

void CNUVROVWL::CloseAllVideoWindows(bool syncMeeting) {
    ZR_ASSERT_UI_THREAD();
    // The cells are closed first, and then the channel manager destroys all channels, including
    // any that no cell was showing.
    for (auto& screen : m_pScreens) {
        if (screen) screen->CloseAll();
    }
    if (CAVManager* manager = GetAVManager()) {
        manager->DestroyAllChannels();
    }
    if (syncMeeting) {
        ClearSources();
    }
}

void CNUVROVWL::ClearScreen(int screen, bool syncMeeting) {
    ZR_ASSERT_UI_THREAD();
    VideoLayoutManager* manager = GetScreen(screen);
    if (manager == nullptr) {
        return;
    }
    manager->CloseAll();
    // The meeting's sources are cleared only when the emptied screen is the meeting's; clearing
    // another screen does not touch them.
    if (syncMeeting && screen == m_nMeetingScreen) {
        ClearSources();
    }
}

void CNUVROVWL::CloseMeetingChannel(DWORD channel, bool syncMeeting) {
    ZR_ASSERT_UI_THREAD();
    if (channel > 7) {
        return;
    }
    // The screen has to be looked up before the loop closes the cells. Afterwards the search would
    // give -1 and the meeting would never be told.
    const int screen = FindVideoWindowScreen(VWK_MEETING, GetMeetingId(), channel);
    // The close goes to all screens, not just the one found, because the lookup stops at its first
    // match and the channel might be shown on another screen too.
    for (auto& s : m_pScreens) {
        if (s) s->CloseMeetingChannel(channel);
    }
    if (syncMeeting && screen >= 0 && InMeetingRoom() && screen == m_nMeetingScreen) {
        CloseSource(SOURCE_AV_CHANNEL, GetMeetingId(), static_cast<BYTE>(channel), 1);
    }
}

void CNUVROVWL::CloseGatewayChannel(DWORD gatewayId, DWORD channel, bool syncMeeting) {
    ZR_ASSERT_UI_THREAD();
    if (channel > 3) {
        return;
    }
    // Looked up before closing for the same reason as in CloseMeetingChannel.
    const int screen = FindVideoWindowScreen(VWK_GATEWAY, gatewayId, channel);
    for (auto& s : m_pScreens) {
        if (s) s->CloseGateway(gatewayId, channel);
    }
    if (syncMeeting && screen >= 0 && InMeetingRoom() && screen == m_nMeetingScreen) {
        CloseSource(SOURCE_H323_ENDPOINT, gatewayId, static_cast<BYTE>(channel), 1);
    }
}

void CNUVROVWL::CloseLocalChannel(DWORD camera, bool syncMeeting) {
    ZR_ASSERT_UI_THREAD();
    if (camera > 7) {
        return;
    }
    const int screen = FindVideoWindowScreen(VWK_LOCAL, 0, camera);
    for (auto& s : m_pScreens) {
        if (s) s->CloseLocal(camera);
    }
    // Member cameras are withdrawn whichever screen they were on, and the last argument says
    // whether it was the meeting's. With the meeting on screen 0, a camera closed on screen 1 is
    // sent with 0 and one closed on screen 0 with 1.
    if (syncMeeting && screen >= 0 && InMeetingRoom()) {
        CloseSource(SOURCE_MEMBER, GetOwnMemberId(), static_cast<BYTE>(camera), screen == m_nMeetingScreen ? 1 : 0);
    }
}

void CNUVROVWL::CloseUserChannel(DWORD userId, DWORD camera, bool syncMeeting) {
    ZR_ASSERT_UI_THREAD();
    if (camera > 7) {
        return;
    }
    // The own member's cameras are stored as local ones, so CloseLocalChannel does both the
    // closing and the announcement.
    if (IsOwnMember(userId)) {
        CloseLocalChannel(camera, syncMeeting);
        return;
    }
    const int screen = FindVideoWindowScreen(VWK_USER, userId, camera);
    for (auto& s : m_pScreens) {
        if (s) s->CloseUser(userId, camera);
    }
    if (syncMeeting && screen >= 0 && InMeetingRoom()) {
        CloseSource(SOURCE_MEMBER, userId, static_cast<BYTE>(camera), screen == m_nMeetingScreen ? 1 : 0);
    }
}

// ---- announcements ---------------------------------------------------------------------

void CNUVROVWL::AnnounceSource(int kind, DWORD firstId, DWORD secondId, int screen, int cell) {
    ZR_ASSERT_UI_THREAD();
    if (!InMeetingRoom()) {
        return;
    }
    // Content now on the meeting's screen is announced as open at its new place; content anywhere
    // else is withdrawn. This lets MoveWindowTo call the method for both cells after a swap
    // without knowing which way the content went.
    const bool meetingScreen = screen == m_nMeetingScreen;
    // The whiteboard has no source code in the table below and is shown or closed through its own
    // calls.
    if (kind == VWK_WHITEBOARD) {
        if (meetingScreen) {
            ShowWhiteboard(cell, false, false);
        } else {
            CloseWhiteboard(true);
        }
        return;
    }
    BYTE code = 0;
    DWORD id = 0;
    // Turns a cell's kind into a source code and the id the meeting knows. Local cells carry first
    // id 0, so the own member id replaces it, and meeting cells take the current meeting's id.
    // Kinds without an entry, such as VWK_RELAY_STATION, are not announced.
    switch (kind) {
    case VWK_DEVICE: code = SOURCE_DEVICE_CHANNEL; id = firstId; break;
    case VWK_LOCAL: code = SOURCE_MEMBER; id = GetOwnMemberId(); break;
    case VWK_USER: code = SOURCE_MEMBER; id = firstId; break;
    case VWK_MEETING: code = SOURCE_AV_CHANNEL; id = GetMeetingId(); break;
    case VWK_GATEWAY: code = SOURCE_H323_ENDPOINT; id = firstId; break;
    default: return;
    }
    if (meetingScreen) {
        OpenSource(code, id, static_cast<BYTE>(secondId), static_cast<BYTE>(screen), static_cast<BYTE>(cell), 1);
    } else {
        CloseSource(code, id, static_cast<BYTE>(secondId), 1);
    }
}

// Moves by swapping: the cells stay in place and exchange contents, so whatever was in the target
// ends up in the source cell. A missing cell or screen, or a move onto itself, changes nothing.
void CNUVROVWL::MoveWindowTo(VideoLayoutWindow* source, int screen, int cell) {
    ZR_ASSERT_UI_THREAD();
    VideoLayoutManager* manager = GetScreen(screen);
    if (source == nullptr || manager == nullptr || source->GetManager() == nullptr) {
        return;
    }
    VideoLayoutWindow* target = manager->GetWindowAt(cell);
    if (target == nullptr || target == source || target->GetManager() == nullptr) {
        return;
    }
    source->SwapContent(target);
    // A swap between two screens that are not the meeting's is of no interest to the meeting. One
    // cell on its screen is enough to announce both.
    const bool touchesMeeting = source->GetManager()->GetScreenIndex() == m_nMeetingScreen ||
                                target->GetManager()->GetScreenIndex() == m_nMeetingScreen;
    if (!touchesMeeting) {
        return;
    }
    // The cells are read after the swap, so each reports what it holds now. Say the meeting is on
    // screen 0 and user 42 moves from screen 1 to cell 3 of screen 0: the target announces user 42
    // as open at cell 3. What was in cell 3 is now on screen 1 and is withdrawn; if cell 3 was
    // empty, the source cell is skipped.
    for (VideoLayoutWindow* moved : {source, target}) {
        if (moved->HasContent()) {
            AnnounceSource(moved->GetKind(), moved->GetFirstId(), moved->GetSecondId(),
                           moved->GetManager()->GetScreenIndex(), moved->GetIndex());
        }
    }
}

// ---- mutes, capture, titles, voice switching -------------------------------------------

void CNUVROVWL::SetAllAttendeeMute(bool on) {
    ZR_ASSERT_UI_THREAD();
    // The wall-wide mutes are handed to the screens, which decide which of their cells are
    // concerned. Empty slots are skipped.
    for (auto& screen : m_pScreens) {
        if (screen) screen->SetAllAttendeeMute(on);
    }
}

void CNUVROVWL::SetAllHostMute(bool on) {
    ZR_ASSERT_UI_THREAD();
    for (auto& screen : m_pScreens) {
        if (screen) screen->SetAllHostMute(on);
    }
}

void CNUVROVWL::SetAllMonitorMute(bool on) {
    ZR_ASSERT_UI_THREAD();
    for (auto& screen : m_pScreens) {
        if (screen) screen->SetAllMonitorMute(on);
    }
}

void CNUVROVWL::SetAllVideoMute(bool on) {
    ZR_ASSERT_UI_THREAD();
    for (auto& screen : m_pScreens) {
        if (screen) screen->SetAllMute(on);
    }
}

// The mute acts on the open cell; if the camera has none, the call does nothing and keeps no note
// of it for a later open.
void CNUVROVWL::SetLocalChannelMute(DWORD camera, bool on) {
    ZR_ASSERT_UI_THREAD();
    if (VideoLayoutWindow* cell = FindVideoWindow(VWK_LOCAL, 0, camera)) {
        cell->SetMute(on);
    }
}

void CNUVROVWL::SetUserChannelMute(DWORD userId, DWORD camera, bool on) {
    ZR_ASSERT_UI_THREAD();
    // For the own member, muting also changes the speak state: on sends 0, off sends 1. This is
    // sent even when the camera has no cell.
    if (IsOwnMember(userId)) {
        SetLocalChannelMute(camera, on);
        SetMemberSpeak(userId, 0, on ? 0 : 1);
        return;
    }
    if (VideoLayoutWindow* cell = FindVideoWindow(VWK_USER, userId, camera)) {
        cell->SetMute(on);
    }
}

void CNUVROVWL::RestartAudioCapture() {
    ZR_ASSERT_UI_THREAD();
    for (auto& screen : m_pScreens) {
        if (screen) screen->RestartAudioCapture();
    }
}

void CNUVROVWL::RestartVideoCapture() {
    ZR_ASSERT_UI_THREAD();
    for (auto& screen : m_pScreens) {
        if (screen) screen->RestartVideoCapture();
    }
}

void CNUVROVWL::ShowVideoTitles(bool show) {
    ZR_ASSERT_UI_THREAD();
    for (auto& screen : m_pScreens) {
        if (screen) screen->ShowTitles(show);
    }
}

void CNUVROVWL::SetVoiceSwitching(bool on) {
    ZR_ASSERT_UI_THREAD();
    // The meeting's screen is forced into the range of existing screens and the corrected value is
    // kept, so it also decides what later opens, closes and moves announce. With two screens, -3
    // becomes 0 and 5 becomes 1.
    if (m_nMeetingScreen < 0) {
        m_nMeetingScreen = 0;
    }
    if (m_nMeetingScreen >= m_nScreenCount) {
        m_nMeetingScreen = m_nScreenCount - 1;
    }
    if (VideoLayoutManager* screen = GetScreen(m_nMeetingScreen)) {
        screen->SetVoiceSwitching(on);
    }
}

void CNUVROVWL::SetCellFullScreen(bool on) {
    ZR_ASSERT_UI_THREAD();
    // The flag is set before the full-screen call, so code running inside that call already sees
    // the new state.
    m_bCellFullScreen = on ? 1 : 0;
    if (on) {
        EnterFullScreen(false);
    } else {
        LeaveFullScreen(false);
    }
}

void CNUVROVWL::FocusSource(BYTE sourceCode, DWORD firstId, DWORD secondId, BYTE on) {
    ZR_ASSERT_UI_THREAD();
    // The explicit qualifier picks the version of CCMSMeetingMgr, so the call cannot resolve back
    // to this method of the same name. MoveSource does the same.
    CCMSMeetingMgr::FocusSource(sourceCode, firstId, static_cast<BYTE>(secondId), on);
}

void CNUVROVWL::MoveSource(BYTE sourceCode, DWORD firstId, DWORD secondId, BYTE screen, BYTE cell) {
    ZR_ASSERT_UI_THREAD();
    CCMSMeetingMgr::MoveSource(sourceCode, firstId, static_cast<BYTE>(secondId), screen, cell);
}
