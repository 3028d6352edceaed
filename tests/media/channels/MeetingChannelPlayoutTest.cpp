// Playout of the MCU's stream: received audio reaches the mixer paced by its timestamps
// (40 ms apart stays 40 ms apart), a step of 100 ms or more is played without waiting, and
// a stamp behind the previous one (audio and video interleave) is no pause of four billion
// milliseconds. Times are those of the mixer writes.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <mutex>
#include <thread>
#include <vector>

#include "libs/mevik/audio/IAudioCodec.h"
#include "media/channels/api/AVChannelRecords.h"
#include "media/channels/api/CAVManager.h"
#include "media/channels/CMeetingChannel.h"
#include "media/channels/FakeOwner.h"
#include "media/channels/SpeexTestFrame.h"
#include "support/RecordingAVManager.h"
#include "support/TapEngine.h"
#include "peers/FakeMcu.h"

namespace {

using Clock = std::chrono::steady_clock;

int64_t Ms(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(b - a).count();
}

}  // namespace

TEST(MeetingChannelPlayout, PacedByTimestampsAndALargeStepIsNotWaited) {
    FakeMcu mcu;
    ASSERT_TRUE(mcu.Start("127.0.0.2"));
    FakeOwner owner;
    owner.mcuPort = mcu.GetPort();
    TimedTapEngine engine;
    RecordingAVManager manager{&engine};
    manager.Init(&owner);
    const std::vector<uint8_t> frame = OneSpeexWideFrame();
    ASSERT_FALSE(frame.empty());

    tag_MEETING_CHANNEL_INFO info{};
    info.McuIP[0] = 0x7F000002;
    tag_MEETING_TIMING timing;
    timing.dwKeepAliveMs = 1000;
    auto* channel = new CMeetingChannel(&manager, timing);
    ASSERT_TRUE(channel->Init(0, 1, 0, nullptr, 0, &info, sizeof(info), nullptr));
    channel->SetReceiveDelay(300);
    // Stamps 40 ms apart, sent in real time; one step of 150 ms (sent 150 ms later) and one
    // stamp that goes back by 10 ms in between.
    std::vector<uint32_t> stamps;
    for (uint32_t t = 0; t <= 400; t += 40) stamps.push_back(t);
    stamps.push_back(390);  // behind the previous stamp
    for (uint32_t t = 550; t <= 750; t += 40) stamps.push_back(t);
    const auto start = Clock::now();
    uint16_t seq = 1;
    uint32_t previous = 0;
    for (uint32_t t : stamps) {
        if (t > previous) std::this_thread::sleep_until(start + std::chrono::milliseconds(t));
        previous = std::max(previous, t);
        ASSERT_TRUE(mcu.Send(0, FakeMcu::MediaBytes(21, 6, seq++, t, frame)));
    }
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    while (engine.Times().size() < stamps.size() && Clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    const std::vector<Clock::time_point> times = engine.Times();
    channel->Close();
    mcu.Stop();
    ASSERT_EQ(times.size(), stamps.size());
    // Steady packets: each played about 40 ms after the one before (generous on a loaded
    // machine).
    std::vector<int64_t> steady;
    for (size_t i = 2; i < 11; ++i) steady.push_back(Ms(times[i - 1], times[i]));
    std::sort(steady.begin(), steady.end());
    EXPECT_GE(steady[steady.size() / 2], 30);
    EXPECT_LE(steady[steady.size() / 2], 55);
    // 390 after 400: no pause; 550 after 390: a step of 160 is played without waiting for it
    // (it has been buffered since it arrived 150 ms after 400).
    EXPECT_LT(Ms(times[11], times[12]), 100);
    EXPECT_LT(Ms(times[10], times[12]), 140);
}
