#pragma once
// One stream sender: a TCP link with its own send queue and send loop. Either a subscriber
// that connected to the terminal's listener (accepted link) or a link the terminal opens to
// publish a stream to a relay (publishing link). It filters by the mode its receiver asked
// for, drops backlog when the link cannot keep up, queues heart-beats and hands the
// receiver's commands to its manager.
//
// The queue holds shared, immutable packets: a frame fanned out to many senders is one
// buffer, released when the last sender has written or dropped it.
//
// An accepted link's queue is written by one of the owner's send workers
// (RelaySendWorkers), with non-blocking writes, so subscribers cost no thread each; a
// publishing link, which connects and makes its handshake itself, runs its send loop on a
// pool worker.
//
// Threads: Enqueue on the fan-out caller's thread (under the manager's fan-out lock); the
// send loop on a pool worker, or WriteQueued on a send worker; OnMediaPacket on the processing thread; SendHeartbeat and
// IsTimeout on the maintenance thread; Close on whoever removes the sender.

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "framework/net/ZRThreadPool.h"
#include "media/relay/RelayRecords.h"
#include "media/relay/RelaySendWorkers.h"
#include "media/relay/RelayTiming.h"
#include "media/relay/UDPSession.h"
#include "platform/PlatformEvent.h"

class RelayHeartbeatRounds;
class VideoStreamManager;

// A queued packet in its queue form [u32 12 + Length][header][payload]; only the bytes
// after the first word go to the socket. Immutable once built.
struct RelayQueuedPacket {
    std::unique_ptr<uint8_t[]> block;
    uint32_t size = 0;  // bytes of block, prefix included

    // Takes a new[] block of the queue form; null for a null block.
    static std::shared_ptr<const RelayQueuedPacket> Adopt(uint8_t* block);
    uint8_t PayloadType() const;
    uint8_t Flags() const;
    uint32_t Timestamp() const;
};
using RelayPacketRef = std::shared_ptr<const RelayQueuedPacket>;

