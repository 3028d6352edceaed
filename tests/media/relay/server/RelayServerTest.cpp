// The relay manager in relay-server mode, in process, against raw peers and a fake upstream
// relay: publish and subscribe, the answers, a publish of a flowing id from another host, the
// cascade, the mode keeper and the commands, an oversized packet, and the handshakes when
// every login thread is busy.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "media/relay/RelayTestUtil.h"
#include "media/relay/TakeoverCases.h"
#include "media/relay/VideoMCUManager.h"
#include "media/relay/server/RelayServerFixture.h"
#include "media/relay/server/RelayServerMode.h"
#include "media/relay/server/RelayServerTestUtil.h"
#include "media/relay/server/VideoMCUSource.h"
#include "media/relay/server/VideoSourceManager.h"
#include "peers/FakeWatchdogListener.h"
#include "peers/RelayPeerClient.h"
#include "peers/RelayWire.h"

using namespace relayservertest;

namespace {

using Bytes = std::vector<uint8_t>;

tag_RELAY_TIMING ShortLimits() {
    tag_RELAY_TIMING t;
    t.dwHandshakeReadMs = 400;
    t.dwRefusalLingerMs = 400;
    t.dwSourceKeepAliveMs = 300;
    t.dwSourceModeRefreshMs = 300;
    t.dwSourceRetryMs = 200;
    t.dwRetryMs = 200;
    return t;
}

class RelayServer : public LocalRelayTest {
protected:
    void SetUp() override { StartRelay(ShortLimits()); }
};

// Subscribers that each got exactly the sequence numbers from..from+n-1.
void ExpectEveryPacket(std::vector<std::unique_ptr<RelayPeerClient>>& subs, uint16_t from,
                       uint16_t n) {
    for (size_t i = 0; i < subs.size(); ++i) {
        const auto got = ReadMedia(*subs[i], n, 10000);
        ASSERT_EQ(got.size(), n) << "subscriber " << i;
        for (uint16_t k = 0; k < n; ++k) {
            EXPECT_EQ(got[k].seq, from + k) << "subscriber " << i;
        }
    }
}

}  // namespace

TEST_F(RelayServer, PublisherReachesEverySubscriberAndASecondPublishReplacesIt) {
    RelayPeerClient first;
    ASSERT_TRUE(Publish(first, port, 77));
    std::vector<std::unique_ptr<RelayPeerClient>> subs;
    for (int i = 0; i < 3; ++i) {
        subs.push_back(std::make_unique<RelayPeerClient>());
        ASSERT_EQ(Subscribe(*subs.back(), port, RequestFor(77, 100 + i)), 0);
    }
    ASSERT_TRUE(WaitForCommand(first, 15, nullptr, 5000));
    for (uint16_t seq = 0; seq < 20; ++seq) {
        ASSERT_TRUE(first.Send(VideoPacket(seq)));
    }
    ExpectEveryPacket(subs, 0, 20);

    // The second publisher of the id takes the stream: the first link and its subscribers
    // go, new subscribers get the second one's packets.
    RelayPeerClient second;
    ASSERT_TRUE(Publish(second, port, 77));
    EXPECT_TRUE(first.WaitClosed(5000));
    EXPECT_TRUE(subs[0]->WaitClosed(5000));
    subs.clear();
    for (int i = 0; i < 3; ++i) {
        subs.push_back(std::make_unique<RelayPeerClient>());
        ASSERT_EQ(Subscribe(*subs.back(), port, RequestFor(77, 200 + i)), 0);
    }
    ASSERT_TRUE(WaitForCommand(second, 15, nullptr, 5000));
    for (uint16_t seq = 100; seq < 110; ++seq) {
        ASSERT_TRUE(second.Send(VideoPacket(seq)));
    }
    ExpectEveryPacket(subs, 100, 10);
    EXPECT_EQ(Sources()->GetCount(), 1u);
}

// Publishes of a flowing stream id from loopback hosts other than the publisher's.
class RelayServerTakeover : public LocalRelayTest {
protected:
    static constexpr int kSilenceMs = takeovertest::kSilenceMs;
    void SetUp() override {
        tag_RELAY_TIMING t = ShortLimits();
        t.dwTakeoverSilenceMs = kSilenceMs;
        StartRelay(t);
    }
};

