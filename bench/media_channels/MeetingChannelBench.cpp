// The meeting channel's send path against its bare part, in one run.
//
// BM_SendVideoFrame: one 20000-byte encoded frame through CMeetingChannel::SendVideoFrame on
// a channel connected to a fake MCU that asked for video (copy into a queue item, header,
// sequence number, push) against a bare ZRDataPool2::PushCopy of the same 12 + 20000 bytes
// (baseline). Counters: p99 microseconds per call of each (target < 100 us) and the ratio
// of the means.
// BM_PlayoutPacing: 250 audio frames stamped 40 ms apart, sent by the fake MCU in real time,
// played by the channel's playout thread into the mixer (times of the mixer writes), against
// a bare thread sleeping until each 40 ms step of an ideal schedule (baseline). Counters: p99
// of |interval - 40 ms| of each (target <= 5 ms).
// BM_StalledMcuMemory: 60 s of 25 fps 20000-byte frames to an MCU that stopped reading after
// asking for video. Counters: resident set growth in KiB over the minute, the growth in its
// last 30 s, and the frames left queued at the end (reported).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <mutex>

#include "framework/runtime/ZRDataPool2.h"
#include "libs/mevik/audio/IAudioCodec.h"
#include "media_channels/BenchRss.h"
#include "tests/media/channels/SpeexTestFrame.h"
#include "tests/support/RecordingAVManager.h"
#include "tests/support/TapEngine.h"
#include "media/channels/api/AVChannelRecords.h"
#include "media/channels/api/CAVManager.h"
#include "media/channels/CMeetingChannel.h"
#include "peers/FakeMcu.h"

