/*
 * Spreads the sockets of many sessions over a growing and shrinking pool of send and receive
 * threads, held in two parallel slot arrays, each under its own lock. Connect fills the first
 * slots, then starts the listener and the processing thread. A joining channel goes to the least
 * loaded thread of its kind; when none has room, one more slot is filled and the choice is made
 * again. RetireIdlePairs empties slots above Connect's count, and Disconnect empties all. Code
 * that needs both locks takes the send lock first.
 */
#include "framework/net/ZRTeamManager.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "framework/net/ZRTeamChannel.h"
#include "framework/net/ZRTeamChannelManager.h"
#include "framework/runtime/ZROwnerCheck.h"
#include "platform/Tick.h"

ZRTeamManager::ZRTeamManager() : m_qwSendQueueLimit(ZRTeamSendChannel::kDefaultLimit) {}

ZRTeamManager::~ZRTeamManager() {
    ZR_OWNER_CHECK(ThreadsStopped(),
                   "ZRTeamManager destroyed with threads running: the deriving class calls "
                   "Disconnect");
    // After an earlier Disconnect the slot walk finds only null entries and deletes nothing twice.
    ZRTeamManager::Disconnect();
}

bool ZRTeamManager::ThreadsStopped() {
    if (!m_Listener.IsThreadStopped() || !m_ProcessData.IsThreadStopped()) {
        return false;
    }
    ZRAutoLock s(m_SendThreadsLock);
    ZRAutoLock r(m_RecvThreadsLock);
    // A non-null slot counts as a running thread, since a slot is filled only after Start
    // succeeded and nulled only after Stop.
    for (int i = 0; i < kMaxThreads; ++i) {
        if (m_pSendThreads[i] != nullptr || m_pRecvThreads[i] != nullptr) {
            return false;
        }
    }
    return true;
}

// The two kinds are handled one after the other: when the receive thread fails, a send thread just
// stored stays in its slot until Disconnect stops it.
bool ZRTeamManager::StartSlotLocked(int slot, bool send, bool receive) {
    if (send && m_pSendThreads[slot] == nullptr) {
        auto* t = new ZRTeamSendChannelManager();
        if (!t->Start()) {
            t->Stop();
            delete t;
            return false;
        }
        m_pSendThreads[slot] = t;
    }
    if (receive && m_pRecvThreads[slot] == nullptr) {
        auto* t = new ZRTeamReceiveChannelManager();
        // Set before Start, because the receive thread reads this pointer without a lock.
        t->SetDataEvent(m_ProcessData.GetWakeEvent());
        if (!t->Start()) {
            t->Stop();
            delete t;
            return false;
        }
        m_pRecvThreads[slot] = t;
    }
    return true;
}

bool ZRTeamManager::Connect(uint16_t port, uint32_t, uint32_t, int32_t threadCount,
                            bool startProcessing) {
    m_usPort = port;
    // Clamped to the slot array: 0 gives 1 pair, 250 gives 100.
    m_nThreadCount = std::max(1, std::min(threadCount, static_cast<int32_t>(kMaxThreads)));
    {
        ZRAutoLock s(m_SendThreadsLock);
        ZRAutoLock r(m_RecvThreadsLock);
        // Set under both locks, so a channel joining from another thread sees it only after the
        // loop below has run.
        m_bConnected = true;
        for (int i = 0; i < m_nThreadCount; ++i) {
            if (!StartSlotLocked(i)) {
                return false;
            }
        }
    }
    // The listener starts once the select threads run: a connection accepted earlier would
    // find no thread for its channels and never move a byte.
    if (port != 0) {
        m_Listener.SetListenerEvent(this);
        if (!m_Listener.Start(port, false)) {
            printf("ZRTeamManager::Connect m_usPort=%d... failed!\n", port);
            fflush(stdout);
        }
    }
    // On false the select threads and a started listener keep running until Disconnect.
    if (startProcessing && !m_ProcessData.Start(this)) {
        return false;
    }
    return true;
}

