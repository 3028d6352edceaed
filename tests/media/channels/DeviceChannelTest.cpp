// Device and user channels against a recording receive source: what they connect with,
// what reaches the source (modes, PTZ, commands), how frames are recorded and what reaches
// the mixer (the real engine behind a tap), the snapshot of the real player, the status
// texts of the link events and the lost-video clock.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "libs/mevik/video/VideoDecodeQueue.h"
#include "media/channels/AVChannelKinds.h"
#include "media/channels/ChannelFakes.h"
#include "support/RecordingStatusSink.h"
#include "media/channels/api/CAVManager.h"
#include "media/channels/CDeviceChannel.h"
#include "media/channels/CUserChannel.h"
#include "media/channels/FakeOwner.h"
#include "support/RecordingAVManager.h"
#include "media/channels/SpeexTestFrame.h"
#include "support/TapEngine.h"
#include "media/channels/api/IAVChannelBaseEvent.h"
#include "media/record/IAVMediaRecord.h"
#include "media/relay/IVideoMCUManager.h"
#include "platform/CodePage.h"
#include "platform/TestTempDir.h"
#include "libs/mevik/video/VideoTestSupport.h"

namespace {

using channelfakes::Block;
using channelfakes::FakeLocalSource;
using channelfakes::FakeRelay;
using channelfakes::FakeSource;
using channelfakes::Publish;
using channelfakes::Sent;
using Sink = RecordingStatusSink;

class Stream : public IAVMediaStream {
public:
    void WriteFrame(const void*, uint32_t, uint8_t type, uint8_t, uint32_t) override {
        types.push_back(type);
    }
    void Close() override { closed = true; }
    std::vector<uint8_t> types;
    bool closed = false;
};


std::atomic<DWORD> g_now{5000};
DWORD TestClock() { return g_now.load(); }

class DeviceChannelTest : public ::testing::Test {
protected:
    void SetUp() override {
        Block(&owner.vtdu1, 11, "127.0.0.2", 9901);
        Block(&owner.vtdu2, 12, "127.0.0.3", 9902);
        manager.Init(&owner);
        memset(&info, 0, sizeof(info));
        info.StreamID = 0x4455;
        info.VTDU[0].ID = 11;
        strcpy(info.VTDU[0].Address[0], "127.0.0.2");
        info.VTDU[0].Port = 9901;
        g_now.store(5000);
    }
    void TearDown() override {
        if (channel) channel->Close();
        manager.Uninit();
    }
    CDeviceChannel* OpenDevice() {
        auto* device = new CDeviceChannel(&manager);
        channel = device;
        device->SetClock(&TestClock);
        EXPECT_TRUE(device->Init(0, 7, 3, &relay, 0, &info, sizeof(info), &sink));
        return device;
    }
    CUserChannel* OpenUser(DWORD mode) {
        tag_MEDIA_ADDRESS_INFO m;
        memset(&m, 0, sizeof(m));
        m.StreamID = 0x7788;
        Block(&m.VTDU[0], 40, "10.9.9.9", 7000);
        Block(&m.VTDU[1], 12, "127.0.0.3", 9902);
        auto* user = new CUserChannel(&manager);
        channel = user;
        user->SetClock(&TestClock);
        EXPECT_TRUE(user->Init(mode, 8, 0, &relay, 0, &m, sizeof(m), &sink));
        return user;
    }

    FakeOwner owner;
    TapEngine engine;
    RecordingAVManager manager{&engine};
    FakeRelay relay;
    Sink sink;
    tag_DEVICE_CHANNEL_INFO info;
    IAVChannelBase* channel = nullptr;
};

TEST_F(DeviceChannelTest, InitChecksTheRecordSizeAndConnectsTheBuiltList) {
    CDeviceChannel probe(&manager);
    EXPECT_FALSE(probe.Init(0, 1, 1, &relay, 0, &info, sizeof(info) - 1, &sink));
    CUserChannel user(&manager);
    EXPECT_FALSE(user.Init(0, 1, 1, &relay, 0, &info, sizeof(info), &sink));
    EXPECT_TRUE(relay.sources.empty());

    CDeviceChannel* c = OpenDevice();
    FakeSource* s = relay.Last();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->pull, 0);
    EXPECT_EQ(s->streamId, 0x4455u);
    EXPECT_EQ(s->delay, 100u);
    EXPECT_EQ(s->sink, static_cast<IVideoReceiveSourceEvent*>(c));
    ASSERT_EQ(s->entries.size(), 1u);
    EXPECT_STREQ(s->entries[0].AddressB[0], "127.0.0.2");
    EXPECT_EQ(s->entries[0].PortB, 9901);
    // Video wanted by default: mode 1 once connected.
    EXPECT_EQ(s->modes, std::vector<uint32_t>{1});
    EXPECT_EQ(c->GetChannelType(), 1u);
    EXPECT_EQ(c->GetOwnerID(), 7u);
    EXPECT_EQ(c->GetChannelNumber(), 3u);
    EXPECT_EQ(c->GetReceiveDelay(), 100);
    EXPECT_TRUE(c->GetAudioMute());
}

