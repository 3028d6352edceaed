#pragma once
// The processing thread of a session manager: calls its ProcessData pass again and again
// while passes do something, and otherwise sleeps until received data or Stop wakes it.
//
// The receive buffers let go of their memory once the pass has found nothing new in them
// several times in a row (ZRTeamReceiveChannel::kIdleTakes). So that a buffer drained by the
// last pass is still freed, the thread does not sleep for good right after data: it waits
// up to kSilenceMs for more, and when none came it runs kLooksAfterData passes back to back
// before it sleeps without a time limit. Data that keeps arriving (heart-beats of many links
// spread over the second) wakes it once per arrival and no more.

#include <atomic>
#include <memory>

#include "framework/runtime/ZRThread.h"
#include "platform/PlatformEvent.h"

class ZRTeamManager;

class ZRTeamProcessData : public ZRThread {
public:
    static constexpr int kLooksAfterData = 10;
    static constexpr DWORD kLookMs = 10;
    // The silence after data before the looks: the time the looks took when they came
    // every kLookMs.
    static constexpr DWORD kSilenceMs = kLooksAfterData * kLookMs;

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
    // One pass of the manager; whether it did anything.
    bool Pass();

    std::atomic<uint8_t> m_bStop{1};
    std::atomic<ZRTeamManager*> m_pManager{nullptr};
    std::atomic<uint64_t> m_nPasses{0};
    std::shared_ptr<PlatformEvent> m_pWake = std::make_shared<PlatformEvent>(false, false);
};
