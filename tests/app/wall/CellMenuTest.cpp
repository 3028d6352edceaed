// The cell's right-click menu: the rules over a plain state (which entries show, enabled,
// checked and how they read), and every command run through the menu of a live cell.

#include <gtest/gtest.h>

#include <functional>

#include "app/NuvroMessages.h"
#include "app/wall/VideoWallMenu.h"
#include "app/wall/VideoWallTypes.h"
#include "app/wall/WallTestHost.h"
#include "platform/CodePage.h"
#include "platform/window/CMenu.h"
#include "support/QtTestEnvironment.h"
#include "ui/dialogs/CDialogVideoInfo.h"

namespace {

// Checks the cell menu in two layers. The rule tests fill a CellMenuState, pass it to
// BuildCellMenu and compare the resulting entries, without a window. The command tests open
// content in a cell of a WallFixture screen, preset the answer the menu will give, and send the
// cell a context-menu message; the effect is then read from the cell, its RecordingChannel, the
// host's recorded calls or the fixture's list of posted messages. Those records carry over from
// one choice to the next, so a test that counts them clears them before choosing.
const tag_VTDU_INFO kRelay{};

// ---- the rules --------------------------------------------------------------------------

// 'e' enabled, 'd' disabled, 'c' checked (enabled), 'x' checked and disabled, '-' absent.
struct Expect {
    UINT id;
    char state;
};

// One row of the rule table: `set` changes a default state, and `expects` names just the entries
// the row is about. Entries left out of it are not checked.
struct MenuCase {
    const char* name;
    std::function<void(CellMenuState&)> set;
    int subMenu;  // -1: no menu
    std::vector<Expect> expects;
};
// GoogleTest finds this overload by the argument's type and prints the case name in place of the
// struct's raw bytes.
void PrintTo(const MenuCase& c, std::ostream* os) { *os << c.name; }

// Folds presence, check mark and enabled flag into one letter, so a mismatch prints as, say, 'd'
// against 'e'. Absence is tested first because the other two need an item.
char StateOf(const CellMenuModel& m, UINT id) {
    const CellMenuItem* item = m.Find(id);
    if (!item) return '-';
    if (item->checked) return item->enabled ? 'c' : 'x';
    return item->enabled ? 'e' : 'd';
}

class MenuRuleTest : public ::testing::TestWithParam<MenuCase> {};

TEST_P(MenuRuleTest, EntriesFollowTheState) {
    const MenuCase& c = GetParam();
    CellMenuState s;
    s.oneScreenText = "one screen";
    // Runs after the defaults are in place, so a case may override them.
    c.set(s);
    const CellMenuModel m = BuildCellMenu(s);
    // Stops here when the menu shows against expectation or fails to, since the entry checks below
    // would then only add noise. A menu that is not shown must also carry sub-menu -1.
    ASSERT_EQ(m.show, c.subMenu >= 0);
    EXPECT_EQ(m.subMenu, c.subMenu);
    for (const Expect& e : c.expects) {
        EXPECT_EQ(StateOf(m, e.id), e.state) << "entry " << e.id;
    }
}

// Makes a setter for a cell with content of the given kind and an open channel. It serves as a
// whole case, as in Remote(7), or is applied first inside a longer setter, as in Remote(3)(s). The
// own camera case uses it too, with kind 2.
auto Remote(int kind) {
    return [kind](CellMenuState& s) {
        s.kind = kind;
        s.hasChannel = true;
    };
}

// Sub-menu 0 belongs to an empty cell, 1 to the own camera, 2 to remote content and 3 to a
// station. In a meeting, role 5 is the attendee, 4 the host and 3 the controller. The delay rows
// show how a value between entries is placed: 150 lies between 100 and 200 and checks 200, while
// 2000 lies past the top entry and checks 1000.
const MenuCase kMenuCases[] = {
    {"EmptyCellOutsideAMeeting", [](CellMenuState&) {}, 0,
     {{IDM_CELL_LAYOUT_SETTING, 'e'}, {IDM_CELL_ONE_SCREEN, 'e'}, {IDM_CELL_OWN_DISPLAY, 'd'}, {IDM_CELL_MUTE, '-'}}},
    {"EmptyCellOfAnAttendeeHasNoMenu", [](CellMenuState& s) { s.inMeeting = true; s.ownRole = 5; }, -1, {}},
    {"EmptyCellOfAHost", [](CellMenuState& s) { s.inMeeting = true; s.ownRole = 4; }, 0, {{IDM_CELL_LAYOUT_SETTING, 'e'}}},
    {"RemoteControlHasNoMenu", [](CellMenuState& s) { Remote(3)(s); s.remoteControl = true; }, -1, {}},
    {"WhiteboardHasNoMenu", [](CellMenuState& s) { s.kind = VWK_WHITEBOARD; }, -1, {}},
    {"DelayTenChecksTenMs", [](CellMenuState& s) { Remote(1)(s); s.receiveDelay = 10; }, 2,
     {{IDM_CELL_DELAY_10, 'c'}, {IDM_CELL_DELAY_200, 'e'}, {IDM_CELL_DELAY_1000, 'e'}}},
    {"Delay150ChecksTwoHundred", [](CellMenuState& s) { Remote(1)(s); s.receiveDelay = 150; }, 2,
     {{IDM_CELL_DELAY_10, 'e'}, {IDM_CELL_DELAY_200, 'c'}}},
    {"Delay2000ChecksOneSecond", [](CellMenuState& s) { Remote(1)(s); s.receiveDelay = 2000; }, 2,
     {{IDM_CELL_DELAY_1000, 'c'}, {IDM_CELL_DELAY_500, 'e'}}},
    {"ChecksFollowTheCellAndDialogs",
     [](CellMenuState& s) {
         Remote(1)(s);
         s.muted = s.maximized = s.ptzOpen = s.channelControlOpen = s.moveToOpen = s.receiveVideo = true;
         // The title is shown by default, so this flag is turned off to see its entry lose the
         // check mark while the neighbouring ones gain theirs.
         s.titleShown = false;
     },
     2,
     {{IDM_CELL_MUTE, 'c'}, {IDM_CELL_MAXIMIZE, 'c'}, {IDM_CELL_TITLE, 'e'}, {IDM_CELL_PTZ, 'c'},
      {IDM_CELL_CHANNEL_CONTROL, 'c'}, {IDM_CELL_MOVE_TO, 'c'}, {IDM_CELL_RECEIVE_VIDEO, 'c'},
      {IDM_CELL_STREAM_LOG, 'e'}}},
    {"DeviceOutsideAMeeting", Remote(1), 2,
     {{IDM_CELL_SPEAK, 'd'}, {IDM_CELL_VIDEO_SETTING, 'd'}, {IDM_CELL_AUDIO_SETTING, 'd'}, {IDM_CELL_CLOSE, 'e'}}},
    {"OwnCameraOutsideAMeetingKeepsItsSettings", Remote(2), 1,
     {{IDM_CELL_VIDEO_SETTING, 'e'}, {IDM_CELL_AUDIO_SETTING, 'e'}, {IDM_CELL_VIDEO_FLIP, 'e'}, {IDM_CELL_SPEAK, '-'}}},
    {"AttendeeWithoutPtzRight",
     [](CellMenuState& s) { Remote(3)(s); s.inMeeting = true; s.ownRole = 5; }, 2,
     {{IDM_CELL_MOVE_TO, 'd'}, {IDM_CELL_MUTE, 'd'}, {IDM_CELL_MAXIMIZE, 'd'}, {IDM_CELL_CLOSE, 'd'},
      {IDM_CELL_SPEAK, 'd'}, {IDM_CELL_VIDEO_SETTING, 'd'}, {IDM_CELL_PTZ, 'd'}, {IDM_CELL_TITLE, 'c'}}},
    {"AttendeeWithPtzRight",
     [](CellMenuState& s) { Remote(3)(s); s.inMeeting = true; s.ownRole = 5; s.ownPermissions = 1; }, 2,
     {{IDM_CELL_PTZ, 'e'}, {IDM_CELL_CLOSE, 'd'}}},
    {"ControllerOnAMemberWithoutRecordHasNoMenu",
     [](CellMenuState& s) { Remote(3)(s); s.inMeeting = true; s.ownRole = 3; }, -1, {}},
    {"ControllerOnASpeakingMember",
     [](CellMenuState& s) {
         Remote(3)(s);
         s.inMeeting = true;
         s.ownRole = 3;
         // The record makes the menu appear: the case above has the same kind and role without it
         // and gets no menu. The audio flag puts the check mark on the speak entry.
         s.memberRecord = s.memberAudioOn = true;
     },
     2, {{IDM_CELL_SPEAK, 'c'}, {IDM_CELL_VIDEO_SETTING, 'e'}, {IDM_CELL_AUDIO_SETTING, 'e'}, {IDM_CELL_CLOSE, 'e'}}},
    {"ControllerOnAMeetingChannel",
     [](CellMenuState& s) {
         Remote(5)(s);
         s.inMeeting = true;
         s.ownRole = 3;
         // A meeting channel has its own record flag; memberRecord is left unset here and the menu
         // still shows. The open manager on the next line is what checks the video setting entry.
         s.avChannelRecord = true;
         s.meetingChannelManagerOpen = true;
     },
     2, {{IDM_CELL_SPEAK, '-'}, {IDM_CELL_AUDIO_SETTING, '-'}, {IDM_CELL_PTZ, '-'}, {IDM_CELL_VIDEO_SETTING, 'c'}}},
    {"ControllerOnAGateway",
     [](CellMenuState& s) { Remote(6)(s); s.inMeeting = true; s.ownRole = 4; }, 2,
     {{IDM_CELL_SPEAK, '-'}, {IDM_CELL_AUDIO_SETTING, '-'}, {IDM_CELL_VIDEO_SETTING, '-'}, {IDM_CELL_PTZ, '-'}}},
    {"PeerScreenOffersRemoteControl", [](CellMenuState& s) { Remote(3)(s); s.secondId = 7; }, 2, {{IDM_CELL_PTZ, 'e'}}},
    {"OwnDisplayOnScreenZeroIsDisabled", [](CellMenuState& s) { s.displays = 2; }, 0, {{IDM_CELL_OWN_DISPLAY, 'd'}}},
    {"OwnDisplayOnAnEmptySecondScreen", [](CellMenuState& s) { s.displays = 2; s.screen = 1; }, 0,
     {{IDM_CELL_OWN_DISPLAY, 'e'}}},
    {"OwnDisplayCheckedWhileShownThere",
     [](CellMenuState& s) { s.displays = 2; s.screen = 1; s.screenOnOwnDisplay = true; }, 0,
     {{IDM_CELL_OWN_DISPLAY, 'c'}}},
    {"OwnDisplayNotWhileTheScreenShowsSomething",
     [](CellMenuState& s) { s.displays = 2; s.screen = 1; s.screenHasContent = true; }, 0,
     {{IDM_CELL_OWN_DISPLAY, 'd'}}},
    {"OwnDisplayNotBeyondTheDisplays", [](CellMenuState& s) { s.displays = 2; s.screen = 2; }, 0,
     {{IDM_CELL_OWN_DISPLAY, 'd'}}},
    {"JoinNeedsTwoDisplaysAndAChannel", Remote(1), 2, {{IDM_CELL_FULLSCREEN_JOIN, 'd'}}},
    {"JoinCheckedWhileJoined",
     [](CellMenuState& s) { Remote(1)(s); s.displays = 2; s.fullScreenJoin = true; }, 2,
     {{IDM_CELL_FULLSCREEN_JOIN, 'c'}}},
    {"ReceiveVideoNeedsAChannel", [](CellMenuState& s) { s.kind = VWK_DEVICE; }, 2,
     {{IDM_CELL_RECEIVE_VIDEO, 'd'}, {IDM_CELL_FULLSCREEN_JOIN, 'd'}}},
    {"StationInNoCallLosesPttAndHangUp",
     [](CellMenuState& s) { Remote(7)(s); s.stationStatus = true; }, 3,
     {{IDM_CELL_PTT_REQUEST, '-'}, {IDM_CELL_PTT_END, '-'}, {IDM_CELL_HANG_UP, 'd'}, {IDM_CELL_REREGISTER, 'e'}}},
    {"StationInAGroupCall",
     [](CellMenuState& s) { Remote(7)(s); s.stationStatus = true; s.stationGroup = 5; }, 3,
     {{IDM_CELL_PTT_REQUEST, 'e'}, {IDM_CELL_PTT_END, 'e'}, {IDM_CELL_HANG_UP, 'e'}}},
    {"StationWithoutStatusKeepsEverything", Remote(7), 3, {{IDM_CELL_PTT_REQUEST, 'e'}, {IDM_CELL_HANG_UP, 'e'}}},
};
// The case names become part of the test names, so they must be unique and made of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, MenuRuleTest, ::testing::ValuesIn(kMenuCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(MenuLabelTest, LabelsFollowTheModeAndTheContent) {
    CellMenuState s;
    s.oneScreenText = "one screen";
    EXPECT_EQ(BuildCellMenu(s).Find(IDM_CELL_ONE_SCREEN)->label, "one screen");
    // In mode 2 the entry takes a fixed label and no longer the text supplied in the state.
    s.showInOneScreen = 2;
    EXPECT_EQ(BuildCellMenu(s).Find(IDM_CELL_ONE_SCREEN)->label, AnsiLiteral("单屏显示"));

