/*
 * Lets the user enter a number with on-screen buttons or the keyboard and calls it. Pad presses
 * are taken in PreTranslateMessage at button-down, edited by DialPadApply and written back to the
 * edit; the later click only reaches OnCommand to be swallowed. The call button and Enter both
 * lead to Call, which dials through the main window and then closes. A one-shot timer returns the
 * focus to the edit, and m_bClosed keeps everything quiet after the close.
 */
#include "ui/dialogs/CDialogCall.h"

#include <QLineEdit>

#include "app/NuvroMessages.h"
#include "cms/CCMSMeetingMgr.h"
#include "libs/uxora/Language.h"
#include "platform/CodePage.h"
#include "platform/window/DialogTemplate.h"
#include "ui/dialogs/core/DialPad.h"

namespace {

// Indexed by the digit itself: kDigitIds[7] is 1054, so PadChar(1054) gives '7'. The order must
// stay, because PadChar and the template both rely on it.
constexpr UINT kDigitIds[10] = {IDC_CALL_DIGIT0, IDC_CALL_DIGIT1, 1049, 1050, 1051,
                                1052,            1053,            1054, 1055, 1056};

// The edit across the top under the title band, the pad in four rows of three, then "." "<"
// and the call button.
void CallPadTemplate(DialogTemplate& t) {
    t.width = 228;
    t.height = 316;
    t.style = WS_POPUP;
    t.Control(IDC_CALL_EDIT, CONTROL_EDIT, "", RECT{12, 44, 216, 70});
    const char* labels[12] = {"1", "2", "3", "4", "5", "6", "7", "8", "9", "*", "0", "#"};
    const UINT ids[12] = {kDigitIds[1], kDigitIds[2], kDigitIds[3], kDigitIds[4], kDigitIds[5], kDigitIds[6],
                          kDigitIds[7], kDigitIds[8], kDigitIds[9], IDC_CALL_STAR, kDigitIds[0], IDC_CALL_HASH};
    for (int i = 0; i < 12; ++i) {
        // Steps of 70 and 38 leave 6 px between the 64 x 32 buttons. For i = 5, the "6", x is 152
        // and y is 116; the last row ends at 224, above the row at 230.
        const int x = 12 + (i % 3) * 70;
        const int y = 78 + (i / 3) * 38;
        t.Control(ids[i], CONTROL_BUTTON, labels[i], RECT{x, y, x + 64, y + 32});
    }
    t.Control(IDC_CALL_DOT, CONTROL_BUTTON, ".", RECT{12, 230, 76, 262})
        .Control(IDC_CALL_BACK, CONTROL_BUTTON, "<", RECT{82, 230, 146, 262})
        .Control(IDC_CALL_CALL, CONTROL_BUTTON, "呼叫", RECT{152, 230, 216, 262});
}
const DialogTemplateRegistrar kCallPadTemplate(IDD_CALL_PAD, CallPadTemplate);

QLineEdit* LineOf(CEdit& edit) { return qobject_cast<QLineEdit*>(edit.GetWidget()); }

}  // namespace

CDialogCall::CDialogCall(CWnd* mainWnd) : CQZDialog(IDD_CALL_PAD, mainWnd) {
    m_bkColor = 0xD9FFFF;
    m_clrBackground = 0xD9FFFF;
    m_nTopBand = 36;
    m_nBottomCorner = 30;
    m_pMainWnd = mainWnd;
    m_strTitle = GetLanguageString("NUVRO", "call_window_title");
}

CDialogCall::~CDialogCall() = default;

// Returns 0 for a control that is no pad key, among them the call button and the edit; callers use
// that as the test.
char16_t CDialogCall::PadChar(UINT ctrlId) {
    for (int d = 0; d < 10; ++d) {
        if (kDigitIds[d] == ctrlId) {
            return static_cast<char16_t>(u'0' + d);
        }
    }
    switch (ctrlId) {
    case IDC_CALL_DOT: return u'.';
    case IDC_CALL_STAR: return u'*';
    case IDC_CALL_HASH: return u'#';
    case IDC_CALL_BACK: return u'<';
    default: return 0;
    }
}

BOOL CDialogCall::OnInitDialog() {
    CQZDialog::OnInitDialog();
    ModifyStyle(0, WS_CLIPCHILDREN);
    SubclassDlgItem(IDC_CALL_EDIT, &m_editNumber);
    SubclassDlgItem(IDC_CALL_DOT, &m_btnDot);
    SubclassDlgItem(IDC_CALL_CALL, &m_btnCall);
    SubclassDlgItem(IDC_CALL_BACK, &m_btnBack);
    for (int d = 0; d < 10; ++d) {
        SubclassDlgItem(kDigitIds[d], &m_btnDigits[d]);
    }
    SubclassDlgItem(IDC_CALL_HASH, &m_btnHash);
    SubclassDlgItem(IDC_CALL_STAR, &m_btnStar);
    // Static texts are transparent over the face already (Qt labels paint no background).
    SetTimer(CALL_FOCUS_TIMER, 100);
    // FALSE tells the dialog code not to set the focus itself; the timer puts it into the edit.
    return FALSE;
}

