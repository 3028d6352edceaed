/*
 * Checks in a child process that a listener configured with its own kRetryWaitMs recovers from
 * running out of descriptors.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "ListenerScenario.h"

using namespace nettest;

namespace {

TEST(ZRListenerRealTime, ReopensThreeSecondsAfterRunningOutOfDescriptors) {
    EXPECT_EQ(RunInChild([] { return DescriptorExhaustionScenario(ZRListener::kRetryWaitMs, 2500, 8000); }, 30), 0);
}

}  // namespace
