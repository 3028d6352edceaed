#include "media/relay/VideoLocalSource.h"

VideoLocalSource::VideoLocalSource(VideoMCUManager* owner) : m_pOwner(owner) {}

VideoLocalSource::~VideoLocalSource() = default;

bool VideoLocalSource::Open(uint32_t streamId, void* context, IVideoLocalSourceEvent* event) {
    if (streamId == 0) {
        return false;
    }
    m_dwStreamId.store(streamId);
    m_pContext.store(context);
    m_pEvent.store(event);
    return true;
}

void VideoLocalSource::Close() {
    Clear();
    m_pEvent.store(nullptr);
    // Last: from here on the manager's upkeep may delete the source.
    m_bClosed.store(1);
}

bool VideoLocalSource::SendFrame(const uint8_t*, uint32_t, uint8_t, uint8_t, uint8_t, uint32_t) {
    // No sender yet: a frame is dropped without building a packet.
    return false;
}

bool VideoLocalSource::PublishToRelay(uint32_t, uint32_t key, const char (*)[RELAY_ADDRESS_SIZE],
                                      int, uint16_t) {
    (void)key;
    return false;
}

void VideoLocalSource::RemoveStream(uint32_t) {}

void VideoLocalSource::Clear() {}

int VideoLocalSource::OnStreamRequest(uint32_t, ZRTcpSocket*, uint32_t, uint32_t, uint16_t,
                                      const tag_STREAM_REQUEST*, uint32_t size) {
    if (size != STREAM_REQUEST_SIZE) {
        return -1;
    }
    return RELAY_ANSWER_START_FAILED;
}
