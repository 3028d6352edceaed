// The meeting layer over a logged-in meeting link: the role gate of every request, the
// payloads the requests send, replacing the link on a second join, the meeting channels made
// on the fake channel manager, and the attendee rotation against a fake free-window source.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <cstring>
#include <functional>

#include "cms/CMeetingCommands.h"
#include "cms/MeetingTestSession.h"
#include "support/RecordingAVManager.h"
#include "peers/FakeCmsServer.h"
#include "peers/MeetingWire.h"
#include "platform/ByteOrder.h"
#include "platform/IniFile.h"
#include "platform/PathResolver.h"

namespace {
// The member number the scripted login answer gives this client. Requests also accept 0 for the
// own member, so the tests compare with this value to see that 0 was replaced before sending.
constexpr DWORD kOwnMember = 1;
// A command number that no row of Requests() uses, so a frame carrying it can only be the end mark
// that SentUpToMarker() sends.
constexpr uint32_t kMarker = 99999;

// Members are destroyed in reverse order, so the session goes first, while the server it talks to
// and the recording AV manager still exist. Keep the session last when adding members.
class MeetingLayerTest : public ::testing::Test {
protected:
    // Brings the session into the room as the given role. The identity is set before Init() and
    // the login script before the join, because the login uses both. The last identity argument
    // grants two channels. A failed ASSERT here only leaves this helper, not the calling test, so
    // later failures in that test may stem from the setup.
    void StartIn(BYTE role, const DWORD keys[8] = nullptr) {
        const DWORD none[8] = {};
        session.SetIdentity(500, 0, 0, keys ? keys : none, 2);
        ASSERT_TRUE(session.Init());
        ASSERT_TRUE(server.Start("127.0.0.1"));
        FakeMeetingServer::LoginScript script;
        script.memberId = kOwnMember;
        server.SetLoginScript(script);
        ASSERT_TRUE(session.JoinServer(server, role));
        ASSERT_TRUE(session.WaitInRoom());
    }
    // Every frame the link sent before the marker, keep-alives left out.
    std::vector<FakeMeetingServer::Frame> SentUpToMarker(size_t s = 0) {
        // The marker goes over the same link after the requests, and TCP keeps the order, so once
        // the server has it, every earlier request has arrived too. This also proves that a
        // request was not sent, without waiting for a timeout.
        session.SendMeetingPacket(0, kMarker, nullptr, 0);
        // The server keeps the frames of earlier calls, so the marker's mere presence is not
        // enough from the second call on. The count says which marker ends this call. It runs for
        // the whole fixture, so the calls of one test must all look at the same server session.
        const size_t want = ++m_markers;
        EXPECT_TRUE(server.WaitForFrame(s, kMarker, 3000));
        const bool all = session.PumpUntilMeeting([&] { return server.GetFrames(s, kMarker).size() >= want; }, 3000);
        EXPECT_TRUE(all);
        std::vector<FakeMeetingServer::Frame> out;
        size_t markers = 0;
        // With frames A, marker, B, marker and want = 2, A is collected, the first marker empties
        // the list, B is collected and the second marker ends the loop, which leaves only B.
        for (auto& f : server.GetFrames(s)) {
            if (f.cmd == kMarker) {
                if (++markers == want) {
                    break;
                }
                out.clear();  // frames before an earlier marker
            } else if (f.cmd != 1) {
                out.push_back(f);
            }
        }
        return out;
    }

