// The video cell on the offscreen platform, against recording channels: mute rules, levels,
// drops, remote control, maximising, moving contents and the channel's status texts.

#include <gtest/gtest.h>

#include <thread>

#include "app/NuvroMessages.h"
#include "app/wall/VideoWallTypes.h"
#include "app/wall/WallTestHost.h"
#include "framework/window/core/HotkeyManager.h"
#include "libs/uxora/ini/UxoraIni.h"
#include "support/QtTestEnvironment.h"

namespace {

// Drives the cells of one screen and checks what reaches the recording channels and the fake host.
// A test opens content through the VideoLayoutManager, then sends messages to a cell or calls it
// directly, and reads the outcome from the cell, from its RecordingChannel or from the host's list
// of calls. The session, host and channel manager all belong to the WallFixture, so roles,
// switches and login state have to be set before the content that depends on them is opened. A
// device cell needs one step more than a user cell: it waits without a channel until the server's
// answer arrives.
constexpr const char* kIni = "data\\nuvro.ini";
// Zeroed and passed for both relay arguments, so no expectation here rests on relay data.
const tag_VTDU_INFO kRelay{};

// Derives from plain Test, so the parameterised suites below can combine it with
// WithParamInterface without bringing in a second Test base.
class CellTest : public ::testing::Test {
protected:
    void SetUp() override {
        screen = f.AddScreen(1, 2);
        ASSERT_NE(screen, nullptr);
    }
    VideoLayoutWindow* Cell(int i) { return screen->GetCell(i); }
    // The cast is unchecked and relies on the fixture's manager creating RecordingChannels. For an
    // empty or waiting cell the result is null.
    RecordingChannel* ChannelOf(int i) { return static_cast<RecordingChannel*>(Cell(i)->GetChannel()); }
    // A user camera (or screen, camera 7) with a live recording channel.
    void OpenUser(int cell, DWORD user, DWORD camera) {
        // The id is derived from the user, so user 55 gives 7055, a value the open test finds
        // again in the channel's info block.
        ASSERT_TRUE(screen->OpenUser(user, camera, 7000 + user, &kRelay, &kRelay, cell, false));
    }
    // A device cell opened by the server's answer.
    void OpenDevice(int cell, DWORD channelId) {
        // The directory entry must exist before the answer comes, since an answer for an unknown
        // channel fails and empties the cell. OpenDevice merely puts the cell into waiting; the
        // answer creates the channel.
        f.session.AddChannel(channelId, 3, 0, 0, 0, 0, 0.0, 0.0, 0, 0, "cam");
        ASSERT_TRUE(screen->OpenDevice(channelId, 0, channelId, 0, cell, false));
        tag_DEVICE_CHANNEL_INFO answer{};
        answer.ChannelID = channelId;
        answer.StreamID = 4242;
        ASSERT_TRUE(screen->OnDeviceChannelAnswer(&answer));
    }
    std::vector<std::string> Actions() {
        std::vector<std::string> out;
        for (const std::string& c : f.host.calls) {
            // Selecting a cell is recorded by the host as well, and those entries would blur the
            // list of actions. Searching backwards from position 0 matches the name just at the
            // start of the entry.
            if (c.rfind("OnWindowSelected", 0) != 0) out.push_back(c);
        }
        return out;
    }

