// The user tree's menus, selection and activation.

#include "ui/navigation/core/CaseName.h"
#include "ui/trees/TreeFixture.h"

#include "libs/uxora/Language.h"
#include "platform/window/CMenu.h"
#include "ui/trees/TreeMenus.h"

namespace {

// One entry of a prepared menu: absent, or its text, enable and check state.
struct EntryState {
    // When this is false the other three fields say nothing about the menu.
    bool present;
    bool enabled;
    bool checked;
    std::string text;
};

EntryState StateOf(CMenu* m, UINT id) {
    const UINT s = m->GetMenuState(id, MF_BYCOMMAND);
    // A missing entry is reported as all bits set. It has to be caught before the masks below,
    // which would otherwise read it as a disabled, checked entry.
    if (s == static_cast<UINT>(-1)) {
        return {false, false, false, ""};
    }
    return {true, (s & (MF_GRAYED | MF_DISABLED)) == 0, (s & MF_CHECKED) != 0,
            m->GetMenuString(id, MF_BYCOMMAND)};
}

// Expected texts come from the language table by key, so the tests hold no translated strings.
std::string Lang(const char* key) { return GetLanguageString("NUVRO", key); }

class UserTree : public TreeFixture {
protected:
    void SetUp() override {
        TreeFixture::SetUp();
        // The group comes first so that the users have a parent. User 10 then goes online on
        // terminal 100, while user 11 stays offline. The tests find the own item under terminal
        // 1000.
        chain.Dispatch(82002, NamedList({{1, 0, "G"}}));
        chain.Dispatch(82003, UserList({WireUser(0, 1, 1, "me"), WireUser(0, 10, 1, "u10"),
                                        WireUser(0, 11, 1, "u11")}));
        chain.Dispatch(82004, {});
        chain.Dispatch(80001, cmswire::UserFull(WireUser(100, 10, 1, "u10")));
        // Lines caused by the setup itself are thrown away, so each test compares only its own.
        host.Take();
        pane.calls.clear();
    }
    CMenu* Prepare(HTREEITEM item) { return TreeFixture::Prepare(users, item); }
};

struct MenuCase {
    const char* what;
    // Picks terminal 1000 for the own item and 100 for the other user.
    bool self;
    bool manager;
    bool cameraOpen;
    bool muted;
    // Puts the chosen terminal in the call before the menu is prepared.
    bool callMember;
    // Expected per entry: 'x' absent, '-' disabled, '+' enabled, '*' enabled and checked.
    const char* calls;  // 32773, 32857, 32866
    const char* video;  // 32775, 32774, 32776
    char invite;        // 32802
    // Null skips the text check, either because the entry is absent or because the row makes no
    // claim about it.
    const char* videoCallText;
    const char* openText;
};

class UserMenus : public UserTree, public ::testing::WithParamInterface<MenuCase> {};

void ExpectEntry(CMenu* m, UINT id, char want, const char* what) {
    const EntryState s = StateOf(m, id);
    SCOPED_TRACE(std::string(what) + " entry " + std::to_string(id));
    EXPECT_EQ(s.present, want != 'x');
    // An absent entry has no state to compare. For the others '+' and '-' also demand that no
    // check mark is set, so a disabled but checked entry fails.
    if (want != 'x') {
        EXPECT_EQ(s.enabled, want == '+' || want == '*');
        EXPECT_EQ(s.checked, want == '*');
    }
}

TEST_P(UserMenus, PreparedAsTheStateSays) {
    const MenuCase& c = GetParam();
    const DWORD tid = c.self ? 1000 : 100;
    host.manager = c.manager;
    // The own camera is looked up as camera 0 in the local sets, another user by terminal in the
    // user sets. An open camera therefore puts 0 in localOpen for the own item, and 100 in
    // userOpen otherwise.
    if (c.cameraOpen) {
        (c.self ? host.localOpen : host.userOpen).insert(c.self ? 0 : tid);
    }
    if (c.muted) {
        (c.self ? host.localMuted : host.userMuted).insert(c.self ? 0 : tid);
    }
    if (c.callMember) {
        chain.SetUserInCall(tid, 1);
    }
    CMenu* m = Prepare(users.FindOnlineUserItem(tid));
    ASSERT_NE(m, nullptr);
    // The order of these two arrays matches the characters in the table. "+*+" for video means
    // that opening is enabled, mute is enabled and checked, and control is enabled.
    const UINT calls[] = {ID_USER_VIDEO_CALL, ID_USER_VOICE_CALL, ID_USER_DISPATCH_CALL};
    const UINT video[] = {ID_OPEN_VIDEO, ID_MUTE, ID_USER_CONTROL};
    for (int i = 0; i < 3; ++i) {
        ExpectEntry(m, calls[i], c.calls[i], c.what);
        ExpectEntry(m, video[i], c.video[i], c.what);
    }
    ExpectEntry(m, ID_USER_INVITE, c.invite, c.what);
    // The message entry has no column because it depends on the manager flag alone: present in
    // each row, and disabled for a manager.
    ExpectEntry(m, ID_USER_MESSAGE, c.manager ? '-' : '+', c.what);
    if (c.videoCallText != nullptr) {
        EXPECT_EQ(StateOf(m, ID_USER_VIDEO_CALL).text, Lang(c.videoCallText));
    }
    EXPECT_EQ(StateOf(m, ID_OPEN_VIDEO).text, Lang(c.openText));
}

// The open entry turns into a close entry only on the own item; another user's open window leaves
// its text alone. A member of the own call keeps just the video call entry, now as a cancel. For a
// manager the open cameras of both rows make no difference, and the invitation is enabled only on
// someone else.
const MenuCase kMenus[] = {
    {"own item, camera closed", true, false, false, false, false, "xxx", "+--", '-', nullptr,
     "main_user_open"},
    {"own item, camera open and muted", true, false, true, true, false, "xxx", "+*+", '-',
     nullptr, "main_user_close"},
    {"own item, camera open", true, false, true, false, false, "xxx", "+++", '-', nullptr,
     "main_user_close"},
    {"another user, no window", false, false, false, false, false, "+++", "---", '-',
     "main_user_call", "main_user_open"},
    {"another user with a muted window", false, false, true, true, false, "+++", "-*+", '-',
     "main_user_call", "main_user_open"},
    {"a member of the own call", false, false, false, false, true, "+xx", "---", '-',
     "main_user_cancel_call", "main_user_open"},
    {"a meeting manager on another user", false, true, true, false, false, "---", "---", '+',
     nullptr, "main_user_open"},
    {"a meeting manager on his own item", true, true, true, false, false, "---", "---", '-',
     nullptr, "main_user_open"},
};

INSTANTIATE_TEST_SUITE_P(Menu146, UserMenus, ::testing::ValuesIn(kMenus),
                         CaseName<MenuCase>);

TEST_F(UserTree, OfflineUsersAndEmptySpaceHaveNoMenu) {
    EXPECT_EQ(Prepare(users.FindOfflineUserItem(11)), nullptr);
    // The choice is preset so that a menu opened by mistake would pick the video call and leave a
    // recorded line.
    CMenu::SetTestChoice(ID_USER_VIDEO_CALL);
    users.ContextMenuAt(CPoint(10, 590));
    // The choice is static and would otherwise carry over into later tests.
    CMenu::SetTestChoice(-1);
    EXPECT_TRUE(host.Take().empty());
    EXPECT_TRUE(pane.calls.empty());
}

TEST_F(UserTree, GroupMenuIsTheFirstSubMenuOfTheTreeMenu) {
    CMenu* m = Prepare(users.FindGroupItem(1));
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->GetMenuItemID(0), static_cast<int>(ID_EXPAND_ALL));
    EXPECT_EQ(m->GetMenuItemID(1), static_cast<int>(ID_COLLAPSE_ALL));
    EXPECT_EQ(m->GetMenuItemID(2), static_cast<int>(ID_REFRESH));
}

