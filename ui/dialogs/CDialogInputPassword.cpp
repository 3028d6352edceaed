/*
 * Runs a one-line text prompt and reports its outcome in two ways: the modal result for the caller
 * and a posted 1 or 0 for the main window. OnInitDialog applies the length and masking flags the
 * caller set beforehand, raises the text-input flag and registers the window with the keyboard
 * manager. Keyboard presses arrive in PressControl and share OnOK and OnCancel with the buttons.
 * DestroyWindow takes back both the registration and the flag.
 */
#include "ui/dialogs/CDialogInputPassword.h"

#include <QLineEdit>

#include "app/NuvroMessages.h"
#include "framework/window/core/HotkeyManager.h"
#include "libs/uxora/Language.h"
#include "platform/WindowRegistry.h"
#include "platform/window/Controls.h"
#include "platform/window/DialogTemplate.h"

namespace {

// 160 x 62 dialog units: the edit across the top, OK and Cancel in a row under it.
void InputPasswordTemplate(DialogTemplate& t) {
    t.width = 160;
    t.height = 62;
    t.dialogUnits = true;
    t.style = WS_POPUP;
    t.Control(IDC_INPUT_PASSWORD_EDIT, CONTROL_EDIT, "", RECT{8, 22, 152, 34})
        .Control(IDC_INPUT_PASSWORD_OK, CONTROL_BUTTON, "确定", RECT{48, 40, 98, 54})
        .Control(IDC_INPUT_PASSWORD_CANCEL, CONTROL_BUTTON, "取消", RECT{102, 40, 152, 54});
}
const DialogTemplateRegistrar kInputPasswordTemplate(IDD_INPUT_PASSWORD, InputPasswordTemplate);

// Keyboard items in walk order.
enum { kItemEdit = 0, kItemOk = 1, kItemCancel = 2 };

}  // namespace

CDialogInputPassword::CDialogInputPassword(CWnd* parent)
    : CQZDialog(IDD_INPUT_PASSWORD, parent) {
    m_bkColor = 0xD9FFFF;
    m_clrBackground = 0xD9FFFF;
    m_bKeepFocus = 1;
    m_strTitle = GetLanguageString("NUVRO", "input_password_title");
}

CDialogInputPassword::~CDialogInputPassword() = default;

BOOL CDialogInputPassword::OnInitDialog() {
    // Before the base: the edit takes letters from the first key on.
    if (g_pHotkeyManager != nullptr) {
        g_pHotkeyManager->SetTextInput(true);
        m_bTextInputSet = true;
    }
    CQZDialog::OnInitDialog();
    // Centring needs a live parent window; without one the prompt keeps the position the base gave
    // it.
    if (m_pParentWnd != nullptr && m_pParentWnd->GetSafeHwnd() != 0) {
        CenterWindow(m_pParentWnd);
    }
    CEdit* edit = dynamic_cast<CEdit*>(GetDlgItem(IDC_INPUT_PASSWORD_EDIT));
    if (edit != nullptr) {
        // The template's edit has no password style: the text is shown as typed unless the
        // caller asked for a masked prompt.
        edit->SetLimitText(m_bShortText != 0 ? INPUT_PASSWORD_SHORT_CHARS : INPUT_PASSWORD_LONG_CHARS);
        // Masking is set on the Qt widget under the edit, so it takes effect only when that widget
        // is a QLineEdit.
        if (auto* line = qobject_cast<QLineEdit*>(edit->GetWidget())) {
            line->setEchoMode(m_bMasked != 0 ? QLineEdit::Password : QLineEdit::Normal);
        }
        edit->SetFocus();
    }
    // The indexes must match the item enum above, because PressControl decides by them, and the
    // count of 3 below must cover them all.
    m_pControls[kItemEdit] = edit;
    m_pControls[kItemOk] = GetDlgItem(IDC_INPUT_PASSWORD_OK);
    m_pControls[kItemCancel] = GetDlgItem(IDC_INPUT_PASSWORD_CANCEL);
    SetItemCount(3);
    SetItemIndex(kItemEdit);
    // The slot is activated only when the registration succeeded.
    if (g_pHotkeyManager != nullptr && g_pHotkeyManager->RegisterWindow(HOTKEY_SLOT_PASSWORD, this)) {
        g_pHotkeyManager->ActivateSlot(HOTKEY_SLOT_PASSWORD, 0);
    }
    return FALSE;
}

void CDialogInputPassword::PressControl(int index) {
    // Only the Cancel item cancels; a press on the edit item counts as OK, like one on the OK
    // button.
    if (index == kItemCancel) {
        OnCancel();
    } else {
        OnOK();
    }
}

void CDialogInputPassword::OnOK() {
    // Read before the base ends the dialog, while the edit still exists. An empty text returns
    // ahead of the base call, so the prompt stays open and no result is posted.
    m_strText = GetDlgItemText(IDC_INPUT_PASSWORD_EDIT);
    if (m_strText.empty()) {
        if (CWnd* edit = GetDlgItem(IDC_INPUT_PASSWORD_EDIT)) {
            edit->SetFocus();
        }
        return;
    }
    CQZDialog::OnOK();
    PostResult(1);
}

void CDialogInputPassword::OnCancel() {
    CQZDialog::OnCancel();
    PostResult(0);
}

void CDialogInputPassword::OnCloseButton() { OnCancel(); }

void CDialogInputPassword::PostResult(int result) {
    if (m_pMainWnd != nullptr && m_pMainWnd->GetSafeHwnd() != 0) {
        ::PostMessage(m_pMainWnd->GetSafeHwnd(), WM_CHILD_DIALOG_NOTIFY, DLGCODE_INPUT_PASSWORD,
                      static_cast<LPARAM>(result));
    }
}

BOOL CDialogInputPassword::DestroyWindow() {
    if (g_pHotkeyManager != nullptr) {
        // Unregistered before the base destroys the window, so the manager keeps no pointer to a
        // window that is gone.
        g_pHotkeyManager->UnregisterWindow(this);
        if (m_bTextInputSet) {
            g_pHotkeyManager->SetTextInput(false);
            m_bTextInputSet = false;
        }
    }
    return CQZDialog::DestroyWindow();
}
