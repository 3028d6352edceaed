// The channels through the real channel manager and its built-in relay, against the fake
// relay on loopback: the subscribe requests and publish links on the wire, own camera 0's
// H.264 stream as a raw subscriber receives and decodes it, the device talk's two links, and
// one table of every kind the manager makes, each doing its first act on its own fake peer.

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "libs/mevik/video/VideoTestSupport.h"
#include "libs/mevik/video/VideoDecoder.h"
#include "libs/mevik/video/VideoDevices.h"
#include "libs/mevik/video/VideoFramePrefix.h"
#include "libs/mevik/video/VideoScaler.h"
#include "media/channels/api/AVChannelRecords.h"
#include "media/channels/CAVChannelManager.h"
#include "media/channels/CDeviceChannel.h"
#include "media/channels/CDeviceTalkChannel.h"
#include "media/channels/CMeetingChannel.h"
#include "media/channels/CMyChannel.h"
#include "media/channels/CUserChannel.h"
#include "media/channels/CZJTSession.h"
#include "media/channels/ChannelFakes.h"
#include "media/channels/FakeOwner.h"
#include "media/channels/RelayRecordWriters.h"
#include "media/relay/IVideoMCUManager.h"
#include "media/settings/CaptureSettings.h"
#include "peers/FakeMcu.h"
#include "peers/FakeRelayServer.h"
#include "peers/FakeRelayStation.h"
#include "peers/RelayPeerClient.h"
#include "peers/RelayWire.h"
#include "platform/PathResolver.h"
#include "platform/TestTempDir.h"
#include "platform/Tick.h"

namespace {

using relayrecords::DeviceRecord;
using relayrecords::From;
using relayrecords::Relay;
using channelfakes::WaitFor;

constexpr size_t kNone = SIZE_MAX;
constexpr int kWaitMs = 10000;
// A key-frame request is made this many frames after a key frame and must be answered
// within the next kRequestedKeyWithin frames; the encoder's own next key frame comes 100
// frames after the last (4 s at 25 fps), so only the request can give one that early. The
// bound leaves room for the frames already in flight on a loaded machine.
constexpr int kSettleFrames = 10;
constexpr int kRequestedKeyWithin = 25;

class ChannelWire : public ::testing::Test {
protected:
    void SetUp() override {
        SetDataRootOverride(dir.Path());
        // No microphone for the cameras unless a test asks for one.
        ASSERT_TRUE(WriteAudioCaptureSetting(0, -1, 100, 21, 0, 0, 0, 0, 0));
        ASSERT_TRUE(relayA.Start("127.0.0.2"));
        ASSERT_TRUE(relayB.Start("127.0.0.3"));
        channelfakes::Block(&owner.vtdu1, 11, "127.0.0.2", relayA.GetPort());
        channelfakes::Block(&owner.vtdu2, 12, "127.0.0.2", relayA.GetPort());
        ASSERT_TRUE(manager.Init(&owner));
    }
    void TearDown() override {
        manager.Uninit();
        relayA.Stop();
        relayB.Stop();
        ClearVideoTestSourceOverride();
        SetDataRootOverride("");
    }
    IAVChannelBase* OpenDevice(const Relay& d1, const Relay& d2, DWORD deviceId = 31) {
        const auto info = From<tag_DEVICE_CHANNEL_INFO>(DeviceRecord(0, 0, d1, d2));
        return manager.CreateChannel(AV_CHANNEL_DEVICE, 0, deviceId, 3, 0, 0, &info,
                                     sizeof(info), nullptr);
    }
    // A camera record publishing to relay A.
    tag_MEDIA_ADDRESS_INFO CameraRecord(DWORD streamId) {
        tag_MEDIA_ADDRESS_INFO r;
        memset(&r, 0, sizeof(r));
        r.StreamID = streamId;
        channelfakes::Block(&r.VTDU[0], 11, "127.0.0.2", relayA.GetPort());
        channelfakes::Block(&r.VTDU[1], 11, "127.0.0.2", relayA.GetPort());
        return r;
    }
    tag_DEVICE_TALK_UPDATE TalkUpdate(DWORD deviceStream, const Relay& d1, int8_t codec = 20) {
        tag_DEVICE_TALK_UPDATE u;
        memset(&u, 0, sizeof(u));
        u.AudioCodec = codec;
        u.DeviceStreamID = deviceStream;
        u.VTDU[0].ID = d1.id;
        snprintf(u.VTDU[0].Address[0], 30, "%s", d1.address.c_str());
        u.VTDU[0].Port = d1.port;
        u.VTDU[1] = u.VTDU[0];
        return u;
    }
    static size_t Find(FakeRelayServer& relay, bool publisher, uint32_t streamId,
                       int timeoutMs = kWaitMs) {
        size_t at = kNone;
        WaitFor([&] { return (at = relay.FindConnection(publisher, streamId)) != kNone; },
                timeoutMs);
        return at;
    }
    static relaywire::Request RequestOf(FakeRelayServer& relay, size_t connection) {
        const std::vector<uint8_t> hs = relay.GetHandshake(connection);
        EXPECT_EQ(hs.size(), 4 + relaywire::kRequestSize);
        EXPECT_EQ(relaywire::Get32(hs.data()), relaywire::kSubscribeWord);
        return hs.size() == 4 + relaywire::kRequestSize ? relaywire::ReadRequest(hs.data() + 4)
                                                         : relaywire::Request();
    }
    // Whether the commands of a connection hold code (and, when given, that first payload
    // byte) within the wait.
    static bool WaitCommand(FakeRelayServer& relay, size_t connection, uint16_t code,
                            int firstByte = -1, int timeoutMs = kWaitMs) {
        return WaitFor(
            [&] {
                for (const FakeRelayServer::Command& c : relay.GetCommands(connection)) {
                    if (c.type != relaywire::kControlType || c.code != code) continue;
                    if (firstByte < 0 || (!c.payload.empty() && c.payload[0] == firstByte)) {
                        return true;
                    }
                }
                return false;
            },
            timeoutMs);
    }

