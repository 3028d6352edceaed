// The meeting link against FakeMeetingServer: the login exchange byte by byte, the outcome of
// each login path, losses, silence and stops in every state.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "cms/MeetingTestSession.h"
#include "peers/MeetingWire.h"
#include "platform/ByteOrder.h"
#include "platform/LocalAddress.h"

namespace {
using Outcome = FakeMeetingServer::Outcome;
using Ms = std::chrono::milliseconds;

// Eight different values, so a key written into the wrong slot of the login block shows up.
constexpr DWORD kKeys[8] = {25, 5, 30, 40, 50, 60, 70, 80};

DWORD Ip(const char* dotted) {
    unsigned a, b, c, d;
    sscanf(dotted, "%u.%u.%u.%u", &a, &b, &c, &d);
    return (a << 24) | (b << 16) | (c << 8) | d;
}

// SetUp() stops short of joining, so each test can still change the script, the timing or the
// identity that the login will use. The session is declared last and is therefore destroyed before
// the server.
class MeetingLinkTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Every number has distinct bytes or a distinct value, which makes a swapped field or byte
        // order visible in the login block. The channel count of 0 is the lower edge case checked
        // there.
        session.SetIdentity(0x01020304, 0x1111, 0x2222, kKeys, 0);
        ASSERT_TRUE(session.Init());
        ASSERT_TRUE(server.Start("127.0.0.1"));
    }
    FakeMeetingServer server;
    MeetingTestSession session;
};

TEST_F(MeetingLinkTest, JoinSendsThePrefixAndTheExactLoginBlock) {
    tag_VTDU_INFO* relay = session.OwnRelayBlock(0);
    memset(relay, 0, sizeof(*relay));
    relay->ID = 0x0A0B0C0D;
    strcpy(relay->Address[0], "10.1.1.1");
    strcpy(relay->Address[1], "10.1.1.2");
    memset(relay->Reserved1, 0xEE, sizeof(relay->Reserved1));  // must not reach the block
    relay->Port = 0x2345;
    memset(relay->Reserved2, 0xEE, sizeof(relay->Reserved2));
    // The temporary array lives until the end of this full expression, so its pointer is valid
    // only during the call to Join().
    ASSERT_TRUE(session.Join(std::array<DWORD, 4>{server.GetIP(), 0, 0, 0}.data(), server.GetPort(),
                             4, "a-very-long-password-here", 0x55667788));
    ASSERT_TRUE(server.WaitForLogin(0, 3000));
    const std::vector<uint8_t> b = server.GetLoginBytes(0);
    // A 4-byte prefix and a 264-byte record. All offsets below count from the start of the record,
    // after the prefix.
    ASSERT_EQ(b.size(), 268u);
    const uint8_t prefix[4] = {0x20, 0x10, 0x00, 0x00};
    EXPECT_EQ(0, memcmp(b.data(), prefix, 4));
    const uint8_t* r = b.data() + 4;
    EXPECT_EQ(GetU32LE(r + 0), 1u);
    // Little-endian on the wire: 0x01020304 arrives as the bytes 04 03 02 01.
    EXPECT_EQ(GetU32LE(r + 4), 0x01020304u);
    EXPECT_EQ(GetU32LE(r + 8), 0x55667788u);
    EXPECT_EQ(GetU32LE(r + 12), PlatformGetLocalIPv4());
    // Eight entries of 12 bytes, each with three 32-bit values. The last entry starts at 16 + 84 =
    // 100 and ends at 112, where the relay block begins.
    for (int k = 0; k < 8; ++k) {
        EXPECT_EQ(GetU32LE(r + 16 + 12 * k), kKeys[k]) << k;
        EXPECT_EQ(GetU32LE(r + 20 + 12 * k), 1000u + k) << k;
        EXPECT_EQ(GetU32LE(r + 24 + 12 * k), 2000u + k) << k;
    }
    EXPECT_EQ(GetU32LE(r + 112), 0x0A0B0C0Du);
    EXPECT_STREQ(reinterpret_cast<const char*>(r + 116), "10.1.1.1");
    EXPECT_STREQ(reinterpret_cast<const char*>(r + 146), "10.1.1.2");
    // The addresses lie 30 bytes apart, at 116 and 146. These bytes and the two after the port at
    // 236 must be zero, although the relay's reserved fields were filled with 0xEE: the block is
    // built field by field, not copied whole.
    EXPECT_EQ(r[176], 0);
    EXPECT_EQ(r[206], 0);
    EXPECT_EQ(GetU16LE(r + 236), 0x2345);
    EXPECT_EQ(r[238], 0);
    EXPECT_EQ(r[239], 0);
    EXPECT_EQ(GetU16LE(r + 240), 0x1111);
    EXPECT_EQ(GetU16LE(r + 242), 0x2222);
    // The password field has 16 bytes and always ends with a zero, so 15 characters remain of the
    // longer password and the rest is cut without an error.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(r + 244), 16),
              std::string("a-very-long-pas") + '\0');
    EXPECT_EQ(r[260], 8);  // client type
    EXPECT_EQ(r[261], 1);  // a granted count of 0 is raised to 1
    EXPECT_EQ(r[262], 4);  // the role of the joined room
    EXPECT_EQ(r[263], 0);
}

