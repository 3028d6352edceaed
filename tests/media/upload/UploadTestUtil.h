#pragma once
// Jobs, pictures and the expected wire bytes of the uploader tests. The 284 report bytes are
// written here at the table's offsets, never through the production struct's layout.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "media/upload/CSendJPGManager.h"
#include "media/upload/JpgUploadRecords.h"
#include "platform/Tick.h"

inline void WritePicture(const std::string& path, const std::vector<uint8_t>& bytes) {
    FILE* f = fopen(path.c_str(), "wb");
    if (f == nullptr) return;
    if (!bytes.empty()) fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
}

inline std::vector<uint8_t> PictureBytes(size_t n, uint8_t seed = 1) {
    std::vector<uint8_t> b(n);
    for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(seed + i * 7);
    return b;
}

// A job with a value in every sent field.
inline tag_JPG_UPLOAD_JOB SampleJob(const std::string& path) {
    tag_JPG_UPLOAD_JOB job;
    memset(&job, 0, sizeof(job));
    job.UserID = 0x11223344;
    job.SourceID = 0x0A0B0C0D;
    job.EventType = 7;
    job.EventTime = {2026, 12, 19, 5, 30, 45, 6};
    job.UploadTime = {2026, 12, 19, 5, 31, 2, 6};
    strcpy(job.Location, "Gate 3");
    strcpy(job.Description, "smoke at the gate");
    snprintf(job.FilePath, sizeof(job.FilePath), "%s", path.c_str());
    return job;
}

// SampleJob's 284 wire bytes, from the table.
inline std::vector<uint8_t> SampleJobWire() {
    std::vector<uint8_t> w(284, 0);
    const uint8_t head[] = {0x44, 0x33, 0x22, 0x11,  // 0 UserID
                            0x0D, 0x0C, 0x0B, 0x0A,  // 4 SourceID
                            0x07, 0x00, 0x00, 0x00,  // 8 EventType
                            0xEA, 0x07, 12, 19, 5, 30, 45, 6,  // 12 EventTime (2026)
                            0xEA, 0x07, 12, 19, 5, 31, 2, 6};  // 20 UploadTime
    memcpy(w.data(), head, sizeof(head));
    memcpy(w.data() + 28, "Gate 3", 6);
    memcpy(w.data() + 156, "smoke at the gate", 17);
    return w;
}

inline bool FileExists(const std::string& path) { return std::filesystem::exists(path); }

// What is written to stderr (descriptor 2) while this lives, with the tick at which each
// piece arrived. Everything is passed on to the real stderr as well.
class StderrWatch {
public:
    StderrWatch() {
        fflush(stderr);
        if (pipe(m_pipe) != 0) {
            m_pipe[0] = m_pipe[1] = -1;
            return;
        }
        m_saved = dup(2);
        dup2(m_pipe[1], 2);
        m_reader = std::thread([this] { Read(); });
    }
    ~StderrWatch() {
        if (m_pipe[0] < 0) return;
        fflush(stderr);
        dup2(m_saved, 2);
        close(m_pipe[1]);  // the reader sees the end
        m_reader.join();
        close(m_pipe[0]);
        close(m_saved);
    }
    StderrWatch(const StderrWatch&) = delete;
    StderrWatch& operator=(const StderrWatch&) = delete;

    // Waits up to ms for text; the tick at which its last byte arrived, or false.
    [[nodiscard]] bool WaitFor(const std::string& text, int ms, DWORD* tick) {
        std::unique_lock<std::mutex> lock(m_mutex);
        size_t pos = std::string::npos;
        m_cond.wait_for(lock, std::chrono::milliseconds(ms), [&] {
            pos = m_text.find(text);
            return pos != std::string::npos;
        });
        if (pos == std::string::npos) return false;
        for (const auto& piece : m_pieces) {
            if (piece.first >= pos + text.size()) {
                *tick = piece.second;
                break;
            }
        }
        return true;
    }

private:
    void Read() {
        char buf[512];
        ssize_t n;
        while ((n = read(m_pipe[0], buf, sizeof(buf))) > 0) {
            const DWORD now = GetTickCount();
            // The copy to the real stderr may fail; the text is kept regardless.
            [[maybe_unused]] const ssize_t copied = write(m_saved, buf, static_cast<size_t>(n));
            std::lock_guard<std::mutex> lock(m_mutex);
            m_text.append(buf, static_cast<size_t>(n));
            m_pieces.emplace_back(m_text.size(), now);
            m_cond.notify_all();
        }
    }

