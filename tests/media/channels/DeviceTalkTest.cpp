// The device talk channel with a recording relay manager: what it subscribes, publishes and
// sends, and what it plays.

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <mutex>
#include <vector>

#include "media/channels/api/AVChannelRecords.h"
#include "media/channels/api/CAVManager.h"
#include "media/channels/CDeviceTalkChannel.h"
#include "media/channels/FakeOwner.h"
#include "media/channels/FakeReceiveSource.h"
#include "support/RecordingAVManager.h"
#include "support/TapEngine.h"
#include "media/channels/StubRelayManager.h"
#include "platform/Tick.h"

namespace {

// One PublishToRelay call as the tests read it: the first address of the list it was given, copied
// into a string, and the port. The other addresses and the ids are dropped.
struct Publish {
    std::string host;
    uint16_t port;
};

// A local source that keeps its publishing targets and the frames sent (any thread).
class TalkLocal : public IVideoLocalSource {
public:
    // Id 0 is refused, so a channel that opened its source without a stream id would see the open
    // fail.
    bool Open(uint32_t id, void*, IVideoLocalSourceEvent*) override { return id != 0; }
    void Close() override { closed = true; }
    bool SendFrame(const uint8_t*, uint32_t, uint8_t type, uint8_t, uint8_t, uint32_t) override {
        // Frames may arrive on a thread other than the test's, so the test reads types through
        // FrameCount() and Types(), which take the same lock.
        std::lock_guard<std::mutex> lock(m);
        types.push_back(type);
        return true;
    }
    bool PublishToRelay(uint32_t, uint32_t, const char (*a)[RELAY_ADDRESS_SIZE], int,
                        uint16_t port) override {
        publishes.push_back({a[0], port});
        return true;
    }
    void RemoveStream(uint32_t) override {}
    void Clear() override {}
    size_t FrameCount() {
        std::lock_guard<std::mutex> lock(m);
        return types.size();
    }
    // Answers a copy, so the caller can walk it without the lock while further frames are
    // appended.
    std::vector<uint8_t> Types() {
        std::lock_guard<std::mutex> lock(m);
        return types;
    }

    std::mutex m;
    std::vector<uint8_t> types;
    std::vector<Publish> publishes;
    bool closed = false;
};

// Registers local sources by id as the relay does: a second one under a live id is refused.
class TalkRelay : public StubRelayManager {
public:
    bool HasLocalSource(uint32_t id) override { return live.count(id) != 0; }
    // Frees the id and nothing more: the object stays in locals and is not closed here. A source
    // that reads closed afterwards was therefore closed by the channel itself.
    void DestroyLocalSource(uint32_t id) override { live.erase(id); }
    bool CreateLocalSource(uint32_t id, IVideoLocalSource** out) override {
        // A refusal leaves *out untouched. A talk that did not destroy its source on closing would
        // make the next one with the same id fail here.
        if (live.count(id)) return false;
        locals.emplace_back(new TalkLocal);
        live[id] = locals.back().get();
        *out = locals.back().get();
        return true;
    }
    bool CreateReceiveSource(uint32_t, IVideoReceiveSource** out) override {
        sources.emplace_back(new FakeSource);
        *out = sources.back().get();
        return true;
    }

