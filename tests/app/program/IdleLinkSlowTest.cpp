// Two copies logged in at the stage's server and left alone for longer than the terminal's
// silence limit (60 s): each keeps its first link, so neither logs in anew and neither is
// announced offline to the other meanwhile. Waits in real time: labelled slow.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "app/program/ProgramStage.h"

namespace {

constexpr int kStartMs = 30000;  // generous: the machine is shared

TEST(IdleLink, CopiesLeftAloneKeepTheirLinksPastTheSilenceLimit) {
    ProgramStage stage;
    ASSERT_TRUE(stage.IsReady()) << "needs Xvfb";
    ProgramTerminal& a = stage.AddTerminal(TerminalAccount("alice", 9001, 700));
    ProgramTerminal& b = stage.AddTerminal(TerminalAccount("bob", 9002, 1100));
    for (ProgramTerminal* t : {&a, &b}) t->WriteAutoLogin();
    ASSERT_GT(a.Start(), 0);
    ASSERT_TRUE(stage.Server().WaitForLoginPacket(0, kStartMs));
    ASSERT_GT(b.Start(), 0);
    ASSERT_TRUE(stage.Server().WaitForLoginPacket(1, kStartMs));
    for (ProgramTerminal* t : {&a, &b}) {
        XWindowInfo main;
        ASSERT_TRUE(t->WaitForWindow("XELT", kStartMs, &main)) << t->ReadStderr();
    }

    std::this_thread::sleep_for(std::chrono::seconds(75));
    EXPECT_EQ(stage.Server().GetSessionCount(), 2u) << "a copy logged in again";
    // A link the server saw end is one whose terminal the others were told is offline.
    EXPECT_FALSE(stage.Server().WaitForClosed(0, 0)) << "A's first link ended";
    EXPECT_FALSE(stage.Server().WaitForClosed(1, 0)) << "B's first link ended";

    for (ProgramTerminal* t : {&a, &b}) {
        t->Raise();
        ASSERT_TRUE(t->QuitFromExitBox(kStartMs));
        EXPECT_EQ(t->WaitExit(kStartMs), 0) << t->ReadStderr();
    }
}

}  // namespace