    WallFixture f;
    VideoLayoutManager* screen = nullptr;
};

// ---- mute rules -------------------------------------------------------------------------

struct MuteCase {
    const char* name;
    std::vector<const char*> switches;  // [AudioManager] keys set to 1
    int kind;                           // 1 device, 3 user camera, 6 gateway, 7 a peer's screen
    // Matters for user cameras: the host switch mutes roles 3 and 4 and spares 5, the attendee
    // switch mutes 5 and spares 4.
    int32_t role;                       // the owner's meeting role
    bool muted;
};
void PrintTo(const MuteCase& c, std::ostream* os) { *os << c.name; }

class MuteRuleTest : public CellTest, public ::testing::WithParamInterface<MuteCase> {};

TEST_P(MuteRuleTest, OpenedChannelFollowsTheSwitches) {
    const MuteCase& c = GetParam();
    // The switches and the role are stored before the content is opened, because the rule under
    // test is applied while the channel opens.
    for (const char* key : c.switches) WriteIniInt2("AudioManager", key, 1, kIni);
    f.session.roles[55] = c.role;
    switch (c.kind) {
    case 1: OpenDevice(0, 900); break;
    case 3: OpenUser(0, 55, 0); break;
    case 6: ASSERT_TRUE(screen->OpenGateway(55, 1, 99, &kRelay, &kRelay, 0, false)); break;
    case 7: OpenUser(0, 55, 7); break;
    }
    ASSERT_NE(ChannelOf(0), nullptr);
    // The channel and the cell keep their own mute state, and the two must agree.
    EXPECT_EQ(ChannelOf(0)->muted, c.muted);
    EXPECT_EQ(Cell(0)->IsMuted(), c.muted);
}

// A device follows the video and monitor switches but not the host and attendee ones. A user
// camera ignores the monitor switch, and so does a gateway. A peer's screen is muted with no
// switch set.
const MuteCase kMuteCases[] = {
    {"DeviceQuiet", {}, 1, 0, false},
    {"DeviceAllVideo", {"AllVideoMute"}, 1, 0, true},
    {"DeviceAllMonitor", {"AllMonitorMute"}, 1, 0, true},
    {"DeviceIgnoresHostAndAttendee", {"AllHostMute", "AllAttendeeMute"}, 1, 4, false},
    {"UserQuiet", {}, 3, 4, false},
    {"UserAllVideo", {"AllVideoMute"}, 3, 0, true},
    {"UserIgnoresMonitor", {"AllMonitorMute"}, 3, 0, false},
    {"HostMuteHitsController", {"AllHostMute"}, 3, 3, true},
    {"HostMuteHitsHost", {"AllHostMute"}, 3, 4, true},
    {"HostMuteSparesAttendee", {"AllHostMute"}, 3, 5, false},
    {"AttendeeMuteHitsAttendee", {"AllAttendeeMute"}, 3, 5, true},
    {"AttendeeMuteSparesHost", {"AllAttendeeMute"}, 3, 4, false},
    {"GatewayAllVideo", {"AllVideoMute"}, 6, 0, true},
    {"GatewayQuiet", {"AllMonitorMute"}, 6, 0, false},
    {"PeerScreenStartsMuted", {}, 7, 0, true},
};
INSTANTIATE_TEST_SUITE_P(Cases, MuteRuleTest, ::testing::ValuesIn(kMuteCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CellTest, MuteFamilyPicksItsCells) {
    // Role 5 in cell 0, role 4 in cell 1 and a device in cell 2 give each of the three switches
    // exactly one cell that it alone must hit.
    f.session.roles[55] = 5;
    f.session.roles[56] = 4;
    OpenUser(0, 55, 0);
    OpenUser(1, 56, 0);
    OpenDevice(2, 901);
    screen->SetAllAttendeeMute(true);
    EXPECT_TRUE(Cell(0)->IsMuted());
    EXPECT_FALSE(Cell(1)->IsMuted());
    EXPECT_FALSE(Cell(2)->IsMuted());
    screen->SetAllHostMute(true);
    EXPECT_TRUE(Cell(1)->IsMuted());
    EXPECT_FALSE(Cell(2)->IsMuted());
    screen->SetAllMonitorMute(true);
    EXPECT_TRUE(Cell(2)->IsMuted());
    // Clears the mute in all three cells at once, whichever switch had set it.
    screen->SetAllMute(false);
    EXPECT_FALSE(Cell(0)->IsMuted() || Cell(1)->IsMuted() || Cell(2)->IsMuted());
}

// ---- levels -----------------------------------------------------------------------------

struct LevelCase {
    const char* name;
    // Signed, so that a negative level can be sent too.
    LPARAM lParam;
    bool channel;
    bool muted;
    DWORD level;
};
void PrintTo(const LevelCase& c, std::ostream* os) { *os << c.name; }

class LevelTest : public CellTest, public ::testing::WithParamInterface<LevelCase> {};

TEST_P(LevelTest, MeterReadsTheLevel) {
    const LevelCase& c = GetParam();
    if (c.channel) {
        OpenUser(0, 55, 0);
        // Set after opening, so the case decides the mute state and not the opening rule.
        Cell(0)->SetMute(c.muted);
    }
    // Pending paints run first; a title painted between the messages and the checks would wipe the
    // level.
    PumpFor(30);
    // Sent, not posted: the title painter clears the meter level once it has drawn it.
    Cell(0)->SendMessage(WM_AUDIO_LEVEL, 0, c.lParam);
    Cell(0)->SendMessage(WM_AUDIO_LEVEL2, 0, c.lParam);
    EXPECT_EQ(Cell(0)->GetAudioLevel(), c.level);
    EXPECT_EQ(Cell(0)->TakePeakLevel(), c.level);
}

// The scale maps 32768 to 100 and drops the fraction: 16384 gives 50, 700 gives 2.1 and so 2. 400
// gives 1.2, which truncates to 1 and is then stored as 0. 70000 would be 213 and is cut to 100.
const LevelCase kLevelCases[] = {
    {"Full", 32768, true, false, 100},
    {"Half", 16384, true, false, 50},
    {"OneIsStoredAsZero", 400, true, false, 0},
    {"TwoStays", 700, true, false, 2},
    {"AboveTheScaleIsFull", 70000, true, false, 100},
    {"NegativeIsZero", -5, true, false, 0},
    {"MutedIgnored", 32768, true, true, 0},
    {"NoChannelIgnored", 32768, false, false, 0},
};
INSTANTIATE_TEST_SUITE_P(Cases, LevelTest, ::testing::ValuesIn(kLevelCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- drops ------------------------------------------------------------------------------

struct DropCase {
    const char* name;
    std::vector<BYTE> record;  // the share buffer's first bytes, written by hand
    std::vector<std::string> actions;
    bool cleared;
};
void PrintTo(const DropCase& c, std::ostream* os) { *os << c.name; }

class DropTest : public CellTest, public ::testing::WithParamInterface<DropCase> {};

// Handles of cells 0 and 1 stand for the markers 0xC0 and 0xC1 in the records.
TEST_P(DropTest, EachKindOpensOnlyItsContent) {
    const DropCase& c = GetParam();
    f.host.ownMember = 42;
    // Gives cell 0 something to move, and makes camera 1 of user 55 the member camera that is
    // already shown.
    OpenUser(0, 55, 1);
    f.host.openMeetingChannels = {1};
    // Opening the user may have left entries in the list; what remains afterwards comes from the
    // drop alone.
    f.host.calls.clear();
    std::vector<BYTE> record = c.record;
    // Window handles exist only at run time, so the table carries a marker that is replaced here.
    // The bytes 0xFE 0xFF match no marker and stay as an id that belongs to no cell.
    if (record.size() == 5 && record[0] == VDK_WINDOW && (record[1] == 0xC0 || record[1] == 0xC1)) {
        PutU32LE(record.data() + 1, Cell(record[1] - 0xC0)->GetSafeHwnd());
    }
    BYTE* buffer = GetShareBufferData();
    // Zeroing first means that the bytes behind a short record are known, and that a later zero at
    // the end can be told from the 0xEE set below.
    memset(buffer, 0, SHARE_BUFFER_SIZE);
    memcpy(buffer, record.data(), record.size());
    buffer[99] = 0xEE;  // the last byte, to see a whole clear
    // Sent, so the drop has been handled in full when the call returns and the buffer can be
    // inspected at once.
    Cell(1)->SendMessage(WM_VIDEO_DROP);
    EXPECT_EQ(Actions(), c.actions);
    EXPECT_EQ(buffer[0] == 0 && buffer[99] == 0, c.cleared);
    EXPECT_EQ(Cell(1)->IsSelected(), c.cleared) << "a drop of kinds 1..6 selects the cell";
    // The kinds that are not handled leave their record in the buffer, so it is emptied here for
    // whatever uses it next.
    memset(buffer, 0, SHARE_BUFFER_SIZE);
}

// The first byte is the kind. Kinds 1, 2 and 6 are followed by a four-byte id with the low byte
// first, kinds 3 and 5 by one byte and then such an id, kind 4 by a single byte. So {3, 3, 56, 0,
// 0, 0} is camera 3 of member 56 and opens on screen 0, cell 1. Member 42 is the own one, which
// turns the same kind into a local open.
const DropCase kDropCases[] = {
    {"CellMovesHere", {1, 0xC0, 0, 0, 0}, {"MoveWindowTo 0 0 1", "WriteWindowMarker 2 55 1 0 1"}, true},
    {"CellOnItself", {1, 0xC1, 0, 0, 0}, {}, true},
    {"UnknownCellId", {1, 0xFE, 0xFF, 0, 0}, {}, true},
    {"DeviceChannel", {2, 77, 0, 0, 0}, {"OpenDeviceChannel 77 0 0 1"}, true},
    {"OwnCamera", {3, 2, 42, 0, 0, 0}, {"OpenLocalChannel 2 0 1"}, true},
    {"MemberCamera", {3, 3, 56, 0, 0, 0}, {"OpenMemberVideo 3 56 3 0 1"}, true},
    {"ShownMemberCameraIsAnnounced", {3, 1, 55, 0, 0, 0}, {"AnnounceSource 3 55 1 0 1"}, true},
    {"MeetingChannel", {4, 0}, {"OpenMeetingChannel 0 -1 -1"}, true},
    {"OpenMeetingChannelStays", {4, 1}, {}, true},
    {"GatewayChannel", {5, 2, 9, 0, 0, 0}, {"OpenGatewayChannel 6 9 2 -1 -1"}, true},
    {"RelayStation", {6, 31, 0, 0, 0}, {"OpenRelayStationWindow 31 -1 -1"}, true},
    {"KindZeroKeepsTheBuffer", {0, 77}, {}, false},
    {"KindSevenKeepsTheBuffer", {7, 77}, {}, false},
};
INSTANTIATE_TEST_SUITE_P(Cases, DropTest, ::testing::ValuesIn(kDropCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- remote control ---------------------------------------------------------------------

struct RemoteCase {
    const char* name;
    bool title;
    int pictureW, pictureH;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    // The cases expect 11 for mouse messages and 12 for key messages.
    int type;                // expected record type, 0 none sent
    DWORD recordLParam;      // expected third word
    bool stillRemote;
};
void PrintTo(const RemoteCase& c, std::ostream* os) { *os << c.name; }

class RemoteControlTest : public CellTest, public ::testing::WithParamInterface<RemoteCase> {};

// Cell 0 of {1, 2} at 1200 x 900 is 600 x 450; the peer's picture 640 x 480.
TEST_P(RemoteControlTest, ForwardsInputScaledToThePicture) {
    const RemoteCase& c = GetParam();
    OpenUser(0, 55, 7);
    VideoLayoutWindow* cell = Cell(0);
    RECT cr;
    cell->GetClientRect(&cr);
    // The expected coordinates in the table are worked out for this size, so another layout has to
    // stop the test here.
    ASSERT_EQ(cr.right, 600);
    ASSERT_EQ(cr.bottom, 450);
    // A shown title takes 20 pixels off the top, which changes both the origin and the height used
    // for scaling.
    cell->ShowTitle(c.title);
    // The scaling reads the picture size from the channel, so it has to be in place before the
    // message is handled.
    ChannelOf(0)->pictureWidth = c.pictureW;
    ChannelOf(0)->pictureHeight = c.pictureH;
    cell->SetRemoteControl(true);
    MSG msg{cell->GetSafeHwnd(), c.message, c.wParam, c.lParam, 0, POINT{0, 0}};
    // Called directly with a hand-made message, so neither real input nor keyboard focus is
    // needed.
    cell->PreTranslateMessage(&msg);
    const auto& sent = ChannelOf(0)->commands;
    if (c.type == 0) {
        EXPECT_TRUE(sent.empty());
    } else {
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].type, c.type);
        // Three words of four bytes, low byte first: the message, its wParam, and then the scaled
        // point or the key's own lParam.
        ASSERT_EQ(sent[0].data.size(), 12u);
        EXPECT_EQ(GetU32LE(sent[0].data.data()), c.message);
        EXPECT_EQ(GetU32LE(sent[0].data.data() + 4), static_cast<DWORD>(c.wParam));
        EXPECT_EQ(GetU32LE(sent[0].data.data() + 8), c.recordLParam);
    }
    EXPECT_EQ(cell->IsRemoteControl(), c.stillRemote);
}

// The WORD casts keep negative coordinates in 16 bits: -50 becomes 0xFFCE, which reads as -50
// again when the half is taken as signed.
constexpr LPARAM Pt(int x, int y) { return static_cast<LPARAM>(MAKELONG(WORD(x), WORD(y))); }

// Results are truncated, never rounded up. At the corner 599 / 600 * 1920 is 1916.8 and gives
// 1916, and 449 / 450 * 1080 is 1077.6 and gives 1077. Without a title y 10 becomes 10 / 450 *
// 480, so 10. F12 leaves remote control when pressed, while its release is forwarded like another
// key.
const RemoteCase kRemoteCases[] = {
    // x' = trunc(300 / 600 * 640) = 320, y' = trunc((235 - 20) / 430 * 480) = 240.
    {"ClickBelowTheTitle", true, 640, 480, WM_LBUTTONDOWN, MK_LBUTTON, Pt(300, 235), 11, MAKELONG(320, 240), true},
    {"ClickInTheTitleStaysLocal", true, 640, 480, WM_LBUTTONDOWN, MK_LBUTTON, Pt(300, 10), 0, 0, true},
    {"WithoutTitleTheTopCounts", false, 640, 480, WM_LBUTTONDOWN, MK_LBUTTON, Pt(300, 10), 11, MAKELONG(320, 10), true},
    {"MoveAtTheCorner", false, 1920, 1080, WM_MOUSEMOVE, 0, Pt(599, 449), 11, MAKELONG(1916, 1077), true},
    {"NoPictureSizeSendsNothing", true, 0, 480, WM_LBUTTONDOWN, MK_LBUTTON, Pt(300, 235), 0, 0, true},
    {"KeyWithItsOwnLParam", true, 640, 480, WM_KEYDOWN, 'A', 0x001E0001, 12, 0x001E0001, true},
    {"F12EndsWithoutSending", true, 640, 480, WM_KEYDOWN, 0x7B, 0x00580001, 0, 0, false},
    {"F12ReleaseIsSent", true, 640, 480, WM_KEYUP, 0x7B, 0xC0580001, 12, 0xC0580001, true},
};
INSTANTIATE_TEST_SUITE_P(Cases, RemoteControlTest, ::testing::ValuesIn(kRemoteCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CellTest, RemoteControlOnlyForAPeersScreen) {
    OpenUser(0, 55, 0);
    // With a valid picture size and the mode requested, the content being camera 0 instead of a
    // screen is the one reason left for sending nothing.
    ChannelOf(0)->pictureWidth = 640;
    ChannelOf(0)->pictureHeight = 480;
    Cell(0)->SetRemoteControl(true);
    MSG msg{Cell(0)->GetSafeHwnd(), WM_LBUTTONDOWN, MK_LBUTTON, Pt(300, 235), 0, POINT{0, 0}};
    Cell(0)->PreTranslateMessage(&msg);
    EXPECT_TRUE(ChannelOf(0)->commands.empty());
}

TEST_F(CellTest, F5OpensTheEventUploadForTheContent) {
    OpenUser(0, 55, 2);
    MSG msg{Cell(0)->GetSafeHwnd(), WM_KEYDOWN, 0x74, 0, 0, POINT{0, 0}};
    // A true result means the key was consumed, so it is not dispatched any further. 0x74 is F5,
    // and the call carries the content's kind, user and camera.
    EXPECT_TRUE(Cell(0)->PreTranslateMessage(&msg));
    EXPECT_EQ(f.host.Calls("ShowSendChannelEventDialog"), std::vector<std::string>{"ShowSendChannelEventDialog 3 55 2"});
}

// ---- opening, closing, moving -----------------------------------------------------------

TEST_F(CellTest, OpenSetsTheStoredVolumeAndClosesThroughTheManager) {
    EXPECT_EQ(LoadWindowVolume(&f.session, 3, 55, 0), 50);  // not logged in
    OpenUser(0, 55, 0);
    EXPECT_EQ(ChannelOf(0)->volume, 50);
    EXPECT_EQ(Cell(0)->GetVolumeSlider()->GetPos(), 50);
    EXPECT_EQ(ChannelOf(0)->notifyWindow, Cell(0)->GetSafeHwnd());
    // Video goes to the cell's surface, a window of its own, while notifications go to the cell
    // itself.
    EXPECT_EQ(ChannelOf(0)->videoWindow, Cell(0)->GetSurface()->GetSafeHwnd());
    // The cast gives the address of the cell's event interface, which need not equal the address
    // of the cell object.
    EXPECT_EQ(ChannelOf(0)->event, static_cast<IAVChannelBaseEvent*>(Cell(0)));
    ASSERT_EQ(ChannelOf(0)->info.size(), 348u);
    EXPECT_EQ(GetU32LE(ChannelOf(0)->info.data()), 7055u);
    // Taken just before closing, because the check below asks for growth and not for a fixed
    // number of refreshes.
    const int refreshes = f.host.muteMarkRefreshes;
    Cell(0)->CloseContent();
    // The channel is gone from the manager as well as from the cell, so a pointer taken earlier
    // must not be used from here on.
    EXPECT_TRUE(f.Channels()->Channels().empty());
    EXPECT_FALSE(Cell(0)->HasContent());
    EXPECT_GT(f.host.muteMarkRefreshes, refreshes);
}

TEST_F(CellTest, DeviceAnswerCreatesTheChannelFromTheRecord) {
    OpenDevice(0, 900);
    RecordingChannel* ch = ChannelOf(0);
    ASSERT_NE(ch, nullptr);
    EXPECT_EQ(ch->key.type, 1u);
    EXPECT_EQ(ch->key.owner, 900u);
    ASSERT_EQ(ch->info.size(), 304u);
    EXPECT_EQ(GetU32LE(ch->info.data() + 12), 900u);  // ChannelID
    // The key comes from the answer's StreamID, and the open tick falls back to 0 because the cell
    // has stopped waiting.
    EXPECT_EQ(Cell(0)->GetStreamKey(), 4242u);
    EXPECT_EQ(Cell(0)->GetOpenTick(), 0u);
    // A second answer updates the running channel.
    tag_DEVICE_CHANNEL_INFO again{};
    again.ChannelID = 900;
    EXPECT_TRUE(screen->OnDeviceChannelAnswer(&again));
    // The same channel object counts one update and the creation count stays at 1, so the stream
    // is not torn down by a repeated answer.
    EXPECT_EQ(ch->updates, 1);
    EXPECT_EQ(f.Channels()->Log().creates.size(), 1u);
    // No waiting cell for another channel.
    again.ChannelID = 901;
    EXPECT_FALSE(screen->OnDeviceChannelAnswer(&again));
}

TEST_F(CellTest, WaitingDeviceCellShowsLoadingWithItsTick) {
    ASSERT_TRUE(screen->OpenDevice(900, 0, 900, 0, 1, false));
    // A non-zero tick marks the waiting state. The cell already counts as having content although
    // no channel exists yet.
    EXPECT_NE(Cell(1)->GetOpenTick(), 0u);
    EXPECT_EQ(Cell(1)->GetChannel(), nullptr);
    EXPECT_TRUE(Cell(1)->HasContent());
    EXPECT_EQ(f.Channels()->Log().creates.size(), 0u);
}

TEST_F(CellTest, FailedOpenLeavesNoContent) {
    f.Channels()->Script().createFails = true;
    EXPECT_FALSE(screen->OpenUser(55, 0, 7055, &kRelay, &kRelay, 0, false));
    EXPECT_FALSE(Cell(0)->HasContent());
    // The failed open must also leave nothing to find, or a later lookup would return an empty
    // cell for this user.
    EXPECT_EQ(screen->FindWindow(VWK_USER, 55, 0), nullptr);
    // An answer for a device whose directory channel is unknown fails the same way.
    f.Channels()->Script().createFails = false;
    // Opening succeeds because it just starts the wait; the failure appears with the answer, which
    // then empties the cell.
    ASSERT_TRUE(screen->OpenDevice(900, 0, 900, 0, 1, false));
    tag_DEVICE_CHANNEL_INFO answer{};
    answer.ChannelID = 900;
    EXPECT_FALSE(screen->OnDeviceChannelAnswer(&answer));
    EXPECT_FALSE(Cell(1)->HasContent());
}

TEST_F(CellTest, SwapMovesChannelAndRetargetsItsWindows) {
    OpenUser(0, 55, 1);
    // Kept so the test can tell a moved channel from one that was closed and created again.
    RecordingChannel* ch = ChannelOf(0);
    f.host.calls.clear();
    Cell(0)->SwapContent(Cell(3));
    EXPECT_EQ(Cell(3)->GetChannel(), ch);
    EXPECT_EQ(Cell(0)->GetChannel(), nullptr);
    EXPECT_TRUE(Cell(3)->Is(VWK_USER, 55, 1));
    EXPECT_FALSE(Cell(0)->HasContent());
    // All three targets have to follow the move, otherwise the channel would go on drawing into
    // and reporting to cell 0.
    EXPECT_EQ(ch->notifyWindow, Cell(3)->GetSafeHwnd());
    EXPECT_EQ(ch->videoWindow, Cell(3)->GetSurface()->GetSafeHwnd());
    EXPECT_EQ(ch->event, static_cast<IAVChannelBaseEvent*>(Cell(3)));
    EXPECT_EQ(f.host.Calls("WriteWindowMarker"), std::vector<std::string>{"WriteWindowMarker 2 55 1 0 3"});
    // The index belongs to the cell's place in the layout and does not travel with the content.
    EXPECT_EQ(Cell(3)->GetWindowIndex(), 3);
}

TEST_F(CellTest, DoubleClicksMaximiseEnterFullScreenAndRestore) {
    OpenUser(0, 55, 0);
    VideoLayoutWindow* c = Cell(0);
    // The calls step through a cycle: normal to maximised, maximised to full screen, full screen
    // back to normal. The fourth call shows that the cycle starts over without a leftover
    // full-screen state.
    c->ToggleMaximize(CPoint(100, 100));
    EXPECT_TRUE(c->IsMaximizedFlag());
    EXPECT_EQ(f.host.Calls("LayoutControls").size(), 1u);
    c->ToggleMaximize(CPoint(100, 100));
    EXPECT_TRUE(f.host.cellFullScreen);
    EXPECT_TRUE(c->IsMaximizedFlag());
    c->ToggleMaximize(CPoint(100, 100));
    EXPECT_FALSE(f.host.cellFullScreen);
    EXPECT_FALSE(c->IsMaximizedFlag());
    c->ToggleMaximize(CPoint(100, 100));
    EXPECT_TRUE(c->IsMaximizedFlag());
    EXPECT_FALSE(f.host.cellFullScreen);
    // An empty cell does not maximise.
    Cell(1)->ToggleMaximize(CPoint(10, 10));
    EXPECT_FALSE(Cell(1)->IsMaximizedFlag());
}

TEST_F(CellTest, InTheMeetingOnlyManagersMaximiseAndReport) {
    OpenUser(0, 55, 0);
    // With this meeting state, maximising depends on the host's manager flag, which is switched
    // between the two attempts.
    f.session.meetingState = 2;
    f.host.meetingManager = false;
    Cell(0)->ToggleMaximize(CPoint(100, 100));
    EXPECT_FALSE(Cell(0)->IsMaximizedFlag());
    f.host.meetingManager = true;
    Cell(0)->ToggleMaximize(CPoint(100, 100));
    EXPECT_TRUE(Cell(0)->IsMaximizedFlag());
    // One entry proves that the refused attempt reported nothing.
    EXPECT_EQ(f.host.Calls("FocusSource"), std::vector<std::string>{"FocusSource 0 55 0 1"});
}

TEST_F(CellTest, CloseCommandGoesToTheOwningLayer) {
    OpenUser(0, 55, 1);
    OpenDevice(1, 900);
    Cell(0)->SendMessage(WM_VIDEO_WINDOW_COMMAND, VWCMD_MENU, VWC_CLOSE);
    Cell(1)->SendMessage(WM_VIDEO_WINDOW_COMMAND, VWCMD_MENU, VWC_CLOSE);
    Cell(2)->SendMessage(WM_VIDEO_WINDOW_COMMAND, VWCMD_MENU, VWC_CLOSE);  // empty: nobody
    // The filter works on the start of the call's name, so both kinds of close are returned in the
    // order they were made. The host just records them, which leaves the contents open for the
    // commands below.
    EXPECT_EQ(f.host.Calls("Close"), (std::vector<std::string>{"CloseUserChannel 3 55 1", "CloseDeviceChannel 900"}));
    Cell(0)->SendMessage(WM_VIDEO_WINDOW_COMMAND, VWCMD_MENU, VWC_TOGGLE_MUTE);
    EXPECT_TRUE(Cell(0)->IsMuted());
    Cell(0)->SendMessage(WM_VIDEO_WINDOW_COMMAND, VWCMD_MENU, VWC_TOGGLE_TITLE);
    EXPECT_FALSE(Cell(0)->IsTitleShown());
}

TEST_F(CellTest, TimerReadsRatesAndSliderSetsTheVolume) {
    OpenUser(0, 55, 0);
    // Called by hand, so the test does not have to wait for the real timer.
    Cell(0)->OnTimer(CELL_TIMER_TICK);
    EXPECT_DOUBLE_EQ(Cell(0)->GetVideoKbps(), 12.5);
    EXPECT_DOUBLE_EQ(Cell(0)->GetAudioKbps(), 0.0);  // a negative rate counts as none
    EXPECT_EQ(ChannelOf(0)->timerTicks, 1);
    Cell(0)->GetVolumeSlider()->SetPos(70);
    // Setting the slider's position is followed by the scroll notification that ends a drag; the
    // handler then passes 70 on to the channel.
    Cell(0)->OnHScroll(TB_ENDTRACK, 70, Cell(0)->GetVolumeSlider());
    EXPECT_EQ(ChannelOf(0)->volume, 70);
    // Before login nothing is stored: the next open starts at 50 again.
    Cell(0)->CloseContent();
    OpenUser(0, 55, 0);
    EXPECT_EQ(ChannelOf(0)->volume, 50);
}

TEST_F(CellTest, VolumeIsKeptPerContentUnderTheLoginKey) {
    f.session.SetLoginInfo(1, "10.0.0.9", 9901, "op", "pw", 0, 0);
    // Volumes are stored under the login key, so both the login data and the logged-in state are
    // needed before saving.
    f.session.SetState(CMS_STATE_LOGGED_IN);
    ASSERT_TRUE(f.session.IsLoggedIn());
    SaveWindowVolume(&f.session, VWK_USER, 55, 0, 73);
    EXPECT_EQ(LoadWindowVolume(&f.session, VWK_USER, 55, 0), 73);
    // Camera 1 of the same user has an entry of its own and still gets the default.
    EXPECT_EQ(LoadWindowVolume(&f.session, VWK_USER, 55, 1), 50);  // never adjusted
    OpenUser(0, 55, 0);
    EXPECT_EQ(ChannelOf(0)->volume, 73);
    EXPECT_EQ(Cell(0)->GetVolumeSlider()->GetPos(), 73);
    char key[200];
    ASSERT_TRUE(f.session.GetLoginKey(key));
    // The login key serves as the section, and the entry name is built from kind, user and camera:
    // 3, 55 and 0.
    EXPECT_EQ(ReadIniInt2(key, "volume_3_55_0", -1, kIni), 73);
    f.session.SetState(CMS_STATE_IDLE);
}

// The layer closes the whole screen from inside the cell's own menu handler: the cell goes
// once the handler has returned, and its channel with it.
TEST_F(CellTest, ScreenClosedFromInsideACellHandler) {
    CHotkeyManager keys;
    // The global points at a local object, so it has to be reset before this test ends.
    g_pHotkeyManager = &keys;
    OpenDevice(1, 900);
    // The handle is saved as a plain value, since the cell can no longer be asked for it once the
    // screen is closed.
    const HWND cell = Cell(1)->GetSafeHwnd();
    // Runs while the cell is still inside its own message handler. Destroying the cell at that
    // moment would leave the handler working on freed memory.
    f.host.onCloseDevice = [&] {
        f.host.screens.clear();
        f.screens.clear();
    };
    Cell(1)->SendMessage(WM_VIDEO_WINDOW_COMMAND, VWCMD_MENU, VWC_CLOSE);
    // The delayed destruction needs the message loop, so the checks on the handle and the channels
    // come after pumping.
    PumpFor(20);
    EXPECT_EQ(CWnd::FromHandle(cell), nullptr);
    EXPECT_TRUE(f.Channels()->Channels().empty());
    // The hotkey slot must not keep a pointer to the closed screen.
    EXPECT_EQ(keys.GetSlotWindow(HOTKEY_SLOT_SCREEN0), nullptr);
    g_pHotkeyManager = nullptr;
    // The fixture's pointer refers to a destroyed screen by now.
    screen = nullptr;
}

TEST_F(CellTest, RemoteControlSendsNothingWithoutRoomBelowTheTitle) {
    OpenUser(0, 55, 7);
    ChannelOf(0)->pictureWidth = 640;
    ChannelOf(0)->pictureHeight = 480;
    Cell(0)->SetRemoteControl(true);
    // The cell shrunk to its title strip: no height to scale into.
    Cell(0)->MoveWindow(0, 0, 600, 20);
    MSG msg{Cell(0)->GetSafeHwnd(), WM_MOUSEMOVE, 0, Pt(300, 30), 0, POINT{0, 0}};
    // A height of 20 minus the title's 20 leaves 0, which would be the divisor when y is scaled.
    Cell(0)->PreTranslateMessage(&msg);
    EXPECT_TRUE(ChannelOf(0)->commands.empty());
    // A point left of and below a normal cell (the mouse is captured) is clamped to the picture.
    Cell(0)->MoveWindow(0, 0, 600, 450);
    msg.lParam = Pt(-50, 2000);
    Cell(0)->PreTranslateMessage(&msg);
    // Exactly one command also shows that the message to the shrunken cell sent nothing.
    ASSERT_EQ(ChannelOf(0)->commands.size(), 1u);
    const DWORD lp = GetU32LE(ChannelOf(0)->commands[0].data.data() + 8);
    EXPECT_EQ(LOWORD(lp), 0);
    EXPECT_EQ(HIWORD(lp), 2210);  // trunc((2000 - 20) / 430 * 480), within 16 bits
}

TEST_F(CellTest, StatusTextsFromChannelThreadsArriveOnTheCell) {
    OpenUser(0, 55, 0);
    IAVChannelBaseEvent* sink = Cell(0);
    std::thread a([&] {
        for (int i = 0; i < 200; ++i) sink->OnChannelStatus("linked");
    });
    // Reads the title while the other thread queues status texts, so both calls must work off the
    // window's thread and at the same time.
    std::thread b([&] {
        char title[255];
        for (int i = 0; i < 200; ++i) sink->GetChannelTitle(title);
    });
    // The threads are joined before messages are pumped, so neither call may wait for the window's
    // thread; if one did, this would hang.
    a.join();
    b.join();
    std::string got;
    ASSERT_TRUE(PumpUntil([&] {
        // Taking the text also empties the queue, so the pieces are collected until 200 entries of
        // seven characters, the word and its separator, add up to 1400.
        got += Cell(0)->TakeStatusText();
        return got.size() == 200 * 7;
    }));
    char title[255];
    sink->GetChannelTitle(title);
    EXPECT_STREQ(title, "55#1");  // no user name known: first id # camera + 1
    EXPECT_EQ(sink->GetScreenIndex(), 0);
    EXPECT_EQ(sink->GetWindowIndex(), 0);
}

}  // namespace
