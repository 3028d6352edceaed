/*
 * Lets a channel run without a real relay and keeps a record of what it asked for. FakeRelay makes
 * a new source for each successful create, owns it and hands out a bare pointer, which tests reach
 * again through Last and LastLocal. Its result flags are copied into a source at creation, so a
 * test sets them before the channel asks. Destroying a local source just frees its id; the object
 * stays until the relay goes, so its records can still be read.
 */
#pragma once
// Recording stand-ins for the channels' tests: a relay that hands out recording receive and
// local sources (refusing a local id in use, as the relay does), and a status sink.

#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "cms/CMSRelayRecords.h"
#include "media/channels/api/IAVChannelBaseEvent.h"
#include "media/relay/IVideoLocalSource.h"
#include "media/channels/StubRelayManager.h"
#include "media/channels/FakeReceiveSource.h"
#include "media/relay/IVideoReceiveSource.h"

namespace channelfakes {

// Polls pred every 10 ms until it holds or timeoutMs passed; whether it held.
inline bool WaitFor(const std::function<bool()>& pred, int timeoutMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!pred()) {
        // The deadline is looked at after a failed check, so pred runs at least once, even with a
        // timeout of 0, and once more after the last sleep.
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

using ::FakeSource;

struct Publish {
    uint32_t key;
    std::string address;
    uint16_t port;
};

struct Sent {
    uint8_t type;
    uint32_t length;
};

class FakeLocalSource : public IVideoLocalSource {
public:
    bool Open(uint32_t id, void* context, IVideoLocalSourceEvent* event) override {
        // The arguments are kept even when openResult makes Open fail.
        streamId = id;
        this->context = context;
        sink = event;
        return openResult;
    }
    void Close() override { closed = true; }
    bool SendFrame(const uint8_t*, uint32_t length, uint8_t type, uint8_t, uint8_t,
                   uint32_t) override {
        // Lets frames arrive on another thread; a test that reads the sent list while they do has
        // to take the same lock.
        std::lock_guard<std::mutex> lock(m);
        sent.push_back({type, length});
        return true;
    }
    bool PublishToRelay(uint32_t, uint32_t key, const char (*addresses)[RELAY_ADDRESS_SIZE],
                        int, uint16_t port) override {
        publishes.push_back({key, addresses[0], port});
        return true;
    }
    void RemoveStream(uint32_t) override {}
    void Clear() override {}

    bool openResult = true;
    uint32_t streamId = 0;
    void* context = nullptr;
    IVideoLocalSourceEvent* sink = nullptr;
    bool closed = false;
    std::mutex m;
    std::vector<Sent> sent;
    std::vector<Publish> publishes;
};

class FakeRelay : public StubRelayManager {
public:
    bool HasLocalSource(uint32_t id) override { return registered(id); }
    void DestroyLocalSource(uint32_t id) override {
        // Noted before the lookup, so an unknown or repeated id shows up here too.
        destroyed.push_back(id);
        for (auto it = ids.begin(); it != ids.end(); ++it) {
            if (*it == id) {
                ids.erase(it);
                return;
            }
        }
    }
    // Like the relay: an id in use is refused.
    bool CreateLocalSource(uint32_t id, IVideoLocalSource** out) override {
        // On refusal the caller's out pointer is left as it was.
        if (registered(id)) return false;
        ids.push_back(id);
        locals.emplace_back(new FakeLocalSource);
        locals.back()->openResult = openResult;
        *out = locals.back().get();
        return true;
    }
    bool CreateReceiveSource(uint32_t, IVideoReceiveSource** out) override {
        if (!createResult) return false;
        sources.emplace_back(new FakeSource);
        sources.back()->connectResult = connectResult;
        *out = sources.back().get();
        return true;
    }

    bool registered(uint32_t id) {
        for (uint32_t i : ids) {
            if (i == id) return true;
        }
        return false;
    }
    FakeSource* Last() { return sources.empty() ? nullptr : sources.back().get(); }
    FakeLocalSource* LastLocal() { return locals.empty() ? nullptr : locals.back().get(); }
    bool createResult = true;
    bool connectResult = true;
    bool openResult = true;
    std::vector<uint32_t> ids, destroyed;
    std::vector<std::unique_ptr<FakeSource>> sources;
    std::vector<std::unique_ptr<FakeLocalSource>> locals;
};


inline void Block(tag_VTDU_INFO* b, DWORD id, const char* address, WORD port) {
    // Clearing first leaves the other addresses empty. The given address has to fit the first
    // entry together with its terminating zero.
    memset(b, 0, sizeof(*b));
    b->ID = id;
    strcpy(b->Address[0], address);
    b->Port = port;
}

}  // namespace channelfakes
