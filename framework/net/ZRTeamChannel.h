#pragma once
// The two byte movers of a ZRTeamSession. A receive channel queues the chunks its select
// thread reads; a send channel holds the framed messages the session queued until its select
// thread has written them. Each belongs to its session; the select threads only refer to it.

#include <atomic>
#include <cstdint>
#include <deque>
#include <list>
#include <memory>
#include <vector>

#include "framework/runtime/ZRDataPool2.h"
#include "platform/PlatformEvent.h"

class ZRTeamSession;

// Queue of tag_QUEUED_BUFFER items, each a raw chunk of 1 to 1024 received bytes.
//
// The queue operations are ZRDataPool2's, with the items kept in a deque of pointers instead
// of a linked list: the receive and processing threads pass blocks back and forth at a high
// rate, and contiguous pointers cost far fewer cache misses than list nodes.
//
// Blocks of whole chunks that the processing thread has parsed come back to the channel
// (TakeQueued) and the receive thread reads into them again, most recently parsed first, so
// that a steady stream costs no allocation per chunk. While the stream flows the spares are
// kept however many there are (they are the stream's own buffers); once the processing
// thread has found the queue empty kIdleTakes times in a row, all but kIdleSpare of them are
// freed.
class ZRTeamReceiveChannel : public ZRDataPool2 {
public:
    static constexpr int32_t kChunk = 1024;
    static constexpr int32_t kReadChunks = 32;
    static constexpr int32_t kReadSize = kReadChunks * kChunk;
    static constexpr uint32_t kIdleSpare = kReadChunks;
    static constexpr uint32_t kIdleTakes = 8;
    // Chunks TakeQueued hands over at most at once: their blocks come back soon, while they
    // are still in the cache.
    static constexpr uint32_t kBatch = 64;

    ZRTeamReceiveChannel() = default;
    // Frees the queued chunks and the spare blocks.
    ~ZRTeamReceiveChannel() override;

    // The queue, as ZRDataPool2 (any thread).
    bool PushCopy(const void* data, int32_t len) override;
    bool PushOwned(uint8_t* block) override;
    bool PushWithLength(const void* data, int32_t len) override;
    uint8_t* Pop() override;
    uint8_t* PeekFront() override;
    uint8_t* PeekBack() override;
    uint32_t GetCount() override;
    void Clear() override;

    // Owner thread, before the channel joins a select thread. session: borrowed. False for
    // a negative socket.
    bool Attach(int hSocket, ZRTeamSession* session);
    int GetSocket() const { return m_hSocket; }
    bool IsClosed() const { return m_bClosed.load() != 0; }
    // Any thread. Whether the session's socket was closed under the channel (its number
    // may serve another connection by now).
    bool IsStale() const;
    // Receive select thread. Reads while whole chunks come; a peer close, a read error or a
    // socket closed under the channel marks the session closed. Whether anything was read.
    // The chunks of one read join the queue together. Reads go through the session's socket
    // object, never to a descriptor number the session no longer holds.
    bool DoReceive();
    // Owner thread. Frees every queued chunk and the spare blocks.
    void Close();
    // Processing thread. Takes back the blocks left in batch (the chunks parsed last time),
    // keeping whole-chunk blocks for reuse and freeing the others, then moves up to kBatch of
    // the oldest queued chunks into it, in one short hold of the queue lock. Whether any came.
    // A call with an empty batch that finds an empty queue counts as idle (see above).
    // The caller owns what batch holds until it hands it back or frees it with delete[].
    bool TakeQueued(std::vector<uint8_t*>& batch);
    // Any thread, for inspection. Blocks kept for reuse.
    uint32_t GetSpareCount();

private:
    // m_lock held. Appends blocks to the queue; false (nothing queued) when memory runs out.
    template <typename It>
    bool Enqueue(It first, It last);
    // The push operations of ZRDataPool2 append to its own list; this moves what they
    // appended to the deque at once. False (the blocks freed) when memory runs out.
    bool AdoptPushed();
    // m_lock held. Moves spares into fill[have..kReadChunks), newest first; the new count.
    int RefillLocked(uint8_t** fill, int have);
    // Hands blocks back as spares (frees them when memory runs out).
    void ReturnSpares(uint8_t* const* blocks, size_t n);

    ZRTeamSession* m_pSession = nullptr;
    int m_hSocket = -1;
    std::atomic<uint8_t> m_bClosed{0};
    // Guarded by m_lock (the queue's own lock). The queued chunks, oldest first (owned).
    std::deque<uint8_t*> m_Queue;
    // Guarded by m_lock. Owned blocks of QUEUED_BUFFER_PREFIX + kChunk bytes, the most
    // recently handed back last.
    std::vector<uint8_t*> m_Spare;
    uint32_t m_dwIdleTakes = 0;
};

// Queue of tag_QUEUED_BUFFER items whose bytes after the prefix go onto the socket.
class ZRTeamSendChannel : public ZRDataPool2 {
public:
    ZRTeamSendChannel() = default;
    ~ZRTeamSendChannel() override;

    // Owner thread, before the channel joins a select thread. session: borrowed.
    bool Attach(int hSocket, ZRTeamSession* session);
    int GetSocket() const { return m_hSocket; }
    bool IsClosed() const { return m_bClosed.load() != 0; }
    // Any thread. As the receive channel's.
    bool IsStale() const;
    // Any thread. Queues a block and wakes the channel's send thread.
    bool PushOwned(uint8_t* block) override;
    // Send select thread. Writes what the socket takes of the blocks in flight, topped up
    // from the queue to kGatherBlocks blocks or kGatherBytes bytes, in one gathered write
    // (ZRTeamSession::SendRawV); true only when bytes were written, so that a failing socket
    // does not keep its thread busy.
    bool DoSend();
    // Send select thread. Whether a block is being written or waits in the queue.
    bool HasPending();
    // Owner thread. Frees the queue and the blocks in flight.
    void Close();

    static constexpr int kGatherBlocks = 64;
    static constexpr uint32_t kGatherBytes = 256 * 1024;

    // Send select thread, when the channel joins or leaves it: the event PushOwned sets.
    void SetWakeEvent(std::shared_ptr<PlatformEvent> wake);

private:
    // Frees the blocks in flight.
    void DropInFlight();

    // Touched by the send select thread only (and Close once the channel left it). Blocks
    // taken from the queue and not yet written whole, oldest first (owned, new[]); of the
    // first, m_dwWritten bytes after the prefix are written.
    uint8_t* m_InFlight[kGatherBlocks] = {};
    int m_nInFlight = 0;
    uint32_t m_dwWritten = 0;
    ZRTeamSession* m_pSession = nullptr;
    int m_hSocket = -1;
    std::atomic<uint8_t> m_bClosed{0};
    // Guarded by m_lock (the queue's own lock).
    std::shared_ptr<PlatformEvent> m_pWake;
};