    int m_pipe[2] = {-1, -1};
    int m_saved = -1;
    std::thread m_reader;
    std::mutex m_mutex;
    std::condition_variable m_cond;
    std::string m_text;
    // The length of m_text after each piece, and its arrival tick.
    std::vector<std::pair<size_t, DWORD>> m_pieces;
};

// A picture whose read does not return until Release: a FIFO without a writer, so the
// uploader's open of it waits, and no socket close reaches it.
class StuckPicture {
public:
    explicit StuckPicture(const std::string& path) : m_path(path) {
        m_ok = mkfifo(path.c_str(), 0600) == 0;
    }
    // Releases a reader still waiting, so that no uploader is left stuck.
    ~StuckPicture() {
        if (FileExists(m_path)) (void)Release(200);
    }
    bool Ok() const { return m_ok; }
    const std::string& Path() const { return m_path; }
    // Opens and closes the writing end once a reader waits (up to ms): the reader sees an
    // empty file. Whether a reader was there.
    [[nodiscard]] bool Release(int ms) {
        for (int waited = 0;; waited += 5) {
            const int fd = open(m_path.c_str(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0) {
                close(fd);
                return true;
            }
            if (waited >= ms) return false;
            SleepMs(5);
        }
    }

private:
    std::string m_path;
    bool m_ok = false;
};

// Stop of an uploader whose thread is stuck reading a picture, with a second job queued.
struct StuckStop {
    bool stuck = false;     // the thread took the stuck job and the next stayed queued
    bool reported = false;  // Stop said the thread had not ended
    DWORD reportMs = 0;     // when it said so, from the start of Stop
    DWORD releaseMs = 0;    // when the read was let go, from the start of Stop
    DWORD stopMs = 0;       // when Stop returned, from its start
    bool running = true;    // a thread of the uploader still ran after Stop
    size_t jobsLeft = 1;
    bool nextKept = false;  // the queued job's picture is still on disk (it was not sent)
    bool pictureGone = false;
};

inline constexpr char kStopReport[] = "Upload: the thread has not ended";

// releaseAfterMs: when the read is let go, from the start of Stop; negative: as soon as Stop
// reports the busy thread (at most 20 s after its start).
[[nodiscard]] inline StuckStop StopWhileStuck(CSendJPGManager& up, const std::string& dir,
                                              int releaseAfterMs) {
    StuckStop out;
    StuckPicture stuck(dir + "/stuck.jpg");
    const std::string next = dir + "/next.jpg";
    WritePicture(next, PictureBytes(100));
    tag_JPG_UPLOAD_JOB job = SampleJob(stuck.Path());
    tag_JPG_UPLOAD_JOB queued = SampleJob(next);
    if (!stuck.Ok() || !up.AddJob(&job) || !up.AddJob(&queued)) return out;
    for (int i = 0; i < 1000 && up.GetJobCount() != 1; ++i) SleepMs(5);
    SleepMs(100);  // inside the open now
    out.stuck = up.GetJobCount() == 1 && FileExists(stuck.Path());
    if (!out.stuck) return out;

    StderrWatch watch;
    const DWORD start = GetTickCount();
    DWORD reportTick = 0;
    DWORD releaseTick = 0;
    std::thread releaser([&] {
        if (releaseAfterMs < 0) {
            (void)watch.WaitFor(kStopReport, 20000, &reportTick);
        } else {
            SleepMs(static_cast<DWORD>(releaseAfterMs));
        }
        // Taken before the release: once the reader is let go the uploader may end and Stop
        // return before this thread runs again.
        releaseTick = GetTickCount();
        (void)stuck.Release(5000);
    });
    up.Stop();
    const DWORD end = GetTickCount();
    releaser.join();
    out.reported = watch.WaitFor(kStopReport, 0, &reportTick);
    out.reportMs = out.reported ? TickElapsed(start, reportTick) : 0;
    out.releaseMs = TickElapsed(start, releaseTick);
    out.stopMs = TickElapsed(start, end);
    out.running = up.IsRunning();
    out.jobsLeft = up.GetJobCount();
    out.nextKept = FileExists(next);
    out.pictureGone = !FileExists(stuck.Path());
    return out;
}
