#pragma once
// The server side of the session framework: a listener thread that accepts connections, up
// to 100 pairs of select threads that move the bytes of every ZRTeamSession, and one
// processing thread that runs the deriving class's ProcessData pass.
//
// Threads: Connect and Disconnect from the owner thread; the channel operations from any
// thread (the sessions, under their own send or receive lock); OnAccept on the accept
// thread; ProcessData on the processing thread.
// Lock order: session send/receive lock, then the threads lock here, then a select
// thread's map lock.

#include <atomic>
#include <cstdint>

#include "framework/net/ZRListener.h"
#include "framework/net/ZRSocksProxy.h"
#include "framework/net/ZRTeamProcessData.h"
#include "framework/runtime/ZRCritSec.h"

class ZRTeamSendChannel;
class ZRTeamReceiveChannel;
class ZRTeamSendChannelManager;
class ZRTeamReceiveChannelManager;

// The send-queue bound as settings give it, in KiB: the default 16384 (16 MiB), 0 for none;
// a negative value takes the default.
constexpr int kDefaultSendQueueKiB = 16384;
inline uint64_t SendQueueLimitFromKiB(int kib) {
    return static_cast<uint64_t>(kib < 0 ? kDefaultSendQueueKiB : kib) * 1024;
}

class ZRTeamManager : public ZRSocksProxy, public ZRListenerEvent {
public:
    static constexpr int kMaxThreads = 100;

    ZRTeamManager();
    // A deriving class calls Disconnect in its own destructor: the processing thread runs
    // its ProcessData, the listener its OnAccept, and the select threads call into sessions
    // it owns, so none of them may still run once its part of the object is gone. Debug and
    // sanitizer builds abort when a thread is still running here (ZROwnerCheck.h); release
    // builds still stop them here.
    ~ZRTeamManager() override;

    // Owner thread. Starts max(1, min(threadCount, 100)) pairs of select threads, then the
    // listener on port (none for 0) and, when asked, the processing thread. A listener that
    // fails prints a line and is left out (true is still returned; see IsListening); false
    // when a select or the processing thread cannot start (no listener is started when a
    // select thread fails). The two u32 values are not read. Until Disconnect, a channel
    // that finds every started thread of its kind full starts a further pair (see
    // AddSendChannel).
    virtual bool Connect(uint16_t port, uint32_t, uint32_t, int32_t threadCount,
                         bool startProcessing);
    // Owner thread. Stops the listener and the processing thread, then every select thread.
    virtual void Disconnect();
    // Processing thread. One pass of the deriving class; true when it did anything.
    virtual bool ProcessData() = 0;

    // Accept thread. Takes or closes each accepted socket; this base closes it.
    void OnAccept(int hSocket, const char* peerAddr, uint16_t peerPort) override;

    // Any thread. Add a channel to the least-loaded thread. When every started thread of
    // its kind is full, a further pair of select threads is started in the first free slot
    // (up to kMaxThreads pairs). False when the manager is connected and the channel joined
    // no thread: all 100 pairs full, a thread that cannot start, or its socket already
    // served there (its session then fails to connect). A manager that is not connected
    // runs no thread: the channel joins none and true is returned, as before Connect.
    // Remove takes a channel from every thread.
    bool AddSendChannel(ZRTeamSendChannel* channel);
    bool AddReceiveChannel(ZRTeamReceiveChannel* channel);
    void RemoveSendChannel(ZRTeamSendChannel* channel);
    void RemoveReceiveChannel(ZRTeamReceiveChannel* channel);
    // Any thread. The started thread with the fewest channels among those with fewer than
    // TEAM_CHANNELS_PER_THREAD, the first in slot order of equal ones; null when all are
    // full.
    ZRTeamSendChannelManager* GetIdleSendChannelManager();
    ZRTeamReceiveChannelManager* GetIdleReceiveChannelManager();

    // Any thread. The bound in bytes of each session's send queue (0: none), for the
    // sessions that create their send channel from then on; ZRTeamSendChannel::kDefaultLimit
    // (kDefaultSendQueueKiB) until set.
    void SetSendQueueLimit(uint64_t bytes) { m_qwSendQueueLimit.store(bytes); }
    uint64_t GetSendQueueLimit() const { return m_qwSendQueueLimit.load(); }

    // Any thread. Whether the listener accepts connections.
    bool IsListening() const;
    // Any thread but a select thread. A pair started beyond Connect's count whose threads
    // have both served no channel for idleMs (counted over the calls: the first that finds
    // it empty starts its idle time) is stopped and deleted; its slot takes a new pair when
    // one is needed again. Owners call it now and then (the relay from its upkeep).
    void RetireIdlePairs(DWORD idleMs);
    // Any thread. Runs a processing pass soon. An owner calls it once a session it connected
    // has joined what its ProcessData goes over: data that came before the join woke a pass
    // that did not see the session yet, and the thread sleeps until the next data.
    void WakeProcessing() { m_ProcessData.GetWakeEvent()->Set(); }
    // Any thread, for inspection: the processing passes run so far.
    uint64_t GetProcessPasses() const { return m_ProcessData.GetPasses(); }
    // The port given to Connect.
    uint16_t GetPort() const;
    // The pairs Connect started (further pairs started on demand are not counted).
    int32_t GetThreadCount() const { return m_nThreadCount; }
    // Any thread, for inspection. The select threads of a slot, null when not started.
    ZRTeamSendChannelManager* GetSendThread(int slot);
    ZRTeamReceiveChannelManager* GetReceiveThread(int slot);

protected:
    ZRListener m_Listener;
    ZRTeamProcessData m_ProcessData;
    int32_t m_nThreadCount = 1;

    ZRCritSec m_SendThreadsLock;
    // Guarded by m_SendThreadsLock. Owned.
    ZRTeamSendChannelManager* m_pSendThreads[kMaxThreads] = {};
    ZRCritSec m_RecvThreadsLock;
    // Guarded by m_RecvThreadsLock. Owned.
    ZRTeamReceiveChannelManager* m_pRecvThreads[kMaxThreads] = {};
    // Guarded by both locks. When each grown pair was first found empty (0: it was not).
    DWORD m_dwPairIdleSince[kMaxThreads] = {};
    // Written under both threads locks; further pairs start only while it is set.
    bool m_bConnected = false;
    uint16_t m_usPort = 0;
    std::atomic<uint64_t> m_qwSendQueueLimit;

private:
    // Both threads locks are taken, the send-threads lock first. Starts a thread of the
    // asked kind in the first slot without one, unless a thread of that kind has room by
    // now (true then too); false when not connected, every slot is taken or the thread
    // cannot start.
    bool StartFurtherPair(bool forSend);
    // Both threads locks held. Starts the threads of the asked kinds that slot lacks; false
    // when one cannot start (it is deleted, the slot stays empty).
    bool StartSlotLocked(int slot, bool send = true, bool receive = true);
    // Whether none of this manager's threads runs any more.
    bool ThreadsStopped();
};
