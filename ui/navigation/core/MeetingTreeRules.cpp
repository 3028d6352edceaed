/*
 * Derives the context menu and the overlay marks of a meeting tree item from a snapshot of its
 * state. MeetingTreeMenu picks a submenu by item kind and, for a found item, has helpers append
 * commands to a checked and a greyed list. MeetingTreeOverlay switches on the same kinds on its
 * own and does not look at the found flag. Both build their result afresh from the state passed
 * in.
 */
#include "ui/navigation/core/MeetingTreeRules.h"

namespace {

// What member (camera 0) and camera menus share: floor, open and mute marks.
void VideoMarks(const tag_MEETING_ITEM_STATE& s, tag_MEETING_MENU& m) {
    // The lists do not exclude each other: an own member who is speaking gets MMC_SPEAK checked
    // here and greyed by the caller.
    if (s.speaking) {
        m.checked.push_back(MMC_SPEAK);
    }
    // The muted flag counts only while the video is open; otherwise the mute command is greyed and
    // never checked.
    if (s.open) {
        m.checked.push_back(MMC_OPEN_VIDEO);
        if (s.muted) {
            m.checked.push_back(MMC_MUTE);
        }
    } else {
        m.greyed.push_back(MMC_MUTE);
    }
}

void MemberMenu(const tag_MEETING_ITEM_STATE& s, tag_MEETING_MENU& m) {
    VideoMarks(s, m);
    if (s.screenOpen) {
        m.checked.push_back(MMC_SCREEN);
    }
    // For the own member the PTZ and remote mute bits are not looked at, so these commands appear
    // greyed without a check mark.
    if (s.own) {
        m.greyed.insert(m.greyed.end(), {MMC_SPEAK, MMC_REMOTE_MUTE, MMC_PTZ_RIGHT, MMC_REMOVE});
    } else {
        if ((s.permissions & kMemberPermPTZ) != 0) {
            m.checked.push_back(MMC_PTZ_RIGHT);
        }
        if ((s.permissions & kMemberPermRemoteMute) != 0) {
            m.checked.push_back(MMC_REMOTE_MUTE);
        }
    }
    // Outside the branch above on purpose of the rule: the desktop bit is shown for the own member
    // as well.
    if ((s.permissions & kMemberPermDesktop) != 0) {
        m.checked.push_back(MMC_DESKTOP_RIGHT);
    }
}

void CameraMenu(const tag_MEETING_ITEM_STATE& s, tag_MEETING_MENU& m) {
    VideoMarks(s, m);
    if (s.own) {
        m.greyed.push_back(MMC_SPEAK);
    }
}

void EndpointMenu(const tag_MEETING_ITEM_STATE& s, tag_MEETING_MENU& m) {
    if (s.connected) {
        m.greyed.insert(m.greyed.end(), {MMC_EDIT, MMC_DELETE, MMC_CALL});
        if (s.gateway0Open) {
            m.checked.push_back(MMC_OPEN_GATEWAY_MAIN);
        }
        if (s.gateway1Open) {
            m.checked.push_back(MMC_OPEN_GATEWAY_DUAL);
        }
    } else {
        // The gateway open flags are ignored while disconnected, so neither open command can be
        // checked then.
        m.greyed.insert(m.greyed.end(), {MMC_HANG_UP, MMC_OPEN_GATEWAY_MAIN, MMC_OPEN_GATEWAY_DUAL,
                                         MMC_USER_INPUT, MMC_DUAL_ON, MMC_DUAL_OFF});
    }
}

}  // namespace

tag_MEETING_MENU MeetingTreeMenu(const tag_MEETING_ITEM_STATE& s) {
    tag_MEETING_MENU m;
    switch (s.item) {
    case MRI_MEMBER:
        m.sub = MMS_MEMBER;
        // An item that is not found still gets its submenu, with nothing checked or greyed.
        if (s.found) {
            MemberMenu(s, m);
        }
        break;
    case MRI_CAMERA:
        m.sub = MMS_CAMERA;
        if (s.found) {
            CameraMenu(s, m);
        }
        break;
    case MRI_AV_CHANNEL:
        m.sub = MMS_AV_CHANNEL;
        if (s.found) {
            if (s.open) {
                m.greyed.insert(m.greyed.end(), {MMC_OPEN_MAIN, MMC_OPEN_SUB});
            } else {
                m.greyed.push_back(MMC_CLOSE_CHANNEL);
            }
            // Exactly one record command is greyed each time. An open channel being recorded greys
            // MMC_OPEN_MAIN, MMC_OPEN_SUB and MMC_RECORD_ON.
            m.greyed.push_back(s.remoteRecording ? MMC_RECORD_ON : MMC_RECORD_OFF);
        }
        break;
    case MRI_AV_ROOT:
        m.sub = MMS_AV_CHANNEL;
        break;
    case MRI_GATEWAY_ROOT:
        m.sub = MMS_GATEWAY_ROOT;
        break;
    case MRI_ENDPOINT:
        m.sub = MMS_ENDPOINT;
        if (s.found) {
            EndpointMenu(s, m);
        }
        break;
    default:
        m.sub = MMS_GROUP;
        break;
    }
    return m;
}

tag_MEETING_OVERLAY MeetingTreeOverlay(const tag_MEETING_ITEM_STATE& s) {
    tag_MEETING_OVERLAY o;
    switch (s.item) {
    case MRI_MEMBER:
        o.dot[1] = s.open;
        // Unlike a camera, a member gets its image even while the video is closed. Missing floor
        // outranks muting: a muted member without the floor shows kOverlayNoFloor.
        if (!s.speaking) {
            o.image = kOverlayNoFloor;
        } else if (s.muted) {
            o.image = kOverlayMuted;
        }
        break;
    case MRI_CAMERA:
        if (s.open) {
            o.dot[1] = true;
            o.image = !s.speaking ? kOverlayNoFloor : (s.muted ? kOverlayMuted : -1);
        }
        break;
    case MRI_AV_CHANNEL:
        // Here the audio flag takes the place that speaking has for a camera.
        if (s.open) {
            o.dot[1] = true;
            o.image = !s.audio ? kOverlayNoFloor : (s.muted ? kOverlayMuted : -1);
        }
        break;
    case MRI_ENDPOINT:
        // Endpoints use both dots and leave the image at its default.
        o.dot[0] = s.connected;
        o.dot[1] = s.state2;
        break;
    default:
        break;
    }
    return o;
}
