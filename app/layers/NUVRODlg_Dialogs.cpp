// The main window's child dialogs: the one create-and-close pattern, the pop-up service, and
// the frame's buttons and bar commands.
#include "app/layers/CNUVRODlg.h"

#include "app/NuvroMessages.h"
#include "app/layers/ChildDialog.h"
#include "app/layers/RemoteSettingsPagesAdapter.h"
#include "framework/window/core/CZRDllAutolockRes.h"
#include "app/wall/VideoLayoutManager.h"
#include "framework/runtime/ZRBitrate.h"
#include "libs/uxora/Language.h"
#include "ui/dialogs/CDialogMeetingChannelManager.h"
#include "ui/dialogs/CDialogMessage.h"
#include "ui/login/CDialogLoginServer.h"
#include "ui/settings/CDialogManager.h"
#include "ui/settings/CDialogSetting.h"

// Opens, fills, shows and closes the main window's child dialogs, and routes the title buttons and
// bar commands to them. An opener hands CreateChild the owning member, a resource id, a parent, a
// factory and a step that fills in the dialog's fields. Closing runs the other way: DestroyWindow,
// then release into DeleteLater, so the member is empty at once while the object may still finish
// its own handler. Code that runs after a close must therefore test the member again. Several
// closers also hand the keyboard back to the command bar.
bool CNUVRODlg::CreateFullScreenButton() {
    return CreateChild(m_pFullScreenBtn, IDD_FULLSCREEN_BUTTON, this,
                       [this] { return std::make_unique<CDialogFullScreenButton>(this, this); },
                       [](CDialogFullScreenButton&) {});
}

// While the login form is open it becomes the parent, so settings can be reached before login.
// DestroyLoginDialog relies on this link: it compares the parent with the form and closes the
// settings window first.
bool CNUVRODlg::CreateSettingDialog() {
    CWnd* parent = m_pLoginDlg ? static_cast<CWnd*>(m_pLoginDlg.get()) : static_cast<CWnd*>(this);
    return CreateChild(m_pSettingDlg, IDD_SETTING, parent,
                       [parent] { return std::make_unique<CDialogSetting>(parent); },
                       [this](CDialogSetting& dlg) {
                           dlg.m_pOwner = this;
                           dlg.m_pMainWnd = this;
                       });
}

void CNUVRODlg::ShowSettingDialog() {
    CreateSettingDialog();
    // The member is tested, not the result of the call above, so whichever settings window is held
    // at this point is shown, centred and focused.
    if (!m_pSettingDlg) {
        return;
    }
    m_pSettingDlg->m_strTitle = GetLanguageString("NUVRO", "main_bottom_btn_setting");
    m_pSettingDlg->ShowWindow(SW_SHOW);
    CenterInVideoArea(m_pSettingDlg.get());
    m_pSettingDlg->Redraw();
    m_pSettingDlg->SetFocus();
}

// Moves no focus, which lets Logout and DestroyLoginDialog use it and choose the next focus
// themselves; CloseSettingDialog is the variant that also moves it.
void CNUVRODlg::DestroySettingDialog() {
    if (!m_pSettingDlg) {
        return;
    }
    m_pSettingDlg->DestroyWindow();
    // Esc or a page's cancel may have led here from inside the window's own handler.
    m_pSettingDlg.release()->DeleteLater();
}

void CNUVRODlg::CloseSettingDialog() {
    DestroySettingDialog();
    if (m_pLoginDlg) {
        m_pLoginDlg->ReloadForm();  // the network page may have saved a new login
        m_HotkeyManager.ActivateWindow(m_pLoginDlg.get());
    } else {
        m_HotkeyManager.ActivateSlot(HOTKEY_SLOT_COMMAND_BAR, 0);
    }
}

// Holds at most one remote settings window. A request for the same mode, user and channel raises
// the open one; a different target closes it and builds a new one.
void CNUVRODlg::ShowRemoteSettingDialog(int mode, DWORD userId, DWORD channel) {
    // User 0 stands for this terminal. The mapping must come before the comparison below, because
    // the open window stores the mapped id and a request with the own id would otherwise never
    // match it.
    if (userId == GetOwnMemberId()) {
        userId = 0;
    }
    if (m_pRemoteSettingDlg) {
        CDialogManager& open = *m_pRemoteSettingDlg;
        if (open.m_dwMode == static_cast<DWORD>(mode) && open.m_dwUserId == userId && open.m_dwChannel == channel) {
            open.ShowWindow(SW_SHOW);
            open.BringWindowToTop();
            return;
        }
        CloseRemoteSettingDialog();
    }
    const bool created = CreateChild(m_pRemoteSettingDlg, IDD_REMOTE_SETTING, this,
                                     [this] { return std::make_unique<CDialogManager>(this); },
                                     [&](CDialogManager& dlg) {
                                         dlg.m_dwMode = static_cast<DWORD>(mode);
                                         dlg.m_dwUserId = userId;
                                         dlg.m_dwChannel = channel;
                                         dlg.m_pMainWnd = this;
                                     });
    if (!created) {
        return;
    }
    m_pRemoteSettingDlg->ShowWindow(SW_SHOW);
    CenterInVideoArea(m_pRemoteSettingDlg.get());
    // Settings are queried only for another user, and only in modes 0 and 1. Mode 0 sends 1 as the
    // last argument and mode 1 sends 0: mode 0, user 5, channel 2 gives QueryRemoteSettings(5, 2,
    // 1).
    if (userId != 0 && (mode == 0 || mode == 1)) {
        QueryRemoteSettings(userId, static_cast<BYTE>(channel), mode == 0 ? 1 : 0);
    }
}