TEST_F(DeviceChannelTest, FailedConnectLeavesTheChannelOpenWithoutSource) {
    relay.connectResult = false;
    CDeviceChannel* c = OpenDevice();
    ASSERT_NE(relay.Last(), nullptr);
    EXPECT_TRUE(relay.Last()->closed);
    EXPECT_EQ(c->GetReceiveDelay(), 0);
    c->PTZControl(1, 2);  // nothing to send it to, nothing breaks
}

TEST_F(DeviceChannelTest, CommandsGoUpTheSourceAsTransparentData) {
    CDeviceChannel* c = OpenDevice();
    c->PTZControl(0x01020304, 0x0A0B0C0D);
    c->SetPTZSpeed(77);
    const uint8_t cmd[] = {9, 8, 7};
    c->SendCommand(30, cmd, 3);
    c->RequestKeyFrame();
    FakeSource* s = relay.Last();
    ASSERT_EQ(s->sent.size(), 3u);
    EXPECT_EQ(s->sent[0].first, 1);
    EXPECT_EQ(s->sent[0].second,
              (std::vector<uint8_t>{4, 3, 2, 1, 0x0D, 0x0C, 0x0B, 0x0A}));
    EXPECT_EQ(s->sent[1].first, 2);
    EXPECT_EQ(s->sent[1].second, std::vector<uint8_t>{77});
    EXPECT_EQ(s->sent[2].first, 30);
    EXPECT_EQ(s->sent[2].second, (std::vector<uint8_t>{9, 8, 7}));
    EXPECT_EQ(s->keyRequests, 1);
}

TEST_F(DeviceChannelTest, MutedDeviceRecordsFramesWithTheirCodecs) {
    CDeviceChannel* c = OpenDevice();
    Stream video, audio;
    c->StartVideoRecord(&video);
    c->StartAudioRecord(&audio);
    const uint8_t frame[40] = {0x01};
    // Muted at construction: the frame is not played but is recorded under its codec.
    EXPECT_FALSE(c->OnReceiveFrame(frame, sizeof(frame), 21, 0, 25, 100));
    EXPECT_EQ(c->GetAudioCodec(), 21u);
    EXPECT_FALSE(c->OnReceiveFrame(frame, sizeof(frame), 255, 0, 25, 100));
    c->StopAudioRecord();
    c->StopVideoRecord();
    ASSERT_FALSE(audio.types.empty());
    for (uint8_t t : audio.types) EXPECT_NE(t, 17) << "labelled with the construction codec";
}

