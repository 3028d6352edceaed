// The main window's close notifications (WM_CHILD_DIALOG_NOTIFY): which dialog ended, when
// its result counts, whose close operation runs and which pane gets the keyboard focus.

#include "app/layers/CNUVRODlg.h"

#include "app/NuvroMessages.h"
#include "ui/dialogs/CDialogMessage.h"
#include "ui/login/CDialogLoginServer.h"

namespace {

enum class NotifyResult {
    kZeroOnly,  // the action runs only for result 0; other results do nothing
    kAny,
};

enum class NotifyFocus {
    kUnchanged,
    kCommandBar,           // pane slot 10
    kLoginOrCommandBar,    // the login form's pane while it is open, else slot 10
};

}  // namespace

void CNUVRODlg::OnChildDialogNotify(int code, LPARAM result) {
    // Codes whose result chooses the action.
    switch (code) {
    case DLGCODE_MAIN_UI:
        BuildMainUI();
        return;
    case DLGCODE_LOGOUT:
        if (result == 1) {
            Logout();
        } else if (result >= 2 && result <= 4) {
            QuitApplication();
        }
        return;
    case DLGCODE_MESSAGE:
        // Only the answer of the pop-up that is open now counts: one that was replaced
        // meanwhile would otherwise answer the new one. Its handling closes it.
        if (m_pPopup && PopupAnswerSerial(result) == m_pPopup->m_wSerial) {
            OnPopupMessageResult(PopupAnswerResult(result));
        }
        return;
    case DLGCODE_CHAT:
        ReleaseUserChat(static_cast<DWORD>(result));
        return;
    case DLGCODE_MEETING_LIST:
        // 1: join the room chosen in the list, which stays open until the room is entered
        // (a refused join leaves it for another choice); 0: the list closes.
        if (result == 1) {
            JoinSelectedMeeting();
        } else if (result == 0) {
            GetHotkeySink().CloseMeetingListDialog();
            m_HotkeyManager.ActivateSlot(HOTKEY_SLOT_COMMAND_BAR, 0);
        }
        return;
    default:
        break;
    }

    // The other dialogs: their owner's close operation (nothing when the dialog is not open),
    // then the focus. The dialogs the shortcut keys also open and close are closed through
    // the keys' host, so that a dialog binds its operations in CHotkeyHost alone. A row without
    // a close operation names a dialog nobody holds: its notification only moves the focus, as
    // the second notification of a dialog that closed itself twice does.
    struct Row {
        int code;
        NotifyResult when;
        void (*close)(CNUVRODlg&);
        NotifyFocus focus;
    };
    static const Row kRows[] = {
        {DLGCODE_SETTING, NotifyResult::kZeroOnly, [](CNUVRODlg& d) { d.GetHotkeySink().CloseSettingDialog(); },
         NotifyFocus::kLoginOrCommandBar},
        {DLGCODE_LAYOUT_SETTING, NotifyResult::kZeroOnly,
         [](CNUVRODlg& d) { d.CloseLayoutSettingDialog(); }, NotifyFocus::kCommandBar},
        {DLGCODE_CALL, NotifyResult::kZeroOnly, [](CNUVRODlg& d) { d.CloseCallDialog(); },
         NotifyFocus::kCommandBar},
        {DLGCODE_MEETING_MANAGER, NotifyResult::kZeroOnly,
         [](CNUVRODlg& d) { d.GetHotkeySink().CloseMeetingManagerDialog(); }, NotifyFocus::kCommandBar},
        {DLGCODE_VIDEO_MANAGER, NotifyResult::kZeroOnly,
         [](CNUVRODlg& d) { d.GetHotkeySink().CloseVideoManagerDialog(); }, NotifyFocus::kCommandBar},
        {DLGCODE_AUDIO_MANAGER, NotifyResult::kZeroOnly,
         [](CNUVRODlg& d) { d.GetHotkeySink().CloseAudioManagerDialog(); }, NotifyFocus::kCommandBar},
        {DLGCODE_PTZ_BAR, NotifyResult::kZeroOnly, [](CNUVRODlg& d) { d.ShowPTZBar(false); },
         NotifyFocus::kCommandBar},
        {DLGCODE_MEETING_USER_CONTROL, NotifyResult::kZeroOnly,
         [](CNUVRODlg& d) { d.CloseMeetingDialog(MEETING_DLG_USER_CONTROL); }, NotifyFocus::kCommandBar},
        {DLGCODE_CHANNEL_CONTROL, NotifyResult::kZeroOnly,
         [](CNUVRODlg& d) { d.CloseChannelControlDialog(); }, NotifyFocus::kCommandBar},
        {DLGCODE_REGISTER_MANAGER, NotifyResult::kAny,
         [](CNUVRODlg& d) { d.CloseMeetingDialog(MEETING_DLG_REGISTER_MANAGER); }, NotifyFocus::kCommandBar},
        {DLGCODE_REGISTER, NotifyResult::kAny, [](CNUVRODlg& d) { d.CloseMeetingDialog(MEETING_DLG_REGISTER); },
         NotifyFocus::kCommandBar},
        {DLGCODE_VOTE_SEND, NotifyResult::kAny, [](CNUVRODlg& d) { d.CloseMeetingDialog(MEETING_DLG_VOTE_SEND); },
         NotifyFocus::kCommandBar},
        {DLGCODE_VOTE_RECV, NotifyResult::kAny, [](CNUVRODlg& d) { d.CloseMeetingDialog(MEETING_DLG_VOTE_RECV); },
         NotifyFocus::kCommandBar},
        // No dialog of this kind exists.
        {DLGCODE_BROADCAST_EXTRA, NotifyResult::kZeroOnly, nullptr, NotifyFocus::kUnchanged},
        {DLGCODE_BROADCAST, NotifyResult::kAny, [](CNUVRODlg& d) { d.CloseBroadcastDialog(); },
         NotifyFocus::kCommandBar},
        {DLGCODE_MOVE_TO, NotifyResult::kAny, [](CNUVRODlg& d) { d.CloseMoveToDialog(); },
         NotifyFocus::kCommandBar},
        {DLGCODE_REMOTE_SETTING, NotifyResult::kAny, [](CNUVRODlg& d) { d.CloseRemoteSettingDialog(); },
         NotifyFocus::kCommandBar},
        // The password prompt is modal and nobody holds it: its close is the focus alone.
        {DLGCODE_INPUT_PASSWORD, NotifyResult::kAny, nullptr, NotifyFocus::kCommandBar},
        {DLGCODE_MEETING_CHANNEL_MANAGER, NotifyResult::kZeroOnly,
         [](CNUVRODlg& d) { d.CloseMeetingChannelManagerDialog(); }, NotifyFocus::kUnchanged},
        {DLGCODE_H323_MANAGER, NotifyResult::kAny,
         [](CNUVRODlg& d) { d.CloseMeetingDialog(MEETING_DLG_H323_MANAGER); }, NotifyFocus::kCommandBar},
        {DLGCODE_SEND_CHANNEL_EVENT, NotifyResult::kAny, [](CNUVRODlg& d) { d.CloseSendChannelEventDialog(); },
         NotifyFocus::kUnchanged},
    };
    // Code 20 and codes outside 1..27 have no row.
    for (const Row& row : kRows) {
        if (row.code != code) {
            continue;
        }
        if (row.when == NotifyResult::kZeroOnly && result != 0) {
            return;
        }
        if (row.close != nullptr) {
            row.close(*this);
        }
        if (row.focus == NotifyFocus::kLoginOrCommandBar && m_pLoginDlg) {
            m_HotkeyManager.ActivateWindow(m_pLoginDlg.get());
        } else if (row.focus != NotifyFocus::kUnchanged) {
            m_HotkeyManager.ActivateSlot(HOTKEY_SLOT_COMMAND_BAR, 0);
        }
        return;
    }
}
