#pragma once
// A stand-in main window for the login form's tests: a hidden window that is the session's
// notify window over a real management-server chain, routes the chain's error codes and
// refusals to the open form as the main window does, carries the keyboard manager (WM_HOTKEY
// reaches it), and records every operation the form asks of it.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "cms/CCMSSessionMgr.h"
#include "framework/window/core/HotkeyManager.h"
#include "platform/window/CWnd.h"
#include "ui/login/CDialogLoginServer.h"
#include "ui/login/ILoginFormHost.h"

class LoginTestHost;

// The chain with the dispatcher's pure event answered; its refusal and state events reach
// the host.
class LoginTestChain : public CCMSSessionMgr {
public:
    explicit LoginTestChain(LoginTestHost& host) : m_host(host) {}
    ~LoginTestChain() override { Uninit(); }
    void OnEventTypeList(const BYTE*, int32_t) override {}
    void OnDeviceUrl(const BYTE*, int32_t) override {}
    void OnLoginFailed(int8_t reason) override;
    int32_t SetState(int32_t state) override;

private:
    LoginTestHost& m_host;
};

struct LoginInfoCall {
    BYTE clientType;
    std::string host;
    WORD port;
    std::string account;
    std::string password;
    WORD param1, param2;
};

struct ConfirmCall {
    std::string title;
    std::string text;
    int seconds;
};

class LoginTestHost : public CWnd, public ILoginFormHost {
public:
    explicit LoginTestHost(const tag_CMS_LINK_TIMING& timing);
    ~LoginTestHost() override;

    // The form as the main window makes it: modeless from its template under the resource
    // guard, centred and shown. Null when creation failed. `form` (made with this host) takes
    // the place of a plain one.
    CDialogLoginServer* OpenForm(const tag_LOGIN_FORM_TIMING& timing,
                                 std::unique_ptr<CDialogLoginServer> form = nullptr);
    // Destroys and deletes the form, as the main window does after a login.
    void CloseForm();
    CDialogLoginServer* Form() const { return m_form.get(); }
    LoginTestChain& Chain() { return m_chain; }
    CHotkeyManager& Manager() { return m_manager; }

    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

    // ILoginFormHost
    void ShowSettingDialog() override { ++settingsShown; }
    bool IsSettingDialogOpen() override { return settingOpen; }
    void QuitApplication() override { ++quits; }
    void SetLoginInfo(BYTE clientType, const char* host, WORD port, const char* account,
                      const char* password, WORD param1, WORD param2) override;
    bool StartSession() override;
    void StopSession() override;
    bool ConfirmMessageBox(const char* titleAnsi, const char* textAnsi, int seconds) override;

    // The chain's events.
    void OnRefusal(int reason);
    void OnChainState(int32_t state);

    // Every code handed to the form, in order (error notices and refusals).
    std::vector<int> codes;
    std::vector<LoginInfoCall> loginInfos;
    std::vector<ConfirmCall> confirms;
    int starts = 0;
    int stops = 0;
    int settingsShown = 0;
    int quits = 0;
    int loggedIn = 0;
    bool settingOpen = false;
    bool confirmAnswer = false;
    // Runs when the chain reports state 2 (the main window would build its interface).
    std::function<void()> onLoggedIn;

private:
    void RouteCode(int code);

    CHotkeyManager m_manager;
    LoginTestChain m_chain;
    std::unique_ptr<CDialogLoginServer> m_form;
};
