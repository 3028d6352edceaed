// The user-call, message and data-call layers: relay routing by type and length through the
// dispatcher, the senders byte for byte as the server receives them, member and channel
// lists in batches, the user-group command, and a call between two terminals through the
// server's forwarding.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "cms/CmsLayerSession.h"
#include "support/RecordingAVManager.h"
#include "platform/CodePage.h"

namespace {

// Routing cases build a payload, hand it straight to DispatchPacket and compare the session's
// recorded calls with an expected list, so they need no server. Sender cases log a session in to a
// FakeCmsServer, call the senders and compare the frames read back through SentFrames. A relay
// payload is a little-endian u32 type, one byte that usually holds the call type, then the body;
// type and length together decide whether an event results. The last test joins the two halves:
// what one session sends, the server forwards and the other session's dispatcher reports. Sessions
// that log in must be uninitialised before they are destroyed.
std::vector<BYTE> Bytes(std::initializer_list<int> values) {
    std::vector<BYTE> b;
    for (int v : values) {
        b.push_back(static_cast<BYTE>(v));
    }
    return b;
}

// The first argument is taken by value, so appending leaves the caller's vector alone and calls
// can nest: Concat(Concat({2}, id1), {9}) gives 02 04 03 02 01 09.
std::vector<BYTE> Concat(std::vector<BYTE> a, const std::vector<BYTE>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Low byte first: 0x01020304 becomes 04 03 02 01, which is why the HangupFour case below spells
// its cut-off id as 4, 3, 2.
std::vector<BYTE> Le32(DWORD v) { return cmswire::Buf().U32(v).b; }

// ---------------------------------------------------------------------------------------
// Routing

struct RelayCase {
    // Becomes the suffix of the gtest name, so it must be unique in the table and hold only
    // letters, digits or underscores.
    const char* name;
    DWORD type;
    std::vector<BYTE> after;  // bytes after the u32 type
    // An empty list means the relay must be dropped without reaching the session's handlers.
    std::vector<CallEvent> expected;
};

constexpr DWORD kPeer = 77;

// Length rules pinned here, counted after the type: request takes one or two bytes, reject and
// busy exactly one, hangup exactly five. The list relays need at least the call-type byte and drop
// a trailing partial id: MembersPartialId has 1 + 4 + 3 bytes and reports one id.
std::vector<RelayCase> RelayCases() {
    const std::vector<BYTE> id1 = Le32(0x01020304);
    const std::vector<BYTE> id2 = Le32(0x0A0B0C0D);
    const std::vector<BYTE> ids = Concat(id1, id2);
    // The accept and connect events must return these bytes unchanged, without the call-type byte
    // in front of them.
    const std::vector<BYTE> media(348, 0x5A);
    const std::vector<BYTE> shortMedia(176, 0x5B);
    // Events of types 7 to 11 carry -1 where the others carry the call type, and their data starts
    // after the first byte: broadcast {2, 0} is reported as {0}.
    return {
        {"RequestTypeOnly", 1, {2}, {{"request", 2, kPeer}}},
        {"RequestTwoBytes", 1, {2, 9}, {{"request", 2, kPeer}}},
        {"RequestThreeBytes", 1, {2, 9, 9}, {}},
        {"RequestEmpty", 1, {}, {}},
        {"AcceptTypeOnly", 2, {2}, {}},
        {"AcceptMedia", 2, Concat({2}, media), {{"accepted", 2, kPeer, media}}},
        {"RejectTypeOnly", 3, {1}, {{"rejected", 1, kPeer}}},
        {"RejectTwoBytes", 3, {1, 0}, {}},
        {"BusyTypeOnly", 4, {3}, {{"busy", 3, kPeer}}},
        {"BusyTwoBytes", 4, {3, 0}, {}},
        {"ConnectTypeOnly", 5, {2}, {}},
        {"ConnectShortForm", 5, Concat({2}, shortMedia), {{"connect", 2, kPeer, shortMedia}}},
        {"HangupFive", 6, Concat({2}, id1), {{"hangup", 2, kPeer, {}, 0x01020304}}},
        {"HangupFour", 6, {2, 4, 3, 2}, {}},
        {"HangupSix", 6, Concat(Concat({2}, id1), {9}), {}},
        {"MembersEmpty", 7, {}, {}},
        {"MembersTypeOnly", 7, {2}, {{"members", -1, kPeer, {}}}},
        {"MembersTwo", 7, Concat({2}, ids), {{"members", -1, kPeer, ids}}},
        {"MembersPartialId", 7, Concat(Concat({2}, id1), {1, 2, 3}), {{"members", -1, kPeer, id1}}},
        {"SharedEmpty", 8, {}, {}},
        {"SharedOne", 8, Concat({2}, id2), {{"shared", -1, kPeer, id2}}},
        {"UnsharedEmpty", 9, {}, {}},
        {"UnsharedPartialId", 9, Concat(Concat({2}, id1), {7}), {{"unshared", -1, kPeer, id1}}},
        {"BroadcastEmpty", 10, {}, {}},
        {"BroadcastStop", 10, {2, 0}, {{"broadcast", -1, kPeer, {0}}}},
        {"BannersEmpty", 11, {}, {}},
        {"Banners", 11, Concat({1}, Le32(0)), {{"banners", -1, kPeer, Le32(0)}}},
        {"UnknownType", 14, {2}, {}},
        {"TypeZero", 0, {2}, {}},
    };
}

class RelayRouting : public ::testing::TestWithParam<RelayCase> {};

TEST_P(RelayRouting, ByTypeAndLengthRule) {
    const RelayCase& c = GetParam();
    CmsLayerSession s;
    // The type is counted in the size passed on, so HangupFive is dispatched as 4 + 5 = 9 bytes.
    const std::vector<BYTE> payload = Concat(Le32(c.type), c.after);
    s.DispatchPacket(80011, kPeer, payload.data(), static_cast<int32_t>(payload.size()));
    // Whole lists are compared, so a second or unexpected event fails the case just as a missing
    // one does.
    EXPECT_EQ(s.calls, c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, RelayRouting, ::testing::ValuesIn(RelayCases()),
    [](const ::testing::TestParamInfo<RelayCase>& info) { return info.param.name; });

// ---------------------------------------------------------------------------------------
// Senders against the server

constexpr DWORD kSelf = 9001;

// The SentFrames reader is made after the login has finished. The tests count frames exactly, so
// login traffic must stay out of what it returns.
class UserCallSenders : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_server.Start());
        m_session = std::make_unique<CmsLayerSession>();
        ASSERT_TRUE(LogInLayerSession(m_server, *m_session, "op", kSelf));
        m_sent = std::make_unique<SentFrames>(m_server, 0);
    }
    // gtest runs this even when an ASSERT in SetUp failed, so the session may not exist yet. The
    // server stops last, after the session that is connected to it has gone.
    void TearDown() override {
        if (m_session) {
            m_session->Uninit();  // threads end before the object is torn down
        }
        m_session.reset();
        m_server.Stop();
    }
    // Tests call this once, after their last send. A refused send is therefore proved by its
    // absence from the complete list.
    std::vector<FakeCmsServer::Frame> Sent() { return m_sent->Take(*m_session); }

