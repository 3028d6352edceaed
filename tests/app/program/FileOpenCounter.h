#pragma once
// Opens of one file by any process, counted through inotify: how a test sees a copy of the
// program open its microphone file again when its audio capture restarts.

#include <sys/inotify.h>
#include <unistd.h>

#include <string>

class FileOpenCounter {
public:
    explicit FileOpenCounter(const std::string& path) : m_fd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        if (m_fd >= 0) m_watch = inotify_add_watch(m_fd, path.c_str(), IN_OPEN);
    }
    ~FileOpenCounter() {
        if (m_fd >= 0) close(m_fd);
    }
    FileOpenCounter(const FileOpenCounter&) = delete;
    FileOpenCounter& operator=(const FileOpenCounter&) = delete;

    bool Ok() const { return m_fd >= 0 && m_watch >= 0; }
    // Opens since the last call.
    int Take() {
        int n = 0;
        alignas(inotify_event) char buf[4096];
        for (;;) {
            const ssize_t got = read(m_fd, buf, sizeof(buf));
            if (got <= 0) break;
            for (ssize_t at = 0; at < got;) {
                const auto* e = reinterpret_cast<const inotify_event*>(buf + at);
                if (e->mask & IN_OPEN) ++n;
                at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
            }
        }
        return n;
    }

private:
    int m_fd;
    int m_watch = -1;
};