// The own member record is put together from two sources: the member number and some values from
// the server's answer, and the user, role and stream keys from this side.
TEST_F(MeetingLinkTest, AcceptedLoginBuildsTheOwnMemberAndRoomName) {
    FakeMeetingServer::LoginScript script;
    script.memberId = 77;
    script.value12 = 0xCAFEBABE;
    script.mcuPort = 12345;
    script.value40 = 9;
    // The name is exactly as long as the read limit, so it leaves no room for a terminator and
    // loses its last character: 60 bytes are read, 59 are kept.
    script.roomName = std::string(60, 'r');
    script.nameLength = 80;  // only 60 bytes are read
    server.SetLoginScript(script);
    // Replaces the identity from SetUp() before the join, this time with more channels than the
    // eight a member record can hold.
    session.SetIdentity(0x01020304, 1, 2, kKeys, 12);
    ASSERT_TRUE(session.JoinServer(server, 3));
    ASSERT_TRUE(session.WaitInRoom());
    EXPECT_STREQ(g_szMeetingName, std::string(59, 'r').c_str());
    EXPECT_EQ(session.GetMeetingMCUPort(), 12345);
    EXPECT_EQ(session.GetOwnMemberId(), 77u);
    const tag_MEETING_MEMBER_INFO* own = session.FindMember(0);
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->MemberID, 77u);
    EXPECT_EQ(own->UserID, 0x01020304u);
    EXPECT_EQ(own->Value12, 0xCAFEBABEu);
    EXPECT_EQ(own->ChannelCount, 8);  // 12 granted channels, clamped
    EXPECT_EQ(own->UserType, 3);
    EXPECT_EQ(own->ClientType, 8);
    EXPECT_EQ(own->Value342, 9);
    EXPECT_EQ(own->Value344, 1);
    EXPECT_EQ(own->Channels[0].Key.dwStreamKey, 25u);
    // The last channel after the clamp. It starts with video and audio on, without a request from
    // the user.
    EXPECT_EQ(own->Channels[7].VideoOn, 1);
    EXPECT_EQ(own->Channels[7].AudioOn, 1);
    EXPECT_EQ(session.GetMeetingUserType(0), 3);
    // A successful login posts no code at all; codes are posted only for failures and losses.
    EXPECT_TRUE(session.Codes().empty());
}

// One way for a login to fail and the code the session must then post. resultByte matters only for
// a refusal.
struct OutcomeCase {
    const char* what;
    Outcome outcome;
    uint8_t resultByte;
    LPARAM code;
};

// GoogleTest finds this by argument lookup and prints the case name in messages instead of the raw
// bytes of the struct.
void PrintTo(const OutcomeCase& c, std::ostream* os) { *os << c.what; }

class MeetingLoginOutcome : public MeetingLinkTest, public ::testing::WithParamInterface<OutcomeCase> {};

