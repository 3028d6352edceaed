#include "media/relay/server/RelayBufferedSocketSource.h"

#include <cstring>
#include <new>

#include "platform/Tick.h"

namespace {
// The slices the socket is waited for in: the header's as RecvAll's, the payload's as the
// payload read of RelaySocketSource.
constexpr DWORD kHeaderSliceMs = 1000;
constexpr DWORD kPayloadSliceMs = 100;
}  // namespace

RelayBufferedSocketSource::RelayBufferedSocketSource(ZRTcpSocket& socket, DWORD payloadMs,
                                                     size_t bufferBytes)
    : m_Socket(socket),
      m_dwPayloadMs(payloadMs),
      m_Capacity(bufferBytes == 0 ? kDefaultBuffer : bufferBytes),
      m_Buffer(new (std::nothrow) uint8_t[m_Capacity]) {}

bool RelayBufferedSocketSource::ReadHeader(uint8_t* buf, uint32_t n) {
    return Take(buf, n, 0, kHeaderSliceMs);
}

bool RelayBufferedSocketSource::ReadPayload(uint8_t* buf, uint32_t n) {
    // A limit of 0 means "at once", as the deadline reads of the socket take it.
    return Take(buf, n, m_dwPayloadMs == 0 ? 1 : m_dwPayloadMs, kPayloadSliceMs);
}

bool RelayBufferedSocketSource::Take(uint8_t* out, uint32_t n, DWORD deadlineMs,
                                     DWORD sliceMs) {
    if (!m_Buffer) {
        return false;
    }
    const DWORD start = GetTickCount();
    uint32_t got = 0;
    for (;;) {
        const size_t have = m_End - m_Begin;
        const size_t use = have < n - got ? have : n - got;
        if (use != 0) {
            memcpy(out + got, m_Buffer.get() + m_Begin, use);
            m_Begin += use;
            got += static_cast<uint32_t>(use);
        }
        if (m_Begin == m_End) {
            m_Begin = m_End = 0;
        }
        if (got == n) {
            return true;
        }
        if (deadlineMs != 0 && TickElapsed(start, GetTickCount()) >= deadlineMs) {
            return false;
        }
        // The buffer is empty here. What does not fit in it goes straight to its place.
        const uint32_t want = n - got;
        const bool direct = want >= m_Capacity;
        uint8_t* into = direct ? out + got : m_Buffer.get();
        const int32_t room = static_cast<int32_t>(direct ? want : m_Capacity);
        const int32_t r = m_Socket.RecvWaitUs(into, room, sliceMs * 1000u);
        if (r < 0) {
            return false;  // no socket, closed by the peer, or an error
        }
        if (direct) {
            got += static_cast<uint32_t>(r);
        } else {
            m_End = static_cast<size_t>(r);
        }
    }
}
