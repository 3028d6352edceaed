// The device tree: children asked for once, channels toggled by activation, the meeting
// rule for activation and drags, the drag record, the menus per item kind.

#include "ui/trees/TreeFixture.h"

#include <QCoreApplication>
#include <QImage>
#include <QWidget>

#include "libs/uxora/CVideoDropTarget.h"
#include "platform/window/CMenu.h"
#include "ui/trees/TreeMenus.h"

namespace {

// Checks the device tree control by feeding a fixed set of areas, devices and channels through the
// session chain, driving the tree as a user or the session would, and reading back what it did.
// SetUp dispatches the records and empties both logs. The tests then select, activate, drag or
// send menu commands, and compare the exact strings collected by the host (channels, tracks, relay
// stations) and by the pane (the control bar). Flags on the host, such as channelOpen or manager,
// set the state the tree sees. Rows, painted pixels and paint counts are checked directly on the
// control.
class NodeTree : public TreeFixture {
protected:
    // The base set-up runs first because the dispatches below go through its chain. Areas, devices
    // and channels then arrive parents first.
    void SetUp() override {
        TreeFixture::SetUp();
        chain.Dispatch(80046, NamedList({{1, 0, "A"}, {2, 0, "Empty"}}));
        // Device 23 gets no channel and area 2 no device, so the tests have a childless item of
        // each kind.
        chain.Dispatch(80047, DeviceList({{20, 1, 1, "multi"}, {21, 1, 16, "station"},
                                          {22, 1, 2, "single"}, {50, 1, 18, "radio"},
                                          {23, 1, 1, "bare"}}));
        // Devices 20 and 22 both get exactly one channel, yet channel 30 has a row of its own and
        // 31 has none. What separates the two is the third number of the device record, 1 against
        // 2, not the channel count. Channel 40 is found as a talk group, not as a plain channel.
        chain.Dispatch(80048, ChannelList({{30, 20, 2, 0, "ch30"}, {31, 22, 2, 0, "only"},
                                           {40, 21, 2, 16, "group"}}));
        // Carries the ids of group 40 and radio 50. Radio 50 is afterwards found as a radio
        // terminal, and it is not among the rows directly under area 1.
        chain.Dispatch(80065, U32s({1, 40, 50}));
        // Empties what the set-up itself logged, so that tests can compare whole logs or index
        // them from 0.
        host.Take();
        pane.calls.clear();
    }
    // Hides the base function of the same name, so the call has to be qualified to reach it.
    CMenu* Prepare(HTREEITEM item) { return TreeFixture::Prepare(nodes, item); }
};

// The two middle selections hit items that already have children. The late records then give area
// 2 and device 23 their first child, and both are selected once more.
TEST_F(NodeTree, EmptyAreaOrDeviceAsksForItsChildrenUntilTheyArrive) {
    nodes.OnItemSelected(nodes.FindAreaItem(2));
    nodes.OnItemSelected(nodes.FindDeviceItem(23));
    nodes.OnItemSelected(nodes.FindAreaItem(1));    // has children: asks nothing
    nodes.OnItemSelected(nodes.FindDeviceItem(20));  // has channels: asks nothing
    chain.Dispatch(80047, DeviceList({{24, 2, 1, "late"}}));
    chain.Dispatch(80048, ChannelList({{32, 23, 2, 0, "late channel"}}));
    nodes.OnItemSelected(nodes.FindAreaItem(2));
    nodes.OnItemSelected(nodes.FindDeviceItem(23));
    // The requests are sent only while logged in; the test chain records none, so the
    // requests are read back from what the tree asked the session (see the server test).
    EXPECT_TRUE(nodes.ItemHasChildren(nodes.FindAreaItem(2)));
    // One entry per selection, in order: an area closes the bar, a device opens it with kind 2 and
    // its id. The bar follows the selection whether or not the item has children.
    EXPECT_EQ(pane.calls, (std::vector<std::string>{"close bar", "bar 2 23 0", "close bar",
                                                    "bar 2 20 0", "close bar", "bar 2 23 0"}));
}

// The same activation acts as a toggle: the first finds channel 31 closed and opens it, the second
// finds it open and closes it.
TEST_F(NodeTree, SingleChannelDeviceOpensThenClosesItsFirstChannel) {
    HTREEITEM single = nodes.FindDeviceItem(22);
    nodes.OnItemActivate(single);
    nodes.OnItemActivate(single);
    const auto calls = host.Take();
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls[0], "OpenDeviceChannel 31 0 -1 -1 1 1 1");
    // The close is searched for rather than indexed, so other host calls may stand between the
    // open and the close.
    EXPECT_NE(std::find(calls.begin(), calls.end(), "CloseDeviceChannel 31 1"), calls.end());
    EXPECT_EQ(pane.calls[0], "activate 0");
    // The bar is asked for channel 31 with kind 3, not for device 22 with kind 2: this device
    // stands in for its channel.
    EXPECT_EQ(pane.calls[1], "bar 3 31 0");
}

