// The meeting layer's room state: the room's layout on the local meeting screen, full screen,
// the speaking rights of the own camera, the room-wide mute and the whiteboard's cell.

#include "app/layers/CNUVROMeeting.h"
#include "app/wall/VideoLayoutManager.h"
#include "app/wall/VideoLayoutWindow.h"
#include "app/wall/VideoWallTypes.h"
#include "media/channels/api/CAVManager.h"
#include "ui/trees/CMeetingUserTreeCtrl.h"

// Works on a copy because only the Screen field differs from the received record.
void CNUVROMeeting::ApplyRoomLayout(const tag_VIDEO_WINDOWS_LAYOUT& layout) {
    // The sender's Screen byte names a screen of his own wall; here the room's layout
    // rearranges (and saves) the local meeting screen only.
    tag_VIDEO_WINDOWS_LAYOUT local = layout;
    local.Screen = static_cast<int8_t>(GetMeetingScreen());
    ApplyLayout(&local, false);
}

void CNUVROMeeting::OnMeetingLayout(const tag_VIDEO_WINDOWS_LAYOUT* layout) {
    if (layout != nullptr) {
        ApplyRoomLayout(*layout);
    }
}

// The order matters: the layout is applied first, so the mute, the board's cell number and the
// maximised cell act on the arranged screen.
void CNUVROMeeting::OnMeetingStateChanged(const tag_MEETING_STATE* state) {
    if (state == nullptr) {
        return;
    }
    ApplyRoomLayout(state->Layout);
    if (state->FullScreen != 0) {
        // A cleared flag leaves the display as it is.
        EnterFullScreen(false);
    }
    // The flag grants speech, so it is inverted: AllHostsSpeak 0 mutes a host's own window and 1
    // unmutes it, and likewise for attendees. Other roles keep their state.
    if (VideoLayoutWindow* own = FindVideoWindow(VWK_LOCAL, 0, 0)) {
        const int32_t role = GetMeetingUserType(0);
        if (role == MEETING_USER_HOST) {
            own->SetMute(state->AllHostsSpeak == 0);
        } else if (role == MEETING_USER_ATTENDEE) {
            own->SetMute(state->AllAttendeesSpeak == 0);
        }
    }
    if (state->AllMuted != 0) {
        // Unmuting comes with the remote-mute permission only.
        if (CAVManager* av = GetAVManager()) {
            av->SetMeetingMute(1);
        }
        RepaintMainWindow();
    }
    if (state->WhiteboardOpen != 0) {
        // syncMeeting is false because this state came from the room; announcing it would send it
        // back.
        ShowWhiteboard(state->WhiteboardWindow, false, false);
        const int meetingScreen = GetMeetingScreen();
        VideoLayoutManager* manager =
            meetingScreen >= 0 && meetingScreen < VWL_MAX_SCREENS ? GetScreen(meetingScreen) : nullptr;
        // Only now can the board be maximised, since ShowWhiteboard has just put it on the wall.
        if (state->WhiteboardFocused != 0 && manager != nullptr) {
            manager->MaximizeContent(VWK_WHITEBOARD, 0, 0, true);
        }
    } else {
        CloseWhiteboard(false);
    }
}

void CNUVROMeeting::OnFullScreen(BYTE on) {
    if (on != 0) {
        EnterFullScreen(false);
    } else {
        LeaveFullScreen(false);
    }
}

// Opens the board or, if the chosen screen already has it, moves it to the given cell. Outside a
// room it does nothing.
void CNUVROMeeting::ShowWhiteboard(int cell, bool preferFree, bool syncMeeting) {
    if (GetMeetingState() != MEETING_STATE_IN_ROOM) {
        return;
    }
    const int meetingScreen = GetMeetingScreen();
    VideoLayoutManager* manager = GetLayoutManager(meetingScreen, preferFree);
    if (manager == nullptr) {
        return;
    }
    const bool grow = preferFree && CanUseOtherScreen(meetingScreen);
    // An existing board is swapped into place, never opened twice on one screen. A cell number
    // without a window leaves it where it is.
    if (manager->HasWhiteboard()) {
        VideoLayoutWindow* board = manager->FindWindow(VWK_WHITEBOARD, 0, 0);
        VideoLayoutWindow* at = manager->GetWindowAt(cell);
        if (board != nullptr && at != nullptr && board != at) {
            board->SwapContent(at);
        }
    } else {
        manager->OpenWhiteboard(cell, grow);
    }
    if (syncMeeting) {
        // The board is looked up again because it may have ended in a cell other than the one
        // asked for, -1 for instance; the room is told the actual index.
        if (VideoLayoutWindow* board = manager->FindWindow(VWK_WHITEBOARD, 0, 0)) {
            SetWhiteboardState(1, static_cast<BYTE>(board->GetIndex()));
        }
    }
}

void CNUVROMeeting::CloseWhiteboard(bool syncMeeting) {
    if (VideoLayoutManager* manager = GetLayoutManager(GetMeetingScreen(), false)) {
        if (VideoLayoutWindow* board = manager->FindWindow(VWK_WHITEBOARD, 0, 0)) {
            board->CloseContent();
        }
    }
    // The room is told even if no board was found on the local screen.
    if (syncMeeting) {
        SetWhiteboardState(0, 0);
    }
}

void CNUVROMeeting::RedrawMeetingTree() {
    CMeetingUserTreeCtrl* tree = IsInMeeting() ? GetMeetingTree() : nullptr;
    if (tree != nullptr) {
        tree->Redraw();
    }
}