TEST_F(UserTree, CommandsReachTheLayers) {
    HTREEITEM other = users.FindOnlineUserItem(100);
    HTREEITEM self = users.FindOnlineUserItem(1000);
    users.OnMenuCommand(ID_USER_VOICE_CALL, other);
    // From here the video call command means hanging up, which is why "HangUpUser 100" is expected
    // and not a second CallUser.
    chain.SetUserInCall(100, 1);
    users.OnMenuCommand(ID_USER_VIDEO_CALL, other);
    users.OnMenuCommand(ID_USER_MESSAGE, other);
    users.OnMenuCommand(ID_USER_CONTROL, other);
    users.OnMenuCommand(ID_OPEN_VIDEO, other);  // another user's video entry does nothing
    users.OnMenuCommand(ID_OPEN_VIDEO, self);
    // The recording host does not mark the camera open by itself. With 0 inserted, the same
    // command that opened it now closes it.
    host.localOpen.insert(0);
    users.OnMenuCommand(ID_OPEN_VIDEO, self);
    users.OnMenuCommand(ID_MUTE, self);
    // Mute works as a toggle: the own camera is not in the muted set and is asked for 1, while
    // terminal 100 is in its set and is asked for 0.
    host.userMuted.insert(100);
    users.OnMenuCommand(ID_MUTE, other);
    EXPECT_EQ(host.Take(), (std::vector<std::string>{
                               "CallUser 100 1", "HangUpUser 100", "OpenUserChat 100",
                               "ShowChannelControlFor 1 100 0", "OpenLocalChannel 0 -1 -1 1 1",
                               "CloseLocalChannel 0", "SetLocalChannelMute 0 1",
                               "SetUserChannelMute 100 0 0"}));
}

