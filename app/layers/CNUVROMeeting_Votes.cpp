// The meeting layer's votes and roll-calls: the room's start, stop and answer events handed to
// their dialogs, and a running own vote sent to a member who joins.
#include "app/layers/CNUVROMeeting.h"

#include "ui/dialogs/CDialogMeetingRegister.h"
#include "ui/dialogs/CDialogMeetingRegisterManager.h"
#include "ui/dialogs/CDialogMeetingVoteRecv.h"
#include "ui/dialogs/CDialogMeetingVoteSend.h"
#include "ui/dialogs/MeetingDialogRules.h"

namespace {

// The high half is widened before the shift, as shifting a 32-bit value by 32 is undefined. Low 5
// with high 1 gives 4294967301.
uint64_t Time64(DWORD low, DWORD high) { return (static_cast<uint64_t>(high) << 32) | low; }

}  // namespace

// Null when the dialog is not there or is of another type, so each caller tests the result. The
// three getters like this one follow the same rule.
CDialogMeetingVoteSend* CNUVROMeeting::GetVoteSendDialog() const {
    return dynamic_cast<CDialogMeetingVoteSend*>(GetMeetingDialog(MEETING_DLG_VOTE_SEND));
}

CDialogMeetingVoteRecv* CNUVROMeeting::GetVoteRecvDialog() const {
    return dynamic_cast<CDialogMeetingVoteRecv*>(GetMeetingDialog(MEETING_DLG_VOTE_RECV));
}

// Peer 0 stands for the server. Both start handlers use this to tell the reply to an own start
// from one made by somebody else.
bool CNUVROMeeting::IsOwnOrServer(DWORD peer) { return peer == 0 || IsOwnMember(peer); }

// The role is taken from the local member record, so a peer who is not in the member list is
// refused.
bool CNUVROMeeting::MayStartForRoom(DWORD peer) {
    if (peer == 0) {
        return true;
    }
    const tag_MEETING_MEMBER_INFO* member = FindMember(peer);
    return member != nullptr && MeetingRoleMayLead(member->UserType);
}

// The start time doubles as the vote's id. For an own vote it is stored in the sending dialog,
// which SendRunningVoteTo needs; for another member's vote the receiving dialog is created and
// started.
void CNUVROMeeting::OnVoteStart(DWORD peer, DWORD startLow, DWORD startHigh, DWORD endLow, DWORD endHigh,
                                const char* title, DWORD agree, DWORD oppose, DWORD abstain) {
    const uint64_t start = Time64(startLow, startHigh);
    if (IsOwnOrServer(peer)) {
        // The room gave the own vote its id.
        if (CDialogMeetingVoteSend* send = GetVoteSendDialog()) {
            send->SetVoteId(start);
        }
        return;
    }
    // Starting a vote is a controller's or a host's act: another member's start is honoured
    // only from one of them.
    if (!MayStartForRoom(peer) || !CreateMeetingDialog(MEETING_DLG_VOTE_RECV, true)) {
        return;
    }
    if (CDialogMeetingVoteRecv* recv = GetVoteRecvDialog()) {
        // The clock has to be set before StartVote, so that the vote runs on the layer's time from
        // the beginning. Without one the dialog keeps its own.
        if (LayerTiming().wallSeconds) {
            recv->SetClock(LayerTiming().wallSeconds);
        }
        recv->StartVote(peer, start, Time64(endLow, endHigh), title, agree, oppose, abstain);
    }
}

// The arguments are ignored: whichever vote the receiving dialog holds is stopped. The own sending
// dialog is not touched.
void CNUVROMeeting::OnVoteStop(DWORD, DWORD, DWORD) {
    if (CDialogMeetingVoteRecv* recv = GetVoteRecvDialog()) {
        recv->StopVote();
    }
}

