// Tree shapes as the directory fills them: insertion places, missing parents, relay stations
// first, single-channel devices without channels, channels before their device, a user on
// two terminals.

#include "ui/navigation/core/CaseName.h"
#include "ui/trees/TreeFixture.h"

#include <functional>

namespace {

struct ShapeCase {
    const char* what;
    // The case gets the fixture by reference because a lambda in the table is no member of it; the
    // chain and trees are passed along since they are protected there.
    std::function<void(TreeFixture&, TreeTestChain&, CUserTreeCtrl&, CNodeTreeCtrl&)> run;
};

class TreeShapes : public TreeFixture, public ::testing::WithParamInterface<ShapeCase> {
public:
    using TreeFixture::Children;
    using TreeFixture::Image;
};

// Each case runs on a newly built fixture, so it starts with empty trees and ids may repeat from
// case to case.
TEST_P(TreeShapes, FillAsTheDirectoryArrives) { GetParam().run(*this, chain, users, nodes); }

// The cases hand frames straight to the dispatcher, without server or login. The trees are already
// changed when Dispatch returns, so the checks follow at once without waiting.
const ShapeCase kShapes[] = {
    {"groups go first under their parent and first at the root when the parent is missing",
     [](TreeFixture& f, TreeTestChain& c, CUserTreeCtrl& t, CNodeTreeCtrl&) {
         // Each new group is put in front of its siblings, so C then D reads D, C. Group 2 names
         // the absent parent 99 and lands at the root, in front of A.
         c.Dispatch(82002, NamedList({{1, 0, "A"}, {3, 1, "C"}, {4, 1, "D"}, {2, 99, "B"}}));
         auto& s = static_cast<TreeShapes&>(f);
         EXPECT_EQ(s.Children(t, nullptr), (std::vector<std::string>{"B", "A"}));
         EXPECT_EQ(s.Children(t, t.FindGroupItem(1)), (std::vector<std::string>{"D", "C"}));
         // Id 3 is taken, so the call is refused even though the parent and name differ from the
         // first ones.
         EXPECT_FALSE(t.AddGroupItem(3, 0, "again"));
     }},
    {"an online user goes after the sub-groups and before the other users",
     [](TreeFixture& f, TreeTestChain& c, CUserTreeCtrl& t, CNodeTreeCtrl&) {
         c.Dispatch(82002, NamedList({{1, 0, "G"}, {2, 1, "Sub"}}));
         c.Dispatch(82003, UserList({WireUser(0, 10, 1, "u10"), WireUser(0, 11, 1, "u11"),
                                     WireUser(0, 12, 1, "u12")}));
         c.Dispatch(80001, cmswire::UserFull(WireUser(100, 12, 1, "u12")));
         auto& s = static_cast<TreeShapes&>(f);
         // u12 was last among the offline users and moves up to stand right behind the sub-group;
         // u10 and u11 keep the order they were sent in.
         EXPECT_EQ(s.Children(t, t.FindGroupItem(1)),
                   (std::vector<std::string>{"Sub", "u12[10.0.0.101]", "u10", "u11"}));
         EXPECT_EQ(t.FindOfflineUserItem(12), nullptr);
         EXPECT_EQ(s.Image(t, t.FindOnlineUserItem(100)), TI_USER_ONLINE);
     }},
    {"an online user with type byte 0 goes first in a group of users only",
     [](TreeFixture& f, TreeTestChain& c, CUserTreeCtrl& t, CNodeTreeCtrl&) {
         c.Dispatch(82002, NamedList({{1, 0, "G"}}));
         c.Dispatch(82003, UserList({WireUser(0, 10, 1, "u10"), WireUser(0, 11, 1, "u11")}));
         // The last argument is the type byte. Apart from the place it also decides the picture: 0
         // shows TI_USER_ONLINE2, where the default 1 in the case above shows TI_USER_ONLINE.
         c.Dispatch(80001, cmswire::UserFull(WireUser(101, 11, 1, "u11", 0)));
         auto& s = static_cast<TreeShapes&>(f);
         EXPECT_EQ(s.Children(t, t.FindGroupItem(1)),
                   (std::vector<std::string>{"u11[10.0.0.102]", "u10"}));
         EXPECT_EQ(s.Image(t, t.FindOnlineUserItem(101)), TI_USER_ONLINE2);
     }},
    {"a user on two terminals has two online items and no offline item while either is online",
     [](TreeFixture&, TreeTestChain& c, CUserTreeCtrl& t, CNodeTreeCtrl&) {
         c.Dispatch(82002, NamedList({{1, 0, "G"}}));
         c.Dispatch(82003, UserList({WireUser(0, 10, 1, "u10")}));
         c.Dispatch(80001, cmswire::UserFull(WireUser(100, 10, 1, "u10")));
         c.Dispatch(80001, cmswire::UserFull(WireUser(101, 10, 1, "u10")));
         EXPECT_NE(t.FindOnlineUserItem(100), nullptr);
         EXPECT_NE(t.FindOnlineUserItem(101), nullptr);
         EXPECT_EQ(t.FindOfflineUserItem(10), nullptr);
         // The logout frame carries a terminal id, not a user id. Terminal 101 still holds user
         // 10, so no offline item may come back yet.
         c.Dispatch(80003, U32s({100}));
         EXPECT_EQ(t.FindOnlineUserItem(100), nullptr);
         EXPECT_EQ(t.FindOfflineUserItem(10), nullptr);
         // The lookup by user id must now lead to the remaining terminal and not to the item just
         // removed.
         EXPECT_EQ(t.FindOnlineUserByUserID(10), t.FindOnlineUserItem(101));
         // With the last terminal gone the user returns as an offline item, although no new user
         // list was sent.
         c.Dispatch(80003, U32s({101}));
         EXPECT_NE(t.FindOfflineUserItem(10), nullptr);
         EXPECT_EQ(t.FindOnlineUserByUserID(10), nullptr);
     }},
    {"the operator's own item reads [Local] once the user list ends",
     [](TreeFixture& f, TreeTestChain& c, CUserTreeCtrl& t, CNodeTreeCtrl&) {
         c.Dispatch(82002, NamedList({{1, 0, "G"}}));
         // User id 1 is the operator's, as set by SetOwn in the fixture. The list sends it with
         // terminal 0 like any offline user.
         c.Dispatch(82003, UserList({WireUser(0, 1, 1, "me")}));
         // The end of the list has an empty payload; the label is checked only after it.
         c.Dispatch(82004, {});
         auto& s = static_cast<TreeShapes&>(f);
         EXPECT_EQ(s.Children(t, t.FindGroupItem(1)), (std::vector<std::string>{"me[Local]"}));
     }},
    {"an offline user of a missing group is refused",
     [](TreeFixture&, TreeTestChain& c, CUserTreeCtrl& t, CNodeTreeCtrl&) {
         // Group 5 was never sent. A group with an unknown parent moves to the root, but a user
         // does not, so the tree stays empty.
         c.Dispatch(82003, UserList({WireUser(0, 10, 5, "u10")}));
         EXPECT_EQ(t.FindOfflineUserItem(10), nullptr);
         EXPECT_EQ(t.GetRootItem(), nullptr);
     }},
    {"areas go last under their parent, which opens; a missing parent puts them at the root",
     [](TreeFixture& f, TreeTestChain& c, CUserTreeCtrl&, CNodeTreeCtrl& t) {
         // Unlike groups, areas are appended: A2 stays before A3, and X with the absent parent 77
         // follows A at the root.
         c.Dispatch(80046, NamedList({{1, 0, "A"}, {2, 1, "A2"}, {3, 1, "A3"}, {4, 77, "X"}}));
         auto& s = static_cast<TreeShapes&>(f);
         EXPECT_EQ(s.Children(t, nullptr), (std::vector<std::string>{"A", "X"}));
         EXPECT_EQ(s.Children(t, t.FindAreaItem(1)), (std::vector<std::string>{"A2", "A3"}));
         EXPECT_NE(t.GetItemState(t.FindAreaItem(1), TVIS_EXPANDED), 0u);
     }},
    {"relay stations come first among devices; a single-channel device gets no channels",
     [](TreeFixture& f, TreeTestChain& c, CUserTreeCtrl&, CNodeTreeCtrl& t) {
         c.Dispatch(80046, NamedList({{1, 0, "A"}}));
         // Kinds 16 and 17 both count as stations, and each is put in front, so the later station2
         // precedes station. Kind 18 gets no device item, and the device of the unknown area 9 is
         // refused, not moved to the root.
         c.Dispatch(80047, DeviceList({{20, 1, 1, "multi"}, {21, 1, 16, "station"},
                                       {22, 1, 2, "single"}, {23, 1, 17, "station2"},
                                       {24, 1, 18, "radio"}, {25, 9, 1, "lost"}}));
         // Channel 33 has kind 5 and is left out, while those of kind 2 under device 20 appear in
         // the order sent. Type 3 on channel 30 selects the speed dome picture.
         c.Dispatch(80048, ChannelList({{30, 20, 2, 3, "dome"}, {31, 22, 2, 0, "only"},
                                        {32, 20, 2, 0, "box"}, {33, 20, 5, 0, "other kind"}}));
         auto& s = static_cast<TreeShapes&>(f);
         EXPECT_EQ(s.Children(t, t.FindAreaItem(1)),
                   (std::vector<std::string>{"station2", "station", "multi", "single"}));
         EXPECT_EQ(s.Children(t, t.FindDeviceItem(20)), (std::vector<std::string>{"dome", "box"}));
         EXPECT_EQ(s.Children(t, t.FindDeviceItem(22)), std::vector<std::string>{});
         EXPECT_EQ(s.Image(t, t.FindChannelItem(30)), TI_SPEED_DOME);
         EXPECT_EQ(s.Image(t, t.FindDeviceItem(21)), TI_RELAY_STATION);
         EXPECT_EQ(s.Image(t, t.FindDeviceItem(22)), TI_CAMERA);
         EXPECT_EQ(t.KindOf(t.FindDeviceItem(22)), NIK_SINGLE_DEVICE);
         // Channel 31 has no item of its own, but its id is kept with the device, so the single
         // item can stand for the channel.
         EXPECT_EQ(t.ChannelOf(t.FindDeviceItem(22)), 31u);
         EXPECT_EQ(t.FindDeviceItem(24), nullptr);
         EXPECT_EQ(t.FindDeviceItem(25), nullptr);
     }},
    {"a channel that arrives before its device does not appear",
     [](TreeFixture&, TreeTestChain& c, CUserTreeCtrl&, CNodeTreeCtrl& t) {
         c.Dispatch(80046, NamedList({{1, 0, "A"}}));
         // The channel is dropped, not kept for later: when device 20 arrives in the next frame it
         // has no children.
         c.Dispatch(80048, ChannelList({{30, 20, 2, 0, "early"}}));
         c.Dispatch(80047, DeviceList({{20, 1, 1, "dev"}}));
         EXPECT_EQ(t.FindChannelItem(30), nullptr);
         EXPECT_FALSE(t.ItemHasChildren(t.FindDeviceItem(20)));
     }},
    {"talk groups of a station carry their radio terminals",
     [](TreeFixture& f, TreeTestChain& c, CUserTreeCtrl&, CNodeTreeCtrl& t) {
         c.Dispatch(80046, NamedList({{1, 0, "A"}}));
         // Device 50 is of kind 18 and gets no item here, yet its name is what the terminal under
         // the talk group shows later.
         c.Dispatch(80047, DeviceList({{21, 1, 16, "station"}, {50, 1, 18, "radio"}}));
         c.Dispatch(80048, ChannelList({{40, 21, 2, 16, "group"}}));
         c.Dispatch(80065, [] {
             Buf b;
             // A count, then pairs of talk group and terminal. Group 41 was never sent, and its
             // pair must not disturb the one for group 40: terminal 50 still belongs to station
             // 21.
             b.U32(2).U32(40).U32(50).U32(41).U32(50);
             return b.b;
         }());
         auto& s = static_cast<TreeShapes&>(f);
         EXPECT_EQ(s.Children(t, t.FindTalkGroupItem(40)), (std::vector<std::string>{"radio"}));
         EXPECT_EQ(s.Image(t, t.FindRadioTerminalItem(50)), TI_RADIO_TERMINAL);
         // Type 16 on a station's channel makes it a talk group, so it is found by
         // FindTalkGroupItem and not as a channel.
         EXPECT_EQ(t.FindChannelItem(40), nullptr);
         EXPECT_EQ(t.GetTalkGroupStation(40), 21u);
         EXPECT_EQ(t.GetRadioTerminalStation(50), 21u);
         // An unknown terminal gives 0 as its station.
         EXPECT_EQ(t.GetRadioTerminalStation(51), 0u);
     }},
};

INSTANTIATE_TEST_SUITE_P(Directory, TreeShapes, ::testing::ValuesIn(kShapes),
                         CaseName<ShapeCase>);

}  // namespace
