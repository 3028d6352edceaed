// The link's real time limits, once each: the 10-second keep-alive and the 60-second
// silence limit.

#include <gtest/gtest.h>

#include "cms/CmsLinkFixture.h"

namespace {

using CmsRealTime = CmsLinkFixture;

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
