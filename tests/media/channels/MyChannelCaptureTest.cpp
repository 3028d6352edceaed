// The local capture channel's captures, with the capture settings in a folder of the test's
// own: the watchdog that reopens a silent capture (an injected clock; the settings change in
// between show each reopen), and the engine's one microphone shared by camera 0 and the
// broadcast channel (the real engine of the manager on the null back end, which records silence in real
// time), and Close while the captures run.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>

#include "libs/mevik/video/VideoDevices.h"
#include "media/channels/CAVChannelManager.h"
#include "media/channels/CMyChannel.h"
#include "media/channels/ChannelFakes.h"
#include "media/channels/FakeOwner.h"
#include "media/settings/CaptureSettings.h"
#include "platform/PathResolver.h"
#include "platform/TestTempDir.h"
#include "platform/Tick.h"

namespace {

using channelfakes::FakeLocalSource;
using channelfakes::FakeRelay;
using channelfakes::WaitFor;

std::atomic<DWORD> g_now{0};
DWORD TestClock() { return g_now.load(); }

size_t SentCount(FakeLocalSource* s) {
    std::lock_guard<std::mutex> lock(s->m);
    return s->sent.size();
}

// Frames sent of payload type `type`.
size_t SentOfType(FakeLocalSource* s, uint8_t type) {
    std::lock_guard<std::mutex> lock(s->m);
    return size_t(std::count_if(s->sent.begin(), s->sent.end(),
                                [&](const channelfakes::Sent& f) { return f.type == type; }));
}

class MyChannelCapture : public ::testing::Test {
protected:
    void SetUp() override {
        SetDataRootOverride(dir.Path());
        ASSERT_TRUE(manager.Init(&owner));
    }
    void TearDown() override {
        for (CMyChannel* c : channels) c->Close();
        manager.Uninit();
        ClearVideoTestSourceOverride();
        SetDataRootOverride("");
    }
    CMyChannel* Open(DWORD number, DWORD mode, DWORD streamId) {
        tag_MEDIA_ADDRESS_INFO record;
        memset(&record, 0, sizeof(record));
        record.StreamID = streamId;
        auto* c = new CMyChannel(&manager);
        EXPECT_TRUE(c->Init(mode, 0, number, &relay, 0, &record, sizeof(record), nullptr));
        channels.push_back(c);
        return c;
    }
    void Close(CMyChannel* c) {
        c->Close();
        channels.erase(std::find(channels.begin(), channels.end(), c));
    }
    // Camera n captures from settings that cannot open: CaptureType type, device 99.
    static void SetCaptureType(int n, int type) {
        ASSERT_TRUE(WriteVideoCaptureSetting(n, type, 99, 4, 0, 6, 352, 288, 25, 384));
    }

    TestTempDir dir;
    FakeOwner owner;
    CAVChannelManager manager;
    FakeRelay relay;
    std::vector<CMyChannel*> channels;
};

// The capture kind records each reopen: a watchdog pass that reopens takes the type the
// settings hold at that moment.
TEST_F(MyChannelCapture, WatchdogReopensASilentCaptureOncePerTenSecondsButNeverANetworkCamera) {
    constexpr DWORD t0 = 50000;
    g_now.store(t0);
    SetCaptureType(5, 0);
    // The network camera is a closed port on this machine.
    ASSERT_TRUE(WriteIPCSetting(5, 0, "127.0.0.1", 1, "", "", 0, 0));
    CMyChannel* ch = Open(5, 2, 0x3305);
    ch->SetClock(&TestClock);
    ASSERT_EQ(ch->GetCaptureKind(), 0);
    ch->OnTimer(1);  // the first pass takes now as the last picture
    struct Step {
        DWORD at;     // ms after t0
        int setType;  // written before the pass; -1: unchanged
        int kind;     // the capture kind after the pass
    } steps[] = {
        {9999, 2, 0},    // under 10 s: nothing reopened
        {10000, -1, 2},  // 10 s without a picture: reopened from the settings
        {19999, 0, 2},   // not again within 10 s of the reopen
        {20000, -1, 0},
        {30000, 3, 1},   // reopened as a network camera
        {40000, 0, 1},   // which reconnects by itself and is never reopened here
        {60000, -1, 1},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.at);
        if (s.setType >= 0) SetCaptureType(5, s.setType);
        g_now.store(t0 + s.at);
        ch->OnTimer(0);
        EXPECT_EQ(ch->GetCaptureKind(), s.kind);
    }
    EXPECT_EQ(ch->GetFrameRate(), 0);
}

