// The cell's right-click menu: the description of the cell that the menu rules read, the
// tracking of the menu and the commands it offers.

#include "app/NuvroMessages.h"
#include "app/wall/IVideoWallHost.h"
#include "app/wall/VideoLayoutManager.h"
#include "app/wall/VideoLayoutWindow.h"
#include "app/wall/VideoWallMenu.h"
#include "app/wall/VideoWallTypes.h"
#include "cms/CCMSSessionMgr.h"
#include "libs/mevik/render/MevikDisplay.h"
#include "libs/uxora/Language.h"
#include "media/channels/api/IAVChannelBase.h"
#include "platform/window/CMenu.h"

namespace {

// Relay-station commands of the station channel.
constexpr int kStationHangUp = 1004;
constexpr int kStationReregister = 1010;
constexpr int kStationPttRequest = 1011;
constexpr int kStationPttEnd = 1012;

}  // namespace

// Takes one snapshot of everything BuildCellMenu decides on, so the menu rules themselves touch no
// window, session or host. Host, session and manager are each tested for null, and the fields that
// depend on a missing one keep the defaults of CellMenuState.
CellMenuState VideoLayoutWindow::DescribeForMenu() const {
    CellMenuState s;
    IVideoWallHost* host = Host();
    CCMSSessionMgr* session = Session();
    s.kind = m_nKind;
    s.secondId = m_dwSecondId;
    s.hasChannel = m_pChannel != nullptr;
    s.remoteControl = m_bRemoteControl != 0;
    s.muted = IsMuted();
    s.maximized = m_bMaximized != 0;
    s.titleShown = m_bShowTitle != 0;
    s.receiveVideo = m_pChannel && m_pChannel->GetReceiveVideoData();
    s.receiveDelay = GetReceiveDelay();
    s.fullScreenJoin = m_bFullScreenJoin != 0;
    s.hasManager = m_pManager != nullptr;
    s.displays = GetDDrawCount();
    if (m_pManager) {
        s.screen = m_pManager->GetScreenIndex();
        s.screenHasContent = m_pManager->HasContent();
        // The menu asks whether the screen stands on a display of its own, which is the opposite
        // of being a child, hence the negation.
        s.screenOnOwnDisplay = !m_pManager->IsChild();
    }
    if (host) {
        s.showInOneScreen = host->GetShowInOneScreen();
        s.ptzOpen = host->IsPTZBarOpen();
        s.channelControlOpen = host->IsChannelControlOpen();
        s.moveToOpen = host->IsMoveToOpen();
        s.meetingChannelManagerOpen = host->IsMeetingChannelManagerOpen();
    }
    const char* oneScreen = GetLanguageString("NUVRO", "show_in_onescreen");
    if (oneScreen) s.oneScreenText = oneScreen;
    if (session) {
        s.inMeeting = session->IsInMeeting();
        if (s.inMeeting) {
            s.ownRole = session->GetMeetingUserType(0);
            if (const tag_MEETING_MEMBER_INFO* own = session->FindMember(0)) s.ownPermissions = own->Permissions;
            if (m_nKind == VWK_USER) {
                const tag_MEETING_MEMBER_INFO* member = session->FindMember(m_dwFirstId);
                s.memberRecord = member != nullptr;
                // The second id comes from the cell and is used as an array index, so it is
                // checked against the size of Channels first. It is unsigned, so one comparison
                // covers both ends.
                if (member && m_dwSecondId < MEETING_MEMBER_CHANNELS) {
                    s.memberAudioOn = member->Channels[m_dwSecondId].AudioOn != 0;
                }
            }
            if (m_nKind == VWK_MEETING) {
                const tag_MEETING_AV_CHANNEL* channel = session->GetAVChannel(static_cast<int32_t>(m_dwSecondId));
                s.avChannelRecord = channel != nullptr;
                s.avChannelAudioOn = channel && channel->AudioOn != 0;
            }
        }
        // Outside the meeting test on purpose of the data: a station's call state is read whether
        // or not a meeting is on. BuildCellMenu takes a group and a peer of 0, with a status
        // record present, as "in no call".
        if (m_nKind == VWK_RELAY_STATION) {
            const StationPanelInput panel = ReadStationPanel();
            s.stationStatus = panel.hasStatus;
            s.stationGroup = panel.groupNumber;
            s.stationPeer = panel.peerNumber;
        }
    }
    return s;
}