    size_t m_markers = 0;
    RecordingAVManagerScope avScope;  // outlives the session
    FakeMeetingServer server;
    MeetingTestSession session;
};

// One row of the role gate table. managerOnly says whether the request is dropped for roles other
// than 3 and 4; the other rows need only a link.
struct Request {
    const char* name;
    uint32_t cmd;
    bool managerOnly;
    std::function<void(MeetingTestSession&)> call;
};

// Both the gate test and the test without a link run this table, so a new request gets both checks
// from one row. Each row needs its own command number, because the gate test tells the requests
// apart by that alone.
const std::vector<Request>& Requests() {
    // Static storage lets the lambda below use the layout without capturing it and keeps its
    // address valid for the whole run. The leading 7 is the value the gate test reads back as
    // Layout.Type.
    static const tag_VIDEO_WINDOWS_LAYOUT layout = {7, 3, 1, 2, 0};
    static const std::vector<Request> requests = {
        {"attendees speak", 83011, true, [](auto& s) { s.SetAttendeesSpeak(1); }},
        {"hosts speak", 83010, true, [](auto& s) { s.SetHostsSpeak(1); }},
        {"max speakers", 83009, true, [](auto& s) { s.SetMaxSpeakers(3); }},
        {"full screen", 83017, true, [](auto& s) { s.SetFullScreen(1); }},
        {"layout", 83008, true, [](auto& s) { s.SendMeetingLayout(&layout); }},
        {"open source", 83013, true, [](auto& s) { s.OpenSource(0, 0, 1, 0, 2, 1); }},
        {"close source", 83014, true, [](auto& s) { s.CloseSource(0, 1, 1, 0); }},
        {"move source", 83015, true, [](auto& s) { s.MoveSource(2, 0, 0, 0, 3); }},
        {"focus source", 83016, true, [](auto& s) { s.FocusSource(2, 0, 0, 1); }},
        {"clear sources", 83018, true, [](auto& s) { s.ClearSources(); }},
        {"member speak", 83012, true, [](auto& s) { s.SetMemberSpeak(1, 0, 1); }},
        {"permission", 83022, true, [](auto& s) { s.SetMemberPermission(0, 3, 1); }},
        {"settings query", 83019, true, [](auto& s) { s.QueryRemoteSettings(9, 0, 1); }},
        {"settings set", 83021, true, [](auto& s) { s.SetRemoteSettings(9, "abc", 3); }},
        {"settings answer", 83020, false, [](auto& s) { s.SendRemoteSettings(9, "abc", 3); }},
        {"kick", 83023, false, [](auto& s) { s.KickMember(9); }},
        {"whiteboard state", 83024, false, [](auto& s) { s.SetWhiteboardState(1, 2); }},
        {"whiteboard data", 83025, false, [](auto& s) { s.SendWhiteboardData("w", 1); }},
        {"remote record", 83029, false, [](auto& s) { s.SetRemoteRecord(true); }},
        {"roll-call", 83026, false, [](auto& s) { s.StartRegister(0, 2, 0); }},
        {"vote", 83027, false, [](auto& s) { s.StartVote(0, 1, "t", 0, 0, 0, 0); }},
        {"channel control", 82902, false, [](auto& s) { s.SendMeetingChannelControl(0, 1, nullptr, 0); }},
        {"endpoint list", 82903, false, [](auto& s) { s.RefreshH323Endpoints(); }},
    };
    return requests;
}

// Runs the same table once per role; the parameter is the role number given to the login.
class MeetingGateTest : public MeetingLayerTest, public ::testing::WithParamInterface<int> {};

TEST_P(MeetingGateTest, ManagerRequestsNeedAControllerOrHost) {
    const BYTE role = static_cast<BYTE>(GetParam());
    StartIn(role);
    // Roles 3 and 4 pass the gate for every row. Roles 5 and 6 pass only where managerOnly is
    // false.
    const bool manager = role == 3 || role == 4;
    // All requests go out before one marker, so a single drain collects them and each row is then
    // looked up by command.
    for (const Request& r : Requests()) {
        r.call(session);
    }
    const auto sent = SentUpToMarker();
    for (const Request& r : Requests()) {
        const bool wasSent = std::any_of(sent.begin(), sent.end(), [&](const auto& f) { return f.cmd == r.cmd; });
        // For role 5, "kick" is expected because its row is not managerOnly, while "full screen"
        // must be missing. For role 3 both are expected.
        EXPECT_EQ(wasSent, manager || !r.managerOnly) << r.name << " as role " << int(role);
    }
    // A dropped request makes no local change either.
    EXPECT_EQ(session.GetMeetingStateBlock()->FullScreen, manager ? 1 : 0);
    // The 3 comes from the "max speakers" row and the 7 below from the "layout" row. For roles 5
    // and 6 both stay at 0, so the gate has to come before the local write, not just before the
    // send.
    EXPECT_EQ(session.GetMeetingStateBlock()->MaxSpeakers, manager ? 3 : 0);
    EXPECT_EQ(session.GetMeetingLoginReply()->Layout.Type, manager ? 7 : 0);
    // The link-only requests change their state bytes for every role.
    EXPECT_EQ(session.GetMeetingStateBlock()->WhiteboardOpen, 1);
    EXPECT_EQ(session.GetMeetingStateBlock()->RegisterRunning, 1);
    EXPECT_EQ(session.GetMeetingStateBlock()->VoteRunning, 1);
    EXPECT_EQ(session.GetRemoteRecordState(), 1);
}

// Two roles from each side of the gate. The generator names the runs role3 to role6, so a failing
// role shows in the test name.
INSTANTIATE_TEST_SUITE_P(Roles, MeetingGateTest, ::testing::Values(3, 4, 5, 6),
                         [](const auto& info) { return "role" + std::to_string(info.param); });

// StartIn() is not called, so the session is initialised but has no link. Every request has to
// cope with that state on its own.
TEST_F(MeetingLayerTest, RequestsWithoutALinkSendNothingAndChangeOnlyTheRecordFlag) {
    ASSERT_TRUE(session.Init());
    for (const Request& r : Requests()) {
        r.call(session);
    }
    // The state block exists only with a link, so callers have to check this pointer before
    // reading through it.
    EXPECT_EQ(session.GetMeetingStateBlock(), nullptr);
    // The "remote record" row sets this flag in the session even though nothing could be sent.
    EXPECT_EQ(session.GetRemoteRecordState(), 1);
    // The port reported while no login answer has supplied one.
    EXPECT_EQ(session.GetMeetingMCUPort(), 9915);
    EXPECT_EQ(session.GetMeetingUserType(0), 0);
    // Left uninitialised on purpose: when the call returns false, only the return value counts and
    // the struct must not be read.
    tag_VTDU_INFO vtdu;
    EXPECT_FALSE(session.GetMeetingVtduInfo(&vtdu));
    EXPECT_FALSE(session.ShareDeviceToMeeting(5, 1));
}

// The first half sends requests that must be dropped before they reach the link, and the second
// half checks the bytes of those that pass. The role is 4, so the role gate cannot be the reason
// for a drop.
TEST_F(MeetingLayerTest, RequestPayloadsAndTheirLimits) {
    StartIn(4);
    session.OpenSource(4, 33, 5, 0, 0, 1);   // endpoints have channels 0..4 only
    session.MoveSource(4, 33, 5, 0, 0);
    // Neither a vote nor a roll-call is running yet, so there is nothing to stop and no frame goes
    // out.
    session.StopVote(0);
    session.StopRegister(0);
    // A zero second argument to StartRegister or StartVote drops the request, and so does
    // whiteboard data of length zero.
    session.StartRegister(0, 0, 0);
    session.StartVote(0, 0, "t", 0, 0, 0, 0);
    session.SendWhiteboardData("x", 0);
    EXPECT_TRUE(SentUpToMarker().empty());

    session.OpenSource(0, 0, 2, 1, 2, 3);  // 0 stands for the own member
    // Longer than the 250 bytes of title a vote carries, so the cut shows in both the frame size
    // and the length byte.
    const std::string title(300, 'v');
    // The start value needs 40 bits, but the frame has 32 for it: 0x1122334455 goes out as
    // 0x22334455.
    session.StartVote(7, 5, title.c_str(), 0x1122334455ull, 10, 20, 30);
    session.SendVoteAnswer(0xAB, 2);
    session.StartRegister(8, 3, 0);
    session.SendRegisterReply(0xCD, "here");
    session.SetMemberPermission(12, 1, 1);
    session.SetMemberSpeak(kOwnMember, 3, 0);
    const auto sent = SentUpToMarker();
    // The link keeps the call order, so sent[0] to sent[6] match the seven calls above one by one.
    // The ASSERT protects the indexing that follows.
    ASSERT_EQ(sent.size(), 7u);

    // Byte 0 is the first argument, bytes 1 to 4 the member in little-endian order, byte 5 the
    // channel and byte 8 the last argument. The 0 passed as member has become 1 here.
    const auto& open = sent[0].payload;
    ASSERT_EQ(open.size(), 9u);
    EXPECT_EQ(open[0], 0);
    EXPECT_EQ(GetU32LE(open.data() + 1), kOwnMember);
    EXPECT_EQ(open[5], 2);
    EXPECT_EQ(open[8], 3);
    // The request also updates the local record of the own member's channel, so later reads in
    // this session agree with what was sent.
    const tag_MEETING_MEMBER_CHANNEL& ch = session.FindMember(0)->Channels[2];
    EXPECT_EQ(ch.Screen, 1);
    EXPECT_EQ(ch.Window, 2);
    EXPECT_EQ(ch.Mode2, 3);

    const auto& vote = sent[1].payload;
    EXPECT_EQ(sent[1].peer, 7u);
    // The head is two single bytes, four 32-bit values and the length byte, 2 + 16 + 1 = 19,
    // followed by the title without a terminator.
    ASSERT_EQ(vote.size(), 19u + 250u);
    EXPECT_EQ(vote[0], 1);  // op 1
    EXPECT_EQ(vote[1], 5);
    EXPECT_EQ(GetU32LE(vote.data() + 2), 0x22334455u);
    EXPECT_EQ(GetU32LE(vote.data() + 6), 10u);
    EXPECT_EQ(GetU32LE(vote.data() + 14), 30u);
    EXPECT_EQ(vote[18], 250);

    const auto& answer = sent[2].payload;
    ASSERT_EQ(answer.size(), 10u);
    // The first byte tells the kinds of vote frame apart: 1 starts a vote, 2 answers one. The
    // roll-call frames below use the same two values.
    EXPECT_EQ(answer[0], 2);
    EXPECT_EQ(answer[1], 2);
    EXPECT_EQ(GetU32LE(answer.data() + 2), 0xABu);
    // The answer carries the client's own clock in seconds. The test reads the clock later than
    // the sender did, hence a tolerance instead of equality.
    EXPECT_NEAR(static_cast<double>(GetU32LE(answer.data() + 6)), static_cast<double>(time(nullptr)), 5.0);

    const auto& reg = sent[3].payload;
    EXPECT_EQ(sent[3].peer, 8u);
    // Operation 1, the second argument 3, then the start value 0 as four bytes.
    EXPECT_EQ(reg, (std::vector<uint8_t>{1, 3, 0, 0, 0, 0}));
    const auto& reply = sent[4].payload;
    // Ten bytes come before the text, and byte 9 holds its length: 10 + 4 for "here" gives 14.
    ASSERT_EQ(reply.size(), 14u);
    EXPECT_EQ(reply[0], 2);
    EXPECT_EQ(GetU32LE(reply.data() + 1), 0xCDu);
    EXPECT_EQ(reply[9], 4);
    EXPECT_EQ(std::string(reply.begin() + 10, reply.end()), "here");

    EXPECT_EQ(sent[5].peer, 12u);
    // The member is named twice, as the peer of the frame and again in bytes 2 to 5 of the
    // payload.
    EXPECT_EQ(sent[5].payload, (std::vector<uint8_t>{1, 1, 12, 0, 0, 0}));
    // This layout puts the member first: 1 in four bytes, then channel 3, then the new state 0.
    EXPECT_EQ(sent[6].payload, (std::vector<uint8_t>{1, 0, 0, 0, 3, 0}));
    EXPECT_EQ(session.FindMember(0)->Channels[3].AudioOn, 0);
    EXPECT_EQ(session.GetVoteStartTick(), 0u);      // a vote with a start time is not a new one
    EXPECT_GT(session.GetRegisterStartTick(), 0u);  // a roll-call with start 0 is
}

// The same call takes two paths. An address already in the endpoint list is called by its number,
// while an unknown one is sent as a complete new record.
TEST_F(MeetingLayerTest, H323AddressCallsAKnownEndpointOrAddsANewOne) {
    StartIn(4);
    meetingwire::Buf add;
    add.U8(1).Bytes(meetingwire::Endpoint(33, "10.2.2.2", "ep", 0).data(), 344);
    ASSERT_TRUE(session.Deliver(server, 82903, 0, add.b));
    session.CallH323Address("10.2.2.2");
    session.CallH323Address("10.3.3.3");
    const auto sent = SentUpToMarker();
    ASSERT_EQ(sent.size(), 2u);
    // Operation 6 with endpoint number 33 in four bytes. The address itself is not sent, because
    // the number already identifies it.
    EXPECT_EQ(sent[0].payload, (std::vector<uint8_t>{6, 33, 0, 0, 0}));
    const auto& rec = sent[1].payload;
    // One operation byte and a 344-byte record, the same size as in the notice delivered above.
    // The offsets below are therefore written as 1 plus the place in the record.
    ASSERT_EQ(rec.size(), 345u);
    EXPECT_EQ(rec[0], 3);
    EXPECT_STREQ(reinterpret_cast<const char*>(rec.data() + 1 + 4), "10.3.3.3");
    // 1720 is the standard H.323 call signalling port, filled in because the caller gave only an
    // address.
    EXPECT_EQ(GetU16LE(rec.data() + 1 + 68), 1720);
    EXPECT_STREQ(reinterpret_cast<const char*>(rec.data() + 1 + 72), "10.3.3.3");
    EXPECT_EQ(GetU32LE(rec.data() + 1 + 104), 2u);
    EXPECT_EQ(rec[1 + 337], 1);
    EXPECT_EQ(rec[1 + 338], 1);
}

// The session holds one meeting link at a time, so a second join has to end the first link
// completely before it opens the new one.
TEST_F(MeetingLayerTest, JoiningAgainClosesTheFirstLinkBeforeTheSecondLogsIn) {
    StartIn(5);
    FakeMeetingServer second;
    ASSERT_TRUE(second.Start("127.0.0.6"));
    ASSERT_TRUE(session.JoinServer(second, 5));
    ASSERT_TRUE(second.WaitForLogin(0, 3000));
    ASSERT_TRUE(server.WaitForClosed(0, 1000));
    // Both times are taken by the servers when the events happen. Waiting for each event in turn
    // would show that both occurred, but not which came first.
    EXPECT_LE(server.GetClosedTime(0), second.GetPrefixTime(0));
    ASSERT_TRUE(session.WaitInRoom());
    EXPECT_EQ(server.GetSessionCount(), 1u);  // the old link never retried
}

TEST_F(MeetingLayerTest, RoomLoginOpensMeetingAndCaptureChannelsByStreamKey) {
    // Only the first two keys matter, because StartIn() grants two channels. 25 and 5 lie on
    // either side of 10, and the meeting channel depends on the key divided by 10.
    const DWORD keys[8] = {25, 5, 0, 0, 0, 0, 0, 0};
    StartIn(5, keys);
    EXPECT_TRUE(session.IsInMeeting());
    const auto& creates = avScope.log.creates;
    // One meeting channel and two capture channels. For the second camera 5 / 10 is 0 in whole
    // numbers, which leaves it without a meeting channel.
    ASSERT_EQ(creates.size(), 3u);
    EXPECT_EQ(creates[0].key, (AVChannelKey{AV_CHANNEL_MEETING, 4242, 0}));
    // The block starts with the user, the own member, the channel index, the divided key and the
    // server address, each as a 32-bit value.
    ASSERT_EQ(creates[0].info.size(), 32u);
    const uint8_t* info = creates[0].info.data();
    EXPECT_EQ(GetU32LE(info + 0), 500u);
    EXPECT_EQ(GetU32LE(info + 4), kOwnMember);
    EXPECT_EQ(GetU32LE(info + 8), 0u);
    EXPECT_EQ(GetU32LE(info + 12), 2u);  // stream key 25 / 10
    EXPECT_EQ(GetU32LE(info + 16), server.GetIP());
    // Key 5 makes no meeting channel, but both cameras get a capture channel.
    EXPECT_EQ(creates[1].key, (AVChannelKey{AV_CHANNEL_MY, 500, 0}));
    EXPECT_EQ(creates[2].key, (AVChannelKey{AV_CHANNEL_MY, 500, 1}));
    ASSERT_EQ(creates[2].info.size(), 348u);
    // The capture channel gets the stream key undivided, unlike the meeting channel above, where
    // 25 became 2.
    EXPECT_EQ(GetU32LE(creates[2].info.data()), 5u);
    // The meeting channel is muted at once, before anything else is created; the capture
    // channels are left as they are.
    EXPECT_EQ(avScope.log.mutes,
              (std::vector<AVMuteCall>{{AVChannelKey{AV_CHANNEL_MEETING, 4242, 0}, true, 1}}));

    // Leaving: the link's last notice ends the busy state and lifts the meeting mute.
    session.GetAVManager()->SetMeetingMute(1);
    session.LeaveMeeting();
    // The last notice is handled by the pump, so the state is awaited here instead of being read
    // straight after the call.
    ASSERT_TRUE(session.PumpUntilMeeting([&] { return !session.IsInMeeting(); }, 1000));
    EXPECT_EQ(session.GetAVManager()->GetMeetingMute(), 0);
}

// The ticks are passed in, so the rotation is stepped through a minute of its own time without
// sleeping. The session's counters record what it closed and opened.
TEST_F(MeetingLayerTest, RotationOpensTheNextAttendeesAndStartsOverWhenAllWereShown) {
    StartIn(4);
    // Twelve attendees, 10 to 21, are more than the nine opened in one pass, so a full round needs
    // two passes.
    for (DWORD m = 10; m < 22; ++m) {
        ASSERT_TRUE(session.Deliver(server, 83005, 0, meetingwire::Member(600 + m, m, 1, 5)));
    }
    // Member 30 must not appear in any of the opened lists below: the rotation shows attendees
    // only.
    ASSERT_TRUE(session.Deliver(server, 83005, 0, meetingwire::Member(700, 30, 1, 4)));  // a host
    CMeetingSessionTCP* link = session.GetMeetingLink();
    link->StartMemberVideoRotation(100);
    // An interval of 100 ms is too short and is raised to 5000. The next start replaces it with
    // 10000, which the steps below rely on.
    EXPECT_EQ(link->GetRotationInterval(), 5000u);
    link->StartMemberVideoRotation(10000);
    // The upper end is excluded, so range(10, 19) holds the nine members 10 to 18.
    auto range = [](DWORD from, DWORD to) {
        std::vector<DWORD> v;
        for (DWORD m = from; m < to; ++m) {
            v.push_back(m);
        }
        return v;
    };
    const DWORD t0 = 1000000;
    // The first pass runs at once, without waiting for an interval to go by.
    link->RotateMemberVideoAt(t0);
    EXPECT_EQ(session.closes, 1);
    EXPECT_EQ(session.opened, range(10, 19));
    link->RotateMemberVideoAt(t0 + 5000);  // before the interval
    EXPECT_EQ(session.closes, 1);
    session.opened.clear();
    // Exactly one interval after the last pass counts as due. The refused call at 5000 did not
    // move the starting point, otherwise this pass would come too early.
    link->RotateMemberVideoAt(t0 + 10000);
    EXPECT_EQ(session.closes, 2);
    // Only 19, 20 and 21 are left in this round. The pass does not fill the remaining windows with
    // members already shown; the next one starts over at 10.
    EXPECT_EQ(session.opened, range(19, 22));
    session.opened.clear();
    link->RotateMemberVideoAt(t0 + 20000);
    EXPECT_EQ(session.closes, 3);
    EXPECT_EQ(session.opened, range(10, 19));

    // Within capacity and no free window: nothing is closed or opened.
    session.capacity = 20;
    session.freeWindows = 0;
    session.opened.clear();
    link->RotateMemberVideoAt(t0 + 30000);
    EXPECT_EQ(session.closes, 3);
    EXPECT_TRUE(session.opened.empty());
    link->StopMemberVideoRotation();
    // Windows are free again and the interval is long past, so only the stop can keep this pass
    // from opening anything.
    session.freeWindows = 20;
    link->RotateMemberVideoAt(t0 + 60000);
    EXPECT_TRUE(session.opened.empty());
}

TEST_F(MeetingLayerTest, VtduInfoAndQueriesInTheRoom) {
    StartIn(5);
    tag_VTDU_INFO vtdu;
    ASSERT_TRUE(session.GetMeetingVtduInfo(&vtdu));
    EXPECT_EQ(vtdu.ID, 4242u);
    EXPECT_STREQ(vtdu.Address[0], "127.0.0.1");
    EXPECT_STREQ(vtdu.Address[1], "0.0.0.0");
    EXPECT_EQ(vtdu.Port, 9906);
    // Member 0 means the own member in these queries as well, and the own role here is 5, an
    // attendee.
    EXPECT_TRUE(session.IsAttendee(0));
    EXPECT_TRUE(session.IsOwnMember(0));
    EXPECT_TRUE(session.IsOwnMember(kOwnMember));
    EXPECT_FALSE(session.IsOwnMember(2));
    EXPECT_EQ(session.GetMeetingId(), 4242u);

    // The two requests differ only in the third value, so that value has to take part in the
    // comparison: adding a, a and b leaves two entries.
    tag_MEETING_CHANNEL_REQUEST a{7, 1, 2, {}}, b{7, 1, 3, {}};
    session.AddChannelRequest(&a);
    session.AddChannelRequest(&a);
    session.AddChannelRequest(&b);
    EXPECT_EQ(session.GetChannelRequestCount(), 2u);
    // The lookup takes the values in the reverse order of the struct, so {7, 1, 2} is asked for as
    // (2, 1, 7). Removal uses the same order.
    EXPECT_TRUE(session.HasChannelRequest(2, 1, 7));
    session.RemoveChannelRequest(2, 1, 7);
    EXPECT_FALSE(session.HasChannelRequest(2, 1, 7));
    session.OnMeetingState(2);  // every state notice empties the list
    EXPECT_EQ(session.GetChannelRequestCount(), 0u);
}
}  // namespace

