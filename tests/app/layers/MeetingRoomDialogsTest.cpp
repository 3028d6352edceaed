// Votes and roll-calls between real members of the fake meeting server's room mode: the main
// window is one member, the others are further sessions of the room driven by hand-written
// frames at their offsets (two main windows do not share one process).
#include "app/layers/MeetingLayerFixture.h"
#include "app/layers/MeetingVoteFrames.h"
#include "cms/CMeetingCommands.h"
#include "libs/uxora/Language.h"
#include "peers/RawMeetingMember.h"
#include "platform/CodePage.h"
#include "platform/window/Controls.h"
#include "platform/window/ListControls.h"
#include "ui/dialogs/CDialogMeetingRegisterManager.h"
#include "ui/dialogs/CDialogMeetingVoteRecv.h"
#include "ui/dialogs/CDialogMeetingVoteSend.h"

using namespace meetingtest;

namespace {

using RawMember = RawMeetingMember;

constexpr uint32_t kFirstMember = 501;  // the main window's member id: it logs in first

class MeetingRoomDialogs : public MeetingLayer {
protected:
    void SetUp() override {
        MeetingLayer::SetUp();
        m_meeting.SetRoomMode(true, kFirstMember);
    }
    // The window in the room with that own role.
    void Enter(uint8_t role) {
        tag_MEETING_LAYER_TIMING timing;
        timing.wallSeconds = [this] { return m_now ? m_now : static_cast<uint64_t>(time(nullptr)); };
        OpenMeetingWindow(timing);
        ASSERT_TRUE(EnterRoomBy(role));
        ASSERT_TRUE(m_meeting.WaitForLogin(0, kWaitMs));
        ASSERT_EQ(m_meeting.GetMemberId(0), kFirstMember);
    }
    // A further member with that role, once the window knows it.
    RawMember& Join(uint8_t role) {
        m_members.push_back(std::make_unique<RawMember>([] { PumpFor(5); }, kWaitMs));
        RawMember& m = *m_members.back();
        EXPECT_TRUE(m.Join(m_meeting.GetPort(), 9000 + static_cast<uint32_t>(m_members.size()), role));
        EXPECT_TRUE(PumpUntil([&] { return m_dlg->FindMember(m.memberId) != nullptr; }, kWaitMs));
        return m;
    }
    // The window starts a vote with that topic; the start as the room stamped it.
    uint32_t StartVote(const std::string& topic) {
        m_dlg->ShowVoteSendDialog();
        CDialogMeetingVoteSend* send = m_dlg->GetVoteSendDialog();
        EXPECT_NE(send, nullptr);
        if (!send) {
            return 0;
        }
        send->GetDlgItem(IDC_VOTE_SEND_TOPIC)->SetWindowText(topic.c_str());
        send->OnButton();
        EXPECT_TRUE(PumpUntil([&] { return send->GetVoteId() != 0; }, kWaitMs));
        return send->GetVoteId();
    }

