// The meeting tree over a real meeting link: fill and refusals, join and leave, the menus as
// prepared, the commands, the manager rule, the drag records and selection.

#include "ui/trees/MeetingTreeFixture.h"

#include <QApplication>
#include <QMenu>
#include <QTest>
#include <QTimer>

#include "libs/uxora/CVideoDropTarget.h"
#include "libs/uxora/Language.h"
#include "platform/ByteOrder.h"
#include "platform/CodePage.h"
#include "ui/navigation/core/CaseName.h"
#include "ui/navigation/core/MeetingTreeRules.h"

using namespace meetingtree;

namespace {

// Reads a label from the same language table the tree uses, so the expected texts hold whichever
// language is loaded.
std::string Lang(const char* key) { return GetLanguageString("NUVRO", key); }
// Labels count cameras from 1 while lookups and recorded calls count from 0: the own member's
// single camera reads Camera(1) and is found as camera 0.
std::string Camera(int n) { return Lang("camera") + std::to_string(n); }

// Ids kept apart from the fixture's kRoomGroup (1), so the fake server's own group and these three
// can stand in the tree together.
constexpr DWORD kHq = 100, kSub = 101, kOther = 102;
constexpr DWORD kAlice = 5, kBob = 6, kCarol = 7;
// These are member ids, one per terminal in the room, not user ids: alice can be present twice, as
// 21 and 22. The recorded calls name members, so "OpenMemberVideo 21 0" is about kAliceA.
constexpr DWORD kAliceA = 21, kAliceB = 22, kCarolM = 23;
// The address comes from the fixed word 0xAABBCCDD in MemberRecord: AA is 170, BB 187, CC 204, DD
// 221. Every member made for alice by that helper therefore has the same label.
const std::string kAliceAt = "alice[170.187.204.221]";  // the word at offset 12, not 127.0.0.1

// A room with groups hq > sub and other, invited alice and bob in hq, carol in other, and
// the members the test sends.
class MeetingTree : public MeetingTreeTest {
protected:
    // Fills two places in turn: the link's records, by frames from the fake server, and then the
    // tree, by direct calls. The chain in the fixture only processes packets and never touches the
    // tree, so a test that sends a record must also make the matching tree call.
    void SetUp() override {
        MeetingTreeTest::SetUp();
        SendGroups({{kHq, 0, "hq"}, {kSub, kHq, "sub"}, {kOther, 0, "other"}});
        SendUsers({{kHq, kAlice, "alice"}, {kHq, kBob, "bob"}, {kOther, kCarol, "carol"}});
        // Carol is the last record of the last frame sent, so once the link knows her, the groups
        // and the other users have been handled too.
        ASSERT_TRUE(WaitUser(kCarol));
        ASSERT_TRUE(tree.AddGroupItem(kHq, 0, "hq"));
        // Has to follow its parent "hq": a group whose parent is not shown is put at the top
        // level, and the expected child lists would no longer match.
        ASSERT_TRUE(tree.AddGroupItem(kSub, kHq, "sub"));
        ASSERT_TRUE(tree.AddGroupItem(kOther, 0, "other"));
        ASSERT_TRUE(tree.AddMemberItem(kAlice, kHq, "alice"));
        ASSERT_TRUE(tree.AddMemberItem(kBob, kHq, "bob"));
        ASSERT_TRUE(tree.AddMemberItem(kCarol, kOther, "carol"));
    }
    // Brings a member in as the meeting layer would: the record over the link first, then the
    // tree. The user has to be in the link's user list already, because that gives the member his
    // name and group.
    void Join(DWORD user, DWORD member, int8_t channels, uint8_t perms = 0, uint8_t flags = 0) {
        SendMember(MemberRecord(user, member, channels, perms, flags));
        // SetMemberJoined refuses a member the link does not know, so the record must have arrived
        // before the next call.
        ASSERT_TRUE(WaitMember(member));
        ASSERT_TRUE(tree.SetMemberJoined(user, member));
    }
    // The own member in the fake's group, with the own camera and its screen.
    void JoinOwn() {
        // No record is sent here, since the fixture's SetUp already waited for member 11 to be in
        // the link. Only the tree lacks his group, which SetUp of this class does not add.
        ASSERT_TRUE(tree.AddGroupItem(kRoomGroup, 0, "room"));
        ASSERT_TRUE(tree.SetMemberJoined(kOwnUser, kOwnMember));
    }
    // Dereferencing both channels is allowed because the fixture's SetUp does not finish until
    // GetAVChannel(1) is there.
    void AddChannels() {
        for (int i = 0; i < 2; ++i) {
            ASSERT_TRUE(tree.AddMeetingChannelItem(*chain.GetAVChannel(i)));
        }
    }
    HTREEITEM Group(DWORD id) { return tree.FindGroupItem(id); }
};

// Follows one user through both states of his item. Joining replaces the invited item by a member
// item at the front of the group, and leaving puts an invited item back behind the others, so the
// order of the children tells which path was taken.
TEST_F(MeetingTree, JoinListsMemberFirstWithCamerasAndLeaveListsHimInvitedAtTheEnd) {
    EXPECT_EQ(Children(nullptr), (std::vector<std::string>{Lang("meeting_av_channel"),
                                                           Lang("h323_gateway"), "hq", "other"}));
    Join(kAlice, kAliceA, 2);
    HTREEITEM alice = tree.FindMemberItem(kAliceA);
    ASSERT_NE(alice, nullptr);
    // Image 1 marks a joined member; the invited item checked at the end of this test has image 3.
    EXPECT_EQ(Image(alice), 1);
    EXPECT_EQ(tree.FindInvitedItem(kAlice), nullptr);
    EXPECT_EQ(Children(Group(kHq)), (std::vector<std::string>{kAliceAt, "sub", "bob"}));
    EXPECT_EQ(Children(alice), (std::vector<std::string>{Camera(1), Camera(2)}));
    EXPECT_EQ(Image(tree.FindCameraItem(kAliceA, 1)), 14);
    // The item data of a camera is its number from 0, so the item labelled Camera(2) holds 1.
    EXPECT_EQ(tree.GetItemData(tree.FindCameraItem(kAliceA, 1)), 1u);

    // alice has a directory record in group hq under another spelling.
    chain.Dispatch(82002, NamedList({{kHq, 0, "hq"}}));
    // Dispatch hands the frame to the chain directly instead of through the server, so no pumping
    // is needed before SetMemberLeft looks the user up.
    chain.Dispatch(82003, UserList({WireUser(0, kAlice, kHq, "Alice D")}));
    chain.Dispatch(82004, {});
    EXPECT_TRUE(tree.SetMemberLeft(kAliceA));
    EXPECT_EQ(tree.FindMemberItem(kAliceA), nullptr);
    // The directory spelling "Alice D" wins over "alice" from the meeting's user list, because the
    // directory group 100 is also shown in the meeting.
    EXPECT_EQ(Children(Group(kHq)), (std::vector<std::string>{"sub", "bob", "Alice D"}));
    ASSERT_NE(tree.FindInvitedItem(kAlice), nullptr);
    EXPECT_EQ(Image(tree.FindInvitedItem(kAlice)), 3);
    // The item is gone from the tree, so a second leave has nothing to remove and reports false.
    EXPECT_FALSE(tree.SetMemberLeft(kAliceA));
}

// Whether a user counts as gone is decided by the member items left in the tree. No leave is sent
// to the link, which still has records for 21 and 22, yet he is listed as invited once the second
// item goes.
TEST_F(MeetingTree, SecondTerminalOfTheSameUserKeepsHimFromBeingListedInvited) {
    Join(kAlice, kAliceA, 1);
    Join(kAlice, kAliceB, 1);
    // The two equal texts are two items, one per terminal; MemberRecord gives both the same
    // address.
    EXPECT_EQ(Children(Group(kHq)), (std::vector<std::string>{kAliceAt, kAliceAt, "sub", "bob"}));
    EXPECT_TRUE(tree.SetMemberLeft(kAliceA));
    EXPECT_EQ(tree.FindInvitedItem(kAlice), nullptr);
    EXPECT_EQ(Children(Group(kHq)), (std::vector<std::string>{kAliceAt, "sub", "bob"}));
    EXPECT_TRUE(tree.SetMemberLeft(kAliceB));
    EXPECT_NE(tree.FindInvitedItem(kAlice), nullptr);
    EXPECT_EQ(Children(Group(kHq)), (std::vector<std::string>{"sub", "bob", "alice"}));
}

// With no directory frames dispatched, the group and the name come from the meeting's user list:
// group "other" and "carol", without the address a joined member shows.
TEST_F(MeetingTree, LeavingMemberWithoutDirectoryRecordReturnsToHisGroupUnderHisName) {
    Join(kCarol, kCarolM, 1);
    EXPECT_TRUE(tree.SetMemberLeft(kCarolM));
    HTREEITEM carol = tree.FindInvitedItem(kCarol);
    ASSERT_NE(carol, nullptr);
    EXPECT_EQ(tree.GetParentItem(carol), Group(kOther));
    EXPECT_EQ(tree.GetItemText(carol), "carol");
}

TEST_F(MeetingTree, LeavingMemberWhoseDirectoryGroupIsNotInTheMeetingStaysInHisGroup) {
    Join(kCarol, kCarolM, 1);
    // The directory puts carol in group 900, which the tree does not show. The fallback then takes
    // both group and name from the meeting's list, so "Carol D" must not appear even though the
    // record exists.
    chain.Dispatch(82002, NamedList({{900, 0, "elsewhere"}}));
    chain.Dispatch(82003, UserList({WireUser(0, kCarol, 900, "Carol D")}));
    chain.Dispatch(82004, {});
    EXPECT_TRUE(tree.SetMemberLeft(kCarolM));
    HTREEITEM carol = tree.FindInvitedItem(kCarol);
    ASSERT_NE(carol, nullptr);
    EXPECT_EQ(tree.GetParentItem(carol), Group(kOther));
    EXPECT_EQ(tree.GetItemText(carol), "carol");
}

// Goes through the whole click path, from hit test over menu to command, where the other command
// tests call OnMenuCommand directly.
TEST_F(MeetingTree, RightClickOnTheEmptyAreaRefreshesAndOnTheAVRootOpensBothChannels) {
    AddChannels();
    Join(kAlice, kAliceA, 1);
    // Drops what the preparation has recorded, so that the next Take returns only the calls caused
    // by the click.
    host.Take();
    RECT root{};
    ASSERT_TRUE(tree.GetItemRect(tree.GetAVRootItem(), &root, TRUE));
    // The choice has to be set before the click, because OnRButtonUp shows the menu and carries
    // out the picked command before it returns.
    CMenu::SetTestChoice(MMC_OPEN_MAIN);
    tree.OnRButtonUp(0, CPoint(root.left + 2, root.top + 2));
    // The first number is the channel and the second the stream, 0 for main; the sub stream
    // command records 1 there.
    EXPECT_EQ(host.Take(), (std::vector<std::string>{"OpenMeetingChannel 0 0 -1 -1 1 1",
                                                     "OpenMeetingChannel 1 0 -1 -1 1 1"}));
    // Counted before the click, since the link may have asked for the user list earlier; only a
    // higher count shows a new request.
    const size_t before = Sent(CMS_MSG_MEETING_USERS).size();
    CMenu::SetTestChoice(MMC_REFRESH);
    tree.OnRButtonUp(0, CPoint(100, 590));  // below every row
    // The tree is emptied inside the click itself, while the request travels over the link and has
    // to be waited for below.
    EXPECT_EQ(tree.FindMemberItem(kAliceA), nullptr);
    EXPECT_TRUE(chain.PumpUntil([&] { return Sent(CMS_MSG_MEETING_USERS).size() > before; }));
}

// Guards against a tree item being used after it was deleted: OnRButtonUp runs an event loop while
// the menu is open, and a leave handled there can remove the item that was clicked. The command
// has to work from ids read before the menu opened.
TEST_F(MeetingTree, MemberLeavingWhileHisMenuIsOpenLeavesTheCommandItsIds) {
    Join(kAlice, kAliceA, 1);
    // GetItemRect fails for an item hidden under a folded parent, so the group is opened before
    // the member's row is measured.
    tree.Expand(Group(kHq), TVE_EXPAND);
    RECT r{};
    ASSERT_TRUE(tree.GetItemRect(tree.FindMemberItem(kAliceA), &r, TRUE));
    host.Take();
    // While the menu is open the member's item goes; then the operator picks "打开视频".
    QTimer::singleShot(50, [&] {
        // Runs inside the menu's own event loop, as OnRButtonUp below has not returned when the
        // timer fires.
        EXPECT_TRUE(tree.SetMemberLeft(kAliceA));
        QMenu* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr);
        for (QAction* a : menu->actions()) {
            // Each action of the popup carries its command id as data, so the entry is found
            // without depending on its text or position.
            if (a->data().toInt() == static_cast<int>(MMC_OPEN_VIDEO)) {
                menu->setActiveAction(a);
            }
        }
        // Return triggers the active action and closes the popup, which lets OnRButtonUp go on
        // with the chosen command.
        QTest::keyClick(menu, Qt::Key_Return);
    });
    tree.OnRButtonUp(0, CPoint(r.left + 2, r.top + 2));
    EXPECT_EQ(tree.FindMemberItem(kAliceA), nullptr);
    // Member 21 and camera 0 still reach the host although the item is gone. The first call comes
    // from the click selecting the row, before the menu.
    EXPECT_EQ(host.Take(), (std::vector<std::string>{"SelectVideoWindow 3 21 0",
                                                     "OpenMemberVideo 21 0 -1 -1 1 1"}));
}

