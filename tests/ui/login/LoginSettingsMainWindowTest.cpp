// The main window's login form and its settings window together: the network page saves a
// new server and account, the window closes, and the form's next login goes to the new
// server with the new account rather than writing its older edits back.
#include "app/layers/MainWindowFixture.h"
#include "ui/settings/CDialogSetting.h"
#include "ui/settings/CDialogSettingNetwork.h"

namespace {

using mainwindowtest::MainWindowTest;
using mainwindowtest::TestMainDlg;

class LoginSettingsMainWindow : public MainWindowTest {};

TEST_F(LoginSettingsMainWindow, LoginAfterTheNetworkPageSavedUsesTheNewServerAndAccount) {
    // The form opens on a server that takes no connection and an account the fake ignores.
    WriteForm(false);
    WriteLoginServer("127.0.0.1:1");
    WriteLoginAccount("old");
    m_dlg = std::make_unique<TestMainDlg>();
    m_dlg->SetMainTiming(tag_MAIN_WINDOW_TIMING{100});
    ASSERT_TRUE(m_dlg->Create(IDD_NUVRO_MAIN, nullptr));
    CDialogLoginServer* form = m_dlg->GetLoginDialog();
    ASSERT_NE(form, nullptr);
    ASSERT_EQ(form->GetDlgItemText(IDC_LOGIN_ACCOUNT), "old");

    m_dlg->ShowSettingDialog();
    CDialogSetting* settings = m_dlg->GetSettingDialog();
    ASSERT_NE(settings, nullptr);
    settings->OnTabClick(1);
    auto* page = dynamic_cast<CDialogSettingNetwork*>(settings->GetPage(1));
    ASSERT_NE(page, nullptr);
    const std::string server = "127.0.0.1:" + std::to_string(m_server.GetPort());
    page->SetDlgItemText(IDC_NETWORK_SERVER, server.c_str());
    page->SetDlgItemText(IDC_NETWORK_ACCOUNT, "op");
    page->OnOK();
    m_dlg->CloseSettingDialog();
    PumpFor(20);

    EXPECT_EQ(form->GetDlgItemText(IDC_LOGIN_SERVER), server);
    EXPECT_EQ(form->GetDlgItemText(IDC_LOGIN_ACCOUNT), "op");
    form->Login();
    ASSERT_TRUE(WaitLoggedIn());
    char text[256];
    ReadLoginServer(text, sizeof(text));
    EXPECT_EQ(std::string(text), server);
    ReadLoginAccount(text, sizeof(text));
    EXPECT_STREQ(text, "op");
}

}  // namespace
