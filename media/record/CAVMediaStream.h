#pragma once
// One recorded stream of a recording: video or audio of one channel, or the record layer's
// annotations. It waits for its first usable key frame, brackets its records with a start
// and a stop marker, and is shared by every holder of its key (device and user ids are
// separate spaces, so two channels may ask for the same key).

#include <cstdint>

#include "framework/runtime/ZRCritSec.h"
#include "media/record/IAVMediaRecord.h"

class CAVMediaRecord;

class CAVMediaStream : public IAVMediaStream {
public:
    CAVMediaStream(CAVMediaRecord* record, uint8_t streamType, uint32_t ownerId,
                   uint32_t channelNumber);
    // Deleted by its recorder only (ReleaseStream, Close).
    ~CAVMediaStream() override = default;

    // IAVMediaStream.
    void WriteFrame(const void* data, uint32_t length, uint8_t payloadType, uint8_t key,
                    uint32_t timestamp) override;
    void Close() override;

    // The recorder, under its stream-list lock.
    bool HasKey(uint8_t streamType, uint32_t ownerId, uint32_t channelNumber) const;
    // Opens the stream for writing (a new stream is closed until this).
    void Init();
    void AddHolder() { ++m_nHolders; }
    // Whether that was the last holder.
    bool DropHolder() { return --m_nHolders == 0; }
    // Marks the stream closed and queues its stop marker (Timestamp of its last record, 0
    // when it wrote none).
    void Finish();

private:
    void QueueMarker(uint8_t marker, uint32_t timestamp);
    // Builds one record (header and payload) in one block and queues it; nothing while the
    // recorder takes no records.
    void Queue(uint8_t streamType, uint8_t key, uint8_t payloadType, uint16_t width,
               uint16_t height, uint32_t timestamp, const uint8_t* payload, uint32_t length);

    CAVMediaRecord* m_pRecord;  // borrowed; the recorder outlives its streams
    const uint8_t m_byStreamType;
    const uint32_t m_dwOwnerID;
    const uint32_t m_dwChannelNumber;
    // Guarded by m_lock: holders of one key may write from different threads.
    ZRCritSec m_lock;
    uint8_t m_bWaitKeyFrame = 1;
    uint8_t m_bClosed = 1;
    uint32_t m_dwFirstTimestamp = 0;
    uint32_t m_dwLastTimestamp = 0;
    uint16_t m_wWidth = 0;
    uint16_t m_wHeight = 0;
    // The start marker is queued (a first Timestamp of 0 is a valid tick).
    bool m_bStarted = false;

    // Guarded by the recorder's stream-list lock.
    uint32_t m_nHolders = 0;
};