    // Declared first so that it is destroyed last: the recording manager stays in place while the
    // server and session members are torn down.
    RecordingAVManagerScope m_scope;
    FakeCmsServer m_server;
    std::unique_ptr<CmsLayerSession> m_session;
    std::unique_ptr<SentFrames> m_sent;
};

TEST_F(UserCallSenders, CallRelaysByteForByte) {
    const std::vector<BYTE> media(348, 0x5A);
    const std::vector<BYTE> shortMedia(176, 0x5B);
    m_session->SendCallRequest(2, kPeer);
    m_session->SendCallAccept(2, kPeer, media.data(), 348);
    m_session->SendCallReject(1, kPeer);
    m_session->SendCallBusy(3, kPeer);
    m_session->SendCallConnect(2, kPeer, shortMedia.data(), 176);
    // The middle argument is the id put in the body, separate from the destination peer: 0x2329 is
    // 9001 and travels as 29 23 00 00.
    m_session->SendCallHangup(2, 0x00002329, kPeer);
    m_session->SendCallHangup(2, kSelf, 0);  // to peer 0: nothing
    const std::vector<FakeCmsServer::Frame> sent = Sent();

    const std::vector<std::vector<BYTE>> expected = {
        Bytes({1, 0, 0, 0, 2}),
        Concat(Bytes({2, 0, 0, 0, 2}), media),
        Bytes({3, 0, 0, 0, 1}),
        Bytes({4, 0, 0, 0, 3}),
        Concat(Bytes({5, 0, 0, 0, 2}), shortMedia),
        Bytes({6, 0, 0, 0, 2, 0x29, 0x23, 0, 0}),
    };
    // Seven calls were made and six frames are expected, since the hangup to peer 0 leaves none.
    // The check must be fatal because the loop indexes expected by the same count.
    ASSERT_EQ(sent.size(), expected.size());
    for (size_t i = 0; i < sent.size(); ++i) {
        EXPECT_EQ(sent[i].cmd, 80011u) << "relay " << i;
        EXPECT_EQ(sent[i].peer, kPeer) << "relay " << i;
        EXPECT_EQ(sent[i].payload, expected[i]) << "relay " << i;
    }
}

