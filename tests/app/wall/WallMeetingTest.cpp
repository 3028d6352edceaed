// The video-wall layer in a room of the fake meeting server, as its controller: what the
// layer announces to the meeting (source opens and closes, the layout) and when.

#include <gtest/gtest.h>

#include "app/wall/WallLayerHost.h"
#include "app/wall/VideoWallMenu.h"
#include "cms/CMeetingCommands.h"
#include "peers/MeetingWire.h"
#include "platform/window/CMenu.h"
#include "peers/FakeMeetingServer.h"
#include "support/QtTestEnvironment.h"

namespace {

constexpr int kWaitMs = 10000;
constexpr DWORD kRoom = 4242;

std::vector<uint8_t> Bytes(std::initializer_list<int> values) {
    std::vector<uint8_t> out;
    for (int v : values) out.push_back(static_cast<uint8_t>(v));
    return out;
}
// A u32 as its four little-endian bytes, for the byte lists below.
#define U32(v) ((v) & 0xFF), (((v) >> 8) & 0xFF), (((v) >> 16) & 0xFF), (((v) >> 24) & 0xFF)

class WallMeetingTest : public WallLayerFixture {
protected:
    void SetUp() override {
        WallLayerFixture::SetUp();
        ASSERT_TRUE(server.Start());
        wall->realMeeting = true;
        const DWORD ips[4] = {server.GetIP(), 0, 0, 0};
        tag_MEETING_ROOM_INFO* room = wall->GetJoinedRoom();
        room->RoomID = kRoom;
        room->OwnUserType = static_cast<BYTE>(m_role);
        memcpy(room->ServerIP, ips, 16);
        ASSERT_TRUE(wall->JoinMeeting(main.GetSafeHwnd(), WM_MEETING_STATE, WM_MEETING_DATA, kRoom, "pw", ips,
                                      server.GetPort()));
        ASSERT_TRUE(PumpUntil([this] { return wall->GetMeetingState() == 2; }, kWaitMs));
        // The own role comes with the member list, a moment after the room is entered; until
        // then the wall's layouts are not a manager's and are not sent.
        ASSERT_TRUE(PumpUntil([this] { return wall->GetMeetingUserType(0) == m_role; }, kWaitMs));
        wall->SetMeetingScreen(1);
    }
    void TearDown() override {
        wall->LeaveMeeting();
        PumpFor(50);
        server.Stop();
        WallLayerFixture::TearDown();
    }
    // The payloads of cmd the server has after a short pump (the link sends from its thread).
    std::vector<std::vector<uint8_t>> Payloads(uint32_t cmd, size_t atLeast) {
        EXPECT_TRUE(PumpUntil([&] { return server.GetFrames(0, cmd).size() >= atLeast; }, atLeast ? kWaitMs : 200) ||
                    atLeast == 0);
        std::vector<std::vector<uint8_t>> out;
        for (const auto& f : server.GetFrames(0, cmd)) out.push_back(f.payload);
        return out;
    }

