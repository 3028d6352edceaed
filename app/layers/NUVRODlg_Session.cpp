// The main window's session half: the login form, the session's messages, the logged-in
// interface, logout, quit and the exit action.
#include "app/layers/CNUVRODlg.h"

#include "ui/dialogs/CDialogMeetingChannelManager.h"

#include "app/NuvroMessages.h"
#include "app/wall/VideoLayoutManager.h"
#include "framework/window/core/CZRDllAutolockRes.h"
#include "libs/uxora/Language.h"
#include "libs/uxora/ini/UxoraIni.h"
#include "media/upload/CSendJPGManager.h"
#include "platform/window/CWinApp.h"
#include "ui/dialogs/CDialogMessage.h"
#include "ui/login/CDialogLoginServer.h"
#include "ui/settings/CDialogSetting.h"

namespace {

const char* Text(const char* key) { return GetLanguageString("NUVRO", key); }

// The error code the session posts when the account logged in elsewhere.
constexpr int kLoggedInElsewhere = 19;
constexpr int kLinkLost = 18;

}  // namespace

bool CNUVRODlg::ShowLoginDialog() {
    if (m_pLoginDlg) {
        return false;
    }
    auto form = std::make_unique<CDialogLoginServer>(this);
    {
        CZRDllAutolockRes guard;
        if (!form->Create(IDD_LOGIN_SERVER, this)) {
            form->DestroyWindow();
            return false;
        }
    }
    form->CenterWindow();
    form->ShowWindow(SW_SHOW);
    m_pLoginDlg = std::move(form);
    return true;
}

void CNUVRODlg::DestroyLoginDialog() {
    if (!m_pLoginDlg) {
        return;
    }
    // A settings window opened from the form is its child and would go with it half-way:
    // it closes first, saving its general page.
    if (m_pSettingDlg && m_pSettingDlg->GetParent() == m_pLoginDlg.get()) {
        DestroySettingDialog();
    }
    m_pLoginDlg->DestroyWindow();
    // The form may be inside one of its own handlers (its button ran the login that ended
    // here): it goes once that handler has returned.
    m_pLoginDlg.release()->DeleteLater();
    m_HotkeyManager.ActivateSlot(HOTKEY_SLOT_COMMAND_BAR, 0);
}

void CNUVRODlg::OnCmsData() {
    // Frames queued while this runs are handled in the same pass.
    DrainReceivedFrames();
}

void CNUVRODlg::OnCmsState(WPARAM kind, LPARAM value) {
    if (kind == CMS_NOTIFY_STATE) {
        SetState(static_cast<int32_t>(value));
        return;
    }
    const int code = static_cast<int>(value);
    if (code == kLoggedInElsewhere) {
        m_bElsewherePending = false;
    }
    if (m_pLoginDlg) {
        m_pLoginDlg->OnLoginResult(code);
        return;
    }
    if (code == kLinkLost) {
        LeaveMeetingForGood();
    } else if (code == kLoggedInElsewhere) {
        // Restarting here would take the login back from the other terminal, which would
        // take it back again: the operator sees the form with the reason instead.
        Logout();
        if (m_pLoginDlg) {
            m_pLoginDlg->OnLoginResult(code);
        }
    }
}

int32_t CNUVRODlg::SetState(int32_t state) {
    const int32_t result = CNUVRORecord::SetState(state);
    if (state == CMS_STATE_LOGGED_IN) {
        BuildMainUI();
    } else if (state == CMS_STATE_IDLE || state == CMS_STATE_CONNECTING) {
        Redraw();
    }
    return result;
}

void CNUVRODlg::OnLoginFailed(int8_t reason) {
    if (!m_pLoginDlg) {
        // A refused re-login after a lost link: a retry every 3 s would be refused as well.
        Logout();
    }
    if (m_pLoginDlg) {
        m_pLoginDlg->OnLoginResult(reason);
    }
}

void CNUVRODlg::OnLoggedInElsewhere() {
    m_bElsewherePending = true;
    PostMessage(WM_CMS_STATE, CMS_NOTIFY_ERROR, kLoggedInElsewhere);
}

void CNUVRODlg::OnServerReady() { CNUVRORecord::OnServerReady(); }

void CNUVRODlg::OnPacket80049(const BYTE*, int32_t) {}

void CNUVRODlg::OnMeetingState(int32_t state) {
    if (state == 0) {
        CloseAllVideoWindows(false);
    }
    CNUVRORecord::OnMeetingState(state);
    UpdateBottomBar();
    if (!IsInMeeting()) {
        CloseMeetingChannelManagerDialog();
    }
    if (!IsInMeeting() && m_iTreeBeforeRoom >= 0) {
        const BYTE before = m_iTreeBeforeRoom != 0 ? 1 : 0;
        m_iTreeBeforeRoom = -1;
        SetBottomBarShown(true);
        WriteIniInt2("Generic", "ShowMainTree", before, "data\\nuvro.ini");
        SetShowMainTree(before);
    }
}

