#pragma once
// The login form's window tests: a fresh data folder and key for each test, a fake
// management server on loopback, the stand-in main window, and helpers that act as the user
// (clicks and typing) and as the form's timer (one tick at a time).

// The session chain's headers come before Qt's: Qt's keyword macros (slots, signals) would
// otherwise rewrite names in them.
#include "ui/login/LoginTestHost.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <memory>
#include <string>

#include "libs/uxora/Language.h"
#include "peers/FakeCmsServer.h"
#include "platform/PathResolver.h"
#include "platform/ProtectedStore.h"
#include "platform/TestTempDir.h"
#include "platform/window/Controls.h"
#include "platform/window/QtConvert.h"
#include "support/QtTestEnvironment.h"
#include "ui/login/core/LoginIni.h"

// Link limits: a failed or lost link is retried after retryMs by the session itself.
inline tag_CMS_LINK_TIMING LoginLinkTiming(DWORD retryMs) {
    tag_CMS_LINK_TIMING t;
    t.dwReconnectMs = retryMs;
    t.dwKeepAliveMs = 1000;
    t.dwConnectMs = 1000;
    t.dwRefusedBelowMs = 950;
    return t;
}

// The form's ticks never come by themselves: the test delivers each one.
inline tag_LOGIN_FORM_TIMING InjectedTicks() {
    tag_LOGIN_FORM_TIMING t;
    t.tickMs = 3600 * 1000;
    return t;
}

inline std::string LangText(const char* key) { return GetLanguageString("NUVRO", key); }
inline std::string LangWithSeconds(const char* key, int seconds) {
    return LangText(key) + "(" + std::to_string(seconds) + ")";
}

class LoginDialogFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(m_dir.Path().empty());
        SetDataRootOverride(m_dir.Path());
        SetProtectedStoreKeyDir(m_dir.File("config"));
        m_server = std::make_unique<FakeCmsServer>();
        ASSERT_TRUE(m_server->Start());
    }
    void TearDown() override {
        m_host.reset();
        if (m_server) {
            m_server->Stop();
            m_server.reset();
        }
        PumpFor(20);
        SetProtectedStoreKeyDir("");
        SetDataRootOverride("");
    }

    // The saved form the dialog loads.
    void SaveForm(const std::string& server, const std::string& account,
                  const std::string& password, bool md5, int autoLogin = 0) {
        ASSERT_TRUE(WriteLoginServer(server.c_str()));
        ASSERT_TRUE(WriteLoginAccount(account.c_str()));
        ASSERT_TRUE(WriteLoginPassword(password.c_str()));
        ASSERT_TRUE(WriteIsMD5Password(md5));
        ASSERT_TRUE(WriteAutoLoginServer(autoLogin));
    }
    std::string ServerText() const { return "127.0.0.1:" + std::to_string(m_server->GetPort()); }

    // The host and the open form.
    CDialogLoginServer* Open(DWORD linkRetryMs = 200,
                             const tag_LOGIN_FORM_TIMING& timing = InjectedTicks()) {
        m_host = std::make_unique<LoginTestHost>(LoginLinkTiming(linkRetryMs));
        CDialogLoginServer* form = m_host->OpenForm(timing);
        EXPECT_NE(form, nullptr);
        PumpFor(10);
        return form;
    }
    CDialogLoginServer& Form() { return *m_host->Form(); }

    template <typename W>
    W* Widget(UINT id) {
        CWnd* c = Form().GetDlgItem(id);
        return c != nullptr ? qobject_cast<W*>(c->GetWidget()) : nullptr;
    }
    // What the user does.
    void Click(UINT id) {
        QWidget* w = Form().GetDlgItem(id)->GetWidget();
        ASSERT_NE(w, nullptr);
        // A check box takes clicks on its box and caption only, at its left.
        const bool check = qobject_cast<QCheckBox*>(w) != nullptr;
        QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier,
                          check ? QPoint(8, w->height() / 2) : w->rect().center());
        PumpFor(5);
    }
    void Retype(UINT id, const std::string& utf8) {
        QLineEdit* e = Widget<QLineEdit>(id);
        ASSERT_NE(e, nullptr);
        e->setFocus();
        e->selectAll();
        QTest::keyClick(e, Qt::Key_Backspace);
        QTest::keyClicks(e, QString::fromStdString(utf8));
    }
    // One tick of whichever of the form's timers runs (at most one does); none runs: time
    // passes only.
    void Tick() {
        const tag_LOGIN_FORM& f = Form().GetForm();
        if (f.timeoutTimer) {
            Form().SendMessage(WM_TIMER, LOGIN_TIMER_TIMEOUT);
        } else if (f.retryTimer) {
            Form().SendMessage(WM_TIMER, LOGIN_TIMER_RETRY);
        }
    }
    // Ticks up to n times, letting real time pass after each; the tick after which the form
    // started the session again, 0 when it did not.
    int TicksUntilRestart(int n, int pumpMs = 40) {
        const int starts = m_host->starts;
        for (int i = 1; i <= n; ++i) {
            Tick();
            PumpFor(pumpMs);
            if (m_host->starts > starts) {
                return i;
            }
        }
        return 0;
    }

    bool EditsEnabled() {
        const bool server = Form().GetDlgItem(IDC_LOGIN_SERVER)->IsWindowEnabled() != 0;
        const bool account = Form().GetDlgItem(IDC_LOGIN_ACCOUNT)->IsWindowEnabled() != 0;
        const bool password = Form().GetDlgItem(IDC_LOGIN_PASSWORD)->IsWindowEnabled() != 0;
        EXPECT_EQ(server, account);
        EXPECT_EQ(server, password);
        return server;
    }
    std::string ButtonText() { return Form().GetDlgItemText(IDC_LOGIN_BUTTON); }

    TestTempDir m_dir;
    // Made afresh by SetUp, so a table that starts over per row gets a new server.
    std::unique_ptr<FakeCmsServer> m_server;
    std::unique_ptr<LoginTestHost> m_host;
};
