/*
 * Feeds packets built by the relaywire helpers to a RecordingUDPSession and compares what it
 * delivers, across stream reassembly, queued receiving, the silence limit and command sending. For
 * reassembly, a Cutter splits the joined packets into chunks that go straight to Parse, while the
 * receive-path tests queue chunks with PushChunk and take them out through ProcessReceiveData. The
 * silence tests run on TestClock, so they move g_clock by hand instead of sleeping. The send tests
 * use a started manager and read raw bytes at the other end of a TCP pair, with g_clock supplying
 * the header timestamp.
 */
#include "media/relay/UDPSession.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "media/relay/RelayTestUtil.h"
#include "media/relay/VideoMCUManager.h"
#include "peers/RelayPeerClient.h"
#include "peers/RelayWire.h"

namespace {

using relaytest::RecordingUDPSession;
using Bytes = std::vector<uint8_t>;

// The bytes step by 13 and wrap at 256, so a shifted or lost byte changes the content: seed 9
// gives 9, 22, 35 and so on.
Bytes PayloadOf(size_t n, uint8_t seed) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(seed + i * 13);
    return b;
}

// Packets with the given payload sizes: audio and video and control, distinct fields.
std::vector<Bytes> MakePackets(const std::vector<size_t>& sizes) {
    std::vector<Bytes> out;
    for (size_t i = 0; i < sizes.size(); ++i) {
        // The type cycles with the index, and sequence number and timestamp grow with it, so even
        // packets with empty payloads differ and a swapped or repeated one fails the comparison.
        const uint8_t type = i % 3 == 0 ? 106 : (i % 3 == 1 ? 20 : 254);
        out.push_back(relaywire::Packet(type, static_cast<uint8_t>(6 | (i & 1)),
                                        static_cast<uint16_t>(1000 + i),
                                        static_cast<uint32_t>(0x10000 + 40 * i),
                                        PayloadOf(sizes[i], static_cast<uint8_t>(i))));
    }
    return out;
}

Bytes Concat(const std::vector<Bytes>& packets) {
    Bytes all;
    for (const Bytes& p : packets) all.insert(all.end(), p.begin(), p.end());
    return all;
}

// A way of cutting the stream into chunks: the chunk sizes, in order.
using Cutter = std::function<std::vector<size_t>(const std::vector<Bytes>& packets)>;

// The last chunk is whatever remains: five packets of 4 payload bytes make 80 bytes, which at n =
// 7 gives eleven chunks of 7 and one of 3. n must be at least 1, or the loop would not end.
Cutter Every(size_t n) {
    return [n](const std::vector<Bytes>& packets) {
        size_t total = Concat(packets).size();
        std::vector<size_t> cuts;
        while (total > 0) {
            const size_t c = total < n ? total : n;
            cuts.push_back(c);
            total -= c;
        }
        return cuts;
    };
}
Cutter OnBoundaries() {
    return [](const std::vector<Bytes>& packets) {
        std::vector<size_t> cuts;
        for (const Bytes& p : packets) cuts.push_back(p.size());
        return cuts;
    };
}
// Each packet cut once in the middle of its payload (or of its header when it has none).
Cutter MidPayload() {
    return [](const std::vector<Bytes>& packets) {
        std::vector<size_t> cuts;
        for (const Bytes& p : packets) {
            // A 100-byte payload makes a 112-byte packet, cut into 62 and 50; a bare 12-byte
            // header is cut into 6 and 6.
            const size_t first = p.size() > 12 ? 12 + (p.size() - 12) / 2 : 6;
            cuts.push_back(first);
            cuts.push_back(p.size() - first);
        }
        return cuts;
    };
}
Cutter AllInOne() {
    return [](const std::vector<Bytes>& packets) {
        return std::vector<size_t>{Concat(packets).size()};
    };
}
Cutter Random(unsigned seed) {
    return [seed](const std::vector<Bytes>& packets) {
        // The generator is created anew from the seed in each call, so a failing seed named in the
        // trace can be run again with the same cuts.
        std::mt19937 rng(seed);
        std::uniform_int_distribution<size_t> size(1, 2047);
        size_t total = Concat(packets).size();
        std::vector<size_t> cuts;
        while (total > 0) {
            size_t c = size(rng);
            // The last chunk is clipped so that the cuts add up to exactly the stream length,
            // which the test asserts.
            if (c > total) c = total;
            cuts.push_back(c);
            total -= c;
        }
        return cuts;
    };
}