// Builds the model first and gives up before any menu exists if the rules say there is nothing to
// show. The template's sub-menu is then refilled from the model, tracked, and the chosen id is
// handed to RunMenuCommand.
void VideoLayoutWindow::OnContextMenu(CWnd* /*wnd*/, CPoint screenPoint) {
    const CellMenuModel model = BuildCellMenu(DescribeForMenu());
    if (!model.show) return;
    // Must come before LoadMenu, which asks for the template by the id registered here.
    RegisterVideoWindowMenu();
    CMenu menu;
    if (!menu.LoadMenu(IDR_VIDEO_WINDOW_MENU)) return;
    // The model's index counts the entries of kSubMenus, and BuildBar appends the popups in that
    // same order, so it serves directly as the position in the bar.
    CMenu* sub = menu.GetSubMenu(model.subMenu);
    if (!sub) return;
    ApplyCellMenu(sub, model);
    // The menu runs a nested loop in which the cell's screen may be destroyed: the handle is
    // the weak reference, and a cell whose handle went does nothing with the choice.
    const HWND self = GetSafeHwnd();
    // With TPM_RETURNCMD the call returns the chosen id instead of sending WM_COMMAND, and returns
    // 0 when the menu is dismissed without a choice.
    const UINT chosen = sub->TrackPopupMenu(TPM_LEFTALIGN | TPM_RIGHTBUTTON | TPM_RETURNCMD, screenPoint.x,
                                            screenPoint.y, this);
    // The order of the tests matters. Comparing the pointer found for the saved handle with this
    // reads no member, so it can be done even if the cell is gone; GetSafeHwnd reads the object
    // and therefore comes last.
    if (chosen == 0 || !self || CWnd::FromHandle(self) != this || !GetSafeHwnd()) return;
    RunMenuCommand(chosen);
}

void VideoLayoutWindow::ToggleChannelControl() {
    IVideoWallHost* host = Host();
    if (!host) return;
    if (host->IsChannelControlOpen()) {
        host->CloseChannelControlDialog();
    } else {
        host->ShowChannelControlDialog(this);
    }
}

