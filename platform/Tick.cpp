/*
 * Reads the monotonic clock as a wrapping millisecond count and sleeps through signal
 * interruptions.
 */
#include "platform/Tick.h"

#include <sched.h>
#include <time.h>

#include <cerrno>

DWORD GetTickCount() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    const uint64_t ms = static_cast<uint64_t>(ts.tv_sec) * 1000u +
                        static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
    return static_cast<DWORD>(ms);
}

void SleepMs(DWORD ms) {
    if (ms == 0) {
        sched_yield();
        return;
    }
    timespec req{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
    // nanosleep writes the time left into req, so a retry sleeps only the rest.
    while (nanosleep(&req, &req) != 0 && errno == EINTR) {
    }
}