TEST_F(RelayServerTakeover, SecondPublisherTakesTheIdOnlyFromTheSameHostOrASilentOne) {
    for (size_t i = 0; i < std::size(takeovertest::kCases); ++i) {
        const takeovertest::Case& row = takeovertest::kCases[i];
        SCOPED_TRACE(row.Name());
        const uint32_t id = 50 + static_cast<uint32_t>(i);
        RelayPeerClient first;
        ASSERT_TRUE(Publish(first, port, id));
        RelayPeerClient sub;
        ASSERT_EQ(Subscribe(sub, port, RequestFor(id, 900 + static_cast<uint32_t>(i))), 0);
        ASSERT_TRUE(WaitForCommand(first, 15, nullptr, 5000));
        ASSERT_TRUE(first.Send(VideoPacket(0)));
        ASSERT_EQ(ReadMedia(sub, 1, 5000).size(), 1u);
        manager->SetTakeoverCheck(row.check);
        if (row.silent) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2 * kSilenceMs + 100));
        } else {
            ASSERT_TRUE(first.Send(VideoPacket(1)));
        }

        RelayPeerClient second;
        const int answer = PublishAnswer(second, port, id, row.host);
        manager->SetTakeoverCheck(true);
        if (row.replaced) {
            EXPECT_EQ(answer, 0);
            EXPECT_TRUE(first.WaitClosed(5000));
            EXPECT_TRUE(sub.WaitClosed(5000));
        } else {
            EXPECT_EQ(answer, RELAY_ANSWER_ID_IN_USE);
            // The stream the intruder aimed at keeps flowing to its subscriber.
            ASSERT_TRUE(first.Send(VideoPacket(10)));
            const auto got = ReadMedia(sub, 2, 5000);
            ASSERT_EQ(got.size(), 2u);
            EXPECT_EQ(got[1].seq, 10);
            EXPECT_FALSE(first.WaitClosed(0));
        }
        EXPECT_TRUE(Sources()->Contains(id));
    }
}

TEST_F(RelayServer, SubscribeWithoutSourceOrWithAnOwnUpstreamIsRefused) {
    struct Case {
        const char* name;
        const char* address;
        uint16_t upstreamPort;
    };
    const Case cases[] = {
        {"no upstream", "", 0},
        {"upstream port without an address", "", 9906},
        {"this host by its loopback address", "127.0.0.1", 9906},
        {"this host by name", "localhost", 9906},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        relaywire::Request r = RequestFor(4242, 9);
        r.address[0] = c.address;
        r.port = c.upstreamPort;
        RelayPeerClient peer;
        EXPECT_EQ(Subscribe(peer, port, r), 6);
        EXPECT_EQ(Sources()->GetCount(), 0u);
    }
}

TEST_F(RelayServer, CascadePullsFromTheUpstreamOnDemandAndLetsGoWithTheLastSubscriber) {
    // The upstream relay is the test itself, on an address that is not one of this host's.
    PullUpstream upstreamRelay;
    ASSERT_TRUE(upstreamRelay.Start("127.0.0.2"));
    relaywire::Request r = RequestFor(55, 9);
    r.address[0] = "127.0.0.2";
    r.port = upstreamRelay.GetPort();
    RelayPeerClient sub;
    ASSERT_EQ(Subscribe(sub, port, r), 0);

    RelayPeerClient upstream;
    Bytes handshake;
    ASSERT_TRUE(upstreamRelay.AcceptPull(&upstream, &handshake, 5000));
    // The upstream is asked for its own stream: only the stream and the receiver id.
    EXPECT_EQ(relaywire::Get32(handshake.data()), relaywire::kSubscribeWord);
    EXPECT_EQ(Bytes(handshake.begin() + 4, handshake.end()),
              relaywire::RequestBytes(RequestFor(55, 9)));
    for (uint16_t seq = 0; seq < 10; ++seq) {
        ASSERT_TRUE(upstream.Send(VideoPacket(seq)));
    }
    const auto got = ReadMedia(sub, 10, 10000);
    ASSERT_EQ(got.size(), 10u);
    EXPECT_EQ(got[9].seq, 9);

    // A key-frame request of the subscriber goes upstream in the opener's form, and so does
    // the mode request.
    ASSERT_TRUE(sub.Send(relaywire::Command(117, 1)));
    EXPECT_TRUE(WaitForCommand(upstream, 117, nullptr, 5000));
    Bytes mode;
    ASSERT_TRUE(WaitForCommand(upstream, 115, &mode, 5000));
    EXPECT_EQ(mode, Bytes{1});
    const Bytes data{3, 'z', 'o', 'o', 'm'};
    ASSERT_TRUE(sub.Send(relaywire::Command(119, 1, data)));
    Bytes forwarded;
    ASSERT_TRUE(WaitForCommand(upstream, 119, &forwarded, 5000));
    EXPECT_EQ(forwarded, data);
    Bytes tick;
    ASSERT_TRUE(WaitForCommand(upstream, 114, &tick, 5000));
    EXPECT_EQ(tick.size(), 4u);

    // The last subscriber leaves: the source and its upstream link go.
    sub.Close();
    EXPECT_TRUE(upstream.WaitClosed(25000));
    EXPECT_TRUE(WaitFor([&] { return Sources()->GetCount() == 0; }, 5000));
}