    TestTempDir dir;
    FakeOwner owner;
    CAVChannelManager manager;
    FakeRelayServer relayA;  // the terminal's own relay
    FakeRelayServer relayB;  // a relay that is not the terminal's
};

// The device channel's relay list as the relay sees it: where the request goes and which
// upstream it names.
TEST_F(ChannelWire, DeviceSubscribeRequestsOnTheWire) {
    const Relay ownA{11, "127.0.0.2", relayA.GetPort()};
    const Relay otherB{40, "127.0.0.3", relayB.GetPort()};
    struct Case {
        const char* name;
        Relay d1;
        DWORD ownId;
        std::string upstream;  // the request's first address; empty: names no upstream
        uint16_t upstreamPort;
    } cases[] = {
        {"device relay is the terminal's: asked directly", ownA, 11, "", 0},
        {"unrelated relay: the terminal's relay pulls from it", otherB, 11, "127.0.0.3",
         relayB.GetPort()},
        {"unset ids are not shared: cascade", {0, "127.0.0.3", relayB.GetPort()}, 0,
         "127.0.0.3", relayB.GetPort()},
    };
    DWORD device = 31;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        owner.vtdu1.ID = c.ownId;
        const uint32_t stream = 0x5500 + device;
        const auto info = From<tag_DEVICE_CHANNEL_INFO>(
            DeviceRecord(0, 0, c.d1, {41, "127.0.0.9", 7002}, stream));
        IAVChannelBase* ch = manager.CreateChannel(AV_CHANNEL_DEVICE, 0, device, 3, 0, 0, &info,
                                                   sizeof(info), nullptr);
        ASSERT_NE(ch, nullptr);
        const size_t at = Find(relayA, false, stream);
        ASSERT_NE(at, kNone) << "no subscribe at the terminal's relay";
        const relaywire::Request r = RequestOf(relayA, at);
        EXPECT_EQ(r.address[0], c.upstream);
        // The upstream relay's further address texts travel with it.
        EXPECT_EQ(r.address[1], c.upstream.empty() ? "" : "second-" + c.upstream);
        EXPECT_EQ(r.port, c.upstreamPort);
        EXPECT_EQ(r.flag, 0u);
        // The opening commands, then a PTZ command as transparent data 119 {1, cmd, param}.
        ASSERT_TRUE(WaitCommand(relayA, at, 115, 1));
        ch->PTZControl(101, 7);
        ASSERT_TRUE(WaitCommand(relayA, at, 119, 1));
        for (const FakeRelayServer::Command& cmd : relayA.GetCommands(at)) {
            if (cmd.code != 119) continue;
            EXPECT_EQ(cmd.payload, (std::vector<uint8_t>{1, 101, 0, 0, 0, 7, 0, 0, 0}));
        }
        EXPECT_EQ(relayB.FindConnection(false, stream), kNone) << "relay B was asked directly";
        EXPECT_TRUE(manager.DestroyChannel(AV_CHANNEL_DEVICE, device, 3));
        ++device;
    }
}

