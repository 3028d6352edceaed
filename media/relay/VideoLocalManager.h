#pragma once
// The registry of the relay manager's local sources: stream id → source, with the upkeep,
// the processing pass and the subscribe dispatch of the accept path. Owns its sources.
//
// Threads: Register, Destroy and the lookups on the channels' threads; OnSubscribe on the
// handshake workers; Maintain on the maintenance thread; ProcessData on the processing
// thread. Lock order: membership, subscribe, processing.

#include <cstdint>
#include <memory>

#include "framework/net/ZRTcpSocket.h"
#include "framework/runtime/ZRCritSec.h"
#include "media/relay/RelayRecords.h"
#include "media/relay/RelayTiming.h"
#include "media/relay/SourceRegistry.h"

class IVideoLocalSource;
class VideoLocalSource;

class VideoLocalManager {
public:
    // Closed sources removed by one upkeep pass at most.
    static constexpr size_t kMaxCollect = 511;
    // How a local source leaves: cleared, then deleted.
    struct RetireSource {
        void operator()(VideoLocalSource* source) const;
    };
    using SourcePtr = std::unique_ptr<VideoLocalSource, RetireSource>;

    VideoLocalManager() = default;
    // Clears and deletes every source.
    virtual ~VideoLocalManager();
    VideoLocalManager(const VideoLocalManager&) = delete;
    VideoLocalManager& operator=(const VideoLocalManager&) = delete;

    // Takes source under id (source is then null); false when id is in use, and source
    // stays with the caller.
    bool Register(uint32_t id, SourcePtr& source);
    bool Contains(uint32_t id);
    bool Contains(const IVideoLocalSource* source);
    // Clears, deletes and unregisters the source under id.
    void Destroy(uint32_t id);
    // Clears and deletes every source.
    void RemoveAll();
    // The source registered under id, or null. The pointer is valid only while the caller
    // keeps the source from being destroyed.
    VideoLocalSource* Find(uint32_t id);
    size_t GetCount();

    // Maintenance thread. The upkeep of every open source; closed ones are removed. The ms
    // until the next upkeep is due (kNoUpkeepDue: none until an event).
    DWORD Maintain();
    // Processing thread. Whether any source's senders did something.
    bool ProcessData();
    // Handshake worker. The answer to a subscribe: -1 when size is not the request's, 6
    // when no source has the request's stream id, otherwise the source's answer.
    int OnSubscribe(uint32_t reserved, ZRTcpSocket* socket, uint32_t receiverId, uint32_t ip,
                    uint16_t port, const tag_STREAM_REQUEST* request, uint32_t size);

private:
    ZRCritSec m_MemberLock;
    ZRCritSec m_SubscribeLock;
    ZRCritSec m_ProcessLock;
    // Guarded by all three for writing, by any one of them for reading.
    SourceRegistry<VideoLocalSource, RetireSource> m_Sources;
};
