#pragma once
// Death tests of "UI thread only" operations: each operation of a table is called on the
// test's thread, named the UI thread, where it must pass, and then from a worker thread,
// where the UI-thread check must end the process. Call it only where ZR_OWNER_CHECKS is on
// (the test skips itself otherwise).

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "framework/runtime/ZROwnerCheck.h"

struct UiThreadCase {
    const char* name;  // the operation: the function whose own check must fire
    std::function<void()> call;
};

inline void ExpectWorkerCallsAbort(const std::vector<UiThreadCase>& cases) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    PlatformUIThread().Set();
    for (const UiThreadCase& c : cases) {
        // The marker shows that the call on the UI thread passed and the worker's failed.
        EXPECT_DEATH(
            {
                c.call();
                std::fputs("UI thread passed\n", stderr);
                std::thread worker([&] { c.call(); });
                worker.join();
            },
            std::string("UI thread passed.*in ") + c.name + ": UI thread only")
            << c.name;
    }
}
