// The automatic rejoin on the real clock and the main window's own one-second timer: a room
// link lost in the room is joined again 6 s after the loss, once.

#include "app/layers/MeetingLayerFixture.h"

using namespace meetingtest;

namespace {

TEST_F(MeetingLayer, LostRoomIsRejoinedSixSecondsLaterOnTheRealClock) {
    OpenMeetingWindow();
    WriteLast(LastFile(LoginKey(), Room(kRoomId, m_meeting.GetIP(), 9000), m_meeting.GetPort(), {0}));
    m_dlg->RejoinLastMeeting();
    ASSERT_TRUE(WaitHandledState(2));
    m_meeting.CloseSession(0);
    ASSERT_TRUE(WaitHandledState(0));
    const auto lost = FakeMeetingServer::Clock::now();
    // The step runs every second: the join comes 6 to 7 s after the loss, plus generous slack
    // for a loaded machine.
    ASSERT_TRUE(PumpUntil([&] { return m_meeting.WaitForLogin(1, 0); }, 6000 + 1000 + kWaitMs));
    const auto waited =
        std::chrono::duration_cast<std::chrono::milliseconds>(m_meeting.GetPrefixTime(1) - lost).count();
    EXPECT_GE(waited, 5900);
    // One join: the new link is logged in, so the step does not join again.
    ASSERT_TRUE(WaitHandledState(2));
    PumpFor(2500);
    EXPECT_FALSE(m_meeting.WaitForLogin(2, 0));
}

}  // namespace
