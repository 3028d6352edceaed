#pragma once
// One capture hub per input device, shared by the engine's microphone and every
// IAudioCapture: the hub's thread reads the device in 20 ms frames and hands each frame to
// every consumer in turn. It runs while it has consumers; the object lives for the process.
// Internal.

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "libs/mevik/audio/HubWorker.h"

// Called on the hub thread, one frame at a time.
class IMicConsumer {
public:
    // `startNs`: steady-clock time at which the frame's first sample was recorded.
    virtual void OnMicFrame(const int16_t* pcm, int samples, int rate, int64_t startNs) = 0;

protected:
    virtual ~IMicConsumer() = default;
};

class CAudioCaptureHub {
public:
    // Any thread, also from a consumer's callback. The hub of `device`, started (at `rate`
    // when the device allows) for its first consumer. The hub shares ownership of the
    // consumer until it is removed and its last callback has returned. Returns null when
    // no thread can be started.
    static CAudioCaptureHub* AddConsumer(int device, int rate,
                                         std::shared_ptr<IMicConsumer> consumer);
    // Any thread. After it returns the consumer is not called again; from inside the
    // consumer's own callback it returns at once. The last consumer stops the hub.
    void RemoveConsumer(IMicConsumer* consumer);

    static constexpr int kFrameMs = 20;

private:
    struct Entry {
        std::shared_ptr<IMicConsumer> consumer;
        std::recursive_mutex callLock;  // held during each callback to the consumer
        std::atomic<bool> active{true};
    };
    CAudioCaptureHub() = default;
    void Deliver(const int16_t* pcm, int samples, int rate, int64_t startNs);

    std::mutex m_stateLock;  // start and stop of the worker
    CHubWorker m_worker;

    std::mutex m_listLock;  // never held during a callback
    std::vector<std::shared_ptr<Entry>> m_entries;
};