// The channel count is a signed byte, so the rows include -1, which must give no cameras rather
// than a huge number.
TEST_F(MeetingTree, CameraItemsFollowTheChannelCountAndTheOwnScreenItsChannel) {
    struct Row {
        int8_t channels;
        size_t cameras;
    };
    DWORD member = 40;
    for (const Row& row : {Row{0, 0}, Row{-1, 0}, Row{3, 3}, Row{8, 8}}) {
        // User ids run from 140 to 143 beside members 40 to 43. Each member needs a user of his
        // own in the list, or he would have no group to be placed in.
        const DWORD user = member + 100;
        SendUsers({{kOther, user, "u" + std::to_string(user)}});
        ASSERT_TRUE(WaitUser(user));
        Join(user, member, row.channels);
        EXPECT_EQ(Children(tree.FindMemberItem(member)).size(), row.cameras) << int(row.channels);
        ++member;
    }
    JoinOwn();
    HTREEITEM own = tree.FindMemberItem(kOwnMember);
    ASSERT_NE(own, nullptr);
    // The own member shows "Local" in place of an address.
    EXPECT_EQ(tree.GetItemText(own), "user1[Local]");
    EXPECT_EQ(Children(own), (std::vector<std::string>{Camera(1)}));
    EXPECT_TRUE(tree.AddMyScreenItem(kOwnMember));
    EXPECT_FALSE(tree.AddMyScreenItem(kOwnMember));
    // The screen is an ordinary camera item with number 7, which is why FindCameraItem finds it
    // and KindOf calls it a camera. Only its image and label differ.
    HTREEITEM screen = tree.FindCameraItem(kOwnMember, 7);
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(Image(screen), 15);
    EXPECT_EQ(tree.KindOf(screen), MIK_CAMERA);
    EXPECT_EQ(Children(own), (std::vector<std::string>{Camera(1), Lang("my_screen")}));
    EXPECT_TRUE(tree.RemoveMyScreenItem(kOwnMember));
    EXPECT_FALSE(tree.RemoveMyScreenItem(kOwnMember));
    EXPECT_EQ(Children(own), (std::vector<std::string>{Camera(1)}));
    EXPECT_FALSE(tree.AddMyScreenItem(999));
}