TEST_F(ChannelWire, DeviceCloseReturnsPromptlyWhileTheRelayIsSilent) {
    relayA.SetAnswers({FakeRelayServer::kSilent});
    IAVChannelBase* ch = OpenDevice({11, "127.0.0.2", relayA.GetPort()}, {41, "x", 1});
    ASSERT_NE(ch, nullptr);
    ASSERT_NE(Find(relayA, false, 0x5555), kNone);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(manager.DestroyChannel(AV_CHANNEL_DEVICE, 31, 3));
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now() - start)
                        .count();
    EXPECT_LT(ms, 3000) << "Close waited for the answer";
}

// Own camera 0 on the test source: published to the terminal's relay and served on the
// built-in relay's listener, where a raw subscriber gets H.264 packets (type 106, key first,
// flags rate x 8 | 6 | key, size prefix) that decode to the colour bars, and a key frame at
// once when it asks for one (117).
TEST_F(ChannelWire, OwnCameraServesTheColourBarsToARawSubscriber) {
    SetVideoTestSourceEnabled(true);
    const int testSource = GetVideoCaptureDeviceCount() - 1;
    ASSERT_TRUE(WriteVideoCaptureSetting(0, 0, testSource, 4, 0, 6, 352, 288, 25, 512));
    const tag_MEDIA_ADDRESS_INFO record = CameraRecord(0x3300);
    IAVChannelBase* camera = manager.CreateChannel(AV_CHANNEL_MY, 0, 0, 0, 0, 0, &record,
                                                   sizeof(record), nullptr);
    ASSERT_NE(camera, nullptr);
    const size_t published = Find(relayA, true, 0x3300);
    ASSERT_NE(published, kNone) << "camera 0 did not publish to the terminal's relay";
    EXPECT_EQ(relayA.GetHandshake(published), relaywire::PublishHandshake(0x3300));

    IVideoMCUManager* relay = manager.GetRelay();
    ASSERT_NE(relay, nullptr);
    RelayPeerClient peer;
    ASSERT_TRUE(peer.Connect(relay->GetListenPort()));
    relaywire::Request request;
    request.streamId = 0x3300;
    request.receiverId = 4242;
    ASSERT_TRUE(peer.Send(relaywire::SubscribeHandshake(request)));
    const int answer = peer.ReadAnswer(5000);
    ASSERT_TRUE(answer == 0 || answer == 1) << answer;
    ASSERT_TRUE(peer.Send(relaywire::Command(115, 1, {1})));
    ASSERT_TRUE(peer.Send(relaywire::Command(117, 2)));

    // The next video packet, answering the relay's heartbeats on the way.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    auto nextVideo = [&](relaywire::Header* h, std::vector<uint8_t>* payload) {
        while (std::chrono::steady_clock::now() < end) {
            if (!peer.ReadPacket(h, payload, 5000)) return false;
            if (h->type == relaywire::kControlType) {
                if ((h->seq == 3 || h->seq == 103) && payload->size() == 4) {
                    peer.Send(relaywire::Command(h->seq, h->timestamp, *payload));
                }
                continue;
            }
            if (h->type == 106) return true;
        }
        return false;
    };
    CVideoDecoder decoder;
    bool first = true, pictured = false;
    int frames = 0;
    while (!pictured) {
        relaywire::Header h;
        std::vector<uint8_t> payload;
        if (!nextVideo(&h, &payload)) break;
        ++frames;
        const bool key = (h.flags & 1) != 0;
        if (first) {
            EXPECT_TRUE(key) << "the first frame a subscriber gets is not a key frame";
            first = false;
        }
        // The camera hands the source rate 0 with each frame: flags 0 x 8 | 6 | key.
        EXPECT_EQ(h.flags, static_cast<uint8_t>(6 | (key ? 1 : 0)));
        uint16_t w = 0, hgt = 0;
        ASSERT_TRUE(ParseVideoFramePrefix(payload.data(), payload.size(), &w, &hgt));
        EXPECT_EQ(w, 352);
        EXPECT_EQ(hgt, 288);
        pictured = decoder.Decode(payload.data(), payload.size(), 6) && decoder.GetPicture();
    }
    ASSERT_TRUE(pictured) << frames << " video packets, none decoded";
    CVideoScaler scaler;
    std::vector<uint8_t> i420;
    ASSERT_TRUE(scaler.ToI420(decoder.GetPicture(), &i420));
    ExpectBars(i420.data(), 352, 288, 8.0, "relayed");

    // The subscriber's key-frame request (117) reaches the camera: a key frame follows at
    // once, long before the encoder's own one (every 4 s, 100 frames at 25 fps).
    int sinceKey = 0;
    while (sinceKey < kSettleFrames) {
        relaywire::Header h;
        std::vector<uint8_t> payload;
        ASSERT_TRUE(nextVideo(&h, &payload)) << "the stream stopped";
        sinceKey = (h.flags & 1) ? 0 : sinceKey + 1;
    }
    ASSERT_TRUE(peer.Send(relaywire::Command(117, 3)));
    int until = 0;
    for (;;) {
        relaywire::Header h;
        std::vector<uint8_t> payload;
        ASSERT_TRUE(nextVideo(&h, &payload)) << "no key frame after the request";
        if (h.flags & 1) break;
        ++until;
    }
    EXPECT_LE(until, kRequestedKeyWithin) << "frames between the request and the key frame";
    peer.Close();

    // Closing the camera while it captures returns promptly.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(manager.DestroyChannel(AV_CHANNEL_MY, 0, 0));
    EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(
                  std::chrono::steady_clock::now() - start)
                  .count(),
              5000);
}

