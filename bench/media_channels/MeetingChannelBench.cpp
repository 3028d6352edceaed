// The meeting channel's send path against its bare part, in one run.
//
// BM_SendVideoFrame: one 20000-byte encoded frame through CMeetingChannel::SendVideoFrame on
// a channel connected to a fake MCU that asked for video (copy into a queue item, header,
// sequence number, push) against a bare ZRDataPool2::PushCopy of the same 12 + 20000 bytes
// (baseline). Counters: p99 microseconds per call of each (target < 100 us) and the ratio
// of the means.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

#include "framework/runtime/ZRDataPool2.h"
#include "media/channels/AVChannelRecords.h"
#include "media/channels/CAVManager.h"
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

void BM_SendVideoFrame(benchmark::State& state) {
    FakeMcu mcu;
    if (!mcu.Start("127.0.0.2")) {
        state.SkipWithError("no listener");
        return;
    }
    PortOwner owner;
    owner.port = mcu.GetPort();
    CAVManager manager;
    manager.Init(&owner);
    tag_MEETING_CHANNEL_INFO info{};
    info.McuIP[0] = 0x7F000002;
    auto* channel = new CMeetingChannel(&manager);
    if (!channel->Init(0, 1, 0, nullptr, 0, &info, sizeof(info), nullptr)) {
        state.SkipWithError("init");
        channel->Close();
        return;
    }
    const std::vector<BYTE> frame(20000, 0x5A);
    mcu.Send(0, FakeMcu::ControlBytes(2));
    const auto until = Clock::now() + std::chrono::seconds(5);
    while (!channel->SendVideoFrame(6, frame.data(), int(frame.size()), 1, 25, 0) &&
           Clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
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

}  // namespace
BENCHMARK_MAIN();