// A failed login is not final: the link closes its socket, posts the code, pauses and tries again
// until it is told to leave. This differs from a link lost after login, which stays down.
TEST_P(MeetingLoginOutcome, FailedLoginNoticesThenRetriesAfterThePause) {
    const OutcomeCase& c = GetParam();
    FakeMeetingServer::LoginScript script;
    script.outcome = c.outcome;
    script.resultByte = c.resultByte;
    server.SetLoginScript(script);
    ASSERT_TRUE(session.JoinServer(server, 5));
    ASSERT_TRUE(session.PumpUntilMeeting([&] { return !session.Codes().empty(); }, 3000));
    // The refused socket is closed at once, before the pause.
    ASSERT_TRUE(server.WaitForClosed(0, 1000));
    // A second login at the server proves the retry, and it has to be there before its prefix time
    // can be read.
    ASSERT_TRUE(server.WaitForLogin(1, 3000));
    // Measured at the server, from the close it sees to the next prefix. It may see the close
    // slightly late, so the lower bound is 50 ms under the pause.
    const auto gap = std::chrono::duration_cast<Ms>(server.GetPrefixTime(1) - server.GetClosedTime(0));
    EXPECT_GE(gap.count(), 250);   // the injected pause is 300 ms
    EXPECT_LT(gap.count(), 2500);
    // Leaving ends the retries and the short pump handles what is still queued. The notice list
    // then stops growing, so the iterators taken below stay valid.
    session.LeaveMeeting();
    session.PumpMeetingFor(20);
    // From the first attempt on (the start itself reports idle first).
    const auto& all = session.meetingNotices;
    const auto from = std::find(all.begin(), all.end(), MeetingTestSession::Notice{1, 1});
    // Must be an ASSERT: with fewer than three notices, building the range below would read past
    // the end.
    ASSERT_GE(all.end() - from, 3);
    const std::vector<MeetingTestSession::Notice> first(from, from + 3);
    // Kind 1 reports a state and kind 0 a code: connecting, back to idle, then the reason. A
    // handler of the code therefore already finds the link idle.
    const std::vector<MeetingTestSession::Notice> expected = {{1, 1}, {1, 0}, {0, c.code}};
    EXPECT_EQ(first, expected);
}

// A refusal passes the server's byte on unchanged, and 200 shows that it is read as unsigned. If
// the server closes before sending that byte, the link supplies its own code, 106.
INSTANTIATE_TEST_SUITE_P(
    Outcomes, MeetingLoginOutcome,
    ::testing::Values(OutcomeCase{"refused with 4", Outcome::Refuse, 4, 4},
                      OutcomeCase{"refused with 200", Outcome::Refuse, 200, 200},
                      OutcomeCase{"closed mid login", Outcome::CloseMidLogin, 0, 106}),
    [](const auto& info) { return CaseName(info.param.what); });

// An answer that breaks off after an accepted result byte. The code tells where: 107 in the fixed
// reply, 108 in the room name.
struct CutReplyCase {
    const char* what;
    int cutAfter;    // bytes of the answer sent, the result byte included
    int nameLength;  // reply offset 42
    LPARAM code;
};

void PrintTo(const CutReplyCase& c, std::ostream* os) { *os << c.what; }

class MeetingLoginCut : public MeetingLinkTest, public ::testing::WithParamInterface<CutReplyCase> {};

// An attempt that fails after the result byte clears the room name and the reply: the name
// of the room joined before does not stay.
TEST_P(MeetingLoginCut, FailureWhileReadingLeavesNoEarlierRoomName) {
    const CutReplyCase& c = GetParam();
    // The first login succeeds only to fill the global room name, so that there is something old
    // to clear.
    FakeMeetingServer::LoginScript first;
    first.memberId = 77;
    first.roomName = "first-room";
    server.SetLoginScript(first);
    ASSERT_TRUE(session.JoinServer(server, 5));
    ASSERT_TRUE(session.WaitInRoom());
    ASSERT_STREQ(g_szMeetingName, "first-room");
    session.LeaveMeeting();
    session.PumpMeetingFor(20);
    // Leaving does not clear the name. It is still there when the next attempt starts, so the
    // empty name checked later must come from the failed attempt.
    ASSERT_STREQ(g_szMeetingName, "first-room");

    FakeMeetingServer::LoginScript cut;
    cut.memberId = 88;
    cut.roomName = "second";
    cut.nameLength = c.nameLength;
    cut.cutAfter = c.cutAfter;
    server.SetLoginScript(cut);
    ASSERT_TRUE(session.JoinServer(server, 5));
    ASSERT_TRUE(session.PumpUntilMeeting([&] { return !session.Codes().empty(); }, 3000));
    // Only the first code is checked, because the link keeps retrying against the same script and
    // may already have posted more.
    EXPECT_EQ(session.Codes()[0], c.code);
    EXPECT_STREQ(g_szMeetingName, "");
    // In the name cases the complete reply with member 88 has arrived, and still no member number
    // may remain.
    EXPECT_EQ(session.GetOwnMemberId(), 0u);
    session.LeaveMeeting();
    session.PumpMeetingFor(20);
    EXPECT_STREQ(g_szMeetingName, "");
}

