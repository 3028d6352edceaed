/*
 * Drives the login window around the decisions of LoginFormLogic: a press of the login button, a
 * timer tick or a session result each yields a step, and ApplyStep carries it out on the timers,
 * the session and the controls. LoadForm brings the saved login into the edits; HandOverLogin
 * takes it out again, saves it and gives it to the main window, which must have it before
 * StartSession. The state and both countdowns live in m_Form, from which the button text, the
 * edits and the status strip are derived. Labels and status are painted on the face rather than
 * being controls.
 */
#include "ui/login/CDialogLoginServer.h"

#include <QLineEdit>
#include <QPalette>
#include <QToolTip>
#include <QWidget>

#include <algorithm>

#include "framework/window/core/HotkeyManager.h"
#include "libs/uxora/Language.h"
#include "platform/CodePage.h"
#include "platform/window/CDC.h"
#include "platform/window/Controls.h"
#include "platform/window/DialogTemplate.h"
#include "platform/window/QtConvert.h"
#include "ui/login/ILoginFormHost.h"
#include "ui/login/core/LoginIni.h"

namespace {

constexpr COLORREF kFaceColor = 0x383838;
constexpr COLORREF kStatusColor = RGB(255, 255, 0);
// The longest text an edit accepts; LoadForm makes its buffer one larger for the closing zero.
constexpr UINT kTextLimit = 254;
constexpr int kLabelOffset = 80;
// The client type of this terminal in the login packet.
constexpr BYTE kClientType = 9;
constexpr int kExitConfirmSeconds = 60;

// The template: the edits and buttons are placed by LayoutControls; the check boxes keep
// these places. The settings button exists but is not shown.
void LoginTemplate(DialogTemplate& t) {
    t.width = 560;
    t.height = 330;
    t.style = WS_POPUP;
    t.Control(IDC_LOGIN_SERVER, CONTROL_EDIT, "", RECT{213, 101, 549, 123})
        .Control(IDC_LOGIN_ACCOUNT, CONTROL_EDIT, "", RECT{213, 135, 549, 157})
        .Control(IDC_LOGIN_PASSWORD, CONTROL_EDIT, "", RECT{213, 169, 549, 191}, ES_PASSWORD)
        .Control(IDC_LOGIN_AUTO, CONTROL_CHECK, "保存密码", RECT{213, 243, 323, 263})
        .Control(IDC_LOGIN_MD5, CONTROL_CHECK, "加密", RECT{326, 243, 436, 263})
        .Control(IDC_LOGIN_BUTTON, CONTROL_BUTTON, "登录", RECT{213, 203, 323, 229})
        .Control(IDC_LOGIN_SETTINGS, CONTROL_BUTTON, "设置", RECT{326, 203, 436, 229})
        .Control(IDCANCEL, CONTROL_BUTTON, "退出", RECT{439, 203, 549, 229});
}
const DialogTemplateRegistrar kLoginTemplate(IDD_LOGIN_SERVER, LoginTemplate);

const char* Text(const char* key) { return GetLanguageString("NUVRO", key); }

// Overwrites a secret before its memory is given back.
void Wipe(std::string& s) {
    // Through the volatile pointer the zeros count as real writes; plain ones could be dropped,
    // since the string is cleared right after.
    volatile char* p = s.data();
    for (size_t i = 0; i < s.size(); ++i) {
        p[i] = 0;
    }
    s.clear();
}

// Parallel to kLabels: the row number picks the edit and its label, and LayoutControls stacks the
// edits in this order.
const UINT kEdits[] = {IDC_LOGIN_SERVER, IDC_LOGIN_ACCOUNT, IDC_LOGIN_PASSWORD};
const char* const kLabels[] = {"login_window_message_2", "login_window_message_3",
                               "login_window_message_4"};
// The keyboard items in walk order.
const UINT kItems[] = {IDC_LOGIN_SERVER, IDC_LOGIN_ACCOUNT, IDC_LOGIN_PASSWORD,
                       IDC_LOGIN_BUTTON, IDC_LOGIN_SETTINGS, IDCANCEL};
// Positions in kItems, which PressControl receives; a change to the order of kItems must be
// followed here and in WantLeftRightKeys.
constexpr int kItemLogin = 3;
constexpr int kItemSettings = 4;
constexpr int kItemExit = 5;

}  // namespace

CDialogLoginServer::CDialogLoginServer(ILoginFormHost* mainWnd)
    : CZRSkinDialog(IDD_LOGIN_SERVER, nullptr), m_pMainWnd(mainWnd) {
    m_clrBackground = kFaceColor;
    m_bkColor = kFaceColor;
}

