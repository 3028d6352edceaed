#pragma once
// One of the terminal's own streams, as the relay manager registers it. Holds its stream
// id, its closed state and its sink; the stream senders that serve subscribers and publish
// to relays come with the local-source work, and until then a subscribe to an open source is
// answered 3 (no sender can be started) and frames go nowhere.
//
// Threads: the IVideoLocalSource operations on the channel's threads; OnStreamRequest on a
// handshake worker; Maintain on the maintenance thread; ProcessData on the processing thread.

#include <atomic>
#include <cstdint>

#include "framework/net/ZRTcpSocket.h"
#include "media/relay/IVideoLocalSource.h"
#include "media/relay/RelayRecords.h"

class VideoMCUManager;

class VideoLocalSource : public IVideoLocalSource {
public:
    // owner: borrowed, outlives the source.
    explicit VideoLocalSource(VideoMCUManager* owner);
    virtual ~VideoLocalSource();
    VideoLocalSource(const VideoLocalSource&) = delete;
    VideoLocalSource& operator=(const VideoLocalSource&) = delete;

    // IVideoLocalSource.
    bool Open(uint32_t streamId, void* context, IVideoLocalSourceEvent* event) override;
    void Close() override;
    bool SendFrame(const uint8_t* data, uint32_t length, uint8_t payloadType, uint8_t key,
                   uint8_t frameRate, uint32_t timestamp) override;
    bool PublishToRelay(uint32_t reserved, uint32_t key,
                        const char (*addresses)[RELAY_ADDRESS_SIZE], int n,
                        uint16_t port) override;
    void RemoveStream(uint32_t key) override;
    void Clear() override;

    // Handshake worker. A subscriber under key asks for this stream on socket (borrowed;
    // a sender that takes it detaches the descriptor). The RELAY_ANSWER, or -1 when size is
    // not the request's.
    virtual int OnStreamRequest(uint32_t reserved, ZRTcpSocket* socket, uint32_t key,
                                uint32_t ip, uint16_t port, const tag_STREAM_REQUEST* request,
                                uint32_t size);
    // Maintenance thread: the upkeep of the senders.
    virtual void Maintain() {}
    // Processing thread: the senders handle what their peers sent; whether any did.
    virtual bool ProcessData() { return false; }

    bool IsClosed() const { return m_bClosed.load() != 0; }
    uint32_t GetOwnStreamId() const { return m_dwStreamId.load(); }

protected:
    VideoMCUManager* m_pOwner;  // borrowed
    std::atomic<void*> m_pContext{nullptr};
    std::atomic<uint32_t> m_dwStreamId{0};
    std::atomic<uint8_t> m_bClosed{0};
    std::atomic<IVideoLocalSourceEvent*> m_pEvent{nullptr};  // borrowed
};