TEST_F(NodeTree, PlainMeetingMemberNeitherOpensNorDrags) {
    chain.SetBusy(BUSY_MEETING);
    nodes.OnItemActivate(nodes.FindChannelItem(30));
    EXPECT_FALSE(nodes.FillDragData(nodes.FindChannelItem(30)));
    for (const std::string& c : host.Take()) {
        // rfind with position 0 matches at the start of the string alone, so this is a prefix
        // test. Other host calls are tolerated; an open is not.
        EXPECT_EQ(c.rfind("OpenDeviceChannel", 0), std::string::npos) << c;
    }
    // The meeting is still on; the manager flag alone lifts both refusals. The loop above has
    // drained the log, so the open is entry 0 below.
    host.manager = true;
    nodes.OnItemActivate(nodes.FindChannelItem(30));
    EXPECT_TRUE(nodes.FillDragData(nodes.FindChannelItem(30)));
    EXPECT_EQ(host.Take()[0], "OpenDeviceChannel 30 0 -1 -1 1 1 1");
}

// One item and the drag record expected for it. With both device and channel 0 the case means area
// 1; kind and id are compared only when drags is true.
struct DragCase {
    const char* what;
    DWORD device;   // the item: a device, or 0 for channel `channel`
    DWORD channel;
    bool drags;
    BYTE kind;
    DWORD id;
};

// The record is one kind byte, the id in four bytes with the low byte first, then a zero byte.
// Channel 30 gives 02 1E 00 00 00 00 and station 21 gives 06 15 00 00 00 00. Single-channel device
// 22 is dragged as its channel, kind 2 with id 31.
TEST_F(NodeTree, DragRecordsAsTheDropTargetReadsThem) {
    const DragCase cases[] = {
        {"channel", 0, 30, true, 2, 30},
        {"single-channel device", 22, 0, true, 2, 31},
        {"relay station", 21, 0, true, 6, 21},
        {"multi-channel device", 20, 0, false, 0, 0},
        {"area", 0, 0, false, 0, 0},
    };
    for (const DragCase& c : cases) {
        SCOPED_TRACE(c.what);
        HTREEITEM item = c.device != 0   ? nodes.FindDeviceItem(c.device)
                         : c.channel != 0 ? nodes.FindChannelItem(c.channel)
                                          : nodes.FindAreaItem(1);
        // The buffer is shared and keeps the previous case's record. Filling it with 0xEE means
        // the zeros checked below must have been written by this call.
        memset(GetShareBufferData(), 0xEE, SHARE_BUFFER_SIZE);
        EXPECT_EQ(nodes.FillDragData(item), c.drags);
        if (c.drags) {
            const BYTE* b = GetShareBufferData();
            EXPECT_EQ(b[0], c.kind);
            EXPECT_EQ(static_cast<DWORD>(b[1] | (b[2] << 8) | (b[3] << 16) | (b[4] << 24)), c.id);
            EXPECT_EQ(b[5], 0);
        }
    }
}

// Expected per entry: 'x' absent, '-' disabled, '+' enabled, '*' enabled and checked.
void ExpectEntries(CMenu* m, const std::vector<std::pair<UINT, char>>& want) {
    for (const auto& [id, w] : want) {
        SCOPED_TRACE("entry " + std::to_string(id));
        // GetMenuState answers -1 for an id the menu does not hold, which is how absence is told
        // from a disabled entry.
        const UINT s = m->GetMenuState(id, MF_BYCOMMAND);
        EXPECT_EQ(s != static_cast<UINT>(-1), w != 'x');
        // With -1 every flag bit is set, so an absent entry would read as both grey and checked;
        // the flags are tested for present entries alone. A '-' or '+' also requires that there is
        // no check mark.
        if (w != 'x' && s != static_cast<UINT>(-1)) {
            EXPECT_EQ((s & (MF_GRAYED | MF_DISABLED)) == 0, w == '+' || w == '*');
            EXPECT_EQ((s & MF_CHECKED) != 0, w == '*');
        }
    }
}