namespace {
// The relay is added before the device, and the device's first argument, 3, is the relay's ID.
// Sharing follows that number to put the relay's address into the notice.
TEST_F(MeetingLayerTest, SharedDeviceGoesToTheMeetingWithItsRelay) {
    StartIn(5);
    tag_VTDU_ADDRESS relay{};
    relay.ID = 3;
    strcpy(relay.Address[0], "10.5.5.5");
    relay.Port = 7000;
    session.AddVtduServer(&relay);
    session.AddDevice(3, 44, 1, 0, 0, 0, 0.0, 0.0, 0, 0, "cam", 1);
    // Number 0 is refused, although 0 stands for the own member in other calls.
    EXPECT_FALSE(session.ShareDeviceToMeeting(0, 1));
    EXPECT_FALSE(session.ShareDeviceToMeeting(45, 1));  // no such device
    EXPECT_TRUE(session.ShareDeviceToMeeting(44, 1));
    EXPECT_TRUE(session.IsDeviceInMeetingMonitor(44));
    const auto sent = SentUpToMarker();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].cmd, 82902u);
    const auto& p = sent[0].payload;
    // Two bytes of target and code, then a 137-byte body. Offsets from p[2] on belong to the body:
    // the device at 3, the relay's ID at 11 and its address at 15.
    ASSERT_EQ(p.size(), 2u + 137u);
    EXPECT_EQ(p[0], 0);   // target
    EXPECT_EQ(p[1], 13);  // code
    EXPECT_EQ(p[2], 1);
    EXPECT_EQ(GetU32LE(p.data() + 3), 44u);
    EXPECT_EQ(GetU32LE(p.data() + 7), 0u);  // no meeting-monitor channel
    EXPECT_EQ(GetU32LE(p.data() + 11), 3u);
    EXPECT_STREQ(reinterpret_cast<const char*>(p.data() + 15), "10.5.5.5");
}

