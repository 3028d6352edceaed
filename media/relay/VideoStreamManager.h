#pragma once
// The senders of one stream: key → sender, the fan-out of a packet to every sender, the
// subscriber path of an accepted connection and the senders' upkeep. Owns its senders.
//
// Locks: upkeep, fan-out, second (only together with the others), processing; whoever needs
// several takes them in that order. The map is written under all four and read under any.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>

#include "framework/net/ZRTcpSocket.h"
#include "framework/runtime/ZRCritSec.h"
#include "media/relay/RelayRecords.h"
#include "media/relay/VideoMCUStream.h"

class VideoMCUManager;

class VideoStreamManager {
public:
    // Closed senders removed by one upkeep pass at most.
    static constexpr size_t kMaxCollect = 1023;

    // owner: borrowed, outlives the manager (its pool and timing serve the senders).
    explicit VideoStreamManager(VideoMCUManager* owner);
    // Closes and deletes every sender.
    virtual ~VideoStreamManager();
    VideoStreamManager(const VideoStreamManager&) = delete;
    VideoStreamManager& operator=(const VideoStreamManager&) = delete;

    // Takes stream under key (sets its manager); false (stream left to the caller) when the
    // key is in use.
    virtual bool AddStream(uint32_t key, VideoMCUStream* stream);
    // Maintenance thread. Closed senders removed, timed-out ones handled, heart-beats queued;
    // the ms until the next of these is due (kNoUpkeepDue: none until a sender connects).
    virtual DWORD Maintain();
    // Handshake worker. A subscriber under key (its ReceiverID) on socket (borrowed; taken on
    // success); a sender already under key is replaced when it may be taken over from ip
    // (the owner's take-over check). 0 after the answer byte 0 went out and the sender is
    // serving; 2 when the key stays with its sender, 3 when no sender could be started
    // (nothing sent for either: the caller answers); -1 for a wrong size.
    virtual int OnStreamRequest(uint32_t reserved, ZRTcpSocket* socket, uint32_t key,
                                uint32_t ip, uint16_t port, const tag_STREAM_REQUEST* request,
                                uint32_t size);
    virtual void OnKeyFrameRequest() = 0;
    virtual void OnTransparentData(const uint8_t* data, uint32_t length) = 0;

    // Any relay thread: a link event of one of the senders.
    virtual void OnStreamEvent(uint32_t code, uint32_t ip, uint16_t port, uint32_t value) {
        (void)code; (void)ip; (void)port; (void)value;
    }

    // Fan-out lock. Queues packet on every sender (all share the one buffer); false when
    // there is no sender.
    bool FanOut(const RelayPacketRef& packet);
    // Processing thread. Every sender's received data; whether any had some.
    bool ProcessStreams();
    // Closes, deletes and unregisters the sender under key / every sender.
    void RemoveStream(uint32_t key);
    void RemoveAllStreams();
    // Any thread, without a lock (SendFrame asks it for every frame).
    size_t GetStreamCount();
    bool HasStream(uint32_t key);
    // Any sender with a mode other than 0 (upkeep lock).
    bool AnyReceiving();
    VideoMCUManager* GetOwner() const { return m_pOwner; }

protected:
    VideoMCUManager* m_pOwner;  // borrowed
    // Written under all four locks. Owned.
    std::map<uint32_t, VideoMCUStream*> m_Streams;
    // m_Streams.size(), written with it.
    std::atomic<size_t> m_nStreams{0};
    ZRCritSec m_UpkeepLock;
    ZRCritSec m_SecondLock;
    ZRCritSec m_FanOutLock;
    ZRCritSec m_ProcessLock;
};
