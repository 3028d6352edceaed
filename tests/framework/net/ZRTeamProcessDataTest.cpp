// The processing thread at work and at rest: it passes once per arrival while data keeps
// coming, lets a drained receive buffer go once the link falls silent, then sleeps until
// data arrives or a link ends.

#include "framework/net/ZRTeamProcessData.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "NetTestUtil.h"
#include "TeamTestUtil.h"

using namespace nettest;

namespace {

// Drives its sessions from the processing pass, as a deriving manager does: true when the
// pass delivered anything.
class DrivingManager : public ZRTeamManager {
public:
    ~DrivingManager() override { Disconnect(); }
    bool ProcessData() override {
        std::lock_guard<std::mutex> lock(m_mutex);
        const uint64_t before = delivered.load();
        for (size_t i = 0; i < m_sessions.size(); ++i) {
            m_sessions[i]->ProcessReceiveData();
            if (m_sessions[i]->IsClosed() && !m_seenClosed[i]) {
                m_seenClosed[i] = true;
                ended.fetch_add(1);
            }
        }
        return delivered.load() != before;
    }
    void Add(RecordingSession* s) {
        s->onReceive = [this](RecordingSession*, const Received&) { delivered.fetch_add(1); };
        std::lock_guard<std::mutex> lock(m_mutex);
        m_sessions.push_back(s);
        m_seenClosed.push_back(false);
    }
    void Clear() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_sessions.clear();
        m_seenClosed.clear();
    }
    std::atomic<uint64_t> delivered{0};
    // Sessions a pass found closed.
    std::atomic<int> ended{0};

private:
    std::mutex m_mutex;
    std::vector<ZRTeamSession*> m_sessions;
    std::vector<bool> m_seenClosed;
};