void CNUVRODlg::CloseRemoteSettingDialog() {
    if (m_pRemoteSettingDlg) {
        m_pRemoteSettingDlg->DestroyWindow();
        // A page's cancel or the host's Esc may have led here from inside its own handler.
        m_pRemoteSettingDlg.release()->DeleteLater();
    }
    // Runs even when no window was open, unlike ClosePopupMessage, which returns early and leaves
    // the focus alone.
    m_HotkeyManager.ActivateSlot(HOTKEY_SLOT_COMMAND_BAR, 0);
}

// The caller owns the returned adapter and must expect null when no remote settings window is
// open.
std::unique_ptr<IRemoteSettingsPages> CNUVRODlg::OpenRemoteSettingsPages() {
    if (!m_pRemoteSettingDlg) {
        return nullptr;
    }
    return std::make_unique<CRemoteSettingsPagesAdapter>(*m_pRemoteSettingDlg);
}

void CNUVRODlg::ShowMeetingChannelManagerDialog(DWORD channel) {
    // Without manager rights the request ends here with no message.
    if (!IsMeetingManagerUser(0)) {
        return;
    }
    const bool created = CreateChild(m_pMeetingChannelDlg, IDD_MEETING_CHANNEL_MANAGER, this,
                                     [this] { return std::make_unique<CDialogMeetingChannelManager>(this, this); },
                                     [channel](CDialogMeetingChannelManager& dlg) {
                                         // Only the low byte is kept as the channel index, so
                                         // 0x102 selects channel 2.
                                         dlg.m_dwChannelIndex = channel & 0xFF;
                                     });
    if (created) {
        m_pMeetingChannelDlg->ShowWindow(SW_SHOW);
        CenterInVideoArea(m_pMeetingChannelDlg.get());
    }
}

// Leaves the keyboard focus where it is. With no dialog open it does nothing, so OnMeetingState
// and Logout can call it unconditionally.
void CNUVRODlg::CloseMeetingChannelManagerDialog() {
    if (m_pMeetingChannelDlg) {
        m_pMeetingChannelDlg->DestroyWindow();
        m_pMeetingChannelDlg.release()->DeleteLater();
    }
}

void CNUVRODlg::OnMeetingChannelControl(DWORD peer, const BYTE* data, int32_t len) {
    // The base class handles the reply first; an open channel dialog then gets the same bytes.
    CNUVRORecord::OnMeetingChannelControl(peer, data, len);
    if (m_pMeetingChannelDlg) {
        m_pMeetingChannelDlg->OnRemoteReply(data, len);
    }
}

// Shows a modeless message box, replacing the one that is open. The answer arrives later through
// OnChildDialogNotify, which compares its serial with the open box's serial and drops answers from
// a replaced box.
void CNUVRODlg::ShowPopupMessage(int kind, const char* titleAnsi, const char* textAnsi,
                                 COLORREF colour, int timeoutSeconds, int extraWidth,
                                 DWORD context1, DWORD context2, DWORD context3, DWORD context4) {
    ClosePopupMessage();
    // Serial 0 names no pop-up, so the count skips it when it wraps.
    m_wPopupSerial = static_cast<WORD>(m_wPopupSerial + 1);
    if (m_wPopupSerial == 0) {
        m_wPopupSerial = 1;
    }
    const WORD serial = m_wPopupSerial;
    const bool created = CreateChild(
        m_pPopup, IDD_MESSAGE_BOX, this, [this] { return std::make_unique<CDialogMessage>(this); },
        [&](CDialogMessage& box) {
            box.m_nKind = kind;
            box.m_dwContext[0] = context1;
            box.m_dwContext[1] = context2;
            box.m_dwContext[2] = context3;
            box.m_dwContext[3] = context4;
            box.m_pMainWnd = this;
            box.m_wSerial = serial;
            box.m_nCountdown = timeoutSeconds;
            box.m_textColor = colour;
            // Null texts become empty strings.
            box.m_strTitle = titleAnsi != nullptr ? titleAnsi : "";
            box.m_strText = textAnsi != nullptr ? textAnsi : "";
            box.m_nExtraWidth = extraWidth;
        });
    if (created) {
        // This call also makes the box visible, since CenterInVideoArea passes SWP_SHOWWINDOW.
        CenterInVideoArea(m_pPopup.get());
    }
}

