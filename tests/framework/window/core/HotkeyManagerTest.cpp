/*
 * Drives CHotkeyManager with fake panes and a recording sink that all write to one EventLog, so a
 * single string comparison checks which calls came, in what order and with what arguments. The log
 * reads act:slot/direction, deact:slot and key:slot/code. The first table sends key sequences to
 * panes in given slots, the second presses shortcut keys against the sink's remembered states, and
 * further tests cover the slot table: where a pane lands, what replaces it, and how pane and
 * manager let go of each other. The log is declared first, so that it outlives whatever points to
 * it.
 */
#include "framework/window/core/HotkeyManager.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "framework/window/core/HotkeyTestDoubles.h"
#include "platform/MessageOnlyWindow.h"

namespace {

struct PaneSpec {
    int slot;
    bool canActivate;
    int itemCount;
};

struct KeyCase {
    const char* name;
    bool loggedIn;
    bool textInput;
    std::vector<PaneSpec> panes;
    std::vector<UINT> keys;
    const char* expectedLog;
    int expectedCurrent;
};

class KeySequenceTest : public ::testing::TestWithParam<KeyCase> {};

TEST_P(KeySequenceTest, DispatchesAsExpected) {
    const KeyCase& c = GetParam();
    EventLog log;
    RecordingSink sink(&log);
    sink.loggedIn = c.loggedIn;
    CHotkeyManager manager;
    manager.SetSink(&sink);
    // The manager is given bare pointers, so each pane lives in its own allocation and stays put
    // when the vector grows. Declared after the manager, the panes are destroyed first and can
    // still unregister from it.
    std::vector<std::unique_ptr<FakePane>> panes;
    for (const PaneSpec& p : c.panes) {
        panes.push_back(std::make_unique<FakePane>(&log, p.canActivate));
        panes.back()->SetItemCount(p.itemCount);
        ASSERT_TRUE(manager.RegisterWindow(p.slot, panes.back().get()));
    }
    manager.SetTextInput(c.textInput);
    for (UINT key : c.keys) {
        EXPECT_EQ(manager.OnHotKey(key, 0), 0);
    }
    EXPECT_EQ(log.Text(), c.expectedLog);
    EXPECT_EQ(manager.GetCurrentSlot(), c.expectedCurrent);
    for (const auto& p : panes) {
        // Exactly the current pane may be active; with no current pane the right side is false for
        // each one.
        EXPECT_EQ(p->IsActive(), manager.GetCurrentWindow() == p.get());
    }
}

// Direction 0 is a forward move and 1 a backward one. In the second case the shortcuts F5, Q, A
// and F8 do nothing before login; Home activates slot 2; Down goes to that pane, which has no
// items to walk, so slot 4 becomes current and then gets Escape, 27. The pane sees the key before
// it is deactivated, hence key:2/40 ahead of deact:2. With two items the first Right stays inside
// the pane and the second hands over.
const KeyCase kKeyCases[] = {
    {"TextInputBlocksShortcutsAndArrows", true, true, {{2, true, 0}, {4, true, 0}},
     {HK_F5, HK_DOWN, HK_RETURN, HK_HOME, 'Q'}, "", -1},
    {"BeforeLoginOnlyNavigationActs", false, false, {{2, true, 0}, {4, true, 0}},
     {HK_F5, 'Q', 'A', HK_F8, HK_HOME, HK_DOWN, HK_ESCAPE},
     "act:2/0 key:2/40 deact:2 act:4/0 key:4/27", 4},
    {"LoggedInShortcutAndNavigationBoth", true, false, {{2, true, 0}},
     {HK_F6, HK_RETURN, 'Z', 114}, "ToggleBroadcastDialog act:2/0 key:2/13", 2},
    {"EnterWithoutCurrentActivatesFirstPane", false, false, {{3, true, 0}, {5, true, 0}},
     {HK_RETURN}, "act:3/0 key:3/13", 3},
    {"HomeWithoutCurrentSkipsPaneThatRefuses", false, false, {{1, false, 0}, {7, true, 0}},
     {HK_HOME}, "act:7/0", 7},
    {"HomeWalksAndWrapsForward", false, false, {{0, true, 0}, {30, true, 0}},
     {HK_HOME, HK_HOME, HK_HOME}, "act:0/0 deact:0 act:30/0 deact:30 act:0/0", 0},
    {"HomeWithOnlyPaneCurrentChangesNothing", false, false, {{9, true, 0}},
     {HK_HOME, HK_HOME}, "act:9/0", 9},
    {"UpFromFirstPaneWrapsBackwards", false, false, {{2, true, 0}, {4, true, 0}, {6, true, 0}},
     {HK_HOME, HK_UP}, "act:2/0 key:2/38 deact:2 act:6/1", 6},
    {"RightWalksItemsThenHandsOver", false, false, {{2, true, 2}, {4, true, 0}},
     {HK_HOME, HK_RIGHT, HK_RIGHT}, "act:2/0 key:2/39 key:2/39 deact:2 act:4/0", 4},
    {"LeftBelowFirstItemHandsBack", false, false, {{2, true, 3}, {4, true, 0}},
     {HK_HOME, HK_LEFT}, "act:2/0 key:2/37 deact:2 act:4/1", 4},
    {"NoPaneCanActivate", true, false, {{2, false, 0}}, {HK_RETURN, HK_HOME}, "", -1},
    {"NoPanesAtAll", false, false, {}, {HK_RETURN, HK_DOWN, HK_HOME}, "", -1},
};

// The case name becomes part of the test name, so it must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Hotkey, KeySequenceTest, ::testing::ValuesIn(kKeyCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct ShortcutCase {
    const char* name;
    std::vector<UINT> keys;
    const char* expectedLog;
};