CDialogLoginServer::~CDialogLoginServer() {
    // In a destructor the call reaches this class's DestroyWindow, so the timers and the hotkey
    // registration are released while the members still exist.
    if (GetSafeHwnd() != 0) {
        DestroyWindow();
    }
}

BOOL CDialogLoginServer::OnInitDialog() {
    CZRSkinDialog::OnInitDialog();
    ModifyStyle(0, WS_CLIPCHILDREN);
    // SetTiming works only before this point for these two values; later timings take effect at
    // the next press or result.
    m_Form.timeoutLeft = m_LoginTiming.loginTimeoutSeconds;
    m_Form.retryLeft = m_LoginTiming.retrySeconds;

    for (UINT id : kEdits) {
        if (CEdit* e = dynamic_cast<CEdit*>(GetDlgItem(id))) {
            e->SetLimitText(kTextLimit);
        }
    }
    LoadForm();

    // Only the user's own typing marks the password as edited; loading it above does not.
    if (CWnd* pw = GetDlgItem(IDC_LOGIN_PASSWORD)) {
        if (auto* le = qobject_cast<QLineEdit*>(pw->GetWidget())) {
            // The lambda keeps the handle, not the object, and looks the dialog up at each edit;
            // if the cast gives null, nothing is marked.
            const HWND self = GetSafeHwnd();
            QObject::connect(le, &QLineEdit::textEdited, le, [self](const QString&) {
                if (auto* dlg = dynamic_cast<CDialogLoginServer*>(CWnd::FromHandle(self))) {
                    dlg->m_bPasswordEdited = 1;
                }
            });
        }
    }
    if (CWnd* settings = GetDlgItem(IDC_LOGIN_SETTINGS)) {
        settings->ShowWindow(SW_HIDE);
    }
    // The check boxes' captions on the dark face.
    for (UINT id : {IDC_LOGIN_AUTO, IDC_LOGIN_MD5}) {
        if (CWnd* c = GetDlgItem(id); c != nullptr && c->GetWidget() != nullptr) {
            QPalette pal = c->GetWidget()->palette();
            pal.setColor(QPalette::WindowText, ColorRefToQColor(m_clrTitle));
            c->GetWidget()->setPalette(pal);
        }
    }
    ShowState();

    // Same order as kItems, so that the index the keyboard walk hands to PressControl names the
    // right control.
    for (int i = 0; i < 6; ++i) {
        m_pControls[i] = GetDlgItem(kItems[i]);
    }
    m_nItemCount = 6;
    // The keyboard walk starts on the login button, although the input focus goes to the account
    // edit below.
    m_nItemIndex = kItemLogin;
    if (CHotkeyManager* m = Manager()) {
        m->RegisterWindow(HOTKEY_SLOT_LOGIN, this);
        m->ActivateNext();
    }
    ShowChecks();
    LayoutControls();
    if (CWnd* account = GetDlgItem(IDC_LOGIN_ACCOUNT)) {
        account->SetFocus();
    }
    // By the dialog convention FALSE says that the focus has been set here and the default control
    // must not take it.
    return FALSE;
}

// One buffer serves all three texts, each shown before the next overwrites it. The two check box
// values reach only the members, so ShowChecks has to follow.
void CDialogLoginServer::LoadForm() {
    char text[kTextLimit + 1];
    ReadLoginServer(text, sizeof(text));
    SetDlgItemText(IDC_LOGIN_SERVER, text);
    ReadLoginAccount(text, sizeof(text));
    SetDlgItemText(IDC_LOGIN_ACCOUNT, text);
    ReadLoginPassword(text, sizeof(text));
    SetDlgItemText(IDC_LOGIN_PASSWORD, text);
    std::fill(text, text + sizeof(text), '\0');
    m_bAutoLogin = ReadAutoLoginServer() != 0 ? 1 : 0;
    m_bMD5Password = ReadIsMD5Password() ? 1 : 0;
    // A password read while hashing is off has never been hashed: it counts as edited.
    m_bPasswordEdited = m_bMD5Password != 0 ? 0 : 1;
}