TEST_F(RelayServer, ModeKeeperAndCommandsReachThePublisher) {
    RelayPeerClient pub;
    ASSERT_TRUE(Publish(pub, port, 31));
    // Media with nobody watching: the relay says "send nothing".
    Bytes mode;
    bool paused = false;
    for (uint16_t seq = 0; seq < 100 && !paused; ++seq) {
        ASSERT_TRUE(pub.Send(VideoPacket(seq)));
        relaywire::Header h;
        Bytes payload;
        while (pub.ReadPacket(&h, &payload, 20)) {
            if (h.type == relaywire::kControlType && h.seq == 15) {
                EXPECT_EQ(payload, Bytes{0});
                paused = true;
            }
        }
    }
    ASSERT_TRUE(paused);

    RelayPeerClient sub;
    ASSERT_EQ(Subscribe(sub, port, RequestFor(31, 4)), 0);
    // Requests for mode 0 may still be on their way before the one for everything.
    do {
        ASSERT_TRUE(WaitForCommand(pub, 15, &mode, 5000));
    } while (mode == Bytes{0});
    EXPECT_EQ(mode, Bytes{1});

    ASSERT_TRUE(sub.Send(relaywire::Command(117, 1)));
    EXPECT_TRUE(WaitForCommand(pub, 17, nullptr, 5000));
    const Bytes data{7, 'p', 't', 'z'};
    ASSERT_TRUE(sub.Send(relaywire::Command(119, 1, data)));
    Bytes forwarded;
    ASSERT_TRUE(WaitForCommand(pub, 19, &forwarded, 5000));
    EXPECT_EQ(forwarded, data);
    Bytes tick;
    ASSERT_TRUE(WaitForCommand(pub, 14, &tick, 5000));
    EXPECT_EQ(tick.size(), 4u);
}

TEST_F(RelayServer, OversizedLengthFromAPublisherEndsItsSource) {
    RelayPeerClient pub;
    ASSERT_TRUE(Publish(pub, port, 12));
    RelayPeerClient sub;
    ASSERT_EQ(Subscribe(sub, port, RequestFor(12, 1)), 0);
    ASSERT_TRUE(WaitForCommand(pub, 15, nullptr, 5000));
    ASSERT_TRUE(pub.Send(VideoPacket(0)));
    ASSERT_EQ(ReadMedia(sub, 1, 5000).size(), 1u);
    ASSERT_TRUE(pub.Send(relaywire::HeaderBytes(101, 6, 1, 0, 0x100001)));
    EXPECT_TRUE(pub.WaitClosed(5000));
    EXPECT_TRUE(sub.WaitClosed(5000));
    EXPECT_TRUE(WaitFor([&] { return Sources()->GetCount() == 0; }, 5000));
}

// The same from the upstream of a pulling source: only that link goes. The source keeps
// its subscriber and asks the upstream again after its retry pause.
TEST_F(RelayServer, OversizedLengthFromAnUpstreamEndsThatLinkAndThePullIsRetried) {
    PullUpstream upstreamRelay;
    ASSERT_TRUE(upstreamRelay.Start("127.0.0.2"));
    relaywire::Request r = RequestFor(56, 9);
    r.address[0] = "127.0.0.2";
    r.port = upstreamRelay.GetPort();
    RelayPeerClient sub;
    ASSERT_EQ(Subscribe(sub, port, r), 0);
    RelayPeerClient first;
    Bytes handshake;
    ASSERT_TRUE(upstreamRelay.AcceptPull(&first, &handshake, 5000));
    ASSERT_TRUE(first.Send(VideoPacket(0)));
    ASSERT_EQ(ReadMedia(sub, 1, 5000).size(), 1u);

    ASSERT_TRUE(first.Send(relaywire::HeaderBytes(101, 6, 1, 0, 0x100001)));
    const auto sent = Clock::now();
    EXPECT_TRUE(first.WaitClosed(5000));
    RelayPeerClient second;
    Bytes again;
    ASSERT_TRUE(upstreamRelay.AcceptPull(&second, &again, 5000));
    EXPECT_GE(MsSince(sent), static_cast<int64_t>(ShortLimits().dwSourceRetryMs) - 20);
    EXPECT_EQ(again, handshake);
    // The new link feeds the same subscriber.
    for (uint16_t seq = 20; seq < 25; ++seq) {
        ASSERT_TRUE(second.Send(VideoPacket(seq)));
    }
    const auto got = ReadMedia(sub, 5, 10000);
    ASSERT_EQ(got.size(), 5u);
    EXPECT_EQ(got[0].seq, 20);
    EXPECT_EQ(Sources()->GetCount(), 1u);
}

