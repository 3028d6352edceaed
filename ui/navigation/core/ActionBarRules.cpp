/*
 * Turns a plain state into text keys and enable states for the five buttons. ActionBarTexts
 * supplies the starting texts of a target kind; RefreshActionBar copies the view shown now and
 * hands the copy to the helper of the kind. Whatever a helper leaves unwritten therefore carries
 * over from the view before. Inside a helper a later write wins over an earlier one, so the
 * restrictions for meetings, rights and the own member stand after the general rules. No state is
 * kept between calls.
 */
#include "ui/navigation/core/ActionBarRules.h"

namespace {

void Set(tag_ACTION_BAR_VIEW& v, int button, bool on) { v.enabled[button] = on; }
void Text(tag_ACTION_BAR_VIEW& v, int button, const char* key) { v.text[button] = key; }
// The text offers the opposite of the present state: an unmuted source gets main_user_mute, a
// muted one main_user_audio.
const char* MuteText(bool muted) { return muted ? "main_user_audio" : "main_user_mute"; }

void RefreshUser(const tag_ACTION_BAR_STATE& s, tag_ACTION_BAR_VIEW& v) {
    if (s.self) {
        Set(v, ABB_FIRST, false);
        Set(v, ABB_SECOND, true);
    } else {
        Set(v, ABB_FIRST, true);
        Text(v, ABB_FIRST, s.callMember ? "main_user_cancel_call" : "main_user_call");
        Set(v, ABB_SECOND, false);
    }
    // The second text follows the open state for other users too, although their second button was
    // disabled just above. The third text is left alone while closed, since that button is
    // disabled then.
    if (s.open) {
        Text(v, ABB_SECOND, "main_user_close");
        Set(v, ABB_THIRD, true);
        Set(v, ABB_FOURTH, true);
        Text(v, ABB_THIRD, MuteText(s.muted));
        Set(v, ABB_SNAPSHOT, true);
    } else {
        Text(v, ABB_SECOND, "main_user_open");
        Set(v, ABB_THIRD, false);
        Set(v, ABB_FOURTH, false);
        Set(v, ABB_SNAPSHOT, false);
    }
    // Must come last to override the writes above. The snapshot button is left out, so with the
    // camera open in a meeting it is the one button still enabled.
    if (s.busy == ABS_MEETING) {
        Set(v, ABB_FIRST, false);
        Set(v, ABB_SECOND, false);
        Set(v, ABB_THIRD, false);
        Set(v, ABB_FOURTH, false);
    }
}

// Writes enable states only; the texts stay as ActionBarTexts gave them, because opposite actions
// have separate buttons here. Idle enables the first two, a call enables all four, and a meeting
// leaves the last two off while the first two depend on the right.
void RefreshDevice(const tag_ACTION_BAR_STATE& s, tag_ACTION_BAR_VIEW& v) {
    Set(v, ABB_SNAPSHOT, false);
    bool firstTwo = true;
    bool lastTwo = false;
    if (s.busy == ABS_CALL) {
        lastTwo = true;
    } else if (s.busy == ABS_MEETING) {
        firstTwo = s.right;
    }
    Set(v, ABB_FIRST, firstTwo);
    Set(v, ABB_SECOND, firstTwo);
    Set(v, ABB_THIRD, lastTwo);
    Set(v, ABB_FOURTH, lastTwo);
}

void RefreshChannel(const tag_ACTION_BAR_STATE& s, tag_ACTION_BAR_VIEW& v) {
    Set(v, ABB_FIRST, true);
    Set(v, ABB_SNAPSHOT, true);
    Text(v, ABB_SECOND, MuteText(s.muted));
    Text(v, ABB_FIRST, s.open ? "main_user_close" : "main_user_open");
    Set(v, ABB_SECOND, s.open);
    Set(v, ABB_THIRD, s.open);
    Set(v, ABB_FOURTH, s.open);
    // The busy state alone settles the third button, as each branch writes it again. During a call
    // it is enabled even for a closed channel. The meeting branch keeps whatever text it had.
    if (s.busy == ABS_IDLE) {
        Set(v, ABB_THIRD, false);
        Text(v, ABB_THIRD, "main_user_start_broadcast");
    } else if (s.busy == ABS_CALL) {
        Set(v, ABB_THIRD, true);
        Text(v, ABB_THIRD, s.broadcasting ? "main_user_stop_broadcast" : "main_user_start_broadcast");
    } else {
        Set(v, ABB_THIRD, false);
        // Lacking the right blocks only opening and closing; on an open channel the second and
        // fourth buttons stay enabled.
        if (!s.right) {
            Set(v, ABB_FIRST, false);
        }
    }
}

void RefreshMember(const tag_ACTION_BAR_STATE& s, tag_ACTION_BAR_VIEW& v) {
    // Starting from all disabled also covers the snapshot button, which nothing below enables for
    // members, and a member that is not found.
    for (bool& e : v.enabled) {
        e = false;
    }
    if (!s.memberFound) {
        return;
    }
    if (s.open) {
        Text(v, ABB_FIRST, "main_user_close");
        Set(v, ABB_FIRST, true);
        Text(v, ABB_SECOND, MuteText(s.muted));
        Set(v, ABB_SECOND, true);
        Set(v, ABB_THIRD, true);
        Set(v, ABB_FOURTH, true);
    } else {
        Text(v, ABB_FIRST, "main_user_open");
        Set(v, ABB_FIRST, true);
        Set(v, ABB_SECOND, false);
        Set(v, ABB_THIRD, true);
        // While closed, the fourth button works for the member as a whole but not for a single
        // camera.
        Set(v, ABB_FOURTH, s.kind == TSK_MEMBER);
    }
    Text(v, ABB_THIRD, s.speaking ? "main_user_stop_speech" : "main_user_speech");
    if (!s.right) {
        Set(v, ABB_FIRST, false);
        Set(v, ABB_SECOND, false);
        Set(v, ABB_THIRD, false);
        // Without the right, one case survives: for an open camera target (kind 5) the fourth
        // button stays enabled, while kind 4 loses all four.
        Set(v, ABB_FOURTH, s.kind == TSK_MEMBER_CAMERA && s.open);
    }
    // Stands after the rights check so that it holds with or without the right.
    if (s.ownMember) {
        Set(v, ABB_THIRD, false);
    }
}

}  // namespace