    // live holds plain pointers by id, while locals owns every source until the fixture ends.
    // Tests rely on this to look at a source after its id is gone.
    std::map<uint32_t, TalkLocal*> live;
    std::vector<std::unique_ptr<TalkLocal>> locals;
    std::vector<std::unique_ptr<FakeSource>> sources;
};

// Moves "server.host" forward, as the monitoring layer does for its own host.
class TalkOwner : public FakeOwner {
public:
    // Swaps whole 30-byte slots, so the host that was first is kept and not lost: {"relay.one",
    // "server.host"} becomes {"server.host", "relay.one"}. Slot 0 is skipped because a match there
    // is already in front.
    void PreferServerHost(char hosts[4][30]) override {
        for (int i = 1; i < 4; ++i) {
            if (strcmp(hosts[i], "server.host") == 0) {
                char first[30];
                memcpy(first, hosts[0], 30);
                memcpy(hosts[0], hosts[i], 30);
                memcpy(hosts[i], first, 30);
            }
        }
    }
};


class DeviceTalk : public ::testing::Test {
protected:
    static constexpr DWORD kDevice = 77;
    // The terminal's own relays get ids 10 and 20. The tests choose the device's relay ids against
    // these two to make a relay shared or foreign.
    void SetUp() override {
        owner.vtdu1.ID = 10;
        snprintf(owner.vtdu1.Address[0], 30, "10.0.0.10");
        owner.vtdu1.Port = 9000;
        owner.vtdu2.ID = 20;
        snprintf(owner.vtdu2.Address[0], 30, "10.0.0.20");
        owner.vtdu2.Port = 9002;
        manager.Init(&owner);
    }
    void TearDown() override {
        // The channel goes before the manager it was made with. A test that closes the channel
        // itself sets the pointer to nullptr, so that it is not closed a second time here.
        if (channel) channel->Close();
        manager.Uninit();
    }
    // Opens with the values Init accepts: mode 1, the exact record size and two non-zero stream
    // ids. The caller keeps the result in channel so that TearDown closes it; a refused channel is
    // closed here and answered as nullptr.
    CDeviceTalkChannel* Open(DWORD localStream = 500, DWORD deviceStream = 600) {
        tag_DEVICE_TALK_INFO info{localStream, deviceStream};
        auto* c = static_cast<CDeviceTalkChannel*>(CreateDeviceTalkChannel(&manager));
        if (!c->Init(1, kDevice, 0, &relay, 0, &info, sizeof(info), nullptr)) {
            c->Close();
            return nullptr;
        }
        return c;
    }
    // The first relay lists "relay.one" before "server.host", so finding "server.host" in front
    // proves that the owner's PreferServerHost was applied. The second relay has no such host and
    // keeps "relay.two". Unset slots stay empty through the memset.
    static tag_DEVICE_TALK_UPDATE Update(DWORD stream, int8_t codec, DWORD d1, DWORD d2) {
        tag_DEVICE_TALK_UPDATE u;
        memset(&u, 0, sizeof(u));
        u.AudioCodec = codec;
        u.DeviceStreamID = stream;
        u.VTDU[0].ID = d1;
        snprintf(u.VTDU[0].Address[0], 30, "relay.one");
        snprintf(u.VTDU[0].Address[1], 30, "server.host");
        u.VTDU[0].Port = 7001;
        u.VTDU[1].ID = d2;
        snprintf(u.VTDU[1].Address[0], 30, "relay.two");
        u.VTDU[1].Port = 7002;
        return u;
    }

    TalkOwner owner;
    TapEngine engine;
    // Built with the engine's address, so the engine is declared before it and outlives it.
    RecordingAVManager manager{&engine};
    TalkRelay relay;
    CDeviceTalkChannel* channel = nullptr;
};

TEST_F(DeviceTalk, InitRefusesWrongModeSizeOrZeroIds) {
    tag_DEVICE_TALK_INFO info{500, 600};
    struct Case {
        DWORD mode;
        int size;
        DWORD local, device;
    } cases[] = {{2, 8, 500, 600}, {1, 7, 500, 600}, {1, 8, 0, 600}, {1, 8, 500, 0}};
    for (const Case& c : cases) {
        info = {c.local, c.device};
        IAVChannelBase* ch = CreateDeviceTalkChannel(&manager);
        EXPECT_FALSE(ch->Init(c.mode, kDevice, 0, &relay, 0, &info, c.size, nullptr));
        ch->Close();
    }
    EXPECT_TRUE(relay.sources.empty());
    EXPECT_TRUE(relay.locals.empty());
}

TEST_F(DeviceTalk, AnUpdateForAnotherStreamStoresButOpensNothing) {
    channel = Open();
    ASSERT_NE(channel, nullptr);
    // The channel was opened for device stream 600, so 601 does not match. The relays are still
    // stored, which GetRelay(1) shows.
    const tag_DEVICE_TALK_UPDATE u = Update(601, 20, 30, 31);
    channel->UpdateInfo(&u, sizeof(u));
    EXPECT_FALSE(channel->IsStarted());
    EXPECT_TRUE(relay.sources.empty());
    EXPECT_TRUE(relay.locals.empty());
    EXPECT_STREQ(channel->GetRelay(1).Address[0], "relay.two");
    // A wrong size is not taken at all.
    const tag_DEVICE_TALK_UPDATE other = Update(600, 20, 30, 31);
    // Stream 600 would match this time, so the size alone keeps the talk from starting.
    channel->UpdateInfo(&other, 260);
    EXPECT_FALSE(channel->IsStarted());
}

// The receive entry: B is the device's relay when it is one of the own blocks, else the
// cascade from the device's first relay through the own first relay. Relay id 0 is never
// shared.
TEST_F(DeviceTalk, MatchingUpdateSubscribesAudioOnlyThroughTheRightEntry) {
    // With own ids 10 and 20, d1 = 10 matches the first own relay and d2 = 20 the second; A is
    // then empty and B is the device's relay. 30 and 31 match neither, so A is the device's first
    // relay and B the own first, 10.0.0.10.
    struct Case {
        const char* name;
        DWORD d1, d2;
        const char* a;  // AddressA[0]
        const char* b;  // AddressB[0]
    } cases[] = {
        {"first shared", 10, 31, "", "server.host"},
        {"second shared", 30, 20, "", "relay.two"},
        {"cascade", 30, 31, "server.host", "10.0.0.10"},
        {"unset ids", 0, 0, "server.host", "10.0.0.10"},
    };
    owner.vtdu2.ID = 20;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Makes the own id equal to the device's 0, so a plain comparison would take the relay as
        // shared. This is the last row, so the changed owner affects no other case.
        if (std::string(c.name) == "unset ids") owner.vtdu1.ID = 0;
        channel = Open();
        ASSERT_NE(channel, nullptr);
        const tag_DEVICE_TALK_UPDATE u = Update(600, 20, c.d1, c.d2);
        channel->UpdateInfo(&u, sizeof(u));
        ASSERT_TRUE(channel->IsStarted());
        FakeSource* s = relay.sources.back().get();
        ASSERT_EQ(s->entries.size(), 1u);
        EXPECT_EQ(s->streamId, 600u);
        EXPECT_EQ(s->delay, 100u);
        EXPECT_EQ(s->modes, std::vector<uint32_t>{3});
        EXPECT_STREQ(s->entries[0].AddressA[0], c.a);
        EXPECT_STREQ(s->entries[0].AddressB[0], c.b);
        channel->Close();
        channel = nullptr;
        // The relay still owns the source, so it can be read after the channel is closed.
        EXPECT_TRUE(s->closed);
    }
}

