// The fake meeting server's room mode with three raw members on loopback: what each member
// hears when it joins and leaves, and who receives each kind of frame.

#include "peers/FakeAVChannelController.h"
#include "peers/FakeMeetingServer.h"
#include "peers/RawMeetingMember.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <thread>

#include <gtest/gtest.h>

namespace {

constexpr int kWaitMs = 10000;       // generous: the machine is shared
constexpr uint32_t kMarker = 83030;  // sent by the server to each member after every row

using RawMember = RawMeetingMember;
constexpr auto Put32 = RawMeetingMember::Put32;
constexpr auto Get32 = RawMeetingMember::Get32;

template <typename Pred>
bool Until(Pred pred) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

std::vector<uint32_t> Cmds(const std::vector<PeerFrame>& frames) {
    std::vector<uint32_t> c;
    for (const auto& f : frames) {
        c.push_back(f.cmd);
    }
    return c;
}

class FakeMeetingRoom : public ::testing::Test {
protected:
    enum { A, B, C, kMembers };
    void SetUp() override {
        ASSERT_TRUE(m_server.Start());
        m_server.SetRoomMode(true, 501);
        FakeMeetingServer::LoginScript script;
        script.roomName = "room";
        m_server.SetLoginScript(script);
    }
    // Joins member i (session i) with that role.
    void JoinMember(int i, uint8_t role) {
        ASSERT_TRUE(m_members[i].Join(m_server.GetPort(), 9000 + i, role));
        ASSERT_TRUE(m_server.WaitForLogin(i, kWaitMs));
    }
    // Sends a marker to every member still in the room and reads each one's frames up to it.
    void Collect(std::vector<PeerFrame> (&got)[kMembers], int members = kMembers) {
        for (int i = 0; i < members; ++i) {
            ASSERT_TRUE(m_server.SendFrame(i, kMarker, 0, {}));
            ASSERT_TRUE(m_members[i].ReadToMarker(kMarker, &got[i])) << "member " << i;
        }
    }
    // Waits until the server has taken the n-th frame of the session (and so routed it).
    bool WaitTaken(size_t session, size_t n) {
        return Until([&] { return m_server.GetFrames(session).size() >= n; });
    }
    FakeMeetingServer m_server;
    RawMember m_members[kMembers];
};

TEST_F(FakeMeetingRoom, NewcomerHearsTheRoomAndEveryMemberAndTheOthersHearItComeAndGo) {
    JoinMember(A, 4);
    JoinMember(B, 5);
    JoinMember(C, 5);
    std::vector<PeerFrame> got[kMembers];
    Collect(got);
    EXPECT_EQ(m_members[A].memberId, 501u);
    EXPECT_EQ(m_members[C].memberId, 503u);
    EXPECT_EQ(m_server.GetMemberId(C), 503u);
    // C: the room, then every member, itself included, each with its own role and key.
    const std::vector<uint32_t> expect = {83003, 83004, 82901, 82901, 83000, 83005, 83005, 83005};
    ASSERT_EQ(Cmds(got[C]), expect);
    EXPECT_EQ(Get32(got[C][1].payload, 0), 3u);  // three users
    EXPECT_EQ(got[C][2].payload[52], 0);
    EXPECT_EQ(got[C][3].payload[52], 1);
    ASSERT_EQ(got[C][4].payload.size(), 20u);
    for (int i = 0; i < kMembers; ++i) {
        const std::vector<uint8_t>& m = got[C][5 + i].payload;
        ASSERT_EQ(m.size(), 348u);
        EXPECT_EQ(Get32(m, 0), 9000u + i);
        EXPECT_EQ(Get32(m, 4), 501u + i);
        EXPECT_EQ(Get32(m, 148), (9000u + i) * 10);
        EXPECT_EQ(m[340], 1);
        EXPECT_EQ(m[341], i == A ? 4 : 5);
    }
    // A heard B and C join, B heard C.
    ASSERT_EQ(got[A].size(), 5u + 1 + 2);
    EXPECT_EQ(Get32(got[A][6].payload, 4), 502u);
    EXPECT_EQ(Get32(got[A][7].payload, 4), 503u);
    ASSERT_EQ(got[B].size(), 5u + 2 + 1);
    EXPECT_EQ(Get32(got[B][7].payload, 4), 503u);

    // C leaves: the others hear its member id once.
    m_members[C].Close();
    ASSERT_TRUE(Until([&] { return m_server.IsClosed(C); }));
    Collect(got, 2);
    for (int i : {A, B}) {
        ASSERT_EQ(got[i].size(), 1u);
        EXPECT_EQ(got[i][0].cmd, 83006u);
        EXPECT_EQ(got[i][0].peer, 503u);
    }
}

TEST_F(FakeMeetingRoom, EachKindReachesItsMembers) {
    JoinMember(A, 4);
    JoinMember(B, 5);
    JoinMember(C, 5);
    std::vector<PeerFrame> got[kMembers];
    Collect(got);
    const uint32_t idB = m_members[B].memberId, idC = m_members[C].memberId;
    std::vector<uint8_t> voteAnswer(10, 0);
    voteAnswer[0] = 2;
    const struct {
        const char* name;
        int from;
        uint32_t cmd;
        uint32_t peer;
        std::vector<uint8_t> payload;
        std::vector<int> to;
    } rows[] = {
        {"fullScreen", A, 83017, 0, {1}, {A, B, C}},
        {"layout", A, 83008, 0, std::vector<uint8_t>(8, 1), {A, B, C}},
        {"sourcesClear", B, 83018, 0, {}, {A, B, C}},
        {"whiteboardState", B, 83024, 0, {1, 0}, {A, B, C}},
        {"permissionToOneGoesToAll", A, 83022, idB, {0, 1, 0, 0, 0, 0}, {A, B, C}},
        {"whiteboardDataNotBack", B, 83025, 0, {9, 9, 9}, {A, C}},
        {"settingsQueryToItsMember", A, 83019, idB, {0, 0}, {B}},
        {"kickToItsMember", A, 83023, idC, {}, {C}},
        {"voteAnswerToAllButTheAnswerer", C, 83027, 0, voteAnswer, {A, B}},
        {"channelControlStaysAtTheServer", A, 82902, 0, {1, 2}, {}},
        {"remoteSettingsPastTheRoomRange", A, 83020, 0, {1}, {}},
    };
    std::vector<size_t> taken(kMembers, 0);
    for (int i = 0; i < kMembers; ++i) {
        taken[i] = m_server.GetFrames(i).size();
    }
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(m_members[row.from].Send(row.cmd, row.peer, row.payload));
        ASSERT_TRUE(WaitTaken(row.from, ++taken[row.from]));
        Collect(got);
        for (int i = 0; i < kMembers; ++i) {
            const bool expected = std::find(row.to.begin(), row.to.end(), i) != row.to.end();
            ASSERT_EQ(got[i].size(), expected ? 1u : 0u) << "member " << i;
            if (expected) {
                EXPECT_EQ(got[i][0].cmd, row.cmd);
                EXPECT_EQ(got[i][0].peer, m_members[row.from].memberId);
                EXPECT_EQ(got[i][0].payload, row.payload);
            }
        }
    }
}

