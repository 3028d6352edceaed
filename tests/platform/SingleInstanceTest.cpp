/*
 * Checks that a named lock in a folder has one holder at a time and ends with its holder. Every
 * test gets a fresh temporary folder, so locks held elsewhere on the machine cannot disturb it.
 * Contention is tried between objects in one process, against a forked child, and while a spawned
 * program outlives the lock object.
 */
#include "platform/SingleInstance.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/ProcessUtil.h"
#include "platform/TestTempDir.h"

namespace {

TEST(SingleInstance, SecondHolderIsRefusedUntilTheFirstReleases) {
    TestTempDir dir;
    CSingleInstanceLock first, second;
    ASSERT_TRUE(first.Acquire("nuvro", dir.Path()));
    EXPECT_EQ(first.GetPath(), dir.File("nuvro.lock"));
    struct stat st;
    ASSERT_EQ(stat(first.GetPath().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_FALSE(second.Acquire("nuvro", dir.Path()));
    EXPECT_FALSE(second.IsHeld());
    CSingleInstanceLock otherName;
    EXPECT_TRUE(otherName.Acquire("other", dir.Path()));
    first.Release();
    EXPECT_TRUE(second.Acquire("nuvro", dir.Path()));
}

TEST(SingleInstance, LockEndsWithTheProcessThatHeldIt) {
    TestTempDir dir;
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        CSingleInstanceLock lock;
        char ok = lock.Acquire("nuvro", dir.Path()) ? 1 : 0;
        if (write(ready[1], &ok, 1) != 1) _exit(2);
        // Keeps the child alive with the lock held until SIGKILL, which runs no destructor and so
        // gives Release no chance.
        pause();
        _exit(0);
    }
    // With the parent's write end closed, read returns 0 instead of blocking if the child dies
    // before writing.
    close(ready[1]);
    char ok = 0;
    ASSERT_EQ(read(ready[0], &ok, 1), 1);
    close(ready[0]);
    ASSERT_EQ(ok, 1);
    CSingleInstanceLock lock;
    EXPECT_FALSE(lock.Acquire("nuvro", dir.Path()));
    kill(child, SIGKILL);
    ASSERT_TRUE(WaitProcess(child, 10000, nullptr));
    EXPECT_TRUE(lock.Acquire("nuvro", dir.Path())) << "a killed holder leaves no stale lock";
}

TEST(SingleInstance, ProgramsStartedByTheHolderDoNotInheritTheLock) {
    TestTempDir dir;
    pid_t pid = 0;
    {
        CSingleInstanceLock lock;
        ASSERT_TRUE(lock.Acquire("nuvro", dir.Path()));
        ASSERT_TRUE(SpawnProcess({"/bin/sleep", "30"}, &pid));
    }
    CSingleInstanceLock again;
    // The sleep program is still running here, so a descriptor it had inherited could still hold
    // the lock.
    EXPECT_TRUE(again.Acquire("nuvro", dir.Path()));
    kill(pid, SIGKILL);
    WaitProcess(pid, 10000, nullptr);
}

}  // namespace