void CDialogLoginServer::ShowChecks() {
    CheckDlgButton(IDC_LOGIN_AUTO, m_bAutoLogin != 0 ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(IDC_LOGIN_MD5, m_bMD5Password != 0 ? BST_CHECKED : BST_UNCHECKED);
}

// Leaves m_Form and the timers alone, so a running attempt goes on with the login data already
// handed over.
void CDialogLoginServer::ReloadForm() {
    if (GetSafeHwnd() == 0) {
        return;
    }
    LoadForm();
    ShowChecks();
}

void CDialogLoginServer::AutoLogin() {
    // Reads the file, not m_bAutoLogin. Since Login also cancels, calling this during an attempt
    // would end it.
    if (ReadAutoLoginServer() == 0) {
        return;
    }
    Redraw();
    Login();
}

void CDialogLoginServer::Login() {
    // Read back before the step, because HandOverLogin saves and hashes by these members; clicks
    // on the boxes have no handler of their own here.
    m_bMD5Password = IsDlgButtonChecked(IDC_LOGIN_MD5) == BST_CHECKED ? 1 : 0;
    m_bAutoLogin = IsDlgButtonChecked(IDC_LOGIN_AUTO) == BST_CHECKED ? 1 : 0;
    ApplyStep(LoginFormPress(m_Form, m_LoginTiming, m_pMainWnd != nullptr));
}

// Can call StopSession before it returns: code 4, for example, ends the attempt and asks for the
// stop.
void CDialogLoginServer::OnLoginResult(int code) {
    ApplyStep(LoginFormResult(m_Form, m_LoginTiming, code));
}

// The order matters. Kills come before starts, because the end of the retry countdown asks for
// both on the time-out timer and the new timer would otherwise die at once. The login data are
// handed over before the session starts.
void CDialogLoginServer::ApplyStep(const tag_LOGIN_FORM_STEP& step) {
    if (step.killTimeoutTimer) {
        KillTimer(LOGIN_TIMER_TIMEOUT);
    }
    if (step.killRetryTimer) {
        KillTimer(LOGIN_TIMER_RETRY);
    }
    if (step.stopSession && m_pMainWnd != nullptr) {
        m_pMainWnd->StopSession();
    }
    if (step.handOverLogin) {
        HandOverLogin();
    }
    if (step.startTimeoutTimer) {
        SetTimer(LOGIN_TIMER_TIMEOUT, m_LoginTiming.tickMs);
    }
    if (step.startRetryTimer) {
        SetTimer(LOGIN_TIMER_RETRY, m_LoginTiming.tickMs);
    }
    ShowState();
    RedrawStatus();
    // Last, after the running state is on screen, so that a result reported from within
    // StartSession is not painted over by an older state.
    if (step.startSession && m_pMainWnd != nullptr) {
        m_pMainWnd->StartSession();
    }
}

// Saves the form before the outcome is known, so a refused login is stored too. The password edit
// keeps its text and the edited flag stays as it is, so a second press yields the same value to
// send.
void CDialogLoginServer::HandOverLogin() {
    const std::string server = GetDlgItemText(IDC_LOGIN_SERVER);
    WriteLoginServer(server.c_str());
    const std::string account = GetDlgItemText(IDC_LOGIN_ACCOUNT);
    WriteLoginAccount(account.c_str());
    std::string typed = GetDlgItemText(IDC_LOGIN_PASSWORD);
    WriteIsMD5Password(m_bMD5Password != 0);
    WriteAutoLoginServer(m_bAutoLogin);
    // One value goes to both the file and the session, so with hashing on the file holds what was
    // sent, ready to be sent again unchanged after the next load.
    std::string sent = LoginPasswordToSend(typed, m_bMD5Password != 0, m_bPasswordEdited != 0);
    Wipe(typed);
    // Stored protected, never as readable text (a readable value of an older file is
    // replaced here).
    WriteLoginPassword(sent.c_str());
    // The file keeps the server text as typed, port included; only the session gets host and port
    // apart.
    const tag_LOGIN_SERVER target = LoginSplitServer(server);
    if (m_pMainWnd != nullptr) {
        m_pMainWnd->SetLoginInfo(kClientType, target.host.c_str(), target.port, account.c_str(),
                                 sent.c_str(), 0, 0);
    }
    Wipe(sent);
}

void CDialogLoginServer::ShowState() {
    // Without a window there is nothing to show, but a step has already changed m_Form by then.
    if (GetSafeHwnd() == 0) {
        return;
    }
    SetDlgItemText(IDC_LOGIN_BUTTON, Text(LoginFormButtonKey(m_Form)));
    const BOOL enable = LoginFormEditsEnabled(m_Form) ? TRUE : FALSE;
    for (UINT id : kEdits) {
        if (CWnd* e = GetDlgItem(id)) {
            e->EnableWindow(enable);
        }
    }
}

void CDialogLoginServer::OnTimer(UINT_PTR id) {
    if (id != LOGIN_TIMER_TIMEOUT && id != LOGIN_TIMER_RETRY) {
        CZRSkinDialog::OnTimer(id);
        return;
    }
    // A tick still in the queue after its timer was killed does no harm: LoginFormTick ignores it
    // when the form's own flag for that timer is off.
    ApplyStep(LoginFormTick(m_Form, m_LoginTiming, static_cast<UINT>(id), m_pMainWnd != nullptr));
}

BOOL CDialogLoginServer::OnCommand(WPARAM wParam, LPARAM lParam) {
    if (HIWORD(static_cast<DWORD>(wParam)) == BN_CLICKED) {
        switch (LOWORD(static_cast<DWORD>(wParam))) {
        case IDC_LOGIN_BUTTON:
            Login();
            return TRUE;
        case IDC_LOGIN_SETTINGS:
            if (m_pMainWnd != nullptr) {
                m_pMainWnd->ShowSettingDialog();
            }
            return TRUE;
        default:
            break;
        }
    }
    // Everything else goes to the base class, the exit button's IDCANCEL included.
    return CZRSkinDialog::OnCommand(wParam, lParam);
}

// Does not call the base version, which by convention would end the dialog; leaving goes through
// the main window alone.
void CDialogLoginServer::OnCancel() {
    if (m_pMainWnd == nullptr || m_pMainWnd->IsSettingDialogOpen()) {
        return;
    }
    // The form itself stays whatever the answer.
    if (m_pMainWnd->ConfirmMessageBox(Text("main_bottom_btn_exit"),
                                      Text("message_window_sure_operation"),
                                      kExitConfirmSeconds)) {
        m_pMainWnd->QuitApplication();
    }
}

void CDialogLoginServer::OnCloseButton() { OnCancel(); }

// Items 0 to 2 are the edits, where left and right move the caret instead of walking the items.
bool CDialogLoginServer::WantLeftRightKeys(int index) { return index >= 0 && index <= 2; }

void CDialogLoginServer::PressControl(int index) {
    switch (index) {
    case kItemLogin:
        Login();
        break;
    case kItemSettings:
        if (m_pMainWnd != nullptr) {
            m_pMainWnd->ShowSettingDialog();
        }
        break;
    case kItemExit:
        OnCancel();
        break;
    default:
        // An edit has no action, and returning here leaves the focus in it.
        return;
    }
    // Tested again because the action called into the main window, which may have destroyed this
    // window meanwhile.
    if (GetSafeHwnd() != 0) {
        SetFocus();
    }
}

void CDialogLoginServer::LayoutControls() {
    CWnd* login = GetDlgItem(IDC_LOGIN_BUTTON);
    CWnd* account = GetDlgItem(IDC_LOGIN_ACCOUNT);
    if (login == nullptr || account == nullptr) {
        return;
    }
    RECT rc, rb, re;
    GetClientRect(&rc);
    // These are screen coordinates, but only their differences are used, as sizes.
    login->GetWindowRect(&rb);
    account->GetWindowRect(&re);
    const int W = rc.right - rc.left, H = rc.bottom - rc.top;
    const int w = rb.right - rb.left, h = rb.bottom - rb.top;
    const int e = re.bottom - re.top;
    // Centres a block of three edits and a row of three buttons, shifted right to leave room for
    // the labels. With the template's sizes (W 560, H 330, w 110, h 26, e 22), x = 221 / 2 + 103 =
    // 213 and y = 202 / 2 = 101. The edits land at 101, 135 and 169, the buttons at y 203 and x
    // 213, 326 and 439.
    const int x = (W - 3 * (w + 3)) / 2 + 103;
    const int y = (H - 3 * (e + 12) - h) / 2;
    for (int row = 0; row < 3; ++row) {
        if (CWnd* edit = GetDlgItem(kEdits[row])) {
            RECT r;
            edit->GetWindowRect(&r);
            edit->MoveWindow(x, y + row * (e + 12), r.right - r.left, r.bottom - r.top);
        }
    }
    const int buttonRow = y + 3 * (e + 12);
    login->MoveWindow(x, buttonRow, w, h);
    if (CWnd* settings = GetDlgItem(IDC_LOGIN_SETTINGS)) {
        settings->MoveWindow(x + w + 3, buttonRow, w, h);
    }
    if (CWnd* exitButton = GetDlgItem(IDCANCEL)) {
        exitButton->MoveWindow(x + 2 * (w + 3), buttonRow, w, h);
    }
}

RECT CDialogLoginServer::GetStatusRect() const {
    RECT rc;
    GetClientRect(&rc);
    // The strip lies between the side edges; the left edge's width also serves as its margin from
    // the bottom.
    return RECT{rc.left + m_nLeftEdgeWidth, rc.bottom - m_nBottomCorner,
                rc.right - m_nRightEdgeWidth, rc.bottom - m_nLeftEdgeWidth};
}

// The lookup is passed in as a function, which keeps the status logic free of the language table.
std::string CDialogLoginServer::GetStatusText() const { return LoginStatusText(m_Form, Text); }

void CDialogLoginServer::RedrawStatus() {
    if (GetSafeHwnd() == 0) {
        return;
    }
    // Only the strip is painted again; the face paints through a memory DC (PaintFace).
    const RECT strip = GetStatusRect();
    InvalidateRect(&strip, FALSE);
    // Paints now instead of with the next paint message, so the new status is visible before
    // ApplyStep goes on to start the session.
    UpdateWindow();
}

void CDialogLoginServer::OnDraw(CDC* pDC) {
    CZRSkinDialog::OnDraw(pDC);
    CFont font;
    font.CreatePointFont(120, AnsiLiteral("宋体"));
    // The old font is selected back at the end, before the local font is destroyed; a font must
    // not be deleted while a DC still uses it.
    CFont* old = pDC->SelectObject(&font);
    pDC->SetBkMode(TRANSPARENT);
    DrawLabels(pDC);
    DrawStatus(pDC);
    pDC->SelectObject(old);
}

void CDialogLoginServer::DrawLabels(CDC* pDC) {
    pDC->SetTextColor(m_clrTitle);
    for (int row = 0; row < 3; ++row) {
        CWnd* edit = GetDlgItem(kEdits[row]);
        if (edit == nullptr) {
            continue;
        }
        RECT r;
        edit->GetWindowRect(&r);
        ScreenToClient(&r);
        // Placed from the edit's current position, so the labels follow LayoutControls: an edit at
        // x 213 has its label at 133.
        pDC->TextOut(r.left - kLabelOffset, r.top + 3, Text(kLabels[row]));
    }
}

void CDialogLoginServer::DrawStatus(CDC* pDC) {
    const std::string status = GetStatusText();
    // With no text the strip stays as the base class painted it, which is how an earlier status
    // disappears.
    if (status.empty()) {
        return;
    }
    RECT strip = GetStatusRect();
    strip.left += 3;
    pDC->SetTextColor(kStatusColor);
    pDC->DrawText(status, &strip, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
}

void CDialogLoginServer::OnLButtonDown(UINT flags, CPoint point) {
    CZRSkinDialog::OnLButtonDown(flags, point);
    // The hit test counts 0 as a hit and a negative value as a miss. A press on the close button
    // must not start a move.
    if (m_bShowTitle != 0 && m_btnClose.PtInRect(point) >= 0) {
        return;
    }
    // The whole face moves the window, as a caption would.
    PostMessage(WM_NCLBUTTONDOWN, static_cast<WPARAM>(HTCAPTION), MAKELPARAM(point.x, point.y));
}

BOOL CDialogLoginServer::PreTranslateMessage(MSG* pMsg) {
    // The close button's tool tip follows the mouse over the face.
    if (pMsg->hwnd == GetSafeHwnd() && pMsg->message == WM_MOUSEMOVE && GetWidget() != nullptr) {
        const POINT pt{GET_X_LPARAM(pMsg->lParam), GET_Y_LPARAM(pMsg->lParam)};
        const bool over = m_bShowTitle != 0 && m_btnClose.PtInRect(pt) >= 0;
        // Acts only when the mouse crosses the button's border, which m_bTipShown remembers;
        // otherwise every move would show or hide the tip again. The message itself is passed on
        // in either case.
        if (over && !m_bTipShown) {
            const RECT r = m_btnClose.GetRect();
            QToolTip::showText(GetWidget()->mapToGlobal(QPoint(pt.x, pt.y)),
                               AnsiToQString(Text("main_bottom_btn_exit")), GetWidget(),
                               QRect(r.left, r.top, r.right - r.left, r.bottom - r.top));
        } else if (!over && m_bTipShown) {
            QToolTip::hideText();
        }
        m_bTipShown = over;
    }
    return CZRSkinDialog::PreTranslateMessage(pMsg);
}

// The base call comes last, since the timers belong to the window and are killed through it. The
// tip is hidden here because no mouse move will do it afterwards.
BOOL CDialogLoginServer::DestroyWindow() {
    if (CHotkeyManager* m = Manager()) {
        m->UnregisterWindow(this);
    }
    KillTimer(LOGIN_TIMER_TIMEOUT);
    KillTimer(LOGIN_TIMER_RETRY);
    if (m_bTipShown) {
        QToolTip::hideText();
        m_bTipShown = false;
    }
    return CZRSkinDialog::DestroyWindow();
}
