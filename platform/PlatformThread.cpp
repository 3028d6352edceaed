/*
 * Wraps pthread calls and turns SIGPIPE off for the process, both before main and again on thread
 * creation, with call_once making the repeats harmless.
 */
#include "platform/PlatformThread.h"

#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <mutex>

bool PlatformThread::Create(pthread_t* out, Entry entry, void* arg, size_t stackSize) {
    // Covers a thread created by another static initialiser that runs before g_sigpipeAtStart is
    // constructed.
    PlatformIgnoreSigpipe();
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0) {
        return false;
    }
    pthread_attr_setstacksize(&attr, stackSize);
    const int rc = pthread_create(out, &attr, entry, arg);
    // The attributes are only read during pthread_create, so they can go whether or not it
    // succeeded.
    pthread_attr_destroy(&attr);
    return rc == 0;
}

void PlatformThread::Join(pthread_t thread) { pthread_join(thread, nullptr); }

void PlatformThread::Detach(pthread_t thread) { pthread_detach(thread); }

bool PlatformThread::IsCurrent(pthread_t thread) {
    return pthread_equal(thread, pthread_self()) != 0;
}

DWORD PlatformThread::CurrentThreadId() { return static_cast<DWORD>(syscall(SYS_gettid)); }

void PlatformIgnoreSigpipe() {
    static std::once_flag once;
    std::call_once(once, [] { signal(SIGPIPE, SIG_IGN); });
}

namespace {
// Runs before main in every program that links the platform layer's thread support.
struct SigpipeAtStart {
    SigpipeAtStart() { PlatformIgnoreSigpipe(); }
} g_sigpipeAtStart;
}  // namespace
