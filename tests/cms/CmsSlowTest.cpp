// The link's real time limits, once each: the 10-second connect limit with its 9.5-second
// boundary between "refused" and "time-out", the 10-second keep-alive and the 60-second
// silence limit.

#include <gtest/gtest.h>

#include "cms/CmsLinkFixture.h"

namespace {

using CmsRealTime = CmsLinkFixture;

struct ConnectLimitCase {
    const char* what;
    DWORD refuseAfterMs;  // when the silent host starts refusing; 0: never
    LPARAM code;
    DWORD minMs, maxMs;   // when the first code arrives
};
void PrintTo(const ConnectLimitCase& c, std::ostream* os) { *os << c.what; }

class CmsConnectLimit : public ::testing::TestWithParam<ConnectLimitCase> {};

// A connect that runs into the 10 s limit is a time-out (20); one that is refused before
// 9.5 s is a refusal (16), also when the refusal comes seconds into the attempt.
TEST_P(CmsConnectLimit, CodeFollowsWhenTheConnectEnded) {
    const ConnectLimitCase& c = GetParam();
    SilentTcpHost silent;
    ASSERT_TRUE(silent.Start());
    CmsTestSession s;
    s.SetTiming(tag_CMS_LINK_TIMING{});
    ASSERT_TRUE(s.Init());
    s.SetLoginInfo(9, "127.0.0.1", silent.GetPort(), "operator", "pw", 0, 0);
    const DWORD start = GetTickCount();
    ASSERT_TRUE(s.StartSession());
    if (c.refuseAfterMs != 0) {
        ASSERT_FALSE(s.PumpUntil([&] { return !s.ErrorCodes().empty(); }, c.refuseAfterMs));
        silent.StopListening();
    }
    ASSERT_TRUE(s.PumpUntil([&] { return !s.ErrorCodes().empty(); }, 20000));
    const DWORD elapsed = TickElapsed(start, GetTickCount());
    EXPECT_EQ(s.ErrorCodes()[0], c.code);
    EXPECT_GE(elapsed, c.minMs);
    EXPECT_LT(elapsed, c.maxMs);
    s.StopSession();
}

INSTANTIATE_TEST_SUITE_P(
    Table, CmsConnectLimit,
    ::testing::Values(ConnectLimitCase{"silent for the whole limit", 0, CMS_CONNECT_TIMEOUT, 9500, 16000},
                      // The repeated request at 7 s meets the refusal.
                      ConnectLimitCase{"refused after 5 s", 5000, CMS_CONNECT_REFUSED, 5000, 9500}),
    [](const ::testing::TestParamInfo<ConnectLimitCase>& i) { return CaseName(i.param.what); });

TEST_F(CmsRealTime, KeepAliveAfterTenSecondsOfIdle) {
    LogIn(tag_CMS_LINK_TIMING{});
    const DWORD start = GetTickCount();
    ASSERT_TRUE(m_server.WaitForFrame(0, 1, 20000));
    const DWORD elapsed = TickElapsed(start, GetTickCount());
    EXPECT_GE(elapsed, 9500u);
    EXPECT_LT(elapsed, 15000u);
}

TEST_F(CmsRealTime, SixtySecondsOfSilenceGiveExactlyOne18) {
    LogIn(tag_CMS_LINK_TIMING{});
    const DWORD start = GetTickCount();
    ASSERT_TRUE(m_session->PumpUntil([&] { return !m_session->ErrorCodes().empty(); }, 90000));
    const DWORD elapsed = TickElapsed(start, GetTickCount());
    EXPECT_GE(elapsed, 59000u);
    EXPECT_LT(elapsed, 75000u);
    ASSERT_TRUE(m_server.WaitForSessions(2, 10000));
    m_session->PumpFor(200);
    EXPECT_EQ(m_session->ErrorCodes(), std::vector<LPARAM>{CMS_CONNECT_LINK_LOST});
}

}  // namespace