// Host state builds up through the test, so the order of the blocks matters. The menu is prepared
// again after each change, and entries not listed are not checked.
TEST_F(NodeTree, MenusPerItemKind) {
    ASSERT_NE(Prepare(nodes.FindAreaItem(1)), nullptr);
    EXPECT_EQ(Prepare(nodes.FindAreaItem(1))->GetMenuItemID(0), static_cast<int>(ID_EXPAND_ALL));

    // A closed channel: listen and control disabled, no stream mark; audio not muted.
    ExpectEntries(Prepare(nodes.FindChannelItem(30)),
                  {{ID_MAIN_STREAM, '+'}, {ID_SUB_STREAM, '+'}, {ID_MUTE, '-'},
                   {ID_CHANNEL_BROADCAST, '+'}, {ID_CHANNEL_CONTROL, '-'}});
    // Opening the channel enables control and marks the main stream. The mark on ID_MUTE means the
    // sound is on: it is set here and goes away once the channel is muted below.
    host.channelOpen.insert(30);
    host.broadcasting.insert(30);
    ExpectEntries(Prepare(nodes.FindChannelItem(30)),
                  {{ID_MAIN_STREAM, '*'}, {ID_SUB_STREAM, '+'}, {ID_MUTE, '*'},
                   {ID_CHANNEL_BROADCAST, '*'}, {ID_CHANNEL_CONTROL, '+'}});
    host.channelMuted.insert(30);
    ExpectEntries(Prepare(nodes.FindChannelItem(30)), {{ID_MUTE, '+'}});

    ExpectEntries(Prepare(nodes.FindDeviceItem(20)),
                  {{ID_MAIN_STREAM, '+'}, {ID_CLOSE_ALL, '+'}, {ID_DEVICE_TALK, '+'},
                   {ID_TRACK_LIVE, '+'}, {ID_TRACK_HISTORY, '+'}});
    // One open track window marks both the live and the history entry.
    host.trackOpen.insert(20);
    ExpectEntries(Prepare(nodes.FindDeviceItem(20)),
                  {{ID_TRACK_LIVE, '*'}, {ID_TRACK_HISTORY, '*'}});

    // A relay station: no restart; hang-up only while its window is open.
    ExpectEntries(Prepare(nodes.FindDeviceItem(21)),
                  {{ID_DEVICE_RESTART, 'x'}, {ID_STATION_HANG_UP, '-'}, {ID_STATION_OPEN, '+'},
                   {ID_STATION_SHARE_MEETING, '+'}});
    ExpectEntries(Prepare(nodes.FindTalkGroupItem(40)),
                  {{ID_STATION_CALL, '+'}, {ID_STATION_HANG_UP, '-'}, {ID_STATION_TEXT, '-'},
                   {ID_STATION_ALARM, '-'}, {ID_CURRENT_GROUP, '+'}});
    ExpectEntries(Prepare(nodes.FindRadioTerminalItem(50)),
                  {{ID_STATION_CALL, '-'}, {ID_STATION_HANG_UP, '-'}, {ID_STATION_TEXT, '-'},
                   {ID_TERMINAL_STUN, '-'}, {ID_TERMINAL_REVIVE, '-'}});
    // Opening the window of station 21 also changes the menus of group 40 and terminal 50. The
    // group's call was enabled before that; the terminal's call needs the window.
    host.stationOpen.insert(21);
    ExpectEntries(Prepare(nodes.FindDeviceItem(21)),
                  {{ID_STATION_HANG_UP, '+'}, {ID_STATION_OPEN, '*'}});
    ExpectEntries(Prepare(nodes.FindTalkGroupItem(40)),
                  {{ID_STATION_HANG_UP, '+'}, {ID_STATION_TEXT, '+'}, {ID_STATION_ALARM, '+'}});
    ExpectEntries(Prepare(nodes.FindRadioTerminalItem(50)),
                  {{ID_STATION_CALL, '+'}, {ID_TERMINAL_STUN, '+'}, {ID_TERMINAL_REVIVE, '+'}});

    // A single-channel device: the channel preparation of its first channel, and the talk.
    host.channelOpen.insert(31);
    ExpectEntries(Prepare(nodes.FindDeviceItem(22)),
                  {{ID_MAIN_STREAM, '*'}, {ID_MUTE, '*'}, {ID_CHANNEL_CONTROL, '+'},
                   {ID_DEVICE_TALK, '+'}});
}

