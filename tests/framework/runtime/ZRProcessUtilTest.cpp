/*
 * Starts a copy of the sleep program under a lower-case name and ends it by a name that differs in
 * case.
 */
#include "framework/runtime/ZRProcessUtil.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/ProcessUtil.h"
#include "platform/Tick.h"

namespace {

TEST(ZRProcessUtil, MixedCaseNameEndsTheTool) {
    char tmpl[] = "/tmp/nuvro-kill-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    std::string tool = std::string(tmpl) + "/tunora.exe";
    std::filesystem::copy_file("/bin/sleep", tool);
    chmod(tool.c_str(), 0755);
    pid_t pid = 0;
    ASSERT_TRUE(SpawnProcess({tool, "30"}, &pid));
    EXPECT_EQ(KillProcessByName("Tunora.exe"), 1);
    // Signal 0 only probes for the process. An unreaped zombie would still be found, so failure
    // here proves reaping too.
    EXPECT_NE(kill(pid, 0), 0) << "ended and reaped";
    std::filesystem::remove_all(tmpl);
}

}  // namespace
