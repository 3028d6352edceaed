/*
 * Shows one line of text with up to two buttons and closes itself when its countdown ends. The
 * caller fills in the public fields first; OnInitDialog then chooses buttons and labels by kind,
 * and LayoutSkin places them. Each answer ends in OnOK or CloseAnswer, which share m_bAnswered so
 * that only the first one counts. Both stop the timer, close through the base class and then post
 * the result, 1 for OK and 0 for the rest. The exit box also writes its choice into the first
 * context word.
 */
#include "ui/dialogs/CDialogMessage.h"

#include "app/NuvroMessages.h"
#include "framework/window/core/HotkeyManager.h"
#include "framework/window/core/SkinGeometry.h"
#include "libs/uxora/Language.h"
#include "platform/CodePage.h"
#include "platform/WindowRegistry.h"
#include "platform/window/CDC.h"
#include "platform/window/DialogTemplate.h"
#include "platform/window/GdiObjects.h"

namespace {

// 174 x 79 dialog units; the buttons sit in a row above the bottom band, right-aligned by
// LayoutSkin; the quit button takes the cancel button's place in the exit box.
void MessageTemplate(DialogTemplate& t) {
    t.width = 174;
    t.height = 79;
    t.dialogUnits = true;
    t.style = WS_POPUP;
    t.Control(IDC_MESSAGE_OK, CONTROL_BUTTON, "确定", RECT{60, 43, 110, 57})
        .Control(IDC_MESSAGE_CANCEL, CONTROL_BUTTON, "取消", RECT{114, 43, 164, 57})
        .Control(IDC_MESSAGE_QUIT, CONTROL_BUTTON, "退出", RECT{114, 43, 164, 57});
}
const DialogTemplateRegistrar kMessageTemplate(IDD_MESSAGE_BOX, MessageTemplate);

const char* Text(const char* key) { return GetLanguageString("NUVRO", key); }

}  // namespace

CDialogMessage::CDialogMessage(CWnd* parent) : CQZDialog(IDD_MESSAGE_BOX, parent) {
    // A caller that leaves this at 0 gets the minimum of 3 seconds when the box opens.
    m_nCountdown = 0;
    m_nTopBand = 32;
    m_nBottomCorner = 29;
}

CDialogMessage::~CDialogMessage() = default;

// Zero and negative values become 3, 45 stays 45 and 90 becomes 60.
int CDialogMessage::ClampCountdown(int seconds) {
    if (seconds < MESSAGE_BOX_MIN_SECONDS) {
        return MESSAGE_BOX_MIN_SECONDS;
    }
    return seconds > MESSAGE_BOX_MAX_SECONDS ? MESSAGE_BOX_MAX_SECONDS : seconds;
}

