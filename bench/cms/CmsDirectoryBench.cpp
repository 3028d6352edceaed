// Loading a large directory: 10,000 devices, 40,000 channels and 5,000 users sent by a fake
// management server as list frames over loopback after the login, handled by the dispatcher
// on the pumping thread. Reports the time from the first list frame to complete maps and
// the longest handling time of a single frame. Baseline in the same run: the same frames
// over the same link with the list parsers switched off (transport and queueing only); the
// ratio is load / baseline.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "cms/CCMSSessionMgr.h"
#include "peers/CmsWire.h"
#include "peers/FakeCmsServer.h"
#include "platform/MessageOnlyWindow.h"
#include "platform/Tick.h"

namespace {

constexpr uint32_t kDevices = 10000;
constexpr uint32_t kChannels = 40000;
constexpr uint32_t kUsers = 5000;
// Each total must be a multiple of its per-frame size. AddLists writes full frames only, and the
// integer division in kListFrames would drop a partial one.
constexpr uint32_t kDevicesPerFrame = 500;
constexpr uint32_t kChannelsPerFrame = 1000;
constexpr uint32_t kUsersPerFrame = 500;
// 10000 / 500 + 40000 / 1000 + 5000 / 500 = 20 + 40 + 10 = 70 frames. RunLoad pumps until the
// session has counted this many.
constexpr uint32_t kListFrames = kDevices / kDevicesPerFrame + kChannels / kChannelsPerFrame +
                                 kUsers / kUsersPerFrame;

typedef std::chrono::steady_clock Clock;

// The session posts its notices to a message-only window, so frames are drained, parsed and timed
// on the thread that calls Pump. The list handlers go through Timed, which counts a frame whether
// or not it is parsed; load and baseline therefore end on the same count.
class BenchSession : public CCMSSessionMgr {
public:
    explicit BenchSession(bool parse)
        : m_bParse(parse), m_window([this](UINT msg, WPARAM w, LPARAM l) {
              if (msg == WM_CMS_DATA) {
                  // The On...List overrides below run inside this call, so the counters need no
                  // lock.
                  DrainReceivedFrames();
              } else if (msg == WM_CMS_STATE && w == CMS_NOTIFY_STATE) {
                  SetState(static_cast<int32_t>(l));
              }
              return LRESULT{0};
          }) {
        SetNotifyWindow(m_window.GetSafeHwnd(), WM_CMS_STATE, WM_CMS_DATA);
    }
    // Uninit runs here, while m_window still exists as the notify target; members are destroyed
    // only after this body.
    ~BenchSession() override { Uninit(); }

    // These two lists are neither parsed nor counted, so they cannot stand in for one of the
    // expected frames.
    void OnEventTypeList(const BYTE*, int32_t) override {}
    void OnDeviceUrl(const BYTE*, int32_t) override {}
    void OnDeviceList(const BYTE* d, int32_t n) override { Timed([&] { CCMSSessionMgr::OnDeviceList(d, n); }); }
    void OnChannelList(const BYTE* d, int32_t n) override { Timed([&] { CCMSSessionMgr::OnChannelList(d, n); }); }
    void OnUserList(const BYTE* d, int32_t n) override { Timed([&] { CCMSSessionMgr::OnUserList(d, n); }); }

    void Pump() { m_window.WaitAndPump(2); }

    uint32_t frames = 0;
    Clock::time_point first;
    Clock::duration longest{};

private:
    template <typename F>
    void Timed(F body) {
        const auto start = Clock::now();
        // The stamp is taken before the body, so the total includes the first frame's own parsing.
        if (frames++ == 0) {
            first = start;
        }
        if (m_bParse) {
            body();
        }
        longest = std::max(longest, Clock::now() - start);
    }

