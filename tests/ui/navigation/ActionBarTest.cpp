// The action bar in its window: texts and enable states applied to the buttons, the
// keyboard, and the actions reaching the layers.

#include "ui/navigation/PaneFixture.h"

#include "libs/uxora/Language.h"
#include "peers/CmsWire.h"

namespace {

// Runs the action bar inside a real pane: a test opens the pane, sets the chain's busy state,
// calls ShowControlBar for a target, then reads the buttons or presses one. The host logs the
// calls that reach it as strings, and an action is checked by comparing the log that Take hands
// back. Take also empties the log, so it is called just before a press to drop whatever showing
// the bar has recorded.
class ActionBar : public PaneFixture {
protected:
    // Null when the pane has no bar, as after a change to another tab, so Text and Enabled need a
    // ShowControlBar before them.
    CDialogControl* Bar() { return pane->GetControlBar(); }
    std::string Text(UINT id) { return Bar()->Button(id)->GetWindowTextString(); }
    bool Enabled(UINT id) { return Bar()->Button(id)->IsWindowEnabled() != 0; }
};

TEST_F(ActionBar, ButtonsShowTheRefreshOfTheTarget) {
    OpenPane(1);
    chain.SetBusy(BUSY_CALL);
    pane->ShowControlBar(TSK_CHANNEL, 30, 0);
    ASSERT_NE(Bar(), nullptr);
    EXPECT_EQ(Text(IDC_BAR_FIRST), GetLanguageString("NUVRO", "main_user_open"));
    EXPECT_TRUE(Enabled(IDC_BAR_FIRST));
    EXPECT_FALSE(Enabled(IDC_BAR_SECOND));
    EXPECT_TRUE(Enabled(IDC_BAR_THIRD));  // broadcast in a call, also while closed
    // The host's state changes without the bar being told. The WM_TIMER message below makes the
    // bar read it again, which spares the test a wait for the real timer.
    host.channelOpen.insert(30);
    host.broadcasting.insert(30);
    Bar()->SendMessage(WM_TIMER, 1, 0);
    EXPECT_EQ(Text(IDC_BAR_FIRST), GetLanguageString("NUVRO", "main_user_close"));
    EXPECT_EQ(Text(IDC_BAR_THIRD), GetLanguageString("NUVRO", "main_user_stop_broadcast"));
    EXPECT_TRUE(Enabled(IDC_BAR_SECOND));
    pane->ShowControlBar(TSK_RELAY_STATION, 21, 0);
    for (UINT id : kActionBarButtonIds) {
        EXPECT_FALSE(Enabled(id)) << id;
    }
}

TEST_F(ActionBar, ButtonsStandEvenlyInScreenOrder) {
    OpenPane(1);
    pane->ShowControlBar(TSK_DEVICE, 20, 0);
    // Left edges must grow strictly, and -1 lets the first button stand at screen column 0.
    int last = -1;
    for (UINT id : kActionBarButtonIds) {
        RECT r;
        Bar()->Button(id)->GetWindowRect(&r);
        EXPECT_GT(r.left, last) << id;
        last = r.left;
    }
}

TEST_F(ActionBar, EnterOnTheThirdItemPressesTheSnapshotButton) {
    OpenPane(1);
    pane->ShowControlBar(TSK_CHANNEL, 30, 0);
    Manager().ActivateSlot(HOTKEY_SLOT_ACTION_BAR, 0);
    // Item indexes are zero-based and follow the screen order, where the snapshot button stands
    // third. Index 2 is therefore IDC_BAR_SNAPSHOT, not IDC_BAR_THIRD.
    Bar()->SetItemIndex(2);
    host.Take();
    Key(HK_RETURN);
    EXPECT_EQ(host.Take(), (std::vector<std::string>{"ShowSendChannelEventDialog 1 30 0"}));
}

// One press: the target, the button and the complete list of host calls it must cause. An empty
// list means the press has to do nothing.
struct ActionRow {
    int kind;
    DWORD id;
    int sub;
    UINT button;
    std::vector<std::string> want;
};

TEST_F(ActionBar, ActionsReachTheLayers) {
    OpenPane(1);
    chain.SetBusy(BUSY_NONE);
    // The rows share one host and depend on their order: the first press of IDC_BAR_FIRST on
    // channel 30 opens it, so the identical next row expects a close. Id 1000 is the own user set
    // by the fixture, which is why its rows act on the local channel while those of user 100 name
    // the user.
    const ActionRow rows[] = {
        {TSK_USER, 100, 0, IDC_BAR_FIRST, {"CallUser 100 2"}},
        {TSK_USER, 1000, 0, IDC_BAR_SECOND, {"OpenLocalChannel 0 -1 -1 1 1"}},
        {TSK_USER, 100, 0, IDC_BAR_SECOND, {}},
        {TSK_USER, 100, 0, IDC_BAR_THIRD, {"SetUserChannelMute 100 0 1"}},
        {TSK_USER, 1000, 0, IDC_BAR_THIRD, {"SetLocalChannelMute 0 1"}},
        {TSK_USER, 100, 0, IDC_BAR_FOURTH, {"ShowChannelControlFor 1 100 0"}},
        {TSK_USER, 1000, 0, IDC_BAR_SNAPSHOT, {"ShowSendChannelEventDialog 2 0 0"}},
        {TSK_USER, 100, 0, IDC_BAR_SNAPSHOT, {"ShowSendChannelEventDialog 3 100 0"}},
        {TSK_DEVICE, 20, 0, IDC_BAR_FIRST, {"OpenDeviceChannels 20 1"}},
        {TSK_DEVICE, 20, 0, IDC_BAR_SECOND, {"OpenDeviceChannels 20 0"}},
        {TSK_DEVICE, 20, 0, IDC_BAR_THIRD, {"BroadcastDeviceChannels 20 1"}},
        {TSK_DEVICE, 20, 0, IDC_BAR_FOURTH, {"BroadcastDeviceChannels 20 0"}},
        {TSK_DEVICE, 0, 0, IDC_BAR_FIRST, {}},
        {TSK_CHANNEL, 30, 0, IDC_BAR_FIRST, {"OpenDeviceChannel 30 0 -1 -1 1 1 1"}},
        {TSK_CHANNEL, 30, 0, IDC_BAR_FIRST, {"CloseDeviceChannel 30 1"}},
        {TSK_CHANNEL, 30, 0, IDC_BAR_SECOND, {"SetDeviceChannelMute 30 1"}},
        {TSK_CHANNEL, 30, 0, IDC_BAR_THIRD, {"SetChannelBroadcast 30 1"}},
        {TSK_CHANNEL, 30, 2, IDC_BAR_FOURTH, {"ShowChannelControlFor 3 30 2"}},
        {TSK_CHANNEL, 0, 0, IDC_BAR_SNAPSHOT, {}},
        {TSK_MEMBER, 7, 0, IDC_BAR_FIRST, {}},  // outside a meeting
        {TSK_MEMBER_CAMERA, 7, 3, IDC_BAR_FOURTH, {"ShowChannelControlFor 5 7 3"}},
        {TSK_RELAY_STATION, 21, 0, IDC_BAR_FIRST, {}},
    };
    for (const ActionRow& r : rows) {
        SCOPED_TRACE("kind " + std::to_string(r.kind) + " id " + std::to_string(r.id) +
                     " button " + std::to_string(r.button));
        pane->ShowControlBar(r.kind, r.id, r.sub);
        host.Take();
        Bar()->PressButton(r.button);
        std::vector<std::string> acts;
        for (const std::string& c : host.Take()) {
            acts.push_back(c);
        }
        EXPECT_EQ(acts, r.want);
    }
}

TEST_F(ActionBar, HangsUpAUserInTheCall) {
    OpenPane(0);
    // The lambda is called on the spot to build the message that makes user 100 known to the chain
    // before he is put in the call.
    chain.Dispatch(80001, [] {
        cmswire::User u;
        u.terminalId = 100;
        u.userId = 10;
        return cmswire::UserFull(u);
    }());
    chain.SetUserInCall(100, 1);
    pane->ShowControlBar(TSK_USER, 100, 0);
    host.Take();
    Bar()->PressButton(IDC_BAR_FIRST);
    EXPECT_EQ(host.Take(), (std::vector<std::string>{"HangUpUser 100"}));
    // The recorded hang-up does not itself take user 100 out of the call, so the button keeps the
    // text for a call member.
    EXPECT_EQ(Text(IDC_BAR_FIRST), GetLanguageString("NUVRO", "main_user_cancel_call"));
}

}  // namespace