// Every fill operation answers with a bool, and a refusal must leave the tree usable for the next
// call. The cases run on one tree, so later ones build on what earlier ones added.
TEST_F(MeetingTree, FillOperationsRefuseWhatIsShownOrHasNoPlace) {
    EXPECT_FALSE(tree.AddGroupItem(kHq, 0, "again"));
    EXPECT_FALSE(tree.AddMemberItem(kAlice, kOther, "alice"));  // already invited
    EXPECT_FALSE(tree.AddMemberItem(77, 999, "nobody"));        // no such group
    // A parent that is not shown puts the group at the top level.
    EXPECT_TRUE(tree.AddGroupItem(103, 999, "orphan"));
    EXPECT_EQ(tree.GetParentItem(Group(103)), nullptr);

    // Here id 21 is given to bob, whatever the constant is called, so that joining alice with it
    // exercises the check of the record's owner.
    SendMember(MemberRecord(kBob, kAliceA, 1));
    ASSERT_TRUE(WaitMember(kAliceA));
    EXPECT_FALSE(tree.SetMemberJoined(kAlice, kAliceA));  // the member is bob's
    EXPECT_FALSE(tree.SetMemberJoined(kAlice, 555));      // no such member
    EXPECT_TRUE(tree.SetMemberJoined(kBob, kAliceA));
    EXPECT_FALSE(tree.SetMemberJoined(kBob, kAliceA));    // shown
    // A refresh may list a joined user as invited again: both stay.
    EXPECT_TRUE(tree.AddMemberItem(kBob, kHq, "bob"));
    EXPECT_NE(tree.FindMemberItem(kAliceA), nullptr);

    // AV channels are told apart by their index, not by the record's second word.
    tag_MEETING_AV_CHANNEL ch = *chain.GetAVChannel(0);
    EXPECT_TRUE(tree.AddMeetingChannelItem(ch));
    // Same index with another second word is refused, and below the other index with the same
    // second word is accepted. Together they show that the index alone is the key.
    ch.Value4 = 999;
    EXPECT_FALSE(tree.AddMeetingChannelItem(ch));
    ch = *chain.GetAVChannel(1);
    ch.Value4 = chain.GetAVChannel(0)->Value4;
    EXPECT_TRUE(tree.AddMeetingChannelItem(ch));
    EXPECT_EQ(Children(tree.GetAVRootItem()), (std::vector<std::string>{"mcu-0", "mcu-1"}));
    EXPECT_EQ(tree.GetItemData(tree.FindMeetingChannelItem(1)), 1u);

    SendEndpoint(0x01020304, "10.1.1.9", "polycom", 0);
    ASSERT_TRUE(WaitEndpoint(0x01020304));
    // A copy, so the name can be changed without touching the link's record.
    tag_H323_ENDPOINT_INFO ep = *chain.FindH323Endpoint(0x01020304);
    EXPECT_TRUE(tree.AddGatewayItem(ep));
    strcpy(ep.Name, "renamed");
    EXPECT_FALSE(tree.AddGatewayItem(ep));
    // The refused add still has an effect: the item already shown takes the new name, so false
    // means no item was added, not that nothing changed.
    EXPECT_EQ(Children(tree.GetGatewayRootItem()), (std::vector<std::string>{"renamed<10.1.1.9>"}));
    EXPECT_FALSE(tree.RemoveGatewayItem(42));
    EXPECT_TRUE(tree.RemoveGatewayItem(0x01020304));
    EXPECT_TRUE(Children(tree.GetGatewayRootItem()).empty());
}

