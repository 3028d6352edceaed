#pragma once
// The two byte movers of a ZRTeamSession. A receive channel (ZRTeamReceiveChannel.h) holds
// the bytes its select thread reads; a send channel holds the framed messages the session
// queued until its select thread has written them. Each belongs to its session; the select
// threads only refer to it.

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "framework/net/ZRTeamReceiveChannel.h"
#include "framework/runtime/ZRDataPool2.h"
#include "platform/PlatformEvent.h"

class ZRTeamSession;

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
