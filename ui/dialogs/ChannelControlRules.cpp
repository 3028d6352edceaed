/*
 * Works out the panel's buttons as a chain of overrides on a copy of the previous view: everything
 * on, then limits by content kind, by meeting management and by the own rights. Later steps
 * overwrite earlier ones, so their order decides the result. The delay and placement functions are
 * independent of this chain.
 */
#include "ui/dialogs/ChannelControlRules.h"

namespace {

constexpr int kOwnLocal = 2;
constexpr int kRemoteUser = 3;

// Changes the enable only, so the check keeps its previous value; Clear resets both.
void Set(tag_CHANNEL_CONTROL_VIEW& v, int button, BYTE enable) { v.enable[button] = enable; }
void Clear(tag_CHANNEL_CONTROL_VIEW& v, int button) {
    v.enable[button] = 0;
    v.check[button] = 0;
}

}  // namespace

tag_CHANNEL_CONTROL_VIEW UpdateChannelControls(const tag_CHANNEL_CONTROL_INPUT& in,
                                               const tag_CHANNEL_CONTROL_VIEW& previous) {
    tag_CHANNEL_CONTROL_VIEW v = previous;
    v.apply = true;
    if (!in.hasTarget || !in.hasContent) {
        for (int i = 0; i < CCB_COUNT; ++i) Clear(v, i);
        v.bufferEnabled = false;
        return v;
    }
    for (int i = 0; i < CCB_COUNT; ++i) Set(v, i, 1);
    const bool screen = in.camera == CHANNEL_CONTROL_SCREEN_CAMERA;
    if (in.kind == kOwnLocal) {
        for (int b : {CCB_INPUT, CCB_FLIP, CCB_ADJUST}) Set(v, b, screen ? 0 : 1);
        v.bufferEnabled = false;
    } else {
        for (int b : {CCB_INPUT, CCB_FLIP, CCB_ADJUST, CCB_COLOUR}) Set(v, b, 0);
        v.bufferEnabled = true;
    }
    if (in.inMeeting && in.manager) {
        Set(v, CCB_VIDEO_SETTINGS, 1);
        Set(v, CCB_AUDIO_SETTINGS, 1);
        if (screen) {
            Clear(v, CCB_PTZ);
            Set(v, CCB_REMOTE_CONTROL, 1);
        } else {
            Set(v, CCB_PTZ, 1);
            Clear(v, CCB_REMOTE_CONTROL);
        }
        if (!in.memberFound || in.camera > CHANNEL_CONTROL_SCREEN_CAMERA) {
            v.apply = false;
            return v;
        }
        v.check[CCB_SILENCE] = in.memberAudioOff ? 1 : 0;
    } else {
        Set(v, CCB_MUTE, 0);
        Clear(v, CCB_REMOTE_CONTROL);
        Set(v, CCB_VIDEO_SETTINGS, 0);
        Set(v, CCB_AUDIO_SETTINGS, 0);
        Clear(v, CCB_SILENCE);
    }
    v.check[CCB_MUTE] = in.muted ? 1 : 0;
    v.check[CCB_TITLE] = in.titleShown ? 1 : 0;
    v.check[CCB_FULL_SCREEN] = in.fullScreen ? 1 : 0;
    // Runs after the manager branch and overrides it. With ownPermissions 0x40, PTZ goes off and a
    // remote user's camera 7 gets remote control; with 0x01 it is the other way round.
    if (in.inMeeting && !in.meetingRight) {
        Set(v, CCB_PTZ, (in.ownPermissions & MEMBER_RIGHT_PTZ) != 0 ? 1 : 0);
        if (in.kind == kRemoteUser && screen) {
            const bool desktop = (in.ownPermissions & MEMBER_RIGHT_DESKTOP) != 0;
            Set(v, CCB_REMOTE_CONTROL, desktop ? 1 : 0);
            if (desktop) v.check[CCB_REMOTE_CONTROL] = in.remoteControl ? 1 : 0;
        }
        for (int b : {CCB_SILENCE, CCB_FULL_SCREEN, CCB_CLOSE, CCB_MOVE_TO}) Set(v, b, 0);
    }
    if (in.kind != kRemoteUser) Set(v, CCB_SILENCE, 0);
    v.check[CCB_MOVE_TO] = in.moveToVisible ? 1 : 0;
    return v;
}

// The first item not below the delay wins: 120 ms opens on 200 (index 3), and anything above 500
// on 1000 (index 6).
int ChannelBufferItemForDelay(int delayMs) {
    constexpr int kLast = static_cast<int>(sizeof(kChannelBufferItems) / sizeof(kChannelBufferItems[0])) - 1;
    for (int i = 0; i < kLast; ++i) {
        if (delayMs <= kChannelBufferItems[i]) return i;
    }
    return kLast;
}

POINT PlaceBesideCell(const RECT& cell, const RECT& layout, int width, int height) {
    POINT p{cell.left, cell.bottom};
    if (p.x + width > layout.right) p.x = layout.right - width;
    if (p.y + height > layout.bottom) {
        p.y = cell.top - height;
        // For a cell from y 100 to 300 in a layout from 0 to 400, a height of 150 fits neither
        // below (450) nor above (-50), so the top becomes 150.
        if (p.y < layout.top) p.y = cell.bottom - height;
    }
    return p;
}
