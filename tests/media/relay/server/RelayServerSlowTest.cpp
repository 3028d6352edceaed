// Real-time limits of the relay-server mode's sources: the 3 s pause before a pulling source
// asks its upstream again, and the keep-alive every 5 s to a source's origin.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "media/relay/server/RelayServerFixture.h"
#include "platform/ByteOrder.h"

using namespace relayservertest;

namespace {

using Bytes = std::vector<uint8_t>;

class RelayServerSlow : public LocalRelayTest {
protected:
    void SetUp() override { StartRelay(tag_RELAY_TIMING()); }

    // A pulling source for stream id, with one subscriber, fed by the test on 127.0.0.2.
    void Pull(uint32_t id, RelayPeerClient* sub, RelayPeerClient* upstream) {
        upstreamRelay = std::make_unique<PullUpstream>();
        ASSERT_TRUE(upstreamRelay->Start("127.0.0.2"));
        relaywire::Request r = RequestFor(id, 9);
        r.address[0] = "127.0.0.2";
        r.port = upstreamRelay->GetPort();
        ASSERT_EQ(Subscribe(*sub, port, r), 0);
        Bytes handshake;
        ASSERT_TRUE(upstreamRelay->AcceptPull(upstream, &handshake, 5000));
    }

    std::unique_ptr<PullUpstream> upstreamRelay;
};

const tag_RELAY_TIMING kDefaults;

TEST_F(RelayServerSlow, OversizedLengthFromAnUpstreamIsFollowedByANewPullAfterThreeSeconds) {
    RelayPeerClient sub;
    RelayPeerClient first;
    ASSERT_NO_FATAL_FAILURE(Pull(61, &sub, &first));
    ASSERT_TRUE(first.Send(relaywire::HeaderBytes(101, 6, 1, 0, 0x100001)));
    const auto sent = Clock::now();
    EXPECT_TRUE(first.WaitClosed(5000));
    RelayPeerClient second;
    Bytes handshake;
    ASSERT_TRUE(upstreamRelay->AcceptPull(&second, &handshake, 15000));
    const int64_t took = MsSince(sent);
    EXPECT_GE(took, static_cast<int64_t>(kDefaults.dwSourceRetryMs) - 50);
    EXPECT_LT(took, static_cast<int64_t>(kDefaults.dwSourceRetryMs) + 5000);
}

// Two keep-alives in a row to each kind of origin: 114 to an upstream, 14 to a publisher.
// Their tick payloads (the relay's clock) and their arrivals are about 5 s apart.
TEST_F(RelayServerSlow, KeepAliveRepeatsEveryFiveSeconds) {
    const struct {
        const char* name;
        bool pulled;
        uint16_t code;
    } cases[] = {{"upstream", true, 114}, {"publisher", false, 14}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each origin is linked only now, so that no keep-alive waits unread.
        RelayPeerClient sub;
        RelayPeerClient origin;
        if (c.pulled) {
            ASSERT_NO_FATAL_FAILURE(Pull(62, &sub, &origin));
        } else {
            ASSERT_TRUE(Publish(origin, port, 63));
        }
        Bytes tick1;
        Bytes tick2;
        ASSERT_TRUE(WaitForCommand(origin, c.code, &tick1, 12000));
        const auto first = Clock::now();
        ASSERT_TRUE(WaitForCommand(origin, c.code, &tick2, 12000));
        const int64_t gap = MsSince(first);
        ASSERT_EQ(tick1.size(), 4u);
        ASSERT_EQ(tick2.size(), 4u);
        const uint32_t ticks = GetU32LE(tick2.data()) - GetU32LE(tick1.data());
        EXPECT_GE(ticks, kDefaults.dwSourceKeepAliveMs);
        EXPECT_LT(ticks, kDefaults.dwSourceKeepAliveMs + 2000);
        EXPECT_GE(gap, static_cast<int64_t>(kDefaults.dwSourceKeepAliveMs) - 1000);
        EXPECT_LT(gap, static_cast<int64_t>(kDefaults.dwSourceKeepAliveMs) + 5000);
    }
}

}  // namespace