void CNUVROMeeting::OnVoteAnswer(DWORD peer, DWORD timeLow, DWORD timeHigh, BYTE answer) {
    // The own answer was counted when it was given.
    if (peer != 0 && IsOwnMember(peer)) {
        return;
    }
    const uint64_t time = Time64(timeLow, timeHigh);
    // Both dialogs may be open at once, one for the own vote and one for a received vote; each
    // gets the answer with its time.
    if (CDialogMeetingVoteSend* send = GetVoteSendDialog()) {
        send->AddVoteResult(peer, time, answer);
    }
    if (CDialogMeetingVoteRecv* recv = GetVoteRecvDialog()) {
        recv->AddVoteResult(peer, time, answer);
    }
}

// Nothing is sent until the room has given the vote its id, which must be above 0. The signed
// comparison also rejects an id with the top bit set.
void CNUVROMeeting::SendRunningVoteTo(DWORD memberId) {
    CDialogMeetingVoteSend* send = GetVoteSendDialog();
    if (send != nullptr && !send->IsStopped() && send->GetDuration() > 0 &&
        static_cast<int64_t>(send->GetVoteId()) > 0) {
        send->SendVote(memberId);
    }
}

CDialogMeetingRegisterManager* CNUVROMeeting::GetRegisterManagerDialog() const {
    return dynamic_cast<CDialogMeetingRegisterManager*>(GetMeetingDialog(MEETING_DLG_REGISTER_MANAGER));
}

CDialogMeetingRegister* CNUVROMeeting::GetRegisterDialog() const {
    return dynamic_cast<CDialogMeetingRegister*>(GetMeetingDialog(MEETING_DLG_REGISTER));
}

// Works as OnVoteStart does: the start time is the roll-call's id, stored in the manager dialog
// for an own one and handed to the member dialog for another's.
void CNUVROMeeting::OnRegisterStart(DWORD peer, DWORD startLow, DWORD startHigh, DWORD endLow, DWORD endHigh) {
    const uint64_t start = Time64(startLow, startHigh);
    if (IsOwnOrServer(peer)) {
        // The room gave the own roll-call its id.
        if (CDialogMeetingRegisterManager* manager = GetRegisterManagerDialog()) {
            manager->SetRegisterId(start);
        }
        return;
    }
    // As for votes: only a controller's or host's start is honoured.
    if (!MayStartForRoom(peer) || !CreateMeetingDialog(MEETING_DLG_REGISTER, true)) {
        return;
    }
    if (CDialogMeetingRegister* dialog = GetRegisterDialog()) {
        if (LayerTiming().wallSeconds) {
            dialog->SetClock(LayerTiming().wallSeconds);
        }
        dialog->StartRegister(peer, start, Time64(endLow, endHigh));
    }
}

void CNUVROMeeting::OnRegisterStop(DWORD, DWORD, DWORD) {
    if (CDialogMeetingRegister* dialog = GetRegisterDialog()) {
        dialog->StopRegister();
    }
}

// Only the manager dialog collects replies, so they are dropped when it is closed. Unlike vote
// answers, the own reply is not filtered out.
void CNUVROMeeting::OnRegisterReply(DWORD peer, DWORD timeLow, DWORD timeHigh, const char* text) {
    if (CDialogMeetingRegisterManager* manager = GetRegisterManagerDialog()) {
        manager->AddRegisterResult(peer, Time64(timeLow, timeHigh), text);
    }
}

void CNUVROMeeting::SendRunningRegisterTo(DWORD memberId) {
    CDialogMeetingRegisterManager* manager = GetRegisterManagerDialog();
    if (manager != nullptr && !manager->IsStopped() && manager->GetDuration() > 0 &&
        static_cast<int64_t>(manager->GetRegisterId()) > 0) {
        // The existing id goes along, so the newcomer joins the running roll-call instead of a new
        // one. The duration passed is the full one, not the time left.
        StartRegister(memberId, manager->GetDuration(), manager->GetRegisterId());
    }
}
