#pragma once
// The recorder: one ".con" file, the queue of finished records and the writer thread.
//
// Streams build each record (24-byte header and payload) in one block and queue it; the
// writer takes every queued record per wake and writes them in queue order, small ones
// gathered into one write. After the first short write (disk full) nothing more is written
// and the file is cut back to the end of its last whole record; a record that would take the
// file past the size its header can describe is not written either. The header is completed
// at Close in every case.

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "framework/runtime/ZRCritSec.h"
#include "framework/runtime/ZRDataPool.h"
#include "framework/runtime/ZRThread.h"
#include "media/record/ConRecords.h"
#include "media/record/IAVMediaRecord.h"
#include "platform/PlatformEvent.h"

class CAVMediaStream;

// File-size limits; tests pass small ones.
struct tag_RECORD_LIMITS {
    // The notify message is posted once when the file reaches this length.
    uint64_t qwNotifyBytes = (uint64_t{4} << 30) - (uint64_t{256} << 20);
    // No record is written that would take the file past this length (FileSize is a u32).
    uint64_t qwMaxBytes = 0xFFFFFFFFu;
};

class CAVMediaRecord : public IAVMediaRecord, public ZRDataPool, public ZRThread {
public:
    explicit CAVMediaRecord(const tag_RECORD_LIMITS& limits = tag_RECORD_LIMITS());

    // IAVMediaRecord.
    bool Open(const char* path, const char* reserved, uint32_t kind, HWND notifyWindow,
              uint32_t notifyMessage) override;
    void Close() override;
    bool CreateStream(uint8_t streamType, uint32_t ownerId, uint32_t channelNumber,
                      IAVMediaStream** out) override;

    // Any thread. Whether records are taken: only while a file is open.
    bool IsAcceptingRecords() const { return m_bFileOpen.load(); }
    // Any thread (the streams). Queues a finished record (a new[] block of `length` bytes,
    // which the recorder owns from here on) for the writer; freed at once while no file is
    // open.
    void QueueRecord(uint8_t* block, uint32_t length);
    // Any thread (a stream's Close). Drops one holder of the stream; the last one queues the
    // stop marker, removes the stream from the list and deletes it.
    void ReleaseStream(CAVMediaStream* stream);

protected:
    ~CAVMediaRecord() override;
    // The writer thread.
    void Run() override;

private:
    // Writer thread, or Close once the writer has stopped: the file side of one record.
    void WriteQueued(ZRDataBuffer* record);
    // Writes the gathered small records; false after a short write.
    bool FlushStage();
    // Writes bytes that hold the whole records ending at `ends` (relative offsets), noting
    // their timestamps; a short write cuts the file back and stops all writing.
    bool WriteWhole(const uint8_t* data, size_t length, const std::vector<uint32_t>& ends,
                    const std::vector<uint32_t>& stamps);
    void NoteTimestamp(uint32_t timestamp);
    void StopWriting(const char* why);

    // Stored by Open; posted once when the file nears its size limit.
    HWND m_hNotifyWindow = 0;
    uint32_t m_uNotifyMessage = 0;
    tag_CON_FILE_HEADER m_Header{};
    // Owner thread and writer; the writer uses it only between Open and Close's stop.
    FILE* m_pFile = nullptr;
    std::atomic<uint8_t> m_bStop{1};

    ZRCritSec m_StreamLock;
    // Guarded by m_StreamLock. Owned: deleted by ReleaseStream or Close.
    std::vector<CAVMediaStream*> m_Streams;

    // Writer side (the writer thread, then Close).
    uint32_t m_dwFirstTimestamp = 0;
    uint32_t m_dwLastTimestamp = 0;
    bool m_bFirstNoted = false;
    const tag_RECORD_LIMITS m_Limits;
    uint64_t m_qwFileEnd = 0;     // end of the last whole record written
    bool m_bWriteStopped = false;  // after a short write or at the size limit
    bool m_bNotified = false;
    std::vector<uint8_t> m_Stage;  // small records gathered for one write
    std::vector<uint32_t> m_StageEnds;
    std::vector<uint32_t> m_StageStamps;

    std::atomic<bool> m_bFileOpen{false};
    // Set by every queued record; the writer waits on it only when the queue is empty.
    PlatformEvent m_evQueued{false, false};
};
