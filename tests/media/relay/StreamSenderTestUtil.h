#pragma once
// Shared pieces of the stream-sender tests: a sink that records what a local source reports,
// a wait helper, and raw subscribers that read only media packets.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "media/relay/IVideoLocalSource.h"
#include "peers/RelayPeerClient.h"
#include "peers/RelayWire.h"

namespace sendertest {

using Bytes = std::vector<uint8_t>;
using SteadyClock = std::chrono::steady_clock;

inline int64_t MsSince(SteadyClock::time_point t) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(SteadyClock::now() - t).count();
}

template <typename F>
bool WaitFor(F cond, int ms) {
    const auto start = SteadyClock::now();
    while (!cond()) {
        if (MsSince(start) > ms) return cond();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

struct Event {
    uint32_t code = 0;
    uint32_t ip = 0;
    uint16_t port = 0;
    uint32_t value = 0;
    void* context = nullptr;
};

class RecordingSink : public IVideoLocalSourceEvent {
public:
    void OnLocalSourceEvent(void* context, uint32_t code, uint32_t ip, uint16_t port,
                            uint32_t value, uint32_t) override {
        Enter();
        std::lock_guard<std::mutex> lock(m);
        events.push_back({code, ip, port, value, context});
    }
    void OnReceiversChanged(void*, bool any) override {
        Enter();
        if (holdReceiversMs.load() > 0) {
            inside.store(true);
            std::this_thread::sleep_for(std::chrono::milliseconds(holdReceiversMs.load()));
            inside.store(false);
        }
        std::lock_guard<std::mutex> lock(m);
        receivers.push_back(any);
    }
    void OnKeyFrameRequest(void*) override {
        Enter();
        keyRequests.fetch_add(1);
    }
    void OnTransparentData(void*, uint8_t type, const uint8_t* data, uint32_t length) override {
        Enter();
        std::lock_guard<std::mutex> lock(m);
        transparent.push_back(type);
        transparent.insert(transparent.end(), data, data + length);
    }
    std::vector<Event> Events() {
        std::lock_guard<std::mutex> lock(m);
        return events;
    }
    bool Has(uint32_t code, uint32_t value) {
        std::lock_guard<std::mutex> lock(m);
        for (const Event& e : events) {
            if (e.code == code && e.value == value) return true;
        }
        return false;
    }
    bool WaitEvent(uint32_t code, uint32_t value, int ms) {
        return WaitFor([&] { return Has(code, value); }, ms);
    }
    size_t Count(uint32_t code) {
        std::lock_guard<std::mutex> lock(m);
        size_t n = 0;
        for (const Event& e : events) n += e.code == code ? 1 : 0;
        return n;
    }

    // Every call counts; with a hold set the call waits that long (a slow callback).
    std::atomic<int> calls{0};
    std::atomic<int> holdMs{0};
    std::atomic<int> holdReceiversMs{0};  // only the receivers-present callback waits
    std::atomic<bool> inside{false};
    std::atomic<int> keyRequests{0};
    std::mutex m;
    std::vector<Event> events;
    std::vector<bool> receivers;
    Bytes transparent;

private:
    void Enter() {
        calls.fetch_add(1);
        if (holdMs.load() > 0) {
            inside.store(true);
            std::this_thread::sleep_for(std::chrono::milliseconds(holdMs.load()));
            inside.store(false);
        }
    }
};

struct Media {
    relaywire::Header header;
    Bytes payload;
};

// Reads packets for up to ms (until want media packets arrived), skipping control ones.
inline std::vector<Media> ReadMedia(RelayPeerClient& peer, size_t want, int ms) {
    std::vector<Media> out;
    const auto start = SteadyClock::now();
    while (out.size() < want && MsSince(start) < ms) {
        Media p;
        const int left = static_cast<int>(ms - MsSince(start));
        if (!peer.ReadPacket(&p.header, &p.payload, left > 1 ? left : 1)) break;
        if (p.header.type != relaywire::kControlType) out.push_back(std::move(p));
    }
    return out;
}

// Reads the `due` media packets (waiting up to 5 s for them on a loaded machine), then
// waits quietMs for one that should not come; all it read.
inline std::vector<Media> ReadMediaThenQuiet(RelayPeerClient& peer, size_t due, int quietMs) {
    std::vector<Media> out = ReadMedia(peer, due, 5000);
    if (out.size() == due) {
        std::vector<Media> more = ReadMedia(peer, 1, quietMs);
        for (Media& m : more) out.push_back(std::move(m));
    }
    return out;
}

}  // namespace sendertest