TEST_F(FakeMeetingRoom, StartsGetAStartTimeAndSignInsGoToTheRollCallsStarter) {
    JoinMember(A, 4);
    JoinMember(B, 5);
    JoinMember(C, 5);
    std::vector<PeerFrame> got[kMembers];
    Collect(got);
    // A roll-call {1, minutes, start 0} from B.
    ASSERT_TRUE(m_members[B].Send(83026, 0, {1, 5, 0, 0, 0, 0}));
    ASSERT_TRUE(WaitTaken(B, 1));
    Collect(got);
    uint32_t start = 0;
    for (int i = 0; i < kMembers; ++i) {
        ASSERT_EQ(got[i].size(), 1u) << "member " << i;
        ASSERT_EQ(got[i][0].payload.size(), 6u);
        start = Get32(got[i][0].payload, 2);
        EXPECT_NE(start, 0u);
    }
    // C signs in {2, start, now, n}: only B hears it.
    std::vector<uint8_t> signIn = {2, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    Put32(signIn, 1, start);
    ASSERT_TRUE(m_members[C].Send(83026, 0, signIn));
    ASSERT_TRUE(WaitTaken(C, 1));
    Collect(got);
    EXPECT_EQ(got[A].size(), 0u);
    ASSERT_EQ(got[B].size(), 1u);
    EXPECT_EQ(got[B][0].peer, m_members[C].memberId);
    EXPECT_EQ(got[C].size(), 0u);
    // A vote start (19 bytes and more, start 0) reaches everyone with a later start time.
    std::vector<uint8_t> vote(19, 0);
    vote[0] = 1;
    vote[1] = 2;
    ASSERT_TRUE(m_members[A].Send(83027, 0, vote));
    ASSERT_TRUE(WaitTaken(A, 1));
    Collect(got);
    for (int i = 0; i < kMembers; ++i) {
        ASSERT_EQ(got[i].size(), 1u) << "member " << i;
        EXPECT_GT(Get32(got[i][0].payload, 2), start);
    }
}

}  // namespace

