/*
 * Lets one holder at a time own a named lock file. Acquire picks a folder, creates the file and
 * tries flock once; the open descriptor is the lock, so Release only has to close it.
 */
#include "platform/SingleInstance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/PathResolver.h"

namespace {

std::string RuntimeDir() {
    const char* xdg = getenv("XDG_RUNTIME_DIR");
    // A relative value is ignored and the next candidate is tried.
    if (xdg && xdg[0] == '/') return xdg;
    std::string run = "/run/user/" + std::to_string(getuid());
    struct stat st;
    if (stat(run.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == getuid()) return run;
    return GetDataRoot();
}

}  // namespace

CSingleInstanceLock::~CSingleInstanceLock() { Release(); }

bool CSingleInstanceLock::Acquire(const char* name, const std::string& dir) {
    // An instance holds one lock: while held, another name also returns true without being locked.
    if (IsHeld()) return true;
    if (!name || !*name) return false;
    m_path = (dir.empty() ? RuntimeDir() : dir) + "/" + name + ".lock";
    if (!CreateParentDirs(m_path)) return false;
    // O_NOFOLLOW makes a symbolic link at this path fail the open.
    int fd = open(m_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return false;
    int rc;
    do {
        rc = flock(fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        close(fd);
        return false;
    }
    m_fd = fd;
    return true;
}

void CSingleInstanceLock::Release() {
    if (m_fd < 0) return;
    // The file stays: removing it could let a third instance lock a fresh file while a
    // second one still holds the old one.
    close(m_fd);
    m_fd = -1;
}
