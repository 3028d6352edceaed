/*
 * Passes encoded frames from a pushing thread to a worker thread through a ring of reused slots.
 * Push fills the slot behind the last waiting frame and wakes the worker; Run takes the oldest
 * frame under the lock and decodes it with the lock released. Push never waits for room: it drops
 * frames when the ring is full and while a key frame is awaited. Once the stop flag is set, Push
 * refuses frames and Run returns.
 */
#include "libs/mevik/video/VideoDecodeQueue.h"

#include <atomic>
#include <cstring>

namespace {
std::atomic<void (*)()> g_beforeDecode{nullptr};
}  // namespace

void CVideoDecodeQueue::SetBeforeDecodeForTest(void (*hook)()) { g_beforeDecode.store(hook); }

CVideoDecodeQueue::CVideoDecodeQueue(DecodeFn decode) : m_decode(std::move(decode)) {}

CVideoDecodeQueue::~CVideoDecodeQueue() { Stop(); }

bool CVideoDecodeQueue::Push(const void* data, size_t length, int codec, bool key,
                             int* dropped) {
    if (dropped != nullptr) *dropped = 0;
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_bStop) return false;
    if (m_bWaitKey && !key) {
        if (dropped != nullptr) *dropped = 1;
        return false;
    }
    if (m_count == kMaxFrames) {
        // The decoder is behind: what waits goes, and decoding resumes at a key frame (this
        // one, or a later one).
        const int waiting = static_cast<int>(m_count);
        // m_head can stay where it is, since an empty ring may begin at any slot.
        m_count = 0;
        if (!key) {
            m_bWaitKey = true;
            if (dropped != nullptr) *dropped = waiting + 1;
            return false;
        }
        if (dropped != nullptr) *dropped = waiting;
    }
    m_bWaitKey = false;
    if (!m_bStarted) {
        // If the thread fails to start, m_bStarted stays false and the next accepted frame tries
        // again.
        if (!ZRThread::Start()) return false;
        m_bStarted = true;
    }
    // With m_head 6 and m_count 3, the frame goes into slot (6 + 3) % 8 = 1.
    Slot& slot = m_slots[(m_head + m_count) % kMaxFrames];
    slot.bytes.assign(static_cast<const uint8_t*>(data),
                      static_cast<const uint8_t*>(data) + length);
    slot.codec = codec;
    ++m_count;
    m_cond.notify_one();
    return true;
}

void CVideoDecodeQueue::Stop() {
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_bStop = true;
        m_count = 0;
        m_cond.notify_all();
    }
    // Called with m_lock released, because Run has to take it to see m_bStop and return.
    ZRThread::Stop();
}

void CVideoDecodeQueue::Run() {
    // Swapped with the slot it takes over, so both buffers keep their capacity.
    std::vector<uint8_t> working;
    for (;;) {
        int codec = 0;
        {
            std::unique_lock<std::mutex> lock(m_lock);
            m_cond.wait(lock, [this] { return m_bStop || m_count != 0; });
            if (m_bStop) return;
            Slot& slot = m_slots[m_head];
            working.swap(slot.bytes);
            codec = slot.codec;
            m_head = (m_head + 1) % kMaxFrames;
            --m_count;
        }
        if (void (*hook)() = g_beforeDecode.load()) hook();
        m_decode(working.data(), working.size(), codec);
    }
}
