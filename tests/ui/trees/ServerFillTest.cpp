// The trees filled through the real session chain from the fake management server over
// loopback, and the trees' requests reaching that server.

#include "ui/trees/TreeFixture.h"

#include <algorithm>
#include <functional>

#include "peers/FakeCmsServer.h"
#include "platform/PathResolver.h"
#include "platform/TestTempDir.h"
#include "ui/navigation/CDialogControl.h"
#include "ui/navigation/CDialogMainTree.h"
#include "ui/trees/TreeMenus.h"

namespace {

// These two match the pair that TreeFixture passes to SetOwn, so the login reply names the same
// operator the trees were set up with.
constexpr uint32_t kOwnTerminal = 1000;
constexpr uint32_t kOwnUser = 1;
const char* const kAccount = "op";

class ServerFill : public TreeFixture {
protected:
    void SetUp() override {
        // The base goes first: it creates both trees and hands them to the chain, which must have
        // them before any directory frame arrives.
        TreeFixture::SetUp();
        SetDataRootOverride(m_dir.Path());
        ASSERT_TRUE(m_server.Start());
        cmswire::LoginReply r;
        r.userId = kOwnUser;
        r.terminalId = kOwnTerminal;
        r.name = "operator";
        r.systemName = "sys";
        m_server.SetLoginReply(kAccount, kOwnTerminal, cmswire::BuildLoginReply(r));
        m_window = std::make_unique<ChainWindow>(chain);
        tag_CMS_LINK_TIMING t;
        t.dwReconnectMs = 200;
        t.dwKeepAliveMs = 1000;
        t.dwConnectMs = 1000;
        t.dwRefusedBelowMs = 150;
        chain.SetTiming(t);
        ASSERT_TRUE(chain.Init());
    }
    void TearDown() override {
        // The window was built on the chain, so it is dropped before the base clears the chain's
        // tree pointers.
        m_window.reset();
        TreeFixture::TearDown();
    }
    // Logs in; the frames queued with AddFrameAfterLogin follow the reply.
    [[nodiscard]] bool LogIn(const std::function<bool()>& filled) {
        chain.SetLoginInfo(9, "127.0.0.1", m_server.GetPort(), kAccount, "pw", 0, 0);
        if (!chain.StartSession()) {
            return false;
        }
        // The fill condition is asked only once the login is through, and again on each round
        // until it holds. It should therefore name items from the last frames queued, or the
        // checks may run on a half-filled tree.
        return PumpUntil([&] { return chain.IsLoggedIn() && filled(); }, 20000);
    }
    // Queue parents before children: areas, devices, then channels, and groups before users. A
    // channel that comes ahead of its device gets no item.
    void After(uint32_t cmd, std::vector<uint8_t> payload) {
        m_server.AddFrameAfterLogin(kAccount, cmd, 0, std::move(payload));
    }
    // Asks the server again on each round of the pump, for up to 5000 ms. The frame in out is
    // meaningful only after a true return.
    [[nodiscard]] bool Received(uint32_t cmd, PeerFrame* out) {
        bool got = false;
        (void)PumpUntil([&] { return got = m_server.WaitForFrame(0, cmd, 1, out); }, 5000);
        return got;
    }

