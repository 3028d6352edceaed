#pragma once
// A stream pulled from a relay for a channel, and the sink it reports to. Created by
// IVideoMCUManager::CreateReceiveSource; released by its owner with Close.
//
// Threads: the channel's thread calls the operations; the sink is called on the source's
// delivery thread (frames) and on the relay's threads (events), never waiting for the UI.

#include <cstdint>

#include "media/relay/RelayRecords.h"

class IVideoReceiveSourceEvent {
public:
    // One frame: the payload after its header. Returns whether the frame was played.
    virtual bool OnReceiveFrame(const uint8_t* payload, uint32_t length, uint8_t payloadType,
                                uint8_t key, uint8_t frameRate, uint32_t timestamp) = 0;
    // A STREAM_LINK_EVENT 11..17 with the relay's IPv4 (host order) and port.
    virtual void OnReceiveSourceEvent(uint32_t code, uint32_t ip, uint16_t port, uint32_t value,
                                      uint32_t reserved) = 0;
    // The video key frame that starts a link's stream, as soon as it arrives while the
    // jitter buffer is still filling: a sink may show it as its first picture. It plays
    // again through OnReceiveFrame at its time, like every frame; this call changes no
    // pacing. Called on the receive loop's thread under the sink lock, at most once a link.
    virtual void OnFirstKeyFrame(const uint8_t* /*payload*/, uint32_t /*length*/,
                                 uint8_t /*payloadType*/, uint32_t /*timestamp*/) {}

protected:
    ~IVideoReceiveSourceEvent() = default;
};

class IVideoReceiveSource {
public:
    // Stores the ids and the sink, empties the entry list and starts the delivery thread.
    virtual bool Open(uint32_t streamId, uint32_t receiverId,
                      IVideoReceiveSourceEvent* event) = 0;
    // Works through up to 8 entries until one accepts the subscribe handshake. pull: the
    // owner takes frames itself with PopFrame.
    virtual bool Connect(uint8_t pull, uint32_t reserved, const tag_RELAY_SERVER* entries,
                         int count, uint32_t streamId, uint32_t receiverId,
                         IVideoReceiveSourceEvent* event) = 0;
    virtual void SetEvent(IVideoReceiveSourceEvent* event) = 0;
    // No callback runs once it returns; the pointer is invalid afterwards.
    virtual void Close() = 0;
    virtual bool IsConnected() = 0;
    // The jitter buffer's target delay in ms.
    virtual void SetDelay(uint32_t ms) = 0;
    virtual uint32_t GetDelay() = 0;
    // Opaque data for the stream's origin: type plus at most 499 data bytes.
    virtual void SendTransparentData(uint8_t type, const void* data, uint32_t length) = 0;
    // A STREAM_MODE.
    virtual void SetMode(uint32_t mode) = 0;
    virtual uint32_t GetMode() = 0;
    // Pull mode: the next due packet (header and payload, new[]; the caller frees it).
    virtual bool PopFrame(uint8_t* payloadType, uint8_t** packet, uint32_t* payloadLength,
                          uint8_t* key, uint8_t* frameRate, uint32_t* timestamp,
                          uint32_t* span) = 0;
    // Asks for another stream id on the same relay entries.
    virtual void Reset(uint32_t streamId) = 0;
    virtual void RequestKeyFrame() = 0;

protected:
    ~IVideoReceiveSource() = default;
};