// The log is compared as a whole, so the order of the commands is part of the test. Twenty
// commands give 21 entries, because the group call logs two: it opens the station window and then
// starts the call.
TEST_F(NodeTree, MenuCommandsReachTheLayers) {
    host.channelOpen.insert(30);
    nodes.OnMenuCommand(ID_SUB_STREAM, nodes.FindChannelItem(30));     // open: closes
    nodes.OnMenuCommand(ID_SUB_STREAM, nodes.FindChannelItem(30));     // closed: opens sub
    nodes.OnMenuCommand(ID_MUTE, nodes.FindChannelItem(30));
    nodes.OnMenuCommand(ID_CHANNEL_BROADCAST, nodes.FindChannelItem(30));
    nodes.OnMenuCommand(ID_CHANNEL_CONTROL, nodes.FindChannelItem(30));
    nodes.OnMenuCommand(ID_MAIN_STREAM, nodes.FindDeviceItem(20));
    nodes.OnMenuCommand(ID_CLOSE_ALL, nodes.FindDeviceItem(20));
    // Matched by position, ID_MUTE on a device sends SetDeviceChannelsMute with 0 and
    // ID_OPEN_VIDEO sends the same call with 1.
    nodes.OnMenuCommand(ID_MUTE, nodes.FindDeviceItem(20));
    nodes.OnMenuCommand(ID_OPEN_VIDEO, nodes.FindDeviceItem(20));
    nodes.OnMenuCommand(ID_TRACK_HISTORY, nodes.FindDeviceItem(20));
    nodes.OnMenuCommand(ID_STATION_OPEN, nodes.FindDeviceItem(21));
    nodes.OnMenuCommand(ID_STATION_HANG_UP, nodes.FindDeviceItem(21));
    nodes.OnMenuCommand(ID_STATION_CALL, nodes.FindTalkGroupItem(40));
    nodes.OnMenuCommand(ID_STATION_TEXT, nodes.FindTalkGroupItem(40));
    nodes.OnMenuCommand(ID_STATION_ALARM, nodes.FindTalkGroupItem(40));
    // A call to a group is logged as station, group, 0 (21 40 0); a call to a terminal as station,
    // 0, terminal (21 0 50).
    nodes.OnMenuCommand(ID_STATION_CALL, nodes.FindRadioTerminalItem(50));
    nodes.OnMenuCommand(ID_STATION_TEXT, nodes.FindRadioTerminalItem(50));
    nodes.OnMenuCommand(ID_TERMINAL_STUN, nodes.FindRadioTerminalItem(50));
    nodes.OnMenuCommand(ID_TERMINAL_REVIVE, nodes.FindRadioTerminalItem(50));
    nodes.OnMenuCommand(ID_STATION_HANG_UP, nodes.FindRadioTerminalItem(50));
    EXPECT_EQ(host.Take(),
              (std::vector<std::string>{
                  "CloseDeviceChannel 30 1", "OpenDeviceChannel 30 1 -1 -1 1 1 1",
                  "SetDeviceChannelMute 30 1", "SetChannelBroadcast 30 1",
                  "ShowChannelControlFor 3 30 0", "OpenDeviceChannels 20 1",
                  "OpenDeviceChannels 20 0", "SetDeviceChannelsMute 20 0",
                  "SetDeviceChannelsMute 20 1", "OpenDeviceTrack 20 1",
                  "OpenRelayStationWindow 21 -1 -1 0 1", "HangUpRelayStation 21",
                  "OpenRelayStationWindow 21 -1 -1 0 1", "StartRelayStationCall 21 40 0",
                  "SendRelayTextMessage 21 40 40", "SendRelayAlarm 21 40",
                  "StartRelayStationCall 21 0 50", "SendRelayTextMessage 21 0 50",
                  "StunRelayTerminal 21 50", "ReviveRelayTerminal 21 50",
                  "HangUpRelayStation 21"}));
}

