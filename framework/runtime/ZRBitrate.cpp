/*
 * Counts traffic atomically from many threads and turns it into a rate when the single reader
 * asks.
 */
#include "framework/runtime/ZRBitrate.h"

#include "platform/Tick.h"

ZRBitrate g_SignalRecvBitrate;
ZRBitrate g_SignalSendBitrate;
ZRBitrate g_MediaRecvBitrate;
ZRBitrate g_MediaSendBitrate;

// Wall time, not CPU time: the meter measures traffic over real seconds.
ZRBitrate::ZRBitrate(Clock clock)
    : m_clock(clock != nullptr ? clock : &GetTickCount) {
    m_dwWindowStart = m_clock();
}

DWORD ZRBitrate::AddBytes(DWORD n) {
    m_dwWindowBytes.fetch_add(n, std::memory_order_relaxed);
    return n;
}

double ZRBitrate::GetBitrate() {
    const DWORD now = m_clock();
    const DWORD elapsed = TickElapsed(m_dwWindowStart, now);
    m_dwElapsed = elapsed;
    if (elapsed == 0) {
        return m_dRate;
    }
    // Takes and zeroes the count in one step, so bytes added meanwhile fall to the next window.
    const DWORD bytes = m_dwWindowBytes.exchange(0);
    // Bytes per millisecond times 8 equals kbit/s: 125000 bytes over 1000 ms give 1000.
    m_dRate = static_cast<double>(bytes) / static_cast<double>(elapsed) * 8.0;
    m_dwWindowStart = now;
    return m_dRate;
}
