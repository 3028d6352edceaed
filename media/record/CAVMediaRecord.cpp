/*
 * Moves finished records from many streams through one queue into one file, written by a single
 * thread. QueueRecord hands a block over, Run pops it, and WriteQueued either gathers it in
 * m_Stage or passes it to WriteWhole, which alone advances m_qwFileEnd after Open. The file state
 * has no lock: the writer uses it between Start and Stop, and Close takes over the same functions
 * afterwards to finish the backlog. The header goes out twice, provisional at Open and complete at
 * Close.
 */
#include "media/record/CAVMediaRecord.h"

#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <new>

#include "media/record/CAVMediaStream.h"
#include "platform/ByteOrder.h"
#include "platform/WindowRegistry.h"

namespace {
// Records at least this long are written on their own; shorter ones are gathered.
constexpr size_t kDirectWriteBytes = 16 * 1024;
constexpr size_t kStageBytes = 256 * 1024;
// The writer's wait when the queue is empty; every queued record ends it early.
constexpr DWORD kIdleWaitMs = 100;
// The fields ahead of Timestamp in the frame header are four u8, two u16 and two u32: 4 + 4 + 8 =
// 16. It must move with the layout in WriteConFrameHeader.
constexpr size_t kTimestampOffset = 16;
}  // namespace

bool CreateIAVMediaRecord(IAVMediaRecord** out) {
    if (out == nullptr) {
        return false;
    }
    *out = new (std::nothrow) CAVMediaRecord();
    return *out != nullptr;
}

CAVMediaRecord::CAVMediaRecord(const tag_RECORD_LIMITS& limits) : m_Limits(limits) {}

CAVMediaRecord::~CAVMediaRecord() = default;

bool CAVMediaRecord::Open(const char* path, const char* /*reserved*/, uint32_t kind,
                          HWND notifyWindow, uint32_t notifyMessage) {
    if (m_pFile != nullptr || path == nullptr) {
        return false;
    }
    FILE* file = fopen(path, "wb");
    if (file == nullptr) {
        fprintf(stderr, "Record: cannot create %s\n", path);
        return false;
    }
    // Unbuffered: the writer does its own gathering, so that the bytes a write took are
    // exactly the bytes it reports.
    setvbuf(file, nullptr, _IONBF, 0);
    m_hNotifyWindow = notifyWindow;
    m_uNotifyMessage = notifyMessage;
    memset(&m_Header, 0, sizeof(m_Header));
    m_Header.Magic = CON_FILE_MAGIC;
    m_Header.Kind = kind;
    m_Header.StartTime = static_cast<int64_t>(time(nullptr));
    uint8_t image[kConFileHeaderSize];
    WriteConFileHeader(image, m_Header);
    m_pFile = file;
    m_qwFileEnd = kConFileHeaderSize;
    // A short header write does not make Open fail: the writer still starts, and WriteQueued then
    // discards what it is given.
    if (fwrite(image, 1, sizeof(image), file) != sizeof(image)) {
        StopWriting("the header could not be written");
    }
    // WriteQueued flushes before the stage would pass this size, so gathering does not reallocate.
    m_Stage.reserve(kStageBytes);
    m_bFileOpen.store(true);
    // This has to precede Start: Run tests m_bStop on entry and would return at once on its
    // initial 1. The file, its end and the notify target are also set by now, as the writer reads
    // them without a lock.
    m_bStop.store(0);
    if (!Start()) {
        // Without a writer the records would only pile up; Close writes nothing more.
        m_bStop.store(1);
        m_bFileOpen.store(false);
        fclose(m_pFile);
        m_pFile = nullptr;
        return false;
    }
    return true;
}

