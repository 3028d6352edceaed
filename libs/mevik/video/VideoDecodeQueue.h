#pragma once
// The hand-off from a channel's frame thread to a decoding player's own thread: at most
// kMaxFrames encoded frames wait, so a decoder slower than the stream never holds up the
// thread that hands frames over. A frame that finds the queue full is dropped with every
// frame waiting, and so is each frame after it until a key frame (a frame decoded without
// its predecessors would show garbage). The frames' bytes live in buffers that go round
// between the queue and the decoding thread, so a steady stream allocates nothing.
//
// Threads: Push from the handing thread (one at a time); the decode function runs on the
// queue's own thread; Stop from the owner's thread.

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include "framework/runtime/ZRThread.h"

class CVideoDecodeQueue : private ZRThread {
public:
    static constexpr size_t kMaxFrames = 8;
    // Decodes one frame; runs on the queue's thread, never under the queue's lock.
    typedef std::function<void(const uint8_t* data, size_t length, int codec)> DecodeFn;

    explicit CVideoDecodeQueue(DecodeFn decode);
    // Stops the thread.
    ~CVideoDecodeQueue() override;
    CVideoDecodeQueue(const CVideoDecodeQueue&) = delete;
    CVideoDecodeQueue& operator=(const CVideoDecodeQueue&) = delete;

    // Copies one frame in (the thread starts with the first). True when it was queued;
    // *dropped (may be null) is how many frames this call dropped, itself included. False
    // also after Stop.
    bool Push(const void* data, size_t length, int codec, bool key, int* dropped);
    // Ends the thread after the frame being decoded; frames still waiting are dropped.
    void Stop();

    // Tests: a function the queue's thread calls before each decode (null: none), to make
    // decoding slow on purpose. Any thread.
    static void SetBeforeDecodeForTest(void (*hook)());

private:
    void Run() override;

    const DecodeFn m_decode;
    std::mutex m_lock;
    std::condition_variable m_cond;
    // Guarded by m_lock.
    struct Slot {
        std::vector<uint8_t> bytes;
        int codec = 0;
    };
    Slot m_slots[kMaxFrames];
    size_t m_head = 0;
    size_t m_count = 0;
    bool m_bWaitKey = false;
    bool m_bStop = false;
    bool m_bStarted = false;
};