    TestTempDir m_dir;
    FakeCmsServer m_server;
    std::unique_ptr<ChainWindow> m_window;
};

TEST_F(ServerFill, LargeDirectoryFillsBothTrees) {
    constexpr uint32_t kAreas = 500, kDevices = 10000, kGroups = 200, kUsers = 5000;
    std::vector<std::tuple<uint32_t, uint32_t, std::string>> areas, groups;
    for (uint32_t a = 1; a <= kAreas; ++a) {
        // Areas 1 to 20 are roots and the rest hang under one of them: area 21 under 2, area 40
        // under 1. Every parent is thus earlier in the list than its children.
        areas.emplace_back(a, a <= 20 ? 0 : 1 + a % 20, "area" + std::to_string(a));
    }
    std::vector<WireDevice> devices;
    std::vector<WireChannel> channels;
    for (uint32_t d = 0; d < kDevices; ++d) {
        const uint32_t id = 100000 + d;
        // Device 0 is a relay station (16), device 1 a single-channel device (2), device 2 an
        // ordinary one (1). The test for 100 comes first, but the two special kinds cannot
        // overlap, as their last digits differ.
        const uint8_t kind = d % 100 == 0 ? 16 : d % 10 == 1 ? 2 : 1;
        devices.push_back({id, 1 + d % kAreas, kind, "dev" + std::to_string(d)});
        for (uint32_t c = 0; c < 4; ++c) {
            // Channel ids are the device id with one digit added: device 100002 owns 1000020 to
            // 1000023. Under a station the type byte is 16, which turns the channel into a talk
            // group.
            channels.push_back({id * 10 + c, id, 2, static_cast<uint8_t>(kind == 16 ? 16 : 0),
                                "ch" + std::to_string(c)});
        }
    }
    for (uint32_t g = 1; g <= kGroups; ++g) {
        groups.emplace_back(g, g <= 10 ? 0 : 1 + g % 10, "group" + std::to_string(g));
    }
    std::vector<cmswire::User> people;
    for (uint32_t u = 0; u < kUsers; ++u) {
        // Terminal 0 marks a user who is not logged in. User ids start at 10, clear of the
        // operator's own id 1.
        people.push_back(WireUser(0, 10 + u, 1 + u % kGroups, "user" + std::to_string(u)));
    }
    After(80046, NamedList(areas));
    // The batch size must divide the list length, because begin() + i + 1000 would otherwise run
    // past the end. The same holds for the channels and, with 500, for the users.
    for (size_t i = 0; i < devices.size(); i += 1000) {
        After(80047, DeviceList({devices.begin() + i, devices.begin() + i + 1000}));
    }
    for (size_t i = 0; i < channels.size(); i += 1000) {
        After(80048, ChannelList({channels.begin() + i, channels.begin() + i + 1000}));
    }
    After(82002, NamedList(groups));
    for (size_t i = 0; i < people.size(); i += 500) {
        After(82003, UserList({people.begin() + i, people.begin() + i + 500}));
    }
    // User 10 is in the offline list already; coming online on terminal 2000 must replace that
    // item, which the check on FindOfflineUserItem(10) relies on.
    After(80001, cmswire::UserFull(WireUser(2000, 10, 1, "user0")));
    After(80065, U32s({1, 1000000, 100001}));  // radio terminal under a station's talk group
    // Both conditions depend on the last two frames queued, so the big lists before them have been
    // handled when the wait ends.
    ASSERT_TRUE(LogIn([&] {
        return users.FindOnlineUserItem(2000) != nullptr && nodes.FindRadioTerminalItem(100001);
    }));
    // Relay stations first; single-channel devices without channels; every device shown.
    HTREEITEM area1 = nodes.FindAreaItem(1);
    ASSERT_NE(area1, nullptr);
    // Area 1 holds the stations of devices 0, 500, 1000 ...: all of them before its areas
    // and its other devices.
    std::vector<NODE_ITEM_KIND> kinds;
    for (HTREEITEM c = nodes.GetChildItem(area1); c != nullptr; c = nodes.GetNextSiblingItem(c)) {
        kinds.push_back(nodes.KindOf(c));
    }
    const size_t stations = std::count(kinds.begin(), kinds.end(), NIK_RELAY_STATION);
    // Of 10000 devices spread over 500 areas, 20 fall in area 1. Their numbers are multiples of
    // 500, so each has kind 16; the items after them are the sub-areas 40, 60 and so on.
    EXPECT_EQ(stations, 20u);
    EXPECT_TRUE(std::all_of(kinds.begin(), kinds.begin() + stations,
                            [](NODE_ITEM_KIND k) { return k == NIK_RELAY_STATION; }));
    EXPECT_EQ(nodes.GetParentItem(nodes.FindDeviceItem(100000)), area1);
    // Four channels were sent for this device too, but its kind is 2, so they give it no children.
    EXPECT_FALSE(nodes.ItemHasChildren(nodes.FindDeviceItem(100001)));
    EXPECT_NE(nodes.FindChannelItem(1000020), nullptr);
    EXPECT_NE(nodes.FindTalkGroupItem(1000000), nullptr);
    // Talk group 1000000 is the first channel of station 100000, and the terminal's station is
    // found through that group.
    EXPECT_EQ(nodes.GetRadioTerminalStation(100001), 100000u);
    size_t shown = 0;
    for (uint32_t d = 0; d < kDevices; ++d) {
        shown += nodes.FindDeviceItem(100000 + d) != nullptr ? 1 : 0;
    }
    EXPECT_EQ(shown, kDevices);
    EXPECT_EQ(users.FindOfflineUserItem(10), nullptr);
    EXPECT_NE(users.FindOfflineUserItem(10 + kUsers - 1), nullptr);
}

TEST_F(ServerFill, TreeRequestsReachTheServer) {
    After(82002, NamedList({{1, 0, "G"}}));
    After(82003, UserList({WireUser(0, 10, 1, "u10")}));
    After(80001, cmswire::UserFull(WireUser(100, 10, 1, "u10")));
    After(80046, NamedList({{5, 0, "Empty"}}));
    ASSERT_TRUE(LogIn([&] { return users.FindOnlineUserItem(100) && nodes.FindAreaItem(5); }));

    PeerFrame f;
    users.OnItemSelected(users.FindGroupItem(1));
    ASSERT_TRUE(Received(82001, &f));
    EXPECT_EQ(f.payload, U32s({1}));

    nodes.OnItemSelected(nodes.FindAreaItem(5));
    ASSERT_TRUE(Received(80045, &f));
    // A leading byte, 0 for an area and 1 for a device, then the id as four bytes with the lowest
    // first.
    EXPECT_EQ(f.payload, (std::vector<uint8_t>{0, 5, 0, 0, 0}));

    users.OnMenuCommand(ID_USER_VIDEO_CALL, users.FindOnlineUserItem(100));
    ASSERT_TRUE(Received(80011, &f));
    EXPECT_EQ(f.peer, 100u);
    // Fatal, since the next two checks read the first five bytes of the payload.
    ASSERT_GE(f.payload.size(), 5u);
    EXPECT_EQ(cmswire::Get32(f.payload.data()), 1u);  // call request
    EXPECT_EQ(f.payload[4], 2);                       // video call

    host.manager = true;
    users.OnMenuCommand(ID_USER_INVITE, users.FindOnlineUserItem(100));
    // The video call above already left a frame with the same command and peer, so waiting for the
    // first match would find that one. The scan goes through all frames and tells the invite apart
    // by its code 12 and the byte 5 after it.
    const bool invite = PumpUntil(
        [&] {
            for (const PeerFrame& g : m_server.GetFrames(0)) {
                if (g.cmd == 80011 && g.peer == 100 && g.payload.size() >= 5 &&
                    cmswire::Get32(g.payload.data()) == 12 && g.payload[4] == 5) {
                    return true;
                }
            }
            return false;
        },
        5000);
    EXPECT_TRUE(invite);
}

TEST_F(ServerFill, EmptyAreaAndDeviceAskForTheirChildrenOnce) {
    After(80046, NamedList({{5, 0, "Empty"}, {6, 0, "A"}}));
    After(80047, DeviceList({{20, 6, 1, "bare"}}));
    After(82002, NamedList({{1, 0, "G"}}));
    ASSERT_TRUE(LogIn([&] { return nodes.FindDeviceItem(20) && users.FindGroupItem(1); }));
    struct Row {
        const char* what;
        // A function and not a stored handle, so each click looks the item up afresh even if the
        // tree has changed in between.
        std::function<HTREEITEM()> item;
        std::vector<uint8_t> request;
    };
    const Row rows[] = {
        {"area", [&] { return nodes.FindAreaItem(5); }, {0, 5, 0, 0, 0}},
        {"device", [&] { return nodes.FindDeviceItem(20); }, {1, 20, 0, 0, 0}},
    };
    for (const Row& row : rows) {
        // A click, a second click, then a double click (its two presses select, the
        // activation selects once more).
        nodes.OnItemSelected(row.item());
        nodes.OnItemSelected(row.item());
        nodes.OnItemSelected(row.item());
        nodes.OnItemActivate(row.item());
    }
    // The group request goes after them on the same link: once it is there, so is every
    // children request.
    users.OnItemSelected(users.FindGroupItem(1));
    PeerFrame marker;
    ASSERT_TRUE(Received(82001, &marker));
    for (const Row& row : rows) {
        size_t asked = 0;
        // Counts every matching frame instead of stopping at the first, because a repeated request
        // is exactly what must show up as a failure.
        for (const PeerFrame& f : m_server.GetFrames(0)) {
            asked += f.cmd == 80045 && f.payload == row.request ? 1 : 0;
        }
        EXPECT_EQ(asked, 1u) << row.what;
    }
}

TEST_F(ServerFill, BarOpensTheSelectedChannelOnTheServer) {
    After(80046, NamedList({{1, 0, "A"}}));
    After(80047, DeviceList({{20, 1, 1, "dev"}}));
    After(80048, ChannelList({{30, 20, 2, 0, "ch"}}));
    CWnd main;
    ASSERT_TRUE(main.Create("", WS_POPUP, RECT{0, 0, 300, 640}, nullptr));
    CDialogMainTree pane(&host);
    ASSERT_TRUE(pane.Create(IDD_MAIN_TREE, &main));
    // Must come before LogIn: the directory fills whichever tree the chain points to, and here
    // that has to be the pane's own tree and not the fixture's.
    chain.nodeTree = &pane.m_NodeTree;
    ASSERT_TRUE(LogIn([&] { return pane.m_NodeTree.FindChannelItem(30) != nullptr; }));
    // The bar works on the selected channel, so the selection comes before the button press.
    pane.m_NodeTree.OnItemSelected(pane.m_NodeTree.FindChannelItem(30));
    ASSERT_NE(pane.GetControlBar(), nullptr);
    pane.GetControlBar()->PressButton(IDC_BAR_FIRST);
    PeerFrame f;
    ASSERT_TRUE(Received(80014, &f));
    // {u8 stream, u32 channel id, u8 request flag}
    EXPECT_EQ(f.payload, (std::vector<uint8_t>{0, 30, 0, 0, 0, 1}));
    // The pane is local and its tree dies with it, so the chain is pointed back at the fixture's
    // tree, which lives on.
    chain.nodeTree = &nodes;
}

}  // namespace