    s.kind = VWK_USER;
    // Second id 7 stands for the peer's screen, so the entry that otherwise opens camera control
    // reads as remote control. With id 1 below, the same entry reads as camera control again.
    s.secondId = 7;
    EXPECT_EQ(BuildCellMenu(s).Find(IDM_CELL_PTZ)->label, AnsiLiteral("远程控制"));
    s.secondId = 1;
    EXPECT_EQ(BuildCellMenu(s).Find(IDM_CELL_PTZ)->label, AnsiLiteral("云台控制"));
    EXPECT_EQ(BuildCellMenu(s).Find(IDM_CELL_DELAY_1000)->label, AnsiLiteral("1秒"));
}

TEST(MenuLabelTest, StationMenuWithoutPttStartsWithAnEntry) {
    CellMenuState s;
    s.kind = VWK_RELAY_STATION;
    // Status is known but no group is set, which removes the two PTT entries. The menu must then
    // open with hang-up and not with the separator that would have followed them.
    s.hasChannel = s.stationStatus = true;
    const CellMenuModel m = BuildCellMenu(s);
    ASSERT_FALSE(m.items.empty());
    EXPECT_EQ(m.items.front().id, static_cast<UINT>(IDM_CELL_HANG_UP));
    // Starts at 1 because each entry is compared with the one before it. An id of 0 marks a
    // separator only when the entry has no children, so an entry leading to a sub-menu is let
    // through.
    for (size_t i = 1; i < m.items.size(); ++i) {
        EXPECT_FALSE(m.items[i].id == 0 && m.items[i - 1].id == 0 && m.items[i].children.empty()) << "double separator";
    }
}

