/*
 * Checks an event in its manual and automatic reset modes, its timed and endless waits, and the
 * tick counter used to time them. The first constructor argument selects manual reset and the
 * second the starting state. Lower limits sit just under the requested time, such as 95 for 100,
 * which allows for tick rounding.
 */
#include "platform/PlatformEvent.h"

#include <gtest/gtest.h>

#include <thread>

#include "platform/Tick.h"

namespace {

TEST(PlatformEvent, ManualResetStaysSetAutoResetIsTakenOnce) {
    PlatformEvent manual(true, false);
    EXPECT_FALSE(manual.Wait(0));
    manual.Set();
    EXPECT_TRUE(manual.Wait(0));
    EXPECT_TRUE(manual.Wait(0));
    manual.Reset();
    EXPECT_FALSE(manual.Wait(0));

    PlatformEvent autoReset(false, true);
    EXPECT_TRUE(autoReset.Wait(0));
    EXPECT_FALSE(autoReset.Wait(0));
}

TEST(PlatformEvent, TimedWaitTimesOutAndWakesOnSet) {
    PlatformEvent e(true, false);
    DWORD start = GetTickCount();
    EXPECT_FALSE(e.Wait(100));
    EXPECT_GE(GetTickCount() - start, 95u);

    // The thread holds e by reference, so it must be joined before e goes out of scope.
    std::thread setter([&] {
        SleepMs(50);
        e.Set();
    });
    start = GetTickCount();
    EXPECT_TRUE(e.Wait(INFINITE_WAIT));
    EXPECT_LT(GetTickCount() - start, 5000u);
    setter.join();
}

TEST(Tick, IsMonotonicAndSleepsAtLeastTheTime) {
    const DWORD a = GetTickCount();
    SleepMs(20);
    const DWORD b = GetTickCount();
    EXPECT_GE(TickElapsed(a, b), 19u);
    // Elapsed time is right across the 2^32 wrap.
    EXPECT_EQ(TickElapsed(0xFFFFFFF0u, 0x10u), 0x20u);
}

}  // namespace