    bool m_bParse;
    MessageOnlyWindow m_window;
};

void AddLists(FakeCmsServer& server) {
    using cmswire::Buf;
    for (uint32_t base = 0; base < kDevices; base += kDevicesPerFrame) {
        Buf b;
        b.U32(kDevicesPerFrame);
        for (uint32_t i = base; i < base + kDevicesPerFrame; ++i) {
            // The name's length byte counts UTF-8 bytes, not characters: the prefix takes 7 and
            // the number at most 4, so 11 fits easily.
            const std::string name = "\xE8\xAE\xBE\xE5\xA4\x87-" + std::to_string(i);  // 设备-n
            b.U32(1).U32(i + 1).U32(i % 100).U32(0).F64(0).F64(0).U32(0).U32(0);
            b.U8(0).U8(i % 2).U8(static_cast<uint8_t>(name.size())).U8(6).U32(0).Str(name);
        }
        server.AddFrameAfterLogin("bench", 80047, 0, b.b);
    }
    for (uint32_t base = 0; base < kChannels; base += kChannelsPerFrame) {
        Buf b;
        b.U32(kChannelsPerFrame);
        for (uint32_t i = base; i < base + kChannelsPerFrame; ++i) {
            const std::string name = "\xE9\x80\x9A\xE9\x81\x93-" + std::to_string(i);  // 通道-n
            // Four channels go to each device, whose ids start at 1: i = 5 gives channel 6 on
            // device 2 with index 1, and i = 39999 gives device 10000, the last one sent.
            b.U32(i + 1).U32(i / 4 + 1).F64(0).F64(0).U32(0).U32(0).U32(0);
            b.U8(i % 4).U8(2).U8(0).U8(static_cast<uint8_t>(name.size())).Str(name);
        }
        server.AddFrameAfterLogin("bench", 80048, 0, b.b);
    }
    for (uint32_t base = 0; base < kUsers; base += kUsersPerFrame) {
        Buf b;
        b.U32(kUsersPerFrame);
        for (uint32_t i = base; i < base + kUsersPerFrame; ++i) {
            cmswire::User u;
            u.terminalId = 0;
            // Ids run from 1000 to 5999, clear of the login's user id 1.
            u.userId = 1000 + i;
            u.account = "user" + std::to_string(i);
            u.name = "\xE7\x94\xA8\xE6\x88\xB7" + std::to_string(i);  // 用户n
            const auto r = cmswire::UserFull(u);
            b.Bytes(r.data(), r.size());
        }
        server.AddFrameAfterLogin("bench", 82003, 0, b.b);
    }
}

void RunLoad(benchmark::State& state, bool parse) {
    double totalMs = 0;
    double longestMs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // A new server and session per iteration make every load start from empty maps.
        FakeCmsServer server;
        if (!server.Start()) {
            state.SkipWithError("fake server did not start");
            return;
        }
        cmswire::LoginReply reply;
        reply.userId = 1;
        reply.terminalId = 1;
        server.SetLoginReply("bench", 1, cmswire::BuildLoginReply(reply));
        // The frames are queued before StartSession, so building them is not part of the load.
        AddLists(server);
        BenchSession session(parse);
        session.Init();
        session.SetLoginInfo(9, "127.0.0.1", server.GetPort(), "bench", "pw", 0, 0);
        state.ResumeTiming();
        session.StartSession();
        const DWORD start = GetTickCount();
        // The 30-second limit ends the wait if frames go missing; the count check below then
        // reports the error.
        while (session.frames < kListFrames && TickElapsed(start, GetTickCount()) < 30000) {
            session.Pump();
        }
        const auto done = Clock::now();
        state.PauseTiming();
        // The map sizes are checked only when parsing, since the baseline leaves the lists unread.
        if (session.frames < kListFrames ||
            (parse && (session.GetDevices().size() != kDevices ||
                       session.GetChannels().size() != kChannels ||
                       session.GetAllUsers().size() != kUsers + 1))) {
            state.SkipWithError("the directory did not complete");
            return;
        }
        totalMs += std::chrono::duration<double, std::milli>(done - session.first).count();
        // This keeps the worst frame over all iterations, whereas the load time is averaged.
        longestMs = std::max(longestMs,
                             std::chrono::duration<double, std::milli>(session.longest).count());
        session.StopSession();
        state.ResumeTiming();
    }
    state.counters["first_frame_to_complete_ms"] = totalMs / static_cast<double>(state.iterations());
    state.counters["longest_frame_ms"] = longestMs;
}

void BM_DirectoryLoad(benchmark::State& state) { RunLoad(state, true); }
void BM_DirectoryTransportBaseline(benchmark::State& state) { RunLoad(state, false); }

// With the count fixed at 5, each reported load time is the mean of five complete loads.
BENCHMARK(BM_DirectoryTransportBaseline)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_DirectoryLoad)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