TEST(MenuLabelTest, RegisteredMenuHasTheFourSubMenus) {
    // Registration has to come first, as LoadMenu looks the menu up by its id.
    RegisterVideoWindowMenu();
    CMenu menu;
    ASSERT_TRUE(menu.LoadMenu(IDR_VIDEO_WINDOW_MENU));
    ASSERT_EQ(menu.GetMenuItemCount(), 4);
    // The positions match the sub-menu numbers in the rule table: 1 is the own camera, 2 holds the
    // delay entries and 3 is the station's. The station sub-menu as registered still starts with
    // the PTT request that BuildCellMenu drops outside a group call.
    EXPECT_EQ(menu.GetMenuString(1, MF_BYPOSITION), AnsiLiteral("我的视频"));
    EXPECT_EQ(menu.GetSubMenu(2)->GetMenuString(IDM_CELL_DELAY_300, MF_BYCOMMAND), AnsiLiteral("300毫秒"));
    EXPECT_EQ(menu.GetSubMenu(3)->GetMenuItemID(0), static_cast<int>(IDM_CELL_PTT_REQUEST));
}

// ---- the commands, through the menu of a live cell --------------------------------------

class MenuCommandTest : public ::testing::Test {
protected:
    void SetUp() override {
        screen = f.AddScreen(1, 2);
        // A fatal failure in SetUp keeps the test body from running, so the tests may use `screen`
        // without checking it.
        ASSERT_NE(screen, nullptr);
    }
    // Chooses `command` in the cell's menu as a right click would.
    void Choose(VideoLayoutWindow* cell, UINT command) {
        // Sets the menu's answer beforehand, since nobody is there to click on it once the message
        // below brings it up.
        CMenu::SetTestChoice(static_cast<int>(command));
        cell->SendMessage(WM_CONTEXTMENU, static_cast<WPARAM>(cell->GetSafeHwnd()), MAKELPARAM(10, 10));
        // Some entries post their command to be handled later, so the message queue has to run
        // before the effect can be checked.
        PumpFor(20);
        CMenu::SetTestChoice(-1);  // a cell that showed no menu left it set
    }
    // Opens a user's camera in the cell and returns that cell. The third argument is derived from
    // the user, 7055 for user 55, and both relays are the zeroed kRelay. A failure is recorded
    // with EXPECT because ASSERT cannot be used in a function that returns a value.
    VideoLayoutWindow* OpenUser(int cell, DWORD user, DWORD camera) {
        EXPECT_TRUE(screen->OpenUser(user, camera, 7000 + user, &kRelay, &kRelay, cell, false));
        return screen->GetCell(cell);
    }
    // The cast is unchecked and relies on the fixture's wall creating RecordingChannel objects. A
    // cell without a channel gives null, which callers can test for.
    RecordingChannel* ChannelOf(VideoLayoutWindow* cell) { return static_cast<RecordingChannel*>(cell->GetChannel()); }

