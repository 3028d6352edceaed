#pragma once
// The two byte movers of a ZRTeamSession. A receive channel queues the chunks its select
// thread reads; a send channel holds the framed messages the session queued until its select
// thread has written them. Each belongs to its session; the select threads only refer to it.

#include <atomic>
#include <cstdint>
#include <list>
#include <memory>

#include "framework/runtime/ZRDataPool2.h"
#include "platform/PlatformEvent.h"

class ZRTeamSession;

// Queue of tag_QUEUED_BUFFER items, each a raw chunk of 1 to 1024 received bytes.
class ZRTeamReceiveChannel : public ZRDataPool2 {
public:
    static constexpr int32_t kChunk = 1024;
    static constexpr int32_t kReadSize = 32 * kChunk;

    ZRTeamReceiveChannel() = default;
    ~ZRTeamReceiveChannel() override = default;

    // Owner thread, before the channel joins a select thread. session: borrowed. False for
    // a negative socket.
    bool Attach(int hSocket, ZRTeamSession* session);
    int GetSocket() const { return m_hSocket; }
    bool IsClosed() const { return m_bClosed.load() != 0; }
    // Receive select thread. Reads while whole chunks come; a peer close or a read error
    // marks the session closed. Whether anything was read. The chunks of one read join the
    // queue together.
    bool DoReceive();
    // Owner thread. Frees every queued chunk.
    void Close();
    // Processing thread. Frees the chunks left in batch (the ones parsed last time), then
    // moves up to kBatch of the oldest queued chunks into it, all in one hold of the queue
    // lock. Whether any came. The caller owns what batch holds and frees it with delete[].
    static constexpr uint32_t kBatch = 256;
    bool TakeQueued(std::list<uint8_t*>& batch);

private:
    // Receive select thread. Appends the blocks of chunks to the queue in one hold of its
    // lock.
    void QueueChunks(std::list<uint8_t*>& chunks, uint32_t count);

    ZRTeamSession* m_pSession = nullptr;
    int m_hSocket = -1;
    std::atomic<uint8_t> m_bClosed{0};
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
    // Any thread. Queues a block and wakes the channel's send thread.
    bool PushOwned(uint8_t* block) override;
    // Send select thread. Writes what the socket takes of the current block; true only when
    // bytes were written, so that a failing socket does not keep its thread busy.
    bool DoSend();
    // Send select thread. Whether a block is being written or waits in the queue.
    bool HasPending();
    // Owner thread. Frees the queue and the current block.
    void Close();

    // Send select thread, when the channel joins or leaves it: the event PushOwned sets.
    void SetWakeEvent(std::shared_ptr<PlatformEvent> wake);

private:
    // Touched by the send select thread only (and Close once the channel left it).
    uint8_t* m_pCurrent = nullptr;  // owned, new[]
    uint32_t m_dwTotal = 0;
    uint32_t m_dwWritten = 0;
    ZRTeamSession* m_pSession = nullptr;
    int m_hSocket = -1;
    std::atomic<uint8_t> m_bClosed{0};
    // Guarded by m_lock (the queue's own lock).
    std::shared_ptr<PlatformEvent> m_pWake;
};
