#pragma once
// One of the terminal's own streams: builds one packet per frame and fans it out to the
// stream senders that serve subscribers on the relay's listener and publish to relays.
//
// Threads: the IVideoLocalSource operations on the channel's threads; OnStreamRequest on a
// handshake worker; Maintain on the maintenance thread; ProcessData on the processing
// thread. The sink is called from the relay's threads without a lock of the source; once
// Close has returned no sink call runs and none starts.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "framework/net/ZRTcpSocket.h"
#include "media/relay/IVideoLocalSource.h"
#include "media/relay/RelayRecords.h"
#include "media/relay/VideoStreamManager.h"

class VideoMCUManager;

class VideoLocalSource : public VideoStreamManager, public IVideoLocalSource {
public:
    // owner: borrowed, outlives the source.
    explicit VideoLocalSource(VideoMCUManager* owner);
    ~VideoLocalSource() override;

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

    // VideoStreamManager.
    DWORD Maintain() override;
    void OnKeyFrameRequest() override;
    void OnTransparentData(const uint8_t* data, uint32_t length) override;
    void OnStreamEvent(uint32_t code, uint32_t ip, uint16_t port, uint32_t value) override;

    // Processing thread: the senders handle what their peers sent; whether any did.
    bool ProcessData() { return ProcessStreams(); }

    bool IsClosed() const { return m_bClosed.load() != 0; }
    uint32_t GetOwnStreamId() const { return m_dwStreamId.load(); }

private:
    // Runs call with the sink unless it was dropped; Close waits for running calls.
    template <typename Call>
    void WithSink(Call call);

    std::atomic<void*> m_pContext{nullptr};
    std::atomic<uint32_t> m_dwStreamId{0};
    std::atomic<uint8_t> m_bClosed{0};
    // Capture thread only (SendFrame is called from one thread at a time).
    std::atomic<uint16_t> m_usVideoSeq{0};
    std::atomic<uint16_t> m_usAudioSeq{0};
    // Maintenance thread only.
    uint8_t m_bLastReceivers = 0;

    std::mutex m_SinkMutex;
    std::condition_variable m_SinkIdle;
    // Guarded by m_SinkMutex: the sink (borrowed) and the threads inside a call of it.
    IVideoLocalSourceEvent* m_pEvent = nullptr;
    std::vector<std::thread::id> m_SinkCallers;
};
