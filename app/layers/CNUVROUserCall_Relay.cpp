// The user-call layer's relay events. Each asks the relay rules (UserCallState.h) first: a
// relay from oneself, from a user who is not online, or that does not fit the call's phase
// and its sender is dropped here without a reply.
#include "app/layers/CNUVROUserCall.h"

#include <vector>

#include "app/NuvroMessages.h"
#include "app/layers/CallMediaBlock.h"

namespace {

// The non-zero whole u32 ids of a list payload.
std::vector<DWORD> ReadIds(const BYTE* ids, int32_t len) {
    std::vector<DWORD> out;
    // A null pointer or a length below 4 gives an empty list, and a trailing part of an id is
    // ignored: length 10 yields the ids at 0 and 4 and drops the last two bytes.
    for (int32_t at = 0; ids != nullptr && at + 4 <= len; at += 4) {
        // The low byte comes first: 01 02 00 00 reads as 513. Each byte is widened to DWORD before
        // its shift, so a top byte of 0x80 or more does not run into the sign of an int.
        const DWORD id = static_cast<DWORD>(ids[at]) | (static_cast<DWORD>(ids[at + 1]) << 8) |
                         (static_cast<DWORD>(ids[at + 2]) << 16) | (static_cast<DWORD>(ids[at + 3]) << 24);
        if (id != 0) {
            out.push_back(id);
        }
    }
    return out;
}

}  // namespace

void CNUVROUserCall::OnCallRequest(BYTE type, DWORD peer) {
    // Two verdicts answer the caller without touching our own call state, one lets the call ring,
    // and the rest drop the relay silently.
    switch (JudgeCallRelay(m_Call, IsInMeeting(), CMS_RELAY_CALL_REQUEST, type, Sender(peer))) {
    case CALL_VERDICT_REJECT:
        SendCallReject(type, peer);
        return;
    case CALL_VERDICT_BUSY:
        SendCallBusy(type, peer);
        return;
    case CALL_VERDICT_ACT:
        break;
    default:
        return;
    }
    // The ringing phase is set before the call is answered or shown; OnCallHangup relies on it to
    // tell a withdrawn invitation from the end of a running call.
    ApplyCallState(CallRinging(peer, type));
    // The caller's rights word, as the server gave it, decides whether we answer ourselves.
    if (HasAutoAnswerRight(peer)) {
        AcceptCall(type, peer);
        return;
    }
    // Type and peer go in as the first two context words, which OnPopupMessageResult reads back to
    // accept or reject this caller.
    ShowCallPopup(POPUP_CALL_IN, type, CallText("call_respond_message", peer), m_CallTiming.inviteSeconds, type, peer,
                  type);
    // The ring loops until another sound call replaces it, so each way out of the ringing phase
    // has to make one.
    PlayCallSound("wav\\ring.wav", true);
}

void CNUVROUserCall::OnCallAccepted(BYTE type, DWORD peer, const BYTE* data, int32_t len) {
    tag_MEDIA_ADDRESS_INFO info;
    // The media block is parsed last, after phase, sender and type have passed, and an unreadable
    // block drops the whole acceptance before anything is shown or changed. The false refuses the
    // short form that OnCallConnect takes from announced members.
    if (!Admits(CMS_RELAY_CALL_ACCEPT, type, peer) || !IsCallTypeAnswerable(type) ||
        !ReadCallMediaBlock(data, static_cast<size_t>(len), false, &info)) {
        return;
    }
    ShowCallPopup(POPUP_INFORMATION, GetCallType(), CallText("call_user_accept_message", peer),
                  m_CallTiming.acceptSeconds, 0, 0, 0);
    PlayCallSound("wav\\accept.wav", false);
    SetUserInCall(peer, 1);
    SetUserInCall(GetOwnTerminalID(), 1);
    ApplyCallState(CallJoined(m_Call));
    OpenPeerCamera(peer, info);
    // Opening our camera is tried first; the second test lets a camera that is already open count
    // as well. With neither, no connect relay goes out, but the member and channel messages below
    // still do.
    if (OpenOwnCamera() || IsLocalChannelOpen(0)) {
        BYTE block[CALL_MEDIA_BLOCK_SIZE];
        OwnMediaBlock(block);
        SendCallConnect(type, peer, block, static_cast<int32_t>(sizeof(block)));
    }
    AnnounceCallMember(peer);
    SendCallMemberList(peer);
    SendSharedChannels(peer);
}

void CNUVROUserCall::OnCallRejected(BYTE type, DWORD peer) {
    if (!Admits(CMS_RELAY_CALL_REJECT, type, peer) || !IsCallTypeOwn(type)) {
        return;
    }
    // The call is ended locally before the notice appears. The notice carries zero context words,
    // since OnPopupMessageResult acts on the two call kinds alone.
    HangUpCall(false, false);
    PlayCallSound("wav\\reject.wav", false);
    ShowCallPopup(POPUP_INFORMATION, type, CallText("call_user_reject_message", peer), m_CallTiming.noticeSeconds, 0,
                  0, 0);
}

// Ends the call as a rejection does, with a sound and text of its own.
void CNUVROUserCall::OnCallBusy(BYTE type, DWORD peer) {
    if (!Admits(CMS_RELAY_CALL_BUSY, type, peer) || !IsCallTypeOwn(type)) {
        return;
    }
    PlayCallSound("wav\\busy.wav", false);
    HangUpCall(false, false);
    ShowCallPopup(POPUP_INFORMATION, type, CallText("call_user_busy_message", peer), m_CallTiming.noticeSeconds, 0, 0,
                  0);
}