// Stalled peers keep the default limits, so that they hold their login threads.
class RelayServerDefaultLimits : public RelayServer {
protected:
    void SetUp() override { StartRelay(tag_RELAY_TIMING()); }
};

TEST_F(RelayServerDefaultLimits, BusyLoginThreadsDoNotHoldBackTheNextAnswer) {
    std::vector<std::unique_ptr<RelayPeerClient>> stalled;
    for (int i = 0; i < RelayServerMode::kLoginThreads + 5; ++i) {
        stalled.push_back(std::make_unique<RelayPeerClient>());
        ASSERT_TRUE(stalled.back()->Connect(port));
        ASSERT_TRUE(stalled.back()->SendThenStall(relaywire::PublishHandshake(1), 2));
    }
    ASSERT_TRUE(WaitFor([&] { return manager->GetServerMode()->GetIdleLoginThreads() == 0; },
                        5000));
    RelayPeerClient peer;
    ASSERT_TRUE(peer.Connect(port));
    const auto start = Clock::now();
    ASSERT_TRUE(peer.Send(relaywire::SubscribeHandshake(RequestFor(1, 2))));
    // A handshake run on the accept thread would hold it for the 15 s read limit.
    EXPECT_EQ(peer.ReadAnswer(10000), 6);
    EXPECT_LT(MsSince(start), 5000);
}

class RelayServerIdleThreads : public RelayServer {
protected:
    void SetUp() override {
        tag_RELAY_TIMING t = ShortLimits();
        t.dwIdleThreadMs = 300;
        StartRelay(t);
    }
};

TEST_F(RelayServerIdleThreads, LoginThreadsRunOnlyWhileTheyHaveConnections) {
    RelayServerMode* mode = manager->GetServerMode();
    EXPECT_EQ(mode->GetRunningLoginThreads(), 0u) << "no connection yet";
    EXPECT_EQ(mode->GetIdleLoginThreads(), static_cast<size_t>(RelayServerMode::kLoginThreads));
    // The listener runs before the processing thread and the pool start: counted once the
    // whole relay is up.
    ASSERT_TRUE(WaitFor([&] { return mode->IsRelayStarted(); }, 5000));
    const int before = relaytest::ThreadBaseline();
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        std::vector<std::unique_ptr<RelayPeerClient>> peers;
        for (int i = 0; i < 3; ++i) {
            peers.push_back(std::make_unique<RelayPeerClient>());
            ASSERT_TRUE(peers.back()->Connect(port));
            ASSERT_TRUE(peers.back()->Send(relaywire::SubscribeHandshake(RequestFor(1, 2 + i))));
        }
        for (auto& p : peers) EXPECT_EQ(p->ReadAnswer(5000), 6);
        EXPECT_GE(mode->GetRunningLoginThreads(), 1u);
        peers.clear();
        // Idle past the limit: the threads end, and the next connections start them again.
        EXPECT_TRUE(WaitFor([&] { return mode->GetRunningLoginThreads() == 0; }, 5000));
        EXPECT_TRUE(WaitFor([&] { return relaytest::CountThreads() <= before; }, 15000))
            << relaytest::CountThreads() << " threads, " << before << " before";
    }
}

TEST_F(RelayServer, ControlConnectionIsKeptAndAnswersNothing) {
    RelayPeerClient peer;
    ASSERT_TRUE(peer.Connect(port));
    ASSERT_TRUE(peer.Send(relaywire::Word(relaywire::kControlWord)));
    EXPECT_TRUE(WaitFor([&] { return manager->GetServerMode()->GetControlSessionCount() == 1; },
                        5000));
    EXPECT_FALSE(peer.AnyByteWithin(300));
    peer.Close();
    EXPECT_TRUE(WaitFor([&] { return manager->GetServerMode()->GetControlSessionCount() == 0; },
                        5000));
}

TEST_F(RelayServer, WatchdogSaysAliveAtStart) {
    ASSERT_TRUE(watchdog.WaitForCount(1, 5000));
    EXPECT_EQ(watchdog.GetDatagrams()[0].bytes, (Bytes{0xBB, 0x01, 0x06}));
}