bool WaitFor(const std::function<bool()>& done, uint64_t ms) {
    const uint64_t deadline = NowMs() + ms;
    while (!done()) {
        if (NowMs() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// Waits up to ms until the manager's processing passes have held still for holdMs; the
// count they held at.
bool WaitForRest(const ZRTeamManager& manager, uint64_t holdMs, uint64_t ms, uint64_t* passes) {
    uint64_t held = manager.GetProcessPasses();
    uint64_t since = NowMs();
    const bool rest = WaitFor(
        [&] {
            const uint64_t now = manager.GetProcessPasses();
            if (now != held) {
                held = now;
                since = NowMs();
            }
            return NowMs() - since >= holdMs;
        },
        ms);
    *passes = held;
    return rest;
}

struct Links {
    DrivingManager manager;
    std::vector<std::unique_ptr<SocketPair>> pairs;
    std::vector<std::unique_ptr<RecordingSession>> sessions;
    explicit Links(int n) {
        manager.Connect(0, 0, 0, 1, true);
        for (int i = 0; i < n; ++i) {
            pairs.push_back(std::make_unique<SocketPair>());
            sessions.push_back(std::make_unique<RecordingSession>(&manager));
            sessions.back()->Connect(pairs.back()->Take(), false, true);
            manager.Add(sessions.back().get());
        }
    }
    ~Links() {
        manager.Clear();
        manager.Disconnect();
    }
    bool Send(int link, uint32_t cmd) {
        const std::vector<uint8_t> f = Frame(cmd, 0, Pattern(40, static_cast<uint8_t>(cmd)));
        return WriteAll(pairs[static_cast<size_t>(link)]->fd[1], f.data(), f.size());
    }
    bool AllFreed() {
        for (auto& s : sessions) {
            if (s->ReceiveChannel()->GetCapacity() != 0) return false;
        }
        return true;
    }
};

}  // namespace

TEST(ZRTeamProcessData, WhileDataKeepsComingItPassesOnlyForTheArrivals) {
    // Messages spread over several links, closer together than the silence that starts the
    // looks: a pass for each arrival and one that finds it done. Looking every 10 ms in
    // between, as the thread did, gives four passes per message at this spacing.
    constexpr int kMessages = 30;
    constexpr int kGapMs = 30;
    Links links(4);
    const uint64_t before = links.manager.GetProcessPasses();
    for (int i = 0; i < kMessages; ++i) {
        ASSERT_TRUE(links.Send(i % 4, 100 + static_cast<uint32_t>(i)));
        std::this_thread::sleep_for(std::chrono::milliseconds(kGapMs));
    }
    ASSERT_TRUE(WaitFor([&] { return links.manager.delivered.load() == kMessages; }, 5000));
    EXPECT_LE(links.manager.GetProcessPasses() - before, 3u * kMessages);
}

TEST(ZRTeamProcessData, SilenceFreesTheDrainedBuffersAndThenTheThreadSleeps) {
    // A message on each link, then nothing: every buffer is let go after the silence, and
    // from then on the thread does not pass at all. Stop ends it in every state.
    struct Case {
        const char* name;
        int links;
        int messagesEach;
    };
    const Case cases[] = {{"one message on one link", 1, 1},
                          {"a burst on several links", 5, 20}};
    for (const Case& c : cases) {
        Links links(c.links);
        for (int m = 0; m < c.messagesEach; ++m) {
            for (int l = 0; l < c.links; ++l) ASSERT_TRUE(links.Send(l, 7)) << c.name;
        }
        const uint64_t total = static_cast<uint64_t>(c.links) * c.messagesEach;
        ASSERT_TRUE(WaitFor([&] { return links.manager.delivered.load() == total; }, 5000))
            << c.name;
        EXPECT_TRUE(WaitFor([&] { return links.AllFreed(); }, 3000)) << c.name;
        // The buffers go in one of the passes run back to back after the silence; the rest
        // of them may still follow on a slow machine. Once the count has held for 100 ms
        // the thread sleeps: it must then stay still.
        uint64_t rested = 0;
        EXPECT_TRUE(WaitForRest(links.manager, 100, 3000, &rested)) << c.name;
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        EXPECT_EQ(links.manager.GetProcessPasses(), rested) << c.name;

        // Data after the rest is delivered at once; a peer that leaves is seen by a pass,
        // whether the thread sleeps or not; Stop during the silence that follows returns
        // promptly.
        ASSERT_TRUE(links.Send(0, 8)) << c.name;
        ASSERT_TRUE(WaitFor([&] { return links.manager.delivered.load() == total + 1; }, 5000))
            << c.name;
        EXPECT_TRUE(WaitFor([&] { return links.AllFreed(); }, 3000)) << c.name;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        close(links.pairs.back()->fd[1]);
        links.pairs.back()->fd[1] = -1;
        EXPECT_TRUE(WaitFor([&] { return links.manager.ended.load() == 1; }, 3000)) << c.name;
        const uint64_t start = NowMs();
        links.manager.Disconnect();
        EXPECT_LT(NowMs() - start, 2000u) << c.name;
    }
}

TEST(ZRTeamProcessData, DataThatCameBeforeTheSessionJoinedIsDeliveredOnTheOwnersWake) {
    // The owner connects a session, its peer's message is read and wakes a pass, and only
    // then does the session join the list the passes go over (an accept thread's hand-over
    // races the data this way). The thread sleeps once its passes find nothing; the owner's
    // WakeProcessing after the join has the message delivered without further data.
    DrivingManager manager;
    ASSERT_TRUE(manager.Connect(0, 0, 0, 1, true));
    SocketPair pair;
    RecordingSession session(&manager);
    ASSERT_TRUE(session.Connect(pair.Take(), false, true));
    const std::vector<uint8_t> f = Frame(9, 1, Pattern(40, 9));
    ASSERT_TRUE(WriteAll(pair.fd[1], f.data(), f.size()));
    // Read into the channel, its pass run (nothing to deliver yet), the thread asleep.
    ASSERT_TRUE(WaitFor([&] { return session.ReceiveChannel()->GetCapacity() != 0; }, 3000));
    uint64_t rested = 0;
    ASSERT_TRUE(WaitForRest(manager, 300, 5000, &rested));
    manager.Add(&session);
    manager.WakeProcessing();
    EXPECT_TRUE(WaitFor([&] { return manager.delivered.load() == 1; }, 3000));
    manager.Clear();
    manager.Disconnect();
}
