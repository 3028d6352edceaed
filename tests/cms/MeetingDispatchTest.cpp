// The receive table of the meeting link: fixtures written byte by byte, sent by
// FakeMeetingServer to a logged-in link, and the tables and events they must change.

#include <gtest/gtest.h>

#include <cstring>

#include "cms/CMeetingCommands.h"
#include "cms/MeetingTestSession.h"
#include "peers/MeetingWire.h"

namespace {
using meetingwire::Buf;

// Each fixture test starts from a link that has finished its login, delivers one command at a time
// and then inspects the session's tables and its recorded events. Commands name their target
// either in the frame header's peer or inside the payload. Table state carries over from one
// delivery to the next within a test, so the order of the steps matters. Several cases separate
// the two effects of a command, because an event may fire while the tables stay untouched. The
// last test examines the command table itself and needs neither server nor session.
constexpr DWORD kOwnMember = 1;

class MeetingDispatchTest : public ::testing::Test {
protected:
    // Identity and Init come before the connection, and the login script is set before JoinServer
    // because the server answers the login from it. WaitInRoom holds the test back until commands
    // can be received in the room.
    void SetUp() override {
        const DWORD keys[8] = {};
        session.SetIdentity(500, 0, 0, keys, 2);
        ASSERT_TRUE(session.Init());
        ASSERT_TRUE(server.Start("127.0.0.1"));
        FakeMeetingServer::LoginScript script;
        script.memberId = kOwnMember;
        server.SetLoginScript(script);
        ASSERT_TRUE(session.JoinServer(server, 3));
        ASSERT_TRUE(session.WaitInRoom());
    }
    // The count is signed so that a test can pass a negative one. The result reports delivery, not
    // acceptance, and has to be checked.
    [[nodiscard]] bool Join(uint32_t userId, uint32_t memberId, int8_t count, uint8_t role,
                            uint8_t flags = 0) {
        return session.Deliver(server, 83005, 0, meetingwire::Member(userId, memberId, count, role, 0, flags));
    }
    // Fetched anew on each call, because the link pointer becomes null once the session leaves the
    // meeting.
    CMeetingSessionTCP* Link() { return session.GetMeetingLink(); }

