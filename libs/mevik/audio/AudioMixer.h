#pragma once
// Up to 64 inputs, each resampled into its own bounded FIFO at the mixer rate and summed
// into the output. Writers, the remover and the mixing thread may run at the same time:
// every input has its own lock, so a writer never waits for another input.

#include <cstdint>
#include <mutex>
#include <vector>

#include "libs/mevik/audio/AudioResampler.h"

class CAudioMixer {
public:
    static constexpr int kMaxInputs = 64;
    // How much audio an input may hold, in ms; older samples are dropped first.
    static constexpr int kFifoMs = 500;

    explicit CAudioMixer(int rate);
    CAudioMixer(const CAudioMixer&) = delete;
    CAudioMixer& operator=(const CAudioMixer&) = delete;

    int GetRate() const { return m_rate; }
    // Any thread. A new input id (positive; not handed out again until 2^24 more inputs
    // have been added in the process), or -1 when all are taken.
    int AddInput();
    // Any thread. False when the id is not held. After it returns, nothing written to the
    // id plays.
    bool RemoveInput(int id);
    // Any thread. Linear gain of the input (1.0 = as written).
    bool SetInputGain(int id, float gain);
    // Any thread. Queues samples at `rate`; false for an unknown id or a bad rate.
    bool Write(int id, const int16_t* pcm, int samples, int rate);
    // Mixing thread. Sums the next `samples` of every input (silence where an input has
    // nothing) with `gain`, saturating to 16 bits.
    void Mix(int16_t* out, int samples, float gain);
    // Any thread. Samples waiting on the input (0 for an unknown id).
    int GetQueued(int id);

private:
    struct Input {
        std::mutex lock;
        int id = -1;  // -1 = free
        float gain = 1.0f;
        CAudioResampler resampler;
        std::vector<int16_t> staged;  // resampler output before it enters the FIFO
        std::vector<int16_t> fifo;    // ring of m_capacity samples
        size_t head = 0;
        size_t size = 0;
    };
    static int SlotOf(int id) { return id & (kMaxInputs - 1); }
    void Push(Input& in, const int16_t* pcm, size_t count);

    const int m_rate;
    const size_t m_capacity;
    std::vector<float> m_accum;  // mixing thread only
    std::mutex m_addLock;        // serialises AddInput's search for a free slot
    Input m_inputs[kMaxInputs];
};
