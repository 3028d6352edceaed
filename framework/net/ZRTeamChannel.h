#pragma once
// The two byte movers of a ZRTeamSession. A receive channel (ZRTeamReceiveChannel.h) holds
// the bytes its select thread reads; a send channel holds the framed messages the session
// queued until its select thread has written them. Each belongs to its session; the select
// threads only refer to it.

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <utility>
#include <vector>

#include "framework/net/ZRTeamReceiveChannel.h"
#include "framework/runtime/ZRDataPool2.h"
#include "platform/PlatformEvent.h"

class ZRTeamSession;

// Queue of framed messages whose bytes go onto the socket: tag_QUEUED_BUFFER blocks (the
// bytes after the prefix), or a header with the caller's own payload beside it, written
// gathered.
//
// The queue is bounded in bytes: a push that would take the bytes accepted and not yet
// written past the limit is refused (false, nothing queued), unless nothing is waiting, so
// that any single message can go. What was accepted is written whole and in order.
//
// Copies of payloads go into blocks the channel keeps after writing them (up to kPoolBytes),
// so a steady stream of messages allocates none.
class ZRTeamSendChannel : public ZRDataPool2 {
public:
    static constexpr uint64_t kDefaultLimit = 16u << 20;  // kDefaultSendQueueKiB
    static constexpr uint32_t kPoolBytes = 2u << 20;
    static constexpr int kGatherBlocks = 64;
    static constexpr uint32_t kGatherBytes = 256 * 1024;

    ZRTeamSendChannel() = default;
    ~ZRTeamSendChannel() override;

    // The queue, as ZRDataPool2 (any thread); each push is refused when the queue is full.
    // PushOwned takes the block in every case (freed when refused). Pop gives a new[]
    // tag_QUEUED_BUFFER (a copy for a message that carries the caller's payload); PeekFront
    // and PeekBack give the queue's own block, which for such a message holds the header
    // only.
    bool PushCopy(const void* data, int32_t len) override;
    bool PushOwned(uint8_t* block) override;
    bool PushWithLength(const void* data, int32_t len) override;
    uint8_t* Pop() override;
    uint8_t* PeekFront() override;
    uint8_t* PeekBack() override;
    uint32_t GetCount() override;
    void Clear() override;

    // Any thread. Queues one framed message, header {magic, cmd, param, len} and payload,
    // and wakes the channel's send thread. With an owner, the payload bytes are written from
    // where they are and owner is held until they have been (the caller must not change
    // them meanwhile); without one they are copied into a pooled block. False when the queue
    // is full, len is over the cap or memory runs out: nothing is queued.
    bool PushMessage(uint32_t cmd, uint32_t param, const void* data, uint32_t len,
                     std::shared_ptr<const void> owner);
    // Any thread. The bound in bytes (0: none).
    void SetLimit(uint64_t bytes) { m_qwLimit.store(bytes); }
    uint64_t GetLimit() const { return m_qwLimit.load(); }
    // Any thread. Bytes accepted and not yet written.
    uint64_t GetPendingBytes() const { return m_qwPending.load(); }
    // Any thread. Whether the queue is empty or has drained from its bound by half of it, or
    // by kPoolBytes where that is less: what a writer that found it full waits for
    // (ZRTeamSession::WaitSendRoom). With a large bound the writer refills what the pool
    // holds, so a steady writer takes its blocks back instead of fresh memory.
    bool HasRoom() const;

    // Owner thread, before the channel joins a select thread. session: borrowed.
    bool Attach(int hSocket, ZRTeamSession* session);
    int GetSocket() const { return m_hSocket; }
    bool IsClosed() const { return m_bClosed.load() != 0; }
    // Any thread. As the receive channel's.
    bool IsStale() const;
    // Send select thread. Writes what the socket takes of the messages in flight, topped up
    // from the queue to kGatherBlocks messages or kGatherBytes bytes, in one gathered write
    // (ZRTeamSession::SendRawV); true only when bytes were written, so that a failing socket
    // does not keep its thread busy.
    bool DoSend();
    // Send select thread. Whether a message is being written or waits in the queue.
    bool HasPending();
    // Owner thread. Frees the queue, the messages in flight and the pooled blocks.
    void Close();

    // Send select thread, when the channel joins or leaves it: the event a push sets.
    void SetWakeEvent(std::shared_ptr<PlatformEvent> wake);

private:
    struct Entry {
        // new[]: prefix (16 + len) and header, and the payload unless it is external.
        uint8_t* block = nullptr;
        // Size of a pooled block; 0 for one made by the caller.
        uint32_t capacity = 0;
        // The caller's payload, held by owner; null when it is in the block.
        const uint8_t* payload = nullptr;
        std::shared_ptr<const void> owner;
    };
    // Bytes the entry puts on the wire.
    static uint32_t WireLength(const Entry& e);
    // Whether n more bytes may be accepted now; counts them when so.
    bool Admit(uint32_t n);
    // Appends an entry (taking its block) and wakes the thread; false when memory runs out
    // (the entry's block is then freed and its bytes no longer counted).
    bool Append(Entry e);
    // A block of at least n bytes, from the pool when one fits; null when memory runs out.
    uint8_t* TakeBlock(uint32_t n, uint32_t* capacity);
    // Frees an entry's block, or keeps it in the pool.
    void Recycle(Entry& e);
    // Frees the messages in flight.
    void DropInFlight();

    // Touched by the send select thread only (and Close once the channel left it). Messages
    // taken from the queue and not yet written whole, oldest first; of the first,
    // m_dwWritten bytes are written.
    Entry m_InFlight[kGatherBlocks];
    int m_nInFlight = 0;
    uint32_t m_dwWritten = 0;
    ZRTeamSession* m_pSession = nullptr;
    int m_hSocket = -1;
    std::atomic<uint8_t> m_bClosed{0};
    std::atomic<uint64_t> m_qwLimit{kDefaultLimit};
    std::atomic<uint64_t> m_qwPending{0};
    // Guarded by m_lock (the queue's own lock). The queued messages, oldest first (their
    // blocks owned); the pooled blocks with their sizes and their total.
    std::deque<Entry> m_Queue;
    std::vector<std::pair<uint8_t*, uint32_t>> m_Pool;
    uint32_t m_dwPoolBytes = 0;
    std::shared_ptr<PlatformEvent> m_pWake;
};
