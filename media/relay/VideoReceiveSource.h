#pragma once
// A stream pulled from a relay for a channel. It works through up to 8 relay entries until
// one accepts its subscribe handshake, reads the packets on a worker of the relay's pool,
// keeps them in its jitter buffer and hands them to the sink at a paced rate on its own
// delivery thread (or lets the owner pop them in pull mode). It reconnects after a loss and
// reports link events 11..17.
//
// Threads: the IVideoReceiveSource operations on the channel's threads; the receive loop on
// a pool worker; the delivery thread; Maintain and CloseSource on the relay's maintenance
// thread. Every call into the sink is made under the sink lock, so Close returns only after
// a running callback has finished, and none runs after it.

#include <atomic>
#include <cstdint>
#include <vector>

#include "framework/net/ZRThreadPool.h"
#include "framework/runtime/ZRCritSec.h"
#include "framework/runtime/ZRThread.h"
#include "media/relay/IVideoReceiveSource.h"
#include "media/relay/ReceiveBufferManager.h"
#include "media/relay/UDPSession.h"
#include "platform/PlatformEvent.h"

class VideoReceiveSource : public ZRThread,
                           public UDPSession,
                           public IVideoReceiveSource,
                           public IZRThreadProxyEvent {
public:
    static constexpr int kMaxEntries = 8;
    // Failures on one entry after which the next is tried.
    static constexpr uint32_t kFailuresPerEntry = 3;
    // Read buffer of the receive loop: the largest packet and some room.
    static constexpr size_t kReadBuffer = 0x100020;
    // What the receive loop reads of its socket ahead of the packet in hand, at most.
    static constexpr uint32_t kReadAhead = 16384;

    // owner: borrowed, outlives the source (its pool runs the loop).
    explicit VideoReceiveSource(VideoMCUManager* owner);
    ~VideoReceiveSource() override;

    // The session's adoption of a socket stays reachable beside the interface's Connect.
    using ZRTeamSession::Connect;

    // IVideoReceiveSource.
    bool Open(uint32_t streamId, uint32_t receiverId, IVideoReceiveSourceEvent* event) override;
    bool Connect(uint8_t pull, uint32_t reserved, const tag_RELAY_SERVER* entries, int count,
                 uint32_t streamId, uint32_t receiverId, IVideoReceiveSourceEvent* event) override;
    void SetEvent(IVideoReceiveSourceEvent* event) override;
    // Also the session's Close: drops the sink, stops the loop, closes the sockets and
    // marks the session closed, by which the manager's upkeep deletes the source.
    void Close() override;
    bool IsConnected() override { return UDPSession::IsConnected(); }
    void SetDelay(uint32_t ms) override { m_Buffer.SetDelay(ms); }
    uint32_t GetDelay() override { return m_Buffer.GetDelay(); }
    void SendTransparentData(uint8_t type, const void* data, uint32_t length) override;
    void SetMode(uint32_t mode) override;
    uint32_t GetMode() override { return m_dwMode.load(); }
    bool PopFrame(uint8_t* payloadType, uint8_t** packet, uint32_t* payloadLength, uint8_t* key,
                  uint8_t* frameRate, uint32_t* timestamp, uint32_t* span) override;
    void Reset(uint32_t streamId) override;
    void RequestKeyFrame() override;

    // UDPSession. The receive loop reads the socket itself: nothing arrives here.
    void OnMediaPacket(const uint8_t*, uint32_t) override {}
    // The link is lost: connected 0, socket closed, event 14 (once per link). The closed
    // flag stays clear, so the loop reconnects.
    void SetClosed() override;

    // Pool worker. The receive loop; returns only once stopped.
    int32_t OnThreadProxyRun(uint32_t workerIndex, uint32_t poolParam) override;

    // Maintenance thread. The upkeep: the silence limit (event 16), the mode refresh and the
    // keep-alive. The ms until one of them is due; kNoUpkeepDue while the link is down (the
    // link coming up, a mode set and the close wake the upkeep).
    DWORD Maintain();
    // Maintenance thread. The full close before the manager deletes the source.
    void CloseSource();
    // Any thread. How often the delivery thread woke from waiting for a packet: once per
    // push that found it waiting, once per link that came up, never by a timer.
    uint32_t GetDeliveryWakeups() const { return m_dwDeliveryWakeups.load(); }

protected:
    // Delivery thread: paced delivery to the sink.
    void Run() override;

private:
    // Receive loop. One attempt on the current entry; whether the link is up.
    bool ConnectCurrent();
    void CountFailure();
    // Receive loop. Reads packets until the link ends; buf holds kReadBuffer bytes for the
    // packet, then kReadAhead for the socket's read-ahead.
    void ReadLink(uint8_t* buf);
    // Waits up to ms, ending at once when the loop is stopped or woken; false when stopped.
    bool LoopPause(DWORD ms);
    // Delivery thread. Waits until a packet is pushed, the link comes up or the thread stops.
    void WaitForPacket();
    // Under the sink lock.
    void RaiseEvent(uint32_t code, uint32_t ip, uint16_t port, uint32_t value);
    void CloseSockets();

    // The jitter buffer: filled by the receive loop, emptied by the delivery thread or, in
    // pull mode, by PopFrame. It locks itself.
    ReceiveBufferManager m_Buffer;
    ZRCritSec m_SinkLock;
    // Guarded by m_SinkLock. Borrowed.
    IVideoReceiveSourceEvent* m_pEvent = nullptr;
    std::atomic<DWORD> m_dwLastPacketTick{0};
    std::atomic<uint8_t> m_bDeliveryStop{1};
    // Written by Connect before the loop is attached, then the loop's own.
    tag_RELAY_SERVER m_Entries[kMaxEntries] = {};
    uint32_t m_dwEntryCount = 0;
    uint32_t m_dwCurrentEntry = 0;
    uint32_t m_dwEntryFailures = 0;
    std::atomic<uint8_t> m_bRequestState{0};
    std::atomic<DWORD> m_dwLastPauseRepeat{0};
    std::atomic<uint32_t> m_dwMode{STREAM_MODE_ALL};
    std::atomic<uint32_t> m_dwWorkerIndex{0};
    std::atomic<uint8_t> m_bLoopStop{1};

    // The relay the link is up with (for the events).
    std::atomic<uint32_t> m_dwRelayIP{0};
    std::atomic<uint16_t> m_usRelayPort{0};
    // Maintenance thread's own.
    DWORD m_dwLastKeepAlive = 0;
    DWORD m_dwLastRefresh = 0;
    std::atomic<uint8_t> m_bPull{0};
    std::atomic<uint8_t> m_bAttached{0};
    PlatformEvent m_LoopWake{true, false};
    // Ends the delivery thread's pause between two frames: set only to stop it, so a push
    // never shortens the pacing.
    PlatformEvent m_DeliveryWake{false, false};
    // Set by every packet pushed, by the link coming up and by the stop: the delivery thread
    // waits on it, without a time limit, while nothing is due.
    PlatformEvent m_PacketWake{false, false};
    std::atomic<uint32_t> m_dwDeliveryWakeups{0};
};