bool CAVMediaRecord::CreateStream(uint8_t streamType, uint32_t ownerId, uint32_t channelNumber,
                                  IAVMediaStream** out) {
    if (out == nullptr) {
        return false;
    }
    // Held over search and insertion, so two threads asking for the same key cannot both create a
    // stream.
    ZRAutoLock lock(m_StreamLock);
    for (CAVMediaStream* s : m_Streams) {
        if (s->HasKey(streamType, ownerId, channelNumber)) {
            s->AddHolder();
            *out = s;
            return true;
        }
    }
    CAVMediaStream* stream =
        new (std::nothrow) CAVMediaStream(this, streamType, ownerId, channelNumber);
    if (stream == nullptr) {
        return false;
    }
    try {
        m_Streams.push_back(stream);
    } catch (const std::bad_alloc&) {
        delete stream;
        return false;
    }
    // Opened only once it is in the list; a stream whose insertion failed is deleted without ever
    // having accepted a frame.
    stream->Init();
    stream->AddHolder();
    *out = stream;
    return true;
}

void CAVMediaRecord::ReleaseStream(CAVMediaStream* stream) {
    {
        ZRAutoLock lock(m_StreamLock);
        auto it = std::find(m_Streams.begin(), m_Streams.end(), stream);
        // The list test comes first, so the holder count of a pointer that is not listed is not
        // touched. With two holders, the first call takes the count from 2 to 1 and returns here.
        if (it == m_Streams.end() || !stream->DropHolder()) {
            return;
        }
        // Under the list lock, so that a new stream of the same key starts after this stop.
        stream->Finish();
        m_Streams.erase(it);
    }
    delete stream;
}

void CAVMediaRecord::QueueRecord(uint8_t* block, uint32_t length) {
    if (!m_bFileOpen.load() || !PushOwned(block, length)) {
        // Not taken: the block is still ours.
        delete[] block;
        return;
    }
    // Signalled after the push, so a writer woken by it finds the record in the queue.
    m_evQueued.Set();
}

// The inner loop drains the queue but tests m_bStop before each record, so a stop waits for the
// record in hand and not for the backlog, which Close writes. Flushing before the wait keeps small
// records from sitting in memory while the queue is idle.
void CAVMediaRecord::Run() {
    while (m_bStop.load() == 0) {
        while (m_bStop.load() == 0) {
            ZRDataBuffer* record = Pop();
            if (record == nullptr) {
                break;
            }
            WriteQueued(record);
            delete record;
        }
        FlushStage();
        if (m_bStop.load() != 0) {
            break;
        }
        m_evQueued.Wait(kIdleWaitMs);
    }
    FlushStage();
    fflush(m_pFile);
}

void CAVMediaRecord::Close() {
    // The flag is set before the event, so the writer sees the stop when the event wakes it.
    m_bStop.store(1);
    m_evQueued.Set();
    Stop();
    // From here on the streams' records are dropped; what is queued is written below.
    m_bFileOpen.store(false);
    {
        ZRAutoLock lock(m_StreamLock);
        for (CAVMediaStream* s : m_Streams) {
            delete s;
        }
        m_Streams.clear();
    }
    if (m_pFile != nullptr) {
        while (ZRDataBuffer* record = Pop()) {
            WriteQueued(record);
            delete record;
        }
        FlushStage();
        fflush(m_pFile);
        // The cast loses nothing under the default limit, since WriteQueued admits no record that
        // would take the end past 0xFFFFFFFF.
        m_Header.FileSize = static_cast<uint32_t>(m_qwFileEnd);
        m_Header.FirstTimestamp = m_dwFirstTimestamp;
        m_Header.LastTimestamp = m_dwLastTimestamp;
        uint8_t image[kConFileHeaderSize];
        WriteConFileHeader(image, m_Header);
        if (fseeko(m_pFile, 0, SEEK_SET) != 0 ||
            fwrite(image, 1, sizeof(image), m_pFile) != sizeof(image)) {
            fprintf(stderr, "Record: the file header could not be completed\n");
        }
        fclose(m_pFile);
        m_pFile = nullptr;
    }
    Clear();
    // The object must have come from new, and nothing may touch a member after this.
    delete this;
}