class ShortcutTest : public ::testing::TestWithParam<ShortcutCase> {};

// The sink starts logged in and no pane is registered, so the log holds sink calls alone.
TEST_P(ShortcutTest, RunsItsActionAndTogglesByState) {
    EventLog log;
    RecordingSink sink(&log);
    CHotkeyManager manager;
    manager.SetSink(&sink);
    for (UINT key : GetParam().keys) {
        manager.OnHotKey(key, 0);
    }
    EXPECT_EQ(log.Text(), GetParam().expectedLog);
}

const ShortcutCase kShortcutCases[] = {
    {"VoteKeys", {'A', 'B', 'D', 'E', 'C'},
     "OnVoteHotkey(A) OnVoteHotkey(B) OnVoteHotkey(D) OnVoteHotkey(E)"},
    {"MeetingTreeKeys", {'H', 'O', 'U', 'G'},
     "OnMeetingTreeHotkey(H) OnMeetingTreeHotkey(O) OnMeetingTreeHotkey(U)"},
    {"SingleActions", {'F', 'L', 'M', 'Q', 'R', HK_F6},
     "ToggleMeetingFullScreen ToggleChannelControlDialog ToggleMoveToDialog OnMainCancel "
     "OnRegisterHotkey ToggleBroadcastDialog"},
    {"VideoTitlesInvertTheSetting", {'I', 'I'},
     "WriteShowVideoTitle(1) ShowVideoTitles(1) WriteShowVideoTitle(0) ShowVideoTitles(0)"},
    {"MainTreeInvertsTheSetting", {HK_F2, HK_F2},
     "WriteShowMainTree(0) SetShowMainTree(0) WriteShowMainTree(1) SetShowMainTree(1)"},
    {"PtzBar", {'P', 'P'}, "ShowPTZBar(1) ShowPTZBar(0)"},
    {"LayoutSettingsByLetterAndF11", {'S', HK_F11},
     "ShowLayoutSettingDialog CloseLayoutSettingDialog"},
    {"SettingWindowByLetterAndF1", {HK_F1, 'T'}, "ShowSettingDialog CloseSettingDialog"},
    {"MainWindowHideThenShow", {HK_F4, HK_F4}, "ShowMainWindow(0) ShowMainWindow(1)"},
    {"FullScreen", {HK_F5, HK_F5}, "EnterFullScreen(1) LeaveFullScreen(1)"},
    {"MeetingList", {HK_F7, HK_F7}, "ShowMeetingListDialog CloseMeetingListDialog"},
    {"MeetingManagerOpensThenCloses", {HK_F8, HK_F8},
     "ShowMeetingManagerDialog CloseMeetingManagerDialog"},
    {"VideoManager", {HK_F9, HK_F9}, "ShowVideoManagerDialog CloseVideoManagerDialog"},
    {"AudioManager", {HK_F10, HK_F10}, "ShowAudioManagerDialog CloseAudioManagerDialog"},
    {"KeysWithoutAction", {'C', 'G', 'J', 'K', 'N', 'V', 'W', 'X', 'Y', 'Z', '1', 114, 123, 200},
     ""},
};

