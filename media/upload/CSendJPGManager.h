#pragma once
// The picture uploader: queues event reports with their pictures and sends them one at a
// time on its own thread. Each job asks the query server where pictures go, connects to the
// upload server it names and sends the report and the picture. The picture file is deleted
// once it has been opened, whatever follows: a failed upload is not repeated.

#include <atomic>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>

#include "framework/runtime/ZRCritSec.h"
#include "framework/runtime/ZRThread.h"
#include "media/upload/JpgUploadRecords.h"
#include "platform/PlatformEvent.h"

class ZRTcpSocket;

// Time limits of one exchange; tests pass short ones.
struct tag_JPG_UPLOAD_TIMING {
    DWORD dwConnectMs = 3000;      // each connect (whole seconds are used, at least 1)
    DWORD dwQueryReplyMs = 15000;  // the query server's three replies together
    DWORD dwAckMs = 15000;         // the upload server's one-byte acknowledgement
    DWORD dwIdlePollMs = 20;       // the thread's look at an empty queue
    DWORD dwStopMs = 3000;         // Stop's wait for the thread before it joins it
};

// SendJob results.
enum JPG_SEND_RESULT {
    JPG_SEND_DONE = 0,        // sent, or the job was malformed
    JPG_SEND_NOTHING = 1,     // no job, no server set, or no picture bytes
    JPG_SEND_NO_CONNECT = 2,  // the query or upload server could not be reached
    JPG_SEND_FAILED = 4,      // the exchange broke off
};

class CSendJPGManager : public ZRThread {
public:
    CSendJPGManager();
    // Stops the thread and frees the jobs still queued.
    ~CSendJPGManager() override;

    // Owner thread. False for an empty or over-long (128 bytes or more) host or port 0;
    // otherwise keeps both and starts the thread (false, stopped, when it cannot start).
    bool Start(const char* host, uint16_t port);
    // Any thread (the UI thread). Queues a copy; false for a null job, an empty FilePath or
    // one of 128 characters or more, SourceID 0, or a FilePath already queued.
    bool AddJob(const tag_JPG_UPLOAD_JOB* job);
    // Owner thread. Stops the thread and frees every queued job. An exchange in flight is
    // closed, so this returns within about a second whenever the thread waits on a peer.
    // A thread still busy after dwStopMs (a picture read that does not return) is reported
    // on stderr and joined all the same.
    void Stop();

    // Any thread, before Start. Replaces the time limits.
    void SetTiming(const tag_JPG_UPLOAD_TIMING& timing) { m_Timing = timing; }
    // Any thread. Jobs waiting in the queue.
    size_t GetJobCount();

    // The uploader's thread (public for tests). One upload; a JPG_SEND_RESULT.
    int SendJob(const tag_JPG_UPLOAD_JOB* job);

protected:
    void Run() override;

private:
    // Under m_JobLock.
    bool IsJobPathFree(const char* path) const;
    // The exchange socket that Stop may close; false when the stop flag is already up.
    bool Publish(ZRTcpSocket* socket);
    void Unpublish();
    void CloseExchange();
    bool ConnectWithin(ZRTcpSocket& socket, const char* host, uint16_t port);
    bool ReadQueryReply(ZRTcpSocket& socket, CJpgQueryReply* reply);

    std::atomic<uint8_t> m_bStop{1};
    tag_JPG_UPLOAD_TIMING m_Timing;

    ZRCritSec m_JobLock;
    // Guarded by m_JobLock.
    std::list<std::unique_ptr<tag_JPG_UPLOAD_JOB>> m_Jobs;
    char m_szHost[128] = {};
    uint16_t m_wPort = 0;

    std::mutex m_ExchangeMutex;
    // Guarded by m_ExchangeMutex. Borrowed: the socket of the exchange in flight, or null.
    ZRTcpSocket* m_pExchange = nullptr;

    // Ends the idle wait early when Stop is called.
    PlatformEvent m_evWake{false, false};
    // Set while no Run is in progress.
    PlatformEvent m_evRunEnded{true, true};
};
