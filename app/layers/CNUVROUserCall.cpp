// The user-call layer's operations: starting, accepting, rejecting and ending calls, and the
// closes of camera cells that end them.
#include "app/layers/CNUVROUserCall.h"

#include <vector>

#include "app/NuvroMessages.h"
#include "app/layers/CallMediaBlock.h"
#include "app/wall/VideoWallTypes.h"
#include "platform/window/CDialog.h"
#include "ui/dialogs/CDialogMessage.h"

CNUVROUserCall::CNUVROUserCall() = default;

CNUVROUserCall::~CNUVROUserCall() = default;

// m_Call is replaced first, so whatever the setters trigger already reads the new phase.
// SetBusyState is virtual and runs only when the derived value differs, so repeating a state
// causes no second busy change.
void CNUVROUserCall::ApplyCallState(const tag_USER_CALL_STATE& s) {
    m_Call = s;
    SetCallState(s.peer, static_cast<int8_t>(s.type));
    const int busy = CallBusyState(s);
    if (GetBusyState() != busy) {
        SetBusyState(busy);
    }
}

// An id missing from the directory yields online and inCall both false.
tag_CALL_SENDER CNUVROUserCall::Sender(DWORD id) {
    tag_CALL_SENDER from;
    from.id = id;
    from.self = IsSelf(id);
    const tag_CMS_USER_ENTRY* user = FindUser(id);
    from.online = user != nullptr;
    from.inCall = user != nullptr && user->byInCall != 0;
    return from;
}

// True only for the verdict to act; the phase, the meeting state and the sender's standing are all
// weighed by JudgeCallRelay.
bool CNUVROUserCall::Admits(DWORD relayType, int type, DWORD from) {
    return JudgeCallRelay(m_Call, IsInMeeting(), relayType, type, Sender(from)) == CALL_VERDICT_ACT;
}

// The buffer must hold CALL_MEDIA_BLOCK_SIZE bytes; no length is passed.
void CNUVROUserCall::OwnMediaBlock(BYTE* out) {
    WriteCallMediaBlock(GetMediaChannelKey(0, 0), *GetVtduAddress1(), *GetVtduInfo2(), out);
}

bool CNUVROUserCall::OpenOwnCamera() {
    return CNUVROMeeting::OpenLocalChannel(0, GetFocusedScreen(), -1, 1, 0);
}

void CNUVROUserCall::OpenPeerCamera(DWORD user, const tag_MEDIA_ADDRESS_INFO& info) {
    // A cell that already shows this user's camera 0 is kept, so a repeated address block does not
    // open a second one.
    if (FindVideoWindow(VWK_USER, user, 0) != nullptr) {
        return;
    }
    OpenUserChannel(user, 0, info.StreamID, &info.VTDU[0], &info.VTDU[1], GetFocusedScreen(), -1, 1, 0);
}

void CNUVROUserCall::EndCallCells(DWORD user) {
    // The three-argument base close is used on purpose: the two-argument override leads to
    // CloseRemoteCamera, which would ask the operator and hang up again.
    CNUVROMeeting::CloseUserChannel(user, 0, false);
    SetUserInCall(user, 0);
}

void CNUVROUserCall::CallUser(DWORD peer, int type) {
    if (IsInMeeting() || !IsIdle() || m_Call.phase != CALL_PHASE_IDLE || !IsCallTypeOwn(type) ||
        IsSelf(peer) || FindUser(peer) == nullptr) {
        return;
    }
    // The state changes before the request is sent, so an answer is judged against the calling
    // phase.
    ApplyCallState(CallStarted(peer, type));
    SendCallRequest(static_cast<BYTE>(type), peer);
    PlayCallSound("wav\\callwait.wav", true);
    ShowCallPopup(POPUP_CALL_OUT, type, CallText("call_invite_message", peer), m_CallTiming.inviteSeconds,
                  static_cast<DWORD>(type), peer, 0);
}

void CNUVROUserCall::AcceptCall(int type, DWORD peer) {
    // Only the peer who is ringing now can be accepted; a late click for an invitation that has
    // ended or been replaced does nothing.
    if (IsInMeeting() || m_Call.phase != CALL_PHASE_RINGING || m_Call.peer != peer || FindUser(peer) == nullptr) {
        return;
    }
    SetUserInCall(peer, 1);
    SetUserInCall(GetOwnTerminalID(), 1);
    OpenOwnCamera();
    ApplyCallState(CallJoined(m_Call));
    BYTE block[CALL_MEDIA_BLOCK_SIZE];
    OwnMediaBlock(block);
    SendCallAccept(static_cast<BYTE>(type), peer, block, static_cast<int32_t>(sizeof(block)));
}

void CNUVROUserCall::RejectCall(int type, DWORD peer) {
    // In a meeting no reject is sent, yet a matching ringing is still cleared below.
    if (!IsInMeeting()) {
        SendCallReject(static_cast<BYTE>(type), peer);
    }
    // The ringing is over: a peer left recorded would make every later invitation look
    // answered "in call".
    if (m_Call.phase == CALL_PHASE_RINGING && m_Call.peer == peer) {
        ApplyCallState(tag_USER_CALL_STATE{});
    }
}

