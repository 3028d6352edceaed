/*
 * Turns the frames of one stream into self-contained record blocks and passes them to the
 * recorder. WriteFrame filters out what cannot be used yet, queues a start marker ahead of the
 * first accepted frame and then the frame itself; Finish queues the stop marker. Both run under
 * m_lock up to the hand-over, so the markers and frames of one stream enter the queue in order
 * even when several holders write.
 */
#include "media/record/CAVMediaStream.h"

#include <cstring>
#include <new>

#include "media/record/CAVMediaRecord.h"
#include "media/record/ConRecords.h"
#include "platform/ByteOrder.h"

CAVMediaStream::CAVMediaStream(CAVMediaRecord* record, uint8_t streamType, uint32_t ownerId,
                               uint32_t channelNumber)
    : m_pRecord(record),
      m_byStreamType(streamType),
      m_dwOwnerID(ownerId),
      m_dwChannelNumber(channelNumber) {}

bool CAVMediaStream::HasKey(uint8_t streamType, uint32_t ownerId, uint32_t channelNumber) const {
    return m_byStreamType == streamType && m_dwOwnerID == ownerId &&
           m_dwChannelNumber == channelNumber;
}

void CAVMediaStream::Init() {
    ZRAutoLock lock(m_lock);
    m_bClosed = 0;
}

void CAVMediaStream::WriteFrame(const void* data, uint32_t length, uint8_t payloadType,
                                uint8_t key, uint32_t timestamp) {
    // The upper bound keeps header plus payload within a u32: at most 0xFFFFFFFF - 24 payload
    // bytes, or the total in Queue would wrap.
    if (data == nullptr || length == 0 || length > 0xFFFFFFFFu - kConFrameHeaderSize) {
        return;
    }
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    const uint8_t keyFlag = key != 0 ? 1 : 0;
    ZRAutoLock lock(m_lock);
    if (m_bClosed) {
        return;
    }
    // Annotations pass this test too but never clear the flag, so on a stream that carries nothing
    // else each one must be marked as key.
    if (m_bWaitKeyFrame && !keyFlag) {
        return;
    }
    const bool annotation =
        payloadType == CON_PAYLOAD_ANNOTATION || payloadType == CON_PAYLOAD_ANNOTATION2;
    if (!annotation) {
        if (m_wWidth == 0 || m_wHeight == 0) {
            // The picture size comes from a key frame's first two u16 (the media library's
            // size prefix); until one carries both, nothing else of the stream is kept.
            if (!keyFlag || length < 4) {
                return;
            }
            // Bytes 80 02 E0 01 give 0x0280 by 0x01E0, that is 640 x 480. The prefix stays in the
            // stored payload.
            const uint16_t width = GetU16LE(bytes);
            const uint16_t height = GetU16LE(bytes + 2);
            if (width == 0 || height == 0) {
                return;
            }
            m_wWidth = width;
            m_wHeight = height;
        }
        m_bWaitKeyFrame = 0;
    }
    if (!m_bStarted) {
        m_bStarted = true;
        m_dwFirstTimestamp = timestamp;
        QueueMarker(CON_STREAM_START, timestamp);
    }
    m_dwLastTimestamp = timestamp;
    Queue(m_byStreamType, keyFlag, payloadType, m_wWidth, m_wHeight, timestamp, bytes, length);
}

// The stream may be deleted when this returns, so no member may be used after the call.
void CAVMediaStream::Close() { m_pRecord->ReleaseStream(this); }

void CAVMediaStream::Finish() {
    ZRAutoLock lock(m_lock);
    if (m_bClosed) {
        return;
    }
    // Set under the lock before the marker is queued, so no frame can follow the stop marker.
    m_bClosed = 1;
    QueueMarker(CON_STREAM_STOP, m_bStarted ? m_dwLastTimestamp : 0);
}

void CAVMediaStream::QueueMarker(uint8_t marker, uint32_t timestamp) {
    Queue(marker, m_byStreamType, 0, 0, 0, timestamp, nullptr, 0);
}

void CAVMediaStream::Queue(uint8_t streamType, uint8_t key, uint8_t payloadType, uint16_t width,
                           uint16_t height, uint32_t timestamp, const uint8_t* payload,
                           uint32_t length) {
    // Saves building a block that would be dropped; QueueRecord tests again, because the file can
    // close in between.
    if (!m_pRecord->IsAcceptingRecords()) {
        return;
    }
    const uint32_t total = static_cast<uint32_t>(kConFrameHeaderSize) + length;
    uint8_t* block = new (std::nothrow) uint8_t[total];
    if (block == nullptr) {
        return;
    }
    tag_CON_FRAME_HEADER h{};
    h.StreamType = streamType;
    h.KeyFrame = key;
    h.PayloadType = payloadType;
    h.Width = width;
    h.Height = height;
    h.OwnerID = m_dwOwnerID;
    h.ChannelNumber = m_dwChannelNumber;
    h.Timestamp = timestamp;
    h.Length = length;
    WriteConFrameHeader(block, h);
    if (length != 0) {
        memcpy(block + kConFrameHeaderSize, payload, length);
    }
    m_pRecord->QueueRecord(block, total);
}