BOOL CDialogMessage::OnInitDialog() {
    CQZDialog::OnInitDialog();
    if (m_pParentWnd != nullptr && m_pParentWnd->GetSafeHwnd() != 0) {
        CenterWindow(m_pParentWnd);
    }
    // The caller writes the field directly, so the range is enforced here, before the timer can
    // use it.
    m_nCountdown = ClampCountdown(m_nCountdown);

    CWnd* ok = GetDlgItem(IDC_MESSAGE_OK);
    CWnd* cancel = GetDlgItem(IDC_MESSAGE_CANCEL);
    CWnd* quit = GetDlgItem(IDC_MESSAGE_QUIT);
    // Quit and cancel share one place, so quit starts hidden and only the exit box swaps the two.
    quit->ShowWindow(SW_HIDE);
    switch (m_nKind) {
    // In the exit box the OK button means log off; OnOK and CloseAnswer tell the two choices apart
    // through the context word.
    case POPUP_EXIT:
        cancel->ShowWindow(SW_HIDE);
        quit->ShowWindow(SW_SHOW);
        ok->SetWindowText(Text("quit_window_logoff"));
        quit->SetWindowText(Text("vwl_window_control_quit"));
        break;
    // The kinds that hide OK leave cancel as their one button, so a click can only answer 0.
    case POPUP_INFORMATION:
        ok->ShowWindow(SW_HIDE);
        cancel->SetWindowText(Text("message_window_cancel"));
        break;
    case POPUP_CALL_OUT:
        ok->ShowWindow(SW_HIDE);
        cancel->SetWindowText(Text("main_user_cancel_call"));
        break;
    case POPUP_CALL_IN:
    case POPUP_MEETING_INVITE:
        ok->SetWindowText(Text("main_user_call_accept"));
        cancel->SetWindowText(Text("main_user_call_reject"));
        break;
    case POPUP_NOTICE:
        ok->ShowWindow(SW_HIDE);
        cancel->SetWindowText(Text("message_break"));
        break;
    default:
        ok->SetWindowText(Text("message_window_ok"));
        cancel->SetWindowText(Text("message_window_cancel"));
        break;
    }

    // The extra width is added on the right; the left edge, the top and the height stay as they
    // are.
    if (m_nExtraWidth > 0) {
        RECT rc;
        GetWindowRect(&rc);
        MoveWindow(rc.left, rc.top, rc.right - rc.left + m_nExtraWidth, rc.bottom - rc.top);
    }
    // A modal run has the skin's timer already; a pop-up starts it here.
    if (m_bModal == 0) {
        SetTimer(SKIN_COUNTDOWN_TIMER, m_timing.countdownTickMs);
    }

    // All three buttons are entered, hidden ones too, so that the indexes always match the cases
    // in PressControl.
    m_pControls[0] = ok;
    m_pControls[1] = cancel;
    m_pControls[2] = quit;
    SetItemCount(3);
    SetItemIndex(0);
    if (g_pHotkeyManager != nullptr && g_pHotkeyManager->RegisterWindow(HOTKEY_SLOT_MESSAGE_BOX, this)) {
        g_pHotkeyManager->ActivateSlot(HOTKEY_SLOT_MESSAGE_BOX, 0);
    }
    return TRUE;
}

void CDialogMessage::LayoutSkin() {
    CQZDialog::LayoutSkin();
    CWnd* ok = GetDlgItem(IDC_MESSAGE_OK);
    CWnd* cancel = GetDlgItem(IDC_MESSAGE_CANCEL);
    CWnd* quit = GetDlgItem(IDC_MESSAGE_QUIT);
    // Without all three buttons there is nothing to place, for example when the layout runs before
    // they are created.
    if (ok == nullptr || cancel == nullptr || quit == nullptr) {
        return;
    }
    RECT client, rcOk, rcCancel;
    GetClientRect(&client);
    // GetWindowRect gives screen coordinates, while MoveWindow on a child expects those of its
    // parent, hence the conversion.
    ok->GetWindowRect(&rcOk);
    ScreenToClient(&rcOk);
    cancel->GetWindowRect(&rcCancel);
    ScreenToClient(&rcCancel);
    const int bw = rcOk.right - rcOk.left;
    // The 12 pixels are a gap of 6 between the buttons and a margin of 6 at the right. With a
    // client width of 400 and buttons 75 wide, OK starts at 400 - 162 = 238 and cancel at 319,
    // ending at 394.
    const int okX = client.right - (2 * bw + 12);
    ok->MoveWindow(okX, rcOk.top, bw, rcOk.bottom - rcOk.top);
    cancel->MoveWindow(okX + bw + 6, rcCancel.top, rcCancel.right - rcCancel.left,
                       rcCancel.bottom - rcCancel.top);
    // The quit button stands where the cancel button stands.
    quit->MoveWindow(okX + bw + 6, rcCancel.top, rcCancel.right - rcCancel.left,
                     rcCancel.bottom - rcCancel.top);
}