    WallFixture f;
    VideoLayoutManager* screen = nullptr;
};

// The choices build on one another in the same cell, and each toggle is checked right after its
// own choice.
TEST_F(MenuCommandTest, PostedCellCommandsTakeEffect) {
    VideoLayoutWindow* cell = OpenUser(0, 55, 1);
    ASSERT_NE(cell, nullptr);
    ASSERT_TRUE(cell->IsTitleShown());
    Choose(cell, IDM_CELL_TITLE);
    EXPECT_FALSE(cell->IsTitleShown());
    Choose(cell, IDM_CELL_MUTE);
    EXPECT_TRUE(ChannelOf(cell)->muted);
    Choose(cell, IDM_CELL_MAXIMIZE);
    EXPECT_TRUE(cell->IsMaximizedFlag());
    Choose(cell, IDM_CELL_PTZ);
    // The filter text need not be the whole call: the name alone finds the entry recorded with its
    // argument.
    EXPECT_EQ(f.host.Calls("ShowPTZBar"), std::vector<std::string>{"ShowPTZBar 1"});
    Choose(cell, IDM_CELL_CLOSE);
    // Closing arrives at the host as a request that names user 55 and camera 1, the values the
    // cell was opened with.
    EXPECT_EQ(f.host.Calls("CloseUserChannel"), std::vector<std::string>{"CloseUserChannel 3 55 1"});
}

