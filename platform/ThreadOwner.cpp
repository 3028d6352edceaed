#include "platform/ThreadOwner.h"

void PlatformThreadOwner::Set() { m_owner.store(std::this_thread::get_id()); }

bool PlatformThreadOwner::IsCurrent() {
    const std::thread::id self = std::this_thread::get_id();
    std::thread::id owner = m_owner.load();
    if (owner == std::thread::id()) {
        // Unclaimed: the first caller takes it; a loser of the race reads the winner.
        if (m_owner.compare_exchange_strong(owner, self)) {
            return true;
        }
    }
    return owner == self;
}

PlatformThreadOwner& PlatformUIThread() {
    static PlatformThreadOwner s_uiThread;
    return s_uiThread;
}