// Received audio of a real encoder through each kind, with the meeting mute the manager
// hands every new device and user channel right after Init (clear outside a muted
// meeting): a device channel starts muted, so its audio is recorded but never reaches the
// mixer until it is unmuted; a user channel plays its first frame at once.
TEST_F(DeviceChannelTest, AudioReachesTheMixerOnlyWhileUnmutedAndIsAlwaysRecorded) {
    const std::vector<uint8_t> speex = OneSpeexWideFrame();
    ASSERT_FALSE(speex.empty());
    struct Case {
        const char* name;
        bool user;
        int mute;  // set before the frames; -1: as constructed
        bool meetingMute;
        bool mixed;
    } cases[] = {
        {"device channel as constructed", false, -1, false, false},
        {"device channel unmuted", false, 0, false, true},
        {"user channel as constructed", true, -1, false, true},
        {"user channel muted", true, 1, false, false},
        {"user channel in a muted meeting", true, -1, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CDeviceChannel* ch = c.user ? OpenUser(0) : OpenDevice();
        ch->SetMeetingMute(c.meetingMute);
        if (c.mute >= 0) ch->SetAudioMute(c.mute != 0);
        Stream audio;
        ch->StartAudioRecord(&audio);
        const int before = engine.writeCount.load();
        ch->OnReceiveFrame(speex.data(), uint32_t(speex.size()), 21, 0, 25, 100);
        // The first frame is enough: the mixer is written while the frame is handled.
        EXPECT_EQ(engine.writeCount.load() > before, c.mixed);
        for (int i = 1; i < 5; ++i) {
            ch->OnReceiveFrame(speex.data(), uint32_t(speex.size()), 21, 0, 25, 100 + 20 * i);
        }
        const int writes = engine.writeCount.load() - before;
        EXPECT_EQ(writes, c.mixed ? 5 : 0);
        for (int i = 0; i < writes; ++i) {
            const MixerWrite& w = engine.writes[engine.writes.size() - 1 - i];
            EXPECT_EQ(w.rate, 16000);
            EXPECT_EQ(w.bytes, 640);  // 20 ms at 16 kHz
        }
        ch->StopAudioRecord();
        EXPECT_EQ(audio.types, std::vector<uint8_t>(5, 21));
        ch->Close();
        channel = nullptr;
    }
}

// The device channel's real player: a snapshot is written only when the player has a
// picture and the file can be made, and the channel answers what the player did.
TEST_F(DeviceChannelTest, SnapshotAnswersWhatThePlayerWrote) {
    const std::vector<std::vector<uint8_t>> frames = EncodeRedBlueFrames(6, 1, 352, 288);
    ASSERT_EQ(frames.size(), 1u);
    TestTempDir dir;
    struct Case {
        const char* name;
        bool picture;
        std::string path;
        bool saved;
    } cases[] = {
        {"no picture yet", false, dir.Path() + "/empty.bmp", false},
        {"folder missing", true, dir.Path() + "/missing/shot.bmp", false},
        {"picture, writable path", true, dir.Path() + "/shot.bmp", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CDeviceChannel* ch = OpenDevice();
        if (c.picture) {
            EXPECT_TRUE(ch->OnReceiveFrame(frames[0].data(), uint32_t(frames[0].size()), 106, 1,
                                           25, 40));
            // Decoded on the player's own thread.
            for (int i = 0; i < 500 && ch->GetVideoWidth() == 0; ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        }
        EXPECT_EQ(ch->SaveSnapshot(c.path.c_str()), c.saved);
        BmpImage bmp;
        EXPECT_EQ(ReadBmp24(c.path, &bmp), c.saved) << "the file and the answer disagree";
        if (c.saved) {
            EXPECT_EQ(bmp.width, 352);
            EXPECT_EQ(bmp.height, 288);
            const Rgb left = MeanOfBmp(bmp, 20, 100, 100, 80);
            EXPECT_GT(left.r, 150);
            EXPECT_LT(left.b, 80);
        }
        ch->Close();
        channel = nullptr;
    }
}

// A decode held on purpose until the test lets it go (or a second passes: a decode on the
// frame thread itself would otherwise hang the test).
std::mutex g_gateLock;
std::condition_variable g_gateCond;
bool g_gateOpen = true;
std::atomic<int> g_decodesEntered{0};
void HeldDecode() {
    g_decodesEntered.fetch_add(1);
    std::unique_lock<std::mutex> lock(g_gateLock);
    g_gateCond.wait_for(lock, std::chrono::seconds(1), [] { return g_gateOpen; });
}
void SetGate(bool open) {
    std::lock_guard<std::mutex> lock(g_gateLock);
    g_gateOpen = open;
    g_gateCond.notify_all();
}

TEST_F(DeviceChannelTest, SlowDecodeNeverHoldsTheFrameThreadAndTheDropCountSaysWhatWasSkipped) {
    const std::vector<std::vector<uint8_t>> frames = EncodeRedBlueFrames(6, 2, 352, 288);
    ASSERT_EQ(frames.size(), 2u);
    CDeviceChannel* ch = OpenDevice();
    SetGate(false);
    g_decodesEntered.store(0);
    CVideoDecodeQueue::SetBeforeDecodeForTest(&HeldDecode);
    const auto feed = [&](bool key, uint32_t ts) {
        const std::vector<uint8_t>& f = frames[key ? 0 : 1];
        return ch->OnReceiveFrame(f.data(), uint32_t(f.size()), 106, key ? 1 : 0, 25, ts);
    };
    // A key frame that the decoder takes and holds, 20 frames (8 wait, the 9th finds them
    // full and goes with them, the other 11 wait for a key frame), a key frame and 5 more.
    uint32_t ts = 40;
    EXPECT_TRUE(feed(true, ts));
    for (int i = 0; i < 100 && g_decodesEntered.load() == 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_EQ(g_decodesEntered.load(), 1);
    for (int i = 0; i < 20; ++i) feed(false, ts += 40);
    EXPECT_TRUE(feed(true, ts += 40));
    for (int i = 0; i < 5; ++i) feed(false, ts += 40);
    // Every call came back while the first decode was still held.
    EXPECT_EQ(g_decodesEntered.load(), 1) << "a frame was decoded on the frame thread";
    EXPECT_EQ(ch->GetDroppedVideoFrames(), 20u);
    SetGate(true);
    // The key frame after the drop and its followers are decoded.
    for (int i = 0; i < 500 && g_decodesEntered.load() < 7; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(g_decodesEntered.load(), 7);
    CVideoDecodeQueue::SetBeforeDecodeForTest(nullptr);
    EXPECT_EQ(ch->GetDroppedVideoFrames(), 20u);
    EXPECT_EQ(ch->GetVideoWidth(), 352);
}

TEST_F(DeviceChannelTest, FirstKeyFrameIsShownAtOnceButNeitherCountedNorRecorded) {
    const std::vector<std::vector<uint8_t>> frames = EncodeRedBlueFrames(6, 1, 352, 288);
    ASSERT_EQ(frames.size(), 1u);
    CDeviceChannel* ch = OpenDevice();
    Stream video;
    ch->StartVideoRecord(&video);
    const size_t titleRecords = video.types.size();
    ch->OnFirstKeyFrame(frames[0].data(), uint32_t(frames[0].size()), 106, 40);
    for (int i = 0; i < 500 && ch->GetVideoWidth() == 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(ch->GetVideoWidth(), 352) << "the first picture is shown before playout";
    ch->OnTimer(1);
    EXPECT_EQ(ch->GetFrameRate(), 0) << "it plays, and counts, only at its time";
    ch->StopVideoRecord();
    EXPECT_EQ(video.types.size(), titleRecords) << "it is recorded only when it plays";
}

TEST_F(DeviceChannelTest, VideoCodecIsTakenEvenWithoutPlayer) {
    CUserChannel* c = OpenUser(1);  // audio only: no player
    const uint8_t frame[16] = {};
    EXPECT_FALSE(c->OnReceiveFrame(frame, sizeof(frame), 101, 1, 25, 1));
    EXPECT_EQ(c->GetVideoCodec(), 1u);
    EXPECT_FALSE(c->SaveSnapshot("/tmp/never-written.bmp"));
}

TEST_F(DeviceChannelTest, UserChannelConnectsOneEntryWithThePeersStream) {
    CUserChannel* c = OpenUser(0);
    FakeSource* s = relay.Last();
    ASSERT_EQ(s->entries.size(), 1u);
    // The peer's second relay is the terminal's second: B = that relay, A empty.
    EXPECT_STREQ(s->entries[0].AddressA[0], "");
    EXPECT_STREQ(s->entries[0].AddressB[0], "127.0.0.3");
    EXPECT_EQ(s->streamId, 0x7788u);
    EXPECT_TRUE(s->modes.empty());
    EXPECT_EQ(c->GetChannelType(), 3u);
    EXPECT_FALSE(c->GetAudioMute());
}

TEST_F(DeviceChannelTest, AudioOnlyUserAsksMode3AtMostEvery100Ms) {
    CUserChannel* c = OpenUser(1);
    EXPECT_FALSE(c->GetReceiveVideoData());
    FakeSource* s = relay.Last();
    const uint8_t frame[16] = {};
    struct Step {
        DWORD now;
        size_t modes;
    };
    const Step steps[] = {{5000, 1}, {5050, 1}, {5099, 1}, {5100, 2}, {5150, 2}, {5201, 3}};
    for (const Step& st : steps) {
        g_now.store(st.now);
        c->OnReceiveFrame(frame, sizeof(frame), 101, 0, 25, st.now);
        EXPECT_EQ(s->modes.size(), st.modes) << "at " << st.now;
    }
    for (uint32_t m : s->modes) EXPECT_EQ(m, 3u);
}

TEST_F(DeviceChannelTest, SilentVideoAsksMode1AgainAfterASecond) {
    CDeviceChannel* c = OpenDevice();
    FakeSource* s = relay.Last();
    s->modes.clear();
    const uint8_t frame[16] = {};
    c->OnReceiveFrame(frame, sizeof(frame), 101, 0, 25, 0);
    struct Step {
        DWORD now;
        size_t modes;
    };
    const Step steps[] = {{5500, 0}, {5999, 0}, {6000, 1}, {6500, 1}, {7000, 2}};
    for (const Step& st : steps) {
        g_now.store(st.now);
        c->OnTimer(2);
        EXPECT_EQ(s->modes.size(), st.modes) << "at " << st.now;
    }
    for (uint32_t m : s->modes) EXPECT_EQ(m, 1u);
    // Video not wanted: no requests for it.
    c->SetReceiveVideoData(false);
    EXPECT_EQ(s->modes.back(), 3u);
    g_now.store(20000);
    c->OnTimer(2);
    EXPECT_EQ(s->modes.back(), 3u);
}

TEST_F(DeviceChannelTest, VideoLostOncePer30Seconds) {
    CDeviceChannel* c = OpenDevice();
    const uint8_t frame[16] = {};
    struct Step {
        DWORD now;
        bool lost;
    };
    // The first question starts the clock; a future tick restarts it.
    const Step steps[] = {{5000, false}, {35000, false}, {35001, true}, {36000, false},
                          {65001, false}, {65002, true}};
    for (const Step& st : steps) {
        g_now.store(st.now);
        EXPECT_EQ(c->IsVideoLost(), st.lost) << "at " << st.now;
    }
    // A frame and a connect reset it.
    g_now.store(70000);
    c->OnReceiveFrame(frame, sizeof(frame), 21, 0, 25, 0);
    g_now.store(100000);
    EXPECT_FALSE(c->IsVideoLost());
    // The connect clears the tick: the next question starts the clock again.
    c->OnReceiveSourceEvent(12, 0x7F000002, 9901, 0, 0);
    g_now.store(129000);
    EXPECT_FALSE(c->IsVideoLost());
    g_now.store(159000);
    EXPECT_FALSE(c->IsVideoLost());
    g_now.store(159001);
    EXPECT_TRUE(c->IsVideoLost());
    g_now.store(1000);  // a clock behind the tick restarts it
    EXPECT_FALSE(c->IsVideoLost());
    c->SetReceiveVideoData(false);
    g_now.store(900000);
    EXPECT_FALSE(c->IsVideoLost());
}

TEST_F(DeviceChannelTest, LinkEventsBecomeStatusTexts) {
    CDeviceChannel* c = OpenDevice();
    struct Case {
        uint32_t event;
        const char* text;
    };
    const Case cases[] = {
        {11, "正在连接VTDU(127.0.0.2:9901)..."},
        {12, "连接VTDU(127.0.0.2:9901)成功!"},
        {13, "连接VTDU(127.0.0.2:9901)失败!"},
        {14, "与VTDU(127.0.0.2:9901)断开连接!"},
        {15, "连接VTDU(127.0.0.2:9901)时超时!"},
        {16, "与VTDU(127.0.0.2:9901)连接后,VTDU超时!"},
        {17, "收到VTDU(127.0.0.2:9901)丢包信息:42!"},
        {2, ""},
        {18, ""},
    };
    for (const Case& k : cases) {
        sink.Clear();
        c->OnReceiveSourceEvent(k.event, 0x7F000002, 9901, 42, 0);
        ASSERT_EQ(sink.Texts().size(), 1u);
        EXPECT_EQ(sink.Texts()[0], AnsiLiteral(k.text)) << k.event;
    }
}

TEST_F(DeviceChannelTest, UpdateInfoReopensTheSourceWithTheNewRelays) {
    CDeviceChannel* c = OpenDevice();
    FakeSource* first = relay.Last();
    info.VTDU[0].ID = 50;
    strcpy(info.VTDU[0].Address[0], "10.1.1.1");
    info.StreamID = 0x99;
    c->UpdateInfo(&info, sizeof(info));
    EXPECT_TRUE(first->closed);
    FakeSource* second = relay.Last();
    ASSERT_NE(first, second);
    EXPECT_EQ(second->streamId, 0x99u);
    ASSERT_EQ(second->entries.size(), 1u);
    EXPECT_STREQ(second->entries[0].AddressA[0], "10.1.1.1");
    EXPECT_STREQ(second->entries[0].AddressB[0], "127.0.0.2");
}

TEST_F(DeviceChannelTest, KindTableMakesDeviceAndUserChannels) {
    for (DWORD type : {DWORD{1}, DWORD{3}}) {
        AVChannelConstructor make = GetAVChannelConstructor(type);
        ASSERT_NE(make, nullptr) << type;
        IAVChannelBase* c = make(&manager);
        EXPECT_EQ(c->GetChannelType(), type);
        c->Close();
    }
}

}  // namespace