struct ReassemblyCase {
    std::string name;
    std::vector<size_t> payloads;
    Cutter cut;
};

std::vector<ReassemblyCase> ReassemblyCases() {
    std::vector<ReassemblyCase> cases;
    const std::vector<size_t> kSizes = {0, 4, 100, 2048};
    for (size_t size : kSizes) {
        const std::vector<size_t> five(5, size);
        const std::string s = std::to_string(size);
        cases.push_back({"payload " + s + " cut at 1", five, Every(1)});
        cases.push_back({"payload " + s + " cut at 7", five, Every(7)});
        cases.push_back({"payload " + s + " cut at 11", five, Every(11)});
        cases.push_back({"payload " + s + " cut mid-payload", five, MidPayload()});
        cases.push_back({"payload " + s + " cut on boundaries", five, OnBoundaries()});
    }
    // 170 headers of 12 bytes are 2040 bytes, and the next case has 127 packets of 16 bytes, 2032
    // in all. One more packet in either would pass the 2047 bytes that the receive path accepts as
    // one item.
    cases.push_back({"170 control packets in one chunk", std::vector<size_t>(170, 0), AllInOne()});
    cases.push_back({"packets of 4 bytes filling one chunk of 2032",
                     std::vector<size_t>(127, 4), AllInOne()});
    std::vector<size_t> mixed;
    // The index runs 0, 3, 2, 1, so the sizes repeat as 0, 2048, 100, 4. That cycle of four
    // against the three packet types pairs each size with each type.
    for (int i = 0; i < 60; ++i) mixed.push_back(kSizes[(i * 7) % 4]);
    for (unsigned seed = 1; seed <= 24; ++seed) {
        cases.push_back({"mixed sizes, random chunks, seed " + std::to_string(seed), mixed,
                         Random(seed)});
    }
    return cases;
}

class RelayReassembly : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_GE(pair.fd[0], 0);
        // No channels: the test feeds the parser itself.
        ASSERT_TRUE(session.Open(pair.Take(), false, false));
    }
    relaytest::TcpPair pair;
    RecordingUDPSession session{nullptr};
};

TEST_F(RelayReassembly, DeliversWhatWasSentForEveryChunking) {
    for (const ReassemblyCase& c : ReassemblyCases()) {
        SCOPED_TRACE(c.name);
        // Only the recorded packets are cleared; the session itself is kept, so parser state left
        // over by one case would upset the next.
        session.packets.clear();
        const std::vector<Bytes> sent = MakePackets(c.payloads);
        const Bytes all = Concat(sent);
        size_t pos = 0;
        for (size_t n : c.cut(sent)) {
            // Each chunk in a block of its own size, so that a read past it is caught.
            const Bytes chunk(all.begin() + pos, all.begin() + pos + n);
            ASSERT_TRUE(session.Parse(chunk.data(), chunk.size()));
            pos += n;
        }
        ASSERT_EQ(pos, all.size());
        EXPECT_EQ(session.packets, sent);
        // No partial header may remain once the stream ends on a packet boundary.
        EXPECT_EQ(session.GetHeaderBytes(), 0u);
    }
}

TEST_F(RelayReassembly, ControlPacketWithoutPayloadIsDeliveredWithItsHeader) {
    const Bytes keyframe = relaywire::Command(117, 99);
    // One byte short of the 12-byte header nothing may come out; the twelfth byte alone must
    // complete the packet, since no payload follows to trigger delivery.
    ASSERT_TRUE(session.Parse(keyframe.data(), 11));
    EXPECT_TRUE(session.packets.empty());
    ASSERT_TRUE(session.Parse(keyframe.data() + 11, 1));
    ASSERT_EQ(session.packets.size(), 1u);
    EXPECT_EQ(session.packets[0], keyframe);
}

