#include "media/relay/RelayHeartbeatRounds.h"

namespace {
// b - a as a signed distance (ticks wrap).
int32_t Since(DWORD a, DWORD b) { return static_cast<int32_t>(b - a); }
}  // namespace

uint32_t RelayHeartbeatRounds::Join(DWORD now) {
    std::lock_guard<std::mutex> lock(m_Mutex);
    Round& newest = m_Rounds[m_nNewest];
    if (newest.id != 0 && Since(newest.first, now) >= 0 &&
        Since(newest.first, now) <= static_cast<int32_t>(kJoinMs)) {
        if (Since(newest.latest, now) > 0) {
            newest.latest = now;
        }
        return newest.id;
    }
    m_nNewest = (m_nNewest + 1) % kRounds;
    Round& opened = m_Rounds[m_nNewest];
    opened.id = m_dwNextId++;
    if (m_dwNextId == 0) {
        m_dwNextId = 1;
    }
    opened.first = now;
    opened.latest = now;
    return opened.id;
}

DWORD RelayHeartbeatRounds::CountFrom(uint32_t round, DWORD last) {
    std::lock_guard<std::mutex> lock(m_Mutex);
    for (const Round& r : m_Rounds) {
        if (r.id != 0 && r.id == round) {
            // A member's own heart-beat is within the round; the later of the two counts.
            return Since(last, r.latest) > 0 ? r.latest : last;
        }
    }
    return last;
}

DWORD RelayHeartbeatRounds::FirstDue(DWORD now, DWORD period) {
    std::lock_guard<std::mutex> lock(m_Mutex);
    const Round& newest = m_Rounds[m_nNewest];
    if (newest.id == 0 ||
        (Since(newest.first, now) >= 0 &&
         Since(newest.first, now) <= static_cast<int32_t>(kJoinMs))) {
        // No round, or the newest is being queued now: this one joins it.
        return 0;
    }
    const int64_t left = static_cast<int64_t>(period) - Since(newest.latest, now);
    if (left <= 0 || left > static_cast<int64_t>(period) + kJoinMs) {
        // Due, or a round stamped by a clock far from this one: no reason to wait.
        return 0;
    }
    return static_cast<DWORD>(left);
}
