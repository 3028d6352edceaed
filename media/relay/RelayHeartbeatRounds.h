#pragma once
// The rounds in which a relay's stream senders queue their heart-beats. Each sender keeps its
// own period (a heart-beat at the earliest one period after its last), but the heart-beats
// queued within kJoinMs of each other (one upkeep pass) form one round, and a member's next
// heart-beat is due one period after the round's latest one: the members stay due at the
// same moment, so the upkeep wakes once for all of them, also when a pass crosses a
// millisecond (a member then goes at most that millisecond late, never early). A sender's
// first heart-beat waits for the newest round instead of opening a round of its own (it
// comes within one period of the link coming up), so subscribers that connect at different
// moments still share one wake a period.
//
// Ticks are whatever clock the senders use (ms, wrapping); comparisons are wrap-safe.
//
// Threads: any (one mutex); in the relay, the maintenance thread.

#include <cstddef>
#include <cstdint>
#include <mutex>

#include "platform/Win32Types.h"

class RelayHeartbeatRounds {
public:
    // A heart-beat this many ms after a round's first one joins it.
    static constexpr DWORD kJoinMs = 2;
    // Rounds remembered; a member of a forgotten round counts from its own heart-beat.
    static constexpr size_t kRounds = 8;

    // A heart-beat queued at now joins the newest round or opens one. The round's id for
    // CountFrom.
    uint32_t Join(DWORD now);
    // The tick a member's period counts from: its round's latest heart-beat, or last (its
    // own) once the round is forgotten.
    DWORD CountFrom(uint32_t round, DWORD last);
    // For a sender that has sent none yet: the ms until the newest round is due again after
    // period; 0 when there is none, it is due, or it is being queued now (joinable).
    DWORD FirstDue(DWORD now, DWORD period);

private:
    struct Round {
        uint32_t id = 0;  // 0: empty slot
        DWORD first = 0;
        DWORD latest = 0;
    };

    std::mutex m_Mutex;
    // Guarded by m_Mutex. A ring; m_nNewest indexes the newest round.
    Round m_Rounds[kRounds];
    size_t m_nNewest = 0;
    uint32_t m_dwNextId = 1;
};