TEST_F(MenuCommandTest, BufferEntriesSetTheReceiveDelay) {
    VideoLayoutWindow* cell = OpenUser(0, 55, 1);
    const std::pair<UINT, int> cases[] = {{IDM_CELL_DELAY_10, 10},   {IDM_CELL_DELAY_100, 100},
                                          {IDM_CELL_DELAY_200, 200}, {IDM_CELL_DELAY_300, 300},
                                          {IDM_CELL_DELAY_500, 500}, {IDM_CELL_DELAY_1000, 1000}};
    // The values differ from step to step, so an entry without effect would leave the previous
    // delay in place and fail the comparison.
    for (const auto& [command, ms] : cases) {
        Choose(cell, command);
        EXPECT_EQ(ChannelOf(cell)->receiveDelay, ms) << "entry " << command;
    }
}

TEST_F(MenuCommandTest, HostCommandsReachTheHost) {
    VideoLayoutWindow* cell = OpenUser(1, 55, 2);
    struct Case {
        UINT command;
        const char* call;
    };
    const Case cases[] = {
        {IDM_CELL_CHANNEL_CONTROL, "ShowChannelControlDialog"},
        {IDM_CELL_MOVE_TO, "ShowMoveToDialog"},
        {IDM_CELL_SNAPSHOT, "ShowSendChannelEventDialog 3 55 2"},
        {IDM_CELL_ONE_SCREEN, "ToggleShowInOneScreen 0"},
    };
    for (const Case& c : cases) {
        // With the record emptied, the count of one below belongs to this command alone.
        f.host.calls.clear();
        Choose(cell, c.command);
        EXPECT_EQ(f.host.Calls(c.call).size(), 1u) << c.call;
    }
    // The same entry works as a toggle: with the host reporting its dialog as open, choosing it
    // asks for the dialog to be closed.
    f.host.moveToOpen = true;
    f.host.calls.clear();
    Choose(cell, IDM_CELL_MOVE_TO);
    EXPECT_EQ(f.host.Calls("CloseMoveToDialog").size(), 1u);
    f.host.calls.clear();
    // The user was opened in cell 1, so cell 0 is still empty and offers the empty cell's menu,
    // where the layout setting is found.
    Choose(screen->GetCell(0), IDM_CELL_LAYOUT_SETTING);
    EXPECT_EQ(f.host.Calls("ShowLayoutSettingDialog").size(), 1u);
}