void ZRTeamManager::Disconnect() {
    {
        // No further pair starts from here on, so the walk below leaves no thread behind.
        ZRAutoLock s(m_SendThreadsLock);
        ZRAutoLock r(m_RecvThreadsLock);
        m_bConnected = false;
    }
    // Stopped with no threads lock held: OnAccept or ProcessData may be adding or removing a
    // channel, which needs those locks, and waiting for their threads while holding one could
    // block forever.
    m_Listener.Stop();
    m_ProcessData.Stop();
    for (int i = 0; i < kMaxThreads; ++i) {
        {
            // Held through Stop and delete, so a concurrent RemoveSendChannel finds either a live
            // thread or null. Stop only forgets the channels, which are borrowed.
            ZRAutoLock lock(m_SendThreadsLock);
            if (m_pSendThreads[i] != nullptr) {
                m_pSendThreads[i]->Stop();
                delete m_pSendThreads[i];
                m_pSendThreads[i] = nullptr;
            }
        }
        {
            ZRAutoLock lock(m_RecvThreadsLock);
            if (m_pRecvThreads[i] != nullptr) {
                m_pRecvThreads[i]->Stop();
                delete m_pRecvThreads[i];
                m_pRecvThreads[i] = nullptr;
            }
        }
    }
}

void ZRTeamManager::OnAccept(int hSocket, const char*, uint16_t) {
    if (hSocket >= 0) {
        close(hSocket);
    }
}

namespace {

// The started thread with the fewest channels among those with room; the first of equal
// ones. The caller holds the lock that guards the slots.
template <typename T>
T* LeastLoaded(T* const* slots, int count) {
    T* best = nullptr;
    // Starting at the limit makes a full thread fail the comparison below: counts of 256, 40 and
    // 40 pick the second slot, and 256 everywhere leaves null.
    int bestCount = TEAM_CHANNELS_PER_THREAD;
    for (int i = 0; i < count; ++i) {
        if (slots[i] == nullptr) continue;
        const int n = slots[i]->GetChannelCount();
        if (n < bestCount) {
            best = slots[i];
            bestCount = n;
        }
    }
    return best;
}

}  // namespace

// AddSendChannel and StartFurtherPair call this with the lock already held, so ZRCritSec has to be
// re-entrant. The result is sure to stay alive only while the caller holds that lock.
ZRTeamSendChannelManager* ZRTeamManager::GetIdleSendChannelManager() {
    ZRAutoLock lock(m_SendThreadsLock);
    return LeastLoaded(m_pSendThreads, kMaxThreads);
}

ZRTeamReceiveChannelManager* ZRTeamManager::GetIdleReceiveChannelManager() {
    ZRAutoLock lock(m_RecvThreadsLock);
    return LeastLoaded(m_pRecvThreads, kMaxThreads);
}

bool ZRTeamManager::StartFurtherPair(bool forSend) {
    ZRAutoLock s(m_SendThreadsLock);
    ZRAutoLock r(m_RecvThreadsLock);
    if (!m_bConnected) {
        return false;
    }
    // Another channel may have started a pair meanwhile.
    if (forSend ? GetIdleSendChannelManager() != nullptr
                : GetIdleReceiveChannelManager() != nullptr) {
        return true;
    }
    // Only the kind that is full: links that only receive (or only send) do not start a
    // thread of the other kind that would serve nothing.
    for (int i = 0; i < kMaxThreads; ++i) {
        // The search is per kind: with slots 0 to 3 paired and only a send thread in 4, a new
        // receive thread goes into 4.
        if (forSend ? m_pSendThreads[i] == nullptr : m_pRecvThreads[i] == nullptr) {
            return StartSlotLocked(i, forSend, !forSend);
        }
    }
    return false;
}

// Choosing a thread and joining it happen under one lock, so the thread can neither fill up nor be
// retired in between. After a further thread has started the choice is made afresh, as other
// channels may have taken its room.
bool ZRTeamManager::AddSendChannel(ZRTeamSendChannel* channel) {
    for (;;) {
        {
            ZRAutoLock lock(m_SendThreadsLock);
            if (!m_bConnected) {
                return true;  // no thread serves any channel: it waits with its session
            }
            if (ZRTeamSendChannelManager* t = GetIdleSendChannelManager()) {
                return t->AddChannel(channel);
            }
        }
        if (!StartFurtherPair(true)) {
            return false;
        }
    }
}

