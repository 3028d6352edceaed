// A receive channel whose stream outruns its consumer: the buffer becomes a ring that the
// select thread reads into while earlier bytes are parsed, wraps, grows for messages larger
// than itself, and hands every message on whole and in order.

#include "framework/net/ZRTeamReceiveChannel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <thread>
#include <vector>

#include "NetTestUtil.h"
#include "TeamTestUtil.h"

using namespace nettest;

typedef std::vector<uint8_t> Bytes;

namespace {

struct Sizes {
    const char* name;
    std::vector<uint32_t> sizes;  // payload sizes, in order; repeated to fill the stream
    size_t messages;
    int lagEveryPasses;  // the consumer sleeps 2 ms every this many passes
};

// Payload bytes that differ by message and position, so that a byte from the wrong place
// or a message cut at the ring's end shows.
Bytes Payload(uint32_t index, uint32_t len) {
    Bytes p(len);
    for (uint32_t i = 0; i < len; ++i) p[i] = static_cast<uint8_t>(index * 31 + i * 7 + (i >> 9));
    return p;
}

}  // namespace

TEST(ZRTeamReceiveChannel, AStreamThatOutrunsItsConsumerArrivesWholeThroughTheRing) {
    std::mt19937 rng(55);
    std::vector<uint32_t> mixed;
    for (int i = 0; i < 64; ++i) mixed.push_back(rng() % 70000);
    const Sizes cases[] = {
        {"64 KiB messages", {65536}, 200, 3},
        {"16 KiB messages", {16384}, 600, 5},
        {"mixed sizes with empty ones", mixed, 400, 2},
        {"messages larger than the ring", {5, 2500000, 70000, 0, 1300000, 17}, 12, 1},
    };
    for (const Sizes& c : cases) {
        PlainManager m;
        ASSERT_TRUE(m.Connect(0, 0, 0, 1, false)) << c.name;
        SocketPair p;
        RecordingSession s(&m);
        ASSERT_TRUE(s.Connect(p.Take(), false, true)) << c.name;
        ZRTeamReceiveChannel* ch = s.ReceiveChannel();
        std::vector<Received> expect;
        Bytes stream;
        for (uint32_t i = 0; i < c.messages; ++i) {
            const uint32_t len = c.sizes[i % c.sizes.size()];
            const Bytes payload = Payload(i, len);
            const Bytes f = Frame(1000 + i, i, payload);
            stream.insert(stream.end(), f.begin(), f.end());
            expect.push_back({1000 + i, i, payload, len == 0});
        }
        std::thread writer([&] { WriteAll(p.fd[1], stream.data(), stream.size()); });
        bool sawRing = false;
        uint32_t largest = 0;
        const uint64_t deadline = NowMs() + 20000;
        for (int pass = 1; s.received.size() < expect.size() && NowMs() < deadline; ++pass) {
            s.ProcessReceiveData();
            sawRing = sawRing || ch->IsRing();
            largest = std::max(largest, ch->GetCapacity());
            if (pass % c.lagEveryPasses == 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        }
        writer.join();
        ASSERT_EQ(s.received.size(), expect.size()) << c.name;
        for (size_t i = 0; i < expect.size(); ++i) {
            ASSERT_EQ(s.received[i], expect[i]) << c.name << ": message " << i;
        }
        EXPECT_FALSE(s.IsClosed()) << c.name;
        EXPECT_TRUE(sawRing) << c.name;
        // The buffer grew to the largest message, header included.
        const uint32_t biggest = *std::max_element(c.sizes.begin(), c.sizes.end());
        EXPECT_GE(largest, biggest + 16u) << c.name;
        // Once the stream pauses, the ring is let go like any buffer.
        for (uint32_t i = 0; i < ZRTeamReceiveChannel::kIdleTakes; ++i) s.ProcessReceiveData();
        EXPECT_EQ(ch->GetCapacity(), 0u) << c.name;
        EXPECT_FALSE(ch->IsRing()) << c.name;
        m.Disconnect();
    }
}