// The talk subscribes with mode 3 (directly when the device's relay is the terminal's, else
// through it) and publishes its microphone to the device's relay with the update's codec.
TEST_F(ChannelWire, TalkSubscribesAndPublishesOnTheWire) {
    struct Case {
        const char* name;
        bool viaOwn;  // the device's relay is the terminal's relay A
    } cases[] = {{"direct", true}, {"cascade", false}};
    FakeRelayServer::Stream stream;
    stream.enabled = true;
    relayA.SetStream(stream);
    DWORD device = 70;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DWORD localStream = 0x700 + device, deviceStream = 0x800 + device;
        const tag_DEVICE_TALK_INFO talk{localStream, deviceStream};
        IAVChannelBase* ch = manager.CreateChannel(AV_CHANNEL_DEVICE_TALK, 1, device, 0, 0, 0,
                                                   &talk, sizeof(talk), nullptr);
        ASSERT_NE(ch, nullptr);
        const Relay d1 = c.viaOwn ? Relay{11, "127.0.0.2", relayA.GetPort()}
                                  : Relay{40, "127.0.0.3", relayB.GetPort()};
        const tag_DEVICE_TALK_UPDATE u = TalkUpdate(deviceStream, d1, 20);
        ch->UpdateInfo(&u, sizeof(u));

        const size_t sub = Find(relayA, false, deviceStream);
        ASSERT_NE(sub, kNone);
        const relaywire::Request r = RequestOf(relayA, sub);
        EXPECT_EQ(r.address[0], c.viaOwn ? "" : "127.0.0.3");
        EXPECT_EQ(r.port, c.viaOwn ? 0 : relayB.GetPort());
        // The link opens with mode 1; the relay's first video makes the talk ask audio only.
        EXPECT_TRUE(WaitCommand(relayA, sub, 115, 3)) << "no audio-only mode";

        FakeRelayServer& target = c.viaOwn ? relayA : relayB;
        const size_t pub = Find(target, true, localStream);
        ASSERT_NE(pub, kNone) << "the microphone was not published to the device's relay";
        EXPECT_EQ(target.GetHandshake(pub), relaywire::PublishHandshake(localStream));
        EXPECT_TRUE(WaitFor(
            [&] {
                for (const FakeRelayServer::Command& p : target.GetCommands(pub)) {
                    if (p.type == 20) return true;
                }
                return false;
            },
            kWaitMs))
            << "no frame of the update's codec 20";
        for (const FakeRelayServer::Command& p : target.GetCommands(pub)) {
            if (p.type != relaywire::kControlType) {
                EXPECT_EQ(p.type, 20);
            }
        }
        EXPECT_TRUE(manager.DestroyChannel(AV_CHANNEL_DEVICE_TALK, device, 0));
        ++device;
    }
}