// Compares the two ways of emptying. ClearMembers takes groups, members and invited users but
// leaves the AV channels below their root; ResetTree takes the channels as well.
TEST_F(MeetingTree, ClearMembersKeepsTheRootsWithTheirChildrenAndResetKeepsOnlyTheRoots) {
    AddChannels();
    Join(kAlice, kAliceA, 2);
    tree.ClearMembers();
    EXPECT_EQ(Children(nullptr), (std::vector<std::string>{Lang("meeting_av_channel"),
                                                           Lang("h323_gateway")}));
    EXPECT_EQ(Children(tree.GetAVRootItem()).size(), 2u);
    EXPECT_EQ(tree.FindGroupItem(kHq), nullptr);
    EXPECT_EQ(tree.FindMemberItem(kAliceA), nullptr);
    EXPECT_EQ(tree.FindInvitedItem(kBob), nullptr);
    // The same room fills again.
    EXPECT_TRUE(tree.AddGroupItem(kHq, 0, "hq"));
    EXPECT_TRUE(tree.AddMemberItem(kBob, kHq, "bob"));
    // Works without a new record because clearing the tree leaves the link's data alone, and
    // member 21 is still known there.
    EXPECT_TRUE(tree.SetMemberJoined(kAlice, kAliceA));

    tree.ResetTree();
    EXPECT_EQ(Children(nullptr), (std::vector<std::string>{Lang("meeting_av_channel"),
                                                           Lang("h323_gateway")}));
    // The roots carry marks of their own as item data, far from the channel indexes 0 and 1 that
    // the items below the AV root hold.
    EXPECT_EQ(tree.GetItemData(tree.GetAVRootItem()), 0xFFFFFFFFu);
    EXPECT_EQ(tree.GetItemData(tree.GetGatewayRootItem()), 0xFFFFFFFEu);
    EXPECT_TRUE(Children(tree.GetAVRootItem()).empty());
    // The lookup must forget the deleted item too; a remembered one would make the add below be
    // refused as already shown.
    EXPECT_EQ(tree.FindMeetingChannelItem(0), nullptr);
    EXPECT_TRUE(tree.AddMeetingChannelItem(*chain.GetAVChannel(0)));
}

// ---- Menus -------------------------------------------------------------------------

struct EntryState {
    bool enabled, checked;
};
// Treats an entry as enabled only if neither the grey nor the disabled bit is set, and reads the
// check mark from the same state word.
EntryState StateOf(CMenu* m, UINT id) {
    const UINT s = m->GetMenuState(id, MF_BYCOMMAND);
    return {(s & (MF_GRAYED | MF_DISABLED)) == 0, (s & MF_CHECKED) != 0};
}

TEST_F(MeetingTree, OwnMemberMenuGreysFloorRightsAndRemovalAndMarksHisScreen) {
    JoinOwn();
    // Camera 0 and the screen, channel 7, are open. The first checks 32775 and enables the mute
    // entry 32774; the second checks 32797.
    host.localOpen = {0, 7};
    CMenu* m = Prepare(tree.FindMemberItem(kOwnMember));
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->GetMenuItemCount(), 9);
    for (UINT id : {32796u, 32799u, 32800u, 32798u}) {
        EXPECT_FALSE(StateOf(m, id).enabled) << id;
    }
    EXPECT_TRUE(StateOf(m, 32774).enabled);
    EXPECT_TRUE(StateOf(m, 32775).checked);
    EXPECT_TRUE(StateOf(m, 32797).checked);
}

TEST_F(MeetingTree, OtherMemberMenuShowsRightsAndOpenState) {
    // Two of the three rights are given and remote mute is left out, so 32799 must stay unchecked
    // while 32800 and 32801 are checked. The last argument sets the speaking flag.
    Join(kAlice, kAliceA, 2, kMemberPermPTZ | kMemberPermDesktop, 1);
    CMenu* m = Prepare(tree.FindMemberItem(kAliceA));
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->GetMenuString(32798, MF_BYCOMMAND), Utf8ToAnsiString("请出会议"));
    EXPECT_TRUE(StateOf(m, 32796).checked);   // speaking flag set
    EXPECT_TRUE(StateOf(m, 32800).checked);
    EXPECT_FALSE(StateOf(m, 32799).checked);
    EXPECT_TRUE(StateOf(m, 32801).checked);
    EXPECT_FALSE(StateOf(m, 32774).enabled);  // camera 0 closed
    host.cameraOpen = {{kAliceA, 0}};
    host.cameraMuted = {{kAliceA, 0}};
    // The states are worked out while the menu is prepared, so a change in the host shows only in
    // a new one. Prepare also replaces the menu the fixture keeps, so the pointer from the earlier
    // call must not be used again.
    m = Prepare(tree.FindMemberItem(kAliceA));
    EXPECT_TRUE(StateOf(m, 32775).checked);
    EXPECT_TRUE(StateOf(m, 32774).checked);
    // The camera item's own menu.
    m = Prepare(tree.FindCameraItem(kAliceA, 1));
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->GetMenuItemCount(), 4);
    // Camera 1 is closed while camera 0 is open and muted, so a greyed mute entry shows that the
    // state is taken per camera, not per member.
    EXPECT_FALSE(StateOf(m, 32774).enabled);
}

