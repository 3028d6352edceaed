#pragma once
// One of the terminal's own streams: served to subscribers on the relay's listener and
// published to relays. Created by IVideoMCUManager::CreateLocalSource; destroyed by its
// owner with IVideoMCUManager::DestroyLocalSource after Close.
//
// Threads: SendFrame on the channel's capture or encoder thread; the other operations on the
// channel's thread. The sink is called on the relay's threads without a lock of the source;
// it must stay valid until Close.

#include <cstdint>

#include "media/relay/RelayRecords.h"

class IVideoLocalSourceEvent {
public:
    // A STREAM_LINK_EVENT 1..8 with the relay's or subscriber's IPv4 (host order) and port.
    virtual void OnLocalSourceEvent(void* context, uint32_t code, uint32_t ip, uint16_t port,
                                    uint32_t value, uint32_t reserved) = 0;
    // Whether any receiver wants media now.
    virtual void OnReceiversChanged(void* context, bool any) = 0;
    virtual void OnKeyFrameRequest(void* context) = 0;
    virtual void OnTransparentData(void* context, uint8_t type, const uint8_t* data,
                                   uint32_t length) = 0;

protected:
    ~IVideoLocalSourceEvent() = default;
};

class IVideoLocalSource {
public:
    // False for stream id 0. context is passed back in every event.
    virtual bool Open(uint32_t streamId, void* context, IVideoLocalSourceEvent* event) = 0;
    virtual void Close() = 0;
    // One frame to every sender: payloadType is the audio codec or 100 + the video codec.
    virtual bool SendFrame(const uint8_t* data, uint32_t length, uint8_t payloadType,
                           uint8_t key, uint8_t frameRate, uint32_t timestamp) = 0;
    // A publishing link under key to the first min(n, 4) addresses.
    virtual bool PublishToRelay(uint32_t reserved, uint32_t key,
                                const char (*addresses)[RELAY_ADDRESS_SIZE], int n,
                                uint16_t port) = 0;
    virtual void RemoveStream(uint32_t key) = 0;
    virtual void Clear() = 0;

protected:
    ~IVideoLocalSource() = default;
};
