// User calls between two copies of the program on one stage, seen only from outside: the
// pixels of their windows, their output WAV files and the frames the stage's fake server
// carried. A third terminal, X, is scripted at the fake: it speaks through frames written
// byte by byte into the copies' sessions and hears what they send it in the server's record.
//
// The scenarios run in sequence on one stage; each starts and ends with both copies idle.
// A meeting invitation that reaches B in a call is answered "in a call", without a pop-up.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "app/program/CallStageDriver.h"
#include "app/program/ToneDetector.h"

namespace {

using namespace callstage;

// A meeting invitation and its answer as relays: {u32 12, u8 invite type, 200-byte room} and
// {u32 13, u8 answer}.
constexpr uint32_t kMeetingInvite = 12, kMeetingInviteReply = 13;
constexpr uint8_t kInviteType = 5;
constexpr size_t kRoomSize = 200;

void Sleep(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

class UserCallTerminals : public ::testing::Test, public CallStageDriver {
protected:
    void SetUp() override { ASSERT_TRUE(Start()) << Error(); }
    // The samples of the copy's output WAV so far.
    std::vector<int16_t> Output(ProgramTerminal& t, int* rate) {
        std::vector<int16_t> samples;
        std::string error;
        EXPECT_TRUE(ReadToneWav(t.OutFile(), &samples, rate, &error)) << error;
        return samples;
    }
};

TEST_F(UserCallTerminals, CallAcceptHangUpRejectBusyAndAGroupCall) {
    // A calls B by video from its user tree; B's pop-up comes up and Enter accepts.
    {
        SCOPED_TRACE("A calls B, B accepts, A hangs up");
        const size_t fromA = FrameCount(kSessionA), fromB = FrameCount(kSessionB);
        CallFromTree(A());
        ASSERT_TRUE(WaitRelay(kSessionA, kRequest, kB, fromA)) << "no invitation from A";
        int rate = 0;
        const size_t beforeAccept = Output(B(), &rate).size();
        ASSERT_TRUE(Answer(B(), true));
        ASSERT_TRUE(WaitRelay(kSessionB, kAccept, kA, fromB));
        ASSERT_TRUE(WaitRelay(kSessionA, kConnect, kB, fromA));
        // Each runs two live cells, its own camera and the other's, and shows the call in
        // its title.
        EXPECT_TRUE(WaitLive(A(), 2)) << "A does not run two live cells";
        EXPECT_TRUE(WaitLive(B(), 2)) << "B does not run two live cells";
        EXPECT_FALSE(TitleIsIdle(A()));
        EXPECT_FALSE(TitleIsIdle(B()));
        // B hears A's tone after the accept, and heard none before.
        Sleep(3000);
        const std::vector<int16_t> out = Output(B(), &rate);
        ASSERT_GT(out.size(), beforeAccept);
        ASSERT_GT(rate, 0);
        const std::vector<int16_t> before(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(beforeAccept));
        const std::vector<int16_t> after(out.begin() + static_cast<std::ptrdiff_t>(beforeAccept), out.end());
        EXPECT_EQ(CountToneWindows(before, rate, kToneA, 300).withTone, 0u);
        EXPECT_GT(CountToneWindows(after, rate, kToneA, 300).withTone, 10u);

        // A ends it with the title band's hang-up button: both idle, the cells closed.
        const size_t hangFrom = FrameCount(kSessionA);
        HangUpButton(A());
        std::vector<uint8_t> bye;
        ASSERT_TRUE(WaitRelay(kSessionA, kHangup, kB, hangFrom, &bye));
        EXPECT_EQ(bye, RelayPayload(kHangup, kVideo, {kA}));
        EXPECT_TRUE(WaitLive(A(), 0));
        EXPECT_TRUE(WaitLive(B(), 0));
        EXPECT_TRUE(TitleIsIdle(A()));
        EXPECT_TRUE(TitleIsIdle(B()));
        // The notices go by themselves.
        ASSERT_TRUE(A().WaitForTopLevelCount(1, kWaitMs));
        ASSERT_TRUE(B().WaitForTopLevelCount(1, kWaitMs));
    }

    // A calls again; B rejects: A shows the reject notice, both stay idle.
    {
        SCOPED_TRACE("B rejects");
        const size_t fromA = FrameCount(kSessionA), fromB = FrameCount(kSessionB);
        CallFromTree(A());
        ASSERT_TRUE(WaitRelay(kSessionA, kRequest, kB, fromA));
        ASSERT_TRUE(Answer(B(), false));
        ASSERT_TRUE(WaitRelay(kSessionB, kReject, kA, fromB));
        // A's invitation pop-up gives way to the reject notice.
        Sleep(1000);
        EXPECT_EQ(A().TopLevelWindows().size(), 2u) << "no reject notice on A";
        ASSERT_TRUE(A().WaitForTopLevelCount(1, kWaitMs));
        ASSERT_TRUE(B().WaitForTopLevelCount(1, kWaitMs));
        EXPECT_TRUE(TitleIsIdle(A()));
        EXPECT_TRUE(TitleIsIdle(B()));
        EXPECT_EQ(LiveCells(A()), 0);
        EXPECT_EQ(LiveCells(B()), 0);
    }

    // X, scripted, is in a call with B: A's call to B gets busy; X's bye ends B's call.
    ASSERT_TRUE(XOnline());
    {
        SCOPED_TRACE("B busy with X");
        size_t fromB = FrameCount(kSessionB);
        ASSERT_TRUE(FromX(kSessionB, kRequest));
        ASSERT_TRUE(Answer(B(), true));
        ASSERT_TRUE(WaitRelay(kSessionB, kAccept, kX, fromB));
        EXPECT_FALSE(TitleIsIdle(B()));
        const size_t fromA = FrameCount(kSessionA);
        fromB = FrameCount(kSessionB);
        CallFromTree(A());
        ASSERT_TRUE(WaitRelay(kSessionA, kRequest, kB, fromA));
        ASSERT_TRUE(WaitRelay(kSessionB, kBusy, kA, fromB));
        ASSERT_TRUE(A().WaitForTopLevelCount(1, kWaitMs));  // the busy notice goes by itself
        EXPECT_TRUE(TitleIsIdle(A()));
        EXPECT_FALSE(TitleIsIdle(B()));
        // A meeting invitation from A while B is in the call: B answers "in a call" (3) and
        // shows no pop-up. Held at the fake, so that A shows no notice of the answer.
        Server().SetForwarding(false);
        std::vector<Window> windowsB;
        for (const XWindowInfo& w : B().TopLevelWindows()) windowsB.push_back(w.id);
        fromB = FrameCount(kSessionB);
        std::vector<uint8_t> invite = RelayPayload(kMeetingInvite, kInviteType);
        std::vector<uint8_t> room(kRoomSize, 0);
        room[0] = 77;  // the room's id
        invite.insert(invite.end(), room.begin(), room.end());
        ASSERT_TRUE(Server().SendFrame(kSessionB, kCmdRelay, kA, invite));
        std::vector<uint8_t> answer;
        ASSERT_TRUE(WaitRelay(kSessionB, kMeetingInviteReply, kA, fromB, &answer));
        ASSERT_EQ(answer.size(), 5u);
        EXPECT_EQ(answer[4], 3) << "B's answer to the invitation is not 'in a call'";
        Sleep(1500);
        for (const XWindowInfo& w : B().TopLevelWindows()) {
            EXPECT_NE(std::find(windowsB.begin(), windowsB.end(), w.id), windowsB.end())
                << "B showed a window for the invitation";
        }
        Server().SetForwarding(true);
        ASSERT_TRUE(FromX(kSessionB, kHangup, {kB}));
        ASSERT_TRUE(B().WaitForTopLevelCount(1, kWaitMs));
        EXPECT_TRUE(TitleIsIdle(B()));
        EXPECT_TRUE(WaitLive(B(), 0));
    }

    // A group call: X calls A and B, both accept, X announces each to the other, and A and
    // B then run each other's cell. B leaves (X tells A), A keeps X; X's bye ends it.
    {
        SCOPED_TRACE("group call");
        const size_t fromA = FrameCount(kSessionA), fromB = FrameCount(kSessionB);
        ASSERT_TRUE(FromX(kSessionA, kRequest));
        ASSERT_TRUE(Answer(A(), true));
        ASSERT_TRUE(WaitRelay(kSessionA, kAccept, kX, fromA));
        ASSERT_TRUE(FromX(kSessionB, kRequest));
        ASSERT_TRUE(Answer(B(), true));
        ASSERT_TRUE(WaitRelay(kSessionB, kAccept, kX, fromB));
        // Each answers its member list with its short block to the other. X holds both
        // blocks until both lists are out, so that neither reaches a copy that has not yet
        // heard of its sender.
        Server().SetForwarding(false);
        ASSERT_TRUE(FromX(kSessionA, kMembers, {kB}));
        ASSERT_TRUE(FromX(kSessionB, kMembers, {kA}));
        std::vector<uint8_t> blockA, blockB;
        ASSERT_TRUE(WaitRelay(kSessionA, kConnect, kB, fromA, &blockA));
        ASSERT_TRUE(WaitRelay(kSessionB, kConnect, kA, fromB, &blockB));
        EXPECT_EQ(blockA.size(), 5u + 176u);
        EXPECT_EQ(blockB.size(), 5u + 176u);
        Server().SetForwarding(true);
        ASSERT_TRUE(Server().SendFrame(kSessionB, kCmdRelay, kA, blockA));
        ASSERT_TRUE(Server().SendFrame(kSessionA, kCmdRelay, kB, blockB));
        // Own camera and the other copy's; X sends no block of the whole size, so no cell.
        EXPECT_TRUE(WaitLive(A(), 2)) << "A does not show B";
        EXPECT_TRUE(WaitLive(B(), 2)) << "B does not show A";

        // B leaves with its hang-up button; its bye goes to X, who tells A.
        const size_t byeFrom = FrameCount(kSessionB);
        HangUpButton(B());
        ASSERT_TRUE(WaitRelay(kSessionB, kHangup, kX, byeFrom));
        EXPECT_TRUE(WaitLive(B(), 0));
        ASSERT_TRUE(FromX(kSessionA, kHangup, {kB}));
        EXPECT_TRUE(WaitLive(A(), 1)) << "A closed more than B's cell";
        EXPECT_FALSE(TitleIsIdle(A())) << "A's call with X ended with B's leaving";
        ASSERT_TRUE(FromX(kSessionA, kHangup, {kA}));
        EXPECT_TRUE(WaitLive(A(), 0));
        ASSERT_TRUE(A().WaitForTopLevelCount(1, kWaitMs));
        ASSERT_TRUE(B().WaitForTopLevelCount(1, kWaitMs));
        EXPECT_TRUE(TitleIsIdle(A()));
        EXPECT_TRUE(TitleIsIdle(B()));
    }

    // Both quit through their exit boxes.
    for (ProgramTerminal* t : {&A(), &B()}) {
        SCOPED_TRACE(t->Account().account);
        Front(*t);
        ASSERT_TRUE(t->QuitFromExitBox(kWaitMs));
        EXPECT_EQ(t->WaitExit(kWaitMs), 0) << t->ReadStderr();
    }
}

}  // namespace