// The talk's local stream id is own camera 0's: while camera 0 publishes it, the talk cannot
// register its source and publishes nothing; once camera 0 is gone a new talk publishes.
TEST_F(ChannelWire, CameraZeroBlocksTheTalksLocalSource) {
    constexpr DWORD kShared = 0x3300, kDeviceStream = 0x4400, kDevice = 77;
    const tag_MEDIA_ADDRESS_INFO record = CameraRecord(kShared);
    // Mode 1: the camera publishes its (absent) audio and opens no video capture.
    ASSERT_NE(manager.CreateChannel(AV_CHANNEL_MY, 1, 0, 0, 0, 0, &record, sizeof(record),
                                    nullptr),
              nullptr);
    ASSERT_NE(Find(relayA, true, kShared), kNone);

    const tag_DEVICE_TALK_INFO talk{kShared, kDeviceStream};
    const Relay d1{40, "127.0.0.3", relayB.GetPort()};
    const tag_DEVICE_TALK_UPDATE u = TalkUpdate(kDeviceStream, d1);
    IAVChannelBase* ch = manager.CreateChannel(AV_CHANNEL_DEVICE_TALK, 1, kDevice, 0, 0, 0,
                                               &talk, sizeof(talk), nullptr);
    ASSERT_NE(ch, nullptr);
    ch->UpdateInfo(&u, sizeof(u));
    ASSERT_NE(Find(relayA, false, kDeviceStream), kNone) << "the talk still subscribes";
    SleepMs(1000);
    EXPECT_EQ(relayB.FindConnection(true, kShared), kNone)
        << "the talk published although camera 0 holds the stream id";

    EXPECT_TRUE(manager.DestroyChannel(AV_CHANNEL_MY, 0, 0));
    EXPECT_TRUE(manager.DestroyChannel(AV_CHANNEL_DEVICE_TALK, kDevice, 0));
    ch = manager.CreateChannel(AV_CHANNEL_DEVICE_TALK, 1, kDevice, 0, 0, 0, &talk, sizeof(talk),
                               nullptr);
    ASSERT_NE(ch, nullptr);
    ch->UpdateInfo(&u, sizeof(u));
    EXPECT_NE(Find(relayB, true, kShared), kNone) << "a talk after camera 0 did not publish";
}

DWORD HostOrder(const char* dotted) {
    unsigned a, b, c, d;
    sscanf(dotted, "%u.%u.%u.%u", &a, &b, &c, &d);
    return a << 24 | b << 16 | c << 8 | d;
}

