/*
 * Uploads queued pictures from one worker thread. AddJob puts copies into a list under m_JobLock,
 * Run takes them from the front, and SendJob carries each through two connections in turn: one to
 * learn the upload address, one to deliver. Stop runs on another thread and breaks into a blocking
 * network call by closing the socket that SendJob has published under m_ExchangeMutex. Each socket
 * must therefore be published before it connects and unpublished before it is destroyed.
 */
#include "media/upload/CSendJPGManager.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "framework/net/ZRTcpSocket.h"
#include "platform/ByteOrder.h"
#include "platform/Tick.h"

namespace {
// The picture goes out in pieces of this size (the socket's loops take an i32 length).
constexpr size_t kSendPiece = 1 << 20;
// How often Stop repeats its close of the exchange while the thread is still busy: a close
// that lands just before a connect has begun is undone by that connect.
constexpr int kStopCloseRepeats = 3;
constexpr DWORD kStopCloseGapMs = 250;

// Reads the whole file; false (with out empty) when it cannot be opened. A short read leaves
// out empty. The file is deleted once it has been opened.
bool ReadAndDeletePicture(const char* path, std::vector<uint8_t>* out) {
    out->clear();
    FILE* f = fopen(path, "rb");
    if (f == nullptr) {
        return false;
    }
    struct stat st;
    // The upload header carries the size in 32 bits, so a file of 4 GiB or more is handled like an
    // empty one.
    if (fstat(fileno(f), &st) == 0 && st.st_size > 0 &&
        static_cast<uint64_t>(st.st_size) <= 0xFFFFFFFFu) {
        try {
            out->resize(static_cast<size_t>(st.st_size));
        } catch (const std::bad_alloc&) {
            out->clear();
        }
        if (!out->empty() && fread(out->data(), 1, out->size(), f) != out->size()) {
            out->clear();
        }
    }
    fclose(f);
    // Reached on each path after a successful open, including a failed allocation or a short read,
    // so such a file does not stay behind.
    if (unlink(path) != 0) {
        fprintf(stderr, "Upload: the picture %s could not be deleted\n", path);
    }
    return true;
}

bool SendAllPieces(ZRTcpSocket& socket, const uint8_t* data, size_t length) {
    while (length > 0) {
        const size_t piece = length < kSendPiece ? length : kSendPiece;
        // Anything but the full count means the connection is no longer usable for the rest. A
        // picture of 2.5 MiB goes out as 1, 1 and 0.5 MiB.
        if (socket.SendAll(data, static_cast<int32_t>(piece)) != piece) {
            return false;
        }
        data += piece;
        length -= piece;
    }
    return true;
}
}  // namespace

CSendJPGManager::CSendJPGManager() = default;

// Stop has to run here and not be left to the base class: Run uses this class's members, which are
// gone by the time the base destructor starts.
CSendJPGManager::~CSendJPGManager() { Stop(); }

bool CSendJPGManager::Start(const char* host, uint16_t port) {
    // strnlen returns 128 when it finds no terminator in that range, so a host that passes has at
    // most 127 characters and the strcpy below fits with its terminator.
    if (host == nullptr || host[0] == '\0' || port == 0 ||
        strnlen(host, sizeof(m_szHost)) >= sizeof(m_szHost)) {
        return false;
    }
    {
        ZRAutoLock lock(m_JobLock);
        strcpy(m_szHost, host);
        m_wPort = port;
    }
    // Both must be done before the thread exists. Otherwise Run could see the old flag and leave
    // at once, or a late Reset could wipe out the Set of a Run that had already ended, and Stop
    // would wait for its full limit.
    m_bStop.store(0);
    m_evRunEnded.Reset();
    if (!ZRThread::Start()) {
        // Restores the stopped state, so that a later Stop does not wait for a Run that never
        // began.
        m_bStop.store(1);
        m_evRunEnded.Set();
        return false;
    }
    return true;
}

// Looks only at waiting jobs. The one being sent has left the list, so its path can be queued
// again meanwhile.
bool CSendJPGManager::IsJobPathFree(const char* path) const {
    for (const auto& job : m_Jobs) {
        if (strcmp(job->FilePath, path) == 0) {
            return false;
        }
    }
    return true;
}