    uint64_t m_now = 0;
    std::vector<std::unique_ptr<RawMember>> m_members;
};

TEST_F(MeetingRoomDialogs, TopicsArriveCutToWholeCharacters) {
    ASSERT_NO_FATAL_FAILURE(Enter(4));
    RawMember& b = Join(5);
    std::string chinese;
    for (int i = 0; i < 200; ++i) {
        chinese += "议";
    }
    const struct {
        const char* name;
        std::string typed;  // as the box holds it
        std::string whole;  // the UTF-8 the members should see a prefix of
        size_t maxBytes;
    } rows[] = {
        {"300 letters: the first 249", std::string(300, 'x'), std::string(300, 'x'), 249},
        {"long Chinese: whole characters, at most 250 bytes", Utf8ToAnsiString(chinese), chinese, 250},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const uint32_t start = StartVote(row.typed);
        PeerFrame f;
        ASSERT_TRUE(b.WaitFrame(CMS_MSG_VOTE, 1, &f));
        ASSERT_GE(f.payload.size(), 19u);
        EXPECT_EQ(f.peer, kFirstMember);
        EXPECT_EQ(GetU32LE(f.payload.data() + 2), start);
        const std::string got(f.payload.begin() + 19, f.payload.end());
        EXPECT_EQ(got.size(), f.payload[18]);
        EXPECT_LE(got.size(), row.maxBytes);
        EXPECT_GE(got.size(), row.maxBytes - 3);
        EXPECT_EQ(got, row.whole.substr(0, got.size()));
        // Over, the send dialog closes and the next row starts afresh.
        CDialogMeetingVoteSend* send = m_dlg->GetVoteSendDialog();
        send->StopVote();
        send->OnCancel();
        ASSERT_TRUE(PumpUntil([&] { return m_dlg->GetVoteSendDialog() == nullptr; }, kWaitMs));
    }
}

TEST_F(MeetingRoomDialogs, StartFromAnAttendeeOpensNothingFromAHostItDoes) {
    ASSERT_NO_FATAL_FAILURE(Enter(5));
    RawMember& attendee = Join(5);
    RawMember& host = Join(4);
    ASSERT_TRUE(attendee.Send(CMS_MSG_VOTE, 0, VoteStart(5, 0, "topic")));
    ASSERT_TRUE(attendee.Send(CMS_MSG_REGISTER, 0, RegisterStart(5, 0)));
    PumpFor(500);
    EXPECT_EQ(m_dlg->GetVoteRecvDialog(), nullptr);
    EXPECT_EQ(m_dlg->GetRegisterDialog(), nullptr);
    ASSERT_TRUE(host.Send(CMS_MSG_VOTE, 0, VoteStart(5, 0, "topic")));
    EXPECT_TRUE(PumpUntil([&] { return m_dlg->GetVoteRecvDialog() != nullptr; }, kWaitMs));
}

TEST_F(MeetingRoomDialogs, ThirdMemberJoiningDuringTheVoteGetsTheCurrentCounts) {
    ASSERT_NO_FATAL_FAILURE(Enter(4));
    RawMember& b = Join(5);
    const uint32_t start = StartVote("topic");
    CDialogMeetingVoteSend* send = m_dlg->GetVoteSendDialog();
    ASSERT_TRUE(b.Send(CMS_MSG_VOTE, 0, VoteAnswer(1, start)));
    ASSERT_TRUE(PumpUntil([&] { return send->GetTally().agree == 1; }, kWaitMs));
    RawMember& c = Join(5);
    PeerFrame f;
    ASSERT_TRUE(c.WaitFrame(CMS_MSG_VOTE, 1, &f));
    ASSERT_GE(f.payload.size(), 19u);
    EXPECT_EQ(f.peer, kFirstMember);
    EXPECT_EQ(GetU32LE(f.payload.data() + 2), start);
    EXPECT_EQ(GetU32LE(f.payload.data() + 6), 1u) << "agree";
    EXPECT_EQ(GetU32LE(f.payload.data() + 10), 0u) << "oppose";
    EXPECT_EQ(GetU32LE(f.payload.data() + 14), 0u) << "abstain";
}

TEST_F(MeetingRoomDialogs, EightUsersExpectSevenAndALateSignInIsNotListed) {
    ASSERT_NO_FATAL_FAILURE(Enter(4));
    for (int i = 0; i < 10 && m_dlg->GetMeetingUserCount() < 8; ++i) {
        Join(5);
    }
    CDialogMeetingRegisterManager* manager = StartRollCallOfEight();
    ASSERT_NE(manager, nullptr);
    RawMember& b = *m_members[0];
    PeerFrame f;
    ASSERT_TRUE(b.WaitFrame(CMS_MSG_REGISTER, 1, &f));
    ASSERT_GE(f.payload.size(), 6u);
    const uint32_t start = GetU32LE(f.payload.data() + 2);
    ASSERT_TRUE(PumpUntil([&] { return manager->GetRegisterId() == start; }, kWaitMs));
    ASSERT_TRUE(b.Send(CMS_MSG_REGISTER, 0, RegisterReply(start, "here")));
    ASSERT_TRUE(PumpUntil([&] { return manager->GetAnswerCount() == 1; }, kWaitMs));
    EXPECT_EQ(manager->GetStatusText(), FormatLanguageString("NUVRO", "register_status", "dd", 1, 7));
    // Its thirty minutes run out on a clock held at the start.
    m_now = start;
    for (int tick = 0; tick < 31 * 60 && !manager->IsStopped(); ++tick) {
        manager->Tick();
    }
    ASSERT_TRUE(manager->IsStopped());
    ASSERT_TRUE(b.WaitFrame(CMS_MSG_REGISTER, 0, &f)) << "the stop reaches the members";
    ASSERT_TRUE(m_members[1]->Send(CMS_MSG_REGISTER, 0, RegisterReply(start, "late")));
    PumpFor(500);
    EXPECT_EQ(manager->GetList()->GetItemCount(), 1);
    EXPECT_EQ(manager->GetList()->GetItemText(0, 2), "here");
}

}  // namespace
