// Votes in a room of the fake meeting server: the send dialog's countdown and stop, the
// receive dialog's answers and its end, who may start one, and the vote a newcomer receives.
// Countdowns are stepped by direct ticks on a stepped clock.
#include <QtTest/QTest>

#include "app/layers/MeetingLayerFixture.h"
#include "app/layers/MeetingVoteFrames.h"
#include "cms/CMeetingCommands.h"
#include "libs/uxora/Language.h"
#include "peers/MeetingWire.h"
#include "platform/CodePage.h"
#include "platform/window/Controls.h"
#include "platform/window/ListControls.h"
#include "ui/dialogs/CDialogMeetingRegister.h"
#include "ui/dialogs/CDialogMeetingRegisterManager.h"
#include "ui/dialogs/CDialogMeetingVoteRecv.h"
#include "ui/dialogs/CDialogMeetingVoteSend.h"

using namespace meetingtest;

namespace {

// The window's own member id. A start or an answer arriving with this peer is the window's own
// frame coming back from the room.
constexpr DWORD kOwn = 11;
constexpr DWORD kHost = 12;      // a host of the room
constexpr DWORD kAttendee = 13;  // an attendee
// Not put in the room by Enter; it joins only while a vote is already running.
constexpr DWORD kNewcomer = 14;
// Serves both as the room's start stamp and as the id of the vote or roll-call. The stepped clock
// begins at the same value, so a span counted from it is still whole.
constexpr uint32_t kStart = 1700000000;

// The first argument is offset from the member id, 5012 for member 12, so that a mix-up of the two
// numbers would show. The roles used here are 3 for a controller, 4 for a host and 5 for an
// attendee.
std::vector<uint8_t> Member(uint32_t memberId, uint8_t role) {
    return meetingwire::Member(5000 + memberId, memberId, 2, role, 0, 0, 1200);
}

// Plays the room by hand: the server forwards nothing by itself, so each test sends the echo, the
// answers and the joins that the window should react to. Enter must come first, because it opens
// the window and sets the session that the other helpers use.
class MeetingVotes : public MeetingLayer {
protected:
    // In the room with that own role, with a host and an attendee present.
    void Enter(uint8_t role) {
        tag_MEETING_LAYER_TIMING timing;
        // The clock is read through the fixture on each call, so a test moves the time simply by
        // assigning m_now.
        timing.wallSeconds = [this] { return m_now; };
        OpenMeetingWindow(timing);
        ASSERT_TRUE(EnterRoomBy(role));
        m_session = m_meeting.GetSessionCount() - 1;
        // The joins below are sent only after the login has reached the server, as they belong to
        // a link that is in the room.
        ASSERT_TRUE(m_meeting.WaitForLogin(m_session, kWaitMs));
        for (auto [id, r] : {std::pair<DWORD, uint8_t>{kHost, 4}, {kAttendee, 5}}) {
            ASSERT_TRUE(m_meeting.SendFrame(m_session, CMS_MSG_MEMBER_JOIN, 0, Member(id, r)));
        }
        // The attendee is sent last, so finding it means that the host is known as well.
        ASSERT_TRUE(PumpUntil([&] { return m_dlg->FindMember(kAttendee) != nullptr; }, kWaitMs));
    }
    // A failed assertion here ends only this helper; the test goes on and then fails at its next
    // wait.
    void Send(uint32_t cmd, uint32_t peer, const std::vector<uint8_t>& payload) {
        ASSERT_TRUE(m_meeting.SendFrame(m_session, cmd, peer, payload));
    }
    // Picks the window's frames by their first payload byte: 0 is a stop, 1 a start, 2 an answer.
    // Roll-call frames keep the op in the same place, so passing CMS_MSG_REGISTER as cmd filters
    // those too. Empty payloads are skipped before that byte is read.
    std::vector<FakeMeetingServer::Frame> VoteFrames(uint8_t op, uint32_t cmd = CMS_MSG_VOTE) {
        std::vector<FakeMeetingServer::Frame> out;
        for (const auto& f : m_meeting.GetFrames(m_session, cmd)) {
            if (!f.payload.empty() && f.payload[0] == op) {
                out.push_back(f);
            }
        }
        return out;
    }
    // The host's start, as the room forwards it.
    CDialogMeetingVoteRecv* ReceiveVote(int8_t minutes, uint32_t start, DWORD from = kHost) {
        // The three counts differ, so a dialog that mixed up agree, oppose and abstain would be
        // noticed.
        Send(CMS_MSG_VOTE, from, VoteStart(minutes, start, "topic", 1, 2, 3));
        // A start from anyone but the host is expected to open nothing, so it gets a short 300 ms
        // instead of the full wait. An earlier dialog must be gone before the call, otherwise the
        // condition holds at once and the old dialog is returned.
        PumpUntil([&] { return m_dlg->GetVoteRecvDialog() != nullptr; }, from == kHost ? kWaitMs : 300);
        return m_dlg->GetVoteRecvDialog();
    }
    // Uses the same formatter and language text as the dialogs, so it checks the number of seconds
    // left; the layout itself is checked against a literal in the first test.
    std::string Title(const char* key, int left) { return CountdownTitle(GetLanguageString("NUVRO", key), left); }

