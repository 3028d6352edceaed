// The action bar's refresh rules as one truth table: each target kind in each busy state,
// with and without the meeting right, against the state of what the target shows. A row
// gives the five buttons in screen order (1087, 1088, 1091, 1089, 1090) as "+" or "-" and
// the text key each carries after SetTarget's texts and the refresh.

#include "ui/navigation/core/CaseName.h"
#include "ui/navigation/core/ActionBarRules.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Compares the action bar's computed view with a table: a row's state goes to RefreshActionBar
// together with the starting texts of its kind, and Render turns the result into one string.
// States are built by nesting small helpers around S, so a row spells out just what differs from
// the defaults. Render writes a sign and a text key for each button; a null text leaves the bare
// sign, which is how the third button appears in the rows. Two separate tests cover texts the
// refresh leaves alone and the range of camera numbers.
std::string Render(const tag_ACTION_BAR_VIEW& v) {
    std::string out;
    for (int i = 0; i < ABB_COUNT; ++i) {
        if (i) {
            out += " ";
        }
        out += v.enabled[i] ? "+" : "-";
        out += v.text[i] ? v.text[i] : "";
    }
    return out;
}

// The field what serves both as the failure message and, through CaseName, as the test's name.
// Names must stay unique after punctuation has become '_', so two descriptions may not differ in
// punctuation alone.
struct RefreshRow {
    const char* what;
    tag_ACTION_BAR_STATE state;
    const char* want;
};

// Fields not set here keep the defaults of the struct, and the rows count on those being off. The
// meeting right is on unless a row passes false.
tag_ACTION_BAR_STATE S(int kind, int busy, bool right = true) {
    tag_ACTION_BAR_STATE s;
    s.kind = kind;
    s.busy = busy;
    s.right = right;
    return s;
}
// This helper and the ones after it take the state by value, change one field of the copy and
// return it through the comma operator. They can be nested in any order: Muted(Open(Self(S(1,
// ABS_CALL)))) is the own user in a call with both flags set.
tag_ACTION_BAR_STATE Self(tag_ACTION_BAR_STATE s) { return s.self = true, s; }
tag_ACTION_BAR_STATE Open(tag_ACTION_BAR_STATE s) { return s.open = true, s; }
tag_ACTION_BAR_STATE Muted(tag_ACTION_BAR_STATE s) { return s.muted = true, s; }
tag_ACTION_BAR_STATE Member(tag_ACTION_BAR_STATE s) { return s.callMember = true, s; }
tag_ACTION_BAR_STATE Casting(tag_ACTION_BAR_STATE s) { return s.broadcasting = true, s; }
tag_ACTION_BAR_STATE Found(tag_ACTION_BAR_STATE s) { return s.memberFound = true, s; }
tag_ACTION_BAR_STATE Speaking(tag_ACTION_BAR_STATE s) { return s.speaking = true, s; }
tag_ACTION_BAR_STATE Own(tag_ACTION_BAR_STATE s) { return s.ownMember = true, s; }
tag_ACTION_BAR_STATE Cam(tag_ACTION_BAR_STATE s, int sub) { return s.sub = sub, s; }

