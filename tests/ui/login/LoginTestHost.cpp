/*
 * Connects a login form to a live session chain through one hidden window. Calls the form makes
 * are recorded first and then, for login data and session start or stop, passed on to the chain.
 * Notifications from the chain return through WindowProc, which drains received frames, applies a
 * new state or routes a code to the open form, while a refusal reaches the form by a direct call.
 * The window must exist before its handle goes to the keyboard manager and the chain, and both
 * must be set up before a form is opened.
 */
#include "ui/login/LoginTestHost.h"

#include "framework/window/core/CZRDllAutolockRes.h"

void LoginTestChain::OnLoginFailed(int8_t reason) { m_host.OnRefusal(reason); }

int32_t LoginTestChain::SetState(int32_t state) {
    // The base handles the change first, so onLoggedIn runs on a chain that has already processed
    // the state. The host is told the requested state, not the result.
    const int32_t result = CCMSSessionMgr::SetState(state);
    m_host.OnChainState(state);
    return result;
}

LoginTestHost::LoginTestHost(const tag_CMS_LINK_TIMING& timing) : m_chain(*this) {
    Create("login test host", WS_POPUP, RECT{0, 0, 10, 10}, nullptr);
    g_pHotkeyManager = &m_manager;
    m_manager.SetMainWnd(GetSafeHwnd());
    m_chain.SetNotifyWindow(GetSafeHwnd(), WM_CMS_STATE, WM_CMS_DATA);
    m_chain.SetTiming(timing);
    m_chain.Init();
}

LoginTestHost::~LoginTestHost() {
    // The form goes while the chain it calls still works, and the chain stops before the window it
    // notifies is destroyed.
    CloseForm();
    m_chain.Uninit();
    g_pHotkeyManager = nullptr;
    DestroyWindow();
}

CDialogLoginServer* LoginTestHost::OpenForm(const tag_LOGIN_FORM_TIMING& timing,
                                            std::unique_ptr<CDialogLoginServer> form) {
    if (!form) {
        form = std::make_unique<CDialogLoginServer>(this);
    }
    form->SetTiming(timing);
    {
        CZRDllAutolockRes guard;
        // A failed creation leaves m_form as it was, because the new form is moved in only at the
        // end. Codes that arrive before that are recorded but not delivered.
        if (!form->Create(IDD_LOGIN_SERVER, nullptr)) {
            return nullptr;
        }
    }
    form->CenterWindow();
    form->ShowWindow(SW_SHOW);
    m_form = std::move(form);
    return m_form.get();
}

void LoginTestHost::CloseForm() {
    if (m_form) {
        m_form->DestroyWindow();
        m_form.reset();
    }
}

LRESULT LoginTestHost::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_CMS_DATA:
        m_chain.DrainReceivedFrames();
        return 0;
    case WM_CMS_STATE:
        if (wParam == CMS_NOTIFY_STATE) {
            m_chain.SetState(static_cast<int32_t>(lParam));
        } else {
            RouteCode(static_cast<int>(lParam));
        }
        return 0;
    case WM_HOTKEY:
        return m_manager.OnHotKey(static_cast<UINT>(wParam), static_cast<UINT>(lParam));
    default:
        return CWnd::WindowProc(msg, wParam, lParam);
    }
}

void LoginTestHost::SetLoginInfo(BYTE clientType, const char* host, WORD port,
                                 const char* account, const char* password, WORD param1,
                                 WORD param2) {
    loginInfos.push_back({clientType, host, port, account, password, param1, param2});
    m_chain.SetLoginInfo(clientType, host, port, account, password, param1, param2);
}

bool LoginTestHost::StartSession() {
    ++starts;
    return m_chain.StartSession();
}

void LoginTestHost::StopSession() {
    ++stops;
    m_chain.StopSession();
}

bool LoginTestHost::ConfirmMessageBox(const char* titleAnsi, const char* textAnsi, int seconds) {
    confirms.push_back({titleAnsi, textAnsi, seconds});
    return confirmAnswer;
}

void LoginTestHost::OnRefusal(int reason) { RouteCode(reason); }

void LoginTestHost::OnChainState(int32_t state) {
    if (state == CMS_STATE_LOGGED_IN) {
        ++loggedIn;
        if (onLoggedIn) {
            onLoggedIn();
        }
    }
}

void LoginTestHost::RouteCode(int code) {
    // Recorded even when no form is open to receive it.
    codes.push_back(code);
    if (m_form) {
        m_form->OnLoginResult(code);
    }
}
