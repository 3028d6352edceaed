#include "framework/net/ZRPollWake.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>

ZRPollWake::ZRPollWake() : m_hFd(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

ZRPollWake::~ZRPollWake() {
    if (m_hFd >= 0) {
        close(m_hFd);
    }
}

void ZRPollWake::Wake() {
    if (m_hFd >= 0) {
        const uint64_t one = 1;
        // A full counter already wakes the poll; nothing is lost when this write fails.
        (void)!write(m_hFd, &one, sizeof(one));
    }
}

void ZRPollWake::Drain() {
    if (m_hFd >= 0) {
        uint64_t count;
        (void)!read(m_hFd, &count, sizeof(count));
    }
}