class VideoMCUStream : public UDPSession,
                       public IZRThreadProxyEvent,
                       private IRelaySendTarget {
public:
    // Packets queued at which the backlog counts as too long.
    static constexpr uint32_t kPurgeCount = 50;
    // Late heart-beat echoes in a row from which the queue is emptied.
    static constexpr uint32_t kLateEchoLimit = 4;

    // owner: borrowed, outlives the sender; its pool runs the send loop, its timing holds
    // the limits. clock: as ZRTeamSession's (tests inject one).
    explicit VideoMCUStream(VideoMCUManager* owner, Clock clock = nullptr);
    ~VideoMCUStream() override;

    // Owner thread. Clears stopped and attaches the link to a send worker of the owner
    // (accepted) or its send loop to a worker of the owner's pool (publishing). No worker:
    // stopped stays set, false.
    bool Connect(uint8_t accepted);
    // Fan-out thread. Queues packet unless the mode, the link state or the key-frame wait
    // drops it; applies the purge rule first. Whether it was queued.
    bool Enqueue(const RelayPacketRef& packet);
    // Drops every queued packet whose payload type is 100 or more, then, with more than 50
    // left, all of them. The packets left.
    uint32_t PurgeVideo();
    // Send loop (publishing links). Connects to the first reachable relay address and makes
    // the publish handshake; true at once when connected.
    bool PublishConnect();

    // IZRThreadProxyEvent: one pass of the send loop.
    int32_t OnThreadProxyRun(uint32_t workerIndex, uint32_t poolParam) override;

    // ZRTeamSession / UDPSession.
    void Close() override;
    void SetClosed() override;
    // Maintenance thread. A heart-beat is queued at most once a period; with an owner it
    // joins the owner's heart-beat rounds: the period counts from the round's latest
    // heart-beat, and the first one waits for the newest round (within a period).
    DWORD SendHeartbeat() override;
    // Maintenance thread. The ms until the next heart-beat is due while connected.
    DWORD HeartbeatDueMs();
    void OnMediaPacket(const uint8_t* packet, uint32_t size) override;
    virtual void SetMode(uint8_t mode);

    // Setup, before Connect.
    void SetManager(VideoStreamManager* manager) { m_pManager.store(manager); }
    // The first min(n, 4) addresses, each cut to 29 characters.
    void SetAddresses(const char (*addresses)[RELAY_ADDRESS_SIZE], int n);
    void SetPort(uint16_t port) { m_usPort = port; }
    // Accepted links: mark connected once the socket is open (the loop starts writing).
    void SetConnected(bool on);
    // Owner thread, after a failed Open: gives the socket back to whoever lent it, without
    // closing it.
    void ReleaseSocket();

    bool SameAddresses(const char (*addresses)[RELAY_ADDRESS_SIZE]) const;
    uint8_t GetMode() const { return m_bMode.load(); }
    bool IsAccepted() const { return m_bAccepted.load() != 0; }
    bool IsStopped() const { return m_bStopped.load() != 0; }
    bool IsWaitingForKey() const { return m_bWaitKey.load() != 0; }
    uint32_t GetQueued();
    // Upkeep: a connected publishing link that timed out is marked down, its socket closed
    // (the send loop reconnects) and event 6 raised with the relay's address; whether it was.
    bool DropTimedOutPublish();

private:
    // Raises a link event through the manager with the peer's address.
    void Raise(uint32_t code, uint32_t value);
    // Queue lock held.
    void ClearQueueLocked();
    void CloseSockets();
    // Waits up to ms or until stopped; false when stopped.
    bool Pause(DWORD ms);
    // Writes what is queued until the queue is empty for a moment, the link ends or the
    // sender stops.
    void DrainQueue();
    uint16_t OwnCode(RELAY_COMMAND base) const;
    // The owner's upkeep has something to do now (the link came up, closed, a mode came).
    void WakeUpkeep();
    // The owner's heart-beat rounds; null without an owner.
    RelayHeartbeatRounds* HeartbeatRounds() const;
    // The tick the heart-beat period counts from (last: the sender's own last heart-beat).
    DWORD HeartbeatFrom(DWORD last);
    // Sets the event when the send loop waits for a packet, or wakes the send worker.
    void WakeLoop();

    // IRelaySendTarget (send worker): as much of the queue as the socket takes now.
    WriteResult WriteQueued() override;
    int SendHandle() override { return m_Socket.GetHandle(); }
    // Send worker. Counts a packet written whole.
    void OnPacketWritten(const RelayQueuedPacket& p);

    const tag_RELAY_TIMING& m_Timing;
    std::atomic<uint8_t> m_bMode{STREAM_MODE_NONE};
    char m_Addresses[RELAY_ADDRESS_COUNT][RELAY_ADDRESS_SIZE] = {};
    uint16_t m_usPort = 0;
    std::atomic<VideoStreamManager*> m_pManager{nullptr};  // borrowed
    std::atomic<uint8_t> m_bAccepted{0};
    std::atomic<uint8_t> m_bWaitKey{1};
    // Fan-out thread only (Enqueue runs under the fan-out lock).
    DWORD m_dwPurgeStart = 0;
    uint32_t m_dwQueueTimestamp = 0;
    std::atomic<uint32_t> m_dwWorker{0};
    std::atomic<uint8_t> m_bStopped{1};
    std::atomic<uint32_t> m_dwLastSentTimestamp{0};
    // Processing thread only.
    uint32_t m_dwLateEchoes = 0;
    // The owner's heart-beat round the last heart-beat joined (RelayHeartbeatRounds).
    std::atomic<uint32_t> m_dwHeartbeatRound{0};

    std::mutex m_QueueMutex;
    // Guarded by m_QueueMutex.
    std::deque<RelayPacketRef> m_Queue;
    // Set by Enqueue and the heart-beat while the loop waits, and by Close: ends the send
    // loop's wait.
    PlatformEvent m_Wake{false, false};
    // The send loop waits (or is about to) for a packet.
    std::atomic<uint8_t> m_bWaiting{0};
    // A pass of the send loop is under way (Close keeps closing sockets until it ends).
    std::atomic<uint8_t> m_bInPass{0};

    // Accepted links: the send workers and this link's place on them (null: the pool).
    RelaySendWorkers* m_pSendWorkers = nullptr;
    std::atomic<RelaySendWorkers::Ticket*> m_pTicket{nullptr};
    // Send worker only. The packet whose first bytes are on the wire (out of the queue: the
    // purge and the late-echo clear never cut a packet), and how many of its bytes after
    // the prefix went out.
    RelayPacketRef m_Partial;
    uint32_t m_dwPartialSent = 0;
};
