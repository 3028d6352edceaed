#pragma once
// One stream of the relay-server mode: fed either by a publisher that connected to this
// relay, or pulled from an upstream relay on demand. Its receive loop reads the stream's
// packets on a worker of the relay's pool and fans every media packet out to the
// subscribers (stream senders, as a local source's); the subscribers' key-frame requests and
// opaque data go on to the stream's origin, and a mode keeper tells the origin whether
// anyone is watching.
//
// The commands to the origin are written by the thread that sends them, without a send
// channel: the repeated "send nothing" of the mode keeper costs one non-blocking send.
//
// Threads: the receive loop on its pool worker; AttachSocket on a handshake thread; Maintain
// on the maintenance thread; the subscribers' commands (OnKeyFrameRequest,
// OnTransparentData) on the processing thread; Close on whoever removes the source.

#include <atomic>
#include <cstdint>

#include "framework/net/ZRThreadPool.h"
#include "media/relay/RelayRecords.h"
#include "media/relay/UDPSession.h"
#include "media/relay/VideoStreamManager.h"
#include "media/relay/server/RelayCommandWriter.h"
#include "platform/PlatformEvent.h"

class VideoMCUSource : public UDPSession, public VideoStreamManager, public IZRThreadProxyEvent {
public:
    // Read buffer of the receive loop: the largest packet.
    static constexpr size_t kReadBuffer = MEDIA_PACKET_HEADER_SIZE + MEDIA_MAX_PAYLOAD;

    // owner: borrowed, outlives the source (its pool runs the loop, its timing the limits).
    explicit VideoMCUSource(VideoMCUManager* owner);
    ~VideoMCUSource() override;

    // Setup, before StartLoop: the upstream relay to pull from (up to four addresses, each
    // cut to 29 characters). Without it the source waits for a publisher's socket.
    void SetUpstream(const char (*addresses)[RELAY_ADDRESS_SIZE], uint16_t port);
    // Attaches the receive loop to a worker of the owner's pool; false without a worker.
    bool StartLoop();

    // Handshake thread. A publisher's socket: adopted without channels (the loop reads it,
    // the commands are written where they are sent); the source is connected. False when it
    // cannot be adopted.
    bool AttachSocket(int hSocket, uint32_t ip, uint16_t port) override;
    // Stops the loop, closes the sockets and every subscriber, closes the session and sets
    // the closed flag last.
    void Close() override;
    // Closed flag, then connected 0: the manager removes the source at its next upkeep.
    void SetClosed() override;
    // The keep-alive goes out from the upkeep.
    DWORD SendHeartbeat() override { return 0; }
    // The loop reads the socket itself: nothing arrives here.
    void OnMediaPacket(const uint8_t*, uint32_t) override {}

    // VideoStreamManager.
    bool AddStream(uint32_t key, VideoMCUStream* stream) override;
    // Maintenance thread: keep-alive, the subscribers' upkeep, the mode keeper; the ms until
    // the next of them is due.
    DWORD Maintain() override;
    void OnKeyFrameRequest() override;
    void OnTransparentData(const uint8_t* data, uint32_t length) override;

    // IZRThreadProxyEvent: the receive loop; returns only once stopped.
    int32_t OnThreadProxyRun(uint32_t workerIndex, uint32_t poolParam) override;

    // Receive loop (and the fuzz target). One packet as read, header and Length payload
    // bytes: activity, the heart-beat echo, the fan-out of media to the subscribers.
    void HandlePacket(const tag_MEDIA_PACKET_HEADER& h, const uint8_t* packet);

    bool IsPulling() const { return m_usUpstreamPort != 0; }
    bool HasSubscribersPresent() const { return m_bSubscribersPresent.load() != 0; }
    bool IsStopped() const { return m_bStopped.load() != 0; }
    uint16_t GetUpstreamPort() const { return m_usUpstreamPort; }

private:
    // Any thread. The owner's upkeep has something to do now.
    void WakeOwnerUpkeep();
    // Receive loop: until stopped, or -1 once a publisher-fed source has ended.
    int32_t RunLoop();
    // Receive loop. One attempt at the upstream; whether the link is up.
    bool ConnectUpstream();
    // Receive loop. Reads packets until the link is lost or a length over the cap puts the
    // stream out of step (either ends the link).
    void ReadLink(uint8_t* buf);
    // Waits up to ms, ending at once on Close; false when stopped.
    bool Pause(DWORD ms);
    void CloseSockets();
    // A command in the form this source sends: the opener's code upstream, the base code to
    // the publisher that opened the link to it.
    uint16_t CodeFor(RELAY_COMMAND base) const;
    void SendMode(uint8_t mode);
    // Any thread. A command to the origin, written at once (see RelayCommandWriter).
    void SendToOrigin(uint16_t code, const void* data, uint32_t len);

    const tag_RELAY_TIMING& m_Timing;
    // Setup before the loop starts, read-only afterwards.
    char m_Upstream[RELAY_ADDRESS_COUNT][RELAY_ADDRESS_SIZE] = {};
    uint16_t m_usUpstreamPort = 0;  // 0: fed by a publisher
    std::atomic<DWORD> m_dwLastMediaTick{0};
    std::atomic<uint8_t> m_bSubscribersPresent{0};
    std::atomic<uint32_t> m_dwWorker{0};
    std::atomic<uint8_t> m_bStopped{1};
    // A publisher's socket was adopted at least once (its loss then ends the source).
    std::atomic<uint8_t> m_bFed{0};
    PlatformEvent m_Wake{true, false};
    // 0: the link just came up (written by the loop, read by the upkeep).
    std::atomic<DWORD> m_dwLastKeepAlive{0};
    // A pass of the receive loop is under way (Close keeps closing sockets until it ends).
    std::atomic<uint8_t> m_bInPass{0};
    // Maintenance thread only.
    DWORD m_dwLastModeRequest = 0;  // 0: none yet
    bool m_bPaused = false;  // the origin was last told to send nothing
    RelayCommandWriter m_Commands;
};
