/*
 * Write resamples a caller's PCM to the mixer rate and pushes it into that input's ring; Mix later
 * takes what each ring holds, up to the block asked for, and adds it up in float. An id joins a
 * slot number with a serial, and calls that take an id compare the whole of it under the slot's
 * lock before touching the slot. AddInput takes m_addLock before a slot's lock; the other methods
 * take slot locks alone.
 */
#include "libs/mevik/audio/AudioMixer.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace {
// Shared by every mixer, so that an id is not handed out twice while the process runs
// (hubs make a new mixer at each start).
std::atomic<unsigned> g_nextSerial{1};
}  // namespace

CAudioMixer::CAudioMixer(int rate)
    : m_rate(rate), m_capacity(static_cast<size_t>(rate) * kFifoMs / 1000) {
    // The rings get their full size here and are reused by later inputs; at 16000 Hz each holds
    // 8000 samples.
    for (Input& in : m_inputs) in.fifo.resize(m_capacity);
}

int CAudioMixer::AddInput() {
    std::lock_guard<std::mutex> add(m_addLock);
    for (int slot = 0; slot < kMaxInputs; ++slot) {
        Input& in = m_inputs[slot];
        std::lock_guard<std::mutex> lock(in.lock);
        if (in.id != -1) continue;
        // The serial part keeps a stale id of a removed input from writing into the
        // input that took its slot.
        int serial = static_cast<int>(g_nextSerial.fetch_add(1) % (1u << 24));
        // Serial 0 in slot 0 would give id 0, which the other methods reject.
        if (serial == 0) serial = static_cast<int>(g_nextSerial.fetch_add(1) % (1u << 24));
        // The low six bits are the slot and the 24 serial bits sit above, so the id stays
        // positive. Serial 5 in slot 3 gives 5 * 64 + 3 = 323, and SlotOf(323) is 3 again.
        in.id = (serial << 6) | slot;
        in.gain = 1.0f;
        in.head = 0;
        in.size = 0;
        in.staged.clear();
        in.resampler.SetRates(m_rate, m_rate);
        return in.id;
    }
    return -1;
}

bool CAudioMixer::RemoveInput(int id) {
    if (id <= 0) return false;
    Input& in = m_inputs[SlotOf(id)];
    std::lock_guard<std::mutex> lock(in.lock);
    if (in.id != id) return false;
    in.id = -1;
    in.size = 0;
    return true;
}

bool CAudioMixer::SetInputGain(int id, float gain) {
    if (id <= 0) return false;
    Input& in = m_inputs[SlotOf(id)];
    std::lock_guard<std::mutex> lock(in.lock);
    if (in.id != id) return false;
    // Negative gain becomes silence; there is no upper limit, as Mix saturates the sum.
    in.gain = gain < 0.0f ? 0.0f : gain;
    return true;
}

// The caller holds in.lock.
void CAudioMixer::Push(Input& in, const int16_t* pcm, size_t count) {
    if (count >= m_capacity) {  // only the newest capacity samples can stay
        pcm += count - m_capacity;
        count = m_capacity;
    }
    // Makes room by moving head past the oldest samples. With capacity 8000, 7900 queued and 320
    // arriving, 220 are dropped and the ring ends up full.
    size_t overflow = in.size + count > m_capacity ? in.size + count - m_capacity : 0;
    in.head = (in.head + overflow) % m_capacity;
    in.size -= overflow;
    size_t tail = (in.head + in.size) % m_capacity;
    // The part that does not fit before the end of the ring continues at its start.
    size_t first = std::min(count, m_capacity - tail);
    std::memcpy(in.fifo.data() + tail, pcm, first * 2);
    std::memcpy(in.fifo.data(), pcm + first, (count - first) * 2);
    in.size += count;
}

bool CAudioMixer::Write(int id, const int16_t* pcm, int samples, int rate) {
    if (id <= 0 || samples < 0 || (pcm == nullptr && samples > 0)) return false;
    Input& in = m_inputs[SlotOf(id)];
    std::lock_guard<std::mutex> lock(in.lock);
    if (in.id != id) return false;
    // A refused rate leaves the queued audio untouched.
    if (!in.resampler.SetRates(rate, m_rate)) return false;
    in.staged.clear();
    in.resampler.Process(pcm, samples, in.staged);
    Push(in, in.staged.data(), in.staged.size());
    return true;
}

void CAudioMixer::Mix(int16_t* out, int samples, float gain) {
    const size_t n = static_cast<size_t>(samples);
    m_accum.assign(n, 0.0f);
    for (Input& in : m_inputs) {
        std::lock_guard<std::mutex> lock(in.lock);
        if (in.id == -1 || in.size == 0) continue;
        // An input with fewer than n samples gives what it has and adds nothing to the rest of the
        // block; Mix does not wait for it.
        size_t take = std::min(n, in.size);
        const float g = in.gain;
        // The ring in at most two straight runs.
        size_t first = std::min(take, m_capacity - in.head);
        const int16_t* a = in.fifo.data() + in.head;
        for (size_t i = 0; i < first; ++i) m_accum[i] += g * a[i];
        const int16_t* b = in.fifo.data();
        for (size_t i = first; i < take; ++i) m_accum[i] += g * b[i - first];
        in.head = (in.head + take) % m_capacity;
        in.size -= take;
    }
    for (size_t i = 0; i < n; ++i) {
        // Clamping comes after the gain, so loud sums survive a low volume: 30000 + 10000 at gain
        // 0.5 gives 20000, not a clipped value.
        float v = m_accum[i] * gain;
        out[i] = static_cast<int16_t>(v > 32767.0f ? 32767.0f : (v < -32768.0f ? -32768.0f : v));
    }
}

int CAudioMixer::GetQueued(int id) {
    if (id <= 0) return 0;
    Input& in = m_inputs[SlotOf(id)];
    std::lock_guard<std::mutex> lock(in.lock);
    // Counted at the mixer rate, after resampling, not in samples as written.
    return in.id == id ? static_cast<int>(in.size) : 0;
}