TEST_F(MenuCommandTest, ReceiveVideoTogglesAndPeerScreenGoesRemote) {
    VideoLayoutWindow* cell = OpenUser(0, 55, 7);
    // Starts from true so that the toggle has a visible result.
    ChannelOf(cell)->receiveVideo = true;
    Choose(cell, IDM_CELL_RECEIVE_VIDEO);
    EXPECT_FALSE(ChannelOf(cell)->receiveVideo);
    // Camera 7 is the peer's screen, so this entry turns on remote control and the camera bar must
    // stay away. It has to be the last choice, because a cell under remote control shows no menu.
    Choose(cell, IDM_CELL_PTZ);
    EXPECT_TRUE(cell->IsRemoteControl());
    EXPECT_TRUE(f.host.Calls("ShowPTZBar").empty());
}

TEST_F(MenuCommandTest, StationCommandsGoToTheStationChannel) {
    const DWORD station = 900;
    tag_VTDU_ADDRESS relay{};
    relay.ID = 12;
    snprintf(relay.Address[0], sizeof(relay.Address[0]), "127.0.0.1");
    relay.Port = 7000;
    // The relay is registered under ID 12 before the device on the next line, which refers to it
    // by that number.
    f.session.AddVtduServer(&relay);
    f.session.AddDevice(12, station, 0, 0, 16, 0, 0.0, 0.0, 0, 0, "station", 1);
    BYTE status[CMS_DEVICE_STATUS_SIZE] = {};
    status[36] = 4;  // a group call: the PTT entries stay
    // The group call also enables hang-up, which is greyed out when the station is in no call.
    f.session.OnDeviceStatus(station, status, sizeof(status));
    ASSERT_TRUE(screen->OpenRelayStation(station, 0, false));
    VideoLayoutWindow* cell = screen->GetCell(0);
    const std::pair<UINT, int> cases[] = {{IDM_CELL_HANG_UP, 1004}, {IDM_CELL_PTT_REQUEST, 1011},
                                          {IDM_CELL_PTT_END, 1012}, {IDM_CELL_REREGISTER, 1010}};
    // Each entry must send exactly one command with its own code and no data. Clearing the list
    // first keeps the previous entry's command out of the count.
    for (const auto& [command, code] : cases) {
        ChannelOf(cell)->commands.clear();
        Choose(cell, command);
        ASSERT_EQ(ChannelOf(cell)->commands.size(), 1u) << "entry " << command;
        EXPECT_EQ(ChannelOf(cell)->commands[0].type, code);
        EXPECT_TRUE(ChannelOf(cell)->commands[0].data.empty());
    }
}

