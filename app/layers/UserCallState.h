#pragma once
// The phase of the terminal's user call and the rules that decide, for every call relay that
// arrives, whether the user-call layer acts on it, answers it or drops it. Plain data and
// plain functions: the layer keeps one tag_USER_CALL_STATE, asks JudgeCallRelay before it
// acts and applies the returned state to the session (call peer and type, busy state).
//
// Why the rules are stricter than "any online user": a relay is just a frame from some user,
// and an uninvited accept would open our camera and send him its stream key, a connect would
// put his streams on our wall, a busy or hang-up would end our call. So accept, busy and
// reject count only from the call peer while we call him; connect, member list, share and
// unshare only in a running call, from the peer or a member; hang-up also while calling or
// ringing (the caller's cancel).
//
// Any thread (no state of its own).

#include <cstdint>
#include <vector>

#include "platform/Win32Types.h"

enum USER_CALL_PHASE : int {
    CALL_PHASE_IDLE = 0,     // busy 0, no peer
    CALL_PHASE_CALLING = 1,  // busy 1, peer set, our invitation (pop-up kind 2) is out
    CALL_PHASE_RINGING = 2,  // busy 0, peer set, his invitation (pop-up kind 3) is shown
    CALL_PHASE_IN_CALL = 3,  // busy 1, accepted on either side
};

struct tag_USER_CALL_STATE {
    int phase = CALL_PHASE_IDLE;
    DWORD peer = 0;  // the other party; in a group call the member who brought us in
    int type = 0;    // CMS_CALL_TYPE of the call, 0 when none
    // Users a member list of this call announced to us: their connect may carry the short
    // media block.
    std::vector<DWORD> announced;
};

// The countdowns of the call pop-ups, in seconds; tests pass shorter ones.
struct tag_USER_CALL_TIMING {
    int inviteSeconds = 60;  // our invitation, and the ringing of his
    int noticeSeconds = 10;  // busy, reject, bye, quit notices and the two confirmations
    int acceptSeconds = 3;   // "answered" notice
};

// What the sender of a relay is, as the directory knows him when it arrives.
struct tag_CALL_SENDER {
    DWORD id = 0;
    bool self = false;    // our own terminal id
    bool online = false;  // in the online map
    bool inCall = false;  // his in-call byte is set
};

enum CALL_VERDICT : int {
    CALL_VERDICT_IGNORE = 0,  // nothing is sent, nothing opens
    CALL_VERDICT_ACT = 1,
    CALL_VERDICT_BUSY = 2,    // answer with the busy relay
    CALL_VERDICT_REJECT = 3,  // answer with the reject relay
};

// Whether the layer acts on relay `relayType` (CMS_RELAY_TYPE 1..9) of call type `type`
// from `from`, in state `s`; inMeeting: the terminal is in a meeting.
CALL_VERDICT JudgeCallRelay(const tag_USER_CALL_STATE& s, bool inMeeting, DWORD relayType, int type,
                            const tag_CALL_SENDER& from);

// Call types the layer runs a call of (audio, video, the call dialog's third type).
bool IsCallTypeOwn(int type);
// Call types an incoming invitation may carry (audio, video).
bool IsCallTypeAnswerable(int type);

// Transitions. Each returns the new state.
tag_USER_CALL_STATE CallStarted(DWORD peer, int type);
tag_USER_CALL_STATE CallRinging(DWORD peer, int type);
tag_USER_CALL_STATE CallJoined(tag_USER_CALL_STATE s);
// A member left. remaining: the users other than us still in the call after he left. With
// none the call ends; when the peer himself left, the first remaining member becomes the peer.
tag_USER_CALL_STATE CallMemberLeft(tag_USER_CALL_STATE s, const std::vector<DWORD>& remaining);
tag_USER_CALL_STATE CallAnnounced(tag_USER_CALL_STATE s, DWORD user);
// The busy state the phase stands for (0 none, 1 call).
int CallBusyState(const tag_USER_CALL_STATE& s);
