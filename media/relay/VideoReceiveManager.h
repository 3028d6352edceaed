#pragma once
// The registry of the relay manager's receive sources: receiver id → source, with the
// upkeep that deletes the sources their owners closed. Owns its sources.
//
// Threads: Register and the lookups on the channels' threads; Maintain on the maintenance
// thread. The four locks are always taken in their declared order.

#include <cstdint>
#include <memory>

#include "framework/runtime/ZRCritSec.h"
#include "media/relay/RelayTiming.h"
#include "media/relay/SourceRegistry.h"

class VideoReceiveSource;

class VideoReceiveManager {
public:
    // Closed sources removed by one upkeep pass at most.
    static constexpr size_t kMaxCollect = 511;
    // How a receive source leaves: its full close (CloseSource), then deleted.
    struct RetireSource {
        void operator()(VideoReceiveSource* source) const;
    };
    using SourcePtr = std::unique_ptr<VideoReceiveSource, RetireSource>;

    VideoReceiveManager() = default;
    // Closes and deletes every source.
    virtual ~VideoReceiveManager();
    VideoReceiveManager(const VideoReceiveManager&) = delete;
    VideoReceiveManager& operator=(const VideoReceiveManager&) = delete;

    // Takes source under id (source is then null); false when id is in use, and source
    // stays with the caller.
    bool Register(uint32_t id, SourcePtr& source);
    bool Contains(uint32_t id);
    // The source registered under id, or null. Valid only until the next upkeep may delete
    // it (after its owner closed it).
    VideoReceiveSource* Find(uint32_t id);
    size_t GetCount();
    // Closes and deletes every source.
    void RemoveAll();

    // Maintenance thread. Deletes the closed sources, at most kMaxCollect per pass, and runs
    // the open ones' upkeep. The ms until the nearest of their deadlines, kNoUpkeepDue for
    // none (a source that comes up, closes or changes its mode wakes the upkeep).
    DWORD Maintain();

private:
    // Taken for every pass over the map.
    ZRCritSec m_UpkeepLock;
    // Taken with the others when the map changes.
    ZRCritSec m_RegisterLock;
    ZRCritSec m_EventLock;
    ZRCritSec m_DeleteLock;
    // Written under all four, read under the first.
    SourceRegistry<VideoReceiveSource, RetireSource> m_Sources;
};