// Invitations travel over the login connection to the central server, not over a meeting link, so
// this test has its own setup. Code 12 carries an invitation and 13 the reply, both inside command
// 80011.
TEST(MeetingInvitations, RelaysTwelveAndThirteenBothWays) {
    RecordingAVManagerScope scope;
    FakeCmsServer cms;
    ASSERT_TRUE(cms.Start());
    cmswire::LoginReply reply;
    reply.userId = 501;
    reply.terminalId = 9001;
    reply.name = "op";
    cms.SetLoginReply("op", 9001, cmswire::BuildLoginReply(reply));
    MeetingTestSession session;
    ASSERT_TRUE(session.Init());
    session.SetLoginInfo(9, "127.0.0.1", cms.GetPort(), "op", "pw", 0, 0);
    ASSERT_TRUE(session.StartSession());
    ASSERT_TRUE(session.PumpUntil([&] { return session.IsLoggedIn(); }, 5000));

    // No meeting is joined here. The room record is filled by hand, because the invitation copies
    // its room data from it.
    tag_MEETING_ROOM_INFO* room = session.GetJoinedRoom();
    room->RoomID = 321;
    // The name is held in the local ANSI form and has to arrive as UTF-8, which the payload check
    // below compares byte by byte.
    strcpy(room->RoomName, AnsiLiteral("\xE4\xBC\x9A\xE8\xAE\xAE"));  // two CJK characters
    strcpy(room->HostName, "host");
    room->Port = 9902;
    session.SendMeetingInvite(77, 5);
    session.ReplyMeetingInvite(78, MEETING_INVITE_IN_CALL);
    std::vector<FakeCmsServer::Frame> relays;
    ASSERT_TRUE(session.PumpUntil([&] {
        // GetFrames() returns the whole history at each poll, so without the clear the same relay
        // would be counted again.
        relays.clear();
        for (const auto& f : cms.GetFrames(0)) {
            if (f.cmd == 80011) {
                relays.push_back(f);
            }
        }
        return relays.size() >= 2;
    }, 3000));
    ASSERT_EQ(relays.size(), 2u);
    const auto& p = relays[0].payload;
    EXPECT_EQ(relays[0].peer, 77u);
    // Four bytes of code, one byte for the second argument and a 200-byte room block. Within the
    // block the name is at 4, the host at 124 and the port at 172.
    ASSERT_EQ(p.size(), 205u);
    EXPECT_EQ(GetU32LE(p.data()), 12u);
    EXPECT_EQ(p[4], 5);
    EXPECT_EQ(GetU32LE(p.data() + 5), 321u);
    EXPECT_STREQ(reinterpret_cast<const char*>(p.data() + 9), "\xE4\xBC\x9A\xE8\xAE\xAE");  // UTF-8
    EXPECT_STREQ(reinterpret_cast<const char*>(p.data() + 5 + 124), "host");
    EXPECT_EQ(GetU16LE(p.data() + 5 + 172), 9902);
    EXPECT_EQ(relays[1].peer, 78u);
    // The code 13 in four bytes and one byte of answer; MEETING_INVITE_IN_CALL goes out as 3.
    EXPECT_EQ(relays[1].payload, (std::vector<uint8_t>{13, 0, 0, 0, 3}));

    // The receiver strips the four-byte code and hands on the rest as it is: from these seven
    // bytes the handler sees 5, 0xAA and 0xBB.
    const std::vector<BYTE> in = {12, 0, 0, 0, 5, 0xAA, 0xBB};
    session.DispatchPacket(80011, 66, in.data(), static_cast<int32_t>(in.size()));
    const std::vector<BYTE> back = {13, 0, 0, 0, 1};
    session.DispatchPacket(80011, 67, back.data(), static_cast<int32_t>(back.size()));
    ASSERT_EQ(session.invites.size(), 1u);
    EXPECT_EQ(session.invites[0].first, 66u);
    EXPECT_EQ(session.invites[0].second, (std::vector<BYTE>{5, 0xAA, 0xBB}));
    ASSERT_EQ(session.inviteReplies.size(), 1u);
    EXPECT_EQ(session.inviteReplies[0].second, (std::vector<BYTE>{1}));
    session.Uninit();
}
}  // namespace