    FakeMeetingServer server;
    MeetingTestSession session;
};

TEST_F(MeetingDispatchTest, MemberChannelCountsAreClampedOnJoinAndOnChange) {
    ASSERT_TRUE(Join(600, 7, 12, 5));
    ASSERT_EQ(session.joined.size(), 1u);
    // The event must already carry the clamped value: 12 channels are announced and 8 reported,
    // the same number as in the stored record.
    EXPECT_EQ(session.joined[0].ChannelCount, 8);
    EXPECT_EQ(session.FindMember(7)->ChannelCount, 8);
    // A second join of the same member keeps the first record.
    ASSERT_TRUE(Join(601, 7, 3, 5));
    EXPECT_EQ(session.FindMember(7)->UserID, 600u);
    // The join adds a bare meeting user entry.
    ASSERT_NE(session.FindMeetingUser(600), nullptr);

    // Counts are held to the range 0 to 8. The byte is read as signed: -3 travels as 0xFD and must
    // give 0, whereas an unsigned reading of 253 would be clamped to 8.
    const struct {
        int8_t value;
        int32_t stored;
    } cases[] = {{12, 8}, {-3, 0}, {5, 5}, {8, 8}, {0, 0}};
    for (const auto& c : cases) {
        // The member is named by the header's peer and the payload is just the count byte.
        ASSERT_TRUE(session.Deliver(server, 83007, 7, {static_cast<uint8_t>(c.value)}));
        EXPECT_EQ(session.FindMember(7)->ChannelCount, c.stored) << int(c.value);
        EXPECT_EQ(session.channelCounts.back(), std::make_pair(DWORD{7}, c.stored)) << int(c.value);
    }
    // Wrong length: ignored without an event.
    const size_t events = session.channelCounts.size();
    // Deliver succeeds even for a command that the link ignores, so the unchanged event count is
    // the actual proof.
    ASSERT_TRUE(session.Deliver(server, 83007, 7, {1, 2}));
    EXPECT_EQ(session.channelCounts.size(), events);
}

TEST_F(MeetingDispatchTest, AvChannelSourceCommandsChangeOnlyTheTwoEntries) {
    // A name of 40 characters is stored as its first 31, followed by the terminating NUL.
    ASSERT_TRUE(session.Deliver(server, 82901, 0, meetingwire::AVChannel(1, std::string(40, 'n'), 0, 0)));
    ASSERT_EQ(session.avNames.size(), 1u);
    EXPECT_EQ(session.avNames[0], std::string(31, 'n'));
    EXPECT_STREQ(session.GetAVChannel(1)->Name, std::string(31, 'n').c_str());
    // Index 2 is refused.
    ASSERT_TRUE(session.Deliver(server, 82901, 0, meetingwire::AVChannel(2, "x", 0, 0)));
    EXPECT_EQ(session.avNames.size(), 1u);

    // These are copies, not pointers, so they keep the old contents of both entries for comparison
    // after the refused open.
    const tag_MEETING_AV_CHANNEL before[2] = {*session.GetAVChannel(0), *session.GetAVChannel(1)};
    Buf open5;
    // An open is kind, u32 id, channel, screen, window and mode, nine bytes in all. Channel 5 lies
    // outside the two AV entries, so neither may change.
    open5.U8(3).U32(0).U8(5).U8(1).U8(2).U8(3);
    ASSERT_TRUE(session.Deliver(server, 83013, 0, open5.b));
    EXPECT_EQ(0, memcmp(session.GetAVChannel(0), &before[0], sizeof(before[0])));
    EXPECT_EQ(0, memcmp(session.GetAVChannel(1), &before[1], sizeof(before[1])));
    EXPECT_EQ(session.events.back(), "open 3 0 5");  // the event still fires

    Buf open1;
    // Mode is sent once but lands in both Mode and Mode2, and VideoOn becomes 1 although the
    // payload has no byte for it.
    open1.U8(3).U32(0).U8(1).U8(6).U8(7).U8(2);
    ASSERT_TRUE(session.Deliver(server, 83013, 0, open1.b));
    const tag_MEETING_AV_CHANNEL* c = session.GetAVChannel(1);
    EXPECT_EQ(c->Screen, 6);
    EXPECT_EQ(c->Window, 7);
    EXPECT_EQ(c->VideoOn, 1);
    EXPECT_EQ(c->Mode, 2);
    EXPECT_EQ(c->Mode2, 2);

    // Move on kind 3 needs VideoOn and Mode; close clears VideoOn to Window.
    Buf move;
    move.U8(3).U32(0).U8(1).U8(9).U8(10);
    ASSERT_TRUE(session.Deliver(server, 83015, 0, move.b));
    EXPECT_EQ(c->Screen, 9);
    Buf close;
    // The last byte is the keep flag; 0 asks for the full clear.
    close.U8(3).U32(0).U8(1).U8(0);
    ASSERT_TRUE(session.Deliver(server, 83014, 0, close.b));
    EXPECT_EQ(c->VideoOn + c->AudioOn + c->Mode + c->Mode2 + c->Screen + c->Window, 0);
    // The same move that worked before must now do nothing, since the close has cleared VideoOn
    // and Mode.
    ASSERT_TRUE(session.Deliver(server, 83015, 0, move.b));
    EXPECT_EQ(c->Screen, 0);
}

TEST_F(MeetingDispatchTest, MemberSourceOpenAndCloseWithAndWithoutFlag) {
    ASSERT_TRUE(Join(600, 7, 8, 5));
    Buf open;
    // Kind 0 addresses a member by the id in the payload: member 7, channel 2, screen 1, window 3,
    // mode 4. The header's peer stays 0.
    open.U8(0).U32(7).U8(2).U8(1).U8(3).U8(4);
    ASSERT_TRUE(session.Deliver(server, 83013, 0, open.b));
    // This refers to the live record, so it shows later changes without another lookup. It holds
    // only while member 7 stays in the table.
    tag_MEETING_MEMBER_CHANNEL& ch = session.FindMember(7)->Channels[2];
    EXPECT_EQ(ch.Screen, 1);
    EXPECT_EQ(ch.Window, 3);
    EXPECT_EQ(ch.VideoOn, 1);
    // For a member source the open switches audio on as well as video.
    EXPECT_EQ(ch.AudioOn, 1);
    EXPECT_EQ(ch.Mode, 4);
    Buf keep;
    keep.U8(0).U32(7).U8(2).U8(1);  // flag 1: only the mode bytes go
    ASSERT_TRUE(session.Deliver(server, 83014, 0, keep.b));
    EXPECT_EQ(ch.Mode + ch.Mode2, 0);
    EXPECT_EQ(ch.Screen, 1);
    EXPECT_EQ(ch.VideoOn, 1);
    Buf all;
    // With flag 0 the window position and both on-states go too, which the earlier close had kept.
    all.U8(0).U32(7).U8(2).U8(0);
    ASSERT_TRUE(session.Deliver(server, 83014, 0, all.b));
    EXPECT_EQ(ch.Screen + ch.Window + ch.VideoOn + ch.AudioOn, 0);
}

TEST_F(MeetingDispatchTest, EndpointChannelFiveChangesNothingButReachesTheOwner) {
    Buf add;
    // One op byte and a 344-byte endpoint record: op 1 adds the endpoint. Without the add, id 33
    // would not exist and the channel check would prove nothing.
    add.U8(1).Bytes(meetingwire::Endpoint(33, "10.9.9.9", "ep", 0).data(), 344);
    ASSERT_TRUE(session.Deliver(server, 82903, 0, add.b));
    ASSERT_NE(session.FindH323Endpoint(33), nullptr);
    const tag_H323_ENDPOINT_INFO before = *session.FindH323Endpoint(33);
    Buf open5;
    open5.U8(4).U32(33).U8(5).U8(1).U8(1).U8(1);
    ASSERT_TRUE(session.Deliver(server, 83013, 0, open5.b));
    EXPECT_EQ(0, memcmp(session.FindH323Endpoint(33), &before, sizeof(before)));
    EXPECT_EQ(session.events.back(), "open 4 33 5");
    Buf open4;
    // Channel 4 is the last valid index of an endpoint, so this open must be stored where channel
    // 5 was refused.
    open4.U8(4).U32(33).U8(4).U8(2).U8(3).U8(1);
    ASSERT_TRUE(session.Deliver(server, 83013, 0, open4.b));
    // The entry is read as raw bytes, which ties the test to the field offsets 13, 14, 15 and 17.
    // Moving a field in the structure breaks these checks.
    const BYTE* entry = session.FindH323Endpoint(33)->Windows[4];
    EXPECT_EQ(entry[13], 2);  // Screen
    EXPECT_EQ(entry[14], 3);  // Window
    EXPECT_EQ(entry[15], 1);  // VideoOn
    EXPECT_EQ(entry[17], 1);  // Mode
}

TEST_F(MeetingDispatchTest, H323AddModifyAndStateOfAnAbsentEndpoint) {
    Buf add;
    add.U8(1).Bytes(meetingwire::Endpoint(40, "10.0.0.40", "\xE4\xB8\xAD", 0).data(), 344);
    ASSERT_TRUE(session.Deliver(server, 82903, 0, add.b));
    ASSERT_EQ(session.endpointInfos.size(), 1u);
    // The name arrives as UTF-8 and is stored in the ANSI code page, so it is converted back
    // before the comparison.
    EXPECT_EQ(AnsiToUtf8String(session.FindH323Endpoint(40)->Name), "\xE4\xB8\xAD");

    Buf modify;
    // Op 9 overwrites the existing record: the address changes, Connected becomes 1 and a state
    // event follows instead of an info event.
    modify.U8(9).Bytes(meetingwire::Endpoint(40, "10.0.0.41", "ep2", 1).data(), 344);
    ASSERT_TRUE(session.Deliver(server, 82903, 0, modify.b));
    EXPECT_STREQ(session.FindH323Endpoint(40)->Address, "10.0.0.41");
    EXPECT_EQ(session.FindH323Endpoint(40)->Connected, 1);
    ASSERT_EQ(session.endpointStates.size(), 1u);

    Buf absent;
    // A modify for an unknown id must not create a record, yet the owner still gets its state
    // event, making two in total.
    absent.U8(9).Bytes(meetingwire::Endpoint(41, "x", "y", 1).data(), 344);
    ASSERT_TRUE(session.Deliver(server, 82903, 0, absent.b));
    EXPECT_EQ(session.FindH323Endpoint(41), nullptr);
    EXPECT_EQ(session.endpointStates.size(), 2u);
    // Other ops and other lengths are ignored.
    Buf other;
    other.U8(3).Bytes(meetingwire::Endpoint(42, "x", "y", 1).data(), 344);
    ASSERT_TRUE(session.Deliver(server, 82903, 0, other.b));
    Buf shortFrame;
    // One byte short: 1 + 343 = 344 bytes where the command needs 345.
    shortFrame.U8(1).Bytes(meetingwire::Endpoint(43, "x", "y", 1).data(), 343);
    ASSERT_TRUE(session.Deliver(server, 82903, 0, shortFrame.b));
    EXPECT_EQ(session.FindH323Endpoint(42), nullptr);
    EXPECT_EQ(session.FindH323Endpoint(43), nullptr);
}

TEST_F(MeetingDispatchTest, PermissionBitsForOneMemberAndForAll) {
    ASSERT_TRUE(Join(600, 7, 2, 5));
    ASSERT_TRUE(Join(601, 8, 2, 4));
    // Rows run in order on the same session and the bits add up. Kinds 0 to 4 map to 0x01, 0x10,
    // 0x08, 0x20 and 0x40. For member 7, desktop control turns 0x29 into 0x69, and the final
    // unmute removes 0x20 to leave 0x49.
    const struct {
        uint8_t kind, on;
        uint32_t member;
        // Expected values after the row has been applied, not changes made by it.
        uint8_t own, m7, m8, allMuted;
    } cases[] = {
        {3, 1, 0, 0x20, 0x20, 0x20, 1},  // remote mute of everyone
        {0, 1, 7, 0x20, 0x21, 0x20, 1},  // PTZ for member 7
        {1, 1, 8, 0x20, 0x21, 0x30, 1},  // recording for member 8
        {2, 1, 0, 0x28, 0x29, 0x38, 1},  // snapshots for all
        {4, 1, 7, 0x28, 0x69, 0x38, 1},  // desktop control for 7
        {3, 0, 0, 0x08, 0x49, 0x18, 0},  // unmute all
        {5, 1, 0, 0x08, 0x49, 0x18, 0},  // unknown kind: no change
    };
    for (const auto& c : cases) {
        Buf p;
        p.U8(c.kind).U8(c.on).U32(c.member);
        ASSERT_TRUE(session.Deliver(server, 83022, 0, p.b));
        // Looking up id 0 gives the terminal's own record, although the login assigned it member
        // id 1.
        EXPECT_EQ(session.FindMember(0)->Permissions, c.own) << int(c.kind);
        EXPECT_EQ(session.FindMember(7)->Permissions, c.m7) << int(c.kind);
        EXPECT_EQ(session.FindMember(8)->Permissions, c.m8) << int(c.kind);
        EXPECT_EQ(session.GetMeetingStateBlock()->AllMuted, c.allMuted) << int(c.kind);
        // The event fires with the received values even for the unknown kind 5, which alters no
        // bits.
        EXPECT_EQ(session.events.back(), "permission " + std::to_string(c.member) + " " +
                                             std::to_string(c.kind) + " " + std::to_string(c.on));
    }
    // A state block sets the own remote-mute bit from AllMuted.
    ASSERT_TRUE(session.Deliver(server, 83000, 0, meetingwire::State(1, 0)));
    // The own record goes from 0x08 to 0x28. Member 7 keeps 0x49, because the state block touches
    // the own record and not the others.
    EXPECT_EQ(session.FindMember(0)->Permissions, 0x28);
    EXPECT_EQ(session.FindMember(7)->Permissions, 0x49);
}

TEST_F(MeetingDispatchTest, SourcesClearIsBoundedByEachMembersCount) {
    // The final argument 1 makes the join arrive with its channel fields set to 1, so cleared and
    // untouched channels can be told apart.
    ASSERT_TRUE(Join(600, 7, 2, 5, 1));
    ASSERT_TRUE(Join(601, 8, 0, 5, 1));
    ASSERT_TRUE(session.Deliver(server, 83018, 0, {}));
    const tag_MEETING_MEMBER_INFO* m7 = session.FindMember(7);
    for (int k = 0; k < 8; ++k) {
        // Member 7 announced two channels, so indexes 0 and 1 are cleared and 2 to 7 keep their 1.
        // Member 8 announced none and loses nothing.
        const BYTE expect = k < 2 ? 0 : 1;
        EXPECT_EQ(m7->Channels[k].Screen, expect) << k;
        EXPECT_EQ(m7->Channels[k].VideoOn, expect) << k;
        EXPECT_EQ(m7->Channels[k].Mode2, expect) << k;
        EXPECT_EQ(m7->Channels[k].Focused, 1) << k;  // not part of the clear
        EXPECT_EQ(session.FindMember(8)->Channels[k].Screen, 1) << k;
    }
    EXPECT_EQ(session.events.back(), "cleared");
}

TEST_F(MeetingDispatchTest, MemberLeaveTakesThePeerOfTheHeaderAfterTheEvent) {
    ASSERT_TRUE(Join(600, 7, 2, 5));
    ASSERT_TRUE(session.Deliver(server, 83006, 7, {}));
    EXPECT_EQ(session.left, std::vector<DWORD>{7});
    // The record must still be in the table while the handler runs, so that the owner can look the
    // member up; it is removed afterwards.
    EXPECT_EQ(session.events.back(), "left-while-present");
    EXPECT_EQ(session.FindMember(7), nullptr);
}

TEST_F(MeetingDispatchTest, VoteAndRollCallTimesAndTextsAreBoundedByThePayload) {
    const uint32_t s = 1700000000;
    Buf vote;
    // A vote start is op 1, minutes, start time, three counts, title length and title. Five
    // minutes become 300 seconds on top of the start.
    vote.U8(1).U8(5).U32(s).U32(1).U32(2).U32(3).U8(4).Str("abcd");
    ASSERT_TRUE(session.Deliver(server, 83027, 9, vote.b));
    ASSERT_EQ(session.voteStarts.size(), 1u);
    EXPECT_EQ(session.voteStarts[0].endLow, s + 300);
    EXPECT_EQ(session.voteStarts[0].endHigh, 0u);
    EXPECT_EQ(session.voteStarts[0].titleUtf8, "abcd");
    EXPECT_EQ(session.voteStarts[0].agree, 1u);
    EXPECT_EQ(session.voteStarts[0].abstain, 3u);
    EXPECT_EQ(session.GetMeetingStateBlock()->VoteRunning, 1);

    // A start near the end of the 32-bit range carries into the high word.
    Buf late;
    // 0xFFFFFFF0 plus 600 seconds passes 2^32: the low word wraps to 584 and the high word becomes
    // 1.
    late.U8(1).U8(10).U32(0xFFFFFFF0u).U32(0).U32(0).U32(0).U8(0);
    ASSERT_TRUE(session.Deliver(server, 83027, 9, late.b));
    EXPECT_EQ(session.voteStarts[1].endLow, 0xFFFFFFF0u + 600u);
    EXPECT_EQ(session.voteStarts[1].endHigh, 1u);

    // A length byte past the payload reads only what arrived.
    Buf overlong;
    overlong.U8(1).U8(1).U32(s).U32(0).U32(0).U32(0).U8(200).Str("xy");
    ASSERT_TRUE(session.Deliver(server, 83027, 9, overlong.b));
    EXPECT_EQ(session.voteStarts[2].titleUtf8, "xy");

    // A 300-byte title of three-byte characters is cut to 250 bytes on a boundary (249).
    std::string zh;
    for (int i = 0; i < 100; ++i) {
        zh += "\xE4\xB8\xAD";
    }
    Buf big;
    // The length byte can say at most 255, less than the 300 bytes that follow. The cut at 250
    // then falls back to 249, which is 83 whole characters.
    big.U8(1).U8(1).U32(s).U32(0).U32(0).U32(0).U8(255).Str(zh);
    ASSERT_TRUE(session.Deliver(server, 83027, 9, big.b));
    EXPECT_EQ(session.voteStarts[3].titleUtf8, zh.substr(0, 249));

    Buf reg;
    // The roll call uses the same minute rule with a shorter payload: 2 minutes give s + 120.
    reg.U8(1).U8(2).U32(s);
    ASSERT_TRUE(session.Deliver(server, 83026, 9, reg.b));
    ASSERT_EQ(session.registerStarts.size(), 1u);
    EXPECT_EQ(session.registerStarts[0].first, s + 120);
    EXPECT_EQ(session.GetMeetingStateBlock()->RegisterRunning, 1);

    Buf emptyAnswer;
    emptyAnswer.U8(2).U32(s).U32(s + 5).U8(0);
    ASSERT_TRUE(session.Deliver(server, 83026, 9, emptyAnswer.b));
    Buf longAnswer;
    // The answer claims 50 bytes but two arrived, so the reply is "ok". The empty answer before it
    // still counts as a reply.
    longAnswer.U8(2).U32(s).U32(s + 5).U8(50).Str("ok");
    ASSERT_TRUE(session.Deliver(server, 83026, 9, longAnswer.b));
    EXPECT_EQ(session.registerReplies, (std::vector<std::string>{"", "ok"}));

    // Wrong lengths for their op are ignored.
    Buf stop6;
    // A stop is exactly five bytes. With a sixth it is ignored and the vote keeps running.
    stop6.U8(0).U32(s).U8(0);
    ASSERT_TRUE(session.Deliver(server, 83027, 9, stop6.b));
    EXPECT_EQ(session.GetMeetingStateBlock()->VoteRunning, 1);
    Buf stop;
    stop.U8(0).U32(s);
    ASSERT_TRUE(session.Deliver(server, 83027, 9, stop.b));
    EXPECT_EQ(session.GetMeetingStateBlock()->VoteRunning, 0);
}

TEST_F(MeetingDispatchTest, GroupAndUserListsEndAtABadEntry) {
    ASSERT_TRUE(Join(600, 7, 2, 5));
    Buf users;
    users.U32(3);
    // The fixed part of an entry is 16 bytes, with the name length in its fourteenth byte, and the
    // name follows directly.
    users.U32(1).U32(600).U32(0xA).U8(0xB).U8(5).U16(0).Str("alice");
    users.U32(1).U32(601).U32(0).U8(0).U8(60).U16(0).Str(std::string(60, 'x'));  // length 60: bad
    users.U32(1).U32(602).U32(0).U8(0).U8(3).U16(0).Str("bob");
    ASSERT_TRUE(session.Deliver(server, 83004, 0, users.b));
    ASSERT_NE(session.FindMeetingUser(600), nullptr);
    EXPECT_STREQ(session.FindMeetingUser(600)->Name, "alice");
    EXPECT_EQ(session.FindMeetingUser(601), nullptr);
    // User 602 is well formed but comes after the bad entry. The walk ends there instead of
    // skipping it, while entries already read stay.
    EXPECT_EQ(session.FindMeetingUser(602), nullptr);
    // The lookup goes from member 7 to its user 600 and from there to the name that has just
    // arrived.
    EXPECT_STREQ(session.GetUserName(7), "alice");
    EXPECT_EQ(session.joined.size(), 2u);  // the join, then the user's member again

    Buf truncated;
    // The count promises two groups, but the second stops after two of its fields. The complete
    // first group is kept and the partial one is not added.
    truncated.U32(2).U32(5).U32(0).U32(0).U8(4).Zeros(3).Str("grp1").U32(6).U32(5);
    ASSERT_TRUE(session.Deliver(server, 83003, 0, truncated.b));
    EXPECT_EQ(Link()->GetGroups().size(), 1u);
    EXPECT_STREQ(Link()->GetGroups().at(5).Name, "grp1");
}

TEST_F(MeetingDispatchTest, KickHandlerMayLeaveTheMeetingFromInsideTheDispatch) {
    session.leaveOnKick = true;
    // Both frames are sent at once without waiting for their handling, so the second can be queued
    // when the kick handler drops the link.
    ASSERT_TRUE(server.SendFrame(0, 83023, 3, {}));
    ASSERT_TRUE(server.SendFrame(0, 83030, 0, {1}));
    ASSERT_TRUE(session.PumpUntilMeeting([&] { return session.GetMeetingLink() == nullptr; }, 3000));
    // Pumping a little longer gives the second frame a chance to be dispatched. The last event
    // must still be the kick.
    session.PumpMeetingFor(50);
    EXPECT_EQ(session.events.back(), "kicked 3");
    EXPECT_TRUE(server.WaitForClosed(0, 1000));
}

TEST(MeetingCommandTable, IdsAreOrderedAndSentOnlyCommandsAreAbsent) {
    size_t n = 0;
    const tag_MEETING_COMMAND* table = GetMeetingCommandTable(&n);
    for (size_t i = 1; i < n; ++i) {
        // Strictly less, so the table can hold no id twice; a table of zero or one entry passes
        // without a comparison.
        EXPECT_LT(table[i - 1].dwId, table[i].dwId);
    }
    for (DWORD id : {83001u, 83002u, 83029u, 82900u, 83031u}) {
        EXPECT_EQ(FindMeetingCommand(id), nullptr) << id;
    }
    ASSERT_NE(FindMeetingCommand(83006), nullptr);
    EXPECT_TRUE(MeetingLengthAllowed(*FindMeetingCommand(83006), 0));
    // An open needs nine bytes, so a payload of eight must be refused before its fields are read.
    EXPECT_FALSE(MeetingLengthAllowed(*FindMeetingCommand(83013), 8));
}
}  // namespace