void CNUVRODlg::ShowRoomControls(bool shown) {
    if (m_iTreeBeforeRoom < 0) {
        m_iTreeBeforeRoom = m_bShowMainTree;
    }
    SetBottomBarShown(shown);
    WriteIniInt2("Generic", "ShowMainTree", shown ? 1 : 0, "data\\nuvro.ini");
    SetShowMainTree(shown ? 1 : 0);
}

void CNUVRODlg::BuildMainUI() {
    for (int i = 0; i < GetScreenCount(); ++i) {
        CreateScreen(i, this);
    }
    SetFocusedScreen(0);
    // The pane is made once; a new login or a reconnect sends the whole directory again, so
    // its trees start empty at every build.
    CreateMainTreeDialog();
    ClearMainTrees();
    LayoutSkin();
    DestroyLoginDialog();
    m_HotkeyManager.ActivateSlot(HOTKEY_SLOT_COMMAND_BAR, 0);
    ShowWindow(SW_SHOW);
}

void CNUVRODlg::Logout() {
    StopSession();
    ShowLoginDialog();
    ShowMainWindows(0);
    CloseAllChats();
    // The pane goes with the logged-in interface (its recent calls are written); the next
    // login makes it anew.
    DestroyMainTreeDialog();
    DestroyScreen(-1);
    DestroySettingDialog();
    CloseVideoManagerDialog();
    CloseSendChannelEventDialog();
    if (m_pLoginDlg) {
        m_HotkeyManager.ActivateWindow(m_pLoginDlg.get());
    }
    CloseMeetingChannelManagerDialog();
    ClosePopupMessage();
    CloseCallDialog();
    CloseBroadcastDialog();
    if (m_pSendJPG) {
        m_pSendJPG->Stop();
        m_pSendJPG.reset();
    }
}

void CNUVRODlg::QuitApplication() {
    if (GetSafeHwnd() != 0) {
        ShowMainWindows(0);
        PostMessage(WM_QUIT, 0, 0);
    }
}

INT_PTR CNUVRODlg::RunMessageBox(int kind, const char* titleAnsi, const char* textAnsi,
                                 int seconds, int extraWidth, DWORD* context0) {
    CDialogMessage box(this);
    box.m_nKind = kind;
    box.m_strTitle = titleAnsi;
    box.m_strText = textAnsi;
    box.m_nCountdown = seconds;
    box.m_nExtraWidth = extraWidth;
    box.m_textColor = RGB(255, 0, 0);
    const INT_PTR result = box.DoModal();
    if (context0 != nullptr) {
        *context0 = box.m_dwContext[0];
    }
    return result;
}

bool CNUVRODlg::ConfirmMessageBox(const char* titleAnsi, const char* textAnsi, int seconds) {
    return RunMessageBox(POPUP_CONFIRM, titleAnsi, textAnsi, seconds, 0, nullptr) == IDOK;
}

void CNUVRODlg::OnCloseButton() {
    if (IsInMeeting()) {
        ShowPopupMessage(POPUP_CONFIRM, Text("room_type_meeting"), Text("quit_room_message"),
                         RGB(255, 0, 0), 60, 20, 1, 0, 0, 0);
        return;
    }
    DWORD choice = 0;
    RunMessageBox(POPUP_EXIT, Text("main_bottom_btn_exit"), Text("message_window_sure_operation"),
                  60, 0, &choice);
    // The box ran a nested loop: the window may have begun to go meanwhile.
    if (g_pMainDlg != this || GetSafeHwnd() == 0) {
        return;
    }
    if (choice == 1) {
        Logout();
    } else if (choice == 2) {
        QuitApplication();
    }
}

void CNUVRODlg::OnCancel() {
    if (m_bFullScreen != 0) {
        LeaveFullScreen(true);
        return;
    }
    OnCloseButton();
}

void CNUVRODlg::SetLoginInfo(BYTE clientType, const char* host, WORD port, const char* account,
                             const char* password, WORD param1, WORD param2) {
    m_strServerHost = host != nullptr ? host : "";
    CNUVRORecord::SetLoginInfo(clientType, host, port, account, password, param1, param2);
}

bool CNUVRODlg::StartSession() { return CNUVRORecord::StartSession(); }

void CNUVRODlg::StopSession() { CNUVRORecord::StopSession(); }