// The answer is 1 result byte, 44 bytes of reply and the name. Cutting at 21 leaves the reply
// short, which gives 107. Cutting at 48 leaves 3 of 6 name bytes, which gives 108. In the last
// case all 6 bytes arrive, but the announced length is 40, so the read still comes up short.
INSTANTIATE_TEST_SUITE_P(
    Cuts, MeetingLoginCut,
    ::testing::Values(CutReplyCase{"reply cut at 20 of 44", 1 + 20, -1, 107},
                      CutReplyCase{"result byte only", 1, -1, 107},
                      CutReplyCase{"name cut at 3 of 6", 1 + 44 + 3, -1, 108},
                      CutReplyCase{"name length beyond the bytes sent", 1 + 44 + 6, 40, 108}),
    [](const auto& info) { return CaseName(info.param.what); });

// The first address is checked before any connection is tried. The working addresses behind it are
// not used, and the server sees no session. A zero later in the list is merely skipped.
TEST_F(MeetingLinkTest, FirstAddressZeroGives102EvenWithLaterAddresses) {
    const DWORD ips[4] = {0, server.GetIP(), server.GetIP(), 0};
    ASSERT_TRUE(session.Join(ips, server.GetPort(), 5));
    ASSERT_TRUE(session.PumpUntilMeeting([&] { return !session.Codes().empty(); }, 3000));
    EXPECT_EQ(session.Codes()[0], 102);
    EXPECT_EQ(server.GetSessionCount(), 0u);
}

// The address is valid here, so the code can only come from the port check.
TEST_F(MeetingLinkTest, PortZeroGives103) {
    const DWORD ips[4] = {server.GetIP(), 0, 0, 0};
    ASSERT_TRUE(session.Join(ips, 0, 5));
    ASSERT_TRUE(session.PumpUntilMeeting([&] { return !session.Codes().empty(); }, 3000));
    EXPECT_EQ(session.Codes()[0], 103);
}

TEST_F(MeetingLinkTest, NoReachableAddressGives20) {
    // Nothing listens on 127.0.0.3 at the server's port; 0xFFFFFFFF is skipped.
    const DWORD ips[4] = {Ip("127.0.0.3"), 0xFFFFFFFFu, 0, 0};
    ASSERT_TRUE(session.Join(ips, server.GetPort(), 5));
    ASSERT_TRUE(session.PumpUntilMeeting([&] { return !session.Codes().empty(); }, 3000));
    // Code 20 comes only after the whole list has been tried, unlike 102 and 103, which reject the
    // arguments.
    EXPECT_EQ(session.Codes()[0], 20);
}

TEST_F(MeetingLinkTest, AddressListSkipsZeroAndReachesTheLiveOneAfterTheSilentLimit) {
    std::unique_ptr<FakeMeetingServer> livePtr;
    std::unique_ptr<SilentMeetingHost> silent;
    // Join() takes one port for all addresses, so the silent host and the live server have to
    // share a port on different loopback addresses.
    ASSERT_TRUE(StartSamePort(livePtr, "127.0.0.4", silent, "127.0.0.2"));
    FakeMeetingServer& live = *livePtr;
    // The live server is last, behind a host that never answers, an empty entry and an address
    // that refuses. Each has to be passed over without ending the attempt.
    const DWORD ips[4] = {Ip("127.0.0.2"), 0, Ip("127.0.0.3"), live.GetIP()};
    // Taken before the join, so the wait for the silent address is part of the measured time.
    const auto start = FakeMeetingServer::Clock::now();
    ASSERT_TRUE(session.Join(ips, live.GetPort(), 5));
    ASSERT_TRUE(session.WaitInRoom(5000));
    const auto waited = std::chrono::duration_cast<Ms>(live.GetPrefixTime(0) - start);
    EXPECT_GE(waited.count(), 900);  // the injected connect limit is 1 s
    // Addresses that fail on the way post nothing as long as a later one succeeds.
    EXPECT_TRUE(session.Codes().empty());
}