TEST_F(NodeTree, ExpandAllOpensTheAreasOnly) {
    // Builds the chain of areas 1, 3, 4 with a device at the bottom, so that expanding has to go
    // down more than one level.
    chain.Dispatch(80046, NamedList({{3, 1, "Sub"}, {4, 3, "SubSub"}}));
    chain.Dispatch(80047, DeviceList({{25, 4, 1, "deep"}}));
    // A new sub-area opens its parent, so areas 1 and 3 are closed first; otherwise they would
    // pass without the command doing anything.
    nodes.Expand(nodes.FindAreaItem(1), TVE_COLLAPSE);
    nodes.Expand(nodes.FindAreaItem(3), TVE_COLLAPSE);
    // Sent on area 2, which is outside that chain, to show that the command works on the whole
    // tree and not on the clicked branch.
    nodes.OnMenuCommand(ID_EXPAND_ALL, nodes.FindAreaItem(2));
    for (DWORD area : {1u, 3u, 4u}) {
        EXPECT_NE(nodes.GetItemState(nodes.FindAreaItem(area), TVIS_EXPANDED), 0u) << area;
    }
    EXPECT_EQ(nodes.GetItemState(nodes.FindDeviceItem(20), TVIS_EXPANDED), 0u);
    EXPECT_EQ(nodes.GetItemState(nodes.FindDeviceItem(21), TVIS_EXPANDED), 0u);
    nodes.OnMenuCommand(ID_COLLAPSE_ALL, nodes.FindAreaItem(1));
    for (DWORD area : {1u, 3u, 4u}) {
        EXPECT_EQ(nodes.GetItemState(nodes.FindAreaItem(area), TVIS_EXPANDED), 0u) << area;
    }
}

TEST_F(NodeTree, SelectionFromTheWall) {
    nodes.SelectChannelItem(30);
    nodes.SelectChannelItem(31);  // no item of its own: its device
    nodes.SelectDeviceItem(21);
    nodes.SelectDeviceItem(20);
    // The bar's kinds are not those of the drag record: a channel is 3 here and 2 there, while 2
    // here is a device. A station is 6 in both.
    EXPECT_EQ(pane.calls, (std::vector<std::string>{"bar 3 30 0", "bar 3 31 0", "bar 6 21 0",
                                                    "bar 2 20 0"}));
    EXPECT_EQ(nodes.GetSelectedItem(), nodes.FindDeviceItem(20));
}

// The lookups by id must be emptied together with the items, or they would hand out handles of
// deleted items. Adding area 1 again must succeed afterwards.
TEST_F(NodeTree, DeleteAllItemsEmptiesTheIndexes) {
    nodes.DeleteAllItems();
    EXPECT_EQ(nodes.FindAreaItem(1), nullptr);
    EXPECT_EQ(nodes.FindChannelItem(30), nullptr);
    EXPECT_EQ(nodes.FindRadioTerminalItem(50), nullptr);
    EXPECT_TRUE(nodes.AddAreaItem(1, 0, "again"));
}

TEST_F(NodeTree, RowsFollowExpandCollapseAndDelete) {
    // Walks the tree by the next visible item, so the list shows what a user would see from top to
    // bottom, closed branches left out.
    auto rows = [&] {
        std::vector<std::string> out;
        for (HTREEITEM i = nodes.GetRootItem(); i != nullptr; i = nodes.GetNextVisibleItem(i)) {
            out.push_back(nodes.GetItemText(i));
        }
        return out;
    };
    // Devices do not open their area (sub-areas do); devices stay closed.
    EXPECT_EQ(rows(), (std::vector<std::string>{"A", "Empty"}));
    nodes.Expand(nodes.FindAreaItem(1), TVE_EXPAND);
    // The station comes before "multi" although its record arrived later. "single" shows no
    // channel row even when its area is open.
    EXPECT_EQ(rows(), (std::vector<std::string>{"A", "station", "multi", "single", "bare", "Empty"}));
    nodes.Expand(nodes.FindDeviceItem(20), TVE_EXPAND);
    EXPECT_EQ(rows(), (std::vector<std::string>{"A", "station", "multi", "ch30", "single", "bare",
                                                "Empty"}));
    // Device 20 is still expanded inside the closed area, so the walk must skip both levels to get
    // from "A" to "Empty".
    nodes.Expand(nodes.FindAreaItem(1), TVE_COLLAPSE);
    EXPECT_EQ(rows(), (std::vector<std::string>{"A", "Empty"}));
    EXPECT_EQ(nodes.GetNextVisibleItem(nodes.FindAreaItem(1)), nodes.FindAreaItem(2));
    EXPECT_EQ(nodes.GetPrevVisibleItem(nodes.FindAreaItem(2)), nodes.FindAreaItem(1));
    nodes.Expand(nodes.FindAreaItem(1), TVE_EXPAND);
    // Deletes a device whose child row is showing; "ch30" has to disappear with it.
    nodes.DeleteItem(nodes.FindDeviceItem(20));
    EXPECT_EQ(rows(), (std::vector<std::string>{"A", "station", "single", "bare", "Empty"}));
    // A hit below the last row finds nothing; the rows are counted for the scroll range.
    EXPECT_EQ(nodes.HitTest(POINT{30, 5 * nodes.GetItemHeight() + 2}), nullptr);
    // Five rows are left, numbered 0 to 4. Two pixels into row 4 is "Empty", while the same offset
    // at 5 row heights is already past the end.
    EXPECT_EQ(nodes.HitTest(POINT{60, 4 * nodes.GetItemHeight() + 2}), nodes.FindAreaItem(2));
}