TEST_F(RelayReassembly, RefusesHeaderOverLimit) {
    struct Case {
        const char* name;
        uint32_t length;
        bool ok;
    } cases[] = {{"2048 is the limit", 2048, true}, {"2049 is over it", 2049, false},
                 {"huge", 0xFFFFFFFF, false}};
    // Each case gets its own session because an accepted header leaves the parser waiting for a
    // payload. In 32 bits, 0xFFFFFFFF plus the 12 header bytes wraps to 11, so the huge length
    // also covers a sum that overflows.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingUDPSession s(nullptr);
        relaytest::TcpPair p;
        ASSERT_TRUE(s.Open(p.Take(), false, false));
        const Bytes h = relaywire::HeaderBytes(106, 7, 1, 2, c.length);
        EXPECT_EQ(s.Parse(h.data(), h.size()), c.ok);
    }
}

TEST(RelayParseWithoutBuffer, FailsBeforeTheFirstOpen) {
    RecordingUDPSession s(nullptr);
    const Bytes p = relaywire::Command(117, 1);
    EXPECT_FALSE(s.Parse(p.data(), p.size()));
}

// The receive path as the processing thread runs it: items from the receive channel.
class RelayReceivePath : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(session.Open(pair.Take(), false, true)); }
    // Runs until a call returns false, which is the answer for an empty queue.
    void Drain() {
        while (session.ProcessReceiveData()) {
        }
    }
    // Never started: channels join no select thread, so only the test queues items.
    VideoMCUManager manager;
    relaytest::TcpPair pair;
    // Declared after the manager it points to, so it is destroyed before it.
    RecordingUDPSession session{&manager};
};

TEST_F(RelayReceivePath, LengthOverLimitClosesTheLinkAndNothingAfterIsTakenAsCommands) {
    const Bytes good = relaywire::Command(115, 1, {2});
    // A header announcing 2049 bytes, then bytes that would parse as a mode command if the
    // stream were taken up again at the next chunk.
    Bytes bad = relaywire::HeaderBytes(106, 7, 1, 2, 2049);
    const Bytes trap = relaywire::Command(115, 3, {0});
    // All items are queued before the first is processed, so the traps are already waiting when
    // the bad header is met. The good packet ahead of it must still be delivered.
    ASSERT_TRUE(session.PushChunk(good));
    ASSERT_TRUE(session.PushChunk(bad));
    ASSERT_TRUE(session.PushChunk(trap));
    ASSERT_TRUE(session.PushChunk(trap));
    Drain();
    ASSERT_EQ(session.packets.size(), 1u);
    EXPECT_EQ(session.packets[0], good);
    EXPECT_TRUE(session.IsClosed());
    EXPECT_TRUE(session.IsOutOfStep());
}

TEST_F(RelayReceivePath, ItemsOutsideOneToTwoThousandFortySevenAreDropped) {
    Bytes big;
    // The loop stops at 171 packets, 2052 bytes, and the resize leaves 2048: 170 whole packets and
    // 8 bytes of another. Had the item been parsed, many packets would show up, and the 8 bytes
    // would put the small packet out of step.
    while (big.size() < 2048) {
        const Bytes p = relaywire::Command(117, static_cast<uint32_t>(big.size()));
        big.insert(big.end(), p.begin(), p.end());
    }
    big.resize(2048);
    ASSERT_TRUE(session.PushChunk(big));
    const Bytes small = relaywire::Command(117, 5);
    ASSERT_TRUE(session.PushChunk(small));
    Drain();
    ASSERT_EQ(session.packets.size(), 1u);
    EXPECT_EQ(session.packets[0], small);
    // An item of the wrong size is only discarded, unlike a header over the length limit, which
    // closes the link.
    EXPECT_FALSE(session.IsClosed());
}

TEST_F(RelayReceivePath, OneItemPerCall) {
    const Bytes a = relaywire::Command(117, 1);
    const Bytes b = relaywire::Command(117, 2);
    ASSERT_TRUE(session.PushChunk(a));
    ASSERT_TRUE(session.PushChunk(b));
    EXPECT_TRUE(session.ProcessReceiveData());
    EXPECT_EQ(session.packets.size(), 1u);
    EXPECT_TRUE(session.ProcessReceiveData());
    EXPECT_EQ(session.packets.size(), 2u);
    EXPECT_FALSE(session.ProcessReceiveData());
}

std::atomic<DWORD> g_clock{0};
DWORD TestClock() { return g_clock.load(); }