// Every kind of the one table through the default manager: its own class, its type, and its
// first act on its own fake peer.
TEST_F(ChannelWire, ManagerMakesEveryKindWorkingAndOfItsOwnClass) {
    FakeMcu mcu;
    ASSERT_TRUE(mcu.Start("127.0.0.4"));
    owner.mcuPort = mcu.GetPort();
    FakeRelayStation station;
    ASSERT_TRUE(station.Start("127.0.0.5"));
    tag_ZJT_TIMING timing;
    timing.dwRetryMs = 100;
    SetZJTTiming(timing);

    const auto device = From<tag_DEVICE_CHANNEL_INFO>(
        DeviceRecord(0, 0, {11, "127.0.0.2", relayA.GetPort()}, {41, "x", 1}, 0x5101));
    const tag_MEDIA_ADDRESS_INFO camera = CameraRecord(0x5102);
    tag_MEDIA_ADDRESS_INFO user = CameraRecord(0x5103);
    tag_MEETING_CHANNEL_INFO meeting{};
    meeting.OwnUserID = 5;
    meeting.OwnMemberID = 6;
    meeting.StreamKey = 7;
    meeting.McuIP[0] = HostOrder("127.0.0.4");
    tag_VTDU_ADDRESS stationAddress{};
    snprintf(stationAddress.Address[0], 30, "127.0.0.5");
    stationAddress.Port = station.GetPort();
    const tag_DEVICE_TALK_INFO talk{0x5108, 0x5118};
    const tag_DEVICE_TALK_UPDATE update =
        TalkUpdate(0x5118, {11, "127.0.0.2", relayA.GetPort()});

    struct Case {
        DWORD type;
        DWORD mode, owner, number;
        const void* info;
        int size;
        std::function<bool(IAVChannelBase*)> ofItsClass;
        std::function<bool()> working;  // its first act reached its peer
    } cases[] = {
        {AV_CHANNEL_DEVICE, 0, 31, 3, &device, sizeof(device),
         [](IAVChannelBase* c) { return dynamic_cast<CDeviceChannel*>(c) && !dynamic_cast<CUserChannel*>(c); },
         [&] { return relayA.FindConnection(false, 0x5101) != kNone; }},
        {AV_CHANNEL_MY, 1, 0, 5, &camera, sizeof(camera),
         [](IAVChannelBase* c) { return dynamic_cast<CMyChannel*>(c) != nullptr; },
         [&] { return relayA.FindConnection(true, 0x5102) != kNone; }},
        {AV_CHANNEL_USER, 1, 32, 0, &user, sizeof(user),
         [](IAVChannelBase* c) { return dynamic_cast<CUserChannel*>(c) != nullptr; },
         [&] { return relayA.FindConnection(false, 0x5103) != kNone; }},
        {AV_CHANNEL_MEETING, 0, 5, 0, &meeting, sizeof(meeting),
         [](IAVChannelBase* c) { return dynamic_cast<CMeetingChannel*>(c) != nullptr; },
         [&] { return mcu.GetHello(0).size() == 36; }},
        {AV_CHANNEL_ZJT, 1, 33, 0, &stationAddress, sizeof(stationAddress),
         [](IAVChannelBase* c) { return dynamic_cast<CZJTSession*>(c) != nullptr; },
         [&] { return station.GetLogin(0).size() == 20; }},
        {AV_CHANNEL_DEVICE_TALK, 1, 34, 0, &talk, sizeof(talk),
         [](IAVChannelBase* c) { return dynamic_cast<CDeviceTalkChannel*>(c) != nullptr; },
         [&] { return relayA.FindConnection(false, 0x5118) != kNone; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        IAVChannelBase* ch = manager.CreateChannel(c.type, c.mode, c.owner, c.number, 0, 0,
                                                   c.info, c.size, nullptr);
        ASSERT_NE(ch, nullptr);
        EXPECT_TRUE(c.ofItsClass(ch));
        EXPECT_EQ(ch->GetChannelType(), c.type);
        if (c.type == AV_CHANNEL_DEVICE_TALK) ch->UpdateInfo(&update, sizeof(update));
        EXPECT_TRUE(WaitFor(c.working, kWaitMs));
        EXPECT_EQ(manager.FindChannel(c.type, 0, c.number), ch);
    }
    manager.Uninit();
    mcu.Stop();
    station.Stop();
    SetZJTTiming(tag_ZJT_TIMING());
}

// Meeting stream 1 fed by a real camera 1 on the test source: nothing before the MCU's
// control 2, then a key frame first; control 4 brings a key frame at once; the cell closed in the room sends control 3 and keeps
// the channel; leaving the room closes it.
TEST_F(ChannelWire, MeetingCellInTheRoomAndAfterLeavingIt) {
    SetVideoTestSourceEnabled(true);
    const int testSource = GetVideoCaptureDeviceCount() - 1;
    ASSERT_TRUE(WriteVideoCaptureSetting(1, 0, testSource, 4, 0, 6, 352, 288, 25, 512));
    FakeMcu mcu;
    ASSERT_TRUE(mcu.Start("127.0.0.4"));
    owner.mcuPort = mcu.GetPort();
    constexpr DWORD kRoom = 0x0202;
    owner.meetingId = kRoom;
    owner.meetingState = 2;
    tag_MEETING_CHANNEL_INFO info{};
    info.OwnUserID = 5;
    info.OwnMemberID = 6;
    info.CameraNumber = 1;
    info.StreamKey = 7;
    info.McuIP[0] = HostOrder("127.0.0.4");
    IAVChannelBase* meeting = manager.CreateChannel(AV_CHANNEL_MEETING, 0, kRoom, 1, 0, 0, &info,
                                                    sizeof(info), nullptr);
    ASSERT_NE(meeting, nullptr);
    const tag_MEDIA_ADDRESS_INFO record = CameraRecord(0x3301);
    ASSERT_NE(manager.CreateChannel(AV_CHANNEL_MY, 2, 0, 1, 0, 0, &record, sizeof(record),
                                    nullptr),
              nullptr);
    ASSERT_TRUE(mcu.WaitForPackets(0, kWaitMs, [](const std::vector<FakeMcu::Packet>& p) {
        return !p.empty();
    }));
    SleepMs(300);
    auto video = [&] {
        std::vector<FakeMcu::Packet> out;
        for (const FakeMcu::Packet& p : mcu.GetPackets(0)) {
            if (p.type == 106) out.push_back(p);
        }
        return out;
    };
    EXPECT_TRUE(video().empty()) << "video before the MCU asked for it";
    ASSERT_TRUE(mcu.Send(0, FakeMcu::ControlBytes(2)));
    ASSERT_TRUE(WaitFor([&] { return video().size() >= 3; }, kWaitMs));
    const std::vector<FakeMcu::Packet> first = video();
    EXPECT_EQ(first[0].flags & 1, 1) << "the first frame at the MCU is not a key frame";
    uint16_t w = 0, h = 0;
    ASSERT_TRUE(ParseVideoFramePrefix(first[0].payload.data(), first[0].payload.size(), &w, &h));
    EXPECT_EQ(w, 352);
    EXPECT_EQ(h, 288);

    // Control 4 from the MCU asks camera 1 for a key frame: the frames that follow reach a
    // key frame long before the encoder's own one.
    size_t lastKey = 0;
    ASSERT_TRUE(WaitFor(
        [&] {
            const std::vector<FakeMcu::Packet> v = video();
            for (size_t i = 0; i < v.size(); ++i) {
                if (v[i].flags & 1) lastKey = i;
            }
            return v.size() >= lastKey + 1 + kSettleFrames;
        },
        kWaitMs));
    ASSERT_TRUE(mcu.Send(0, FakeMcu::ControlBytes(4)));
    const size_t asked = video().size();
    size_t keyAt = kNone;
    ASSERT_TRUE(WaitFor(
        [&] {
            const std::vector<FakeMcu::Packet> v = video();
            for (size_t i = asked; i < v.size(); ++i) {
                if (v[i].flags & 1) {
                    keyAt = i;
                    return true;
                }
            }
            return false;
        },
        kWaitMs))
        << "no key frame after control 4";
    EXPECT_LE(keyAt - asked, size_t(kRequestedKeyWithin));
    EXPECT_LT(keyAt - lastKey, size_t(100)) << "the encoder's own key frame, not the request's";

    // The cell closes while the terminal is in the room: the MCU is told, the channel stays.
    EXPECT_FALSE(manager.DestroyChannel(AV_CHANNEL_MEETING, kRoom, 1));
    EXPECT_EQ(manager.FindChannel(AV_CHANNEL_MEETING, kRoom, 1), meeting);
    EXPECT_TRUE(mcu.WaitForPackets(0, kWaitMs, [](const std::vector<FakeMcu::Packet>& p) {
        for (const FakeMcu::Packet& c : p) {
            if (c.type == 254 && c.seq == 3 && c.length == 0) return true;
        }
        return false;
    })) << "no control 3";
    EXPECT_FALSE(mcu.WaitForClosed(0, 300));

    // Out of the room: the channel closes and so does its link.
    owner.meetingState = 0;
    EXPECT_TRUE(manager.DestroyChannel(AV_CHANNEL_MEETING, kRoom, 1));
    EXPECT_EQ(manager.FindChannel(AV_CHANNEL_MEETING, kRoom, 1), nullptr);
    EXPECT_TRUE(mcu.WaitForClosed(0, kWaitMs));
    manager.Uninit();
    mcu.Stop();
}

}  // namespace
