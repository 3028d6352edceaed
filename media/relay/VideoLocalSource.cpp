#include "media/relay/VideoLocalSource.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "media/relay/MediaPacket.h"
#include "media/relay/RelaySendWorkers.h"

VideoLocalSource::VideoLocalSource(VideoMCUManager* owner) : VideoStreamManager(owner) {}

VideoLocalSource::~VideoLocalSource() { RemoveAllStreams(); }

template <typename Call>
void VideoLocalSource::WithSink(Call call) {
    IVideoLocalSourceEvent* sink;
    {
        std::lock_guard<std::mutex> lock(m_SinkMutex);
        sink = m_pEvent;
        if (sink == nullptr) {
            return;
        }
        m_SinkCallers.push_back(std::this_thread::get_id());
    }
    call(sink, m_pContext.load());
    std::lock_guard<std::mutex> lock(m_SinkMutex);
    m_SinkCallers.erase(std::find(m_SinkCallers.begin(), m_SinkCallers.end(),
                                  std::this_thread::get_id()));
    m_SinkIdle.notify_all();
}

bool VideoLocalSource::Open(uint32_t streamId, void* context, IVideoLocalSourceEvent* event) {
    if (streamId == 0) {
        return false;
    }
    m_dwStreamId.store(streamId);
    m_pContext.store(context);
    std::lock_guard<std::mutex> lock(m_SinkMutex);
    m_pEvent = event;
    return true;
}

void VideoLocalSource::Close() {
    {
        // No sink call starts from here on; the running ones are waited for (a call on this
        // very thread, which closes from inside its callback, is not).
        std::unique_lock<std::mutex> lock(m_SinkMutex);
        m_pEvent = nullptr;
        const auto self = std::this_thread::get_id();
        m_SinkIdle.wait(lock, [&] {
            return std::all_of(m_SinkCallers.begin(), m_SinkCallers.end(),
                               [&](std::thread::id id) { return id == self; });
        });
    }
    Clear();
    // Last: from here on the manager's upkeep may delete the source. It is not woken for
    // it: its owner destroys the source itself, and a caller still finishing a call on the
    // closed source keeps the time until the upkeep's next pass (within a second).
    m_bClosed.store(1);
}

bool VideoLocalSource::SendFrame(const uint8_t* data, uint32_t length, uint8_t payloadType,
                                 uint8_t key, uint8_t frameRate, uint32_t timestamp) {
    if (IsClosed() || GetStreamCount() == 0 || (data == nullptr && length != 0)) {
        // No sender: the frame is dropped without building a packet.
        return false;
    }
    tag_MEDIA_PACKET_HEADER h{};
    h.PayloadType = payloadType;
    h.Flags = MediaPacketFlags(frameRate, key);
    h.Seq = IsAudioPayload(payloadType) ? m_usAudioSeq.fetch_add(1)
                                        : m_usVideoSeq.fetch_add(1);
    h.Timestamp = timestamp;
    h.Length = length;
    RelayPacketRef packet = RelayQueuedPacket::Adopt(NewQueuedMediaPacket(h, data, length));
    if (!packet) {
        return false;
    }
    // Every sender queues the same buffer; it is released when the last one is done.
    return FanOut(packet);
}

bool VideoLocalSource::PublishToRelay(uint32_t, uint32_t key,
                                      const char (*addresses)[RELAY_ADDRESS_SIZE], int n,
                                      uint16_t port) {
    if (IsClosed() || key == 0 || m_dwStreamId.load() == 0 || addresses == nullptr) {
        return false;
    }
    char wanted[RELAY_ADDRESS_COUNT][RELAY_ADDRESS_SIZE] = {};
    for (int i = 0; i < n && i < static_cast<int>(RELAY_ADDRESS_COUNT); ++i) {
        strncpy(wanted[i], addresses[i], RELAY_ADDRESS_SIZE - 1);
    }
    {
        ZRAutoLock u(m_UpkeepLock);
        if (m_Streams.count(key) != 0) {
            return true;
        }
        for (auto& entry : m_Streams) {
            if (!entry.second->IsAccepted() && entry.second->SameAddresses(wanted)) {
                return true;
            }
        }
    }
    auto* stream = new (std::nothrow) VideoMCUStream(m_pOwner);
    if (stream == nullptr) {
        return false;
    }
    stream->SetPort(port);
    stream->SetLinkId(key);
    stream->SetStreamId(m_dwStreamId.load());
    stream->SetAddresses(wanted, static_cast<int>(RELAY_ADDRESS_COUNT));
    stream->SetManager(this);
    if (!stream->Connect(0) || !AddStream(key, stream)) {
        stream->SetManager(nullptr);
        stream->Close();
        delete stream;
        return false;
    }
    return true;
}

void VideoLocalSource::RemoveStream(uint32_t key) { VideoStreamManager::RemoveStream(key); }

void VideoLocalSource::Clear() { RemoveAllStreams(); }

DWORD VideoLocalSource::Maintain() {
    // The round's heart-beats are all queued before any send worker is woken: each worker
    // then wakes once for its share, not once for each heart-beat.
    DWORD due;
    {
        RelaySendWorkers::WakeBatch batch;
        due = VideoStreamManager::Maintain();
    }
    const uint8_t any = AnyReceiving() ? 1 : 0;
    if (any != m_bLastReceivers) {
        m_bLastReceivers = any;
        WithSink([any](IVideoLocalSourceEvent* sink, void* context) {
            sink->OnReceiversChanged(context, any != 0);
        });
    }
    return due;
}

void VideoLocalSource::OnKeyFrameRequest() {
    WithSink([](IVideoLocalSourceEvent* sink, void* context) { sink->OnKeyFrameRequest(context); });
}

void VideoLocalSource::OnTransparentData(const uint8_t* data, uint32_t length) {
    if (length < 1) {
        return;
    }
    WithSink([&](IVideoLocalSourceEvent* sink, void* context) {
        sink->OnTransparentData(context, data[0], data + 1, length - 1);
    });
}

void VideoLocalSource::OnStreamEvent(uint32_t code, uint32_t ip, uint16_t port,
                                     uint32_t value) {
    WithSink([&](IVideoLocalSourceEvent* sink, void* context) {
        sink->OnLocalSourceEvent(context, code, ip, port, value, 0);
    });
}
