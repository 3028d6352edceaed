#include "app/layers/CNUVROMeeting.h"

#include "cms/CMSTypes.h"

bool CNUVROMeeting::CheckMeetingRight(bool) { return true; }

void CNUVROMeeting::OnMeetingData() { ProcessMeetingPackets(); }

void CNUVROMeeting::OnMeetingLinkState(WPARAM kind, LPARAM value) {
    switch (kind) {
    case 1:
        OnMeetingState(static_cast<int32_t>(value));
        break;
    case 2:
        LeaveMeeting();
        break;
    default:
        // Error codes of the meeting link: the rejoin that reacts to them comes with the
        // room handling.
        break;
    }
}

void CNUVROMeeting::OnRejoinTick() {}

void CNUVROMeeting::OnRotationTick() {}

void CNUVROMeeting::StopAutoRejoin() {}

void CNUVROMeeting::OnPopupMessageResult(int) {}

void CNUVROMeeting::ShowWhiteboard(VideoLayoutWindow*, bool) {}

void CNUVROMeeting::CloseWhiteboard(bool) {}

void CNUVROMeeting::OpenMeetingChannel(DWORD, BYTE, int, int, BYTE, BYTE) {}

void CNUVROMeeting::OpenGatewayChannel(DWORD, DWORD, int, int, BYTE, BYTE) {}

void CNUVROMeeting::OpenMemberVideo(DWORD, DWORD, int, int, BYTE, BYTE) {}
