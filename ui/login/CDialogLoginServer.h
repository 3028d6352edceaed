#pragma once
// The login form: server, account and password from "data\login.ini", the login button that
// hands them to the management-server session and starts it (or cancels the running
// attempt), and a status strip with the attempt's progress, its result and the two
// countdowns (LoginFormLogic.h). It never closes itself: the main window destroys it when it
// builds the logged-in interface.
//
// UI thread only.

#include <string>

#include "framework/window/CZRSkinDialog.h"
#include "ui/login/core/LoginFormLogic.h"

class ILoginFormHost;

constexpr UINT IDD_LOGIN_SERVER = 17090;
constexpr UINT IDC_LOGIN_SERVER = 1008;
constexpr UINT IDC_LOGIN_ACCOUNT = 1009;
constexpr UINT IDC_LOGIN_PASSWORD = 1047;
constexpr UINT IDC_LOGIN_AUTO = 1157;
constexpr UINT IDC_LOGIN_MD5 = 1156;
constexpr UINT IDC_LOGIN_BUTTON = 1138;
constexpr UINT IDC_LOGIN_SETTINGS = 3;

class CDialogLoginServer : public CZRSkinDialog {
public:
    // The main window that creates the form (borrowed; it outlives the form).
    explicit CDialogLoginServer(ILoginFormHost* mainWnd);
    ~CDialogLoginServer() override;

    // Before Create: shorter ticks and limits for tests.
    void SetTiming(const tag_LOGIN_FORM_TIMING& timing) { m_LoginTiming = timing; }

    // Once, right after the form was created at start-up: logs in as the login button does
    // when "data\login.ini" says AutoLoginServer.
    void AutoLogin();
    // The login button: starts an attempt, or cancels the running one.
    void Login();
    // The result of the running attempt: every error code of the session's state notice and
    // the server's refusal reason.
    void OnLoginResult(int code);
    // The edits, check boxes and password-edited flag again from "data\login.ini", as when
    // the form opened: after the settings window saved the login there, the form's next
    // login must not write its older edits back over it.
    void ReloadForm();
    // Repaints the status strip along the bottom edge.
    void RedrawStatus();

    // For the main window and tests.
    const tag_LOGIN_FORM& GetForm() const { return m_Form; }
    bool IsPasswordEdited() const { return m_bPasswordEdited != 0; }
    // The status strip's text (ANSI), "" for none.
    std::string GetStatusText() const;
    // The strip in client coordinates.
    RECT GetStatusRect() const;

    BOOL OnInitDialog() override;
    void OnCancel() override;
    void OnCloseButton() override;
    void OnTimer(UINT_PTR id) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnDraw(CDC* pDC) override;
    void LayoutControls() override;
    bool WantLeftRightKeys(int index) override;
    void PressControl(int index) override;
    void OnLButtonDown(UINT flags, CPoint point) override;
    BOOL PreTranslateMessage(MSG* pMsg) override;
    BOOL DestroyWindow() override;

    // Borrowed; set by the creator before the window is created.
    ILoginFormHost* m_pMainWnd = nullptr;
    int m_bMD5Password = 1;  // check box 1156; 1 until the form has been initialised
    int m_bAutoLogin = 0;    // check box 1157
    // State, last result and the two countdowns.
    tag_LOGIN_FORM m_Form;
    // Set by the user's own edits of the password only, never by loading the form.
    BYTE m_bPasswordEdited = 0;

private:
    // The edits and members from "data\login.ini"; the check boxes from the members.
    void LoadForm();
    void ShowChecks();
    // Carries out a step of the form's logic.
    void ApplyStep(const tag_LOGIN_FORM_STEP& step);
    // Saves the form and hands the login data to the session.
    void HandOverLogin();
    // Button text and edits from the state.
    void ShowState();
    void DrawLabels(CDC* pDC);
    void DrawStatus(CDC* pDC);

    tag_LOGIN_FORM_TIMING m_LoginTiming;
    bool m_bTipShown = false;
};