INSTANTIATE_TEST_SUITE_P(Hotkey, ShortcutTest, ::testing::ValuesIn(kShortcutCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(HotkeyShortcut, NoSinkRunsNoShortcutButStillNavigates) {
    EventLog log;
    CHotkeyManager manager;
    FakePane pane(&log);
    ASSERT_TRUE(manager.RegisterWindow(2, &pane));
    manager.OnHotKey(HK_F5, 0);
    manager.OnHotKey(HK_HOME, 0);
    EXPECT_EQ(log.Text(), "act:2/0");
}

// --- slot registry ---------------------------------------------------------------------

TEST(HotkeySlots, AnySlotRefusesRegisteredPaneAndFullTable) {
    EventLog log;
    CHotkeyManager manager;
    FakePane first(&log);
    ASSERT_TRUE(manager.RegisterWindow(HOTKEY_SLOT_ANY, &first));
    EXPECT_EQ(manager.FindSlot(&first), 26);
    EXPECT_FALSE(manager.RegisterWindow(HOTKEY_SLOT_ANY, &first));
    // Other negative slots mean the same, refusal included.
    EXPECT_FALSE(manager.RegisterWindow(-7, &first));
    EXPECT_EQ(manager.GetSlotWindow(27), nullptr);

    std::vector<std::unique_ptr<FakePane>> more;
    // The automatic range is 26 to 63, 38 slots: one is held by first, and this loop fills the
    // other 37.
    for (int slot = 27; slot < 64; ++slot) {
        more.push_back(std::make_unique<FakePane>(&log));
        ASSERT_TRUE(manager.RegisterWindow(-1, more.back().get())) << slot;
        EXPECT_EQ(manager.FindSlot(more.back().get()), slot);
    }
    FakePane late(&log);
    EXPECT_FALSE(manager.RegisterWindow(HOTKEY_SLOT_ANY, &late));
    // A slot past the table searches the same full range, so it fails too.
    EXPECT_FALSE(manager.RegisterWindow(64, &late));
    EXPECT_FALSE(late.IsRegistered());
    // Fixed slots below 26 still take panes.
    EXPECT_TRUE(manager.RegisterWindow(HOTKEY_SLOT_MESSAGE_BOX, &late));
}

TEST(HotkeySlots, NegativeSlotsTakeFirstFreeFromTwentySix) {
    EventLog log;
    CHotkeyManager manager;
    FakePane a(&log), b(&log), c(&log);
    ASSERT_TRUE(manager.RegisterWindow(HOTKEY_SLOT_PASSWORD, &a));
    // The password slot is 26, so the search that starts there finds 27 next.
    ASSERT_TRUE(manager.RegisterWindow(-2, &b));
    EXPECT_EQ(manager.FindSlot(&b), 27);
    ASSERT_TRUE(manager.RegisterWindow(INT32_MIN, &c));
    EXPECT_EQ(manager.FindSlot(&c), 28);
}

TEST(HotkeySlots, SlotPastTableTakesFreeSlotWithoutRefusal) {
    EventLog log;
    CHotkeyManager manager;
    FakePane a(&log);
    ASSERT_TRUE(manager.RegisterWindow(64, &a));
    // Unlike a negative slot, one past the table puts a pane that is already registered into a
    // further free slot, so a holds both 26 and 27.
    ASSERT_TRUE(manager.RegisterWindow(1000, &a));
    EXPECT_EQ(manager.GetSlotWindow(26), &a);
    EXPECT_EQ(manager.GetSlotWindow(27), &a);
    EXPECT_EQ(manager.GetSlotWindow(64), nullptr);
    EXPECT_EQ(manager.GetSlotWindow(-1), nullptr);
    EXPECT_FALSE(manager.RegisterWindow(3, nullptr));
    EXPECT_FALSE(manager.RegisterWindow(-1, nullptr));
}

TEST(HotkeySlots, FixedSlotReplacesAndCurrentReplacedPaneLosesActive) {
    EventLog log;
    CHotkeyManager manager;
    FakePane a(&log), b(&log);
    ASSERT_TRUE(manager.RegisterWindow(12, &a));
    manager.ActivateSlot(12, 0);
    ASSERT_TRUE(a.IsActive());
    ASSERT_TRUE(manager.RegisterWindow(12, &b));
    EXPECT_EQ(manager.GetSlotWindow(12), &b);
    EXPECT_FALSE(a.IsActive());
    EXPECT_FALSE(a.IsRegistered());
    EXPECT_EQ(manager.GetCurrentSlot(), -1);
    EXPECT_EQ(b.GetManager(), &manager);
}

TEST(HotkeySlots, UnregisterEmptiesEverySlotAndClearsCurrent) {
    EventLog log;
    CHotkeyManager manager;
    FakePane a(&log), other(&log);
    ASSERT_TRUE(manager.RegisterWindow(5, &a));
    ASSERT_TRUE(manager.RegisterWindow(40, &a));
    ASSERT_TRUE(manager.RegisterWindow(8, &other));
    manager.ActivateSlot(40, 0);
    // One pane may hold several fixed slots; unregistering it by pointer clears 5 and 40, though
    // only 40 was current.
    manager.UnregisterWindow(&a);
    EXPECT_EQ(manager.GetSlotWindow(5), nullptr);
    EXPECT_EQ(manager.GetSlotWindow(40), nullptr);
    EXPECT_EQ(manager.GetCurrentSlot(), -1);
    EXPECT_EQ(manager.GetCurrentWindow(), nullptr);
    EXPECT_FALSE(a.IsRegistered());
    EXPECT_FALSE(a.IsActive());
    // An unregistered pane ignores keys; the remaining pane is still reachable.
    a.OnHotkey(5, HK_DOWN);
    manager.OnHotKey(HK_RETURN, 0);
    EXPECT_EQ(manager.GetCurrentWindow(), &other);
}

TEST(HotkeySlots, UnregisterSlotKeepsLoginSlotAndBounds) {
    EventLog log;
    CHotkeyManager manager;
    FakePane login(&log), bar(&log);
    ASSERT_TRUE(manager.RegisterWindow(HOTKEY_SLOT_LOGIN, &login));
    ASSERT_TRUE(manager.RegisterWindow(HOTKEY_SLOT_COMMAND_BAR, &bar));
    manager.ActivateSlot(HOTKEY_SLOT_COMMAND_BAR, 0);
    // The login slot, 0, is exempt from UnregisterSlot, and -1 and 64 lie outside the table, so
    // these three calls change nothing. RemoveAll does empty slot 0.
    manager.UnregisterSlot(HOTKEY_SLOT_LOGIN);
    manager.UnregisterSlot(-1);
    manager.UnregisterSlot(64);
    EXPECT_EQ(manager.GetSlotWindow(0), &login);
    manager.UnregisterSlot(HOTKEY_SLOT_COMMAND_BAR);
    EXPECT_EQ(manager.GetSlotWindow(10), nullptr);
    EXPECT_EQ(manager.GetCurrentSlot(), -1);
    EXPECT_FALSE(bar.IsRegistered());
    manager.RemoveAll();
    EXPECT_EQ(manager.GetSlotWindow(0), nullptr);
    EXPECT_FALSE(login.IsRegistered());
}

TEST(HotkeySlots, DestroyedPaneLeavesNoDanglingSlot) {
    EventLog log;
    CHotkeyManager manager;
    FakePane keep(&log);
    ASSERT_TRUE(manager.RegisterWindow(30, &keep));
    {
        auto dying = std::make_unique<FakePane>(&log);
        ASSERT_TRUE(manager.RegisterWindow(HOTKEY_SLOT_VOTE, dying.get()));
        // The pane already has a slot, so the automatic one is refused and just the vote slot
        // refers to it when the block ends. Its destructor has to unregister it there.
        ASSERT_TRUE(manager.RegisterWindow(HOTKEY_SLOT_ANY, dying.get()) == false);
        manager.ActivateSlot(HOTKEY_SLOT_VOTE, 0);
    }
    EXPECT_EQ(manager.GetSlotWindow(HOTKEY_SLOT_VOTE), nullptr);
    EXPECT_EQ(manager.GetCurrentSlot(), -1);
    log.Clear();
    // The walk must not reach the freed pane (the sanitizer build would see it).
    manager.OnHotKey(HK_HOME, 0);
    // Down finds no second pane, so the walk ends where it began and 30 gets no deact entry.
    manager.OnHotKey(HK_DOWN, 0);
    EXPECT_EQ(log.Text(), "act:30/0 key:30/40");
}

TEST(HotkeySlots, PaneOutlivingManagerIsDetached) {
    EventLog log;
    FakePane pane(&log);
    {
        CHotkeyManager manager;
        ASSERT_TRUE(manager.RegisterWindow(2, &pane));
        manager.ActivateSlot(2, 0);
    }
    EXPECT_FALSE(pane.IsRegistered());
    EXPECT_FALSE(pane.IsActive());
    // The manager's destructor has cleared the link, so Activate has no manager to call and must
    // do nothing.
    pane.Activate();
}

TEST(HotkeySlots, ActivateWindowSkipsMainWindowSlots) {
    EventLog log;
    CHotkeyManager manager;
    FakePane titleAndMore(&log), barOnly(&log);
    ASSERT_TRUE(manager.RegisterWindow(HOTKEY_SLOT_TITLE_BUTTONS, &titleAndMore));
    ASSERT_TRUE(manager.RegisterWindow(HOTKEY_SLOT_MOVE_TO, &titleAndMore));
    ASSERT_TRUE(manager.RegisterWindow(HOTKEY_SLOT_COMMAND_BAR, &barOnly));
    barOnly.Activate();
    EXPECT_EQ(manager.GetCurrentSlot(), -1);
    // Activate looks for a slot of the pane but passes over 1 and 10, the title buttons and the
    // command bar. That is why barOnly does not become current and titleAndMore does so through
    // 12.
    titleAndMore.Activate();
    EXPECT_EQ(manager.GetCurrentSlot(), HOTKEY_SLOT_MOVE_TO);
    // By slot the main window's panes do become current, without asking CanActivate.
    FakePane refusing(&log, false);
    // The new pane takes slot 1 from titleAndMore, which keeps 12 and stays current until slot 1
    // is activated; hence deact:12 before act:1/7.
    ASSERT_TRUE(manager.RegisterWindow(HOTKEY_SLOT_TITLE_BUTTONS, &refusing));
    manager.ActivateSlot(HOTKEY_SLOT_TITLE_BUTTONS, 7);
    EXPECT_EQ(manager.GetCurrentSlot(), HOTKEY_SLOT_TITLE_BUTTONS);
    EXPECT_EQ(log.Text(), "act:12/0 deact:12 act:1/7");
    // 99 lies past the table and 50 is empty; neither may disturb the current slot.
    manager.ActivateSlot(99, 0);
    manager.ActivateSlot(50, 0);
    EXPECT_EQ(manager.GetCurrentSlot(), HOTKEY_SLOT_TITLE_BUTTONS);
}

TEST(HotkeySlots, MainWindowHandleMustBeAWindow) {
    CHotkeyManager manager;
    MessageOnlyWindow window([](UINT, WPARAM, LPARAM) -> LRESULT { return 0; });
    EXPECT_FALSE(manager.SetMainWnd(0));
    // A nonzero value that names no window; a refused handle must leave the stored one at 0.
    EXPECT_FALSE(manager.SetMainWnd(0x7FFFFFF0u));
    EXPECT_EQ(manager.GetMainWnd(), 0u);
    EXPECT_TRUE(manager.SetMainWnd(window.GetSafeHwnd()));
    EXPECT_EQ(manager.GetMainWnd(), window.GetSafeHwnd());
}

}  // namespace