TEST_F(UserCallSenders, RelayAndGroupCommandSizeLimits) {
    const std::vector<BYTE> data(1018, 0x42);
    // The limit applies to the data, not the whole payload: 1017 bytes plus the five-byte relay
    // head make 1022. The group command has a four-byte head, yet it too stops at 1017 data bytes,
    // giving 1021.
    m_session->SendCallRelay(2, kPeer, 8, data.data(), 1017);
    m_session->SendCallRelay(2, kPeer, 8, data.data(), 1018);  // over the limit: nothing
    m_session->SendCallRelay(2, kPeer, 9, data.data(), -1);    // the head alone
    m_session->SendGroupCommand(0, 5, data.data(), 1017);
    m_session->SendGroupCommand(0, 5, data.data(), 1018);
    // A chat message has no head and no terminating NUL: the two text bytes are the entire
    // payload.
    m_session->SendChatMessage(kPeer, "hi", 2);
    const std::vector<FakeCmsServer::Frame> sent = Sent();
    ASSERT_EQ(sent.size(), 4u);
    EXPECT_EQ(sent[0].payload.size(), 1022u);
    EXPECT_EQ(sent[0].payload, Concat(Bytes({8, 0, 0, 0, 2}), std::vector<BYTE>(1017, 0x42)));
    EXPECT_EQ(sent[1].payload, Bytes({9, 0, 0, 0, 2}));
    EXPECT_EQ(sent[2].cmd, 80101u);
    EXPECT_EQ(sent[2].peer, 0u);
    EXPECT_EQ(sent[2].payload, Concat(Bytes({5, 0, 0, 0}), std::vector<BYTE>(1017, 0x42)));
    EXPECT_EQ(sent[3].cmd, 80071u);
    EXPECT_EQ(sent[3].peer, kPeer);
    EXPECT_EQ(sent[3].payload, Bytes({'h', 'i'}));
}

TEST_F(UserCallSenders, AudioBroadcastStopToEveryone) {
    const BYTE stop = 0;
    // Peer 0 is a valid destination here, unlike for a hangup. The frame holds type 10, then 2,
    // then the stop byte 0; the 2 is there although no call state was set.
    m_session->SendAudioBroadcast(0, &stop, 1);
    const std::vector<FakeCmsServer::Frame> sent = Sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].cmd, 80011u);
    EXPECT_EQ(sent[0].peer, 0u);
    EXPECT_EQ(sent[0].payload, Bytes({10, 0, 0, 0, 2, 0}));
}

// The ids of an id-list relay after its five-byte head.
std::vector<DWORD> IdsOf(const FakeCmsServer::Frame& f) {
    std::vector<DWORD> ids;
    // An id is read only when all four bytes are present: a 13-byte payload gives ids at offsets 5
    // and 9, and one of five bytes or fewer gives none.
    for (size_t off = 5; off + 4 <= f.payload.size(); off += 4) {
        ids.push_back(cmswire::Get32(f.payload.data() + off));
    }
    return ids;
}

