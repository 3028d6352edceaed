// The directory maps: list framing at its edges, the add rules, lookups and the
// server-address preference. Lists are written by hand at explicit offsets.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "cms/CmsTestSession.h"
#include "peers/CmsWire.h"

namespace {

using cmswire::Buf;

// Hands the payload straight to the session, so its effect can be checked on the next line. An
// empty payload goes in as null with length 0.
void Dispatch(CmsTestSession& s, DWORD cmd, const std::vector<BYTE>& p) {
    s.DispatchPacket(cmd, 0, p.empty() ? nullptr : p.data(), static_cast<int32_t>(p.size()));
}

// 82002 / 80046 entry: u32 id, u32 parent, u32 name length, name.
void ShortEntry(Buf& b, uint32_t id, uint32_t parent, uint32_t lenWord, const std::string& name) {
    // The length word is given apart from the name, so a case can make the two disagree, for
    // example 5 with "abc".
    b.U32(id).U32(parent).U32(lenWord).Str(name);
}

// 80047 entry head (48 bytes) and name.
void DeviceEntry(Buf& b, uint32_t vtdu, uint32_t id, uint32_t department, uint8_t kind,
                 uint8_t online, const std::string& name, uint8_t nameLen) {
    // Offsets: relay id 0, device id 4, department 8, a word at 12, doubles at 16 and 24, words at
    // 32 and 36, then single bytes from 40. The values all differ, so a field read from the wrong
    // place shows.
    b.U32(vtdu).U32(id).U32(department).U32(0x12345678).F64(1.5).F64(-2.25).U32(0x0A0B0C0D);
    // Of the word at 36 only the low byte, 0x42, is kept. The bytes at 40 to 43 are 0x17, online,
    // name length and kind; the name starts at 48.
    b.U32(0xFFFFFF42).U8(0x17).U8(online).U8(nameLen).U8(kind).U32(0xDEADBEEF).Str(name);
}

// 80048 entry head (40 bytes) and name.
void ChannelEntry(Buf& b, uint32_t id, uint32_t device, uint8_t channelNo, uint8_t kind,
                  uint8_t type, const std::string& name, uint8_t nameLen) {
    // Offsets: id 0, device 4, doubles at 8 and 16, words at 24, 28 and 32. The last word is wider
    // than its field, which keeps 0x99.
    b.U32(id).U32(device).F64(3.5).F64(4.5).U32(0x01020304).U32(0x05060708).U32(0xFFFFFF99);
    // These bytes lie at 36 to 39, so here the name length is byte 39 and the name starts at 40.
    b.U8(channelNo).U8(kind).U8(type).U8(nameLen).Str(name);
}

// 80080 entry head (48 bytes): byte 39 is not read, the name length is the u32 at 40.
void Channel2Entry(Buf& b, uint32_t id, uint32_t device, uint8_t channelNo, uint8_t kind,
                   const std::string& name, uint32_t nameLen) {
    b.U32(id).U32(device).F64(3.5).F64(4.5).U32(1).U32(2).U32(3);
    // 0xEE at byte 39 would be a length of 238 if it were read as in the 80048 entry, far past
    // these short names, so such a mistake would lose the entry.
    b.U8(channelNo).U8(kind).U8(0).U8(0xEE).U32(nameLen).U32(0xFFFFFFFF).Str(name);
}

// Writes the record count and then the records. Nothing in the payload names the record form; the
// session has to tell it from the total size.
std::vector<uint8_t> Users(const std::vector<cmswire::User>& users, bool brief) {
    Buf b;
    b.U32(static_cast<uint32_t>(users.size()));
    for (const auto& u : users) {
        const auto r = brief ? cmswire::UserBrief(u) : cmswire::UserFull(u);
        b.Bytes(r.data(), r.size());
    }
    return b.b;
}

// The account is derived from the UserID, so user 14 gets "acc14"; fields not set here keep their
// defaults.
cmswire::User MakeUser(uint32_t terminalId, uint32_t userId, const std::string& name) {
    cmswire::User u;
    u.terminalId = terminalId;
    u.userId = userId;
    u.name = name;
    u.account = "acc" + std::to_string(userId);
    return u;
}

// One row of the table: what describes the case and also yields its test name, run does the work
// on a new session.
struct ListCase {
    const char* what;
    std::function<void(CmsTestSession&)> run;
};

class DirectoryLists : public ::testing::TestWithParam<ListCase> {};

// Each case starts from an empty directory. The host given to SetLoginInfo matters: the relay and
// server cases expect that same host to be moved to the first address slot.
TEST_P(DirectoryLists, FillTheMaps) {
    CmsTestSession s;
    s.SetLoginInfo(9, "10.0.0.1", 9901, "me", "pw", 0, 0);
    GetParam().run(s);
}

const ListCase kListCases[] = {
    {"group list: entry ending exactly at the payload end is kept",
     [](CmsTestSession& s) {
         // The payload is 4 + 15 + 14 = 33 bytes, and the second name ends on the last of them. A
         // bounds check that is off by one would lose group 2.
         Buf b;
         b.U32(2);
         ShortEntry(b, 1, 0, 3, "abc");
         ShortEntry(b, 2, 1, 2, "de");
         Dispatch(s, 82002, b.b);
         ASSERT_EQ(s.GetUserGroups().size(), 2u);
         EXPECT_STREQ(s.GetUserGroups().at(2)->szName, "de");
         EXPECT_EQ(s.GetUserGroups().at(2)->dwParentID, 1u);
     }},
    {"group list: name running past the end drops that entry and ends the list",
     [](CmsTestSession& s) {
         Buf b;
         b.U32(3);
         ShortEntry(b, 1, 0, 1, "a");
         // The entry claims 5 name bytes where 3 are left. It must not be stored with a shortened
         // name, and the third entry promised by the count never comes.
         ShortEntry(b, 2, 0, 5, "abc");
         Dispatch(s, 82002, b.b);
         EXPECT_EQ(s.GetUserGroups().size(), 1u);
     }},
    {"group list: head running past the end is dropped",
     [](CmsTestSession& s) {
         Buf b;
         b.U32(2);
         ShortEntry(b, 1, 0, 1, "a");
         // Only 8 of the 12 head bytes are present, so the length word cannot be read.
         b.U32(2).U32(0);
         Dispatch(s, 82002, b.b);
         EXPECT_EQ(s.GetUserGroups().size(), 1u);
     }},
    {"group list: count 0 is an empty list and a short payload is ignored",
     [](CmsTestSession& s) {
         Buf b;
         b.U32(0);
         // The count decides how much is read: the complete entry after a count of 0 stays unread.
         ShortEntry(b, 1, 0, 1, "a");
         Dispatch(s, 82002, b.b);
         // Three bytes are too few for the count word itself.
         Dispatch(s, 82002, {1, 0, 0});
         EXPECT_TRUE(s.GetUserGroups().empty());
     }},
    {"group list: names below 90 bytes; only the low byte of the length word counts",
     [](CmsTestSession& s) {
         Buf b;
         b.U32(3);
         ShortEntry(b, 1, 0, 89, std::string(89, 'g'));
         // 0x105 has the low byte 5, which fits "fives". Read as a whole it would be 261, more
         // than the rest of the payload holds.
         ShortEntry(b, 2, 0, 0x105, "fives");
         // 90 is the first length refused, against 89 for the first entry. It stands last, so the
         // result does not depend on how the list goes on after a refusal.
         ShortEntry(b, 3, 0, 90, std::string(90, 'h'));
         Dispatch(s, 82002, b.b);
         ASSERT_EQ(s.GetUserGroups().size(), 2u);
         EXPECT_EQ(strlen(s.GetUserGroups().at(1)->szName), 89u);
         EXPECT_STREQ(s.GetUserGroups().at(2)->szName, "fives");
     }},
    {"group count list: the count is kept, present ids are skipped",
     [](CmsTestSession& s) {
         // Group 4 exists before the list arrives, and the list must not rename it to "new".
         s.AddUserGroup(4, 0, "old", 1);
         Buf b;
         b.U32(2);
         // The head has five words here: id, parent, count, a word that is not checked, and the
         // name length.
         b.U32(4).U32(0).U32(9).U32(0xFFFFFFFF).U32(3).Str("new");
         b.U32(5).U32(4).U32(12).U32(0xFFFFFFFF).U32(3).Str("\xE7\xBB\x84");  // 组
         Dispatch(s, 82005, b.b);
         EXPECT_STREQ(s.GetUserGroups().at(4)->szName, "old");
         ASSERT_EQ(s.GetUserGroups().count(5), 1u);
         EXPECT_EQ(s.GetUserGroups().at(5)->dwCount, 12u);
         // Names arrive as UTF-8 and are kept in GBK, so the three bytes sent become two.
         EXPECT_STREQ(s.GetUserGroups().at(5)->szName, "\xD7\xE9");
     }},
    {"department lists: plain and with counts",
     [](CmsTestSession& s) {
         Buf b;
         b.U32(1);
         ShortEntry(b, 10, 0, 4, "area");
         Dispatch(s, 80046, b.b);
         Buf c;
         // The words after the parent are the two counts, 3 and 4, followed by the name length.
         c.U32(1).U32(11).U32(10).U32(3).U32(4).U32(2).Str("zz");
         Dispatch(s, 80074, c.b);
         // Both commands fill the same map, and the second list adds to the first instead of
         // replacing it.
         ASSERT_EQ(s.GetDepartments().size(), 2u);
         EXPECT_STREQ(s.GetDepartments().at(10)->szName, "area");
         EXPECT_EQ(s.GetDepartments().at(11)->dwCount1, 3u);
         EXPECT_EQ(s.GetDepartments().at(11)->dwCount2, 4u);
     }},
    {"device list: fields go to their places; names below 90",
     [](CmsTestSession& s) {
         Buf b;
         b.U32(2);
         // The length counts the UTF-8 bytes sent, 3 for this one character, not the two bytes
         // that are stored.
         DeviceEntry(b, 3, 100, 10, 6, 1, "\xE6\x91\x84", 3);  // 摄
         // A device name must be shorter than 90 bytes, while the channel list below still takes
         // exactly 90.
         DeviceEntry(b, 3, 101, 10, 6, 1, std::string(90, 'd'), 90);
         Dispatch(s, 80047, b.b);
         ASSERT_EQ(s.GetDevices().size(), 1u);
         const tag_CMS_DEVICE_INFO* d = s.FindDevice(100);
         ASSERT_NE(d, nullptr);
         EXPECT_EQ(d->dwVtduID, 3u);
         EXPECT_EQ(d->dwDepartmentID, 10u);
         EXPECT_EQ(d->byValue1, 0x17);
         EXPECT_EQ(d->byKind, 6);
         EXPECT_EQ(d->dwValue2, 0x12345678u);
         EXPECT_EQ(d->dValue1, 1.5);
         EXPECT_EQ(d->dValue2, -2.25);
         EXPECT_EQ(d->dwValue3, 0x0A0B0C0Du);
         EXPECT_EQ(d->byValue4, 0x42);
         EXPECT_EQ(d->byOnline, 1);
         EXPECT_STREQ(d->szName, "\xC9\xE3");
     }},
    {"device added twice is rewritten and loses its status",
     [](CmsTestSession& s) {
         s.AddDevice(1, 200, 2, 0, 6, 0, 0, 0, 0, 0, "first", 1);
         tag_CMS_DEVICE_INFO* d = s.FindDevice(200);
         // Status and meeting flag are set by hand, so the rewrite has something to clear; the
         // list entry itself carries neither.
         d->pStatus = new tag_CMS_DEVICE_STATUS{};
         d->byMeetingMonitor = 1;
         Buf b;
         b.U32(1);
         DeviceEntry(b, 9, 200, 5, 3, 0, "second", 6);
         Dispatch(s, 80047, b.b);
         // Looked up again because the old pointer need not survive the rewrite.
         d = s.FindDevice(200);
         EXPECT_EQ(d->pStatus, nullptr);
         EXPECT_EQ(d->byMeetingMonitor, 0);
         EXPECT_EQ(d->dwVtduID, 9u);
         EXPECT_EQ(d->byKind, 3);
         EXPECT_EQ(d->byOnline, 0);
         EXPECT_STREQ(d->szName, "second");
     }},
    {"channel list: names of at most 90; fields go to their places",
     [](CmsTestSession& s) {
         Buf b;
         b.U32(3);
         // 90 is the longest name accepted and 91 in the third entry is refused. Accepting is
         // separate from storing: the 90 bytes are then cut to 59 characters.
         ChannelEntry(b, 300, 100, 4, 2, 16, std::string(90, 'c'), 90);
         ChannelEntry(b, 301, 100, 5, 11, 0, "x", 1);
         ChannelEntry(b, 302, 100, 6, 2, 0, std::string(91, 'c'), 91);
         Dispatch(s, 80048, b.b);
         ASSERT_EQ(s.GetChannels().size(), 2u);
         const tag_CMS_CHANNEL_INFO* c = s.FindChannel(300);
         EXPECT_EQ(c->dwDeviceID, 100u);
         EXPECT_EQ(c->dwChannelNo, 4u);
         EXPECT_EQ(c->byKind, 2);
         EXPECT_EQ(c->byType, 16);
         EXPECT_EQ(c->dwValue1, 0x01020304u);
         EXPECT_EQ(c->dValue1, 3.5);
         EXPECT_EQ(c->dValue2, 4.5);
         EXPECT_EQ(c->dwValue2, 0x05060708u);
         EXPECT_EQ(c->byValue3, 0x99);
         // The list carries no such field; a newly added channel starts with this value.
         EXPECT_EQ(c->wWindow, 0xFFFF);
         EXPECT_EQ(strlen(c->szName), 59u) << "a channel name is kept to 59 characters";
     }},
    {"second channel list: the name length is the u32 at 40, byte 39 unread",
     [](CmsTestSession& s) {
         Buf b;
         b.U32(2);
         Channel2Entry(b, 400, 1, 0, 2, "ab", 2);
         // The whole word counts here, unlike in the group list: 0x103 is 259 and runs past the
         // end. If only the low byte counted, it would be 3, fit "abc" and keep the entry.
         Channel2Entry(b, 401, 1, 1, 2, "abc", 0x103);
         Dispatch(s, 80080, b.b);
         ASSERT_EQ(s.GetChannels().size(), 1u);
         EXPECT_STREQ(s.FindChannel(400)->szName, "ab");
     }},
    {"user list: 2 x 84 + 4 bytes are brief records, 2 x 112 + 4 full ones",
     [](CmsTestSession& s) {
         const auto brief = Users({MakeUser(1, 11, "a"), MakeUser(2, 12, "b")}, true);
         // 4 + 2 * 84 = 172, and 4 + 2 * 112 = 228 for the full form below. These sizes alone
         // choose the record form, so they are checked before the dispatch.
         ASSERT_EQ(brief.size(), 172u);
         Dispatch(s, 82003, brief);
         const auto full = Users({MakeUser(3, 13, "c"), MakeUser(4, 14, "d")}, false);
         ASSERT_EQ(full.size(), 228u);
         Dispatch(s, 82003, full);
         // The second list adds to the first: two users from each.
         EXPECT_EQ(s.GetAllUsers().size(), 4u);
         EXPECT_STREQ(s.FindUserById(12)->info.szName, "b");
         EXPECT_STREQ(s.FindUserById(14)->info.szName, "d");
         EXPECT_STREQ(s.FindUserById(14)->info.szAccount, "acc14");
         EXPECT_TRUE(s.GetOnlineUsers().empty()) << "list entries are not online users";
     }},
    {"user list: the own UserID gets the own TerminalID and rights and goes online",
     [](CmsTestSession& s) {
         cmswire::LoginReply r;
         r.userId = 50;
         r.terminalId = 5000;
         r.rights = 0x80;
         // The login reply tells the session its own UserID, 50, and TerminalID, 5000, which the
         // list entry is matched against.
         Dispatch(s, 80005, cmswire::BuildLoginReply(r));
         // Removes the own online record, so finding it later proves that the list put it back.
         s.RemoveUser(5000);
         // The entry says terminal 1, yet the user must turn up under 5000.
         Dispatch(s, 82003, Users({MakeUser(1, 50, "me")}, false));
         const tag_CMS_USER_ENTRY* own = s.FindUser(5000);
         ASSERT_NE(own, nullptr);
         EXPECT_EQ(own->info.dwRights, 0x80u);
         EXPECT_STREQ(own->info.szName, "me");
     }},
    {"user list after the login reply: the own records take the list's group and keep the reply's fields",
     [](CmsTestSession& s) {
         // The login name is what the own account is compared with at the end; the list entry
         // carries "acc50" instead, so a full overwrite would show.
         s.SetLoginInfo(9, "127.0.0.1", 9901, "operator", "0123456789abcdef", 0, 0);
         cmswire::LoginReply r;
         r.userId = 50;
         r.terminalId = 5000;
         r.userType = 3;
         Dispatch(s, 80005, cmswire::BuildLoginReply(r));
         cmswire::User listed = MakeUser(0, 50, "me");
         listed.groupId = 12;
         // Type 1 conflicts with the reply's 3 on purpose, to show that the group is the field
         // taken over and the type is not.
         listed.userType = 1;
         Dispatch(s, 82003, Users({listed}, false));
         const tag_CMS_USER_ENTRY* online = s.FindUser(5000);
         const tag_CMS_USER_ENTRY* byId = s.FindUserById(50);
         ASSERT_NE(online, nullptr);
         ASSERT_NE(byId, nullptr);
         EXPECT_EQ(online->info.dwGroupID, 12u);
         EXPECT_EQ(byId->info.dwGroupID, 12u);
         EXPECT_EQ(online->info.byUserType, 3) << "the reply's record stays otherwise";
         EXPECT_STREQ(online->info.szAccount, "operator");
         // The existing online record was updated; the entry's terminal 0 did not become a second
         // one.
         EXPECT_EQ(s.GetOnlineUsers().size(), 1u);
     }},
    {"user online twice changes nothing; offline users are still found by UserID",
     [](CmsTestSession& s) {
         Dispatch(s, 80001, cmswire::UserFull(MakeUser(7, 70, "first")));
         // The same terminal with another user: the packet is ignored as a whole, so user 71 is
         // not entered under its UserID either.
         Dispatch(s, 80001, cmswire::UserFull(MakeUser(7, 71, "second")));
         EXPECT_STREQ(s.FindUser(7)->info.szName, "first");
         EXPECT_EQ(s.FindUserById(71), nullptr);
         Buf off;
         // The offline packet holds just the TerminalID. It ends the lookup by terminal, while the
         // record under the UserID stays.
         off.U32(7);
         Dispatch(s, 80003, off.b);
         EXPECT_EQ(s.FindUser(7), nullptr);
         ASSERT_NE(s.FindUserById(70), nullptr);
         // An unknown terminal gives an empty string, not null, so callers can use the result
         // directly.
         EXPECT_STREQ(s.GetUserName(7), "");
     }},
    {"relay servers, server entries and links",
     [](CmsTestSession& s) {
         Buf v;
         v.U32(2);
         // An entry is the id, four address slots of 30 bytes and the port. The login host in the
         // third slot trades places with "a", and "b" stays where it is.
         v.U32(8).Field("a", 30).Field("b", 30).Field("10.0.0.1", 30).Field("", 30).U32(9908);
         v.U32(9).Field("10.0.0.1", 30).Field("c", 30).Field("", 30).Field("", 30).U32(9909);
         Dispatch(s, 80069, v.b);
         ASSERT_EQ(s.GetVtduServers().size(), 2u);
         EXPECT_STREQ(s.FindVtduServer(8)->Address[0], "10.0.0.1") << "third entry moved first";
         EXPECT_STREQ(s.FindVtduServer(8)->Address[2], "a");
         EXPECT_STREQ(s.FindVtduServer(9)->Address[0], "10.0.0.1");
         EXPECT_STREQ(s.FindVtduServer(9)->Address[1], "c");
         Buf e;
         e.U32(1).U32(3).Field("x", 30).Field("10.0.0.1", 30).Zeros(60);
         // 3 + 27 bytes fill the field with no room for a terminator. In GBK the first character
         // takes 2 bytes, so 2 + 27 = 29 characters are expected.
         e.Field("\xE4\xB8\xAD" + std::string(27, 's'), 30).Zeros(6);  // 30 bytes, no NUL
         Dispatch(s, 80070, e.b);
         ASSERT_EQ(s.GetServers().size(), 1u);
         EXPECT_STREQ(s.GetServers().at(3)->szAddress[0], "10.0.0.1");
         EXPECT_EQ(strlen(s.GetServers().at(3)->szName), 29u);
         // Only the first two bytes are compared because the rest of the name follows them.
         EXPECT_EQ(memcmp(s.GetServers().at(3)->szName, "\xD6\xD0", 2), 0);
         Buf l;
         // A count of 3, then the pairs (1, 2), (1, 2) and (1, 3).
         l.U32(3).U32(1).U32(2).U32(1).U32(2).U32(1).U32(3);
         Dispatch(s, 80065, l.b);
         EXPECT_EQ(s.GetDeviceLinks().size(), 2u) << "a repeated pair is stored once";
     }},
    {"own relay blocks: exactly 344 bytes, server host first",
     [](CmsTestSession& s) {
         Buf b;
         // Each block is 4 + 4 * 30 + 30 + 2 + 16 = 172 bytes, so two of them make the required
         // 344.
         for (uint32_t id : {21u, 22u}) {
             b.U32(id).Field("p", 30).Field("10.0.0.1", 30).Field("", 30).Field("", 30);
             b.Zeros(30).U16(9000 + id).Zeros(16);
         }
         Dispatch(s, 80013, b.b);
         EXPECT_EQ(s.GetVtduAddress1()->ID, 21u);
         // The second block's port is 9000 + 22, which shows that the blocks were not mixed up.
         EXPECT_EQ(s.GetVtduInfo2()->Port, 9022);
         EXPECT_STREQ(s.GetVtduAddress1()->Address[0], "10.0.0.1");
         EXPECT_STREQ(s.GetVtduAddress1()->Address[1], "p");
     }},
};

// GoogleTest allows only letters, digits and underscores in a test name, so the description goes
// through CaseName. The resulting names have to differ from each other.
INSTANTIATE_TEST_SUITE_P(Edges, DirectoryLists, ::testing::ValuesIn(kListCases),
    [](const ::testing::TestParamInfo<ListCase>& i) { return CaseName(i.param.what); });

// Device 1 has two channels, device 2 has two of different kinds, and channel 6 points to a device
// that does not exist. The lookups are then checked for both the found and the missing case.
TEST(DirectoryLookups, SingleChannelDevicesLabelsAndStreamKeys) {
    CmsTestSession s;
    s.AddDevice(0, 1, 0, 0, 3, 0, 0, 0, 0, 0, "cam3", 1);
    s.AddDevice(0, 2, 0, 0, 6, 0, 0, 0, 0, 0, "nvr", 1);
    s.AddChannel(7, 1, 0, 2, 0, 0, 0, 0, 0, 0, "seven");
    s.AddChannel(5, 1, 1, 2, 0, 0, 0, 0, 0, 0, "five");
    s.AddChannel(9, 2, 0, 11, 0, 0, 0, 0, 0, 0, "monitor");
    s.AddChannel(8, 2, 0, 2, 0, 0, 0, 0, 0, 0, "main");
    s.AddChannel(6, 99, 0, 2, 0, 0, 0, 0, 0, 0, "orphan");
    // The lowest channel id wins, not the order of adding: 7 was added before 5 and has the lower
    // channel number.
    EXPECT_EQ(s.FindDeviceFirstChannel(1), 5u);
    // Device 2 has channels too, but it is not a single-channel device and therefore gives 0.
    EXPECT_EQ(s.FindDeviceFirstChannel(2), 0u);
    EXPECT_TRUE(s.IsSingleChannelDevice(1));
    EXPECT_FALSE(s.IsSingleChannelDevice(2));
    // Channels 8 and 9 both have number 0 on device 2, and the lookup must give the ordinary one,
    // not the monitor.
    EXPECT_EQ(s.GetDeviceChannelId(2, 0), 8u);
    EXPECT_EQ(s.GetDeviceChannelId(2, 5), 0u);
    // The key belongs to channel 9, the one of kind 11. Device 1 has no channel of that kind and
    // gives 0.
    EXPECT_EQ(s.GetMeetingMonitorStreamKey(2), 91u);
    EXPECT_EQ(s.GetMeetingMonitorStreamKey(1), 0u);
    EXPECT_STREQ(s.GetChannelLabel(8), "main<nvr>");
    // Device 99 is unknown, so the label is the bare name without angle brackets.
    EXPECT_STREQ(s.GetChannelLabel(6), "orphan");
    EXPECT_STREQ(s.GetChannelLabel(1234), "");
    EXPECT_EQ(s.FindDeviceServer(1), nullptr);
}

TEST(DirectoryLookups, ServerHostPreference) {
    struct Case {
        const char* entries[4];
        const char* first;
    };
    // A match in the third slot, a match already in front, no match, which leaves the order alone,
    // and a comparison that respects case: "SRV" is passed over for "srv" in the last slot.
    const Case cases[] = {
        {{"a", "b", "srv", "d"}, "srv"},
        {{"srv", "b", "c", "d"}, "srv"},
        {{"a", "b", "c", "d"}, "a"},
        {{"a", "SRV", "c", "srv"}, "srv"},
    };
    CmsTestSession s;
    s.SetLoginInfo(9, "srv", 9901, "me", "pw", 0, 0);
    for (const Case& c : cases) {
        // Zero filling leaves every short name terminated within its own 30-byte slot.
        char hosts[4][30] = {};
        for (int i = 0; i < 4; ++i) strcpy(hosts[i], c.entries[i]);
        s.PreferServerHost(hosts);
        EXPECT_STREQ(hosts[0], c.first);
    }
    // Unterminated 30-byte slot never matches a shorter host and is never read past.
    char slots[4][30];
    memset(slots, 's', sizeof(slots));
    s.PreferServerHost(slots);
    EXPECT_EQ(slots[0][0], 's');
}

TEST(DirectoryLookups, CallMembersAndRights) {
    CmsTestSession s;
    cmswire::LoginReply r;
    r.userId = 1;
    r.terminalId = 100;
    // Bit 26 of the own rights word is the one HasBroadcastRight depends on below.
    r.rights = 1u << 26;
    // The temporary vector lives until the end of this statement, so its data stays valid during
    // the dispatch.
    s.DispatchPacket(80005, 0, cmswire::BuildLoginReply(r).data(), 125);
    for (uint32_t t : {101u, 102u}) {
        cmswire::User u = MakeUser(t, t + 1000, "u");
        u.rights = 0xFFFFFFFF;
        const auto p = cmswire::UserFull(u);
        s.DispatchPacket(80001, 0, p.data(), 112);
    }
    s.SetUserInCall(100, 1);
    s.SetUserInCall(101, 1);
    // No user has terminal 555, so marking it must not raise the count.
    s.SetUserInCall(555, 1);
    EXPECT_TRUE(s.IsUserInCall(101));
    EXPECT_FALSE(s.IsUserInCall(102));
    EXPECT_EQ(s.GetCallMemberCount(), 1) << "the own terminal is not counted";
    // All rights bits are set, yet the low byte comes out as 1: only the upper 24 bits come from
    // the rights word.
    EXPECT_EQ(s.GetPrivilegeBits(101), 0xFFFFFF01u);
    EXPECT_EQ(s.GetPrivilegeBits(999), 0u);
    EXPECT_TRUE(s.HasBroadcastRight(0));
    EXPECT_FALSE(s.HasAutoAnswerRight(0));
    // Read with the low byte first this is the word 1: bit 26 is gone, and bit 0 grants the
    // automatic answer.
    const BYTE rights[4] = {1, 0, 0, 0};
    s.DispatchPacket(80008, 0, rights, 4);
    EXPECT_FALSE(s.HasBroadcastRight(0)) << "the rights message replaces the own word";
    EXPECT_TRUE(s.HasAutoAnswerRight(0));
}

// An owner whose AddUser override changes the online map while the re-add walk runs.
class ReAddingSession : public CmsTestSession {
public:
    // The base class does the real work first. The extra user is added through the base class as
    // well, so it is not counted in adds and cannot trigger this branch again.
    void AddUser(const tag_CMS_USER_INFO* user, int32_t online) override {
        CmsTestSession::AddUser(user, online);
        ++adds;
        // The third call is the first re-add, after the two online packets. Removing the user
        // being handled and adding another here would upset a walk that kept iterators into the
        // live map.
        if (adds == 3) {
            RemoveUser(user->dwTerminalID);
            tag_CMS_USER_INFO extra{};
            extra.dwTerminalID = 0x7000;
            extra.dwUserID = 77;
            CmsTestSession::AddUser(&extra, 1);
        }
    }
    int adds = 0;
};

// User 77 is online on terminals 201 and 202. A user list naming that user must offer both again,
// although the override changes the online map during the first of them.
TEST(DirectoryLookups, UserInfoReAddsEveryOnlineSessionOfThatUser) {
    ReAddingSession s;
    for (uint32_t t : {201u, 202u}) {
        const auto p = cmswire::UserFull(MakeUser(t, 77, "twice"));
        s.DispatchPacket(80001, 0, p.data(), 112);
    }
    // The override acts on the third add, so exactly two must have happened before the list
    // arrives.
    ASSERT_EQ(s.adds, 2);
    // The entry carries terminal 0, so the sessions can be found only through the UserID.
    const auto list = Users({MakeUser(0, 77, "twice")}, false);
    s.DispatchPacket(82003, 0, list.data(), static_cast<int32_t>(list.size()));
    EXPECT_EQ(s.adds, 4) << "both sessions of the user were offered again";
    // Terminal 201 was re-added first and then removed by the override; the walk must not bring it
    // back.
    EXPECT_EQ(s.FindUser(201), nullptr);
    EXPECT_NE(s.FindUser(0x7000), nullptr);
}

}  // namespace
