#include "framework/runtime/ZRBitrate.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

std::atomic<DWORD> g_fakeNow{1000};
DWORD FakeClock() { return g_fakeNow.load(); }

TEST(ZRBitrate, ReadsKilobitsPerSecondOverTheWindow) {
    g_fakeNow = 1000;
    ZRBitrate meter(&FakeClock);
    EXPECT_EQ(meter.AddBytes(125000), 125000u);
    g_fakeNow = 2000;
    EXPECT_DOUBLE_EQ(meter.GetBitrate(), 1000.0);
    // The next window starts empty.
    g_fakeNow = 2500;
    EXPECT_DOUBLE_EQ(meter.GetBitrate(), 0.0);
}

TEST(ZRBitrate, SameMillisecondKeepsRateAndBytes) {
    g_fakeNow = 5000;
    ZRBitrate meter(&FakeClock);
    meter.AddBytes(1000);
    g_fakeNow = 6000;
    const double first = meter.GetBitrate();
    EXPECT_DOUBLE_EQ(first, 8.0);
    meter.AddBytes(500);
    EXPECT_DOUBLE_EQ(meter.GetBitrate(), first);  // no time passed: the bytes are kept
    g_fakeNow = 6500;
    EXPECT_DOUBLE_EQ(meter.GetBitrate(), 8.0);  // 500 bytes over 500 ms
}

TEST(ZRBitrate, ConcurrentAddsLoseNothing) {
    g_fakeNow = 0;
    ZRBitrate meter(&FakeClock);
    std::vector<std::thread> adders;
    for (int t = 0; t < 8; ++t) {
        adders.emplace_back([&] {
            for (int i = 0; i < 100000; ++i) meter.AddBytes(1);
        });
    }
    // Readings while adding reset the window; what each reading took is added back up.
    double bitsSeen = 0;
    for (int r = 1; r <= 20; ++r) {
        g_fakeNow = static_cast<DWORD>(r);
        bitsSeen += meter.GetBitrate();  // kbit/s over 1 ms = bytes * 8 / 1 ms
    }
    for (auto& t : adders) t.join();
    g_fakeNow = 21;
    bitsSeen += meter.GetBitrate();
    EXPECT_DOUBLE_EQ(bitsSeen / 8.0, 800000.0);
}

TEST(ZRBitrate, MeasuresWallTimeNotCpuTime) {
    ZRBitrate meter;  // the real monotonic clock
    meter.AddBytes(1000);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // no CPU used
    const double rate = meter.GetBitrate();
    // 8000 bits over about 200 ms: about 40 kbit/s; CPU time would read far higher.
    EXPECT_GT(rate, 10.0);
    EXPECT_LT(rate, 45.0);
}

}  // namespace
