#pragma once
// The one-instance guard of the program: a lock file held with flock.
//
// The file "<name>.lock" lives in the user's runtime folder ($XDG_RUNTIME_DIR, else
// /run/user/<uid> when it exists, else the data root of PathResolver.h). The lock belongs
// to the open file, so it ends with the process however the process ends; the descriptor is
// close-on-exec, so programs this one starts do not inherit it.

#include <string>

class CSingleInstanceLock {
public:
    CSingleInstanceLock() = default;
    // Releases the lock if held.
    ~CSingleInstanceLock();
    CSingleInstanceLock(const CSingleInstanceLock&) = delete;
    CSingleInstanceLock& operator=(const CSingleInstanceLock&) = delete;

    // Takes the lock named `name` without waiting, in `dir` (empty: the runtime folder
    // above). False when another holder has it or the file cannot be made. Owner thread.
    bool Acquire(const char* name, const std::string& dir = std::string());
    // Owner thread.
    void Release();
    bool IsHeld() const { return m_fd >= 0; }
    // The lock file's path after Acquire ("" before).
    const std::string& GetPath() const { return m_path; }

private:
    int m_fd = -1;
    std::string m_path;
};