bool CSendJPGManager::AddJob(const tag_JPG_UPLOAD_JOB* job) {
    if (job == nullptr || job->FilePath[0] == '\0' || JpgJobPathLength(*job) >= kJpgPathMax ||
        job->SourceID == 0) {
        return false;
    }
    // Copied before the lock is taken, so the allocation does not hold up the worker; the
    // unique_ptr frees the copy on each refusal below.
    std::unique_ptr<tag_JPG_UPLOAD_JOB> copy(new (std::nothrow) tag_JPG_UPLOAD_JOB(*job));
    if (!copy) {
        return false;
    }
    ZRAutoLock lock(m_JobLock);
    if (!IsJobPathFree(job->FilePath)) {
        return false;
    }
    try {
        m_Jobs.push_back(std::move(copy));
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

void CSendJPGManager::Stop() {
    // The flag goes up before the close, so that Publish refuses any socket that CloseExchange
    // comes too early to see.
    m_bStop.store(1);
    m_evWake.Set();
    CloseExchange();
    const DWORD start = GetTickCount();
    const DWORD limit = m_Timing.dwStopMs;
    auto left = [&]() -> DWORD {
        const DWORD spent = TickElapsed(start, GetTickCount());
        return spent < limit ? limit - spent : 0;
    };
    bool ended = false;
    // With the default limit and a busy thread, closes happen at about 0, 250, 500 and 750 ms, and
    // the final wait gets the remaining 2250 ms. When no Run is in progress the event is already
    // set and the first wait ends the loop.
    for (int i = 0; i < kStopCloseRepeats && !ended; ++i) {
        const DWORD remaining = left();
        if (remaining == 0) {
            break;
        }
        ended = m_evRunEnded.Wait(remaining < kStopCloseGapMs ? remaining : kStopCloseGapMs);
        if (!ended) {
            CloseExchange();
        }
    }
    // A thread still busy now is somewhere no close reaches; it is joined all the same.
    if (!ended && !m_evRunEnded.Wait(left())) {
        fprintf(stderr, "Upload: the thread has not ended %u ms after Stop; waiting for it\n",
                limit);
    }
    ZRThread::Stop();
    ZRAutoLock lock(m_JobLock);
    // Emptied after the join, when the worker can no longer take from it. AddJob does not look at
    // the stop flag, so jobs added later wait for the next Start or are freed by the next Stop.
    m_Jobs.clear();
}

size_t CSendJPGManager::GetJobCount() {
    ZRAutoLock lock(m_JobLock);
    return m_Jobs.size();
}

void CSendJPGManager::Run() {
    while (m_bStop.load() == 0) {
        std::unique_ptr<tag_JPG_UPLOAD_JOB> job;
        {
            // Held only while a job is taken out, so AddJob and GetJobCount do not wait for an
            // upload.
            ZRAutoLock lock(m_JobLock);
            if (!m_Jobs.empty()) {
                job = std::move(m_Jobs.front());
                m_Jobs.pop_front();
            }
        }
        if (job) {
            SendJob(job.get());
        } else {
            // AddJob does not signal this event, so a new job is noticed when the poll interval
            // runs out, 20 ms by default.
            m_evWake.Wait(m_Timing.dwIdlePollMs);
        }
    }
    m_evRunEnded.Set();
}

bool CSendJPGManager::Publish(ZRTcpSocket* socket) {
    std::lock_guard<std::mutex> lock(m_ExchangeMutex);
    // Tested under the mutex that CloseExchange takes: either the flag is seen here, or the
    // pointer is in place before Stop's close looks for it.
    if (m_bStop.load() != 0) {
        return false;
    }
    m_pExchange = socket;
    return true;
}

// Once this returns, Stop can no longer reach the socket, and its owner may close or destroy it.
void CSendJPGManager::Unpublish() {
    std::lock_guard<std::mutex> lock(m_ExchangeMutex);
    m_pExchange = nullptr;
}

void CSendJPGManager::CloseExchange() {
    std::lock_guard<std::mutex> lock(m_ExchangeMutex);
    if (m_pExchange != nullptr) {
        m_pExchange->Close();
    }
}

bool CSendJPGManager::ConnectWithin(ZRTcpSocket& socket, const char* host, uint16_t port) {
    // Rounds up to whole seconds: 3000 gives 3, 1500 gives 2, and anything below 1000 gives 1.
    const uint32_t seconds = m_Timing.dwConnectMs < 1000 ? 1 : (m_Timing.dwConnectMs + 999) / 1000;
    if (!socket.Connect(host, port, seconds)) {
        fprintf(stderr, "Upload: no connection to %s:%u\n", host, port);
        return false;
    }
    // Looked at again because a connect can succeed after Stop has closed the socket; nothing may
    // be sent then. The caller reports this case as JPG_SEND_NO_CONNECT too.
    return m_bStop.load() == 0;
}

bool CSendJPGManager::ReadQueryReply(ZRTcpSocket& socket, CJpgQueryReply* reply) {
    // One start time covers the whole reply, so a server that sends single bytes slowly cannot
    // stretch the limit.
    const DWORD start = GetTickCount();
    uint8_t buf[32];
    while (reply->GetState() == CJpgQueryReply::NEED_MORE) {
        const DWORD spent = TickElapsed(start, GetTickCount());
        if (spent >= m_Timing.dwQueryReplyMs) {
            fprintf(stderr, "Upload: the query reply did not come within %u ms\n",
                    m_Timing.dwQueryReplyMs);
            return false;
        }
        DWORD left = m_Timing.dwQueryReplyMs - spent;
        // Keeps the microsecond value within 32 bits: 4,000,000 * 1000 is 4,000,000,000, just
        // below 4,294,967,295.
        if (left > 4000000) {
            left = 4000000;
        }
        const int32_t got =
            socket.RecvWaitUs(buf, static_cast<int32_t>(reply->Wanted()), left * 1000);
        if (got < 0) {
            fprintf(stderr, "Upload: the query server closed before its reply was whole\n");
            return false;
        }
        // A count of 0 feeds nothing and leads back to the time check at the top of the loop.
        reply->Feed(buf, static_cast<size_t>(got));
    }
    if (reply->GetState() != CJpgQueryReply::DONE) {
        fprintf(stderr, "Upload: the query reply's host length is not 1..19\n");
        return false;
    }
    return true;
}

int CSendJPGManager::SendJob(const tag_JPG_UPLOAD_JOB* job) {
    if (job == nullptr || job->FilePath[0] == '\0') {
        return JPG_SEND_NOTHING;
    }
    if (JpgJobPathLength(*job) >= kJpgPathMax || job->SourceID == 0) {
        return JPG_SEND_DONE;
    }
    char host[sizeof(m_szHost)];
    uint16_t port;
    {
        // Start writes these under the same lock. Working on a copy lets the slow network calls
        // run without it.
        ZRAutoLock lock(m_JobLock);
        memcpy(host, m_szHost, sizeof(host));
        port = m_wPort;
    }
    // Decided before the file is touched, so without a server the picture stays on disk.
    if (host[0] == '\0' || port == 0) {
        return JPG_SEND_NOTHING;
    }
    std::vector<uint8_t> picture;
    // The result is not needed: a file that cannot be opened also leaves the picture empty.
    ReadAndDeletePicture(job->FilePath, &picture);
    if (picture.empty()) {
        return JPG_SEND_NOTHING;
    }

    CJpgQueryReply reply;
    {
        ZRTcpSocket query;
        if (!Publish(&query)) {
            return JPG_SEND_FAILED;
        }
        if (!ConnectWithin(query, host, port)) {
            Unpublish();
            return JPG_SEND_NO_CONNECT;
        }
        uint8_t word[4];
        PutU32LE(word, JPG_SERVER_QUERY);
        const bool ok = query.SendAll(word, sizeof(word)) == sizeof(word) &&
                        ReadQueryReply(query, &reply);
        // Unpublished before the close, so that Stop and this thread do not close the same socket
        // at once.
        Unpublish();
        query.Close();
        if (!ok) {
            return JPG_SEND_FAILED;
        }
    }

    ZRTcpSocket upload;
    if (!Publish(&upload)) {
        return JPG_SEND_FAILED;
    }
    if (!ConnectWithin(upload, reply.GetHost(), reply.GetPort())) {
        Unpublish();
        return JPG_SEND_NO_CONNECT;
    }
    uint8_t head[4 + kJpgJobWireSize + 4];
    PutU32LE(head, JPG_UPLOAD);
    WriteJpgJobWire(head + 4, *job);
    // The cast loses nothing, because ReadAndDeletePicture returns at most 0xFFFFFFFF bytes.
    PutU32LE(head + 4 + kJpgJobWireSize, static_cast<uint32_t>(picture.size()));
    if (!SendAllPieces(upload, head, sizeof(head)) ||
        !SendAllPieces(upload, picture.data(), picture.size())) {
        Unpublish();
        fprintf(stderr, "Upload: the upload to %s:%u broke off\n", reply.GetHost(),
                reply.GetPort());
        return JPG_SEND_FAILED;
    }
    // The acknowledgement's value is not examined; none within the limit still counts.
    uint8_t ack = 0;
    // Multiplied in 64 bits and then clamped: 15000 ms gives 15,000,000, while 5,000,000 ms would
    // exceed 32 bits and becomes 4,294,967,295.
    const uint64_t waitUs = static_cast<uint64_t>(m_Timing.dwAckMs) * 1000;
    upload.RecvWaitUs(&ack, 1, waitUs > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(waitUs));
    Unpublish();
    upload.Close();
    return JPG_SEND_DONE;
}
