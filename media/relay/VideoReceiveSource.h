#pragma once
// A stream pulled from a relay, as the relay manager registers it. This part holds the
// link's session, ids, delay and mode and the close that hands the source back to the
// manager's upkeep; connecting, the receive loop, the jitter buffer and the paced delivery
// come with the receive-source work (until then Connect fails and nothing is delivered).
//
// Threads: the IVideoReceiveSource operations on the channel's threads; the upkeep on the
// maintenance thread.

#include <atomic>
#include <cstdint>

#include "media/relay/IVideoReceiveSource.h"
#include "media/relay/UDPSession.h"

class VideoReceiveSource : public UDPSession, public IVideoReceiveSource {
public:
    // owner: borrowed, outlives the source.
    explicit VideoReceiveSource(VideoMCUManager* owner);
    ~VideoReceiveSource() override;

    // The session's adoption of a socket stays reachable beside the interface's Connect.
    using ZRTeamSession::Connect;

    // IVideoReceiveSource.
    bool Open(uint32_t streamId, uint32_t receiverId, IVideoReceiveSourceEvent* event) override;
    bool Connect(uint8_t pull, uint32_t reserved, const tag_RELAY_SERVER* entries, int count,
                 uint32_t streamId, uint32_t receiverId, IVideoReceiveSourceEvent* event) override;
    void SetEvent(IVideoReceiveSourceEvent* event) override;
    void Close() override;
    bool IsConnected() override { return UDPSession::IsConnected(); }
    void SetDelay(uint32_t ms) override { m_dwDelay.store(ms); }
    uint32_t GetDelay() override { return m_dwDelay.load(); }
    void SendTransparentData(uint8_t type, const void* data, uint32_t length) override;
    void SetMode(uint32_t mode) override { m_dwMode.store(mode); }
    uint32_t GetMode() override { return m_dwMode.load(); }
    bool PopFrame(uint8_t* payloadType, uint8_t** packet, uint32_t* payloadLength, uint8_t* key,
                  uint8_t* frameRate, uint32_t* timestamp, uint32_t* span) override;
    void Reset(uint32_t streamId) override;
    void RequestKeyFrame() override;

    // UDPSession. The receive loop reads the socket itself: nothing arrives here.
    void OnMediaPacket(const uint8_t*, uint32_t) override {}

    // Maintenance thread. The full close before the manager deletes the source.
    void CloseSource();

private:
    std::atomic<uint32_t> m_dwDelay{200};
    std::atomic<uint32_t> m_dwMode{STREAM_MODE_ALL};
    std::atomic<IVideoReceiveSourceEvent*> m_pEvent{nullptr};  // borrowed
};
