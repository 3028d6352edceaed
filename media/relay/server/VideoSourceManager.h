#pragma once
// The streams of the relay-server mode: stream id → relay source, with the publish and
// subscribe paths of the handshake, the upkeep and the processing pass. Owns its sources.
//
// Threads: OnPublish and OnSubscribe on the handshake threads; Maintain on the maintenance
// thread; ProcessData on the processing thread; RemoveAll on the owner's thread at the
// tear-down. Locks: membership, publish, subscribe, processing, taken in that order; the map
// is written under all four and read under any.

#include <cstdint>
#include <functional>
#include <map>

#include "framework/net/ZRTcpSocket.h"
#include "framework/runtime/ZRCritSec.h"
#include "media/relay/RelayRecords.h"
#include "media/relay/RelayTiming.h"

class VideoMCUManager;
class VideoMCUSource;

class VideoSourceManager {
public:
    // Closed sources removed by one upkeep pass at most.
    static constexpr size_t kMaxCollect = 511;
    // Whether a host-order IPv4 is one of this host's own addresses.
    using OwnAddressTest = std::function<bool(uint32_t ip)>;

    // owner: borrowed, outlives the manager. own: the own-address test (null: the interface
    // addresses of this host).
    explicit VideoSourceManager(VideoMCUManager* owner, OwnAddressTest own = nullptr);
    // Closes and deletes every source.
    virtual ~VideoSourceManager();
    VideoSourceManager(const VideoSourceManager&) = delete;
    VideoSourceManager& operator=(const VideoSourceManager&) = delete;

    // Handshake thread. A publisher of streamId on socket (borrowed; taken on success): a
    // source of that id is replaced when it may be taken over from ip (the owner's take-over
    // check), else the answer is 2 and the source keeps flowing. 0 after the answer byte
    // went out; 2, 3 or 4 (nothing sent) on failure; -1 when the answer could not be sent.
    int OnPublish(ZRTcpSocket* socket, uint32_t ip, uint16_t port, uint32_t streamId);
    // Handshake thread. A subscriber: served by the source of the request's stream, or by a
    // new source pulling it from the upstream the request names; 6 when there is neither
    // (or the upstream is this host), else the source's answer.
    int OnSubscribe(ZRTcpSocket* socket, uint32_t ip, uint16_t port,
                    const tag_STREAM_REQUEST& request);
    // Maintenance thread. Closed sources removed, silent ones closed, the rest maintained;
    // the ms until the next upkeep is due.
    DWORD Maintain();
    // Processing thread. Every source's subscribers handle their commands; whether any did.
    bool ProcessData();
    // Closes and deletes every source.
    void RemoveAll();

    // Any thread, for inspection.
    size_t GetCount();
    bool Contains(uint32_t streamId);
    // Calls f with the source of streamId under the membership lock; false when none.
    bool WithSource(uint32_t streamId, const std::function<void(VideoMCUSource&)>& f);

private:
    // Takes the source of streamId out of the map (all four locks held); null when none.
    VideoMCUSource* TakeLocked(uint32_t streamId);
    static void Destroy(VideoMCUSource* source);
    bool NamesOwnAddress(const tag_STREAM_REQUEST& request, bool* any);

    VideoMCUManager* m_pOwner;  // borrowed
    OwnAddressTest m_OwnAddress;
    ZRCritSec m_MemberLock;
    ZRCritSec m_PublishLock;
    ZRCritSec m_SubscribeLock;
    ZRCritSec m_ProcessLock;
    // Guarded as the header says. Owned.
    std::map<uint32_t, VideoMCUSource*> m_Sources;
};

// Whether a host-order IPv4 is an address of one of this host's interfaces (getifaddrs).
bool IsOwnInterfaceAddress(uint32_t ip);