// The first check, at 50000, must not time out whatever the clock read at construction. Exactly
// 16000 ms later is still within the limit and 16001 is past it, which also shows that asking does
// not restart the count.
TEST(RelaySilenceLimit, TimesOutOnlyPastSixteenSeconds) {
    RecordingUDPSession s(nullptr, TestClock);
    struct Step {
        DWORD at;
        bool timeout;
    } steps[] = {{50000, false}, {50000 + 16000, false}, {50000 + 16001, true}};
    for (const Step& st : steps) {
        g_clock.store(st.at);
        EXPECT_EQ(s.IsTimeout(), st.timeout) << "at " << st.at;
    }
}

TEST(RelaySilenceLimit, ClosedFlagIsNotLookedAt) {
    RecordingUDPSession s(nullptr, TestClock);
    g_clock.store(1000);
    s.UpdateActiveTime();
    // The qualified name calls the base class version directly, bypassing any override in the
    // session's own classes.
    s.ZRTeamSession::SetClosed();  // leaves activity 1
    s.UpdateActiveTime();
    EXPECT_FALSE(s.IsTimeout());
    EXPECT_TRUE(s.IsClosed());
}

// With an owning manager the limit comes from its timing, here 300 ms: 7300 is exactly at the
// limit and 7301 is past it. The sessions without a manager above use 16 seconds.
TEST(RelaySilenceLimit, TakesTheOwnersLimit) {
    tag_RELAY_TIMING t;
    t.dwSilenceMs = 300;
    VideoMCUManager m(t);
    RecordingUDPSession s(&m, TestClock);
    g_clock.store(7000);
    EXPECT_FALSE(s.IsTimeout());
    g_clock.store(7300);
    EXPECT_FALSE(s.IsTimeout());
    g_clock.store(7301);
    EXPECT_TRUE(s.IsTimeout());
}

// Commands go out through the session's send channel and a select thread to a raw peer.
class RelaySendCommand : public ::testing::Test {
protected:
    void SetUp() override {
        // The manager is started before the session opens, since the channels of a manager that
        // was never started join no select thread and nothing would be sent.
        ASSERT_TRUE(manager.ZRTeamManager::Connect(0, 0, 0, 1, false));
        // Four different bytes, so a timestamp written in the wrong byte order is noticed.
        g_clock.store(0x0A0B0C0D);
        ASSERT_TRUE(session.Open(pair.Take(), true, false));
        peer.Adopt(pair.fd[1]);
        // The peer now owns this descriptor; clearing it here leaves the pair without a second
        // claim to it.
        pair.fd[1] = -1;
    }
    VideoMCUManager manager;
    relaytest::TcpPair pair;
    RecordingUDPSession session{&manager, TestClock};
    RelayPeerClient peer;
};

TEST_F(RelaySendCommand, FiveHundredDataBytesGoOutAsOnePacketOfFiveHundredTwelve) {
    // A nonzero link id is needed, because with id 0 the command is refused.
    session.SetLinkId(77);
    const Bytes data = PayloadOf(500, 9);
    session.SendCommand(119, data.data(), 500);
    Bytes got;
    ASSERT_TRUE(peer.ReadExactly(512, &got, 5000));
    EXPECT_EQ(relaywire::ReadHeader(got.data()),
              (relaywire::Header{254, 0, 119, 0x0A0B0C0D, 500}));
    EXPECT_EQ(Bytes(got.begin() + 12, got.end()), data);
    // The 12 header bytes and 500 data bytes are all there is; a second packet or padding would
    // arrive within this wait.
    EXPECT_FALSE(peer.AnyByteWithin(200));
}

TEST_F(RelaySendCommand, RefusedCommandsSendNothing) {
    struct Case {
        const char* name;
        uint32_t linkId;
        uint32_t len;
    } cases[] = {{"501 data bytes", 77, 501}, {"link id 0", 0, 4}};
    const Bytes data = PayloadOf(501, 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        session.SetLinkId(c.linkId);
        session.SendCommand(119, data.data(), c.len);
        // Sending happens on another thread, so silence has to be observed for a while rather than
        // checked at once.
        EXPECT_FALSE(peer.AnyByteWithin(200));
    }
}

}  // namespace