TEST_F(MeetingTree, ChannelMenuFollowsOpenStateAndRemoteRecording) {
    AddChannels();
    HTREEITEM ch = tree.FindMeetingChannelItem(1);
    CMenu* m = Prepare(ch);
    ASSERT_NE(m, nullptr);
    // A closed channel can be opened but not closed. Once it is open the two swap, and both stream
    // entries, 32808 and 32822, are greyed.
    EXPECT_FALSE(StateOf(m, 32809).enabled);
    EXPECT_TRUE(StateOf(m, 32808).enabled);
    EXPECT_FALSE(StateOf(m, 32869).enabled);  // recording is off
    EXPECT_TRUE(StateOf(m, 32870).enabled);
    host.meetingOpen = {1};
    chain.SetRemoteRecord(true);
    m = Prepare(ch);
    EXPECT_FALSE(StateOf(m, 32808).enabled);
    EXPECT_FALSE(StateOf(m, 32822).enabled);
    EXPECT_TRUE(StateOf(m, 32809).enabled);
    EXPECT_FALSE(StateOf(m, 32870).enabled);
    EXPECT_TRUE(StateOf(m, 32869).enabled);
    // The root's menu is the same sub-menu, unchanged.
    m = Prepare(tree.GetAVRootItem());
    ASSERT_NE(m, nullptr);
    // Channel 1 is still open and recording still on, yet nothing is greyed: the root stands for
    // both channels and does not follow the state of either.
    EXPECT_TRUE(StateOf(m, 32808).enabled);
    EXPECT_TRUE(StateOf(m, 32869).enabled);
}

TEST_F(MeetingTree, EndpointMenuFollowsItsConnectedByte) {
    SendEndpoint(9, "10.1.1.9", "up", 1);
    SendEndpoint(10, "10.1.1.10", "down", 0);
    // Endpoint 10 is sent last, so its arrival means that 9 is known as well.
    ASSERT_TRUE(WaitEndpoint(10));
    ASSERT_TRUE(tree.AddGatewayItem(*chain.FindH323Endpoint(9)));
    ASSERT_TRUE(tree.AddGatewayItem(*chain.FindH323Endpoint(10)));
    // The second number tells the two streams apart: with 1 open, 32854 is checked and 32818 is
    // not.
    host.gatewayOpen = {{9, 1}};
    CMenu* m = Prepare(tree.FindGatewayItem(9));
    ASSERT_NE(m, nullptr);
    for (UINT id : {32820u, 32819u, 32816u}) {
        EXPECT_FALSE(StateOf(m, id).enabled) << id;
    }
    EXPECT_FALSE(StateOf(m, 32818).checked);
    EXPECT_TRUE(StateOf(m, 32854).checked);
    m = Prepare(tree.FindGatewayItem(10));
    for (UINT id : {32817u, 32818u, 32854u, 32853u, 32855u, 32856u}) {
        EXPECT_FALSE(StateOf(m, id).enabled) << id;
    }
    EXPECT_TRUE(StateOf(m, 32816).enabled);
    m = Prepare(tree.GetGatewayRootItem());
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->GetMenuString(32860, MF_BYCOMMAND), Utf8ToAnsiString("呼叫\"H323终端\""));
    EXPECT_EQ(m->GetMenuString(32813, MF_BYCOMMAND),
              Utf8ToAnsiString("添加\"H323终端\"加入会议"));
}

// ---- Commands ------------------------------------------------------------------------

TEST_F(MeetingTree, RefreshAsHostEmptiesTheMembersKeepsTheGroupsAndAsksForTheUserList) {
    // Covers refresh twice, first for an attendee, where it must do nothing, and then for the
    // host.
    AddChannels();
    Join(kAlice, kAliceA, 1);
    const size_t before = Sent(CMS_MSG_MEETING_USERS).size();
    host.manager = false;  // an attendee: nothing happens
    tree.OnMenuCommand(MMC_REFRESH, Group(kHq));
    (void)chain.PumpUntil([] { return false; }, 100);
    EXPECT_NE(tree.FindGroupItem(kHq), nullptr);
    EXPECT_EQ(Sent(CMS_MSG_MEETING_USERS).size(), before);

    host.manager = true;
    // The groups are rebuilt from the link and not from what was shown: "room", the fake server's
    // own group, appears although this test never added it to the tree.
    tree.OnMenuCommand(MMC_REFRESH, nullptr);  // the empty area
    // Users and members go; the groups the link knows come back, parents first, so that
    // the user list asked for again has its places.
    EXPECT_EQ(Children(nullptr), (std::vector<std::string>{Lang("meeting_av_channel"),
                                                           Lang("h323_gateway"), "room", "hq",
                                                           "other"}));
    EXPECT_EQ(Children(Group(kHq)), (std::vector<std::string>{"sub"}));
    EXPECT_EQ(tree.FindMemberItem(kAliceA), nullptr);
    EXPECT_EQ(tree.FindInvitedItem(kBob), nullptr);
    EXPECT_EQ(Children(tree.GetAVRootItem()).size(), 2u);
    EXPECT_TRUE(tree.AddMemberItem(kBob, kHq, "bob"));
    EXPECT_TRUE(tree.SetMemberJoined(kAlice, kAliceA));
    ASSERT_TRUE(server.WaitForFrame(0, CMS_MSG_MEETING_USERS, kWaitMs));
    const auto frames = Sent(CMS_MSG_MEETING_USERS);
    // Exactly one more than before, so neither the attendee's attempt nor a repeated request has
    // added a frame.
    ASSERT_EQ(frames.size(), before + 1);
    EXPECT_EQ(frames.back().peer, 0u);
    EXPECT_TRUE(frames.back().payload.empty());
}

struct CommandRow {
    const char* what;
    // A function and not an item, because the rows are built before any tree exists; it is called
    // once the test has filled the tree.
    std::function<HTREEITEM(CMeetingUserTreeCtrl&)> item;
    UINT command;
    // The host calls expected, in order; an empty list means the command must not reach the host
    // at all.
    std::vector<std::string> calls;
};

class MeetingTreeCommand : public MeetingTree, public ::testing::WithParamInterface<CommandRow> {};

