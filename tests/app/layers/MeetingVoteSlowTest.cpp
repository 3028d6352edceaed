// A one-minute vote on the real clock and the dialog's own one-second timer: it ends 70 s
// after its start (the minute plus 10 seconds).

#include "app/layers/MeetingLayerFixture.h"
#include "cms/CMeetingCommands.h"
#include "platform/window/ListControls.h"
#include "ui/dialogs/CDialogMeetingVoteSend.h"

using namespace meetingtest;

namespace {

TEST_F(MeetingLayer, OneMinuteVoteEndsOnItsOwnTimerAfterSeventySeconds) {
    OpenMeetingWindow();
    ASSERT_TRUE(EnterRoomBy(4));
    ASSERT_TRUE(m_meeting.WaitForLogin(0, kWaitMs));
    m_dlg->ShowVoteSendDialog();
    CDialogMeetingVoteSend* send = m_dlg->GetVoteSendDialog();
    ASSERT_NE(send, nullptr);
    auto* duration = dynamic_cast<CComboBox*>(send->GetDlgItem(IDC_VOTE_SEND_DURATION));
    ASSERT_NE(duration, nullptr);
    duration->SetCurSel(duration->FindItemData(1));
    send->OnButton();
    // The room's echo to the starter: op 1, 1 minute, start 1000.
    std::vector<uint8_t> echo(19, 0);
    echo[0] = 1;
    echo[1] = 1;
    PutU32LE(echo.data() + 2, 1000);
    ASSERT_TRUE(m_meeting.SendFrame(0, CMS_MSG_VOTE, 11, echo));
    ASSERT_TRUE(PumpUntil([&] { return send->GetVoteId() == 1000; }, kWaitMs));
    const auto started = FakeMeetingServer::Clock::now();
    // 70 ticks of one second, with generous slack for a loaded machine.
    ASSERT_TRUE(PumpUntil([&] { return send->IsStopped(); }, 70000 + kWaitMs));
    const auto waited =
        std::chrono::duration_cast<std::chrono::milliseconds>(FakeMeetingServer::Clock::now() - started).count();
    // Not a tick early. (The one stop it sends is checked with direct ticks: the fakes stay
    // silent, and the links give up after a minute of that.)
    EXPECT_GE(waited, 68000);
}

}  // namespace
