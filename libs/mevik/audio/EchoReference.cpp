/*
 * Stores played audio in a ring addressed by a running sample count. OnPlayed puts sample number
 * m_written at that number modulo the ring size, and Read turns a requested time into such a
 * number by its distance from m_anchorNs. Both work under m_lock, and m_played wakes a reader that
 * got slightly ahead of the output.
 */
#include "libs/mevik/audio/EchoReference.h"

#include <chrono>
#include <cstring>

CEchoReference::CEchoReference(int rate)
    : m_rate(rate), m_ring(static_cast<size_t>(rate) * kHistoryMs / 1000) {}

void CEchoReference::OnPlayed(const int16_t* frame, int samples, int rate, int64_t startNs) {
    std::unique_lock<std::mutex> lock(m_lock);
    // A frame that does not follow the last one (the hub restarted) starts a new history.
    const int64_t slack = 5 * 1000000;
    if (m_expectNs < 0 || startNs < m_expectNs - slack || startNs > m_expectNs + slack) {
        m_anchorNs = startNs;
        m_written = 0;
        std::memset(m_ring.data(), 0, m_ring.size() * 2);
    }
    m_expectNs = startNs + int64_t(samples) * 1000000000 / rate;
    m_resampler.SetRates(rate, m_rate);
    m_staged.clear();
    m_resampler.Process(frame, samples, m_staged);
    const size_t cap = m_ring.size();
    for (int16_t s : m_staged) m_ring[static_cast<size_t>(m_written++ % static_cast<int64_t>(cap))] = s;
    lock.unlock();
    m_played.notify_all();
}

void CEchoReference::Read(int64_t startNs, int16_t* out, int samples) {
    std::unique_lock<std::mutex> lock(m_lock);
    const int64_t endNs = startNs + int64_t(samples) * 1000000000 / m_rate;
    const int64_t catchUpNs = int64_t(kCatchUpMs) * 1000000;
    // A span ending 20 ms past m_expectNs waits; one ending 100 ms past it is read at once, with
    // zeros for the part not yet played.
    if (m_expectNs >= 0 && endNs > m_expectNs && endNs - m_expectNs <= catchUpNs) {
        m_played.wait_for(lock, std::chrono::milliseconds(kCatchUpMs),
                          [&] { return m_expectNs >= endNs; });
    }
    const int64_t cap = static_cast<int64_t>(m_ring.size());
    // Computed after the wait, because OnPlayed may have moved the anchor while the lock was
    // released.
    int64_t first = m_expectNs < 0 ? 0
                                   : ((startNs - m_anchorNs) * m_rate) / 1000000000;
    for (int i = 0; i < samples; ++i) {
        int64_t idx = first + i;
        bool have = m_expectNs >= 0 && idx >= 0 && idx < m_written && idx >= m_written - cap;
        out[i] = have ? m_ring[static_cast<size_t>(idx % cap)] : 0;
    }
}