// One starting state serves every row. Alice's camera 0 is closed and camera 1 open, so the same
// command 32775 opens from her member item and closes from the camera item. AV channel 0 is open
// and channel 1 closed.
TEST_P(MeetingTreeCommand, ReachesTheLayersAsTheEntrySays) {
    AddChannels();
    JoinOwn();
    Join(kAlice, kAliceA, 2);
    host.cameraOpen = {{kAliceA, 1}};
    host.meetingOpen = {0};
    host.gatewayOpen = {{9, 0}};
    host.Take();
    tree.OnMenuCommand(GetParam().command, GetParam().item(tree));
    EXPECT_EQ(host.Take(), GetParam().calls);
}

HTREEITEM AliceItem(CMeetingUserTreeCtrl& t) { return t.FindMemberItem(kAliceA); }
HTREEITEM AliceCamera(CMeetingUserTreeCtrl& t) { return t.FindCameraItem(kAliceA, 1); }
HTREEITEM OwnItem(CMeetingUserTreeCtrl& t) { return t.FindMemberItem(kOwnMember); }
HTREEITEM AVRoot(CMeetingUserTreeCtrl& t) { return t.GetAVRootItem(); }
HTREEITEM GatewayRoot(CMeetingUserTreeCtrl& t) { return t.GetGatewayRootItem(); }
HTREEITEM Channel1(CMeetingUserTreeCtrl& t) { return t.FindMeetingChannelItem(1); }

// The AV root rows name both channels although channel 0 is open and channel 1 closed in the
// common state: root commands go to each channel without asking, where a member's or camera's
// video entry toggles. In the mute rows the last number is the new state, 1 for muted.
INSTANTIATE_TEST_SUITE_P(
    Rows, MeetingTreeCommand,
    ::testing::Values(
        CommandRow{"member open video when closed", AliceItem, 32775, {"OpenMemberVideo 21 0 -1 -1 1 1"}},
        CommandRow{"member mute toggles", AliceItem, 32774, {"SetUserChannelMute 21 0 1"}},
        CommandRow{"member screen opens camera 7", AliceItem, 32797, {"OpenMemberVideo 21 7 -1 -1 1 1"}},
        CommandRow{"member removal asks first", AliceItem, 32798, {"ConfirmRemoveMeetingUser 21"}},
        CommandRow{"member user control does nothing", AliceItem, 32776, {}},
        CommandRow{"camera closes when open", AliceCamera, 32775, {"CloseUserChannel 21 1 1"}},
        CommandRow{"camera removal entry is not a camera command", AliceCamera, 32798, {}},
        CommandRow{"own screen toggles the own camera 7", OwnItem, 32797, {"OpenLocalChannel 7 -1 -1 1 1"}},
        CommandRow{"own mute is the local channel", OwnItem, 32774, {"SetLocalChannelMute 0 1"}},
        CommandRow{"AV root main stream opens both channels", AVRoot, 32808,
                   {"OpenMeetingChannel 0 0 -1 -1 1 1", "OpenMeetingChannel 1 0 -1 -1 1 1"}},
        CommandRow{"AV root close closes both", AVRoot, 32809,
                   {"CloseMeetingChannel 0 1", "CloseMeetingChannel 1 1"}},
        CommandRow{"AV channel sub stream", Channel1, 32822, {"OpenMeetingChannel 1 1 -1 -1 1 1"}},
        CommandRow{"gateway root call dialog", GatewayRoot, 32860, {"ShowCallDialog 1"}},
        CommandRow{"gateway root add", GatewayRoot, 32813, {"AddH323Gateway"}}),
    CaseName<CommandRow>);

// Each of these commands toggles, so the starting record decides the bytes. Alice has the floor
// and only the remote mute right, which makes both floor requests and the remote mute switch off,
// while PTZ and desktop switch on.
TEST_F(MeetingTree, MemberCommandsSendFloorAndPermissionRequests) {
    Join(kAlice, kAliceA, 2, kMemberPermRemoteMute, 1);
    tree.OnMenuCommand(MMC_SPEAK, tree.FindMemberItem(kAliceA));
    tree.OnMenuCommand(MMC_SPEAK, tree.FindCameraItem(kAliceA, 1));
    tree.OnMenuCommand(MMC_REMOTE_MUTE, tree.FindMemberItem(kAliceA));
    tree.OnMenuCommand(MMC_PTZ_RIGHT, tree.FindMemberItem(kAliceA));
    tree.OnMenuCommand(MMC_DESKTOP_RIGHT, tree.FindMemberItem(kAliceA));
    ASSERT_TRUE(chain.PumpUntil([&] { return Sent(CMS_MSG_MEMBER_PERMISSION).size() >= 3 &&
                                             Sent(CMS_MSG_MEMBER_SPEAK).size() >= 2; }));
    // 83012 {u32 member, u8 channel, u8 on}: both channels had the floor.
    const auto speak = Sent(CMS_MSG_MEMBER_SPEAK);
    ASSERT_EQ(speak[0].payload.size(), 6u);
    EXPECT_EQ(GetU32LE(speak[0].payload.data()), kAliceA);
    // The member item stands for channel 0 and the camera item for its own channel, 1 in the
    // second frame.
    EXPECT_EQ(speak[0].payload[4], 0);
    EXPECT_EQ(speak[0].payload[5], 0);
    EXPECT_EQ(speak[1].payload[4], 1);
    EXPECT_EQ(speak[1].payload[5], 0);
    // 83022 {u8 kind, u8 on, u32 member}: remote mute off, PTZ on, desktop on.
    const auto perms = Sent(CMS_MSG_MEMBER_PERMISSION);
    // Pairs of kind and new state, in the order the commands were given.
    const std::vector<std::pair<int, int>> expected{{3, 0}, {0, 1}, {4, 1}};
    for (size_t i = 0; i < expected.size(); ++i) {
        ASSERT_EQ(perms[i].payload.size(), 6u);
        EXPECT_EQ(perms[i].payload[0], expected[i].first);
        EXPECT_EQ(perms[i].payload[1], expected[i].second);
        EXPECT_EQ(GetU32LE(perms[i].payload.data() + 2), kAliceA);
    }
}

