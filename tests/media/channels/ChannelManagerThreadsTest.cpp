// The manager with other threads in its channels: a camera's capture thread handing frames
// to a linked meeting stream while the manager ends (ASan: no frame reaches a closed meeting
// channel), and meeting threads walking the list for key frames while the UI thread creates
// and destroys channels and closes meeting channels that join those threads (TSan, and no
// deadlock).

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "media/channels/CAVChannelManager.h"
#include "media/channels/FakeOwner.h"
#include "media/channels/RecordingKinds.h"

namespace {

constexpr DWORD kRoom = 12;

void WaitFor(const std::atomic<int>& counter, int atLeast) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (counter.load() < atLeast && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

TEST(ManagerThreads, UninitWhileACaptureThreadSendsIntoItsMeetingStream) {
    RecordingKindsScope kinds;
    kinds.log.captureThreads = true;
    FakeOwner owner;
    owner.meetingId = kRoom;
    owner.meetingState = 2;
    for (int round = 0; round < 20; ++round) {
        CAVChannelManager manager;
        ASSERT_TRUE(manager.Init(&owner));
        // The meeting stream comes first in the list, so it would be closed first.
        ASSERT_NE(manager.CreateChannel(AV_CHANNEL_MEETING, 0, kRoom, 0, 0, 0, nullptr, 0, nullptr),
                  nullptr);
        ASSERT_NE(manager.CreateChannel(AV_CHANNEL_MY, 0, 0, 0, 0, 0, nullptr, 0, nullptr), nullptr);
        const int sent = kinds.log.framesSent.load();
        WaitFor(kinds.log.framesSent, sent + 50);
        manager.Uninit();
        EXPECT_TRUE(manager.GetChannels().empty());
    }
}

TEST(ManagerThreads, MeetingThreadsWalkTheListWhileTheUiThreadChangesIt) {
    RecordingKindsScope kinds;
    kinds.log.meetingThreads = true;
    FakeOwner owner;
    owner.meetingId = kRoom;
    CAVChannelManager manager;
    ASSERT_TRUE(manager.Init(&owner));
    auto ui = std::async(std::launch::async, [&] {
        for (int round = 0; round < 200; ++round) {
            manager.CreateChannel(AV_CHANNEL_MEETING, 0, kRoom, 1, 0, 0, nullptr, 0, nullptr);
            manager.CreateChannel(AV_CHANNEL_MY, 0, 0, 1, 0, 0, nullptr, 0, nullptr);
            manager.CreateChannel(AV_CHANNEL_MY, 0, 0, 2, 0, 0, nullptr, 0, nullptr);
            manager.CreateChannel(AV_CHANNEL_USER, 0, 9000 + round, 0, 0, 0, nullptr, 0, nullptr);
            const int asks = kinds.log.keyFrameAsks.load();
            WaitFor(kinds.log.keyFrameAsks, asks + 1);
            // Closes the meeting stream (joining its thread) and every camera.
            manager.DestroyAllChannels();
        }
        manager.Uninit();
    });
    // Generous: the machine is shared; a deadlock never ends.
    ASSERT_EQ(ui.wait_for(std::chrono::seconds(90)), std::future_status::ready)
        << "the UI thread did not finish: a deadlock with a meeting thread";
    ui.get();
    EXPECT_GT(kinds.log.keyFrameAsks.load(), 0);
}

}  // namespace