TEST_F(DeviceTalk, PublishesToBothRelaysUnlessTheyAreOne) {
    struct Case {
        DWORD d1, d2;
        size_t publishes;
    } cases[] = {{30, 31, 2}, {30, 30, 1}};
    for (const Case& c : cases) {
        channel = Open();
        const tag_DEVICE_TALK_UPDATE u = Update(600, 20, c.d1, c.d2);
        channel->UpdateInfo(&u, sizeof(u));
        // Checked first because operator[] on the next line would insert a null pointer for a
        // missing id.
        ASSERT_EQ(relay.live.count(500u), 1u);
        TalkLocal* local = relay.live[500];
        ASSERT_EQ(local->publishes.size(), c.publishes);
        // The management server's host was moved to the front of the first relay.
        EXPECT_EQ(local->publishes[0].host, "server.host");
        EXPECT_EQ(local->publishes[0].port, 7001);
        if (c.publishes == 2) EXPECT_EQ(local->publishes[1].host, "relay.two");
        channel->Close();
        channel = nullptr;
        // Destroyed with the talk, so that the next talk publishes again.
        EXPECT_EQ(relay.live.count(500u), 0u);
        EXPECT_TRUE(local->closed);
    }
    // One source for each of the two talks: the second could be created under id 500 because the
    // first had released it.
    EXPECT_EQ(relay.locals.size(), 2u);
}

TEST_F(DeviceTalk, MicrophoneUsesTheDeviceCodecAndMuteStopsBothWays) {
    channel = Open();
    const tag_DEVICE_TALK_UPDATE u = Update(600, 20, 30, 31);
    channel->UpdateInfo(&u, sizeof(u));
    TalkLocal* local = relay.live[500];
    // Microphone frames come in their own time, so up to 5 seconds are allowed for three. The
    // unsigned tick difference stays right when the counter wraps.
    const DWORD start = GetTickCount();
    while (local->FrameCount() < 3 && GetTickCount() - start < 5000) SleepMs(10);
    ASSERT_GE(local->FrameCount(), 3u);
    for (uint8_t t : local->Types()) EXPECT_EQ(t, 20);

    FakeSource* s = relay.sources.back().get();
    const std::vector<uint8_t> frame(38, 0);  // one Speex NB frame of silence
    // Compared right after the call with no wait, so the frame has to reach the mixer while
    // OnReceiveFrame handles it.
    const int before = engine.writeCount.load();
    s->sink->OnReceiveFrame(frame.data(), 38, 20, 0, 0, 1);
    EXPECT_GT(engine.writeCount.load(), before);
    EXPECT_EQ(channel->GetAudioCodec(), 20u);
    // Video is dropped.
    EXPECT_FALSE(s->sink->OnReceiveFrame(frame.data(), 38, 105, 1, 0, 2));

    channel->SetAudioMute(true);
    // Lets a frame already being encoded or mixed finish before the two counts are taken as the
    // muted baseline.
    SleepMs(100);
    const size_t sent = local->FrameCount();
    const int mixed = engine.writeCount.load();
    s->sink->OnReceiveFrame(frame.data(), 38, 20, 0, 0, 3);
    // Long enough for a microphone that was still sending to add several frames, which would
    // exceed the one allowed below.
    SleepMs(200);
    EXPECT_EQ(engine.writeCount.load(), mixed);
    EXPECT_LE(local->FrameCount(), sent + 1);  // at most one frame already under way
    // The one video frame was refused, yet the rate is 25, so it is not a count of frames shown.
    EXPECT_EQ(channel->GetFrameRate(), 25);
}

}  // namespace