// Camera 0 and the broadcast channel are two sinks of the engine's one microphone: opening
// and closing one leaves the other's audio going. Camera 3 has no microphone at all.
TEST_F(MyChannelCapture, BroadcastChannelComesAndGoesWhileCameraZeroSendsAudio) {
    ASSERT_TRUE(WriteAudioCaptureSetting(0, 0, 100, 21, 0, 0, 0, 0, 0));
    SetCaptureType(3, 0);
    CMyChannel* camera0 = Open(0, 1, 0x3300);
    FakeLocalSource* zero = relay.LastLocal();
    CMyChannel* camera3 = Open(3, 0, 0x3303);
    FakeLocalSource* three = relay.LastLocal();
    ASSERT_TRUE(WaitFor([&] { return SentCount(zero) >= 5; }, 10000)) << "camera 0 sends no audio";
    EXPECT_EQ(camera0->GetAudioCodec(), 21u);

    CMyChannel* broadcast = Open(100, 1, 0x3364);
    FakeLocalSource* hundred = relay.LastLocal();
    ASSERT_TRUE(WaitFor([&] { return SentCount(hundred) >= 5; }, 10000));
    const size_t before = SentCount(zero);
    ASSERT_TRUE(WaitFor([&] { return SentCount(zero) >= before + 5; }, 10000))
        << "camera 0's audio stopped when the broadcast channel opened";
    broadcast->RestartAudioCapture();
    const size_t afterRestart = SentCount(zero);
    ASSERT_TRUE(WaitFor([&] { return SentCount(zero) >= afterRestart + 5; }, 10000))
        << "camera 0's audio stopped when the broadcast channel restarted its microphone";
    Close(broadcast);
    const size_t afterClose = SentCount(zero);
    EXPECT_TRUE(WaitFor([&] { return SentCount(zero) >= afterClose + 5; }, 10000))
        << "camera 0's audio stopped with the broadcast channel";
    {
        std::lock_guard<std::mutex> lock(zero->m);
        for (const channelfakes::Sent& f : zero->sent) EXPECT_EQ(f.type, 21);
    }
    EXPECT_EQ(SentCount(three), 0u) << "camera 3 sent audio";
    (void)camera3;
}

// Camera 0 on the media library's test source and the engine's microphone: Close while
// either or both capture returns within a generous bound (a Close that waited for a capture
// thread's own time-outs would take far longer).
TEST_F(MyChannelCapture, CloseWhileCapturingReturnsPromptly) {
    SetVideoTestSourceEnabled(true);
    const int testSource = GetVideoCaptureDeviceCount() - 1;
    ASSERT_TRUE(WriteVideoCaptureSetting(0, 0, testSource, 4, 0, 6, 352, 288, 25, 512));
    ASSERT_TRUE(WriteAudioCaptureSetting(0, 0, 100, 21, 0, 0, 0, 0, 0));
    const struct {
        const char* name;
        DWORD mode;
        bool video, audio;
    } cases[] = {
        {"video and microphone", 0, true, true},
        {"video only", 2, true, false},
        {"microphone only", 1, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CMyChannel* ch = Open(0, c.mode, 0x3300);
        FakeLocalSource* s = relay.LastLocal();
        ASSERT_TRUE(WaitFor(
            [&] {
                return (!c.video || SentOfType(s, 106) >= 3) && (!c.audio || SentOfType(s, 21) >= 3);
            },
            15000))
            << SentOfType(s, 106) << " video, " << SentOfType(s, 21) << " audio frames";
        const auto start = std::chrono::steady_clock::now();
        Close(ch);
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::steady_clock::now() - start)
                            .count();
        EXPECT_LT(ms, 5000);
        const size_t after = SentCount(s);
        SleepMs(200);
        EXPECT_EQ(SentCount(s), after) << "frames after Close";
    }
}

}  // namespace