void CDialogMessage::DrawContent(CDC* pDC) {
    RECT client;
    GetClientRect(&client);
    RECT text{3, 43, client.right - 3, client.bottom - 63};
    // This happens for a client height of 106 or less: at 100 the bottom would be 37, above the
    // top of 43, so it is moved to 63.
    if (text.bottom <= text.top) {
        // A box shorter than the rectangle's margins still shows its line under the title.
        text.bottom = text.top + 20;
    }
    CFont font;
    // The size is in tenths of a point, so 120 is 12 points.
    font.CreatePointFont(120, AnsiLiteral("宋体"));
    CFont* old = pDC->SelectObject(&font);
    pDC->SetBkMode(TRANSPARENT);
    pDC->SetTextColor(m_textColor);
    // DT_NOPREFIX draws an ampersand in the message as it is instead of underlining the next
    // letter.
    pDC->DrawText(m_strText, &text, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    // The old font has to be back in the device context before the local font is destroyed at the
    // end of the function.
    pDC->SelectObject(old);
}

void CDialogMessage::OnTimer(UINT_PTR id) {
    // The countdown timer is handled entirely here; the base class sees only the other timers.
    if (id != SKIN_COUNTDOWN_TIMER) {
        CQZDialog::OnTimer(id);
        return;
    }
    // The countdown's end takes the close-button path, so a pop-up answers 0.
    DrawCountdown();
    const tag_SKIN_COUNTDOWN_TICK tick = SkinCountdownTick(m_nCountdown);
    if (tick.cancel) {
        KillTimer(SKIN_COUNTDOWN_TIMER);
        CloseAnswer(false);
    }
}

BOOL CDialogMessage::OnCommand(WPARAM wParam, LPARAM lParam) {
    // Quit needs its own branch, as it must reach CloseAnswer with true; the other buttons go
    // through the base class.
    if (LOWORD(wParam) == IDC_MESSAGE_QUIT && HIWORD(wParam) == BN_CLICKED) {
        CloseAnswer(true);
        return TRUE;
    }
    return CQZDialog::OnCommand(wParam, lParam);
}

void CDialogMessage::PressControl(int index) {
    switch (index) {
    case 0:
        OnOK();
        break;
    case 1:
        CloseAnswer(false);
        break;
    case 2:
        CloseAnswer(true);
        break;
    default:
        break;
    }
}

void CDialogMessage::OnOK() {
    if (m_bAnswered) {
        return;
    }
    // The flag is set before the base class closes the box, so a further click, timer tick or
    // nested close cannot answer again.
    m_bAnswered = true;
    KillTimer(SKIN_COUNTDOWN_TIMER);
    if (m_nKind == POPUP_EXIT) {
        // The context word is written before the box closes, so a modal caller finds it when
        // DoModal returns.
        m_dwContext[0] = 1;
    }
    CQZDialog::OnOK();
    PostAnswer(1);
}

void CDialogMessage::OnCancel() { CloseAnswer(false); }

void CDialogMessage::OnCloseButton() { CloseAnswer(false); }

void CDialogMessage::CloseAnswer(bool quit) {
    if (m_bAnswered) {
        return;
    }
    m_bAnswered = true;
    KillTimer(SKIN_COUNTDOWN_TIMER);
    // Only the quit button of the exit box writes 2. Esc, the close button and the end of the
    // countdown leave the word as the caller set it, and for other kinds the argument has no
    // effect.
    if (quit && m_nKind == POPUP_EXIT) {
        m_dwContext[0] = 2;
    }
    CQZDialog::OnCancel();
    PostAnswer(0);
}

// The answer is posted, not sent, so the owner handles it after the current handler has returned.
// The serial number goes along with the result.
void CDialogMessage::PostAnswer(int result) {
    if (m_pMainWnd != nullptr && m_pMainWnd->GetSafeHwnd() != 0) {
        ::PostMessage(m_pMainWnd->GetSafeHwnd(), WM_CHILD_DIALOG_NOTIFY, DLGCODE_MESSAGE,
                      MakePopupAnswer(m_wSerial, result));
    }
}

BOOL CDialogMessage::DestroyWindow() {
    // A box destroyed without an answer still has its timer and its hotkey entry; both are removed
    // here, and no answer is posted.
    KillTimer(SKIN_COUNTDOWN_TIMER);
    if (g_pHotkeyManager != nullptr) {
        g_pHotkeyManager->UnregisterWindow(this);
    }
    return CQZDialog::DestroyWindow();
}
