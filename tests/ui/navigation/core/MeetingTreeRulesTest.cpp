// The meeting tree's menu model and status overlay as tables of the plain functions.

#include "ui/navigation/core/MeetingTreeRules.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "CaseName.h"

namespace {

// Runs two tables over the meeting tree's item states, one for the menu that MeetingTreeMenu
// describes and one for the dots and image of MeetingTreeOverlay. Both draw their states from the
// same builders, which start from Item and set the flags that matter for one sort of item. The
// menu's command lists are turned into sets before comparing, so neither their order nor a
// repeated command counts.
std::set<unsigned> AsSet(const std::vector<unsigned>& v) { return std::set<unsigned>(v.begin(), v.end()); }

// Everything but the item sort keeps its default. The rows for known members rely on found being
// true by default, since Member never sets it and the row for an unknown member has to clear it by
// hand.
tag_MEETING_ITEM_STATE Item(int item) {
    tag_MEETING_ITEM_STATE s;
    s.item = item;
    return s;
}

// Both sets are complete: a command absent from greyed must not be greyed, and likewise for
// checked. A command may be in both, as MMC_SPEAK is for the own member while he speaks.
struct MenuRow {
    const char* what;
    tag_MEETING_ITEM_STATE state;
    int sub;
    std::set<unsigned> greyed;
    std::set<unsigned> checked;
};

// The permissions are a bit mask. The value 0x61 used in the rows has three bits set, 0x40, 0x20
// and 0x01, and for another member it yields three checked rights.
tag_MEETING_ITEM_STATE Member(bool own, bool open, bool muted, bool speaking, uint8_t perms,
                              bool screen) {
    tag_MEETING_ITEM_STATE s = Item(MRI_MEMBER);
    s.own = own;
    s.open = open;
    s.muted = muted;
    s.speaking = speaking;
    s.permissions = perms;
    s.screenOpen = screen;
    return s;
}

tag_MEETING_ITEM_STATE Camera(bool own, bool open, bool muted, bool speaking) {
    tag_MEETING_ITEM_STATE s = Member(own, open, muted, speaking, 0, false);
    // Must follow the call to Member, which has already marked the state as a member. Cameras get
    // no permissions and no open screen.
    s.item = MRI_CAMERA;
    return s;
}

// The last two parameters have defaults because the menu rows vary only the first three; the
// overlay rows set audio and muted to choose the microphone image.
tag_MEETING_ITEM_STATE AV(bool found, bool open, bool recording, bool audio = true,
                          bool muted = false) {
    tag_MEETING_ITEM_STATE s = Item(MRI_AV_CHANNEL);
    s.found = found;
    s.open = open;
    s.remoteRecording = recording;
    s.audio = audio;
    s.muted = muted;
    return s;
}

// The gateway flags matter to the menu only while the endpoint is connected. The overlay rows use
// state2, which lights the middle dot on its own.
tag_MEETING_ITEM_STATE Endpoint(bool connected, bool g0, bool g1, bool state2 = false) {
    tag_MEETING_ITEM_STATE s = Item(MRI_ENDPOINT);
    s.connected = connected;
    s.gateway0Open = g0;
    s.gateway1Open = g1;
    s.state2 = state2;
    return s;
}

// Carries the row type only. Cases are named from the prefix and the description, for example
// Rows/MeetingMenuModel.GreysAndChecksAsTheItemStands/gateway_root.
class MeetingMenuModel : public ::testing::TestWithParam<MenuRow> {};

TEST_P(MeetingMenuModel, GreysAndChecksAsTheItemStands) {
    const MenuRow& row = GetParam();
    const tag_MEETING_MENU m = MeetingTreeMenu(row.state);
    EXPECT_EQ(m.sub, row.sub);
    EXPECT_EQ(AsSet(m.greyed), row.greyed);
    EXPECT_EQ(AsSet(m.checked), row.checked);
}

// Muting needs an open video: a closed member who is muted has MMC_MUTE greyed and not checked.
// The own member cannot use the floor, remote mute, PTZ or removal commands, yet a greyed
// MMC_SPEAK still shows its check mark. An AV channel greys the command that would change nothing,
// so an open one with recording off greys both open commands and MMC_RECORD_OFF. An endpoint that
// is not connected checks nothing, even with both gateway flags set.
INSTANTIATE_TEST_SUITE_P(
    Rows, MeetingMenuModel,
    ::testing::Values(
        MenuRow{"own member closed greys floor rights removal and mute",
                Member(true, false, false, false, 0, false), MMS_MEMBER,
                {MMC_MUTE, MMC_SPEAK, MMC_REMOTE_MUTE, MMC_PTZ_RIGHT, MMC_REMOVE}, {}},
        MenuRow{"own member open muted with screen and desktop right",
                Member(true, true, true, true, kMemberPermDesktop | kMemberPermPTZ |
                                               kMemberPermRemoteMute, true),
                MMS_MEMBER, {MMC_SPEAK, MMC_REMOTE_MUTE, MMC_PTZ_RIGHT, MMC_REMOVE},
                // the own member's PTZ and remote-mute bits mark nothing
                {MMC_SPEAK, MMC_OPEN_VIDEO, MMC_MUTE, MMC_SCREEN, MMC_DESKTOP_RIGHT}},
        MenuRow{"other member open unmuted with every right",
                Member(false, true, false, false, 0x61, true), MMS_MEMBER, {},
                {MMC_OPEN_VIDEO, MMC_SCREEN, MMC_PTZ_RIGHT, MMC_REMOTE_MUTE, MMC_DESKTOP_RIGHT}},
        MenuRow{"other member closed speaking no rights",
                Member(false, false, true, true, 0, false), MMS_MEMBER, {MMC_MUTE}, {MMC_SPEAK}},
        MenuRow{"member unknown to the link changes nothing",
                [] { auto s = Member(false, true, true, true, 0x61, true); s.found = false; return s; }(),
                MMS_MEMBER, {}, {}},
        MenuRow{"own camera open muted greys floor", Camera(true, true, true, true), MMS_CAMERA,
                {MMC_SPEAK}, {MMC_SPEAK, MMC_OPEN_VIDEO, MMC_MUTE}},
        MenuRow{"other camera closed", Camera(false, false, false, false), MMS_CAMERA, {MMC_MUTE}, {}},
        MenuRow{"AV channel open recording off", AV(true, true, false), MMS_AV_CHANNEL,
                {MMC_OPEN_MAIN, MMC_OPEN_SUB, MMC_RECORD_OFF}, {}},
        MenuRow{"AV channel closed recording on", AV(true, false, true), MMS_AV_CHANNEL,
                {MMC_CLOSE_CHANNEL, MMC_RECORD_ON}, {}},
        MenuRow{"AV channel of no index changes nothing", AV(false, true, true), MMS_AV_CHANNEL, {}, {}},
        MenuRow{"AV root changes nothing", Item(MRI_AV_ROOT), MMS_AV_CHANNEL, {}, {}},
        MenuRow{"gateway root", Item(MRI_GATEWAY_ROOT), MMS_GATEWAY_ROOT, {}, {}},
        MenuRow{"endpoint connected with both channels open", Endpoint(true, true, true),
                MMS_ENDPOINT, {MMC_EDIT, MMC_DELETE, MMC_CALL},
                {MMC_OPEN_GATEWAY_MAIN, MMC_OPEN_GATEWAY_DUAL}},
        MenuRow{"endpoint connected dual stream only", Endpoint(true, false, true), MMS_ENDPOINT,
                {MMC_EDIT, MMC_DELETE, MMC_CALL}, {MMC_OPEN_GATEWAY_DUAL}},
        MenuRow{"endpoint not connected ignores open channels", Endpoint(false, true, true),
                MMS_ENDPOINT,
                {MMC_HANG_UP, MMC_OPEN_GATEWAY_MAIN, MMC_OPEN_GATEWAY_DUAL, MMC_USER_INPUT,
                 MMC_DUAL_ON, MMC_DUAL_OFF},
                {}},
        MenuRow{"group invited user and empty area", Item(MRI_OTHER), MMS_GROUP, {}, {}}),
    CaseName<MenuRow>);

// The fields top and middle are compared with dot[0] and dot[1]. An image of -1 means that no
// microphone image is drawn.
struct OverlayRow {
    const char* what;
    tag_MEETING_ITEM_STATE state;
    bool top, middle;
    int image;
};

class MeetingOverlay : public ::testing::TestWithParam<OverlayRow> {};

TEST_P(MeetingOverlay, DotsAndMicrophoneAsTheItemStands) {
    const OverlayRow& row = GetParam();
    const tag_MEETING_OVERLAY o = MeetingTreeOverlay(row.state);
    EXPECT_EQ(o.dot[0], row.top);
    EXPECT_EQ(o.dot[1], row.middle);
    EXPECT_EQ(o.image, row.image);
}

// A missing floor, or missing audio on an AV channel, outranks muting: the open camera that is
// muted but not speaking gets kOverlayNoFloor, and kOverlayMuted appears only once it speaks.
// Speaking unmuted gives -1. Cameras and AV channels show nothing while closed, whatever their
// other flags say. An endpoint lights the top dot for its connection and the middle one for its
// second state.
INSTANTIATE_TEST_SUITE_P(
    Rows, MeetingOverlay,
    ::testing::Values(
        // A member shows his microphone state whether or not his video is open.
        OverlayRow{"member closed without floor", Member(false, false, false, false, 0, false),
                   false, false, kOverlayNoFloor},
        OverlayRow{"member open speaking muted", Member(false, true, true, true, 0, false), false,
                   true, kOverlayMuted},
        OverlayRow{"member open speaking", Member(false, true, false, true, 0, false), false, true, -1},
        OverlayRow{"camera closed shows nothing", Camera(false, false, true, false), false, false, -1},
        OverlayRow{"camera open without floor", Camera(false, true, true, false), false, true,
                   kOverlayNoFloor},
        OverlayRow{"camera open speaking muted", Camera(false, true, true, true), false, true,
                   kOverlayMuted},
        OverlayRow{"AV closed shows nothing", AV(true, false, false, false), false, false, -1},
        OverlayRow{"AV open without audio", AV(true, true, false, false, true), false, true,
                   kOverlayNoFloor},
        OverlayRow{"AV open with audio muted", AV(true, true, false, true, true), false, true,
                   kOverlayMuted},
        OverlayRow{"endpoint connected", Endpoint(true, false, false, false), true, false, -1},
        OverlayRow{"endpoint second state only", Endpoint(false, false, false, true), false, true, -1},
        OverlayRow{"group", Item(MRI_OTHER), false, false, -1}),
    CaseName<OverlayRow>);

}  // namespace
