/*
 * Drives RelayHandshakeQueue over loopback TCP with stub handlers. A test connects a
 * RelayPeerClient, pushes the accepted descriptor with its accept tick, and where a handshake is
 * wanted the peer sends one word. A worker then calls the handler, and the handler's return value
 * is what the peer reads as its answer. The cases cover the cap on concurrent handlers, Stop
 * during a blocked read, a push into a queue that is not running, and a read limit that starts at
 * the accept.
 */
#include "media/relay/RelayHandshakeQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "media/relay/RelayTestUtil.h"
#include "peers/RelayPeerClient.h"
#include "peers/RelayWire.h"
#include "platform/Tick.h"

namespace {

// Holds every handshake until released, then answers 6.
class GateHandler : public IRelayHandshakeHandler {
public:
    // The wait gives up m_mutex, so further workers can enter and Inside can read the count while
    // others are held. m_nInside drops only once the gate is open, so until then it is the number
    // of handlers running at once.
    int OnRelayConnection(ZRTcpSocket*, uint32_t, uint16_t, const tag_RELAY_HANDSHAKE&) override {
        std::unique_lock<std::mutex> lock(m_mutex);
        ++m_nInside;
        m_cond.notify_all();
        m_cond.wait(lock, [&] { return m_bOpen; });
        --m_nInside;
        return 6;
    }
    void Open() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_bOpen = true;
        m_cond.notify_all();
    }
    // Returns false if ms pass with fewer than n handlers inside. More than n also satisfies it,
    // so an upper bound needs a separate check with Inside.
    bool WaitInside(int n, int ms) {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_cond.wait_for(lock, std::chrono::milliseconds(ms), [&] { return m_nInside >= n; });
    }
    int Inside() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_nInside;
    }

private:
    std::mutex m_mutex;
    // Shared by the held handlers and by WaitInside, which wait for different conditions; hence
    // notify_all, as a single notify could wake the wrong one.
    std::condition_variable m_cond;
    int m_nInside = 0;
    bool m_bOpen = false;
};

TEST(RelayHandshakeWorkers, AtMostThirtyTwoAtOnceAndTheRestWaitTheirTurn) {
    GateHandler handler;
    RelayHandshakeQueue queue(&handler, tag_RELAY_TIMING());
    ASSERT_TRUE(queue.Start());
    nettest::Listener listener("127.0.0.1", 64);
    std::vector<std::unique_ptr<RelayPeerClient>> peers;
    for (int i = 0; i < 40; ++i) {
        peers.push_back(std::make_unique<RelayPeerClient>());
        ASSERT_TRUE(peers.back()->Connect(listener.port));
        const int fd = listener.Accept();
        ASSERT_GE(fd, 0);
        ASSERT_TRUE(queue.Push(fd, 0x7F000001, 1000, GetTickCount()));
        ASSERT_TRUE(peers.back()->Send(relaywire::Word(1)));
    }
    ASSERT_TRUE(handler.WaitInside(32, 5000));
    // WaitInside would also accept 33, so a handler past the cap gets 100 ms to show up before the
    // exact count is checked.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(handler.Inside(), 32);
    EXPECT_EQ(queue.GetWorkerCount(), RelayHandshakeQueue::kMaxWorkers);
    handler.Open();
    // Of the 40 peers, 8 were still waiting when the gate opened; they must be answered too, by
    // workers that have become free.
    for (auto& p : peers) {
        EXPECT_EQ(p->ReadAnswer(5000), 6);
    }
    queue.Stop();
}

TEST(RelayHandshakeWorkers, StopWakesAHandlerBlockedOnItsSocket) {
    // A handler that reads its socket (as a stream sender's start may) is woken by Stop.
    class ReadingHandler : public IRelayHandshakeHandler {
    public:
        int OnRelayConnection(ZRTcpSocket* s, uint32_t, uint16_t, const tag_RELAY_HANDSHAKE&) override {
            entered.store(true);
            uint8_t b;
            // The peer sends nothing after its handshake word, so this read can end only when the
            // socket is shut down or closed.
            s->RecvAll(&b, 1);
            return 6;
        }
        std::atomic<bool> entered{false};
    } handler;
    RelayHandshakeQueue queue(&handler, tag_RELAY_TIMING());
    ASSERT_TRUE(queue.Start());
    nettest::Listener listener("127.0.0.1", 4);
    RelayPeerClient peer;
    ASSERT_TRUE(peer.Connect(listener.port));
    ASSERT_TRUE(queue.Push(listener.Accept(), 1, 1, GetTickCount()));
    ASSERT_TRUE(peer.Send(relaywire::Word(1)));
    // Waits up to 500 x 5 ms = 2.5 s, so that Stop is called with the handler already entered.
    for (int i = 0; i < 500 && !handler.entered.load(); ++i) SleepMs(5);
    ASSERT_TRUE(handler.entered.load());
    const DWORD start = GetTickCount();
    queue.Stop();
    EXPECT_LT(GetTickCount() - start, 1000u);
    EXPECT_TRUE(peer.WaitClosed(1000));
}

TEST(RelayHandshakeWorkers, PushAfterStopClosesTheSocket) {
    GateHandler handler;
    RelayHandshakeQueue queue(&handler, tag_RELAY_TIMING());
    nettest::Listener listener("127.0.0.1", 4);
    RelayPeerClient peer;
    ASSERT_TRUE(peer.Connect(listener.port));
    // The queue has not been started here. Push must return false and also close the descriptor it
    // was given, which the peer sees as kClosed.
    EXPECT_FALSE(queue.Push(listener.Accept(), 1, 1, GetTickCount()));
    EXPECT_EQ(peer.ReadAnswer(2000), RelayPeerClient::kClosed);
}

TEST(RelayHandshakeWorkers, LimitCountsFromTheAccept) {
    tag_RELAY_TIMING t;
    t.dwHandshakeReadMs = 300;
    GateHandler handler;
    // With the gate open, a limit counted from the push would leave 300 ms for the word and the
    // peer would read 6. Counted from the accept tick, 1000 ms back, it has run out.
    handler.Open();
    RelayHandshakeQueue queue(&handler, t);
    ASSERT_TRUE(queue.Start());
    nettest::Listener listener("127.0.0.1", 4);
    RelayPeerClient peer;
    ASSERT_TRUE(peer.Connect(listener.port));
    // Accepted 1 s ago: its first word is already overdue when it reaches the queue.
    ASSERT_TRUE(queue.Push(listener.Accept(), 1, 1, GetTickCount() - 1000));
    ASSERT_TRUE(peer.Send(relaywire::Word(1)));
    EXPECT_EQ(peer.ReadAnswer(2000), RelayPeerClient::kClosed);
    queue.Stop();
}

}  // namespace