bool ZRTeamManager::AddReceiveChannel(ZRTeamReceiveChannel* channel) {
    for (;;) {
        {
            ZRAutoLock lock(m_RecvThreadsLock);
            if (!m_bConnected) {
                return true;
            }
            if (ZRTeamReceiveChannelManager* t = GetIdleReceiveChannelManager()) {
                return t->AddChannel(channel);
            }
        }
        // Called with the receive lock released: StartFurtherPair takes the send lock first, and
        // holding the receive lock here would reverse that order and could deadlock.
        if (!StartFurtherPair(false)) {
            return false;
        }
    }
}

// The slots do not tell which thread serves the channel, so each started one is asked; those
// without it change nothing.
void ZRTeamManager::RemoveSendChannel(ZRTeamSendChannel* channel) {
    ZRAutoLock lock(m_SendThreadsLock);
    for (auto* t : m_pSendThreads) {
        if (t != nullptr) t->RemoveChannel(channel);
    }
}

void ZRTeamManager::RemoveReceiveChannel(ZRTeamReceiveChannel* channel) {
    ZRAutoLock lock(m_RecvThreadsLock);
    for (auto* t : m_pRecvThreads) {
        if (t != nullptr) t->RemoveChannel(channel);
    }
}

void ZRTeamManager::RetireIdlePairs(DWORD idleMs) {
    ZRAutoLock s(m_SendThreadsLock);
    ZRAutoLock r(m_RecvThreadsLock);
    const DWORD now = GetTickCount();
    // Slots below Connect's count are never retired, however long they are empty.
    for (int i = m_nThreadCount; i < kMaxThreads; ++i) {
        ZRTeamSendChannelManager* send = m_pSendThreads[i];
        ZRTeamReceiveChannelManager* recv = m_pRecvThreads[i];
        // Both halves must be empty, so one receive channel also keeps the slot's unused send
        // thread. The counts cannot rise before the deletes below, as joining needs one of the two
        // locks held here.
        const bool empty = (send == nullptr || send->GetChannelCount() == 0) &&
                           (recv == nullptr || recv->GetChannelCount() == 0);
        if ((send == nullptr && recv == nullptr) || !empty) {
            m_dwPairIdleSince[i] = 0;
            continue;
        }
        if (m_dwPairIdleSince[i] == 0) {
            m_dwPairIdleSince[i] = now != 0 ? now : 1;
        }
        // Unsigned subtraction gives the right span across a wrap of the counter: from 0xFFFFFF00
        // to 0x100 is 512 ms.
        if (now - m_dwPairIdleSince[i] < idleMs) {
            continue;
        }
        // No channel: no pass of these threads reaches a session, so stopping them under
        // the locks waits for nobody who needs them.
        if (send != nullptr) {
            send->Stop();
            delete send;
            m_pSendThreads[i] = nullptr;
        }
        if (recv != nullptr) {
            recv->Stop();
            delete recv;
            m_pRecvThreads[i] = nullptr;
        }
        m_dwPairIdleSince[i] = 0;
    }
}

bool ZRTeamManager::IsListening() const { return m_Listener.IsListening(); }

// Stored before the listener starts, so a port here does not prove that it is open; IsListening
// tells that.
uint16_t ZRTeamManager::GetPort() const { return m_usPort; }

// The lock covers only the read of the slot. RetireIdlePairs or Disconnect may delete the thread
// afterwards, so the caller must rule both out while using the pointer.
ZRTeamSendChannelManager* ZRTeamManager::GetSendThread(int slot) {
    if (slot < 0 || slot >= kMaxThreads) return nullptr;
    ZRAutoLock lock(m_SendThreadsLock);
    return m_pSendThreads[slot];
}

ZRTeamReceiveChannelManager* ZRTeamManager::GetReceiveThread(int slot) {
    if (slot < 0 || slot >= kMaxThreads) return nullptr;
    ZRAutoLock lock(m_RecvThreadsLock);
    return m_pRecvThreads[slot];
}