// Runs the prompt twice, cancelled and then confirmed, and expects one frame.
TEST_F(MeetingTree, UserInputSendsTheTypedTextOnlyWhenGiven) {
    SendEndpoint(9, "10.1.1.9", "up", 1);
    ASSERT_TRUE(WaitEndpoint(9));
    ASSERT_TRUE(tree.AddGatewayItem(*chain.FindH323Endpoint(9)));
    const size_t before = Sent(CMS_MSG_MEETING_H323).size();
    tree.ok = false;
    tree.OnMenuCommand(MMC_USER_INPUT, tree.FindGatewayItem(9));
    tree.ok = true;
    tree.answer = "1234#";
    tree.OnMenuCommand(MMC_USER_INPUT, tree.FindGatewayItem(9));
    // Two prompts were shown, so the missing first frame is due to the cancel and not to a command
    // that never ran.
    EXPECT_EQ(tree.asked, 2);
    ASSERT_TRUE(chain.PumpUntil([&] { return Sent(CMS_MSG_MEETING_H323).size() > before; }));
    (void)chain.PumpUntil([] { return false; }, 100);
    const auto frames = Sent(CMS_MSG_MEETING_H323);
    // The extra pumping above gives a wrongly sent second frame time to arrive before the count is
    // taken.
    ASSERT_EQ(frames.size(), before + 1);
    // The endpoint op {u8 op, u32 id, the text}.
    const std::vector<uint8_t>& p = frames.back().payload;
    // One op byte, four bytes of id and the five characters of "1234#", with no length field and
    // no terminating zero.
    ASSERT_EQ(p.size(), 1u + 4 + 5);
    EXPECT_EQ(GetU32LE(p.data() + 1), 9u);
    EXPECT_EQ(std::string(p.begin() + 5, p.end()), "1234#");
}

// Open items are closed and closed ones opened: alice's camera 1 and channel 0 start closed, the
// own camera 0 and channel 1 start open.
TEST_F(MeetingTree, DefaultActionsToggleAndActivateThePane) {
    AddChannels();
    JoinOwn();
    Join(kAlice, kAliceA, 2);
    SendEndpoint(9, "10.1.1.9", "up", 1);
    ASSERT_TRUE(WaitEndpoint(9));
    ASSERT_TRUE(tree.AddGatewayItem(*chain.FindH323Endpoint(9)));
    host.localOpen = {0};
    host.meetingOpen = {1};
    host.Take();
    pane.calls.clear();
    tree.RunDefaultAction(tree.FindCameraItem(kAliceA, 1));
    tree.RunDefaultAction(tree.FindCameraItem(kOwnMember, 0));
    tree.RunDefaultAction(tree.FindMeetingChannelItem(1));
    tree.RunDefaultAction(tree.FindMeetingChannelItem(0));
    tree.RunDefaultAction(tree.FindGatewayItem(9));
    tree.RunDefaultAction(tree.FindMemberItem(kAliceA));  // none for a member
    EXPECT_EQ(host.Take(), (std::vector<std::string>{
                               "OpenMemberVideo 21 1 -1 -1 1 1", "CloseLocalChannel 0",
                               "CloseMeetingChannel 1 1", "OpenMeetingChannel 0 0 -1 -1 1 1",
                               "OpenGatewayChannel 9 0 -1 -1 1 1"}));
    // Five activations for six calls: the member item has no default action, so it does not
    // activate the pane either.
    EXPECT_EQ(pane.calls, std::vector<std::string>(5, "activate 0"));
}

TEST_F(MeetingTree, ShortcutKeysActOnTheSelectedMemberOrCamera) {
    JoinOwn();
    Join(kAlice, kAliceA, 2, 0, 1);
    host.Take();
    tree.SelectItem(tree.FindMemberItem(kAliceA));
    tree.OnShortcutKey('O');
    tree.OnShortcutKey('U');
    tree.SelectItem(tree.FindCameraItem(kAliceA, 1));
    tree.OnShortcutKey('O');
    tree.SelectItem(tree.FindMemberItem(kOwnMember));
    // The same key means two things: on oneself it mutes the local channel through the host, on
    // another member it asks for a change of his floor over the link.
    tree.OnShortcutKey('H');  // oneself: mute
    tree.OnShortcutKey('X');
    // Four calls for five keys, since 'X' on the own member leaves no trace. Calling SelectItem
    // adds no SelectVideoWindow entry here; the selection handler is a separate call in these
    // tests.
    EXPECT_EQ(host.Take(), (std::vector<std::string>{"OpenMemberVideo 21 0 -1 -1 1 1",
                                                     "SetUserChannelMute 21 0 1",
                                                     "OpenMemberVideo 21 1 -1 -1 1 1",
                                                     "SetLocalChannelMute 0 1"}));
    const size_t before = Sent(CMS_MSG_MEMBER_SPEAK).size();
    tree.SelectItem(tree.FindMemberItem(kAliceA));
    tree.OnShortcutKey('H');  // another member: his floor
    ASSERT_TRUE(chain.PumpUntil([&] { return Sent(CMS_MSG_MEMBER_SPEAK).size() > before; }));
}

// The right and manager flags are both taken away, and each way into a command is tried for every
// kind of item listed. Selecting may still happen, so the checks at the end allow selection calls
// instead of demanding an empty list.
TEST_F(MeetingTree, AttendeeGetsNoMenuDragDoubleClickOrShortcut) {
    AddChannels();
    Join(kAlice, kAliceA, 2);
    host.right = false;
    host.manager = false;
    host.Take();
    pane.calls.clear();
    for (HTREEITEM item : {tree.FindMemberItem(kAliceA), tree.FindCameraItem(kAliceA, 0),
                           tree.FindMeetingChannelItem(0), Group(kHq), tree.GetAVRootItem()}) {
        EXPECT_EQ(Prepare(item), nullptr);
        EXPECT_FALSE(tree.FillDragData(item));
        tree.OnItemActivate(item);
        tree.OnMenuCommand(MMC_OPEN_VIDEO, item);
        tree.OnMenuCommand(MMC_OPEN_MAIN, item);
    }
    tree.SelectItem(tree.FindMemberItem(kAliceA));
    tree.OnShortcutKey('O');
    for (const std::string& call : host.Take()) {
        EXPECT_EQ(call.rfind("SelectVideoWindow", 0), 0u) << call;  // selection only
    }
    for (const std::string& call : pane.calls) {
        // The pane may be told about the selection bar, but it must not be activated, since no
        // default action ran.
        EXPECT_EQ(call.find("activate"), std::string::npos) << call;
    }
}