// Works in stages: tell the peer, collect the other members by their in-call flag, close them all
// if asked, then either hand the call to a remaining member or end the own side.
void CNUVROUserCall::HangUpCall(bool closeAll, bool sendBye) {
    if (IsInMeeting() || !IsInCall()) {
        return;
    }
    if (sendBye && GetCallPeer() != 0) {
        SendCallHangup(static_cast<BYTE>(GetCallType()), GetOwnTerminalID(), GetCallPeer());
    }
    std::vector<DWORD> remaining;
    // The ids are copied out first, so the closes below do not run while the user map is being
    // walked.
    for (const auto& [id, user] : GetOnlineUsers()) {
        if (user->byInCall != 0 && !IsSelf(id)) {
            remaining.push_back(id);
        }
    }
    if (closeAll) {
        for (DWORD id : remaining) {
            EndCallCells(id);
        }
        std::vector<DWORD> shared;
        for (const auto& [id, channel] : GetChannels()) {
            if (channel->byCallShared != 0) {
                shared.push_back(id);
            }
        }
        for (DWORD id : shared) {
            // Each id is looked up again because an earlier close may have changed the directory.
            // The shared flag is cleared before the close, and the close is requested even if the
            // record has gone.
            if (tag_CMS_CHANNEL_INFO* channel = FindChannel(id)) {
                channel->byCallShared = 0;
            }
            CloseDeviceChannel(id, false);
        }
        // With the list emptied, CallMemberLeft finds nobody to carry the call on and the own side
        // ends below.
        remaining.clear();
    }
    // The call goes on while members remain; when the peer himself left, one of them takes
    // his place, so that the next member's leaving is still heard.
    const tag_USER_CALL_STATE next = CallMemberLeft(m_Call, remaining);
    if (next.phase != CALL_PHASE_IDLE) {
        ApplyCallState(next);
        return;
    }
    SetUserInCall(GetOwnTerminalID(), 0);
    CNUVROMeeting::CloseLocalChannel(0, false);
    ApplyCallState(tag_USER_CALL_STATE{});
}

void CNUVROUserCall::HangUpUser(DWORD user) {
    if (IsInMeeting() || !IsInCall()) {
        return;
    }
    PlayCallSound("", false);
    // The user appears both as the one leaving and as the receiver, whereas HangUpCall names the
    // own terminal as leaving.
    SendCallHangup(static_cast<BYTE>(GetCallType()), user, user);
    EndCallCells(user);
    // EndCallCells must come first, since HangUpCall counts whoever is still flagged. With 7 and 9
    // in the call, removing 7 leaves 9 and the call continues; removing 9 as well ends it.
    HangUpCall(false, false);
}

void CNUVROUserCall::EndOwnCall() {
    if (IsInMeeting()) {
        return;
    }
    if (m_Call.phase == CALL_PHASE_CALLING) {
        // Its pop-up would otherwise stay, and its ringback loop, until the countdown.
        const DWORD peer = m_Call.peer;
        // Another kind of pop-up may be showing by now and is left alone.
        if (m_pPopup && m_pPopup->m_nKind == POPUP_CALL_OUT) {
            ClosePopupMessage();
        }
        HangUpUser(peer);
    } else if (m_Call.phase == CALL_PHASE_IN_CALL) {
        HangUpCall(true, true);
    }
}

void CNUVROUserCall::CloseLocalCamera(DWORD camera) {
    if (camera == 0 && IsInCall()) {
        // Declining closes nothing. The box runs a nested loop in which the call may end;
        // HangUpCall checks IsInCall again and then just returns.
        if (AskCallQuestion("quit_my_session", "message_window_sure_operation")) {
            CNUVROMeeting::CloseLocalChannel(0, true);
            HangUpCall(true, true);
        }
        return;
    }
    CNUVROMeeting::CloseLocalChannel(camera, true);
}

void CNUVROUserCall::CloseRemoteCamera(DWORD user, DWORD camera) {
    if (camera == 0 && IsInCall()) {
        if (AskCallQuestion("close_window_title", "close_window_user_channel_sure_operation")) {
            CNUVROMeeting::CloseUserChannel(user, 0, true);
            // Goes through the member removal, not the full hang-up, so the call lasts while
            // others remain.
            HangUpUser(user);
        }
        return;
    }
    CNUVROMeeting::CloseUserChannel(user, camera, true);
}

void CNUVROUserCall::RemoveUser(DWORD terminalId) {
    if (m_Call.peer == terminalId && m_Call.phase == CALL_PHASE_RINGING) {
        PlayCallSound("", false);
        ApplyCallState(tag_USER_CALL_STATE{});
    } else if (m_Call.peer == terminalId && m_Call.phase == CALL_PHASE_CALLING) {
        // Nobody is left to answer or withdraw the invitation from.
        PlayCallSound("", false);
        if (m_pPopup && m_pPopup->m_nKind == POPUP_CALL_OUT) {
            ClosePopupMessage();
        }
        // The same final steps as in HangUpCall, but without a hangup message, as the peer has
        // gone.
        SetUserInCall(GetOwnTerminalID(), 0);
        CNUVROMeeting::CloseLocalChannel(0, false);
        ApplyCallState(tag_USER_CALL_STATE{});
    }
    CNUVROMeeting::RemoveUser(terminalId);
}

void CNUVROUserCall::StopSession() {
    CNUVROMeeting::StopSession();
    // Resets the record and the mirrored peer and type directly, without ApplyCallState, so
    // SetBusyState is not called from here.
    m_Call = tag_USER_CALL_STATE{};
    SetCallState(0, 0);
}
