#pragma once
// The processing thread of a session manager: calls its ProcessData pass again and again,
// waiting 10 ms after a pass that did nothing.

#include <atomic>

#include "framework/runtime/ZRThread.h"

class ZRTeamManager;

class ZRTeamProcessData : public ZRThread {
public:
    ZRTeamProcessData() = default;
    ~ZRTeamProcessData() override;

    // Owner thread. manager: borrowed, outlives the thread.
    bool Start(ZRTeamManager* manager);
    // Owner thread.
    void Stop();

protected:
    void Run() override;

private:
    std::atomic<uint8_t> m_bStop{1};
    std::atomic<ZRTeamManager*> m_pManager{nullptr};
};