namespace {
TEST(MeetingManagerSettings, SyncFlagsGoToTheirSection) {
    const char* tmp = std::getenv("NUVRO_TEST_TMP");
    // The process number keeps test processes that run in parallel out of each other's directory.
    const std::string root = std::string(tmp ? tmp : "/tmp") + "/meeting_settings_" + std::to_string(getpid());
    std::filesystem::create_directories(root);
    // Set before the session exists, so that it cannot touch the settings file of the real data
    // directory.
    SetDataRootOverride(root);
    RecordingAVManagerScope scope;
    {
        MeetingTestSession session;
        session.SaveMeetingAVBCSync(1);
        session.SaveMeetingVWLSync(0);
        // Saving twice shows that the later value replaces the earlier one.
        session.SaveMeetingVWLSync(1);
    }
    const std::string ini = root + "/data/nuvro.ini";
    // The default of -1 is neither 0 nor 1, so a missing key cannot pass for a saved flag. EXPECT
    // lets the cleanup below run even after a mismatch.
    EXPECT_EQ(IniReadInt(ini, "MeetingManager", "MeetingAVBCSync", -1), 1);
    EXPECT_EQ(IniReadInt(ini, "MeetingManager", "MeetingVWLSync", -1), 1);
    SetDataRootOverride("");
    std::filesystem::remove_all(root);
}
}  // namespace