TEST_F(UserCallSenders, MemberListIn254IdBatches) {
    // 300 members besides the peer and the terminal itself, all in the call.
    std::vector<DWORD> members;
    for (DWORD i = 0; i < 300; ++i) {
        // Ids rise in steps of three from 20000 to 20897, so the vector is already in the
        // ascending order that the final comparison expects.
        members.push_back(20000 + i * 3);
        m_session->AddOnlineUser(members.back(), 1);
    }
    m_session->AddOnlineUser(kPeer, 1);
    m_session->AddOnlineUser(15000, 0);  // online, not in the call
    m_session->SetUserInCall(kSelf, 1);
    // The call type set here is the byte that appears after the relay type in both batches.
    m_session->SetCallState(kPeer, 2);
    m_session->SendCallMemberList(kPeer);
    const std::vector<FakeCmsServer::Frame> sent = Sent();

    ASSERT_EQ(sent.size(), 2u);
    // 254 ids take 1016 bytes and fit the 1017-byte data limit; a 255th would need 1020. The
    // remaining 300 - 254 = 46 ids go in the second frame.
    EXPECT_EQ(sent[0].payload.size(), 5u + 254 * 4);
    EXPECT_EQ(sent[1].payload.size(), 5u + 46 * 4);
    std::vector<DWORD> all;
    for (const FakeCmsServer::Frame& f : sent) {
        EXPECT_EQ(f.cmd, 80011u);
        EXPECT_EQ(f.peer, kPeer);
        EXPECT_EQ(cmswire::Get32(f.payload.data()), 7u);
        EXPECT_EQ(f.payload[4], 2);
        const std::vector<DWORD> ids = IdsOf(f);
        all.insert(all.end(), ids.begin(), ids.end());
    }
    // Equality rules out lost, repeated or reordered ids across the batch boundary, and also shows
    // that the peer, the terminal itself and the idle user 15000 were left out.
    EXPECT_EQ(all, members);
}

// The one call member is the receiver itself and the one channel is not shared, so both lists are
// empty. No frame with a bare head may go out, although the receiving side would accept one for
// members.
TEST_F(UserCallSenders, EmptyListsSendNothing) {
    m_session->AddOnlineUser(kPeer, 1);
    m_session->SendCallMemberList(kPeer);
    m_session->AddChannel(1, 9, 0, CHANNEL_KIND_NORMAL, 0, 0, 0, 0, 0, 0, "c");
    m_session->SendSharedChannels(kPeer);
    EXPECT_TRUE(Sent().empty());
}

TEST_F(UserCallSenders, AnnounceGoesToEveryOtherMember) {
    m_session->AddOnlineUser(30, 1);
    m_session->AddOnlineUser(40, 1);
    m_session->AddOnlineUser(50, 0);
    m_session->AddOnlineUser(60, 1);  // the new member
    m_session->SetUserInCall(kSelf, 1);
    m_session->SetCallState(30, 1);
    // The new member 60 is the subject and not a recipient, 50 is online but outside the call, and
    // the terminal does not write to itself. That leaves 30 and 40, each getting a list with the
    // single id 60.
    m_session->AnnounceCallMember(60);
    const std::vector<FakeCmsServer::Frame> sent = Sent();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].peer, 30u);
    EXPECT_EQ(sent[1].peer, 40u);
    for (const FakeCmsServer::Frame& f : sent) {
        EXPECT_EQ(f.payload, Bytes({7, 0, 0, 0, 1, 60, 0, 0, 0}));
    }
}

TEST_F(UserCallSenders, SharedChannelsInOneFrame) {
    // Channels are added as 5, 3, 9, 4 but must be sent as 3, 5, 9, so the frame does not follow
    // insertion order. Channel 4 is never marked as shared and stays out.
    for (DWORD id : {5u, 3u, 9u, 4u}) {
        m_session->AddChannel(id, 100, id, CHANNEL_KIND_NORMAL, 0, 0, 0, 0, 0, 0, "c");
    }
    for (DWORD id : {3u, 5u, 9u}) {
        m_session->FindChannel(id)->byCallShared = 1;
    }
    m_session->SetCallState(kPeer, 2);
    m_session->SendSharedChannels(kPeer);
    const std::vector<FakeCmsServer::Frame> sent = Sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].payload,
              Bytes({8, 0, 0, 0, 2, 3, 0, 0, 0, 5, 0, 0, 0, 9, 0, 0, 0}));
}

