/*
 * Stands in for a relay connection without opening one: calls overwrite or append to public fields
 * that the test reads directly. Nothing here calls the sink; it is kept so that a test can raise
 * events on it itself.
 */
#pragma once
// A receive source that keeps what a channel asked of it: the entries and ids of Connect,
// the delay, the modes, the transparent data and key-frame requests; Connect answers
// connectResult. Test thread only.

#include <cstdint>
#include <utility>
#include <vector>

#include "media/relay/IVideoReceiveSource.h"

class FakeSource : public IVideoReceiveSource {
public:
    bool Open(uint32_t, uint32_t, IVideoReceiveSourceEvent*) override { return true; }
    bool Connect(uint8_t pull, uint32_t, const tag_RELAY_SERVER* e, int count, uint32_t stream,
                 uint32_t receiver, IVideoReceiveSourceEvent* event) override {
        this->pull = pull;
        // Copies the caller's array and replaces the list of an earlier Connect; a count of 0
        // leaves it empty.
        entries.assign(e, e + count);
        streamId = stream;
        receiverId = receiver;
        sink = event;
        // Changes the answer only: a refused Connect has recorded its arguments all the same.
        return connectResult;
    }
    void SetEvent(IVideoReceiveSourceEvent* event) override { sink = event; }
    void Close() override { closed = true; }
    // Does not follow the other calls: it stays true before Connect, after a refused one and after
    // Close.
    bool IsConnected() override { return true; }
    void SetDelay(uint32_t ms) override { delay = ms; }
    uint32_t GetDelay() override { return delay; }
    void SendTransparentData(uint8_t type, const void* data, uint32_t length) override {
        const auto* p = static_cast<const uint8_t*>(data);
        sent.push_back({type, std::vector<uint8_t>(p, p + length)});
    }
    void SetMode(uint32_t mode) override { modes.push_back(mode); }
    // The latest mode set, or 0 while none has been.
    uint32_t GetMode() override { return modes.empty() ? 0 : modes.back(); }
    bool PopFrame(uint8_t*, uint8_t**, uint32_t*, uint8_t*, uint8_t*, uint32_t*,
                  uint32_t*) override {
        return false;
    }
    void Reset(uint32_t) override {}
    void RequestKeyFrame() override { ++keyRequests; }

    bool connectResult = true;
    uint8_t pull = 9;
    std::vector<tag_RELAY_SERVER> entries;
    uint32_t streamId = 0, receiverId = 0, delay = 0;
    IVideoReceiveSourceEvent* sink = nullptr;
    bool closed = false;
    std::vector<std::pair<uint8_t, std::vector<uint8_t>>> sent;
    std::vector<uint32_t> modes;
    int keyRequests = 0;
};