namespace {

// With the AV channels' controller set, a member's channel control comes back to that member
// alone as the controlled side's answers; malformed ones and other targets get none.
TEST_F(FakeMeetingRoom, ChannelControlIsAnsweredToItsSenderByTheController) {
    FakeAVChannelController controller;
    m_server.SetChannelController(&controller);
    JoinMember(A, 4);
    JoinMember(B, 5);
    std::vector<PeerFrame> skip[kMembers];
    Collect(skip, 2);
    // B's camera 2 into cell 5 of channel 1, a move of cell 5 to 0, then a broken request and
    // one for channel 2.
    ASSERT_TRUE(m_members[A].Send(82902, 0, {1, 8, 0, 0xF6, 0x01, 0, 0, 2, 5}));
    ASSERT_TRUE(m_members[A].Send(82902, 0, {1, 4, 5, 0}));
    ASSERT_TRUE(m_members[A].Send(82902, 0, {1, 4, 5}));
    ASSERT_TRUE(m_members[A].Send(82902, 0, {2, 1}));
    ASSERT_TRUE(WaitTaken(0, 4));
    std::vector<PeerFrame> got[kMembers];
    Collect(got, 2);
    std::vector<PeerFrame> answers;
    for (const PeerFrame& f : got[A]) {
        if (f.cmd == 82902) answers.push_back(f);
    }
    ASSERT_EQ(answers.size(), 2u);
    // 109: 81 cells of 16 bytes, cell 5 holding member 502's camera 2.
    ASSERT_EQ(answers[0].payload.size(), 2u + 4 + 16 * 81);
    EXPECT_EQ(answers[0].payload[1], 109);
    EXPECT_EQ(Get32(answers[0].payload, 2), 81u);
    EXPECT_EQ(Get32(answers[0].payload, 6 + 16 * 5), 502u);
    EXPECT_EQ(answers[0].payload[6 + 16 * 5 + 4], 2);
    EXPECT_EQ(answers[1].payload, (std::vector<uint8_t>{1, 105, 5, 0}));
    EXPECT_EQ(Get32(controller.GetCell(1, 0), 0), 502u) << "swapped";
    EXPECT_EQ(std::count_if(got[B].begin(), got[B].end(), [](const PeerFrame& f) { return f.cmd == 82902; }), 0);
    m_server.SetChannelController(nullptr);
}

}  // namespace