namespace {

using Clock = std::chrono::steady_clock;

class PortOwner : public IAVManagerOwner {
public:
    const tag_VTDU_INFO* GetOwnVtduInfo1() override { return &vtdu; }
    const tag_VTDU_INFO* GetOwnVtduInfo2() override { return &vtdu; }
    bool GetMeetingVtduInfo(tag_VTDU_INFO*) override { return false; }
    DWORD GetMeetingId() override { return 1; }
    int32_t GetMeetingState() override { return 2; }
    int32_t GetMeetingUserType(DWORD) override { return 5; }
    WORD GetMeetingMCUPort() override { return port; }
    void PreferServerHost(char[4][30]) override {}
    const char* GetOwnDisplayName() override { return "bench"; }
    DWORD GetTerminalId() override { return 1; }
    void PostRelayStationLinkState(DWORD, BYTE) override {}
    tag_VTDU_INFO vtdu{};
    WORD port = 0;
};

double P99Us(std::vector<double> ns) {
    if (ns.empty()) return 0;
    std::sort(ns.begin(), ns.end());
    return ns[ns.size() * 99 / 100] / 1000.0;
}

// The fake MCU on 127.0.0.2 and an owner that names its port.
struct McuPeer {
    FakeMcu mcu;
    PortOwner owner;
    bool Start() {
        if (!mcu.Start("127.0.0.2")) return false;
        owner.port = mcu.GetPort();
        return true;
    }
};

// A meeting channel of the manager connected to the fake MCU on 127.0.0.2 (null on failure).
CMeetingChannel* OpenOnMcu(CAVManager& manager) {
    tag_MEETING_CHANNEL_INFO info{};
    info.McuIP[0] = 0x7F000002;
    auto* channel = new CMeetingChannel(&manager);
    if (!channel->Init(0, 1, 0, nullptr, 0, &info, sizeof(info), nullptr)) {
        channel->Close();
        return nullptr;
    }
    return channel;
}

// Asks for video and waits until the channel takes a key frame of `frame` (at most 5 s).
void StartVideo(FakeMcu& mcu, CMeetingChannel* channel, const std::vector<BYTE>& frame) {
    mcu.Send(0, FakeMcu::ControlBytes(2));
    const auto until = Clock::now() + std::chrono::seconds(5);
    while (!channel->SendVideoFrame(6, frame.data(), int(frame.size()), 1, 25, 0) &&
           Clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

void BM_SendVideoFrame(benchmark::State& state) {
    McuPeer peer;
    if (!peer.Start()) {
        state.SkipWithError("no listener");
        return;
    }
    FakeMcu& mcu = peer.mcu;
    PortOwner& owner = peer.owner;
    CAVManager manager;
    manager.Init(&owner);
    CMeetingChannel* channel = OpenOnMcu(manager);
    if (!channel) {
        state.SkipWithError("init");
        return;
    }
    const std::vector<BYTE> frame(20000, 0x5A);
    StartVideo(mcu, channel, frame);
    std::vector<double> sendNs, poolNs;
    ZRDataPool2 pool;
    std::vector<uint8_t> bare(12 + frame.size(), 0x5A);
    DWORD ts = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        channel->SendVideoFrame(6, frame.data(), int(frame.size()), 0, 25, ts += 40);
        auto t1 = Clock::now();
        pool.PushCopy(bare.data(), int32_t(bare.size()));
        auto t2 = Clock::now();
        sendNs.push_back(double(std::chrono::duration_cast<std::chrono::nanoseconds>(t1 - t0).count()));
        poolNs.push_back(double(std::chrono::duration_cast<std::chrono::nanoseconds>(t2 - t1).count()));
        if (pool.GetCount() > 64) pool.Clear();
        // Keep the send queue from growing without bound on a slow machine.
        while (channel->GetQueuedCount() > 64) std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    double sendMean = 0, poolMean = 0;
    for (double v : sendNs) sendMean += v;
    for (double v : poolNs) poolMean += v;
    state.counters["send_p99_us"] = P99Us(sendNs);
    state.counters["pool_p99_us"] = P99Us(poolNs);
    state.counters["mean_ratio"] = poolMean > 0 ? sendMean / poolMean : 0;
    channel->Close();
    mcu.Stop();
}
BENCHMARK(BM_SendVideoFrame)->Iterations(5000)->UseRealTime();

// p99 of |interval - stepMs| in ms.
double P99IntervalError(const std::vector<Clock::time_point>& t, double stepMs) {
    std::vector<double> err;
    for (size_t i = 1; i < t.size(); ++i) {
        err.push_back(std::fabs(std::chrono::duration<double, std::milli>(t[i] - t[i - 1]).count() - stepMs));
    }
    if (err.empty()) return 0;
    std::sort(err.begin(), err.end());
    return err[err.size() * 99 / 100];
}

void BM_PlayoutPacing(benchmark::State& state) {
    constexpr int kFrames = 250;
    for (auto _ : state) {
        McuPeer peer;
        if (!peer.Start()) {
            state.SkipWithError("no listener");
            return;
        }
        FakeMcu& mcu = peer.mcu;
        PortOwner& owner = peer.owner;
        TimedTapEngine engine;
        RecordingAVManager manager{&engine};
        manager.Init(&owner);
        const std::vector<uint8_t> frame = OneSpeexWideFrame();
        CMeetingChannel* channel = frame.empty() ? nullptr : OpenOnMcu(manager);
        if (!channel) {
            state.SkipWithError("init");
            return;
        }
        const auto until = Clock::now() + std::chrono::seconds(5);
        while (!channel->IsConnected() && Clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        const auto start = Clock::now();
        for (int i = 0; i < kFrames; ++i) {
            std::this_thread::sleep_until(start + std::chrono::milliseconds(40 * i));
            mcu.Send(0, FakeMcu::MediaBytes(21, 6, uint16_t(i + 1), uint32_t(40 * i), frame));
        }
        const auto deadline = Clock::now() + std::chrono::seconds(5);
        while (engine.Times().size() < size_t(kFrames) && Clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        const std::vector<Clock::time_point> played = engine.Times();
        channel->Close();
        mcu.Stop();

        std::vector<Clock::time_point> ideal;
        const auto s0 = Clock::now();
        for (int i = 0; i < kFrames; ++i) {
            std::this_thread::sleep_until(s0 + std::chrono::milliseconds(40 * i));
            ideal.push_back(Clock::now());
        }
        state.counters["played"] = double(played.size());
        state.counters["channel_p99_err_ms"] = P99IntervalError(played, 40);
        state.counters["ideal_p99_err_ms"] = P99IntervalError(ideal, 40);
    }
}
BENCHMARK(BM_PlayoutPacing)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_StalledMcuMemory(benchmark::State& state) {
    for (auto _ : state) {
        McuPeer peer;
        if (!peer.Start()) {
            state.SkipWithError("no listener");
            return;
        }
        FakeMcu& mcu = peer.mcu;
        PortOwner& owner = peer.owner;
        CAVManager manager;
        manager.Init(&owner);
        CMeetingChannel* channel = OpenOnMcu(manager);
        if (!channel) {
            state.SkipWithError("init");
            return;
        }
        const std::vector<BYTE> frame(20000, 0x5A);
        StartVideo(mcu, channel, frame);
        mcu.StopReading(0);
        const long r0 = RssKiB();
        long rHalf = r0;
        const auto start = Clock::now();
        for (int i = 1; i <= 60 * 25; ++i) {
            std::this_thread::sleep_until(start + std::chrono::milliseconds(40 * i));
            channel->SendVideoFrame(6, frame.data(), int(frame.size()), i % 50 == 0, 25,
                                    DWORD(40 * i));
            if (i == 30 * 25) rHalf = RssKiB();
        }
        const long r1 = RssKiB();
        state.counters["growth_kib"] = double(r1 - r0);
        state.counters["last_30s_growth_kib"] = double(r1 - rHalf);
        state.counters["queued_frames"] = double(channel->GetQueuedCount());
        const auto c0 = Clock::now();
        channel->Close();
        state.counters["close_ms"] =
            std::chrono::duration<double, std::milli>(Clock::now() - c0).count();
        mcu.Stop();
    }
}
BENCHMARK(BM_StalledMcuMemory)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
BENCHMARK_MAIN();
