// The relay-station session with the system's own limits: a station that never answers the
// login, and one that falls silent once logged in while the terminal's keep-alives go out.

#include "media/channels/RelayStationFixture.h"

namespace {

class RelayStationSlow : public RelayStationFixture {
protected:
    void SetUp() override {
        RelayStationFixture::SetUp();
        SetZJTTiming(tag_ZJT_TIMING());
    }
};

TEST_F(RelayStationSlow, WithoutAnAnswerTheLoginWaitsFifteenSeconds) {
    m_station.SetAnswer(FakeRelayStation::ANSWER_NONE);
    ASSERT_TRUE(OpenOnStation());
    ASSERT_TRUE(m_station.WaitForSessions(1, 5000));
    const DWORD start = GetTickCount();
    ASSERT_TRUE(WaitForMessage({1, ZJT_ERROR_NO_ANSWER}, 40000));
    const DWORD waited = GetTickCount() - start;
    EXPECT_GE(waited, 14500u);
    EXPECT_LE(waited, 30000u);
}

TEST_F(RelayStationSlow, SixtySecondsOfSilenceEndTheLinkAndKeepAlivesGoEveryTenSeconds) {
    ASSERT_TRUE(OpenOnStation());
    ASSERT_TRUE(WaitLoggedIn());
    const DWORD start = GetTickCount();
    ASSERT_TRUE(WaitForMessage({1, ZJT_ERROR_LINK_LOST}, 90000));
    EXPECT_GE(GetTickCount() - start, 59000u);
    EXPECT_TRUE(m_station.WaitForSessions(2, 5000));
    const auto frames = m_station.GetFrames(0);
    const auto ticks = m_station.GetFrameTicks(0);
    ASSERT_GE(frames.size(), 4u);
    for (size_t i = 1; i < frames.size(); ++i) {
        EXPECT_EQ(frames[i].cmd, 1u);
        EXPECT_GE(ticks[i] - ticks[i - 1], 9000u);
    }
}

}  // namespace