// The remaining entries on the own camera (cell 0) and a user's camera (cell 1): what each
// posts to its cell and what it then does.
TEST_F(MenuCommandTest, OtherEntriesTakeTheirEffect) {
    f.session.SetKeys(901, 0);
    ASSERT_TRUE(screen->OpenLocal(0, 0, false));
    VideoLayoutWindow* own = screen->GetCell(0);
    ASSERT_NE(ChannelOf(own), nullptr);
    VideoLayoutWindow* user = OpenUser(1, 55, 2);
    ASSERT_NE(ChannelOf(user), nullptr);
    constexpr LPARAM kNone = -1;
    struct Case {
        const char* name;
        VideoLayoutWindow* cell;
        UINT command;
        LPARAM posted;  // the code of the WM_VIDEO_WINDOW_COMMAND posted, or kNone
        std::function<void()> before;
        std::function<void()> check;
    };
    const std::vector<std::string> noCalls;
    // Entries that act on the own camera's channel are posted to the cell first, whereas its two
    // settings go to the host directly, with a leading 1 for audio and 0 for video. For a disabled
    // entry the proof is that nothing is posted and the host or the cell stays as it was.
    const Case cases[] = {
        {"video adjust", own, IDM_CELL_VIDEO_ADJUST, VWC_VIDEO_ADJUST, nullptr,
         [&] { EXPECT_EQ(ChannelOf(own)->videoAdjusts, 1); }},
        {"video input", own, IDM_CELL_VIDEO_INPUT, VWC_VIDEO_INPUT, nullptr,
         [&] { EXPECT_EQ(ChannelOf(own)->videoInputs, 1); }},
        {"video flip", own, IDM_CELL_VIDEO_FLIP, VWC_VIDEO_FLIP, nullptr,
         [&] { EXPECT_EQ(ChannelOf(own)->videoFlips, 1); }},
        {"audio setting of the own camera", own, IDM_CELL_AUDIO_SETTING, kNone, nullptr,
         [&] { EXPECT_EQ(f.host.calls, std::vector<std::string>{"ShowRemoteSettingDialog 1 0 0"}); }},
        {"video setting of the own camera", own, IDM_CELL_VIDEO_SETTING, kNone, nullptr,
         [&] { EXPECT_EQ(f.host.calls, std::vector<std::string>{"ShowRemoteSettingDialog 0 0 0"}); }},
        {"settings of a user's camera outside a meeting are disabled", user, IDM_CELL_VIDEO_SETTING, kNone, nullptr,
         [&] { EXPECT_EQ(f.host.calls, noCalls); }},
        {"speak outside a meeting is disabled", user, IDM_CELL_SPEAK, kNone, nullptr,
         [&] { EXPECT_EQ(f.host.calls, noCalls); }},
        {"volume shows the hidden title and gives the slider the focus", user, IDM_CELL_VOLUME, kNone,
         [&] { user->ShowTitle(false); },
         [&] {
             // The case hides the title beforehand, so finding it shown proves that the volume
             // entry brought it back.
             EXPECT_TRUE(user->IsTitleShown());
             EXPECT_EQ(CWnd::GetFocus(), user->GetVolumeSlider());
         }},
        {"the join on one display is disabled", user, IDM_CELL_FULLSCREEN_JOIN, kNone, nullptr,
         [&] {
             EXPECT_FALSE(user->IsFullScreenJoin());
             EXPECT_TRUE(ChannelOf(user)->splitWindows.empty());
         }},
        // Last: the log it opens takes the focus that earlier cases look at.
        {"the stream log posts 9, which opens the cell's log", user, IDM_CELL_STREAM_LOG, VWC_STREAM_LOG, nullptr,
         [&] {
             EXPECT_EQ(f.host.calls, noCalls);
             ASSERT_NE(user->GetStreamLog(), nullptr);
             EXPECT_TRUE(user->GetStreamLog()->IsWindowVisible());
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Preparation comes before the clearing, so whatever it causes is not counted as an effect
        // of the menu choice.
        if (c.before) c.before();
        f.host.calls.clear();
        f.main.posted.clear();
        Choose(c.cell, c.command);
        // Compared as a whole list: one message with the expected code, or none for kNone. A
        // surplus message fails the case as well as a missing one.
        std::vector<std::pair<WPARAM, LPARAM>> posted;
        if (c.posted != kNone) posted.push_back({VWCMD_MENU, c.posted});
        EXPECT_EQ(f.main.posted, posted);
        c.check();
    }
}

// Covers two ways for a preset choice to have no entry behind it: the sub-menu shown lacks the
// command, or no menu comes up. In both the command must be dropped and not carried out by its id
// alone.
TEST_F(MenuCommandTest, AChoiceOfAnEntryTheMenuLacksDoesNothing) {
    VideoLayoutWindow* cell = OpenUser(0, 55, 1);
    Choose(cell, IDM_CELL_HANG_UP);  // not in the remote sub-menu
    EXPECT_TRUE(ChannelOf(cell)->commands.empty());
    cell->SetRemoteControl(true);
    Choose(cell, IDM_CELL_CLOSE);  // no menu at all under remote control
    EXPECT_TRUE(f.host.Calls("CloseUserChannel").empty());
}

}  // namespace