// Commands that toggle or close the cell are posted to its own window and run after this handler
// has returned; the others act at once through host, session, channel or manager. Each of those
// may be null, and a command whose partner is missing does nothing.
void VideoLayoutWindow::RunMenuCommand(UINT command) {
    IVideoWallHost* host = Host();
    CCMSSessionMgr* session = Session();
    auto post = [this](LPARAM code) { PostMessage(WM_VIDEO_WINDOW_COMMAND, VWCMD_MENU, code); };
    // Without a session or outside a meeting the settings are open to the user; inside a meeting
    // the host must confirm a meeting manager.
    const bool settingsAllowed =
        !session || !session->IsInMeeting() || (host && host->IsMeetingManagerUser());
    switch (command) {
    case IDM_CELL_CHANNEL_CONTROL:
        ToggleChannelControl();
        break;
    case IDM_CELL_MUTE: post(VWC_TOGGLE_MUTE); break;
    case IDM_CELL_TITLE: post(VWC_TOGGLE_TITLE); break;
    case IDM_CELL_MAXIMIZE: post(VWC_TOGGLE_MAXIMIZE); break;
    case IDM_CELL_CLOSE: post(VWC_CLOSE); break;
    case IDM_CELL_STREAM_LOG: post(VWC_STREAM_LOG); break;
    case IDM_CELL_VIDEO_ADJUST: post(VWC_VIDEO_ADJUST); break;
    case IDM_CELL_VIDEO_INPUT: post(VWC_VIDEO_INPUT); break;
    case IDM_CELL_VIDEO_FLIP: post(VWC_VIDEO_FLIP); break;
    case IDM_CELL_PTZ:
        // Channel 7 of a user is the case in which BuildCellMenu relabels the PTZ entry. Once the
        // flag is set, DescribeForMenu reports remote control and BuildCellMenu offers no menu for
        // this cell.
        if (m_nKind == VWK_USER && m_dwSecondId == 7) {
            m_bRemoteControl = 1;
        } else {
            post(VWC_TOGGLE_PTZ_BAR);
        }
        break;
    case IDM_CELL_DELAY_10: case IDM_CELL_DELAY_100: case IDM_CELL_DELAY_200:
    case IDM_CELL_DELAY_300: case IDM_CELL_DELAY_500: case IDM_CELL_DELAY_1000:
        SetReceiveDelay(CellMenuDelayOf(command));
        break;
    case IDM_CELL_LAYOUT_SETTING:
        if (host) host->ShowLayoutSettingDialog();
        break;
    case IDM_CELL_MOVE_TO:
        if (!host) break;
        if (host->IsMoveToOpen()) {
            host->CloseMoveToDialog();
        } else {
            host->ShowMoveToDialog(this);
        }
        break;
    case IDM_CELL_SPEAK:
        if (m_nKind == VWK_USER && session && m_dwSecondId < MEETING_MEMBER_CHANNELS) {
            if (const tag_MEETING_MEMBER_INFO* member = session->FindMember(m_dwFirstId)) {
                // The member is looked up again and the new value derived from its present state,
                // because the record may have changed while the menu was open.
                const BYTE on = member->Channels[m_dwSecondId].AudioOn != 0 ? 0 : 1;
                session->SetMemberSpeak(m_dwFirstId, static_cast<BYTE>(m_dwSecondId), on);
            }
        }
        break;
    case IDM_CELL_AUDIO_SETTING:
    case IDM_CELL_VIDEO_SETTING:
        if (!host) break;
        if ((m_nKind == VWK_LOCAL || m_nKind == VWK_USER) && settingsAllowed) {
            // The first argument selects the page by command: 1 for audio, 0 for video.
            host->ShowRemoteSettingDialog(command == IDM_CELL_AUDIO_SETTING ? 1 : 0, m_dwFirstId, m_dwSecondId);
        } else if (m_nKind == VWK_MEETING && command == IDM_CELL_VIDEO_SETTING && host->IsMeetingManagerUser()) {
            host->ShowMeetingChannelManager(m_dwSecondId);
        }
        break;
    case IDM_CELL_ONE_SCREEN:
        if (host && m_pManager) host->ToggleShowInOneScreen(m_pManager->GetScreenIndex());
        break;
    case IDM_CELL_OWN_DISPLAY:
        // The change destroys the screen and this cell with it: the screen runs it once this
        // handler has returned.
        if (m_pManager) m_pManager->PostChildMode(!m_pManager->IsChild());
        break;
    case IDM_CELL_RECEIVE_VIDEO:
        if (m_pChannel) m_pChannel->SetReceiveVideoData(!m_pChannel->GetReceiveVideoData());
        break;
    case IDM_CELL_HANG_UP:
    case IDM_CELL_PTT_REQUEST:
    case IDM_CELL_PTT_END:
    case IDM_CELL_REREGISTER:
        if (m_nKind == VWK_RELAY_STATION && m_pChannel) {
            // The case labels admit just four commands, so the last arm can only be the
            // re-register entry. A new command added to the labels needs its own arm here, or it
            // would send kStationReregister.
            const int code = command == IDM_CELL_HANG_UP      ? kStationHangUp
                             : command == IDM_CELL_PTT_REQUEST ? kStationPttRequest
                             : command == IDM_CELL_PTT_END     ? kStationPttEnd
                                                               : kStationReregister;
            m_pChannel->SendCommand(code, nullptr, 0);
        }
        break;
    case IDM_CELL_VOLUME:
        // The volume slider sits in the title bar: show the bar and give the slider the focus.
        if (!m_bShowTitle) ShowTitle(true);
        // The slider may have no window even with the bar shown, so its handle is tested before it
        // gets the focus.
        if (m_slider.GetSafeHwnd()) m_slider.SetFocus();
        break;
    case IDM_CELL_FULLSCREEN_JOIN:
        ToggleFullScreenJoin();
        break;
    case IDM_CELL_SNAPSHOT:
        if (host) host->ShowSendChannelEventDialog(m_nKind, m_dwFirstId, m_dwSecondId);
        break;
    default:
        break;
    }
}
