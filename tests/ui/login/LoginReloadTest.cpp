// The form and the network settings page share "data\login.ini": after the page saved a new
// login while the form was open, the form's reload shows it, and the form's next login sends
// and keeps the new values instead of writing its older edits back.

#include "platform/IpConfig.h"
#include "ui/login/LoginDialogFixture.h"
#include "ui/settings/CDialogSettingNetwork.h"

namespace {

class LoginReloadTest : public LoginDialogFixture {};

TEST_F(LoginReloadTest, LoginAfterTheSettingsSavedSendsTheNewServerAndAccount) {
    // The old server takes no connection: a login that goes there never reaches the fake.
    SaveForm("127.0.0.1:1", "oldaccount", "oldpassword", false);
    ASSERT_NE(Open(), nullptr);
    ASSERT_EQ(Form().GetDlgItemText(IDC_LOGIN_ACCOUNT), "oldaccount");

    // The network page opened from the form: a new server, account and password, saved.
    CTableIpConfig noAdapters;
    auto page = std::make_unique<CDialogSettingNetwork>(&Form());
    page->SetIpConfigProvider(&noAdapters);
    ASSERT_TRUE(page->CreatePage());
    page->SetDlgItemText(IDC_NETWORK_SERVER, ServerText().c_str());
    page->SetDlgItemText(IDC_NETWORK_ACCOUNT, "newaccount");
    page->SetDlgItemText(IDC_NETWORK_PASSWORD, "newpassword");
    page->CheckDlgButton(IDC_NETWORK_AUTO_LOGIN, BST_CHECKED);
    page->OnOK();
    page->DestroyWindow();
    page.reset();

    Form().ReloadForm();
    EXPECT_EQ(Form().GetDlgItemText(IDC_LOGIN_SERVER), ServerText());
    EXPECT_EQ(Form().GetDlgItemText(IDC_LOGIN_ACCOUNT), "newaccount");
    EXPECT_EQ(Form().GetDlgItemText(IDC_LOGIN_PASSWORD), "newpassword");
    EXPECT_EQ(Form().IsDlgButtonChecked(IDC_LOGIN_AUTO), BST_CHECKED);
    EXPECT_EQ(Form().IsDlgButtonChecked(IDC_LOGIN_MD5), BST_UNCHECKED);

    Click(IDC_LOGIN_BUTTON);
    ASSERT_EQ(m_host->loginInfos.size(), 1u);
    EXPECT_EQ(m_host->loginInfos[0].port, m_server->GetPort());
    EXPECT_EQ(m_host->loginInfos[0].account, "newaccount");
    EXPECT_EQ(m_host->loginInfos[0].password, "newpassword");
    EXPECT_TRUE(m_server->WaitForLoginPacket(0, 5000));
    // The file keeps what the page saved.
    char text[256];
    ReadLoginAccount(text, sizeof(text));
    EXPECT_STREQ(text, "newaccount");
    ReadLoginServer(text, sizeof(text));
    EXPECT_EQ(std::string(text), ServerText());
}

TEST_F(LoginReloadTest, ReloadTakesTheHashFlagAndTreatsAStoredHashAsUntouched) {
    SaveForm(ServerText(), "op", "typed-before", false);
    ASSERT_NE(Open(), nullptr);
    EXPECT_TRUE(Form().IsPasswordEdited());
    // Saved elsewhere with hashing on: the stored value is the short MD5 string.
    ASSERT_TRUE(WriteIsMD5Password(true));
    ASSERT_TRUE(WriteLoginPassword("0123456789abcdef"));
    Form().ReloadForm();
    EXPECT_EQ(Form().IsDlgButtonChecked(IDC_LOGIN_MD5), BST_CHECKED);
    EXPECT_FALSE(Form().IsPasswordEdited());
    Click(IDC_LOGIN_BUTTON);
    ASSERT_EQ(m_host->loginInfos.size(), 1u);
    EXPECT_EQ(m_host->loginInfos[0].password, "0123456789abcdef");
}

}  // namespace