    FakeMeetingServer server;
    int32_t m_role = MEETING_USER_CONTROLLER;  // the own role the room is joined with
};

TEST_F(WallMeetingTest, LayoutReachesTheMeetingOnlyWithSyncOnTheMeetingScreen) {
    const tag_VIDEO_WINDOWS_LAYOUT noSync{1, 2, 1, 1, 0};
    wall->ApplyLayout(&noSync, false);
    const tag_VIDEO_WINDOWS_LAYOUT otherScreen{1, 2, 1, 0, 0};
    wall->ApplyLayout(&otherScreen, true);
    // A peer's {1, 0}: the meeting gets the record as it was applied.
    const tag_VIDEO_WINDOWS_LAYOUT peer{1, 0, 1, 1, 0};
    wall->ApplyLayout(&peer, true);
    const auto layouts = Payloads(CMS_MSG_MEETING_LAYOUT, 1);
    ASSERT_EQ(layouts.size(), 1u);
    const tag_VIDEO_WINDOWS_LAYOUT& applied = wall->GetScreen(1)->GetLayout();
    EXPECT_EQ(layouts[0], Bytes({applied.Type & 0xFF, applied.Type >> 8, applied.Number & 0xFF, applied.Number >> 8,
                                 1, 1, 0, 0}));
    EXPECT_NE(applied.Number, 0);
}

TEST_F(WallMeetingTest, AnnouncementsFollowTheKindAndTheScreen) {
    struct Case {
        int kind;
        DWORD first, second;
        int screen, cell;
        uint32_t cmd;
        std::vector<uint8_t> payload;
    };
    const Case cases[] = {
        {VWK_DEVICE, 77, 0, 1, 2, CMS_MSG_SOURCE_OPEN, Bytes({1, U32(77), 0, 1, 2, 1})},
        {VWK_DEVICE, 77, 0, 0, 2, CMS_MSG_SOURCE_CLOSE, Bytes({1, U32(77), 0, 1})},
        {VWK_USER, 55, 3, 1, 0, CMS_MSG_SOURCE_OPEN, Bytes({0, U32(55), 3, 1, 0, 1})},
        {VWK_MEETING, kRoom, 1, 1, 3, CMS_MSG_SOURCE_OPEN, Bytes({3, U32(kRoom), 1, 1, 3, 1})},
        {VWK_GATEWAY, 9, 2, 1, 1, CMS_MSG_SOURCE_OPEN, Bytes({4, U32(9), 2, 1, 1, 1})},
        {VWK_GATEWAY, 9, 2, 2, 1, CMS_MSG_SOURCE_CLOSE, Bytes({4, U32(9), 2, 1})},
    };
    size_t opens = 0, closes = 0;
    for (const Case& c : cases) {
        wall->AnnounceSource(c.kind, c.first, c.second, c.screen, c.cell);
        const bool open = c.cmd == CMS_MSG_SOURCE_OPEN;
        const auto got = Payloads(c.cmd, open ? ++opens : ++closes);
        ASSERT_EQ(got.size(), open ? opens : closes) << "kind " << c.kind;
        EXPECT_EQ(got.back(), c.payload) << "kind " << c.kind << " screen " << c.screen;
    }
    // A relay station is no source of the meeting.
    wall->AnnounceSource(VWK_RELAY_STATION, 5, 0, 1, 0);
    PumpFor(200);
    EXPECT_EQ(server.GetFrames(0, CMS_MSG_SOURCE_OPEN).size(), opens);
}

TEST_F(WallMeetingTest, UserCameraIsAnnouncedOnAnyScreenAndOnlyWithSync) {
    ASSERT_TRUE(wall->OpenUserChannel(55, 1, 7055, &kWallRelay, &kWallRelay, 0, 0, 0, 0));
    PumpFor(200);
    EXPECT_TRUE(server.GetFrames(0, CMS_MSG_SOURCE_OPEN).empty()) << "announced without sync";
    ASSERT_TRUE(wall->OpenUserChannel(56, 2, 7056, &kWallRelay, &kWallRelay, 0, 1, 0, 1));
    const auto got = Payloads(CMS_MSG_SOURCE_OPEN, 1);
    ASSERT_EQ(got.size(), 1u);
    // Screen 0 is not the meeting screen: the last byte says so.
    EXPECT_EQ(got[0], Bytes({0, U32(56), 2, 0, 1, 0}));
}

// The layout reaches the meeting only from a manager: the same synchronised layout on the
// meeting screen, joined with each role.
struct RoleRow {
    const char* name;
    int32_t role;
    bool sent;
};
class WallMeetingRoleTest : public WallMeetingTest, public ::testing::WithParamInterface<RoleRow> {
protected:
    void SetUp() override {
        m_role = GetParam().role;
        WallMeetingTest::SetUp();
    }
};

TEST_P(WallMeetingRoleTest, LayoutReachesTheMeetingOnlyFromAManager) {
    const tag_VIDEO_WINDOWS_LAYOUT layout{1, 4, 1, 1, 0};
    wall->ApplyLayout(&layout, true);
    // Any role may send the remote settings; once they are there, an earlier layout is too.
    const uint8_t marker = 1;
    wall->SendRemoteSettings(0, &marker, 1);
    ASSERT_TRUE(PumpUntil([&] { return !server.GetFrames(0, CMS_MSG_REMOTE_SETTINGS).empty(); }, kWaitMs));
    const auto layouts = Payloads(CMS_MSG_MEETING_LAYOUT, GetParam().sent ? 1 : 0);
    ASSERT_EQ(layouts.size(), GetParam().sent ? 1u : 0u);
    const tag_VIDEO_WINDOWS_LAYOUT& applied = wall->GetScreen(1)->GetLayout();
    EXPECT_EQ(applied.Number, 4);
    if (GetParam().sent) {
        EXPECT_EQ(layouts[0], Bytes({1, 0, 4, 0, 1, 1, 0, 0}));
    }
}

const RoleRow kRoleRows[] = {
    {"Controller", MEETING_USER_CONTROLLER, true},
    {"Host", MEETING_USER_HOST, true},
    {"Attendee", MEETING_USER_ATTENDEE, false},
    {"Auditor", MEETING_USER_AUDITOR, false},
};
INSTANTIATE_TEST_SUITE_P(Roles, WallMeetingRoleTest, ::testing::ValuesIn(kRoleRows),
                         [](const auto& info) { return std::string(info.param.name); });

// "User speaks" in a member's cell, chosen by the controller: the member's speak state is
// toggled at the meeting server.
TEST_F(WallMeetingTest, SpeakEntryTogglesTheMemberAtTheServer) {
    constexpr DWORD kMember = 30;
    ASSERT_TRUE(server.SendFrame(0, CMS_MSG_MEMBER_JOIN, 0, meetingwire::Member(600, kMember, 1, 5)));
    ASSERT_TRUE(PumpUntil([&] { return wall->FindMember(kMember) != nullptr; }, kWaitMs));
    ASSERT_TRUE(wall->GetScreen(1)->OpenUser(kMember, 0, 7030, &kWallRelay, &kWallRelay, 0, false));
    VideoLayoutWindow* cell = wall->GetScreen(1)->GetCell(0);
    for (uint8_t on : {1, 0}) {
        CMenu::SetTestChoice(static_cast<int>(IDM_CELL_SPEAK));
        cell->SendMessage(WM_CONTEXTMENU, static_cast<WPARAM>(cell->GetSafeHwnd()), MAKELPARAM(10, 10));
        CMenu::SetTestChoice(-1);
        const auto got = Payloads(CMS_MSG_MEMBER_SPEAK, on ? 1 : 2);
        ASSERT_EQ(got.size(), on ? 1u : 2u);
        EXPECT_EQ(got.back(), Bytes({U32(kMember), 0, on}));
    }
}

}  // namespace