    uint64_t m_now = kStart;
    size_t m_session = 0;
};

TEST_F(MeetingVotes, FiveMinuteVoteCountsDownAndSendsOneStopAtTick310) {
    ASSERT_NO_FATAL_FAILURE(Enter(4));
    m_dlg->ShowVoteSendDialog();
    CDialogMeetingVoteSend* send = m_dlg->GetVoteSendDialog();
    ASSERT_NE(send, nullptr);
    send->GetDlgItem(IDC_VOTE_SEND_TOPIC)->SetWindowText(std::string(300, 'x').c_str());
    send->OnButton();
    FakeMeetingServer::Frame f;
    ASSERT_TRUE(m_meeting.WaitForFrame(m_session, CMS_MSG_VOTE, kWaitMs, &f));
    ASSERT_GE(f.payload.size(), 19u);
    // The duration box was not touched, so 5 minutes is the preset.
    EXPECT_EQ(f.payload[1], 5) << "minutes";
    EXPECT_EQ(f.payload[18], 249);
    EXPECT_EQ(std::string(f.payload.begin() + 19, f.payload.end()), std::string(249, 'x'));
    // The room's echo to the starter gives the vote its id.
    Send(CMS_MSG_VOTE, kOwn, VoteStart(5, kStart, ""));
    // The vote has no id until this echo is handled, and the stop checked at the end has to carry
    // it.
    ASSERT_TRUE(PumpUntil([&] { return send->GetVoteId() == kStart; }, kWaitMs));

    send->Tick();
    // The sender runs ten seconds longer than the vote: 5 * 60 + 10 = 310 ticks, so 309 seconds
    // are left after the first.
    EXPECT_EQ(send->m_strTitle, Title("vote_title", 309));
    // 309 seconds are 5 minutes and 9 seconds; the last 7 characters are compared with fixed text.
    EXPECT_EQ(send->m_strTitle.substr(send->m_strTitle.size() - 7), "<05:09>");
    // Closing while it runs does nothing.
    send->OnCancel();
    PumpFor(100);
    ASSERT_EQ(m_dlg->GetVoteSendDialog(), send);
    // Ticks 2 to 309. Together with the one above that makes 309, one short of the end, so the
    // vote must still be running.
    for (int tick = 2; tick < 310; ++tick) {
        send->Tick();
    }
    EXPECT_FALSE(send->IsStopped());
    send->Tick();
    EXPECT_TRUE(send->IsStopped());
    // More ticks after the end must not send a second stop.
    for (int tick = 0; tick < 20; ++tick) {
        send->Tick();
    }
    PumpFor(200);
    const auto stops = VoteFrames(0);
    ASSERT_EQ(stops.size(), 1u);
    // A stop is the op byte followed by the 4-byte start, hence the id at offset 1.
    ASSERT_EQ(stops[0].payload.size(), 5u);
    EXPECT_EQ(GetU32LE(stops[0].payload.data() + 1), kStart);
    // Stopped, it closes.
    send->OnCancel();
    EXPECT_TRUE(PumpUntil([&] { return m_dlg->GetVoteSendDialog() == nullptr; }, kWaitMs));
    PumpFor(100);
    EXPECT_EQ(VoteFrames(0).size(), 1u) << "destroying a stopped vote sends nothing more";
}

TEST_F(MeetingVotes, LongChineseTopicTravelsAsWholeUtf8OfAtMost250Bytes) {
    ASSERT_NO_FATAL_FAILURE(Enter(3));
    m_dlg->ShowVoteSendDialog();
    CDialogMeetingVoteSend* send = m_dlg->GetVoteSendDialog();
    ASSERT_NE(send, nullptr);
    // 200 characters of 3 bytes each make 600 bytes, well over the limit. As 250 is not a multiple
    // of 3, the longest whole prefix is 83 characters, or 249 bytes.
    std::string topic;
    for (int i = 0; i < 200; ++i) {
        topic += "议";
    }
    // The text box holds the ANSI code page while the frame carries UTF-8, so the cut has to
    // respect characters after the conversion.
    send->GetDlgItem(IDC_VOTE_SEND_TOPIC)->SetWindowText(Utf8ToAnsiString(topic).c_str());
    send->OnButton();
    FakeMeetingServer::Frame f;
    ASSERT_TRUE(m_meeting.WaitForFrame(m_session, CMS_MSG_VOTE, kWaitMs, &f));
    ASSERT_GE(f.payload.size(), 19u);
    const std::string sent(f.payload.begin() + 19, f.payload.end());
    EXPECT_EQ(sent.size(), f.payload[18]);
    EXPECT_LE(sent.size(), 250u);
    EXPECT_EQ(sent, topic.substr(0, sent.size())) << "whole characters only";
    // Being a prefix is not enough: 250 bytes would match too, yet end inside a character. A
    // length divisible by 3 rules that out.
    EXPECT_EQ(sent.size() % 3, 0u);
}

TEST_F(MeetingVotes, OnlyAControllerOrHostOfTheRoomOpensAVote) {
    ASSERT_NO_FATAL_FAILURE(Enter(5));
    // The refused starts come before the accepted one, because an open dialog would make the null
    // checks meaningless.
    EXPECT_EQ(ReceiveVote(5, kStart, kAttendee), nullptr) << "an attendee's start";
    // No member 77 has joined, so the sender has no role to look up.
    EXPECT_EQ(ReceiveVote(5, kStart, 77), nullptr) << "a stranger's start";
    CDialogMeetingVoteRecv* recv = ReceiveVote(5, kStart);
    ASSERT_NE(recv, nullptr);
    EXPECT_EQ(recv->GetVoteId(), kStart);
    EXPECT_EQ(recv->GetTally().agree, 1);
    EXPECT_EQ(recv->GetTally().oppose, 2);
    EXPECT_EQ(recv->GetTally().abstain, 3);
}

TEST_F(MeetingVotes, ReceivedVoteRunsItsTimeAndIsClosableOnlyWhenOver) {
    ASSERT_NO_FATAL_FAILURE(Enter(5));
    // The time left is start + minutes * 60 - now. 100 s into five minutes leaves 200. At 1000 s
    // the result would be -700, and the dialog takes the whole 300 instead. The receiver does not
    // add the sender's ten extra seconds.
    const struct {
        const char* name;
        int8_t minutes;
        uint64_t now;
        int32_t seconds;
    } rows[] = {
        {"at its start", 5, kStart, 300},
        {"half way", 5, kStart + 100, 200},
        {"end already passed: the whole span", 5, kStart + 1000, 300},
        {"no time: over at once", 0, kStart, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Set before the start is sent, so that the dialog already sees this row's time when it
        // opens.
        m_now = row.now;
        CDialogMeetingVoteRecv* recv = ReceiveVote(row.minutes, kStart);
        ASSERT_NE(recv, nullptr);
        EXPECT_EQ(recv->GetSecondsToRun(), row.seconds);
        if (row.seconds > 0) {
            EXPECT_FALSE(recv->IsVoteOver());
            recv->OnCancel();
            PumpFor(100);
            ASSERT_EQ(m_dlg->GetVoteRecvDialog(), recv) << "closing a running vote does nothing";
            recv->Tick();
            EXPECT_EQ(recv->m_strTitle, Title("vote_title", row.seconds - 1));
            // One tick was made above, so starting at 1 brings the total to exactly row.seconds.
            for (int i = 1; i < row.seconds; ++i) {
                recv->Tick();
            }
        }
        EXPECT_TRUE(recv->IsVoteOver());
        EXPECT_FALSE(recv->GetDlgItem(IDC_VOTE_RECV_AGREE)->IsWindowEnabled());
        recv->OnCancel();
        // The dialog must really be gone before the next row, or ReceiveVote would hand back this
        // one.
        EXPECT_TRUE(PumpUntil([&] { return m_dlg->GetVoteRecvDialog() == nullptr; }, kWaitMs));
    }
}

TEST_F(MeetingVotes, KeyAnswersOnceAndTheOwnAnswerIsNotCountedAgain) {
    ASSERT_NO_FATAL_FAILURE(Enter(5));
    CDialogMeetingVoteRecv* recv = ReceiveVote(5, kStart);
    ASSERT_NE(recv, nullptr);
    m_dlg->GetHotkeySink().OnVoteHotkey('A');
    FakeMeetingServer::Frame f;
    ASSERT_TRUE(m_meeting.WaitForFrame(m_session, CMS_MSG_VOTE, kWaitMs, &f));
    ASSERT_EQ(f.payload.size(), 10u);
    EXPECT_EQ(f.payload[0], 2);
    EXPECT_EQ(f.payload[1], 1) << "agree";
    EXPECT_EQ(GetU32LE(f.payload.data() + 2), kStart);
    // The start came with 1 agree, and the window adds its own answer at once without waiting for
    // the room: 1 + 1 = 2.
    EXPECT_EQ(recv->GetTally().agree, 2);
    // After the first answer neither the keys nor a press on the dialog's own control may send or
    // count another.
    for (UINT key : {'A', 'B', 'D'}) {
        m_dlg->GetHotkeySink().OnVoteHotkey(key);
    }
    recv->PressControl(1);
    // An answer reported back with the own member is not counted; another member's is.
    Send(CMS_MSG_VOTE, kOwn, VoteAnswer(1, kStart));
    // Sent after the own answer on the same link, so once this one is counted the own one has been
    // handled as well. Answer 0 counts as oppose: 2 + 1 = 3.
    Send(CMS_MSG_VOTE, kAttendee, VoteAnswer(0, kStart));
    ASSERT_TRUE(PumpUntil([&] { return recv->GetTally().oppose == 3; }, kWaitMs));
    EXPECT_EQ(recv->GetTally().agree, 2);
    EXPECT_EQ(VoteFrames(2).size(), 1u) << "one answer only";
}

TEST_F(MeetingVotes, NewcomerDuringTheVoteGetsItWithTheCurrentCounts) {
    // Role 3 shows that a controller can run a vote just as a host can.
    ASSERT_NO_FATAL_FAILURE(Enter(3));
    m_dlg->ShowVoteSendDialog();
    CDialogMeetingVoteSend* send = m_dlg->GetVoteSendDialog();
    ASSERT_NE(send, nullptr);
    send->OnButton();
    Send(CMS_MSG_VOTE, kOwn, VoteStart(5, kStart, ""));
    ASSERT_TRUE(PumpUntil([&] { return send->GetVoteId() == kStart; }, kWaitMs));
    Send(CMS_MSG_VOTE, kHost, VoteAnswer(1, kStart));
    // An answer that is neither 1 nor 0 counts as an abstention, here 7. It is sent last, so
    // waiting for it covers the host's answer too.
    Send(CMS_MSG_VOTE, kAttendee, VoteAnswer(7, kStart));
    ASSERT_TRUE(PumpUntil([&] { return send->GetTally().abstain == 1; }, kWaitMs));
    Send(CMS_MSG_MEMBER_JOIN, 0, Member(kNewcomer, 5));
    ASSERT_TRUE(PumpUntil(
        [&] {
            // The window's first start is an op 1 frame as well, so only the peer tells the copy
            // meant for the newcomer from it.
            for (const auto& fr : VoteFrames(1)) {
                if (fr.peer == kNewcomer) {
                    return true;
                }
            }
            return false;
        },
        kWaitMs));
    for (const auto& fr : VoteFrames(1)) {
        if (fr.peer != kNewcomer) {
            continue;
        }
        ASSERT_GE(fr.payload.size(), 19u);
        EXPECT_EQ(GetU32LE(fr.payload.data() + 2), kStart);
        // One agree from the host, no oppose and one abstain from the attendee: the counts at the
        // time of joining, not the zeros the vote began with.
        EXPECT_EQ(GetU32LE(fr.payload.data() + 6), 1u);
        EXPECT_EQ(GetU32LE(fr.payload.data() + 10), 0u);
        EXPECT_EQ(GetU32LE(fr.payload.data() + 14), 1u);
    }
}

// ---- roll-calls ----------------------------------------------------------------------------

TEST_F(MeetingVotes, ThirtyMinuteRollCallListsSignInsUntilItStopsOnceAtTick1810) {
    ASSERT_NO_FATAL_FAILURE(Enter(4));
    // Eight users in the room: seven to expect.
    for (DWORD id = 20; m_dlg->GetMeetingUserCount() < 8 && id < 30; ++id) {
        Send(CMS_MSG_MEMBER_JOIN, 0, Member(id, 5));
        // Each join is awaited before the loop reads the user count again, so the room does not
        // grow past eight.
        ASSERT_TRUE(PumpUntil([&] { return m_dlg->FindMember(id) != nullptr; }, kWaitMs));
    }
    CDialogMeetingRegisterManager* manager = StartRollCallOfEight();
    ASSERT_NE(manager, nullptr);
    FakeMeetingServer::Frame f;
    ASSERT_TRUE(m_meeting.WaitForFrame(m_session, CMS_MSG_REGISTER, kWaitMs, &f));
    ASSERT_EQ(f.payload.size(), 6u);
    // Thirty minutes give 30 * 60 + 10 = 1810 ticks, with the same ten extra seconds as a vote.
    EXPECT_EQ(f.payload[1], 30) << "minutes";
    Send(CMS_MSG_REGISTER, kOwn, RegisterStart(30, kStart));
    // The id must be known before the sign-in below, which names the roll-call by its start.
    ASSERT_TRUE(PumpUntil([&] { return manager->GetRegisterId() == kStart; }, kWaitMs));

    Send(CMS_MSG_REGISTER, kAttendee, RegisterReply(kStart, "here"));
    ASSERT_TRUE(PumpUntil([&] { return manager->GetAnswerCount() == 1; }, kWaitMs));
    ASSERT_EQ(manager->GetList()->GetItemCount(), 1);
    EXPECT_EQ(manager->GetList()->GetItemText(0, 2), "here");
    // One of seven has signed: the eight users less the window itself.
    EXPECT_EQ(manager->GetStatusText(), FormatLanguageString("NUVRO", "register_status", "dd", 1, 7));

    manager->Tick();
    EXPECT_EQ(manager->m_strTitle, Title("register_title", 1809));
    manager->OnCancel();
    PumpFor(100);
    ASSERT_EQ(m_dlg->GetRegisterManagerDialog(), manager) << "closing a running roll-call does nothing";
    // Ticks 2 to 1809, so the roll-call is one tick short of its end afterwards.
    for (int tick = 2; tick < 1810; ++tick) {
        manager->Tick();
    }
    EXPECT_FALSE(manager->IsStopped());
    manager->Tick();
    EXPECT_TRUE(manager->IsStopped());
    // One tick past the end, to show below that the stop is not sent twice.
    manager->Tick();
    // A sign-in after the stop is not listed.
    Send(CMS_MSG_REGISTER, kHost, RegisterReply(kStart, "late"));
    PumpFor(300);
    EXPECT_EQ(manager->GetList()->GetItemCount(), 1);
    const auto stops = VoteFrames(0, CMS_MSG_REGISTER);
    ASSERT_EQ(stops.size(), 1u);
    EXPECT_EQ(GetU32LE(stops[0].payload.data() + 1), kStart);
}

TEST_F(MeetingVotes, SignatureIsSentCutAndASpanOfZeroIsOverAtOnce) {
    ASSERT_NO_FATAL_FAILURE(Enter(5));
    Send(CMS_MSG_REGISTER, kAttendee, RegisterStart(5, kStart));
    PumpFor(300);
    EXPECT_EQ(m_dlg->GetRegisterDialog(), nullptr) << "an attendee's start opens nothing";

    // A host's start of zero minutes does open the dialog, but already over, so it can no longer
    // be signed.
    Send(CMS_MSG_REGISTER, kHost, RegisterStart(0, kStart));
    ASSERT_TRUE(PumpUntil([&] { return m_dlg->GetRegisterDialog() != nullptr; }, kWaitMs));
    EXPECT_TRUE(m_dlg->GetRegisterDialog()->IsOver());
    m_dlg->GetHotkeySink().OnRegisterHotkey();
    PumpFor(200);
    EXPECT_TRUE(VoteFrames(2, CMS_MSG_REGISTER).empty()) << "R does nothing once it is over";

    Send(CMS_MSG_REGISTER, kHost, RegisterStart(30, kStart + 1));
    // The finished dialog may still be there, so waiting for any dialog would not do; the new one
    // is recognised by its id.
    ASSERT_TRUE(PumpUntil(
        [&] { return m_dlg->GetRegisterDialog() != nullptr && m_dlg->GetRegisterDialog()->GetRegisterId() == kStart + 1; },
        kWaitMs));
    CDialogMeetingRegister* dialog = m_dlg->GetRegisterDialog();
    // The clock stands at kStart, one second before this start. Plain subtraction would give 1801,
    // but the result is held to the span of 1800.
    EXPECT_EQ(dialog->GetSecondsToRun(), 30 * 60) << "a clock behind the start counts the whole span";
    dialog->Tick();
    EXPECT_EQ(dialog->m_strTitle, Title("register_title", 30 * 60 - 1));
    dialog->GetDlgItem(IDC_REGISTER_TEXT)->SetWindowText(std::string(300, 's').c_str());
    m_dlg->GetHotkeySink().OnRegisterHotkey();
    FakeMeetingServer::Frame f;
    ASSERT_TRUE(m_meeting.WaitForFrame(m_session, CMS_MSG_REGISTER, kWaitMs, &f));
    // The text starts at byte 10, after the op, the start at 1, the answer time at 5 and the
    // length at 9.
    ASSERT_GE(f.payload.size(), 10u);
    EXPECT_EQ(f.payload[0], 2);
    EXPECT_EQ(GetU32LE(f.payload.data() + 1), kStart + 1);
    // 300 letters are cut to 249, the same limit as for a vote's topic.
    EXPECT_EQ(std::string(f.payload.begin() + 10, f.payload.end()), std::string(249, 's'));
    EXPECT_TRUE(PumpUntil([&] { return m_dlg->GetRegisterDialog() == nullptr; }, kWaitMs)) << "signing closes it";
}

}  // namespace