void CNUVROUserCall::OnCallConnect(BYTE type, DWORD peer, const BYTE* data, int32_t len) {
    if (!Admits(CMS_RELAY_CALL_CONNECT, type, peer) || !IsCallTypeAnswerable(type)) {
        return;
    }
    // The short block comes from the members a member list announced to us: it lets the
    // members of a group call see each other.
    bool announced = false;
    // The list is filled by OnCallMemberList. If it holds 7, a short block from user 7 is accepted
    // below, while the same block from a user not in it is dropped.
    for (DWORD id : m_Call.announced) {
        announced = announced || id == peer;
    }
    tag_MEDIA_ADDRESS_INFO info;
    if (!ReadCallMediaBlock(data, static_cast<size_t>(len), announced, &info)) {
        return;
    }
    SetUserInCall(peer, 1);
    OpenPeerCamera(peer, info);
}

void CNUVROUserCall::OnCallHangup(BYTE type, DWORD peer, DWORD leavingTerminalId) {
    // A leaving id of 0 names nobody and is dropped before the relay rules are asked.
    if (leavingTerminalId == 0 || !IsCallTypeOwn(type) || !Admits(CMS_RELAY_CALL_HANGUP, type, peer)) {
        return;
    }
    PlayCallSound("wav\\handup.wav", false);
    if (m_Call.phase == CALL_PHASE_RINGING) {
        // The caller withdrew his invitation while it rang.
        ShowCallPopup(POPUP_INFORMATION, type, CallText("call_user_bye_message", peer), m_CallTiming.noticeSeconds, 0,
                      0, 0);
        // While it rings no cell has been opened for the call here, so going back to the default
        // state is enough and HangUpCall is not needed.
        ApplyCallState(tag_USER_CALL_STATE{});
        return;
    }
    // The peer names us as the one who leaves, so our whole part in the call ends rather than one
    // member's.
    if (IsSelf(leavingTerminalId)) {
        ShowCallPopup(POPUP_INFORMATION, GetCallType(), CallText("call_user_bye_message", peer),
                      m_CallTiming.noticeSeconds, 0, 0, 0);
        HangUpCall(true, false);
        return;
    }
    // The text depends on who left: with peer 5 and leaving id 5 it names user 5 alone; with peer
    // 5 and leaving id 9 it names both, the sender first.
    const std::string text = leavingTerminalId == peer
                                 ? CallText("call_user_quit_session_message2", leavingTerminalId)
                                 : CallText2("call_user_quit_session_message", peer, leavingTerminalId);
    ShowCallPopup(POPUP_INFORMATION, GetCallType(), text, m_CallTiming.noticeSeconds, 0, 0, 0);
    EndCallCells(leavingTerminalId);
    HangUpCall(false, false);
}

void CNUVROUserCall::OnCallMemberList(const BYTE* ids, int32_t len, DWORD peer) {
    // This relay brings no type of its own, so the current call's type is handed to the check, as
    // in the two channel relays below.
    if (!Admits(CMS_RELAY_CALL_MEMBERS, m_Call.type, peer)) {
        return;
    }
    BYTE block[CALL_MEDIA_BLOCK_SIZE];
    // Our block is built once and the same bytes go to each member in the list.
    OwnMediaBlock(block);
    for (DWORD id : ReadIds(ids, len)) {
        // Our own id and users we have no entry for are skipped, so one unknown id does not stop
        // the rest.
        if (IsSelf(id) || FindUser(id) == nullptr) {
            continue;
        }
        // The member is recorded before our connect goes out, so that his short block is already
        // acceptable when it arrives.
        m_Call = CallAnnounced(m_Call, id);
        // Just the leading CALL_MEDIA_SHORT_SIZE bytes of the block are sent. The receiving end
        // takes this form if a member list has announced us there.
        SendCallConnect(static_cast<BYTE>(GetCallType()), id, block, static_cast<int32_t>(CALL_MEDIA_SHORT_SIZE));
    }
}

void CNUVROUserCall::OnCallChannelsShared(const BYTE* ids, int32_t len, DWORD peer) {
    if (!Admits(CMS_RELAY_CHANNELS_SHARE, m_Call.type, peer)) {
        return;
    }
    for (DWORD id : ReadIds(ids, len)) {
        // Ids without a channel entry are passed over. The others are marked as shared by the call
        // and opened on the focused screen.
        if (tag_CMS_CHANNEL_INFO* channel = FindChannel(id)) {
            channel->byCallShared = 1;
            OpenDeviceChannel(id, 0, GetFocusedScreen(), -1, 1, 1, 0);
        }
    }
}

void CNUVROUserCall::OnCallChannelsUnshared(const BYTE* ids, int32_t len, DWORD peer) {
    if (!Admits(CMS_RELAY_CHANNELS_UNSHARE, m_Call.type, peer)) {
        return;
    }
    for (DWORD id : ReadIds(ids, len)) {
        if (tag_CMS_CHANNEL_INFO* channel = FindChannel(id)) {
            // Undoes what sharing did, for the listed channels: the mark is cleared and the
            // channel closed.
            channel->byCallShared = 0;
            CloseDeviceChannel(id, false);
        }
    }
}