struct DragRow {
    const char* what;
    std::function<HTREEITEM(CMeetingUserTreeCtrl&)> item;
    std::vector<uint8_t> bytes;  // empty: no drag
};

class MeetingTreeDrag : public MeetingTree, public ::testing::WithParamInterface<DragRow> {};

// Checks the whole shared buffer and not just the six bytes of the record, because a drop target
// reads it without knowing what was there before.
TEST_P(MeetingTreeDrag, WritesKindChannelAndIdAtTheirOffsets) {
    AddChannels();
    Join(kAlice, kAliceA, 2);
    SendEndpoint(0x01020304, "10.1.1.9", "ep", 1);
    ASSERT_TRUE(WaitEndpoint(0x01020304));
    ASSERT_TRUE(tree.AddGatewayItem(*chain.FindH323Endpoint(0x01020304)));
    BYTE* buffer = GetShareBufferData();
    // Filled with a value that is not zero, so a byte the tree fails to clear shows up in the
    // comparison.
    memset(buffer, 0xEE, SHARE_BUFFER_SIZE);
    const DragRow& row = GetParam();
    EXPECT_EQ(tree.FillDragData(row.item(tree)), !row.bytes.empty());
    // Where no drag is allowed, only the false result counts; the buffer contents are not checked.
    if (row.bytes.empty()) {
        return;
    }
    // Byte 0 kind, byte 1 channel, bytes 2..5 the id little-endian, the rest zero.
    std::vector<uint8_t> expected(SHARE_BUFFER_SIZE, 0);
    std::copy(row.bytes.begin(), row.bytes.end(), expected.begin());
    EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + SHARE_BUFFER_SIZE), expected);
}

// Kind 3 stands for a member or his camera, 4 for an AV channel and 5 for an endpoint. An AV
// channel has its index in byte 1 and a zero id. The endpoint id 0x01020304 is written lowest byte
// first, as 04 03 02 01.
INSTANTIATE_TEST_SUITE_P(
    Rows, MeetingTreeDrag,
    ::testing::Values(
        DragRow{"member is his camera 0", AliceItem, {3, 0, 21, 0, 0, 0}},
        DragRow{"camera carries its number and the member", AliceCamera, {3, 1, 21, 0, 0, 0}},
        DragRow{"AV channel carries its index", Channel1, {4, 1, 0, 0, 0, 0}},
        DragRow{"endpoint carries its id",
                [](CMeetingUserTreeCtrl& t) { return t.FindGatewayItem(0x01020304); },
                {5, 0, 0x04, 0x03, 0x02, 0x01}},
        DragRow{"group does not drag", [](CMeetingUserTreeCtrl& t) { return t.FindGroupItem(kHq); }, {}},
        DragRow{"root does not drag", AVRoot, {}}),
    CaseName<DragRow>);

TEST_F(MeetingTree, SelectionShowsTheBarForMembersAndCamerasAndClosesItOtherwise) {
    Join(kAlice, kAliceA, 2);
    host.Take();
    pane.calls.clear();
    tree.OnItemSelected(tree.FindMemberItem(kAliceA));
    tree.OnItemSelected(tree.FindCameraItem(kAliceA, 1));
    tree.OnItemSelected(Group(kHq));
    // The bar gets the item kind, 4 for a member and 5 for a camera, then the member and the
    // camera number. A group has no bar, so selecting it closes the one shown.
    EXPECT_EQ(pane.calls, (std::vector<std::string>{"bar 4 21 0", "bar 5 21 1", "close bar"}));
    // Both selections give the same call: the video window is chosen by member, with 0 in last
    // place even for camera 1.
    EXPECT_EQ(host.Take(), (std::vector<std::string>{"SelectVideoWindow 3 21 0",
                                                     "SelectVideoWindow 3 21 0"}));
    // The bold mark follows every selection, also that of a group, which shows no bar.
    EXPECT_EQ(tree.GetBoldItem(), Group(kHq));

    pane.calls.clear();
    // Selecting from outside the tree shows the bar like a click does, so the pane and the tree
    // agree on the current camera.
    tree.SelectMemberCamera(kAliceA, 1);
    EXPECT_EQ(tree.GetSelectedItem(), tree.FindCameraItem(kAliceA, 1));
    EXPECT_EQ(pane.calls, (std::vector<std::string>{"bar 5 21 1"}));
    tree.SelectMemberCamera(kAliceA, 5);  // no such camera: nothing
    EXPECT_EQ(pane.calls.size(), 1u);

    // Enter on a leaf runs its default action and selects it; on a member, it folds.
    tree.SelectItem(tree.FindCameraItem(kAliceA, 0));
    host.Take();
    tree.HandleViewKey(VK_RETURN);
    // The default action comes before the selection, so the window selected is one that was
    // already asked to open.
    EXPECT_EQ(host.Take(), (std::vector<std::string>{"OpenMemberVideo 21 0 -1 -1 1 1",
                                                     "SelectVideoWindow 3 21 0"}));
    HTREEITEM alice = tree.FindMemberItem(kAliceA);
    tree.SelectItem(alice);
    // Only the change is tested, because whether the member starts folded or open does not matter
    // for Enter.
    const UINT before = tree.GetItemState(alice, TVIS_EXPANDED) & TVIS_EXPANDED;
    tree.HandleViewKey(VK_RETURN);
    EXPECT_NE(tree.GetItemState(alice, TVIS_EXPANDED) & TVIS_EXPANDED, before);
}

// The bold item is a camera, deleted together with its member rather than by name. The tree must
// drop its handle to it as well, or the next paint would use an item that no longer exists.
TEST_F(MeetingTree, MemberLeavingWhileSelectedLeavesNoBoldItemBehind) {
    Join(kAlice, kAliceA, 2);
    tree.SelectItem(tree.FindCameraItem(kAliceA, 1));
    tree.OnItemSelected(tree.FindCameraItem(kAliceA, 1));
    EXPECT_TRUE(tree.SetMemberLeft(kAliceA));
    EXPECT_EQ(tree.GetBoldItem(), nullptr);
    tree.Redraw();  // paints without the gone items
}

}  // namespace
