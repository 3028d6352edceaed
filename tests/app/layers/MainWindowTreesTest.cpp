// The main window's navigation pane against the fake management server: the directory of a
// login lands in the pane's user and device trees, and a logout empties them.

#include "app/layers/MainWindowFixture.h"

#include <functional>

#include "cms/CMeetingCommands.h"
#include "cms/CMeetingRecords.h"
#include "app/wall/VideoWallTypes.h"
#include "app/wall/WallTestHost.h"
#include "ui/navigation/CDialogMainTree.h"
#include "ui/trees/TreeFixture.h"

using namespace mainwindowtest;

namespace {

constexpr uint32_t kOwnUser = 7001 + 100000;  // as LoginReply sets it

// Lists whose entries carry counts: id, parent, first count, second count, name length (u32),
// then the name.
std::vector<uint8_t> CountedList(
    const std::vector<std::tuple<uint32_t, uint32_t, uint32_t, uint32_t, std::string>>& entries) {
    Buf b;
    b.U32(static_cast<uint32_t>(entries.size()));
    for (const auto& [id, parent, c1, c2, name] : entries) {
        b.U32(id).U32(parent).U32(c1).U32(c2).U32(static_cast<uint32_t>(name.size())).Str(name);
    }
    return b.b;
}

class MainWindowTrees : public MainWindowTest {
protected:
    // The directory, sent after every login.
    void QueueDirectory() {
        SendDirectory([this](uint32_t cmd, std::vector<uint8_t> payload) {
            m_server.AddFrameAfterLogin("op", cmd, 0, std::move(payload));
        });
    }
    // The directory, sent once now on a session that is logged in.
    void SendDirectoryOn(size_t session) {
        SendDirectory([this, session](uint32_t cmd, std::vector<uint8_t> payload) {
            ASSERT_TRUE(m_server.SendFrame(session, cmd, 0, payload));
        });
    }
    void SendDirectory(const std::function<void(uint32_t, std::vector<uint8_t>)>& after) {
        after(80074, CountedList({{1, 0, 3, 2, "North"}, {2, 1, 0, 0, "Depot"}}));
        after(80047, DeviceList({{500, 1, 1, "cam-box"},
                                 {501, 2, 18, "hidden"},
                                 {502, 1, 16, "station"},
                                 {503, 1, 2, "radio"}}));
        after(80048, ChannelList({{5001, 500, 2, 0, "front"},
                                  {5002, 500, 11, 0, "rear"},
                                  {5003, 500, 5, 0, "alarm-in"},
                                  {5021, 502, 2, 16, "talk"}}));
        // The radio terminal under the station's talk group.
        after(80065, U32s({1, 5021, 503}));
        after(82005, CountedList({{10, 0, 4, 0, "Ops"}, {11, 10, 0, 0, "Night"}}));
        after(82003, UserList({WireUser(0, kOwnUser, 10, "me"), WireUser(0, 20, 11, "other")}));
        after(82004, {});
        after(80001, cmswire::UserFull(WireUser(7002, 20, 11, "other")));
    }
    CDialogMainTree* Pane() { return m_dlg->GetMainTreeDialog(); }
    [[nodiscard]] bool WaitFilled() {
        return PumpUntil(
            [this] {
                return Pane() != nullptr && Pane()->m_UserTree.FindOnlineUserItem(7002) != nullptr &&
                       Pane()->m_NodeTree.FindRadioTerminalItem(503) != nullptr;
            },
            kWaitMs);
    }
};

TEST_F(MainWindowTrees, LoginFillsBothTreesWithTheDirectory) {
    QueueDirectory();
    OpenLoggedIn();
    ASSERT_TRUE(WaitFilled());
    CUserTreeCtrl& users = Pane()->m_UserTree;
    CNodeTreeCtrl& nodes = Pane()->m_NodeTree;
    EXPECT_TRUE(Pane()->IsWindowVisible());

    struct Row {
        const char* what;
        const CTreeCtrl* tree;
        HTREEITEM item;
        bool present;
        const char* text;  // null: not compared
    };
    const Row rows[] = {
        {"area with counts", &nodes, nodes.FindAreaItem(1), true, "North(3,2)"},
        {"area without counts", &nodes, nodes.FindAreaItem(2), true, "Depot"},
        {"device", &nodes, nodes.FindDeviceItem(500), true, "cam-box"},
        {"device of kind 18", &nodes, nodes.FindDeviceItem(501), false, nullptr},
        {"channel of kind 2", &nodes, nodes.FindChannelItem(5001), true, nullptr},
        {"channel of kind 11", &nodes, nodes.FindChannelItem(5002), true, nullptr},
        {"channel of another kind", &nodes, nodes.FindChannelItem(5003), false, nullptr},
        {"talk group of the station", &nodes, nodes.FindTalkGroupItem(5021), true, nullptr},
        {"group with a count", &users, users.FindGroupItem(10), true, "Ops(4)"},
        {"group without a count", &users, users.FindGroupItem(11), true, "Night"},
        {"other user online", &users, users.FindOnlineUserItem(7002), true, nullptr},
        {"other user's offline item", &users, users.FindOfflineUserItem(20), false, nullptr},
        {"own user online after the user list", &users, users.FindOnlineUserItem(7001), true, nullptr},
        {"own user's offline item", &users, users.FindOfflineUserItem(kOwnUser), false, nullptr},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        EXPECT_EQ(r.item != nullptr, r.present);
        if (r.item != nullptr && r.text != nullptr) {
            EXPECT_EQ(r.tree->GetItemText(r.item), r.text);
        }
    }
    EXPECT_EQ(nodes.GetParentItem(nodes.FindTalkGroupItem(5021)), nodes.FindDeviceItem(502));
    EXPECT_EQ(nodes.GetRadioTerminalStation(503), 502u);
    EXPECT_EQ(users.GetParentItem(users.FindOnlineUserItem(7001)), users.FindGroupItem(10));
}

// A cell selected on the wall selects its content's item in the pane.
TEST_F(MainWindowTrees, WallSelectionSelectsTheContentsItem) {
    QueueDirectory();
    OpenLoggedIn();
    ASSERT_TRUE(WaitFilled());
    CUserTreeCtrl& users = Pane()->m_UserTree;
    CNodeTreeCtrl& nodes = Pane()->m_NodeTree;
    m_dlg->OnWindowSelected(nullptr, 1, 5001, 0);
    EXPECT_EQ(Pane()->GetCurrentTab(), 1);
    EXPECT_EQ(nodes.GetSelectedItem(), nodes.FindChannelItem(5001));
    m_dlg->OnWindowSelected(nullptr, 3, 7002, 0);
    EXPECT_EQ(Pane()->GetCurrentTab(), 0);
    EXPECT_EQ(users.GetSelectedItem(), users.FindOnlineUserItem(7002));
    // The own camera selects the own terminal.
    m_dlg->OnWindowSelected(nullptr, 2, 0, 1);
    EXPECT_EQ(users.GetSelectedItem(), users.FindOnlineUserItem(7001));
    m_dlg->OnWindowSelected(nullptr, 7, 502, 0);
    EXPECT_EQ(Pane()->GetCurrentTab(), 1);
    EXPECT_EQ(nodes.GetSelectedItem(), nodes.FindDeviceItem(502));
}

TEST_F(MainWindowTrees, LogoutEndsThePaneAndANewLoginShowsEmptyTreesThatFillOnce) {
    OpenLoggedIn();
    SendDirectoryOn(0);
    ASSERT_TRUE(WaitFilled());
    m_dlg->Logout();
    ASSERT_NE(m_dlg->GetLoginDialog(), nullptr);
    EXPECT_EQ(Pane(), nullptr);

    // The second login's directory is sent once the new pane was seen empty.
    m_dlg->GetLoginDialog()->AutoLogin();
    ASSERT_TRUE(WaitLoggedIn());
    ASSERT_NE(Pane(), nullptr);
    EXPECT_EQ(Pane()->m_UserTree.GetRootItem(), nullptr);
    EXPECT_EQ(Pane()->m_NodeTree.GetRootItem(), nullptr);
    SendDirectoryOn(1);
    ASSERT_TRUE(WaitFilled());
    PumpFor(200);  // anything sent twice would have arrived by now
    CNodeTreeCtrl& nodes = Pane()->m_NodeTree;
    int topAreas = 0;
    for (HTREEITEM c = nodes.GetRootItem(); c != nullptr; c = nodes.GetNextSiblingItem(c)) {
        topAreas += nodes.GetItemText(c) == "North(3,2)" ? 1 : 0;
    }
    EXPECT_EQ(topAreas, 1);
    int devices = 0;
    for (HTREEITEM c = nodes.GetChildItem(nodes.FindAreaItem(1)); c != nullptr;
         c = nodes.GetNextSiblingItem(c)) {
        devices += nodes.GetItemText(c) == "cam-box" ? 1 : 0;
    }
    EXPECT_EQ(devices, 1);
}

TEST_F(MainWindowTrees, AReconnectRebuildsTheTreesWithoutDuplicates) {
    QueueDirectory();
    OpenLoggedIn();
    ASSERT_TRUE(WaitFilled());
    // The next login's directory ends with the other user going offline, so his offline item
    // shows that the whole second directory was handled (the first one's trees are filled too).
    m_server.AddFrameAfterLogin("op", 80003, 0, U32s({7002}));
    m_server.CloseSession(0);
    ASSERT_TRUE(PumpUntil([this] { return m_server.WaitForLoginPacket(1, 0); }, kWaitMs));
    ASSERT_TRUE(WaitLoggedIn());
    ASSERT_TRUE(PumpUntil(
        [this] {
            return Pane() != nullptr && Pane()->m_UserTree.FindOnlineUserItem(7002) == nullptr &&
                   Pane()->m_UserTree.FindOfflineUserItem(20) != nullptr &&
                   Pane()->m_NodeTree.FindRadioTerminalItem(503) != nullptr;
        },
        kWaitMs));
    PumpFor(200);
    CUserTreeCtrl& users = Pane()->m_UserTree;
    int groups = 0;
    for (HTREEITEM c = users.GetRootItem(); c != nullptr; c = users.GetNextSiblingItem(c)) {
        groups += users.GetItemText(c) == "Ops(4)" ? 1 : 0;
    }
    EXPECT_EQ(groups, 1);
}

struct DepartureCase {
    const char* what;
    int kind;
    DWORD context[4];
    bool closes;
};

class MainWindowDeparture : public MainWindowTrees,
                            public ::testing::WithParamInterface<DepartureCase> {};

TEST_P(MainWindowDeparture, UserGoingOfflineClosesOnlyHisPopups) {
    const DepartureCase& c = GetParam();
    QueueDirectory();
    OpenLoggedIn();
    ASSERT_TRUE(WaitFilled());
    m_dlg->ShowPopupMessage(c.kind, "t", "x", RGB(0, 0, 0), 60, 0, c.context[0], c.context[1],
                            c.context[2], c.context[3]);
    ASSERT_NE(m_dlg->GetPopup(), nullptr);
    ASSERT_TRUE(m_server.SendFrame(0, 80003, 0, U32s({7002})));
    ASSERT_TRUE(PumpUntil([this] { return Pane()->m_UserTree.FindOnlineUserItem(7002) == nullptr; },
                          kWaitMs));
    PumpFor(50);
    EXPECT_NE(Pane()->m_UserTree.FindOfflineUserItem(20), nullptr);
    EXPECT_EQ(m_dlg->GetPopup() == nullptr, c.closes);
}

INSTANTIATE_TEST_SUITE_P(
    Popups, MainWindowDeparture,
    ::testing::Values(DepartureCase{"his_call", POPUP_CALL_IN, {1, 7002, 1, 0}, true},
                      DepartureCase{"another_users_call", POPUP_CALL_IN, {1, 7009, 1, 0}, false},
                      DepartureCase{"his_invitation", POPUP_MEETING_INVITE, {7002, 1, 0, 0}, true},
                      DepartureCase{"another_users_invitation", POPUP_MEETING_INVITE, {7009, 1, 0, 0}, false},
                      DepartureCase{"a_notice_naming_him", POPUP_NOTICE, {7002, 7002, 7002, 0}, false}),
    [](const auto& info) { return std::string(info.param.what); });

// In a room joined as its controller, where closing a cell tells the meeting: the departed
// user's camera cell closes without a word to the meeting. Another user's cell closed by hand
// afterwards does reach the meeting, so the room was listening.
TEST_F(MainWindowTrees, UserGoingOfflineClosesHisCameraCellWithoutAWordToTheMeeting) {
    // The cells' channels only record.
    struct Channels {
        AVManagerFactory previous = SetAVManagerFactory([]() -> CAVManager* { return new RecordingAVManager; });
        ~Channels() { SetAVManagerFactory(previous); }
    } channels;
    QueueDirectory();
    OpenLoggedIn();
    ASSERT_TRUE(WaitFilled());
    FakeMeetingServer meeting;
    ASSERT_TRUE(meeting.Start());
    // The room's layout, applied on entry: four cells (type 1, size 2).
    FakeMeetingServer::LoginScript script;
    script.layout[0] = 1;
    script.layout[2] = 2;
    meeting.SetLoginScript(script);
    ASSERT_TRUE(JoinRoom(meeting));
    // The own role comes with the member list; until then nothing goes to the meeting.
    ASSERT_TRUE(PumpUntil(
        [this] {
            const int32_t role = m_dlg->GetMeetingUserType(0);
            return role == MEETING_USER_CONTROLLER || role == MEETING_USER_HOST;
        },
        kWaitMs));
    const tag_VTDU_INFO relay{};
    ASSERT_TRUE(m_dlg->OpenUserChannel(7002, 0, 7055, &relay, &relay, 0, 0, 0, 0));
    ASSERT_TRUE(m_dlg->OpenUserChannel(7009, 1, 7056, &relay, &relay, 0, 1, 0, 0));
    ASSERT_NE(m_dlg->FindVideoWindow(VWK_USER, 7002, 0), nullptr);

    ASSERT_TRUE(m_server.SendFrame(0, 80003, 0, U32s({7002})));
    ASSERT_TRUE(PumpUntil([this] { return Pane()->m_UserTree.FindOnlineUserItem(7002) == nullptr; },
                          kWaitMs));
    EXPECT_EQ(m_dlg->FindVideoWindow(VWK_USER, 7002, 0), nullptr) << "his cell stays open";
    EXPECT_NE(m_dlg->FindVideoWindow(VWK_USER, 7009, 1), nullptr) << "another user's cell closed";

    m_dlg->CloseUserChannel(7009, 1, true);
    ASSERT_TRUE(PumpUntil([&] { return !meeting.GetFrames(0, CMS_MSG_SOURCE_CLOSE).empty(); }, kWaitMs));
    PumpFor(100);
    const auto closes = meeting.GetFrames(0, CMS_MSG_SOURCE_CLOSE);
    ASSERT_EQ(closes.size(), 1u) << "the departed user's close reached the meeting";
    // Kind 0 (a member's camera), the member, the camera, then the meeting-screen flag.
    ASSERT_EQ(closes[0].payload.size(), 7u);
    EXPECT_EQ(std::vector<uint8_t>(closes[0].payload.begin(), closes[0].payload.begin() + 6),
              (std::vector<uint8_t>{0, 0x61, 0x1B, 0, 0, 1}));
    m_dlg->LeaveMeeting();
    PumpFor(100);
    meeting.Stop();
}

}  // namespace
