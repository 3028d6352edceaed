// The meeting link's own real time limits, once each: the 6-second pause before a new login
// attempt, the 3-second limit of one connect, and the 10-second keep-alive in the room.

#include <gtest/gtest.h>

#include <chrono>

#include "cms/MeetingTestSession.h"

namespace {
using Ms = std::chrono::milliseconds;

class MeetingRealTime : public ::testing::Test {
protected:
    void SetUp() override {
        session.SetMeetingTiming(tag_MEETING_LINK_TIMING{});
        ASSERT_TRUE(session.Init());
    }
    MeetingTestSession session;
};

TEST_F(MeetingRealTime, RefusedLoginIsTriedAgainSixSecondsLater) {
    FakeMeetingServer server;
    ASSERT_TRUE(server.Start("127.0.0.1"));
    FakeMeetingServer::LoginScript script;
    script.outcome = FakeMeetingServer::Outcome::Refuse;
    script.resultByte = 4;
    server.SetLoginScript(script);
    ASSERT_TRUE(session.JoinServer(server, 5));
    ASSERT_TRUE(server.WaitForClosed(0, 3000));
    ASSERT_TRUE(session.PumpUntilMeeting([&] { return server.GetSessionCount() >= 2; }, 12000));
    ASSERT_TRUE(server.WaitForLogin(1, 3000));
    const auto gap = std::chrono::duration_cast<Ms>(server.GetPrefixTime(1) - server.GetClosedTime(0));
    EXPECT_GE(gap.count(), 5500);
    EXPECT_LT(gap.count(), 9000);
    // The second attempt is refused too and may have been reported by now: every code is
    // the server's own refusal byte, and nothing else was posted.
    const std::vector<LPARAM> codes = session.Codes();
    ASSERT_FALSE(codes.empty());
    for (LPARAM code : codes) {
        EXPECT_EQ(code, 4);
    }
}

TEST_F(MeetingRealTime, SilentAddressIsGivenUpAfterThreeSeconds) {
    std::unique_ptr<FakeMeetingServer> livePtr;
    std::unique_ptr<SilentMeetingHost> silent;
    ASSERT_TRUE(StartSamePort(livePtr, "127.0.0.8", silent, "127.0.0.7"));
    FakeMeetingServer& live = *livePtr;
    const DWORD ips[4] = {(127u << 24) | 7, live.GetIP(), 0, 0};
    const auto start = FakeMeetingServer::Clock::now();
    ASSERT_TRUE(session.Join(ips, live.GetPort(), 5));
    ASSERT_TRUE(session.WaitInRoom(10000));
    const auto waited = std::chrono::duration_cast<Ms>(live.GetPrefixTime(0) - start);
    EXPECT_GE(waited.count(), 2900);
    EXPECT_LT(waited.count(), 6000);
}

TEST_F(MeetingRealTime, KeepAliveAfterTenSecondsInTheRoom) {
    FakeMeetingServer server;
    ASSERT_TRUE(server.Start("127.0.0.1"));
    ASSERT_TRUE(session.JoinServer(server, 5));
    ASSERT_TRUE(session.WaitInRoom());
    const auto start = FakeMeetingServer::Clock::now();
    ASSERT_TRUE(session.PumpUntilMeeting([&] { return !server.GetFrames(0, 1).empty(); }, 20000));
    const auto waited = std::chrono::duration_cast<Ms>(FakeMeetingServer::Clock::now() - start);
    EXPECT_GE(waited.count(), 9500);
    EXPECT_LT(waited.count(), 15000);
}
}  // namespace
