// The form's two limits in real time: 10 s until the wait for a new attempt begins, 6 s
// until the new attempt connects.

#include "ui/login/LoginDialogFixture.h"

#include <QElapsedTimer>

namespace {

class LoginDialogSlowTest : public LoginDialogFixture {};

TEST_F(LoginDialogSlowTest, TimeoutAfterTenSecondsRetryAfterSixMore) {
    // The server stays silent after the login packet (no script for the account).
    SaveForm(ServerText(), "nobody", "pw", false);
    ASSERT_NE(Open(60000, tag_LOGIN_FORM_TIMING{}), nullptr);
    QElapsedTimer clock;
    clock.start();
    Click(IDC_LOGIN_BUTTON);
    ASSERT_TRUE(m_server->WaitForLoginPacket(0, 5000));
    ASSERT_TRUE(PumpUntil([&] { return Form().GetForm().retryTimer; }, 20000));
    const qint64 timeout = clock.elapsed();
    EXPECT_EQ(Form().GetStatusText(), LangWithSeconds("login_status_waiting", 6));
    ASSERT_TRUE(PumpUntil([&] { return m_server->GetSessionCount() >= 2; }, 15000));
    const qint64 retry = clock.elapsed() - timeout;
    // Generous slack: the machine is shared.
    EXPECT_GE(timeout, 9500);
    EXPECT_LE(timeout, 13000);
    EXPECT_GE(retry, 5500);
    EXPECT_LE(retry, 9000);
    EXPECT_EQ(m_host->starts, 2);
}

}  // namespace