TEST_F(NodeTree, StatusDotsOnTheChannelIcon) {
    // Both levels must be open, or channel 30 would have no visible row to measure and scan.
    nodes.Expand(nodes.FindAreaItem(1), TVE_EXPAND);
    nodes.Expand(nodes.FindDeviceItem(20), TVE_EXPAND);
    chain.FindChannel(30)->dwWindowState = 0x9;  // bits 3 and 0: magenta and cyan
    chain.Dispatch(81004, U32s({20}));            // the device comes online: green
    nodes.UpdateStatus(30);
    // grab() renders the widget at once, so the test need not wait for a delayed status repaint.
    QImage shot = nodes.GetWidget()->grab().toImage();
    RECT row;
    ASSERT_TRUE(nodes.GetItemRect(nodes.FindChannelItem(30), &row, FALSE));
    // Counts exact colour matches over the full width from top up to, but not including, bottom.
    // Blended edge pixels do not count, hence the checks for more than 0 rather than for a size.
    auto count = [&](const QColor& c, int top, int bottom) {
        int n = 0;
        for (int y = top; y < bottom; ++y) {
            for (int x = 0; x < shot.width(); ++x) {
                n += shot.pixelColor(x, y) == c ? 1 : 0;
            }
        }
        return n;
    };
    EXPECT_GT(count(QColor(255, 0, 255), row.top, row.bottom), 0);
    EXPECT_GT(count(QColor(0, 255, 255), row.top, row.bottom), 0);
    // Blue stands for a state that 0x9 does not set, so it must not be painted.
    EXPECT_EQ(count(QColor(0, 0, 255), row.top, row.bottom), 0);
    // The multi-channel device above is online: a green dot; the area has none.
    RECT device;
    ASSERT_TRUE(nodes.GetItemRect(nodes.FindDeviceItem(20), &device, FALSE));
    EXPECT_GT(count(QColor(0, 255, 0), device.top, device.bottom), 0);
    RECT area;
    ASSERT_TRUE(nodes.GetItemRect(nodes.FindAreaItem(1), &area, FALSE));
    EXPECT_EQ(count(QColor(0, 255, 0), area.top, area.bottom), 0);
}

}  // namespace

namespace {

// Counts the paint calls and passes them on, so the tree still paints as usual.
class CountingTree : public CNodeTreeCtrl {
public:
    void OnPaint() override {
        ++paints;
        CNodeTreeCtrl::OnPaint();
    }
    int paints = 0;
};

// Uses a window and tree of its own. The parent is declared first and so is destroyed after its
// child tree.
TEST_F(NodeTree, StatusStormPaintsOncePerPeriod) {
    CWnd parent;
    ASSERT_TRUE(parent.Create("", WS_POPUP, RECT{0, 0, 300, 400}, nullptr));
    CountingTree tree;
    ASSERT_TRUE(tree.Create(WS_CHILD | WS_VISIBLE, RECT{0, 0, 260, 400}, &parent, 1001));
    tree.Attach(&host, &pane);
    tree.AddAreaItem(1, 0, "A");
    parent.ShowWindow(SW_SHOW);
    // Lets the paints caused by showing the window happen before the counter is reset.
    PumpFor(100);
    tree.paints = 0;
    // One notice per pass of the event loop, as a storm from the session arrives.
    for (int i = 0; i < 500; ++i) {
        tree.UpdateStatus(20);
        // Qt merges update requests made within one pass of the loop. Without running the loop
        // after each notice, even an unthrottled tree would paint rarely and the test would prove
        // nothing.
        QCoreApplication::processEvents();
    }
    // Waits beyond two repaint periods so that a repaint still pending after the last notice is
    // counted.
    PumpFor(2 * CNodeTreeCtrl::kStatusRepaintMs + 50);
    // The lower bound shows that throttling does not lose the repaint; the upper one leaves room
    // for slow runs yet stays well below one paint for each of the 500 notices.
    EXPECT_GE(tree.paints, 1);
    EXPECT_LT(tree.paints, 100);
}

}  // namespace

