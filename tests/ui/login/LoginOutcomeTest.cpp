// Every outcome the management-server link reports, against the fake server on loopback:
// the status text, the form's state, its edits and button, and whether (and after how many
// ticks of the form's timer) the next connection comes.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <string>
#include <vector>

#include "peers/CmsWire.h"

#include "ui/login/LoginDialogFixture.h"

namespace {

enum Provoke {
    kSuccess,     // the server accepts the login
    kRefusal,     // the server refuses with `value` as the reason
    kClosedPort,  // nothing listens on the port
    kLinkLost,    // the server closes the link once the session reports state 2
    kSilentHost,  // a host that never answers the connect
    kServerText,  // the server text is `text`
};

struct OutcomeCase {
    const char* what;
    Provoke how;
    int value;         // the refusal reason
    const char* text;  // the server text for kServerText
    int code;          // the code handed to the form, -1 for none
    const char* key;   // the status text's key; "" for none, null for "Login is error=%d"
    int seconds;       // shown with the key, -1 for none
    int state;
    int nextAfterTicks;  // the tick after which the form connects again, 0 for never
};

const OutcomeCase kOutcomes[] = {
    {"success", kSuccess, 0, nullptr, -1, "login_status_loging", 10, LOGIN_FORM_RUNNING, 0},
    {"refusal 1", kRefusal, 1, nullptr, 1, "login_event_has_user", -1, LOGIN_FORM_IDLE, 0},
    {"refusal 2", kRefusal, 2, nullptr, 2, "login_event_no_user", -1, LOGIN_FORM_IDLE, 0},
    {"refusal 3", kRefusal, 3, nullptr, 3, "login_event_db_error", -1, LOGIN_FORM_IDLE, 0},
    {"refusal 4", kRefusal, 4, nullptr, 4, "login_event_password_invalid", -1, LOGIN_FORM_IDLE, 0},
    {"refusal 5", kRefusal, 5, nullptr, 5, "login_event_max_user", -1, LOGIN_FORM_IDLE, 0},
    {"refusal 13", kRefusal, 13, nullptr, 13, "login_event_no_popedom", -1, LOGIN_FORM_IDLE, 0},
    {"refusal 14", kRefusal, 14, nullptr, 14, "login_event_data_invalid", -1, LOGIN_FORM_IDLE, 0},
    {"refusal 15", kRefusal, 15, nullptr, 15, "login_event_product_diff", -1, LOGIN_FORM_IDLE, 0},
    {"refusal 19", kRefusal, 19, nullptr, 19, "login_event_loging_on_other", -1, LOGIN_FORM_IDLE, 0},
    {"refusal 21", kRefusal, 21, nullptr, 21, "login_event_user_type_error", -1, LOGIN_FORM_IDLE, 0},
    {"refusal 22", kRefusal, 22, nullptr, 22, "login_event_account_pending", -1, LOGIN_FORM_IDLE, 0},
    {"refusal 23", kRefusal, 23, nullptr, 23, "login_event_account_disable", -1, LOGIN_FORM_IDLE, 0},
    {"closed port", kClosedPort, 0, nullptr, 16, "", -1, LOGIN_FORM_IDLE, 0},
    {"link lost", kLinkLost, 0, nullptr, 18, "login_event_server_offline", 6, LOGIN_FORM_IDLE, 6},
    {"connect time-out", kSilentHost, 0, nullptr, 20, "login_event_login_time_out", 6,
     LOGIN_FORM_IDLE, 6},
    {"empty host", kServerText, 0, "", 102, nullptr, -1, LOGIN_FORM_IDLE, 0},
    {"port 0", kServerText, 0, "127.0.0.1:0", 103, nullptr, -1, LOGIN_FORM_IDLE, 0},
    {"port letters", kServerText, 0, "127.0.0.1:abc", 103, nullptr, -1, LOGIN_FORM_IDLE, 0},
    {"port 70000", kServerText, 0, "127.0.0.1:70000", 103, nullptr, -1, LOGIN_FORM_IDLE, 0},
};

void PrintTo(const OutcomeCase& c, std::ostream* os) { *os << c.what; }

std::string ExpectedText(const OutcomeCase& c) {
    if (c.key == nullptr) {
        return "Login is error=" + std::to_string(c.code);
    }
    if (*c.key == 0) {
        return "";
    }
    return c.seconds >= 0 ? LangWithSeconds(c.key, c.seconds) : LangText(c.key);
}

std::vector<uint8_t> LoginReplyFor(uint32_t terminalId) {
    cmswire::LoginReply r;
    r.userId = terminalId + 100000;
    r.terminalId = terminalId;
    r.name = "op";
    return cmswire::BuildLoginReply(r);
}

// A loopback port that refuses connects: a socket bound to it that never listens, left open
// until the test process ends, so that no listener of a test running beside this one can
// take the port meanwhile.
uint16_t ClosedPort() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof(a);
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
        return 0;
    }
    return ntohs(a.sin_port);
}