// The count is in units, not bytes: 19 repeats of a three-byte UTF-8 character give 57 bytes.
std::string Repeat(const std::string& unit, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) {
        s += unit;
    }
    return s;
}

struct GroupNameCase {
    const char* name;
    std::string utf8;  // the name as the user typed it
    bool sent;
};

// Reuses the logged-in fixture with parameters, so every name is tried on a fresh server and
// session.
class UserGroupNames : public UserCallSenders,
                       public ::testing::WithParamInterface<GroupNameCase> {};

TEST_P(UserGroupNames, WithinTheLimitsOnly) {
    const GroupNameCase& c = GetParam();
    // CreateUserGroup takes the name in the ANSI code page but the frame carries UTF-8. That code
    // page must be able to hold the character, or the bytes could not come back unchanged.
    const std::string ansi = Utf8ToAnsiString(c.utf8);
    m_session->CreateUserGroup(ansi.c_str());
    const std::vector<FakeCmsServer::Frame> sent = Sent();
    if (!c.sent) {
        EXPECT_TRUE(sent.empty());
        return;
    }
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].cmd, 80101u);
    EXPECT_EQ(sent[0].peer, 0u);
    // The length field counts the terminating NUL: "g" gives n = 2 and the payload E9 03 00 00 02
    // 00 00 00 67 00.
    const size_t n = c.utf8.size() + 1;
    cmswire::Buf expected;
    expected.U32(1001).U32(static_cast<uint32_t>(n)).Str(c.utf8).U8(0);
    EXPECT_EQ(sent[0].payload, expected.b);
}

// The limit is 60 UTF-8 bytes with the NUL, not a number of characters: 59 Latin letters pass,
// while 20 Chinese characters are refused. Mixed is 3 + 56 + 1 = 60 and just fits.
INSTANTIATE_TEST_SUITE_P(
    Limits, UserGroupNames,
    ::testing::Values(GroupNameCase{"Empty", "", false},
                      GroupNameCase{"OneCharacter", "g", true},
                      GroupNameCase{"Latin59", Repeat("a", 59), true},
                      GroupNameCase{"Latin60", Repeat("a", 60), false},
                      GroupNameCase{"Chinese19", Repeat("组", 19), true},   // 57 bytes + NUL
                      GroupNameCase{"Chinese20", Repeat("组", 20), false},  // 60 bytes + NUL
                      GroupNameCase{"Mixed", "组" + Repeat("a", 56), true},   // 59 bytes + NUL
                      GroupNameCase{"MixedOver", "组" + Repeat("a", 57), false}),
    [](const ::testing::TestParamInfo<GroupNameCase>& info) { return info.param.name; });

TEST(CallState, StoredSignExtendedAndMembersLookedUp) {
    CmsLayerSession s;
    s.SetCallState(77, 2);
    EXPECT_EQ(s.GetCallType(), 2);
    EXPECT_EQ(s.GetCallPeer(), 77u);
    // A negative type must read back as -1; widening the stored byte without its sign would give
    // 255.
    s.SetCallState(78, -1);
    EXPECT_EQ(s.GetCallType(), -1);
    s.SetCallState(0, 0);
    EXPECT_EQ(s.GetCallType(), 0);
    EXPECT_EQ(s.GetCallPeer(), 0u);

    s.AddOnlineUser(30, 1);
    s.AddOnlineUser(40, 0);
    EXPECT_TRUE(s.IsCallMember(30));
    EXPECT_FALSE(s.IsCallMember(40));
    // An id that was never added is simply not a member; the lookup must cope with a missing user.
    EXPECT_FALSE(s.IsCallMember(50));
}

TEST(OwnRights, BroadcastRightFollowsTheRightsMessage) {
    CmsLayerSession s;
    EXPECT_FALSE(s.HasBroadcastRight(0));
    const std::vector<BYTE> on = Le32(1u << 26);
    s.DispatchPacket(80008, 0, on.data(), 4);
    EXPECT_TRUE(s.HasBroadcastRight(0));
    // The second message replaces the rights word instead of adding to it, so bit 26 disappears
    // when only bit 0 arrives.
    const std::vector<BYTE> off = Le32(1u);
    s.DispatchPacket(80008, 0, off.data(), 4);
    EXPECT_FALSE(s.HasBroadcastRight(0));
    EXPECT_TRUE(s.HasAutoAnswerRight(0));
}

