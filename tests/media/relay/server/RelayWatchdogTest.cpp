// The watchdog datagrams, on a clock of the test's: alive at most every 5000 ms, one stuck
// datagram for a mark left more than 10000 ms.

#include "media/relay/server/RelayWatchdog.h"

#include <gtest/gtest.h>

#include <atomic>

#include "peers/FakeWatchdogListener.h"

namespace {

using Bytes = std::vector<uint8_t>;
std::atomic<DWORD> g_Now{1000};
DWORD TestClock() { return g_Now.load(); }

class Watchdog : public ::testing::Test {
protected:
    void SetUp() override {
        g_Now.store(1000);
        ASSERT_TRUE(listener.Start());
        ASSERT_TRUE(dog.Open("127.0.0.1", listener.GetPort()));
    }
    // The datagrams that came, after a moment for the last one to arrive.
    std::vector<Bytes> Received(size_t expected) {
        listener.WaitForCount(expected, 2000);
        std::vector<Bytes> out;
        for (const auto& d : listener.GetDatagrams()) out.push_back(d.bytes);
        return out;
    }
    FakeWatchdogListener listener;
    RelayWatchdog dog{5000, 10000, TestClock};
};

}  // namespace

TEST_F(Watchdog, AliveAtOnceThenNotAgainWithinTheGap) {
    dog.SendAlive();
    g_Now.store(1000 + 5000);
    dog.SendAlive();  // not more than 5000 ms yet
    g_Now.store(1000 + 5001);
    dog.SendAlive();
    const Bytes alive{0xBB, 0x01, 0x06};
    EXPECT_EQ(Received(2), (std::vector<Bytes>{alive, alive}));
    EXPECT_EQ(listener.GetDatagrams()[0].bytes, alive);
}

TEST_F(Watchdog, MarkLeftTooLongGivesOneStuckDatagram) {
    dog.Mark(7, 0x1234);
    dog.Mark(9, 0);  // a mark of 0 is never stuck
    dog.Mark(600, 1);  // past the table: ignored
    g_Now.store(1000 + 10000);
    EXPECT_FALSE(dog.Check());
    g_Now.store(1000 + 10001);
    EXPECT_TRUE(dog.Check());
    EXPECT_FALSE(dog.Check());  // its tick was refreshed
    EXPECT_EQ(Received(1), (std::vector<Bytes>{{0xBB, 0x02, 0x06, 0x07, 0x34}}));
    // Marked 0 when the step is done: nothing more.
    dog.Mark(7, 0);
    g_Now.store(1000 + 30000);
    EXPECT_FALSE(dog.Check());
}

TEST_F(Watchdog, OneStuckDatagramPerCheckInTableOrder) {
    dog.Mark(5, 2);
    dog.Mark(3, 1);
    g_Now.store(1000 + 10001);
    EXPECT_TRUE(dog.Check());
    EXPECT_TRUE(dog.Check());
    EXPECT_FALSE(dog.Check());
    EXPECT_EQ(Received(2), (std::vector<Bytes>{{0xBB, 0x02, 0x06, 3, 1}, {0xBB, 0x02, 0x06, 5, 2}}));
}

TEST(WatchdogOpen, RefusesAnAddressThatIsNotDottedIPv4) {
    RelayWatchdog dog(5000, 10000);
    EXPECT_FALSE(dog.Open("not-an-address", 9999));
    EXPECT_FALSE(dog.IsOpen());
    dog.SendAlive();  // harmless while closed
}