TEST_F(MeetingLinkTest, LostLinkAfterLoginPostsOne18AndDoesNotReconnect) {
    ASSERT_TRUE(session.JoinServer(server, 5));
    ASSERT_TRUE(session.WaitInRoom());
    server.CloseSession(0);
    ASSERT_TRUE(session.PumpUntilMeeting([&] { return !session.Codes().empty(); }, 3000));
    // Long enough for a retry to reach the server if there were one; the session count below would
    // then be 2.
    session.PumpMeetingFor(600);  // two retry pauses
    EXPECT_EQ(session.Codes(), std::vector<LPARAM>{18});
    EXPECT_EQ(session.GetMeetingState(), 0);
    EXPECT_EQ(server.GetSessionCount(), 1u);
    EXPECT_EQ(session.FindMember(0), nullptr);  // the tables went with the link
}

// The server stops reading until the link's send blocks in the middle of a frame, then
// resets: the short send and the failing read report the loss once, one idle notice and one
// 18, and the link does not reconnect.
TEST_F(MeetingLinkTest, ShortSendPostsOne18AndTheLinkStaysDown) {
    ASSERT_TRUE(session.JoinServer(server, 5));
    ASSERT_TRUE(session.WaitInRoom());
    server.StopReading(0);
    CMeetingSessionTCP* link = session.GetMeetingLink();
    ASSERT_NE(link, nullptr);
    // 4 MiB per packet and four packets, more than the socket buffers are expected to take while
    // the server does not read.
    const std::vector<uint8_t> big(4u << 20, 0x5A);
    for (int i = 0; i < 4; ++i) {
        link->SendPacket(9, 83025, big.data(), static_cast<DWORD>(big.size()));
    }
    session.PumpMeetingFor(300);  // the socket buffers fill and the send blocks
    // A send that blocks is not yet a loss, so no code may appear before the reset.
    EXPECT_TRUE(session.Codes().empty());
    // Marks the end of the notices from the join, so that only those caused by the reset are
    // compared.
    const size_t noticesBefore = session.meetingNotices.size();
    server.ResetSession(0);
    ASSERT_TRUE(session.PumpUntilMeeting([&] { return !session.Codes().empty(); }, 3000));
    session.PumpMeetingFor(300);
    const std::vector<MeetingTestSession::Notice> after(
        session.meetingNotices.begin() + static_cast<long>(noticesBefore), session.meetingNotices.end());
    // For a lost link the code comes before the idle state, the reverse of a failed login. Exactly
    // two entries show that the sending and the reading side do not both report the loss.
    const std::vector<MeetingTestSession::Notice> expected = {{0, 18}, {1, 0}};
    EXPECT_EQ(after, expected);
    EXPECT_EQ(session.GetMeetingState(), 0);
    EXPECT_EQ(server.GetSessionCount(), 1u);
}

TEST_F(MeetingLinkTest, SilentServerPosts18AndTheLinkCloses) {
    tag_MEETING_LINK_TIMING timing;
    // The silence limit is three keep-alive periods, so several keep-alives go out before it
    // expires. They do not extend it: only traffic from the server counts as a sign of life.
    timing.dwSilenceMs = 300;
    timing.dwKeepAliveMs = 100;
    // Set before the join, so that the new link runs with these limits.
    session.SetMeetingTiming(timing);
    ASSERT_TRUE(session.JoinServer(server, 5));
    ASSERT_TRUE(session.WaitInRoom());
    ASSERT_TRUE(session.PumpUntilMeeting([&] { return !session.Codes().empty(); }, 3000));
    session.PumpMeetingFor(200);
    EXPECT_EQ(session.Codes(), std::vector<LPARAM>{18});
    EXPECT_TRUE(server.WaitForClosed(0, 1000));
    // Keep-alives went out meanwhile: command 1, peer 0, no payload.
    const auto keepAlives = server.GetFrames(0, 1);
    ASSERT_FALSE(keepAlives.empty());
    EXPECT_EQ(keepAlives[0].magic, 0x646101BBu);
    EXPECT_EQ(keepAlives[0].peer, 0u);
    EXPECT_TRUE(keepAlives[0].payload.empty());
}