// The counts live outside the object because it is deleted during the test. They must outlive it,
// so the test declares them before the session.
class RecordingStack : public IZRH323Stack {
public:
    explicit RecordingStack(int* stops, int* deletes) : m_stops(stops), m_deletes(deletes) {}
    ~RecordingStack() override { ++*m_deletes; }
    void Stop() override { ++*m_stops; }

private:
    int* m_stops;
    int* m_deletes;
};

TEST(H323Sink, UninitStopsAndFreesAHeldStackOnce) {
    int stops = 0;
    int deletes = 0;
    CmsLayerSession s;
    // With no stack attached and a null argument the event handler still has to return true.
    EXPECT_TRUE(s.OnH323Event00(nullptr, 0));
    // Attaching hands over ownership: the session deletes the stack, so the test must not.
    s.AttachH323Stack(new RecordingStack(&stops, &deletes));
    s.Uninit();
    EXPECT_EQ(stops, 1);
    EXPECT_EQ(deletes, 1);
    // Uninit has already let go of the stack, so a further release finds nothing and must not
    // delete twice.
    s.ReleaseH323();
    EXPECT_EQ(deletes, 1);
}

// ---------------------------------------------------------------------------------------
// Two terminals in one call through the server

TEST(TwoTerminals, RequestAcceptMembersAndHangupThroughTheServer) {
    RecordingAVManagerScope scope;
    FakeCmsServer server;
    ASSERT_TRUE(server.Start());
    // Forwarding delivers a frame to the terminal named as its peer and puts the sender there
    // instead, which is why B sees kA in its events.
    server.SetForwarding(true);
    constexpr DWORD kA = 9001;
    constexpr DWORD kB = 9002;
    constexpr DWORD kC = 9003;
    CmsLayerSession a;
    // Declared after its session and so destroyed before it: Uninit runs first even when a failed
    // ASSERT leaves the test early.
    UninitFirst guardA(a);
    CmsLayerSession b;
    UninitFirst guardB(b);
    ASSERT_TRUE(LogInLayerSession(server, a, "alice", kA));
    ASSERT_TRUE(LogInLayerSession(server, b, "bob", kB));

    a.SendCallRequest(2, kB);
    ASSERT_TRUE(b.PumpUntil([&] { return !b.calls.empty(); }, 5000));
    EXPECT_EQ(b.calls.back(), (CallEvent{"request", 2, kA}));

    std::vector<BYTE> media(348);
    for (size_t i = 0; i < media.size(); ++i) {
        // The value depends on the position, wrapping at 256 (index 37 gives 259, stored as 3), so
        // shifted or cut media would not compare equal.
        media[i] = static_cast<BYTE>(i * 7);
    }
    b.SetCallState(kA, 2);
    b.SendCallAccept(2, kA, media.data(), static_cast<int32_t>(media.size()));
    ASSERT_TRUE(a.PumpUntil([&] { return !a.calls.empty(); }, 5000));
    EXPECT_EQ(a.calls.back(), (CallEvent{"accepted", 2, kB, media}));

    // A holds a third member in its call and tells B.
    a.SetCallState(kB, 2);
    a.AddOnlineUser(kB, 1);
    a.AddOnlineUser(kC, 1);
    a.SetUserInCall(kA, 1);
    a.SendCallMemberList(kB);
    // B already holds the request event, so the wait is for a count of two; waiting for a
    // non-empty list would return at once.
    ASSERT_TRUE(b.PumpUntil([&] { return b.calls.size() >= 2; }, 5000));
    EXPECT_EQ(b.calls.back(), (CallEvent{"members", -1, kA, Le32(kC)}));

    a.SendCallHangup(2, kA, kB);
    ASSERT_TRUE(b.PumpUntil([&] { return b.calls.size() >= 3; }, 5000));
    EXPECT_EQ(b.calls.back(), (CallEvent{"hangup", 2, kA, {}, kA}));
    // The final counts show that nothing was echoed or delivered twice: B saw the request, the
    // members and the hangup, A just the acceptance.
    EXPECT_EQ(b.calls.size(), 3u);
    EXPECT_EQ(a.calls.size(), 1u);

}

}  // namespace