void CDialogCall::WriteBack(const std::u16string& text) {
    QLineEdit* line = LineOf(m_editNumber);
    if (line == nullptr) {
        return;
    }
    line->setText(QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size())));
    // Caret at the end; a line edit scrolls its caret into view.
    line->setCursorPosition(static_cast<int>(line->text().size()));
}

BOOL CDialogCall::PreTranslateMessage(MSG* pMsg) {
    QLineEdit* line = LineOf(m_editNumber);
    if (line != nullptr && pMsg->message == WM_LBUTTONDOWN) {
        CWnd* target = CWnd::FromHandle(pMsg->hwnd);
        // Only direct children of this dialog count, since another window could have a control
        // with the same id.
        const char16_t key = target != nullptr && target->GetParent() == this ? PadChar(target->GetDlgCtrlID()) : 0;
        if (key != 0) {
            // The message still goes on to the base class, so the button behaves as pressed. That
            // press can take the focus, which the timer brings back to the edit.
            WriteBack(DialPadApply(line->text().toStdU16String(), key));
            SetTimer(CALL_FOCUS_TIMER, 100);
        }
    } else if (line != nullptr && pMsg->message == WM_KEYDOWN &&
               (pMsg->wParam == VK_BACK || pMsg->wParam == VK_RETURN)) {
        if (pMsg->wParam == VK_BACK) {
            WriteBack(DialPadApply(line->text().toStdU16String(), u'\b'));
        } else {
            Call();
        }
        // Call may have closed the dialog, and then no timer may be started on it.
        if (GetSafeHwnd() != 0 && !m_bClosed) {
            SetTimer(CALL_FOCUS_TIMER, 100);
        }
        // Consumed here: passed on, Backspace would also be handled by the edit and delete twice,
        // and Enter could reach the dialog's default handling.
        return TRUE;
    }
    return CQZDialog::PreTranslateMessage(pMsg);
}

void CDialogCall::OnTimer(UINT_PTR id) {
    if (id != CALL_FOCUS_TIMER) {
        CQZDialog::OnTimer(id);
        return;
    }
    // Stopped first, so each request moves the focus once and the user can move it away
    // afterwards.
    KillTimer(CALL_FOCUS_TIMER);
    if (QLineEdit* line = LineOf(m_editNumber)) {
        m_editNumber.SetFocus();
        line->setCursorPosition(static_cast<int>(line->text().size()));
    }
}

BOOL CDialogCall::OnCommand(WPARAM wParam, LPARAM lParam) {
    const UINT id = LOWORD(static_cast<DWORD>(wParam));
    if (id == IDC_CALL_CALL && HIWORD(static_cast<DWORD>(wParam)) == BN_CLICKED) {
        Call();
        return TRUE;
    }
    if (PadChar(id) != 0) {
        // The press did the pad's work already.
        return TRUE;
    }
    return CQZDialog::OnCommand(wParam, lParam);
}

void CDialogCall::Call() {
    QLineEdit* line = LineOf(m_editNumber);
    if (line == nullptr || m_bClosed) {
        return;
    }
    // What is dialled is the text as DialPadCallText returns it. If that is empty, the pad stays
    // open for more input.
    const std::u16string text = DialPadCallText(line->text().toStdU16String());
    if (text.empty()) {
        return;
    }
    if (m_nMode != 1) {
        // Outside a meeting the pad dials nothing.
        return;
    }
    if (auto* meeting = dynamic_cast<CCMSMeetingMgr*>(m_pMainWnd)) {
        // The edit holds UTF-16 and CallH323Address takes a char string, so the text goes through
        // UTF-8 to the ANSI code page.
        const std::string ansi = Utf8ToAnsiString(Utf16ToUtf8String(text));
        meeting->CallH323Address(ansi.c_str());
    }
    OnCloseButton();
}

// Enter is the pad's own (PreTranslateMessage); a stray IDOK closes nothing.
void CDialogCall::OnOK() {}

// Every way of closing ends here, including Call through OnCloseButton. The flag is set before
// anything else, so the main window gets one notification even if closing is asked for twice.
void CDialogCall::OnCancel() {
    if (m_bClosed) {
        return;
    }
    m_bClosed = true;
    if (m_pMainWnd != nullptr && m_pMainWnd->GetSafeHwnd() != 0) {
        ::PostMessage(m_pMainWnd->GetSafeHwnd(), WM_CHILD_DIALOG_NOTIFY, DLGCODE_CALL, 0);
    }
    CQZDialog::OnCancel();
}

void CDialogCall::OnCloseButton() { OnCancel(); }