TEST_F(MeetingLinkTest, PayloadAboveTheCapIsALostLink) {
    ASSERT_TRUE(session.JoinServer(server, 5));
    ASSERT_TRUE(session.WaitInRoom());
    meetingwire::Buf head;
    // A frame head is four 32-bit values: magic, command, peer and payload length. The length is
    // one above 40960000, and no payload follows, so the link has to give up on the head alone.
    head.U32(0x646101BB).U32(83025).U32(0).U32(40960001);
    ASSERT_TRUE(server.SendRaw(0, head.b));
    ASSERT_TRUE(session.PumpUntilMeeting([&] { return !session.Codes().empty(); }, 3000));
    EXPECT_EQ(session.Codes(), std::vector<LPARAM>{18});
}

// The place where the link is blocked when the stop arrives: waiting for a connection if
// silentAddress is set, otherwise waiting for the result byte.
struct StopCase {
    const char* what;
    Outcome outcome;
    bool silentAddress;
};

void PrintTo(const StopCase& c, std::ostream* os) { *os << c.what; }

class MeetingStopTest : public MeetingLinkTest, public ::testing::WithParamInterface<StopCase> {};

TEST_P(MeetingStopTest, LeaveReturnsPromptlyAndPostsNoLoginCode) {
    FakeMeetingServer::LoginScript script;
    script.outcome = GetParam().outcome;
    server.SetLoginScript(script);
    // Declared outside the branch, so both hosts stay alive until the link has been stopped.
    std::unique_ptr<FakeMeetingServer> unused;
    std::unique_ptr<SilentMeetingHost> silent;
    if (GetParam().silentAddress) {
        ASSERT_TRUE(StartSamePort(unused, "127.0.0.9", silent, "127.0.0.5"));
        const DWORD ips[4] = {Ip("127.0.0.5"), 0, 0, 0};
        tag_MEETING_LINK_TIMING timing;
        // Well above the 1000 ms allowed for leaving, so a prompt return means that the pending
        // connect was broken off and did not just run out.
        timing.dwConnectMs = 3000;
        session.SetMeetingTiming(timing);
        ASSERT_TRUE(session.Join(ips, unused->GetPort(), 5));
        session.PumpMeetingFor(200);
    } else {
        ASSERT_TRUE(session.JoinServer(server, 5));
        // Once the server has the login, the link can only be waiting for the result byte, which
        // is the state this case is about.
        ASSERT_TRUE(server.WaitForLogin(0, 3000));
        session.PumpMeetingFor(50);
    }
    const auto start = FakeMeetingServer::Clock::now();
    session.LeaveMeeting();
    const auto took = std::chrono::duration_cast<Ms>(FakeMeetingServer::Clock::now() - start);
    EXPECT_LT(took.count(), 1000);  // prompt: the withheld result or connect would take 3 s or more
    session.PumpMeetingFor(100);
    // A stop asked for by the user is not a failure. The wait it interrupts must not be reported
    // as one, not even by a notice that arrives late.
    EXPECT_TRUE(session.Codes().empty());
    EXPECT_EQ(session.GetMeetingState(), 0);
}

// The outcome in the second row is never reached, because that case does not connect to the
// scripted server.
INSTANTIATE_TEST_SUITE_P(
    Stops, MeetingStopTest,
    ::testing::Values(StopCase{"result byte withheld", Outcome::NeverAnswer, false},
                      StopCase{"connect pending", Outcome::Accept, true}),
    [](const auto& info) { return CaseName(info.param.what); });

// Stops the link object directly, without the session's LeaveMeeting(), so the link has to be able
// to interrupt its own wait.
TEST_F(MeetingLinkTest, StopSessionOfTheLinkAloneReturnsPromptlyWhileTheResultIsWithheld) {
    FakeMeetingServer::LoginScript script;
    script.outcome = Outcome::NeverAnswer;
    server.SetLoginScript(script);
    ASSERT_TRUE(session.JoinServer(server, 5));
    ASSERT_TRUE(server.WaitForLogin(0, 3000));
    const auto start = FakeMeetingServer::Clock::now();
    session.GetMeetingLink()->StopSession();
    const auto took = std::chrono::duration_cast<Ms>(FakeMeetingServer::Clock::now() - start);
    EXPECT_LT(took.count(), 1000);  // prompt: the withheld result or connect would take 3 s or more
    // The stop also closes the socket, so the server is not left with a half-finished login.
    EXPECT_TRUE(server.WaitForClosed(0, 1000));
}
}  // namespace
