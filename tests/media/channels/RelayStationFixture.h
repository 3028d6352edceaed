/*
 * Drives a real relay-station session against a fake station on loopback and collects what the
 * session reports. Open creates the session, directs its notifications to m_window and hands it
 * the address; everything after that comes back asynchronously. The window's handler sorts the
 * messages into m_messages and m_levels while the test pumps, so WaitForMessage and PumpFor pump
 * instead of merely sleeping. The link timings are set through free functions and outlast a test,
 * so SetUp shortens them before a session exists and TearDown puts the defaults back.
 */
#pragma once
// What the relay-station tests share: an owner that records the link states it is handed
// (with the calling thread), a manager whose engine records every mixer write, a message
// target collecting the state and audio-level messages, and a session on a FakeRelayStation.

#include <gtest/gtest.h>
#include <pthread.h>

#include <mutex>
#include <utility>
#include <vector>

#include "support/RecordingAVManager.h"
#include "support/TapEngine.h"
#include "media/channels/api/CAVManager.h"
#include "media/channels/CZJTSession.h"
#include "peers/FakeRelayStation.h"
#include "platform/MessageOnlyWindow.h"
#include "platform/PathResolver.h"
#include "platform/TestTempDir.h"
#include "platform/Tick.h"
#include "media/channels/FakeOwner.h"

class StationOwner : public FakeOwner {
public:
    void PostRelayStationLinkState(DWORD station, BYTE state) override {
        std::lock_guard<std::mutex> lock(m_lock);
        states.push_back({station, state});
    }
    // Returns a copy made under the lock, so a test can walk it while further states are being
    // recorded.
    std::vector<std::pair<DWORD, BYTE>> GetStates() {
        std::lock_guard<std::mutex> lock(m_lock);
        return states;
    }

private:
    std::mutex m_lock;
    std::vector<std::pair<DWORD, BYTE>> states;
};


struct StateMessage {
    WPARAM kind;
    LPARAM value;
    bool operator==(const StateMessage&) const = default;
};

class RelayStationFixture : public ::testing::Test {
protected:
    static constexpr DWORD kStationId = 4711;

    void SetUp() override {
        SetDataRootOverride(m_dir.Path());
        m_manager.Init(&m_owner);
        ASSERT_TRUE(m_station.Start());
        m_station.ExpectLogin("wzqk452", kStationId, m_owner.GetTerminalId());
        tag_ZJT_TIMING timing;
        timing.dwAnswerMs = 400;
        timing.dwReadMs = 400;
        timing.dwKeepAliveMs = 300;
        SetZJTTiming(timing);
    }
    void TearDown() override {
        // The session goes first because it was created on the manager and may still be linked to
        // the station. After a test that closed it already, this call does nothing.
        CloseSession();
        m_station.Stop();
        m_manager.Uninit();
        SetZJTTiming(tag_ZJT_TIMING());
        SetDataRootOverride("");
    }

    static tag_VTDU_ADDRESS Address(const char* host, DWORD port) {
        tag_VTDU_ADDRESS a{};
        snprintf(a.Address[0], sizeof(a.Address[0]), "%s", host);
        a.Port = port;
        return a;
    }
    // True means only that Init took the record. A missing port or host still opens and is
    // reported later by message, as the address-error test shows.
    bool Open(tag_VTDU_ADDRESS address, DWORD mode = 1) {
        m_session = static_cast<CZJTSession*>(CreateZJTSession(&m_manager));
        m_session->SetNotifyWindow(m_window.GetSafeHwnd());
        if (!m_session->Init(mode, kStationId, 0, nullptr, 0, &address, sizeof(address),
                             nullptr)) {
            m_session->Close();
            m_session = nullptr;
            return false;
        }
        return true;
    }
    bool OpenOnStation() { return Open(Address("127.0.0.1", m_station.GetPort())); }
    // Close, timed.
    DWORD CloseSession() {
        if (!m_session) return 0;
        const DWORD start = GetTickCount();
        m_session->Close();
        m_session = nullptr;
        return GetTickCount() - start;
    }
    // Pumps state messages until `want` arrived or ms passed.
    bool WaitForMessage(StateMessage want, DWORD ms) {
        // The whole history is searched before any pumping, so an earlier match counts at once.
        // With ms 0 the window is usually still pumped once, since the elapsed time must exceed ms
        // before the wait gives up.
        const DWORD start = GetTickCount();
        for (;;) {
            for (const StateMessage& m : m_messages) {
                if (m == want) return true;
            }
            if (GetTickCount() - start > ms) return false;
            m_window.WaitAndPump(20);
        }
    }
    void PumpFor(DWORD ms) {
        const DWORD start = GetTickCount();
        while (GetTickCount() - start < ms) m_window.WaitAndPump(10);
    }
    void UseReadLimit(DWORD ms) {
        tag_ZJT_TIMING timing = GetZJTTiming();
        timing.dwReadMs = ms;
        SetZJTTiming(timing);
    }
    // Does not pump the window, so it suits conditions that other threads change, such as the
    // mixer write count, and not m_messages or m_levels.
    template <typename Pred>
    static bool WaitUntil(Pred pred, DWORD ms) {
        const DWORD start = GetTickCount();
        while (!pred()) {
            if (GetTickCount() - start > ms) return false;
            SleepMs(10);
        }
        return true;
    }
    bool WaitLoggedIn() { return WaitForMessage({0, 2}, 5000); }

    TestTempDir m_dir;
    StationOwner m_owner;
    TapEngine m_engine;
    RecordingAVManager m_manager{&m_engine};
    FakeRelayStation m_station;
    // The audio level the session's player posts to its window after each frame it decoded
    // (at most every 50 ms); the mixer path posts the same message.
    static constexpr UINT kAudioLevelMessage = 9912;
    std::vector<StateMessage> m_messages;
    int m_levels = 0;
    // Declared after the containers its handler writes to, so it is destroyed before them.
    MessageOnlyWindow m_window{[this](UINT msg, WPARAM w, LPARAM l) -> LRESULT {
        if (msg == kRelayStationStateMessage) m_messages.push_back({w, l});
        if (msg == kAudioLevelMessage) ++m_levels;
        return 0;
    }};
    CZJTSession* m_session = nullptr;
};
