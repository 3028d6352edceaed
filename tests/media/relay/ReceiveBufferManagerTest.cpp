#include "media/relay/ReceiveBufferManager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include "peers/RelayWire.h"

namespace {

std::atomic<DWORD> g_now{0};
DWORD TestClock() { return g_now.load(); }

constexpr uint8_t kAudio = 20;   // an audio codec id
constexpr uint8_t kVideo = 106;  // 100 + a video codec id

struct Step {
    enum Kind { Push, Pop, Advance, Delay } kind;
    uint8_t type = kAudio;
    uint16_t seq = 0;
    uint32_t ts = 0;
    bool key = false;
    uint32_t length = 8;
    // Pop: whether a packet comes, and then its seq; the missed count and the span.
    bool comes = false;
    int missed = -1;  // -1: not checked
    int64_t span = -1;
    // Push: whether the buffer takes it.
    bool taken = true;
};

Step PushA(uint16_t seq, uint32_t ts, uint32_t length = 8) {
    Step s{Step::Push};
    s.type = kAudio, s.seq = seq, s.ts = ts, s.length = length;
    return s;
}
Step PushV(uint16_t seq, uint32_t ts, bool key) {
    Step s{Step::Push};
    s.type = kVideo, s.seq = seq, s.ts = ts, s.key = key;
    return s;
}
Step Refused(Step s) {
    s.taken = false;
    return s;
}
Step PopNone(int64_t span = -1) {
    Step s{Step::Pop};
    s.span = span;
    return s;
}
Step PopSeq(uint16_t seq, int missed = -1, int64_t span = -1) {
    Step s{Step::Pop};
    s.comes = true, s.seq = seq, s.missed = missed, s.span = span;
    return s;
}
Step Advance(uint32_t ms) {
    Step s{Step::Advance};
    s.ts = ms;
    return s;
}
Step SetDelay(uint32_t ms) {
    Step s{Step::Delay};
    s.ts = ms;
    return s;
}

struct Case {
    std::string name;
    std::vector<Step> steps;
    int stallClears = 0;
};

// 25 packets a second for the given seconds, popped as soon as the buffer lets them go.
std::vector<Step> SteadyStream(uint32_t delay, int seconds) {
    std::vector<Step> steps{SetDelay(delay)};
    uint32_t ts = 100000;
    for (int i = 0; i < 25 * seconds; ++i) {
        steps.push_back(PushA(static_cast<uint16_t>(i + 1), ts));
        Step pop{Step::Pop};
        pop.comes = i * 40 >= static_cast<int>(delay);  // due once the span reached delay
        pop.seq = static_cast<uint16_t>(i + 1 - delay / 40);
        steps.push_back(pop);
        steps.push_back(Advance(40));
        ts += 40;
    }
    return steps;
}

std::vector<Case> Cases() {
    std::vector<Case> cases;
    cases.push_back({"nothing before the span reaches the target",
                     {PushA(1, 1000), PushA(2, 1040), PushA(3, 1080), PushA(4, 1120),
                      PushA(5, 1160), PopNone(160), PushA(6, 1200), PopSeq(1, 0, 200),
                      PopSeq(2), PopSeq(3), PopSeq(4), PopSeq(5), PopSeq(6), PopNone()}});
    {
        std::vector<Step> s;
        for (int i = 1; i <= 50; ++i) s.push_back(PushA(static_cast<uint16_t>(i), 5000));
        s.push_back(PopNone(0));
        s.push_back(PushA(51, 5000));
        s.push_back(PopSeq(1, 0, 0));
        cases.push_back({"fifty-one packets start playing without a span", s});
    }
    {
        std::vector<Step> s{SetDelay(200)};
        for (int i = 1; i <= 101; ++i) s.push_back(PushA(static_cast<uint16_t>(i), 5000));
        s.push_back(PopSeq(1, 0, 210));  // 101 waiting: the span counts as target + 10
        for (int i = 2; i <= 51; ++i) s.push_back(PopSeq(static_cast<uint16_t>(i)));
        s.push_back(PopSeq(52, 0, 0));   // 50 waiting: the span is what it is
        cases.push_back({"zero span above a hundred packets counts as reached", s});
    }
    cases.push_back({"audio gap counts the missed packets and plays on",
                     {SetDelay(0), PushA(1, 10), PushA(2, 20), PushA(5, 30), PushA(6, 40),
                      PopSeq(1, 0), PopSeq(2, 0), PopSeq(5, 2), PopSeq(6, 0)}});
    cases.push_back({"video starts at a key frame",
                     {SetDelay(0), PushV(1, 10, false), PushV(2, 20, true), PushV(3, 30, false),
                      PopNone(), PopSeq(2), PopSeq(3)}});
    cases.push_back({"video gap drops non-key frames until a key frame",
                     {SetDelay(0), PushV(1, 10, true), PushV(2, 20, false), PushV(4, 30, false),
                      PushV(5, 40, false), PushV(6, 50, true), PushV(7, 60, false), PopSeq(1),
                      PopSeq(2), PopNone(), PopNone(), PopSeq(6), PopSeq(7, 0)}});
    cases.push_back({"an audio gap does not stop video",
                     {SetDelay(0), PushV(1, 10, true), PushA(1, 10), PushA(9, 20),
                      PushV(2, 20, false), PopSeq(1), PopSeq(1), PopSeq(9, 7), PopSeq(2, 0)}});
    cases.push_back({"65535 to 0 counts no loss",
                     {SetDelay(0), PushA(65534, 10), PushA(65535, 20), PushA(0, 30), PushA(1, 40),
                      PopSeq(65534, 0), PopSeq(65535, 0), PopSeq(0, 0), PopSeq(1, 0)}});
    cases.push_back({"a packet of length 0 is freed, not returned",
                     {SetDelay(0), PushA(1, 10, 0), PushA(2, 20), PopNone(), PopSeq(2)}});
    {
        Step oversized = PushA(1, 10);
        oversized.length = 0x100001;
        cases.push_back({"sizes outside 13 .. 12 + 0x100000 are left to the caller",
                         {Refused(oversized), PopNone()}});
    }
    cases.push_back({"a 3 s stall clears the buffer at target 200",
                     {SetDelay(0), PushA(1, 10000), PopSeq(1), SetDelay(200),
                      PushA(2, 10500), Advance(1500), PushA(3, 10540), Advance(1500),
                      PushA(4, 10580), Advance(1), PushA(5, 10620), PopSeq(5), PopNone()},
                     1});
    cases.push_back({"packets less than 500 ms ahead are no stall",
                     {SetDelay(0), PushA(1, 10000), PopSeq(1), SetDelay(200),
                      PushA(2, 10499), Advance(1500), PushA(3, 10499), Advance(1600),
                      PushA(4, 10499), Advance(1), PushA(5, 10499)},
                     0});
    cases.push_back({"a steady stream at target 1000 is never cleared in 10 s",
                     SteadyStream(1000, 10), 0});
    cases.push_back({"a steady stream at target 200 is never cleared in 10 s",
                     SteadyStream(200, 10), 0});
    return cases;
}

TEST(RelayJitterBuffer, PlaysAsTheTableSays) {
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.name);
        g_now.store(50000);
        ReceiveBufferManager buffer(tag_RELAY_TIMING(), TestClock);
        size_t index = 0;
        for (const Step& s : c.steps) {
            SCOPED_TRACE("step " + std::to_string(index++));
            switch (s.kind) {
                case Step::Push: {
                    const std::vector<uint8_t> header = relaywire::HeaderBytes(
                        s.type, static_cast<uint8_t>(6 | (s.key ? 1 : 0) | (25 << 3)), s.seq,
                        s.ts, s.length);
                    const uint32_t size = static_cast<uint32_t>(12 + (s.length ? s.length : 1));
                    auto* packet = new uint8_t[size]();
                    memcpy(packet, header.data(), 12);
                    const bool taken = buffer.PushPacket(packet, size);
                    EXPECT_EQ(taken, s.taken);
                    if (!taken) delete[] packet;
                    break;
                }
                case Step::Pop: {
                    uint8_t type = 0, key = 0, rate = 0;
                    uint8_t* packet = nullptr;
                    uint32_t length = 0, ts = 0, span = 0;
                    const bool comes =
                        buffer.PopPacket(&type, &packet, &length, &key, &rate, &ts, &span);
                    EXPECT_EQ(comes, s.comes);
                    if (comes) {
                        const relaywire::Header h = relaywire::ReadHeader(packet);
                        EXPECT_EQ(h.seq, s.seq);
                        EXPECT_EQ(type, h.type);
                        EXPECT_EQ(length, h.length);
                        EXPECT_EQ(ts, h.timestamp);
                        EXPECT_EQ(key, h.flags & 1);
                        EXPECT_EQ(rate, 25);
                        delete[] packet;
                        if (s.missed >= 0) {
                            EXPECT_EQ(buffer.GetMissed(), uint32_t(s.missed));
                        }
                    }
                    if (s.span >= 0) {
                        EXPECT_EQ(span, uint32_t(s.span));
                    }
                    break;
                }
                case Step::Advance:
                    g_now.fetch_add(s.ts);
                    break;
                case Step::Delay:
                    buffer.SetDelay(s.ts);
                    break;
            }
        }
        EXPECT_EQ(buffer.GetStallClears(), uint32_t(c.stallClears));
    }
}

TEST(RelayJitterBuffer, PushCopyKeepsTheCallersPacketAndClearFreesAll) {
    ReceiveBufferManager buffer;
    buffer.SetDelay(0);
    const std::vector<uint8_t> p = relaywire::Packet(kAudio, 6, 3, 100, {1, 2, 3});
    ASSERT_TRUE(buffer.PushPacketCopy(3, p.data(), static_cast<uint32_t>(p.size())));
    ASSERT_TRUE(buffer.PushPacketCopy(4, p.data(), static_cast<uint32_t>(p.size())));
    EXPECT_EQ(buffer.GetCount(), 2u);
    EXPECT_FALSE(buffer.PushPacketCopy(0, p.data(), 12));
    // A Length that runs past the block is refused.
    std::vector<uint8_t> lying = p;
    lying[8] = 200;
    EXPECT_FALSE(buffer.PushPacketCopy(0, lying.data(), static_cast<uint32_t>(lying.size())));
    buffer.Clear();
    EXPECT_EQ(buffer.GetCount(), 0u);
}

}  // namespace