TEST_F(UserTree, DoubleClickOpensChatOrOwnCameraOnlyOutsideAMeeting) {
    users.OnItemActivate(users.FindOnlineUserItem(100));
    users.OnItemActivate(users.FindOnlineUserItem(1000));
    users.OnItemActivate(users.FindOfflineUserItem(11));
    // The same two activations are repeated in a meeting and must add nothing to the list.
    chain.SetBusy(BUSY_MEETING);
    users.OnItemActivate(users.FindOnlineUserItem(100));
    users.OnItemActivate(users.FindOnlineUserItem(1000));
    std::vector<std::string> acts;
    for (const std::string& c : host.Take()) {
        // Selection lines are left out, so the test fixes the actions alone and not any cell
        // marking around them.
        if (c.rfind("SelectVideoWindow", 0) != 0) {
            acts.push_back(c);
        }
    }
    EXPECT_EQ(acts, (std::vector<std::string>{"OpenUserChat 100", "OpenLocalChannel 0 -1 -1 1 1"}));
}

TEST_F(UserTree, SelectionShowsTheBarAndMarksTheCells) {
    users.OnItemSelected(users.FindOnlineUserItem(100));
    users.OnItemSelected(users.FindOnlineUserItem(1000));
    users.OnItemSelected(users.FindOfflineUserItem(11));
    users.OnItemSelected(nullptr);
    // Each of the four selections reaches the pane, and an offline user or no item closes the bar.
    // The host hears of the two online items only: kind 3 with the terminal for another user, kind
    // 2 with camera 0 for the own one.
    EXPECT_EQ(pane.calls, (std::vector<std::string>{"bar 1 100 0", "bar 1 1000 0", "close bar",
                                                    "close bar"}));
    EXPECT_EQ(host.Take(), (std::vector<std::string>{"SelectVideoWindow 3 100 0",
                                                     "SelectVideoWindow 2 0 0"}));
    // Selecting nothing must also take the bold mark away from the last item.
    EXPECT_EQ(users.GetBoldItem(), nullptr);
}

TEST_F(UserTree, BoldFollowsTheSelection) {
    HTREEITEM a = users.FindOnlineUserItem(100);
    HTREEITEM b = users.FindOfflineUserItem(11);
    users.OnItemSelected(a);
    EXPECT_TRUE(users.IsItemBold(a));
    // An offline item takes the mark as well, although it has no bar.
    users.OnItemSelected(b);
    EXPECT_FALSE(users.IsItemBold(a));
    EXPECT_TRUE(users.IsItemBold(b));
}

TEST_F(UserTree, ExpandAndCollapseAllGroups) {
    // Three nested levels show that the commands reach below the clicked group. The user under
    // group 3 matters too, since a tree item without children has nothing to expand.
    chain.Dispatch(82002, NamedList({{2, 1, "Sub"}, {3, 2, "SubSub"}}));
    chain.Dispatch(82003, UserList({WireUser(0, 12, 3, "deep")}));
    users.OnMenuCommand(ID_COLLAPSE_ALL, users.FindGroupItem(1));
    EXPECT_EQ(users.GetItemState(users.FindGroupItem(1), TVIS_EXPANDED), 0u);
    EXPECT_EQ(users.GetItemState(users.FindGroupItem(3), TVIS_EXPANDED), 0u);
    users.OnMenuCommand(ID_EXPAND_ALL, users.FindGroupItem(1));
    EXPECT_NE(users.GetItemState(users.FindGroupItem(1), TVIS_EXPANDED), 0u);
    EXPECT_NE(users.GetItemState(users.FindGroupItem(3), TVIS_EXPANDED), 0u);
}

}  // namespace