class LoginOutcomeTest : public LoginDialogFixture,
                         public ::testing::WithParamInterface<OutcomeCase> {
protected:
    void Run(const OutcomeCase& c) {
        const std::string account = "op";
        std::string server = ServerText();
        SilentTcpHost silent;
        switch (c.how) {
        case kSuccess:
        case kLinkLost:
            m_server->SetLoginReply(account, 7001, LoginReplyFor(7001));
            break;
        case kRefusal:
            m_server->SetLoginRefusal(account, static_cast<uint8_t>(c.value));
            break;
        case kClosedPort:
            server = "127.0.0.1:" + std::to_string(ClosedPort());
            break;
        case kSilentHost:
            ASSERT_TRUE(silent.Start());
            server = "127.0.0.1:" + std::to_string(silent.GetPort());
            break;
        case kServerText:
            server = c.text;
            break;
        }
        SaveForm(server, account, "secret", false);
        // A retry the form makes must not be mistaken for the session's own.
        const bool formRetries = c.nextAfterTicks > 0;
        ASSERT_NE(Open(formRetries ? 60000 : 200), nullptr);
        if (c.how == kLinkLost) {
            m_host->onLoggedIn = [this] { m_server->CloseSession(0); };
        }
        Click(IDC_LOGIN_BUTTON);
        ASSERT_EQ(m_host->starts, 1);

        if (c.how == kSuccess) {
            ASSERT_TRUE(PumpUntil([&] { return m_host->loggedIn > 0; }, 5000));
            EXPECT_EQ(m_host->Chain().GetState(), CMS_STATE_LOGGED_IN);
            EXPECT_TRUE(m_host->codes.empty());
        } else {
            ASSERT_TRUE(PumpUntil([&] { return !m_host->codes.empty(); }, 8000));
            EXPECT_EQ(m_host->codes.front(), c.code);
        }
        // What was queued before the form acted is delivered; nothing is posted after it.
        PumpFor(50);
        EXPECT_EQ(Form().GetSafeHwnd() != 0, true) << "the form never closes itself";
        EXPECT_EQ(Form().GetStatusText(), ExpectedText(c));
        EXPECT_EQ(Form().GetForm().state, c.state);
        EXPECT_EQ(EditsEnabled(), c.state == LOGIN_FORM_IDLE);
        EXPECT_EQ(ButtonText(), LangText(c.state == LOGIN_FORM_IDLE ? "login_window_message_1"
                                                                    : "message_window_cancel"));
        if (c.how == kSuccess) {
            // The main window builds its interface and destroys the form.
            m_host->CloseForm();
            PumpFor(300);
            EXPECT_EQ(m_server->GetSessionCount(), 1u);
            EXPECT_EQ(m_host->Chain().GetState(), CMS_STATE_LOGGED_IN);
            return;
        }

        const size_t sessions = m_server->GetSessionCount();
        const size_t codes = m_host->codes.size();
        // Ten ticks of the form's timer, as long as its time-out.
        EXPECT_EQ(TicksUntilRestart(10), c.nextAfterTicks);
        if (c.nextAfterTicks == 0) {
            // No connection, not even the session's own retry after its 200 ms.
            PumpFor(300);
            EXPECT_EQ(m_server->GetSessionCount(), sessions);
            EXPECT_EQ(m_host->codes.size(), codes);
            EXPECT_EQ(m_host->starts, 1);
            return;
        }
        EXPECT_EQ(Form().GetForm().state, LOGIN_FORM_RUNNING);
        EXPECT_EQ(Form().GetStatusText(), LangWithSeconds("login_status_loging", 10));
        if (c.how == kSilentHost) {
            // The new attempt runs into the same silence.
            EXPECT_TRUE(PumpUntil([&] { return m_host->codes.size() > codes; }, 8000));
        } else {
            EXPECT_TRUE(m_server->WaitForSessions(sessions + 1, 5000));
            EXPECT_TRUE(m_server->WaitForLoginPacket(sessions, 5000));
        }
    }
};

TEST_P(LoginOutcomeTest, OutcomeOfTheLinkOnTheForm) { Run(GetParam()); }

std::string RowName(const ::testing::TestParamInfo<OutcomeCase>& info) {
    std::string name;
    for (const char* p = info.param.what; *p; ++p) {
        name += (*p >= 'a' && *p <= 'z') || (*p >= '0' && *p <= '9') ? *p : '_';
    }
    return name;
}

INSTANTIATE_TEST_SUITE_P(Link, LoginOutcomeTest, ::testing::ValuesIn(kOutcomes), RowName);

}  // namespace