void CNUVRODlg::ClosePopupMessage() {
    if (!m_pPopup) {
        return;
    }
    m_pPopup->DestroyWindow();
    // The pop-up may be replaced from inside a handler of its own.
    m_pPopup.release()->DeleteLater();
    m_HotkeyManager.ActivateSlot(HOTKEY_SLOT_COMMAND_BAR, 0);
}

void CNUVRODlg::OnPopupMessageResult(int result) {
    // The base class gets the answer before the pop-up is closed.
    CNUVRORecord::OnPopupMessageResult(result);
    ClosePopupMessage();
}

// Index 0 hides the main windows, 1 enters full screen and 2 takes the exit path; other values are
// ignored.
void CNUVRODlg::OnTitleButton(int index) {
    switch (index) {
    case 0:
        HideMainWindows();
        break;
    case 1:
        // False keeps the change local: SetFullScreen is not called even during a meeting.
        EnterFullScreen(false);
        break;
    case 2:
        OnCloseButton();
        break;
    default:
        break;
    }
}

void CNUVRODlg::OnHangUpButton() { EndOwnCall(); }

void CNUVRODlg::OnBarCommand(int command) {
    switch (command) {
    case MAIN_BAR_CALL:
        ShowCallDialog(false);
        break;
    case MAIN_BAR_MEETING_LIST:
        m_HotkeyHost.ShowMeetingListDialog();
        break;
    case MAIN_BAR_MEETING_MANAGER:
        m_HotkeyHost.ShowMeetingManagerDialog();
        break;
    case MAIN_BAR_VIDEO_MANAGER:
        m_HotkeyHost.ShowVideoManagerDialog();
        break;
    case MAIN_BAR_AUDIO_MANAGER:
        m_HotkeyHost.ShowAudioManagerDialog();
        break;
    case MAIN_BAR_BROADCAST:
        ShowBroadcastDialog();
        break;
    case MAIN_BAR_VWL_SETTING:
        ShowLayoutSettingDialog();
        break;
    case MAIN_BAR_SETTING:
        ShowSettingDialog();
        break;
    case MAIN_BAR_EXIT:
        // During a call the operator confirms and the call is hung up; the 10 is the box's
        // countdown. When idle or in a meeting the close button's path runs instead, and in other
        // states the command does nothing.
        if (IsInCall()) {
            const bool ok = ConfirmMessageBox(GetLanguageString("NUVRO", "quit_my_session"),
                                              GetLanguageString("NUVRO", "message_window_sure_operation"), 10);
            // The box ran a nested loop: the window may have begun to go meanwhile.
            if (ok && g_pMainDlg == this) {
                HangUpCall(true, true);
            }
        } else if (IsIdle() || IsInMeeting()) {
            OnCloseButton();
        }
        break;
    case MAIN_BAR_SCREEN:
        // The own screen share (own camera 7): closed when open, else opened and the main
        // window goes out of its way.
        if (IsLocalChannelOpen(7)) {
            CloseLocalChannel(7);
        } else {
            OpenLocalChannel(7, -1, -1, 1, 0);
            OnTitleButton(0);
        }
        break;
    default:
        // The broadcast entry opens a dialog that comes with its layer's work; the other ids
        // have no action.
        break;
    }
}

void CNUVRODlg::GetFrameTitleState(tag_MAIN_TITLE_STATE* state) {
    state->busyState = GetBusyState();
    state->focusedScreen = GetFocusedScreen();
    state->meetingScreen = GetMeetingScreen();
    state->recording = IsRecording();
    state->linkState = GetState();
    // Stays false outside a meeting and when the own member record is not found.
    state->muted = false;
    if (IsInMeeting()) {
        const tag_MEETING_MEMBER_INFO* own = FindMember(GetOwnMemberId());
        // Byte 345 of the member record, bit 0x20: muted by the meeting.
        state->muted = own != nullptr && (own->Permissions & 0x20) != 0;
    }
}

int CNUVRODlg::GetFrameMeetingRole() { return GetMeetingUserType(GetOwnMemberId()); }

// Each figure is the sum of the session's own bitrate and the matching global signal counter,
// converted to int only after the addition.
void CNUVRODlg::GetFrameBitrates(int* sendKbps, int* recvKbps) {
    *sendKbps = static_cast<int>(GetSendBitrate() + g_SignalSendBitrate.GetBitrate());
    *recvKbps = static_cast<int>(GetRecvBitrate() + g_SignalRecvBitrate.GetBitrate());
}

void CNUVRODlg::FocusFrameScreen() {
    VideoLayoutManager* screen = GetScreen(GetFocusedScreen());
    // The focused screen may be absent or have no window yet; the focus then stays where it is.
    if (screen != nullptr && screen->GetSafeHwnd() != 0) {
        screen->SetFocus();
    }
}
