// The dispatcher without a link: length rules at each boundary, the login reply, user
// records, open-channel answers, routes and the pending opens. Payloads are written by hand.

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "cms/CmsTestSession.h"
#include "peers/CmsWire.h"
#include "peers/MeetingWire.h"
#include "platform/ByteOrder.h"

namespace {

// With every byte equal, a 4-byte field at any offset reads the same in either byte order: fill 1
// gives 0x01010101, the value Effect looks for.
std::vector<BYTE> Filled(size_t len, BYTE fill) { return std::vector<BYTE>(len, fill); }

// An empty vector goes down as a null pointer with length 0, so frames without a payload also run
// the dispatcher with no buffer behind them. The peer defaults to 7 for the tests that do not look
// at it.
void Dispatch(CmsTestSession& s, DWORD cmd, const std::vector<BYTE>& p, DWORD peer = 7) {
    s.DispatchPacket(cmd, peer, p.empty() ? nullptr : p.data(), static_cast<int32_t>(p.size()));
}

// One frame of len bytes, all of them equal to fill, and the effect it must have on a fresh
// session.
struct LengthCase {
    DWORD cmd;
    int32_t len;
    // Mostly 1, so that ids come out as 0x01010101; the 80005 rows send zeros and the 80006 rows
    // send 4.
    BYTE fill;
    int expected;  // how many times the command's effect was seen
};

// What each command does when its frame passes, counted.
int Effect(CmsTestSession& s, DWORD cmd) {
    // Commands that fill a list return its size, and those that change one value return 1 once it
    // has changed, so 0 means that the frame was dropped. Call it after the dispatch, on the same
    // session.
    switch (cmd) {
        case 80001:
        case 80002:
            return static_cast<int>(s.GetOnlineUsers().size());
        case 80003:
            // The test body adds this user before the dispatch, so here the effect is that the
            // user is gone.
            return s.FindUser(0x01010101) ? 0 : 1;
        case 80005:
            return s.GetState() == CMS_STATE_LOGGED_IN ? 1 : 0;
        case 80006:
            return static_cast<int>(s.loginFailures.size());
        case 80008:
            return s.GetOwnRights() == 0x01010101 ? 1 : 0;
        case 80010:
            return static_cast<int>(s.versionInfos.size());
        case 80011:
            return static_cast<int>(s.relays.size());
        case 80013:
            return s.GetVtduAddress1()->ID == 0x01010101 ? 1 : 0;
        case 80015:
            return static_cast<int>(s.openReplies.size());
        case 80016:
            return static_cast<int>(s.openFailures.size());
        case 80019:
            return static_cast<int>(s.serverAddresses.size());
        case 80024:
            // A 344-byte frame must give 10 and an 8-byte one 1. A frame taken both ways would
            // show as 11 and fail its row.
            return static_cast<int>(s.talkRoutes.size() * 10 + s.talkReplies.size());
        case 80025:
            return static_cast<int>(s.streamRoutes.size());
        case 80033:
            return static_cast<int>(s.deviceUrls.size());
        case 80081:
            return static_cast<int>(s.eventTypes.size());
        case 81004:
            // The pointer is used unchecked here and for 81005, so the device must already be in
            // the session.
            return s.FindDevice(0x01010101)->byOnline;
        case 81005:
            return s.FindDevice(0x01010101)->byOnline ? 0 : 1;
        default:
            // No row expects -1, so a command added to the table without a case here fails instead
            // of passing by accident.
            return -1;
    }
}

class DispatchLengthRule : public ::testing::TestWithParam<LengthCase> {};

TEST_P(DispatchLengthRule, PassesOnlyAtTheRuleBoundary) {
    const LengthCase& c = GetParam();
    CmsTestSession s;
    // Removing a user only shows if the user is there first. The id is what four bytes of 1 read
    // as, so the filled frame names this user.
    if (c.cmd == 80003) {
        tag_CMS_USER_INFO user{};
        user.dwTerminalID = 0x01010101;
        s.AddUser(&user, 1);
    }
    if (c.cmd == 81004 || c.cmd == 81005) {
        // The device starts in the state opposite to the one the command sets: offline for 81004,
        // online for 81005. A dropped frame leaves it that way and Effect returns 0.
        s.AddDevice(0, 0x01010101, 0, 0, 0, 0, 0, 0, 0, 0, "d", c.cmd == 81005 ? 1 : 0);
    }
    Dispatch(s, c.cmd, Filled(static_cast<size_t>(c.len), c.fill));
    EXPECT_EQ(Effect(s, c.cmd), c.expected) << "command " << c.cmd << " length " << c.len;
}

// talk reply effects: tens = routes, units = talk replies
INSTANTIATE_TEST_SUITE_P(
    Boundaries, DispatchLengthRule,
    ::testing::Values(
        LengthCase{80001, 83, 1, 0}, LengthCase{80001, 84, 1, 1}, LengthCase{80001, 85, 1, 0},
        LengthCase{80001, 100, 1, 0}, LengthCase{80001, 111, 1, 0}, LengthCase{80001, 112, 1, 1},
        LengthCase{80001, 113, 1, 0}, LengthCase{80002, 84, 1, 1}, LengthCase{80002, 112, 1, 1},
        LengthCase{80002, 111, 1, 0}, LengthCase{80003, 3, 1, 0}, LengthCase{80003, 4, 1, 1},
        LengthCase{80003, 5, 1, 0}, LengthCase{80005, 124, 0, 0}, LengthCase{80005, 125, 0, 1},
        LengthCase{80006, 0, 4, 0}, LengthCase{80006, 1, 4, 1}, LengthCase{80006, 2, 4, 0},
        LengthCase{80008, 3, 1, 0}, LengthCase{80008, 4, 1, 1}, LengthCase{80008, 5, 1, 0},
        LengthCase{80010, 1, 1, 0}, LengthCase{80010, 2, 1, 1}, LengthCase{80011, 3, 1, 0},
        LengthCase{80011, 4, 1, 1}, LengthCase{80013, 343, 1, 0}, LengthCase{80013, 344, 1, 1},
        LengthCase{80013, 345, 1, 0}, LengthCase{80015, 283, 1, 0}, LengthCase{80015, 284, 1, 1},
        LengthCase{80015, 285, 1, 0}, LengthCase{80015, 303, 1, 0}, LengthCase{80015, 304, 1, 1},
        LengthCase{80015, 305, 1, 0}, LengthCase{80016, 7, 1, 0}, LengthCase{80016, 8, 1, 1},
        LengthCase{80016, 9, 1, 0}, LengthCase{80019, 8, 1, 0}, LengthCase{80019, 9, 1, 1},
        LengthCase{80019, 10, 1, 0}, LengthCase{80024, 0, 1, 0}, LengthCase{80024, 1, 1, 10},
        LengthCase{80024, 2, 1, 0}, LengthCase{80024, 7, 1, 0}, LengthCase{80024, 8, 1, 1},
        LengthCase{80024, 9, 1, 0}, LengthCase{80024, 268, 1, 0}, LengthCase{80024, 269, 1, 1},
        LengthCase{80024, 270, 1, 0}, LengthCase{80024, 343, 1, 0}, LengthCase{80024, 344, 1, 10},
        LengthCase{80024, 345, 1, 0}, LengthCase{80025, 7, 1, 0}, LengthCase{80025, 8, 1, 1},
        LengthCase{80025, 9, 1, 0}, LengthCase{80025, 140, 1, 0}, LengthCase{80025, 141, 1, 1},
        LengthCase{80025, 142, 1, 0}, LengthCase{80033, 17, 1, 1}, LengthCase{80033, 18, 1, 0},
        LengthCase{80033, 19, 1, 1}, LengthCase{80033, 30, 1, 1}, LengthCase{80033, 31, 1, 0},
        LengthCase{80033, 32, 1, 1}, LengthCase{80081, 0, 1, 0}, LengthCase{80081, 1, 1, 1},
        LengthCase{81004, 3, 1, 0}, LengthCase{81004, 4, 1, 1}, LengthCase{81004, 5, 1, 0},
        LengthCase{81005, 3, 1, 0}, LengthCase{81005, 4, 1, 1}, LengthCase{81005, 5, 1, 0}),
    [](const ::testing::TestParamInfo<LengthCase>& i) {
        // googletest wants unique names made of letters, digits and underscores. Command plus
        // length stays unique only while no two rows differ in fill alone.
        return "cmd" + std::to_string(i.param.cmd) + "_len" + std::to_string(i.param.len);
    });

TEST(Dispatch, IgnoresOutgoingAndUnknownCommands) {
    CmsTestSession s;
    for (DWORD cmd : {1u, 80014u, 80017u, 80018u, 80020u, 80044u, 82001u, 83001u, 99999u, 0u}) {
        Dispatch(s, cmd, Filled(16, 1));
    }
    // 80018 once more without a payload, so that being ignored does not depend on the 16 bytes
    // sent above.
    Dispatch(s, 80018, {});
    // State, user list, relays and events must all look as they do in a new session.
    EXPECT_EQ(s.GetState(), CMS_STATE_IDLE);
    EXPECT_TRUE(s.GetOnlineUsers().empty());
    EXPECT_TRUE(s.relays.empty());
    EXPECT_TRUE(s.events.empty());
}

TEST(Dispatch, UnparsedCommandsReachTheirEvents) {
    CmsTestSession s;
    // A null payload is enough for these: each raises one event, in the order sent. 83002 is among
    // them, so an empty frame still records "meetings" although the command has a parsed form,
    // tested below.
    for (DWORD cmd : {80029u, 80030u, 80035u, 80049u, 83002u, 82004u}) {
        Dispatch(s, cmd, {});
    }
    Dispatch(s, 81036, Filled(3, 0));
    EXPECT_EQ(s.events, (std::vector<std::string>{"80029", "80030", "80035", "80049", "meetings",
                                                   "user-list-end", "broadcast-messages"}));
}

// ---- Meeting list ----

meetingwire::Room ListRoom(uint32_t id) {
    // Name, first address, port, user limit and type all derive from the id, so two rooms that
    // were swapped, or one that was copied twice, do not compare equal.
    meetingwire::Room r;
    r.id = id;
    r.name = "room-" + std::to_string(id);
    r.mcu = "mcu";
    r.host = "host";
    r.ip[0] = 0x0A000001 + id;
    r.ip[3] = 0xC0A80101;
    r.port = 9000 + static_cast<uint16_t>(id);
    // Not zero, so a widened old room, which must have 0 here, can be told from one that kept the
    // value.
    r.value174 = 0x5A5A;
    const uint8_t created[8] = {0xE3, 0x07, 5, 17, 9, 30, 15, 5};
    memcpy(r.created, created, 8);
    r.maxUsers = 100 + static_cast<uint16_t>(id);
    r.userCount = 7;
    r.ownUserType = 0x0104;
    r.roomType = static_cast<uint8_t>(id % 4);
    r.hasPassword = 1;
    return r;
}

// The 200-byte record a room of the old form must become.
std::vector<uint8_t> Widened(meetingwire::Room r) {
    // r is a copy, so the caller's room is untouched. Room 1 starts with port 9001 and value174
    // 0x5A5A; once widened it must show 9902 and 0, with the other fields as they were.
    r.port = 9902;
    r.value174 = 0;
    return meetingwire::RoomRecord(r);
}

struct MeetingListCase {
    const char* name;
    std::vector<uint8_t> payload;
    std::vector<std::vector<uint8_t>> rooms;  // the 200-byte records handed up
};
// googletest finds this overload through the argument's namespace and prints the case name on a
// failure; without it the object would be dumped as raw bytes.
void PrintTo(const MeetingListCase& c, std::ostream* os) { *os << c.name; }

class MeetingListForms : public ::testing::TestWithParam<MeetingListCase> {};

TEST_P(MeetingListForms, AreHandedUpInTheWideForm) {
    const MeetingListCase& c = GetParam();
    CmsTestSession s;
    Dispatch(s, 83002, c.payload);
    // ASSERT leaves the test at once, which the indexing on the next line relies on.
    ASSERT_EQ(s.meetingLists.size(), 1u);
    const std::vector<BYTE>& got = s.meetingLists[0];
    // The size follows the rooms handed up, not the count sent: two rooms make 408 bytes, none
    // leaves the bare 8-byte header. It must hold before the slices below are cut.
    ASSERT_EQ(got.size(), 8 + 200 * c.rooms.size());
    EXPECT_EQ(GetU32LE(got.data()), 0x11223344u);  // the server id as sent
    // The count is rewritten too: 1000 sent with two whole records comes out as 2, and 2 sent with
    // the second record cut short comes out as 1.
    EXPECT_EQ(GetU32LE(got.data() + 4), c.rooms.size());
    for (size_t i = 0; i < c.rooms.size(); ++i) {
        // For i = 1 this is bytes 208 to 407.
        const std::vector<BYTE> room(got.begin() + 8 + 200 * i, got.begin() + 8 + 200 * (i + 1));
        EXPECT_EQ(room, c.rooms[i]) << "room " << i;
    }
}

// With a count of 2, 384 bytes make the old form and 408 the wide one. The list with the cut room
// has 8 + 200 + 150 = 358 bytes, which fits neither; it must be read as wide, with the last 150
// bytes dropped.
INSTANTIATE_TEST_SUITE_P(
    Cases, MeetingListForms,
    ::testing::Values(
        MeetingListCase{"WideForm",
                        meetingwire::MeetingList(0x11223344, 2, {meetingwire::RoomRecord(ListRoom(1)),
                                                                 meetingwire::RoomRecord(ListRoom(2))}),
                        {meetingwire::RoomRecord(ListRoom(1)), meetingwire::RoomRecord(ListRoom(2))}},
        // 8 + 2 x 188 bytes: the old form, each room widened with port 9902.
        MeetingListCase{"OldForm",
                        meetingwire::MeetingList(0x11223344, 2,
                                                 {meetingwire::OldRoomRecord(ListRoom(1)),
                                                  meetingwire::OldRoomRecord(ListRoom(3))}),
                        {Widened(ListRoom(1)), Widened(ListRoom(3))}},
        MeetingListCase{"OldFormOneRoom",
                        meetingwire::MeetingList(0x11223344, 1, {meetingwire::OldRoomRecord(ListRoom(2))}),
                        {Widened(ListRoom(2))}},
        // A count above what arrived: only the whole records.
        MeetingListCase{"WideFormCountAboveThePayload",
                        meetingwire::MeetingList(0x11223344, 1000, {meetingwire::RoomRecord(ListRoom(1)),
                                                                    meetingwire::RoomRecord(ListRoom(2))}),
                        {meetingwire::RoomRecord(ListRoom(1)), meetingwire::RoomRecord(ListRoom(2))}},
        MeetingListCase{"WideFormLastRoomCut",
                        meetingwire::MeetingList(0x11223344, 2,
                                                 {meetingwire::RoomRecord(ListRoom(1)),
                                                  std::vector<uint8_t>(150, 0xEE)}),
                        {meetingwire::RoomRecord(ListRoom(1))}},
        MeetingListCase{"NoRooms", meetingwire::MeetingList(0x11223344, 0, {}), {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MeetingRoomType, NamesEachKindAndTakesOtherValuesAsAMeeting) {
    // 1 to 3 have their own text. 0 and 4 are the values on either side of that range and 255 is
    // the top of a byte; all three fall back to the meeting text.
    const struct {
        BYTE type;
        const char* text;
    } cases[] = {{1, "room_type_class"},   {2, "room_type_hz"},      {3, "room_type_sx"},
                 {0, "room_type_meeting"}, {4, "room_type_meeting"}, {255, "room_type_meeting"}};
    for (const auto& c : cases) {
        // A BYTE would be streamed as a character, so the cast is needed to get a readable number.
        EXPECT_STREQ(MeetingRoomTypeText(c.type), c.text) << int(c.type);
    }
}

TEST(Dispatch, ChatAndDeviceControlCarryPeerAndBytes) {
    CmsTestSession s;
    // Peer 42 instead of the default 7, so the number checked below can only have come from this
    // call.
    Dispatch(s, 80071, {'h', 'i'}, 42);
    Dispatch(s, 80066, {1, 2, 3});
    ASSERT_EQ(s.chats.size(), 1u);
    EXPECT_EQ(s.chats[0].first, 42u);
    EXPECT_EQ(s.chats[0].second, (std::vector<BYTE>{'h', 'i'}));
    ASSERT_EQ(s.deviceControls.size(), 1u);
    EXPECT_EQ(s.deviceControls[0], (std::vector<BYTE>{1, 2, 3}));
}

TEST(Dispatch, RelayBroadcastTypesNeedTheCallTypeByte) {
    CmsTestSession s;
    cmswire::Buf stop;
    // Type 10 with two bytes after it: the relay is recorded and "broadcast" is raised.
    stop.U32(10).U8(2).U8(0);
    Dispatch(s, 80011, stop.b);
    cmswire::Buf bare;
    // Type 10 alone is 4 bytes, the shortest relay that passes the length rule. It is recorded
    // like the others, but with no byte after the type it raises no event, hence three relays and
    // two events.
    bare.U32(10);
    Dispatch(s, 80011, bare.b);
    cmswire::Buf messages;
    messages.U32(11).U8(0).U32(0);
    Dispatch(s, 80011, messages.b);
    EXPECT_EQ(s.events, (std::vector<std::string>{"broadcast", "broadcast-messages"}));
    EXPECT_EQ(s.relays.size(), 3u);
}

// ---- Login reply ----

cmswire::LoginReply BaseReply() {
    cmswire::LoginReply r;
    r.userId = 501;
    r.terminalId = 9001;
    // With bits 26 and 0 set, the broadcast and auto-answer checks in the first login test must
    // both come out true.
    r.rights = (1u << 26) | 1u;
    r.valueAt16 = 0xA1B2C3D4;
    // All 24 keys differ: column 0 runs from 100 to 170 in steps of 10, column 1 from 200 to 207
    // and column 2 from 300 to 307. A key taken from the wrong row or column therefore cannot
    // match.
    for (int i = 0; i < 8; ++i) {
        r.keys[i][0] = 100 + i * 10;
        r.keys[i][1] = 200 + i;
        r.keys[i][2] = 300 + i;
    }
    r.flag = 5;
    r.userType = 3;
    r.videoChannels = 2;
    r.name = "\xE5\xBC\xA0\xE4\xB8\x89";            // 张三 in UTF-8
    r.systemName = "\xE7\xB3\xBB\xE7\xBB\x9F";      // 系统
    return r;
}

TEST(LoginReply, FillsIdentityKeysNamesAndTheOwnRecord) {
    CmsTestSession s;
    // Has to come before the reply: the own record checked below takes its account, "operator",
    // from here and not from the reply.
    s.SetLoginInfo(9, "127.0.0.1", 9901, "operator", "0123456789abcdef", 0, 0);
    cmswire::LoginReply r = BaseReply();
    // Row 7 normally holds 170. A zero makes the session derive the key from row 0 instead: 100 +
    // 3 = 103.
    r.keys[7][0] = 0;
    Dispatch(s, 80005, cmswire::BuildLoginReply(r));

    EXPECT_EQ(s.GetState(), CMS_STATE_LOGGED_IN);
    EXPECT_EQ(s.GetUserID(), 501u);
    EXPECT_EQ(s.GetOwnTerminalID(), 9001u);
    // The id is also published in a process-wide atomic, which can be read without a session and
    // keeps its value after this one is gone.
    EXPECT_EQ(g_dwOwnTerminalId.load(), 9001u);
    EXPECT_EQ(s.GetOwnRights(), (1u << 26) | 1u);
    EXPECT_EQ(s.GetMediaChannelKey(0, 0), 100u);
    EXPECT_EQ(s.GetMediaChannelKey(3, 1), 203u);
    EXPECT_EQ(s.GetMediaChannelKey(6, 2), 306u);
    EXPECT_EQ(s.GetMediaChannelKey(7, 0), 103u) << "a zero screen key is the camera-0 key + 3";
    // Rows end at 7 and columns at 2; a lookup outside them, here and on the next line, gives 0.
    EXPECT_EQ(s.GetMediaChannelKey(8, 0), 0u);
    EXPECT_EQ(s.GetMediaChannelKey(0, 3), 0u);
    EXPECT_EQ(s.GetVideoChannelNumber(), 2);
    // Names arrive in UTF-8 and are stored in GBK, so the six bytes of this one become four.
    EXPECT_STREQ(g_szUserName, "\xD5\xC5\xC8\xFD");    // GBK
    EXPECT_STREQ(g_szSystemName, "\xCF\xB5\xCD\xB3");  // GBK

    // The login enters the session's own user in the user map. FindUser goes by the terminal id,
    // 9001, while FindUserById below goes by the user id, 501.
    const tag_CMS_USER_ENTRY* own = s.FindUser(9001);
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->info.dwUserID, 501u);
    EXPECT_EQ(own->info.dwGroupID, 0u);
    EXPECT_STREQ(own->info.szAccount, "operator");
    EXPECT_STREQ(own->info.szName, "\xD5\xC5\xC8\xFD");
    EXPECT_EQ(own->info.dwIP, s.GetLoginRequest().dwLocalIP);
    EXPECT_EQ(own->info.dwValue, 0xA1B2C3D4u);
    EXPECT_EQ(own->info.byUserType, 3);
    EXPECT_EQ(own->info.byClientType, 9);
    // Not a copy of the reply's flag, which BaseReply sets to 5.
    EXPECT_EQ(own->info.byFlag, 1);
    EXPECT_NE(s.FindUserById(501), nullptr);
    EXPECT_TRUE(s.HasBroadcastRight(0));
    EXPECT_TRUE(s.HasAutoAnswerRight(9001));
}

// Worker threads (the relay-station login) read the own TerminalID while the UI thread's
// login reply writes it; the thread sanitizer build reports a plain word here.
TEST(LoginReply, OwnTerminalIdIsReadableFromAWorkerWhileWritten) {
    CmsTestSession s;
    s.SetLoginInfo(9, "127.0.0.1", 9901, "operator", "0123456789abcdef", 0, 0);
    std::atomic<bool> done{false};
    std::atomic<uint64_t> seen{0};
    std::thread worker([&] {
        while (!done.load()) {
            const DWORD id = g_dwOwnTerminalId.load();
            // Counts the reads that gave one of the two ids, so the loaded value is used. The
            // total is not asserted: before the first reply the global can still hold what an
            // earlier test left.
            seen.fetch_add(id == 9001u || id == 9002u ? 1u : 0u);
        }
    });
    // Two ids in turn, so consecutive replies store different values while the worker reads. It
    // also shows that a session already logged in takes a further reply.
    for (DWORD id : {9001u, 9002u, 9001u, 9002u}) {
        cmswire::LoginReply r = BaseReply();
        r.terminalId = id;
        Dispatch(s, 80005, cmswire::BuildLoginReply(r));
        // EXPECT carries on after a failure. An ASSERT would return with the worker still
        // joinable, and destroying such a thread ends the process.
        EXPECT_EQ(g_dwOwnTerminalId.load(), id);
    }
    // Must come before the join, or the worker never leaves its loop.
    done = true;
    worker.join();
}

TEST(LoginReply, VariantsOfKeysNamesAndLengths) {
    struct Case {
        const char* what;
        std::function<void(cmswire::LoginReply&)> edit;
        std::function<void(std::vector<uint8_t>&)> cut;  // applied to the built payload
        bool loggedIn;
        const char* userName;  // expected g_szUserName afterwards
        // Expected key at row 7, column 0: 170 is BaseReply's own value, 100 + 7 x 10, and 0 means
        // that nothing of the reply was taken.
        DWORD screenKey;
    };
    // The refused case loses one byte at the end of its payload. Nothing of that reply may stick:
    // no login, the old name still in place and no keys.
    const Case cases[] = {
        {"non-zero screen key kept", [](cmswire::LoginReply& r) { r.keys[7][0] = 777; }, nullptr,
         true, "\xD5\xC5\xC8\xFD", 777},
        {"empty display name keeps the previous one", [](cmswire::LoginReply& r) { r.name = ""; },
         nullptr, true, "previous", 170},
        {"names running past the payload are refused",
         [](cmswire::LoginReply& r) { r.padTo = 0; },
         [](std::vector<uint8_t>& p) { p.pop_back(); }, false, "previous", 0},
        {"unterminated 200-byte name cut to its buffer",
         [](cmswire::LoginReply& r) {
             r.name = std::string(200, 'x');
             r.systemName = "";
         },
         nullptr, true, nullptr, 170},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CmsTestSession s;
        // The global lives on from test to test, so each case starts it from a known value;
        // finding "previous" afterwards shows that the reply did not write it.
        strcpy(g_szUserName, "previous");
        cmswire::LoginReply r = BaseReply();
        c.edit(r);
        std::vector<uint8_t> payload = cmswire::BuildLoginReply(r);
        // Calling an empty std::function throws std::bad_function_call, and all cases but one
        // leave cut empty.
        if (c.cut) {
            c.cut(payload);
        }
        Dispatch(s, 80005, payload);
        EXPECT_EQ(s.IsLoggedIn(), c.loggedIn);
        // A null userName marks the overlong name: 200 characters were sent, and 127 plus the
        // terminator are kept.
        if (c.userName) {
            EXPECT_STREQ(g_szUserName, c.userName);
        } else {
            EXPECT_EQ(strlen(g_szUserName), 127u);
        }
        EXPECT_EQ(s.GetMediaChannelKey(7, 0), c.screenKey);
    }
}

TEST(LoginRefusal, ReachesTheEventAndStopsTheSession) {
    CmsTestSession s;
    // The refusal needs a live login to end. In a new session the idle state and the empty user
    // list would hold without it.
    Dispatch(s, 80005, cmswire::BuildLoginReply(BaseReply()));
    ASSERT_TRUE(s.IsLoggedIn());
    Dispatch(s, 80006, {4});
    EXPECT_EQ(s.loginFailures, std::vector<int>{4});
    EXPECT_EQ(s.GetState(), CMS_STATE_IDLE);
    EXPECT_TRUE(s.GetOnlineUsers().empty()) << "a stopped session empties its maps";
}

TEST(LoginElsewhere, StopsTheSessionThenReports) {
    CmsTestSession s;
    // The login puts the own user in the map, so the empty list at the end shows that it was
    // cleared.
    Dispatch(s, 80005, cmswire::BuildLoginReply(BaseReply()));
    Dispatch(s, 80004, {});
    EXPECT_EQ(s.elsewhere, 1);
    EXPECT_FALSE(s.IsLoggedIn());
    EXPECT_TRUE(s.GetOnlineUsers().empty());
}

// ---- User records ----

TEST(UserRecords, BriefIsWidenedAndFullIsUsedInPlace) {
    cmswire::User u;
    u.terminalId = 70;
    u.userId = 700;
    u.groupId = 7;
    u.rights = 0x04000001;
    u.account = "li.si";
    u.name = "\xE6\x9D\x8E\xE5\x9B\x9B";  // 李四
    u.ip = 0xC0A80105;
    u.value = 0x11223344;
    u.userType = 4;
    u.clientType = 9;
    // These come out as byFlag, byExtra[0] and byExtra[1], in that order.
    u.tail[0] = 1;
    u.tail[1] = 0xAB;
    u.tail[2] = 0xCD;
    // Both forms carry the same user, so one set of expectations serves both. A new session for
    // each keeps the first record from standing in for the second.
    for (bool brief : {true, false}) {
        SCOPED_TRACE(brief ? "84-byte" : "112-byte");
        CmsTestSession s;
        Dispatch(s, 80001, brief ? cmswire::UserBrief(u) : cmswire::UserFull(u));
        const tag_CMS_USER_ENTRY* e = s.FindUser(70);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->info.dwUserID, 700u);
        EXPECT_EQ(e->info.dwGroupID, 7u);
        EXPECT_EQ(e->info.dwRights, 0x04000001u);
        EXPECT_STREQ(e->info.szAccount, "li.si");
        EXPECT_STREQ(e->info.szName, "\xC0\xEE\xCB\xC4");
        EXPECT_EQ(e->info.dwIP, 0xC0A80105u);
        EXPECT_EQ(e->info.dwValue, 0x11223344u);
        EXPECT_EQ(e->info.byUserType, 4);
        EXPECT_EQ(e->info.byClientType, 9);
        EXPECT_EQ(e->info.byFlag, 1);
        EXPECT_EQ(e->info.byExtra[0], 0xAB);
        EXPECT_EQ(e->info.byExtra[1], 0xCD);
        EXPECT_EQ(e->byInCall, 0);
    }
}

TEST(UserRecords, UnterminatedFieldsStayInsideTheirFields) {
    cmswire::User u;
    u.terminalId = 71;
    u.account = std::string(20, 'a');                // no terminator in the field
    std::string name;
    for (int i = 0; i < 10; ++i) name += "\xE4\xB8\xAD";  // 中 x 10 = 30 bytes, then 2 more
    name += "zz";
    u.name = name;                                   // fills the 32-byte brief field
    CmsTestSession s;
    Dispatch(s, 80001, cmswire::UserBrief(u));
    const tag_CMS_USER_ENTRY* e = s.FindUser(71);
    ASSERT_NE(e, nullptr);
    // memcmp, because the account fills all 20 bytes and leaves no terminator inside the field for
    // a string compare to stop at.
    EXPECT_EQ(memcmp(e->info.szAccount, std::string(20, 'a').data(), 20), 0);
    // In GBK each of the ten characters takes two bytes, so the 32 bytes received shrink to 22.
    std::string expected;
    for (int i = 0; i < 10; ++i) expected += "\xD6\xD0";
    expected += "zz";
    EXPECT_EQ(std::string(e->info.szName), expected);

    cmswire::User full;
    full.terminalId = 72;
    full.name = std::string(60, 'n');  // no terminator: at most 59 characters kept
    Dispatch(s, 80002, cmswire::UserFull(full));
    // Stops the test before the next line uses the pointer.
    ASSERT_NE(s.FindUser(72), nullptr);
    EXPECT_EQ(strlen(s.FindUser(72)->info.szName), 59u);
}

// ---- Open-channel answers, routes, addresses ----

std::vector<uint8_t> VtduAddress(uint32_t id, const char* a0, const char* a1, const char* a2,
                                 const char* a3, uint32_t port) {
    // 4 + 4 x 30 + 4 = 128 bytes; the frame sizes in the tests below build on this.
    cmswire::Buf b;
    b.U32(id).Field(a0, 30).Field(a1, 30).Field(a2, 30).Field(a3, 30).U32(port);
    return b.b;
}

TEST(OpenChannelReply, OldFormIsWidenedAndServerAddressesGoFirst) {
    CmsTestSession s;
    s.SetLoginInfo(9, "10.1.1.1", 9901, "a", "p", 0, 0);
    s.AddChannel(33, 44, 1, 2, 0, 0, 0, 0, 0, 0, "cam");
    cmswire::Buf old;
    // A 20-byte head. 0xEEEE fills the two bytes after the channel number and must not turn up in
    // it.
    old.U32(0xAAAA0001).U32(44).U16(0x0102).U16(0xEEEE).U32(33).U32(555);
    // Here the server is second, so the first two addresses must change places. relay2 already has
    // it first and stays as it is.
    const auto relay1 = VtduAddress(5, "192.168.0.9", "10.1.1.1", "", "", 9908);
    const auto relay2 = VtduAddress(6, "10.1.1.1", "x", "", "", 9909);
    old.Bytes(relay1.data(), relay1.size()).Bytes(relay2.data(), relay2.size());
    old.U32(0xCAFEBABE).U8(1).U8(2).U8(3).U8(4);
    // 20 + 2 x 128 + 8 = 284, the shorter of the two lengths that 80015 accepts.
    ASSERT_EQ(old.Size(), 284u);
    Dispatch(s, 80015, old.b);

    ASSERT_EQ(s.openReplies.size(), 1u);
    const tag_DEVICE_CHANNEL_INFO& info = s.openReplies[0];
    EXPECT_EQ(info.AnswerID, 0xAAAA0001u);
    EXPECT_EQ(info.DeviceID, 44u);
    EXPECT_EQ(info.ChannelNo, 0x0102u) << "only bytes 8-9 of the channel number are copied";
    EXPECT_EQ(info.ChannelID, 33u);
    EXPECT_EQ(info.StreamID, 555u);
    // The old form carries no device address or port. The wide form is 20 bytes longer, and these
    // fields read as zero.
    EXPECT_EQ(info.DeviceIP[0], 0u);
    EXPECT_EQ(info.DevicePort, 0u);
    EXPECT_EQ(info.VTDU[0].ID, 5u);
    EXPECT_STREQ(info.VTDU[0].Address[0], "10.1.1.1");
    EXPECT_STREQ(info.VTDU[0].Address[1], "192.168.0.9");
    EXPECT_EQ(info.VTDU[0].Port, 9908u);
    EXPECT_STREQ(info.VTDU[1].Address[0], "10.1.1.1");
    EXPECT_STREQ(info.VTDU[1].Address[1], "x");
    const BYTE* raw = reinterpret_cast<const BYTE*>(&info);
    // The last eight bytes start at 276 in the old form and at 296 in the wide one, 20 further on.
    EXPECT_EQ(GetU32LE(raw + 296), 0xCAFEBABEu);
    EXPECT_EQ(raw[300], 1);
    EXPECT_EQ(raw[301], 2);
    EXPECT_EQ(raw[303], 4);
    // The channel is known, its device is not: a placeholder device appears.
    ASSERT_NE(s.FindDevice(44), nullptr);
    EXPECT_STREQ(s.FindDevice(44)->szName, "device44");
}

TEST(TalkAndStreamRoutes, CarryTheirFieldsWithTheServerFirst) {
    CmsTestSession s;
    s.SetLoginInfo(9, "srv", 9901, "a", "p", 0, 0);
    cmswire::Buf two;
    // Each pass adds 4 + 5 x 30 + 2 + 16 = 172 bytes; two of them make the 344-byte form of 80024.
    for (uint32_t id : {1u, 2u}) {
        two.U32(id).Field("a", 30).Field("b", 30).Field("srv", 30).Field("", 30).Zeros(30);
        two.U16(7000).Zeros(16);
    }
    Dispatch(s, 80024, two.b);
    ASSERT_EQ(s.talkRoutes.size(), 1u);
    // The second value is true for the frame that brought addresses and false for the one-byte
    // form further down.
    EXPECT_EQ(s.talkRoutes[0], std::make_pair(BYTE{0}, true));
    EXPECT_STREQ(s.lastTalkRoute.Address[0], "srv");
    // At index 2, where the server was: the two addresses are swapped, not shifted along by one.
    EXPECT_STREQ(s.lastTalkRoute.Address[2], "a");
    EXPECT_EQ(s.lastTalkRoute.Port, 7000);

    Dispatch(s, 80024, {9});
    EXPECT_EQ(s.talkRoutes.back(), std::make_pair(BYTE{9}, false));

    cmswire::Buf shortRoute;
    // 1 + 3 + 4 = 8 bytes, the short form. The long one below is 12 + 128 + 1 = 141.
    shortRoute.U8(3).Zeros(3).U32(0x55);
    Dispatch(s, 80025, shortRoute.b);
    cmswire::Buf longRoute;
    longRoute.U32(0).U32(11).U32(12);
    const auto address = VtduAddress(77, "q", "srv", "", "", 1);
    longRoute.Bytes(address.data(), address.size()).U8(0);
    Dispatch(s, 80025, longRoute.b);
    ASSERT_EQ(s.streamRoutes.size(), 2u);
    // The short form has no third value and no address, recorded as 0 and 0xFFFFFFFF. In the long
    // form the last entry is the id of its address, 77.
    EXPECT_EQ(s.streamRoutes[0], (std::vector<DWORD>{3, 0x55, 0, 0xFFFFFFFFu}));
    EXPECT_EQ(s.streamRoutes[1], (std::vector<DWORD>{0, 11, 12, 77}));
}

TEST(PendingOpens, ExpireAtFifteenSecondsOneByOne) {
    CmsTestSession s;
    s.AddPendingOpen(1, 1000);
    s.AddPendingOpen(2, 5000);
    s.AddPendingOpen(3, 0xFFFFF000);  // requested just before the tick count wrapped
    // The ages are 9000, 5000 and 14096. 0xFFFFF000 lies 4096 ticks before the wrap, so the third
    // is 4096 + 10000; comparing raw tick values would get it wrong.
    s.CheckPendingOpens(10000);
    EXPECT_TRUE(s.openTimeouts.empty());
    // Request 1 is now exactly 15000 old, which is already enough. Request 3 is at 20096 and
    // request 2 only at 11000.
    s.CheckPendingOpens(16000);
    EXPECT_EQ(s.openTimeouts, (std::vector<DWORD>{1, 3}));
    // Request 2 reaches 15000 here. 1 and 3 are not reported again, so an open that has expired is
    // no longer pending.
    s.CheckPendingOpens(20000);
    EXPECT_EQ(s.openTimeouts, (std::vector<DWORD>{1, 3, 2}));
}

}  // namespace