void CAVMediaRecord::WriteQueued(ZRDataBuffer* record) {
    if (m_bWriteStopped) {
        return;
    }
    const uint32_t length = record->GetLength();
    const uint8_t* data = record->GetData();
    const uint32_t stamp = length >= kConFrameHeaderSize ? GetU32LE(data + kTimestampOffset) : 0;
    // Staged bytes count towards the limit although they are not in the file yet. With a limit of
    // 1000, an end of 600, 300 staged and a record of 150, the sum is 1050: the stage is flushed,
    // the file ends at 900 and writing stops for good, even for a later record that would fit.
    if (m_qwFileEnd + m_Stage.size() + length > m_Limits.qwMaxBytes) {
        if (FlushStage()) {
            StopWriting("the file reached its size limit");
        }
        return;
    }
    if (length >= kDirectWriteBytes) {
        // The gathered records were queued earlier, so they must reach the file before this one.
        if (FlushStage()) {
            const std::vector<uint32_t> ends{length};
            const std::vector<uint32_t> stamps{stamp};
            WriteWhole(data, length, ends, stamps);
        }
        return;
    }
    if (m_Stage.size() + length > kStageBytes && !FlushStage()) {
        return;
    }
    m_Stage.insert(m_Stage.end(), data, data + length);
    // Each entry is the offset just past its record: records of 100 and 50 bytes give 100 and 150.
    m_StageEnds.push_back(static_cast<uint32_t>(m_Stage.size()));
    m_StageStamps.push_back(stamp);
}

// The stage is emptied on every path, so bytes of a failed write are not tried again. An empty
// stage counts as success unless writing has already stopped.
bool CAVMediaRecord::FlushStage() {
    if (m_Stage.empty() || m_bWriteStopped) {
        m_Stage.clear();
        m_StageEnds.clear();
        m_StageStamps.clear();
        return !m_bWriteStopped;
    }
    const bool ok = WriteWhole(m_Stage.data(), m_Stage.size(), m_StageEnds, m_StageStamps);
    m_Stage.clear();
    m_StageEnds.clear();
    m_StageStamps.clear();
    return ok;
}

bool CAVMediaRecord::WriteWhole(const uint8_t* data, size_t length,
                                const std::vector<uint32_t>& ends,
                                const std::vector<uint32_t>& stamps) {
    const size_t written = fwrite(data, 1, length, m_pFile);
    size_t whole = 0;
    // Finds the last record that fits entirely in what was written. With ends 100, 150 and 300 and
    // 200 bytes taken, whole becomes 150, two timestamps are noted and the 50 torn bytes are cut
    // off below.
    for (size_t i = 0; i < ends.size() && ends[i] <= written; ++i) {
        whole = ends[i];
        NoteTimestamp(stamps[i]);
    }
    m_qwFileEnd += whole;
    if (written != length) {
        // A torn record would hide everything after it from a reader: cut it off.
        clearerr(m_pFile);
        if (ftruncate(fileno(m_pFile), static_cast<off_t>(m_qwFileEnd)) != 0) {
            fprintf(stderr, "Record: the file could not be cut back to %llu bytes\n",
                    static_cast<unsigned long long>(m_qwFileEnd));
        }
        fseeko(m_pFile, static_cast<off_t>(m_qwFileEnd), SEEK_SET);
        StopWriting("a write came back short (disk full?)");
        return false;
    }
    // Compared with >= because one write can jump past the threshold. By default that is 256 MiB
    // below 4 GiB, which leaves the owner time to switch files while records are still accepted.
    if (!m_bNotified && m_qwFileEnd >= m_Limits.qwNotifyBytes) {
        m_bNotified = true;
        PostMessage(m_hNotifyWindow, m_uNotifyMessage, 0, 0);
    }
    return true;
}

void CAVMediaRecord::NoteTimestamp(uint32_t timestamp) {
    // A separate flag is needed because 0 is a valid timestamp and cannot mean "none yet".
    if (!m_bFirstNoted) {
        m_bFirstNoted = true;
        m_dwFirstTimestamp = timestamp;
    }
    m_dwLastTimestamp = timestamp;
}

void CAVMediaRecord::StopWriting(const char* why) {
    if (!m_bWriteStopped) {
        m_bWriteStopped = true;
        fprintf(stderr, "Record: no more records are written: %s\n", why);
    }
}
