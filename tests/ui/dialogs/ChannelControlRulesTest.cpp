// The channel control panel's rules without windows: each button's enable and check over
// kind × camera × meeting role and rights, the early end for a manager's unknown member, the
// buffer item of a receive delay and the panel's place beside a cell.
#include <gtest/gtest.h>

#include <string>

#include "ui/dialogs/ChannelControlRules.h"

namespace {

// Feeds hand-made inputs to three free functions and compares what they return, with no window or
// state kept between tests. Input turns a kind, a camera number and a Role into a full
// tag_CHANNEL_CONTROL_INPUT, and a test then overrides single fields to reach its case.
// UpdateChannelControls takes that input and the previous view and returns a new one, whose enable
// flags Enables flattens to a string so that a whole row of buttons compares at once. The delay
// and placement functions are checked from plain tables.
enum Role { kNoMeeting, kHost, kAttendeePtz, kAttendeeDesktop, kAttendeeNone };

// Starts from a shown cell whose member is known and whose flags are on, so a 0 in the result
// comes from the rules and not from an unset field. The host alone gets manager and meetingRight;
// an attendee gets at most one right in ownPermissions, and kAttendeeNone gets 0 there.
tag_CHANNEL_CONTROL_INPUT Input(int kind, DWORD camera, Role role) {
    tag_CHANNEL_CONTROL_INPUT in;
    in.hasTarget = in.hasContent = true;
    in.kind = kind;
    in.camera = camera;
    in.inMeeting = role != kNoMeeting;
    in.manager = in.meetingRight = role == kHost;
    in.memberFound = true;
    in.ownPermissions = role == kAttendeePtz ? MEMBER_RIGHT_PTZ : role == kAttendeeDesktop ? MEMBER_RIGHT_DESKTOP : 0;
    in.remoteControl = true;
    in.muted = true;
    in.titleShown = true;
    return in;
}

// The enable states as a string in button order: mute title full close net adjust input
// flip ptz move silence video audio remote colour.
std::string Enables(const tag_CHANNEL_CONTROL_VIEW& v) {
    // The result has CCB_COUNT characters, so a failing row shows the differing button by its
    // position.
    std::string s;
    for (int i = 0; i < CCB_COUNT; ++i) s += v.enable[i] ? '1' : '0';
    return s;
}

// Reading a row: UserCameraAttendeeWithPtz gives 010010001000000, with ones at positions 2, 5 and
// 9 for title, net and ptz. Without the right, position 9 drops to 0 and the other two stay. The
// buffer flag is off for kind 2 and on for kinds 1 and 3, whatever the role.
TEST(ChannelControlRules, EnableStatesOverKindCameraAndRole) {
    struct Case {
        const char* name;
        int kind;
        DWORD camera;
        Role role;
        const char* enables;  // in button order, see Enables
        bool buffer;
    };
    // Colour (last) stays enabled for an own cell: only other kinds disable it.
    //                                                      mtfcnaifpmsvarc
    const Case cases[] = {
        {"OwnCameraOutsideAMeeting", 2, 0, kNoMeeting,       "011111111100001", false},
        {"OwnScreenOutsideAMeeting", 2, 7, kNoMeeting,       "011110001100001", false},
        {"UserCameraOutsideAMeeting", 3, 0, kNoMeeting,      "011110001100000", true},
        {"DeviceOutsideAMeeting", 1, 0, kNoMeeting,          "011110001100000", true},
        {"UserCameraAsHost", 3, 0, kHost,                    "111110001111100", true},
        {"UserScreenAsHost", 3, 7, kHost,                    "111110000111110", true},
        {"OwnCameraAsHost", 2, 0, kHost,                     "111111111101101", false},
        {"UserCameraAttendeeWithPtz", 3, 0, kAttendeePtz,    "010010001000000", true},
        {"UserCameraAttendeeWithout", 3, 0, kAttendeeNone,   "010010000000000", true},
        {"UserScreenAttendeeDesktop", 3, 7, kAttendeeDesktop, "010010000000010", true},
        {"UserScreenAttendeeNone", 3, 7, kAttendeeNone,      "010010000000000", true},
        {"DeviceAttendeeWithPtz", 1, 0, kAttendeePtz,        "010010001000000", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const tag_CHANNEL_CONTROL_VIEW v = UpdateChannelControls(Input(c.kind, c.camera, c.role), {});
        EXPECT_TRUE(v.apply);
        EXPECT_EQ(Enables(v), c.enables);
        EXPECT_EQ(v.bufferEnabled, c.buffer);
    }
}

// Checks are independent of enables: this attendee's mute and move buttons are disabled in the
// table above, yet both show as checked here.
TEST(ChannelControlRules, ChecksComeFromTheCellAndTheMeeting) {
    tag_CHANNEL_CONTROL_INPUT in = Input(3, 7, kAttendeeDesktop);
    in.moveToVisible = true;
    tag_CHANNEL_CONTROL_VIEW v = UpdateChannelControls(in, {});
    EXPECT_EQ(v.check[CCB_MUTE], 1);
    EXPECT_EQ(v.check[CCB_TITLE], 1);
    EXPECT_EQ(v.check[CCB_FULL_SCREEN], 0);
    EXPECT_EQ(v.check[CCB_REMOTE_CONTROL], 1) << "with the desktop right the flag shows";
    EXPECT_EQ(v.check[CCB_MOVE_TO], 1);
    // The host sees the member's silenced audio.
    in = Input(3, 0, kHost);
    in.memberAudioOff = true;
    v = UpdateChannelControls(in, {});
    EXPECT_EQ(v.check[CCB_SILENCE], 1);
    in.memberAudioOff = false;
    // The view passed in still has silence checked, so the 0 proves that the check is worked out
    // anew and not carried over.
    EXPECT_EQ(UpdateChannelControls(in, v).check[CCB_SILENCE], 0);
}

// The previous view has every flag set, so a rule that returned it unchanged would fail. apply
// stays true because the cleared states must still reach the panel.
TEST(ChannelControlRules, NoTargetOrContentClearsEverything) {
    tag_CHANNEL_CONTROL_VIEW previous;
    for (BYTE& b : previous.check) b = 1;
    for (BYTE& b : previous.enable) b = 1;
    previous.bufferEnabled = true;
    for (bool target : {false, true}) {
        tag_CHANNEL_CONTROL_INPUT in = Input(3, 0, kHost);
        in.hasTarget = target;
        in.hasContent = false;
        const tag_CHANNEL_CONTROL_VIEW v = UpdateChannelControls(in, previous);
        EXPECT_TRUE(v.apply);
        EXPECT_EQ(Enables(v), std::string(CCB_COUNT, '0'));
        for (BYTE b : v.check) EXPECT_EQ(b, 0);
        EXPECT_FALSE(v.bufferEnabled);
    }
}

// With apply false the caller is told not to use the view. Camera 7 is accepted for the host in
// the enable table, while 8 ends the refresh.
TEST(ChannelControlRules, ManagerRefreshEndsEarlyForAnUnknownMemberOrCamera) {
    tag_CHANNEL_CONTROL_INPUT in = Input(3, 0, kHost);
    in.memberFound = false;
    EXPECT_FALSE(UpdateChannelControls(in, {}).apply);
    in = Input(3, 8, kHost);
    EXPECT_FALSE(UpdateChannelControls(in, {}).apply);
    // Outside the manager's branch nothing ends early.
    in = Input(3, 8, kAttendeeNone);
    in.memberFound = false;
    EXPECT_TRUE(UpdateChannelControls(in, {}).apply);
}

// The chosen item is the smallest one that is not below the delay: 10 stays at 10, 11 moves up to
// 50 and 120 to 200. Delays past the largest item, such as 5000, stay at 1000.
TEST(ChannelControlRules, BufferItemForReceiveDelay) {
    const std::pair<int, int> cases[] = {{0, 10},    {10, 10},   {11, 50},   {50, 50},    {120, 200},
                                         {300, 300}, {301, 500}, {500, 500}, {501, 1000}, {5000, 1000}};
    for (const auto& [delay, ms] : cases) {
        SCOPED_TRACE(delay);
        EXPECT_EQ(kChannelBufferItems[ChannelBufferItemForDelay(delay)], ms);
    }
}

// The panel goes below the cell if it fits: 250 + 100 is within 600, so y is 250. For the bottom
// cell 600 + 100 is not, so it goes above at 450 - 100 = 350. In the short layout neither side has
// room and y is 20, over the cell itself. At the right edge x is held to 800 - 200 = 600. The last
// row repeats the upward case with an offset layout, where limits must come from its edges and not
// from zero.
TEST(ChannelControlRules, PlacementBesideTheCell) {
    struct Case {
        const char* name;
        RECT cell;
        RECT layout;
        POINT expected;
    };
    // A panel 200 × 100.
    const Case cases[] = {
        {"MidLayoutBelowTheLeftEdge", {100, 100, 300, 250}, {0, 0, 800, 600}, {100, 250}},
        {"BottomCellGoesAbove", {100, 450, 300, 600}, {0, 0, 800, 600}, {100, 350}},
        {"ShortLayoutInsideTheBottom", {0, 20, 300, 120}, {0, 20, 800, 140}, {0, 20}},
        {"RightEdgeClamped", {700, 100, 800, 250}, {0, 0, 800, 600}, {600, 250}},
        {"LayoutNotAtTheOrigin", {1100, 560, 1300, 660}, {1000, 60, 1600, 660}, {1100, 460}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const POINT p = PlaceBesideCell(c.cell, c.layout, 200, 100);
        EXPECT_EQ(p.x, c.expected.x);
        EXPECT_EQ(p.y, c.expected.y);
    }
}

}  // namespace
