#pragma once
// A session against a FakeCmsServer on loopback, with short time limits.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "cms/CmsTestSession.h"
#include "peers/CmsWire.h"
#include "peers/FakeCmsServer.h"

// Bound for StopSession; sanitizer builds run several times slower.
#if defined(NUVRO_SANITIZE_ADDRESS) || defined(NUVRO_SANITIZE_THREAD)
constexpr DWORD kStopBoundMs = 400;
#else
constexpr DWORD kStopBoundMs = 100;
#endif

inline tag_CMS_LINK_TIMING ShortTiming() {
    tag_CMS_LINK_TIMING t;
    t.dwReconnectMs = 200;
    t.dwKeepAliveMs = 200;
    t.dwSilenceMs = 60000;
    t.dwConnectMs = 1000;
    t.dwRefusedBelowMs = 950;
    t.dwReadWaitMs = 60000;
    return t;
}

inline cmswire::LoginReply TestReply(uint32_t userId, uint32_t terminalId) {
    cmswire::LoginReply r;
    r.userId = userId;
    r.terminalId = terminalId;
    r.name = "op";
    return r;
}

class CmsLinkFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_server.Start());
        m_session = std::make_unique<CmsTestSession>();
    }
    void TearDown() override {
        m_session.reset();
        m_server.Stop();
    }

    // Starts the session towards the fake server and waits until it is logged in.
    void LogIn(const tag_CMS_LINK_TIMING& timing, const std::string& account = "operator") {
        m_server.SetLoginReply(account, 9001, cmswire::BuildLoginReply(TestReply(501, 9001)));
        m_session->SetTiming(timing);
        ASSERT_TRUE(m_session->Init());
        m_session->SetLoginInfo(9, "127.0.0.1", m_server.GetPort(), account.c_str(),
                                "0123456789abcdef", 0, 0);
        ASSERT_TRUE(m_session->StartSession());
        ASSERT_TRUE(m_session->PumpUntil([&] { return m_session->IsLoggedIn(); }, 5000));
    }

    FakeCmsServer m_server;
    std::unique_ptr<CmsTestSession> m_session;
};
