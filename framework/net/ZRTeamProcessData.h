#pragma once
// The processing thread of a session manager: calls its ProcessData pass again and again,
// waiting up to 10 ms after a pass that did nothing; received data ends the wait early.
// After kLooksAfterData such passes in a row (enough for every receive buffer's idle count
// to free it) it sleeps until received data or Stop wakes it.

#include <atomic>
#include <memory>

#include "framework/runtime/ZRThread.h"
#include "platform/PlatformEvent.h"

class ZRTeamManager;

class ZRTeamProcessData : public ZRThread {
public:
    static constexpr int kLooksAfterData = 10;
    static constexpr DWORD kLookMs = 10;

    ZRTeamProcessData() = default;
    ~ZRTeamProcessData() override;

    // Owner thread. manager: borrowed, outlives the thread.
    bool Start(ZRTeamManager* manager);
    // Owner thread.
    void Stop();
    // Any thread. Set by the receive threads when they queued data.
    const std::shared_ptr<PlatformEvent>& GetWakeEvent() const { return m_pWake; }
    // Any thread, for inspection: the passes run so far.
    uint64_t GetPasses() const { return m_nPasses.load(); }

protected:
    void Run() override;

private:
    std::atomic<uint8_t> m_bStop{1};
    std::atomic<ZRTeamManager*> m_pManager{nullptr};
    std::atomic<uint64_t> m_nPasses{0};
    std::shared_ptr<PlatformEvent> m_pWake = std::make_shared<PlatformEvent>(false, false);
};
