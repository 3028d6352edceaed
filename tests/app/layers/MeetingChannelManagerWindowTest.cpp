// The main window's meeting channel manager in a room of the fake meeting server: who may
// open it and how many, the controlled side's answers reaching it through the meeting layer,
// and the ways it goes (its close notice, leaving the room, logout).
#include "app/layers/MeetingLayerFixture.h"
#include "app/NuvroMessages.h"
#include "cms/CMeetingCommands.h"
#include "ui/dialogs/CDialogMeetingChannelManager.h"

using namespace meetingtest;

namespace {

class MeetingChannelManagerWindow : public MeetingLayer {
protected:
    // The 82902 frames the window sent on its latest room session.
    std::vector<PeerFrame> Controls() {
        return m_meeting.GetFrames(m_meeting.GetSessionCount() - 1, CMS_MSG_MEETING_CHANNEL_CONTROL);
    }
    size_t ControlFrames() { return Controls().size(); }
};

TEST_F(MeetingChannelManagerWindow, OnlyAControllerOrHostOpensOneForItsChannel) {
    OpenMeetingWindow();
    const struct {
        uint8_t role;
        bool opens;
    } rows[] = {{3, true}, {4, true}, {5, false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(int(row.role));
        ASSERT_TRUE(EnterRoomBy(row.role));
        const size_t before = ControlFrames();
        m_dlg->ShowMeetingChannelManagerDialog(1);
        EXPECT_EQ(m_dlg->IsMeetingChannelManagerOpen(), row.opens);
        if (row.opens) {
            ASSERT_NE(m_dlg->GetMeetingChannelManager(), nullptr);
            EXPECT_EQ(m_dlg->GetMeetingChannelManager()->m_dwChannelIndex, 1u);
            CDialogMeetingChannelManager* first = m_dlg->GetMeetingChannelManager();
            m_dlg->ShowMeetingChannelManagerDialog(0);
            EXPECT_EQ(m_dlg->GetMeetingChannelManager(), first) << "a second one opened";
            // Its query for channel 1 reached the room.
            ASSERT_TRUE(PumpUntil([&] { return ControlFrames() > before; }, kWaitMs));
            const std::vector<uint8_t> query = Controls().back().payload;
            EXPECT_EQ(query, (std::vector<uint8_t>{1, 1}));
        }
        m_dlg->CloseMeetingChannelManagerDialog();
        PumpFor(20);
        EXPECT_FALSE(m_dlg->IsMeetingChannelManagerOpen());
    }
}

TEST_F(MeetingChannelManagerWindow, TheRoomsAnswersReachTheOpenManager) {
    OpenMeetingWindow();
    ASSERT_TRUE(EnterRoomBy(4));
    m_dlg->ShowMeetingChannelManagerDialog(0);
    ASSERT_TRUE(m_dlg->IsMeetingChannelManagerOpen());
    EXPECT_EQ(m_dlg->GetMeetingChannelManager()->GetGrid().cellCount, 4);
    // A 3 x 3 layout for channel 0, one for channel 1 and the speaker of channel 0.
    ASSERT_TRUE(m_meeting.SendFrame(0, CMS_MSG_MEETING_CHANNEL_CONTROL, 0, {1, 100, 1, 0, 4, 0, 0, 0, 0, 0}));
    ASSERT_TRUE(m_meeting.SendFrame(0, CMS_MSG_MEETING_CHANNEL_CONTROL, 0, {0, 100, 1, 0, 3, 0, 0, 0, 0, 0}));
    ASSERT_TRUE(m_meeting.SendFrame(0, CMS_MSG_MEETING_CHANNEL_CONTROL, 0, {0, 110, 0, 9, 0, 0, 0, 1}));
    ASSERT_TRUE(PumpUntil([&] { return m_dlg->GetMeetingChannelManager()->GetGrid().cellCount == 9; }, kWaitMs));
    const tag_MEETING_AV_CHANNEL* channel = m_dlg->GetAVChannel(0);
    ASSERT_NE(channel, nullptr);
    EXPECT_TRUE(PumpUntil([&] { return channel->SpeakerId == 9; }, kWaitMs));
    EXPECT_EQ(channel->SpeakerChannel, 1);
}

TEST_F(MeetingChannelManagerWindow, GoesWithItsCloseNoticeTheRoomAndLogout) {
    OpenMeetingWindow();
    ASSERT_TRUE(EnterRoomBy(4));
    m_dlg->ShowMeetingChannelManagerDialog(0);
    ASSERT_TRUE(m_dlg->IsMeetingChannelManagerOpen());
    m_dlg->GetMeetingChannelManager()->OnCancel();
    EXPECT_TRUE(PumpUntil([&] { return !m_dlg->IsMeetingChannelManagerOpen(); }, kWaitMs)) << "close notice";

    m_dlg->ShowMeetingChannelManagerDialog(0);
    ASSERT_TRUE(m_dlg->IsMeetingChannelManagerOpen());
    m_dlg->LeaveMeeting();
    EXPECT_TRUE(PumpUntil([&] { return !m_dlg->IsMeetingChannelManagerOpen(); }, kWaitMs)) << "left the room";

    ASSERT_TRUE(EnterRoomBy(4));
    m_dlg->ShowMeetingChannelManagerDialog(1);
    ASSERT_TRUE(m_dlg->IsMeetingChannelManagerOpen());
    m_dlg->Logout();
    EXPECT_FALSE(m_dlg->IsMeetingChannelManagerOpen()) << "logout";
}

}  // namespace
