/*
 * Works on plain state values: one function judges what a relay from another user may cause, and
 * the others take a state and return the next one. The judge changes nothing, so a caller that is
 * told to act has to apply the matching transition itself. A call goes from idle to calling or
 * ringing, then to in call, and returns to a default state when no other member remains. Later
 * verdicts read the phase, the peer and the announced users that those transitions left behind.
 */
#include "app/layers/UserCallState.h"

#include <algorithm>

#include "cms/CCMSUserCallMgr.h"

namespace {

bool IsAnnounced(const tag_USER_CALL_STATE& s, DWORD id) {
    return std::find(s.announced.begin(), s.announced.end(), id) != s.announced.end();
}

CALL_VERDICT JudgeRequest(const tag_USER_CALL_STATE& s, bool inMeeting, int type, DWORD from) {
    // The type is tested before the meeting, so an invitation of the third type is rejected even
    // in a meeting, not answered with busy.
    if (!IsCallTypeAnswerable(type)) {
        return CALL_VERDICT_REJECT;
    }
    if (inMeeting) {
        return CALL_VERDICT_BUSY;
    }
    if (s.phase == CALL_PHASE_RINGING && s.peer == from) {
        // His invitation rings already: a repeat changes nothing.
        return CALL_VERDICT_IGNORE;
    }
    // Ringing is not busy for the session, but a second caller would replace the first
    // caller's pop-up and leave him hearing ringback until his time-out.
    return s.phase == CALL_PHASE_IDLE ? CALL_VERDICT_ACT : CALL_VERDICT_BUSY;
}

}  // namespace

bool IsCallTypeOwn(int type) {
    return type == CMS_CALL_AUDIO || type == CMS_CALL_VIDEO || type == CMS_CALL_THIRD;
}

bool IsCallTypeAnswerable(int type) { return type == CMS_CALL_AUDIO || type == CMS_CALL_VIDEO; }

CALL_VERDICT JudgeCallRelay(const tag_USER_CALL_STATE& s, bool inMeeting, DWORD relayType, int type,
                            const tag_CALL_SENDER& from) {
    if (from.self || !from.online || from.id == 0) {
        return CALL_VERDICT_IGNORE;
    }
    // Requests are judged before the meeting test below because a meeting still owes the caller a
    // busy answer; the other relays are dropped silently there.
    if (relayType == CMS_RELAY_CALL_REQUEST) {
        return JudgeRequest(s, inMeeting, type, from.id);
    }
    if (inMeeting) {
        return CALL_VERDICT_IGNORE;
    }
    const bool fromPeer = s.peer != 0 && from.id == s.peer;
    const bool fromMember = fromPeer || from.inCall;
    switch (relayType) {
    case CMS_RELAY_CALL_ACCEPT:
    case CMS_RELAY_CALL_REJECT:
    case CMS_RELAY_CALL_BUSY:
        // An accept that arrives twice acts once: CallJoined has moved the phase to in call, so
        // the second one is ignored.
        return s.phase == CALL_PHASE_CALLING && fromPeer ? CALL_VERDICT_ACT : CALL_VERDICT_IGNORE;
    case CMS_RELAY_CALL_CONNECT:
        // A newly announced member may connect before his in-call byte is set, so the announced
        // list counts here and for no other relay.
        return s.phase == CALL_PHASE_IN_CALL && (fromMember || IsAnnounced(s, from.id)) ? CALL_VERDICT_ACT
                                                                                       : CALL_VERDICT_IGNORE;
    case CMS_RELAY_CALL_MEMBERS:
    case CMS_RELAY_CHANNELS_SHARE:
    case CMS_RELAY_CHANNELS_UNSHARE:
        return s.phase == CALL_PHASE_IN_CALL && fromMember ? CALL_VERDICT_ACT : CALL_VERDICT_IGNORE;
    case CMS_RELAY_CALL_HANGUP:
        // Before the call runs only the peer can withdraw it (his cancel, or our callee's).
        if (s.phase == CALL_PHASE_CALLING || s.phase == CALL_PHASE_RINGING) {
            return fromPeer ? CALL_VERDICT_ACT : CALL_VERDICT_IGNORE;
        }
        return s.phase == CALL_PHASE_IN_CALL && fromMember ? CALL_VERDICT_ACT : CALL_VERDICT_IGNORE;
    default:
        return CALL_VERDICT_IGNORE;
    }
}

tag_USER_CALL_STATE CallStarted(DWORD peer, int type) {
    // Starting from a default state leaves the announced users of an earlier call behind.
    tag_USER_CALL_STATE s;
    s.phase = CALL_PHASE_CALLING;
    s.peer = peer;
    s.type = type;
    return s;
}

tag_USER_CALL_STATE CallRinging(DWORD peer, int type) {
    tag_USER_CALL_STATE s = CallStarted(peer, type);
    s.phase = CALL_PHASE_RINGING;
    return s;
}

tag_USER_CALL_STATE CallJoined(tag_USER_CALL_STATE s) {
    // Without a peer there is no call to join, so an idle state comes back unchanged.
    if (s.peer != 0) {
        s.phase = CALL_PHASE_IN_CALL;
    }
    return s;
}

tag_USER_CALL_STATE CallMemberLeft(tag_USER_CALL_STATE s, const std::vector<DWORD>& remaining) {
    if (remaining.empty()) {
        return tag_USER_CALL_STATE{};
    }
    // The peer must be someone still in the call. With peer 7 and remaining 9 and 12, the peer
    // becomes 9; phase, type and announced users stay.
    if (std::find(remaining.begin(), remaining.end(), s.peer) == remaining.end()) {
        s.peer = remaining.front();
    }
    return s;
}

tag_USER_CALL_STATE CallAnnounced(tag_USER_CALL_STATE s, DWORD user) {
    if (user != 0 && !IsAnnounced(s, user)) {
        s.announced.push_back(user);
    }
    return s;
}

int CallBusyState(const tag_USER_CALL_STATE& s) {
    return s.phase == CALL_PHASE_CALLING || s.phase == CALL_PHASE_IN_CALL ? 1 : 0;
}
