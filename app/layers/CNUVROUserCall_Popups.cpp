// The user-call layer's pop-ups and sounds, the answers to the call pop-ups, the call dialog,
// the two confirmations and the repaints that follow the call state.
#include "app/layers/CNUVROUserCall.h"

#include "app/NuvroMessages.h"
#include "app/layers/CNUVRODlg.h"
#include "framework/window/core/CZRDllAutolockRes.h"
#include "framework/window/core/HotkeyManager.h"
#include "libs/uxora/Language.h"
#include "libs/uxora/Sound.h"
#include "platform/window/CDialog.h"
#include "ui/dialogs/CDialogCall.h"
#include "ui/dialogs/CDialogMessage.h"
#include "ui/navigation/CDialogMainTree.h"

namespace {

constexpr const char* kSection = "NUVRO";

const char* CallTitleKey(int type) {
    switch (type) {
    case CMS_CALL_VIDEO:
        return "call_invite_message_title";
    case CMS_CALL_AUDIO:
        return "call_invite_audio_message_title";
    case CMS_CALL_THIRD:
        return "call_invite_video_db_message_title";
    default:
        return nullptr;
    }
}

}  // namespace

void CNUVROUserCall::PlayCallSound(const char* name, bool loop) {
    PlaySoundFromExePath(name, loop ? SND_ASYNC | SND_LOOP : SND_ASYNC);
}

// The name goes into a string of its own before formatting, because GetUserName hands out a shared
// buffer that a later lookup overwrites.
std::string CNUVROUserCall::CallText(const char* key, DWORD user) {
    const std::string name = GetUserName(user);
    return FormatLanguageString(kSection, key, "s", name.c_str());
}

std::string CNUVROUserCall::CallText2(const char* key, DWORD first, DWORD second) {
    // GetUserName shares one buffer: each name is copied before the next is fetched.
    const std::string a = GetUserName(first);
    const std::string b = GetUserName(second);
    return FormatLanguageString(kSection, key, "ss", a.c_str(), b.c_str());
}

// The words c1 to c3 travel with the pop-up and come back in OnPopupMessageResult as m_dwContext.
// A call pop-up must therefore pass the type as c1 and the peer as c2, or the answer would go to
// the wrong call.
void CNUVROUserCall::ShowCallPopup(int kind, int type, const std::string& text, int seconds, DWORD c1, DWORD c2,
                                   DWORD c3) {
    // A type without a title key gives null here, and the pop-up then gets an empty title.
    const char* titleKey = CallTitleKey(type);
    ShowPopupMessage(kind, titleKey != nullptr ? GetLanguageString(kSection, titleKey) : "", text.c_str(),
                     CALL_POPUP_COLOUR, seconds, CALL_POPUP_EXTRA_WIDTH, c1, c2, c3, 0);
}

// False means either a refusal or that this object stopped being the main window while the box was
// open, so a caller must not go on with the action in either case. The cast adjusts the global
// pointer to this base before the comparison, and no member is read after the box returns.
bool CNUVROUserCall::AskCallQuestion(const char* titleKey, const char* textKey) {
    const bool ok = ConfirmMessageBox(GetLanguageString(kSection, titleKey), GetLanguageString(kSection, textKey),
                                      m_CallTiming.noticeSeconds);
    // The box ran a nested loop: the window may have begun to go meanwhile.
    return ok && g_pMainDlg != nullptr && static_cast<CNUVROUserCall*>(g_pMainDlg) == this;
}

void CNUVROUserCall::OnPopupMessageResult(int result) {
    CNUVROMeeting::OnPopupMessageResult(result);
    if (!m_pPopup) {
        return;
    }
    // Kind, type and peer are copied out first, so nothing below reads the pop-up again once the
    // call functions run.
    const int kind = m_pPopup->m_nKind;
    const int type = static_cast<int>(m_pPopup->m_dwContext[0]);
    const DWORD peer = m_pPopup->m_dwContext[1];
    if (kind == POPUP_CALL_OUT && IsCallTypeOwn(type)) {
        // Cancel and the countdown alike withdraw the invitation.
        PlayCallSound("", false);
        HangUpUser(peer);
    } else if (kind == POPUP_CALL_IN && IsCallTypeAnswerable(type)) {
        PlayCallSound("", false);
        // Anything but 1 rejects, so an incoming call left unanswered until the pop-up reports 0
        // is refused as if by hand.
        if (result == 1) {
            AcceptCall(type, peer);
        } else {
            RejectCall(type, peer);
        }
    }
}

std::unique_ptr<CDialog> CNUVROUserCall::NewCallDialog(bool mode) {
    auto pad = std::make_unique<CDialogCall>(dynamic_cast<CWnd*>(this));
    pad->m_nMode = mode ? 1 : 0;
    return pad;
}

bool CNUVROUserCall::ShowCallDialog(bool mode) {
    // An open dialog counts as success and keeps the mode it was created with; the argument is
    // ignored then.
    if (m_pCallDlg) {
        return true;
    }
    // Inside a meeting the dialog gets mode 1 whatever the caller asked for.
    std::unique_ptr<CDialog> dialog = NewCallDialog(mode || IsInMeeting());
    if (!dialog) {
        return false;
    }
    {
        CZRDllAutolockRes guard;
        if (!dialog->Create(IDD_DIALOG_CALL, g_pMainDlg)) {
            dialog->DestroyWindow();
            return false;
        }
    }
    CenterInVideoArea(dialog.get());
    // Ownership moves to the member only after creation succeeded, so a non-null m_pCallDlg stands
    // for a created window.
    m_pCallDlg = std::move(dialog);
    return true;
}

void CNUVROUserCall::CloseCallDialog() {
    if (!m_pCallDlg) {
        return;
    }
    // The window goes at once and the object later. release() empties m_pCallDlg in the same step,
    // so ShowCallDialog can make a new dialog before the old object is deleted.
    m_pCallDlg->DestroyWindow();
    // It may be closed from inside a handler of its own.
    m_pCallDlg.release()->DeleteLater();
    if (g_pHotkeyManager != nullptr) {
        g_pHotkeyManager->ActivateSlot(HOTKEY_SLOT_COMMAND_BAR, 0);
    }
}

void CNUVROUserCall::SetBusyState(int32_t busyState) {
    CNUVROMeeting::SetBusyState(busyState);
    // The base takes the new state in any case; just the repaint is left out while this object is
    // not the main window or has no handle yet.
    if (g_pMainDlg != nullptr && static_cast<CNUVROUserCall*>(g_pMainDlg) == this && g_pMainDlg->GetSafeHwnd() != 0) {
        g_pMainDlg->UpdateBottomBar();
        g_pMainDlg->Invalidate();
    }
}

void CNUVROUserCall::OnUserInCallChanged(DWORD terminalId) {
    CNUVROMeeting::OnUserInCallChanged(terminalId);
    // The pane and its tree may not exist yet when a call state changes. Invalidate merely marks
    // the tree for painting, so several changes in a row can share one repaint.
    if (CDialogMainTree* pane = GetNavigationPane(); pane != nullptr && pane->m_GroupTree.GetSafeHwnd() != 0) {
        pane->m_GroupTree.Invalidate();
    }
}