// Only the texts are decided here; the enable states are the struct's defaults, all true. The
// snapshot entry stays null, as do all entries for kinds without a case, such as a relay station.
tag_ACTION_BAR_VIEW ActionBarTexts(int kind) {
    tag_ACTION_BAR_VIEW v;
    const char* first = nullptr;
    const char* second = nullptr;
    const char* third = nullptr;
    const char* fourth = nullptr;
    switch (kind) {
    case TSK_USER:
        first = "main_user_call", second = "main_user_open", third = "main_user_mute",
        fourth = "main_user_control";
        break;
    case TSK_DEVICE:
        first = "main_user_open", second = "main_user_close", third = "main_user_start_broadcast",
        fourth = "main_user_stop_broadcast";
        break;
    case TSK_CHANNEL:
        first = "main_user_open", second = "main_user_mute", third = "main_user_start_broadcast",
        fourth = "main_user_control";
        break;
    case TSK_MEMBER:
    case TSK_MEMBER_CAMERA:
        first = "main_user_open", second = "main_user_mute", third = "main_user_speech",
        fourth = "main_user_control";
        break;
    default:
        break;
    }
    v.text[ABB_FIRST] = first;
    v.text[ABB_SECOND] = second;
    v.text[ABB_THIRD] = third;
    v.text[ABB_FOURTH] = fourth;
    return v;
}

int ActionBarMemberCamera(int kind, int sub) {
    // Kind 5 with sub 3 gives 3, with sub 8 gives 0; kind 4 gives 0 whatever sub is. Zero is also
    // a valid camera, so the result does not reveal a rejected sub.
    if (kind != TSK_MEMBER_CAMERA || sub < 0 || sub > 7) {
        return 0;
    }
    return sub;
}

tag_ACTION_BAR_VIEW RefreshActionBar(const tag_ACTION_BAR_STATE& state,
                                     const tag_ACTION_BAR_VIEW& current) {
    tag_ACTION_BAR_VIEW v = current;
    switch (state.kind) {
    case TSK_USER:
        RefreshUser(state, v);
        break;
    case TSK_DEVICE:
        RefreshDevice(state, v);
        break;
    case TSK_CHANNEL:
        RefreshChannel(state, v);
        break;
    case TSK_MEMBER:
    case TSK_MEMBER_CAMERA:
        RefreshMember(state, v);
        break;
    case TSK_RELAY_STATION:
        // A relay station has no actions: every button is shown disabled.
        for (bool& e : v.enabled) {
            e = false;
        }
        break;
    // An unlisted kind returns the current view unchanged, enable states included.
    default:
        break;
    }
    return v;
}