// Signs and keys stand in screen order, so the fourth and fifth entries belong to ids 1089 and
// 1090. For a closed channel in a call the string reads: open usable, mute grey, snapshot usable,
// broadcast usable, control grey. In a meeting the broadcast entries are grey with or without the
// right. Losing the right greys a channel's open and close button but leaves the mute and control
// of an open channel usable. For a member it greys all five, while an open member camera keeps its
// control.
const RefreshRow kRows[] = {
    // Kind 1, oneself.
    {"self, closed", Self(S(1, ABS_IDLE)),
     "-main_user_call +main_user_open - -main_user_mute -main_user_control"},
    {"self, open", Open(Self(S(1, ABS_IDLE))),
     "-main_user_call +main_user_close + +main_user_mute +main_user_control"},
    {"self, open and muted", Muted(Open(Self(S(1, ABS_CALL)))),
     "-main_user_call +main_user_close + +main_user_audio +main_user_control"},
    {"self in a meeting, open", Open(Self(S(1, ABS_MEETING))),
     "-main_user_call -main_user_close + -main_user_mute -main_user_control"},
    // Kind 1, another user.
    {"other, closed", S(1, ABS_IDLE),
     "+main_user_call -main_user_open - -main_user_mute -main_user_control"},
    {"other, a member of the own call", Member(S(1, ABS_CALL)),
     "+main_user_cancel_call -main_user_open - -main_user_mute -main_user_control"},
    {"other, his window open and muted", Muted(Open(S(1, ABS_CALL))),
     "+main_user_call -main_user_close + +main_user_audio +main_user_control"},
    {"other in a meeting, open", Open(S(1, ABS_MEETING)),
     "-main_user_call -main_user_close + -main_user_mute -main_user_control"},
    // Kind 2.
    {"device, idle", S(2, ABS_IDLE),
     "+main_user_open +main_user_close - -main_user_start_broadcast -main_user_stop_broadcast"},
    {"device, in a call", S(2, ABS_CALL),
     "+main_user_open +main_user_close - +main_user_start_broadcast +main_user_stop_broadcast"},
    {"device, meeting with right", S(2, ABS_MEETING),
     "+main_user_open +main_user_close - -main_user_start_broadcast -main_user_stop_broadcast"},
    {"device, meeting without right", S(2, ABS_MEETING, false),
     "-main_user_open -main_user_close - -main_user_start_broadcast -main_user_stop_broadcast"},
    // Kind 3.
    {"channel, idle, closed", S(3, ABS_IDLE),
     "+main_user_open -main_user_mute + -main_user_start_broadcast -main_user_control"},
    {"channel, idle, open and muted", Muted(Open(S(3, ABS_IDLE))),
     "+main_user_close +main_user_audio + -main_user_start_broadcast +main_user_control"},
    {"channel, in a call, closed: broadcast still usable", S(3, ABS_CALL),
     "+main_user_open -main_user_mute + +main_user_start_broadcast -main_user_control"},
    {"channel, in a call, open and broadcasting", Casting(Open(S(3, ABS_CALL))),
     "+main_user_close +main_user_mute + +main_user_stop_broadcast +main_user_control"},
    {"channel, meeting with right, open", Open(S(3, ABS_MEETING)),
     "+main_user_close +main_user_mute + -main_user_start_broadcast +main_user_control"},
    {"channel, meeting without right, open", Open(S(3, ABS_MEETING, false)),
     "-main_user_close +main_user_mute + -main_user_start_broadcast +main_user_control"},
    // Kinds 4 and 5.
    {"member not found", S(4, ABS_MEETING),
     "-main_user_open -main_user_mute - -main_user_speech -main_user_control"},
    {"member, camera closed", Found(S(4, ABS_MEETING)),
     "+main_user_open -main_user_mute - +main_user_speech +main_user_control"},
    {"member, open, muted, speaking", Speaking(Muted(Open(Found(S(4, ABS_MEETING))))),
     "+main_user_close +main_user_audio - +main_user_stop_speech +main_user_control"},
    {"own member, open", Own(Open(Found(S(4, ABS_MEETING)))),
     "+main_user_close +main_user_mute - -main_user_speech +main_user_control"},
    {"member camera, closed: no control", Cam(Found(S(5, ABS_MEETING)), 3),
     "+main_user_open -main_user_mute - +main_user_speech -main_user_control"},
    {"member without right, open", Open(Found(S(4, ABS_MEETING, false))),
     "-main_user_close -main_user_mute - -main_user_speech -main_user_control"},
    {"member camera without right, open: control stays", Open(Found(S(5, ABS_MEETING, false))),
     "-main_user_close -main_user_mute - -main_user_speech +main_user_control"},
    {"member camera without right, closed", Found(S(5, ABS_MEETING, false)),
     "-main_user_open -main_user_mute - -main_user_speech -main_user_control"},
    // Kind 6.
    {"relay station", S(6, ABS_CALL), "- - - - -"},
};

class RefreshTable : public ::testing::TestWithParam<RefreshRow> {};

TEST_P(RefreshTable, TextsAndEnableStates) {
    const RefreshRow& row = GetParam();
    // The refresh works on top of the texts it is given, so it has to start from those of the same
    // kind; a key it does not replace comes through unchanged.
    const tag_ACTION_BAR_VIEW after =
        RefreshActionBar(row.state, ActionBarTexts(row.state.kind));
    // One string holds all five buttons, so a failure shows the whole bar and not just the first
    // button that differs.
    EXPECT_EQ(Render(after), row.want) << row.what;
}

// CaseName makes the row "self, closed" run as "self__closed", the comma and the space each giving
// one underscore.
INSTANTIATE_TEST_SUITE_P(ActionBar, RefreshTable, ::testing::ValuesIn(kRows),
                         CaseName<RefreshRow>);

TEST(ActionBarRules, RefreshKeepsTextsItDoesNotSet) {
    tag_ACTION_BAR_VIEW current = ActionBarTexts(TSK_DEVICE);
    // A marker that is no real text key: if the refresh cleared or replaced the snapshot text of a
    // device, the comparison below would notice.
    current.text[ABB_SNAPSHOT] = "kept";
    const tag_ACTION_BAR_VIEW after = RefreshActionBar(S(2, ABS_IDLE), current);
    EXPECT_STREQ(after.text[ABB_SNAPSHOT], "kept");
    // A relay station starts without texts. The pointer is null rather than an empty string, and
    // code that prints it has to check for that, as Render does.
    EXPECT_EQ(ActionBarTexts(TSK_RELAY_STATION).text[ABB_FIRST], nullptr);
}

TEST(ActionBarRules, MemberCameraOutsideItsRangeIsCameraZero) {
    // Each element is an array holding one pair of the number given and the camera expected, hence
    // the c[0] in the loop.
    const std::pair<int, int> cases[][1] = {{{7, 7}}, {{8, 0}}, {{-1, 0}}, {{3, 3}}};
    for (const auto& c : cases) {
        // Numbers 0 to 7 are kept, and one outside falls back to 0 instead of being clamped to the
        // nearest end: 7 stays 7, but 8 gives 0.
        EXPECT_EQ(ActionBarMemberCamera(TSK_MEMBER_CAMERA, c[0].first), c[0].second);
    }
    // A plain member has no camera number, so even 5, which lies inside the range, gives camera 0.
    EXPECT_EQ(ActionBarMemberCamera(TSK_MEMBER, 5), 0);
}

}  // namespace
