// The meeting channel against a fake MCU over loopback: the hello and the MCU's answer, the
// order of the MCU addresses and the pause after a round without a link, the own name and
// the key-frame request after each accepted hello, the MCU's controls (video on and off, key
// frames, PTZ), the own video on every new link, the lost link on an oversized header, and
// Close in every state of the link.
// The link's byte layout is checked against fixtures written at explicit offsets.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "media/channels/api/AVChannelRecords.h"
#include "media/channels/api/CAVManager.h"
#include "support/RecordingAVManager.h"
#include "support/RecordingStatusSink.h"
#include "media/channels/CMeetingChannel.h"
#include "media/channels/api/IAVChannelBaseEvent.h"
#include "media/channels/MeetingMcuLink.h"
#include "peers/FakeMcu.h"
#include "peers/LoopbackPeerServer.h"
#include "platform/CodePage.h"
#include "platform/Tick.h"
#include "media/channels/FakeOwner.h"

namespace {

using Packet = FakeMcu::Packet;
using Clock = std::chrono::steady_clock;

constexpr DWORD kRoom = 0x01020304;
constexpr DWORD kUser = 0x0A0B0C0D;
constexpr DWORD kMember = 0x11223344;
constexpr DWORD kStreamKey = 0x55667788;

DWORD Ip(const char* dotted) {
    unsigned a, b, c, d;
    sscanf(dotted, "%u.%u.%u.%u", &a, &b, &c, &d);
    return a << 24 | b << 16 | c << 8 | d;
}

// The owner of the test manager: the room's port, the own role and a Chinese name.
class McuOwner : public FakeOwner {
public:
    int32_t GetMeetingUserType(DWORD memberId) override { return memberId == 0 ? role : 5; }
    const char* GetOwnDisplayName() override { return name.c_str(); }
    int32_t role = 3;
    std::string name = AnsiLiteral("张三丰");
};

// A manager that records what the channel asks of the local channels.


std::string Text(const char* utf8Format, const char* ip, unsigned port) {
    char out[256];
    snprintf(out, sizeof(out), AnsiLiteral(utf8Format), ip, port);
    return out;
}

template <typename Pred>
bool WaitUntil(Pred pred, int ms = 5000) {
    const auto end = Clock::now() + std::chrono::milliseconds(ms);
    while (Clock::now() < end) {
        if (pred()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return pred();
}

tag_MEETING_TIMING ShortTiming() {
    tag_MEETING_TIMING t;
    t.dwConnectSec = 2;
    t.dwAnswerMs = 1500;
    t.dwPayloadMs = 1500;
    t.dwRetrySlices = 30;
    t.dwKeepAliveMs = 200;
    t.dwVideoRequestMs = 300;
    return t;
}

size_t CountCode(const std::vector<Packet>& packets, uint16_t code) {
    return size_t(std::count_if(packets.begin(), packets.end(), [&](const Packet& p) {
        return p.type == 254 && p.seq == code;
    }));
}

std::vector<Packet> Media(const std::vector<Packet>& packets) {
    std::vector<Packet> out;
    for (const Packet& p : packets) {
        if (p.type != 254) out.push_back(p);
    }
    return out;
}

class MeetingChannelLink : public ::testing::Test {
public:
    void SetUp() override {
        ASSERT_TRUE(mcu.Start("127.0.0.2"));
        owner.mcuPort = mcu.GetPort();
        manager.Init(&owner);
    }
    void TearDown() override {
        if (channel) channel->Close();
        mcu.Stop();
    }

    // A channel for stream `number` with the MCU addresses given.
    bool Open(std::vector<DWORD> ips, DWORD number = 1, DWORD camera = 1,
              const tag_MEETING_TIMING& timing = ShortTiming()) {
        tag_MEETING_CHANNEL_INFO info{};
        info.OwnUserID = kUser;
        info.OwnMemberID = kMember;
        info.CameraNumber = camera;
        info.StreamKey = kStreamKey;
        for (size_t i = 0; i < ips.size() && i < 4; ++i) info.McuIP[i] = ips[i];
        channel = new CMeetingChannel(&manager, timing);
        if (!channel->Init(0, kRoom, number, nullptr, 0, &info, sizeof(info), &sink)) {
            channel->Close();
            channel = nullptr;
            return false;
        }
        return true;
    }
    bool WaitConnected() { return WaitUntil([&] { return channel->IsConnected(); }); }

    FakeMcu mcu;
    McuOwner owner;
    RecordingAVManager manager;
    RecordingStatusSink sink{""};
    CMeetingChannel* channel = nullptr;
};

}  // namespace

TEST(McuLinkBytes, HelloAtItsOffsets) {
    tag_MCU_HELLO h{};
    h.roomId = kRoom;
    h.streamKey = kStreamKey;
    h.memberId = kMember;
    h.channelNumber = 1;
    h.cameraNumber = 0;
    h.ownRole = 4;
    h.userId = kUser;
    uint8_t out[36];
    memset(out, 0xEE, sizeof(out));
    EncodeMcuHello(out, h);
    const uint8_t expected[36] = {
        0xBB, 0x01, 0x61, 0x64,  // magic
        0x83, 0x27, 0x00, 0x00,  // 10115
        0x00, 0x00, 0x00, 0x00,  // param
        0x00, 0x00, 0x00, 0x00,  // length 0 although 20 bytes follow
        0x04, 0x03, 0x02, 0x01,  // room
        0x88, 0x77, 0x66, 0x55,  // stream key
        0x44, 0x33, 0x22, 0x11,  // member
        0x01, 0x00, 0x01, 0x04,  // channel, camera, 1, role
        0x0D, 0x0C, 0x0B, 0x0A,  // user
    };
    EXPECT_EQ(0, memcmp(out, expected, sizeof(out)));
}

TEST(McuLinkBytes, AnswerResultIsTheLowByteOfTheSecondWord) {
    const struct {
        uint8_t bytes[8];
        uint8_t result;
    } cases[] = {
        {{0, 0, 0, 0, 0, 0, 0, 0}, 0},
        {{0xFF, 0xFF, 0xFF, 0xFF, 7, 0, 0, 0}, 7},
        {{0, 0, 0, 0, 0, 1, 1, 1}, 0},  // only the low byte counts
        {{9, 9, 9, 9, 0xFE, 0, 0, 0}, 0xFE},
    };
    for (const auto& c : cases) EXPECT_EQ(DecodeMcuAnswerResult(c.bytes), c.result);
}

TEST(McuLinkBytes, NameIsCutOnACharacterBoundary) {
    // UTF-8 as the ANSI code page would hide the conversion; the cut works on the UTF-8 form.
    const std::string han = "张";  // three bytes in UTF-8
    const struct {
        std::string utf8Name;
        uint32_t bytes;  // with the terminator
    } cases[] = {
        {"", 1},
        {"abc", 4},
        {std::string(499, 'a'), 500},
        {std::string(600, 'a'), 500},
        // 498 + 3 bytes: the whole character does not fit, so it is left out.
        {std::string(498, 'a') + han, 499},
        {std::string(496, 'a') + han, 500},
        {std::string(497, 'a') + han + han, 498},
    };
    for (const auto& c : cases) {
        char out[MCU_NAME_MAX_BYTES + 8];
        memset(out, 0x55, sizeof(out));
        const std::string ansi = AnsiLiteral(c.utf8Name.c_str());
        const uint32_t n = BuildMcuNameText(ansi.c_str(), out);
        EXPECT_EQ(n, c.bytes) << c.utf8Name.size();
        EXPECT_EQ(out[n - 1], '\0');
        EXPECT_EQ(std::string(out, n - 1), c.utf8Name.substr(0, n - 1));
    }
    const struct {
        const char* text;
        size_t n;
        size_t prefix;
    } cuts[] = {
        {"ab", 2, 2}, {"\xE5\xBC\xA0", 3, 3}, {"\xE5\xBC\xA0", 2, 0}, {"a\xE5\xBC", 3, 1},
        {"a\xF0\x9F\x98\x80", 5, 5}, {"a\xF0\x9F\x98", 4, 1}, {"a\xC3\xA9", 2, 1},
    };
    for (const auto& c : cuts) EXPECT_EQ(Utf8BoundaryPrefix(c.text, c.n), c.prefix) << c.text;
}

TEST_F(MeetingChannelLink, InitRefusesABadRecord) {
    tag_MEETING_CHANNEL_INFO info{};
    info.McuIP[1] = Ip("127.0.0.2");  // the first address is empty
    const struct {
        int size;
    } cases[] = {{31}, {33}, {32}};
    for (const auto& c : cases) {
        auto* ch = new CMeetingChannel(&manager, ShortTiming());
        EXPECT_FALSE(ch->Init(0, kRoom, 0, nullptr, 0, &info, c.size, &sink)) << c.size;
        ch->Close();
    }
}

TEST_F(MeetingChannelLink, AcceptedHelloThenNameAndKeyFrameRequest) {
    ASSERT_TRUE(Open({Ip("127.0.0.2")}, 1, 0));
    ASSERT_TRUE(mcu.WaitForPackets(0, 5000, [](const std::vector<Packet>& p) {
        return CountCode(p, 101) > 0;
    }));
    const std::vector<uint8_t> hello = mcu.GetHello(0);
    ASSERT_EQ(hello.size(), 36u);
    const uint8_t expected[36] = {
        0xBB, 0x01, 0x61, 0x64, 0x83, 0x27, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
        0x04, 0x03, 0x02, 0x01, 0x88, 0x77, 0x66, 0x55, 0x44, 0x33, 0x22, 0x11,
        0x01, 0x00, 0x01, 0x03,  // stream 1, camera 0, 1, role 3 (controller)
        0x0D, 0x0C, 0x0B, 0x0A,
    };
    EXPECT_EQ(0, memcmp(hello.data(), expected, 36));
    EXPECT_TRUE(sink.Has(Text("连接MCU(%s:%u)成功!", "127.0.0.2", mcu.GetPort())));
    const std::vector<Packet> packets = mcu.GetPackets(0);
    ASSERT_EQ(CountCode(packets, 101), 1u);
    const Packet& name = *std::find_if(packets.begin(), packets.end(),
                                       [](const Packet& p) { return p.seq == 101; });
    EXPECT_EQ(std::string(name.payload.begin(), name.payload.end()),
              std::string("张三丰") + '\0');
    EXPECT_EQ(name.flags, 0);
    EXPECT_EQ(name.timestamp, 0u);
    ASSERT_TRUE(WaitUntil([&] { return manager.KeyFrames().size() > 0; }));
    EXPECT_EQ(manager.KeyFrames()[0], 1u);
}

TEST_F(MeetingChannelLink, RoleIsFiveWithoutAnOwner) {
    CAVManager bare;  // no owner: port 9915 would be taken, so the MCU listens there
    FakeMcu mcu9915;
    if (!mcu9915.Start("127.0.0.3", 9915)) GTEST_SKIP() << "port 9915 is taken";
    tag_MEETING_CHANNEL_INFO info{};
    info.McuIP[0] = Ip("127.0.0.3");
    auto* ch = new CMeetingChannel(&bare, ShortTiming());
    ASSERT_TRUE(ch->Init(0, kRoom, 0, nullptr, 0, &info, sizeof(info), nullptr));
    ASSERT_TRUE(mcu9915.WaitForPackets(0, 5000, [](const std::vector<Packet>& p) {
        return CountCode(p, 101) > 0;
    }));
    EXPECT_EQ(mcu9915.GetHello(0)[31], 5);
    EXPECT_EQ(mcu9915.GetPackets(0)[0].payload, std::vector<uint8_t>{0});  // empty name
    ch->Close();
}

TEST_F(MeetingChannelLink, RefusalGivesItsTextAndTheNextAddress) {
    FakeMcu second;
    ASSERT_TRUE(second.Start("127.0.0.3", mcu.GetPort()));
    mcu.SetAnswers({7});
    ASSERT_TRUE(Open({Ip("127.0.0.2"), 0, 0, Ip("127.0.0.3")}));
    ASSERT_TRUE(WaitConnected());
    EXPECT_EQ(channel->GetConnectedAddress(), Ip("127.0.0.3"));
    EXPECT_TRUE(sink.Has(Text("连接MCU(%s:%u)失败!", "127.0.0.2", mcu.GetPort())));
    EXPECT_TRUE(sink.Has(Text("连接MCU(%s:%u)成功!", "127.0.0.3", mcu.GetPort())));
    EXPECT_EQ(mcu.GetConnectionCount(), 1u);
    EXPECT_TRUE(mcu.WaitForClosed(0, 3000));
    channel->Close();
    channel = nullptr;
    second.Stop();
}

TEST_F(MeetingChannelLink, AddressesInOrderThenThePause) {
    FakeMcu second;
    ASSERT_TRUE(second.Start("127.0.0.3", mcu.GetPort()));
    mcu.SetAnswers({7});
    second.SetAnswers({9});
    tag_MEETING_TIMING t = ShortTiming();
    t.dwRetrySlices = 40;  // 400 ms
    ASSERT_TRUE(Open({Ip("127.0.0.2"), 0, 0, Ip("127.0.0.3")}, 1, 1, t));
    ASSERT_TRUE(mcu.WaitForConnections(2, 5000));
    ASSERT_TRUE(second.WaitForConnections(1, 1000));
    // The first round: A then B; the second round starts with A after the pause.
    const std::vector<std::string> texts = sink.Texts();
    const auto at = [&](const std::string& t) {
        return std::find(texts.begin(), texts.end(), t) - texts.begin();
    };
    const auto a = at(Text("连接MCU(%s:%u)失败!", "127.0.0.2", mcu.GetPort()));
    const auto b = at(Text("连接MCU(%s:%u)失败!", "127.0.0.3", mcu.GetPort()));
    EXPECT_LT(a, b);
    EXPECT_LT(b, static_cast<long>(texts.size()));
}

TEST_F(MeetingChannelLink, PauseLastsItsSlices) {
    mcu.SetAnswers({7});
    tag_MEETING_TIMING t = ShortTiming();
    t.dwRetrySlices = 40;
    ASSERT_TRUE(Open({Ip("127.0.0.2")}, 1, 1, t));
    ASSERT_TRUE(mcu.WaitForConnections(1, 5000));
    const auto first = Clock::now();
    ASSERT_TRUE(mcu.WaitForConnections(2, 5000));
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - first).count();
    EXPECT_GE(ms, 380);
}

TEST_F(MeetingChannelLink, VideoOnlyAfterControlTwoAndFromAKeyFrame) {
    ASSERT_TRUE(Open({Ip("127.0.0.2")}));
    ASSERT_TRUE(WaitConnected());
    const std::vector<BYTE> frame(1000, 0x42);
    EXPECT_FALSE(channel->SendVideoFrame(6, frame.data(), 1000, 1, 25, 100));
    EXPECT_TRUE(channel->SendAudioFrame(21, frame.data(), 40, 100));
    const size_t asks = manager.KeyFrames().size();
    ASSERT_TRUE(mcu.Send(0, FakeMcu::ControlBytes(2)));
    // Control 2 also asks the camera for a key frame.
    ASSERT_TRUE(WaitUntil([&] { return manager.KeyFrames().size() > asks; }));
    EXPECT_FALSE(channel->SendVideoFrame(6, frame.data(), 1000, 0, 25, 140));
    EXPECT_TRUE(channel->SendVideoFrame(6, frame.data(), 1000, 1, 25, 180));
    EXPECT_TRUE(channel->SendVideoFrame(6, frame.data(), 900, 0, 25, 220));
    EXPECT_TRUE(channel->SendAudioFrame(21, frame.data(), 40, 230));
    ASSERT_TRUE(mcu.WaitForPackets(0, 5000, [](const std::vector<Packet>& p) {
        return Media(p).size() >= 4;
    }));
    ASSERT_TRUE(mcu.Send(0, FakeMcu::ControlBytes(3)));
    // The probe is itself a key frame: until control 3 has been handled it is still sent, and
    // those frames (stamped 300) follow the four above on the link.
    size_t probesSent = 0;
    ASSERT_TRUE(WaitUntil([&] {
        if (channel->SendVideoFrame(6, frame.data(), 1000, 1, 25, 300)) {
            ++probesSent;
            return false;
        }
        return true;
    }));
    ASSERT_TRUE(mcu.WaitForPackets(0, 5000, [&](const std::vector<Packet>& p) {
        return Media(p).size() >= 4 + probesSent;
    }));
    const std::vector<Packet> media = Media(mcu.GetPackets(0));
    ASSERT_EQ(media.size(), 4u + probesSent);
    for (size_t i = 4; i < media.size(); ++i) {
        EXPECT_EQ(media[i].timestamp, 300u) << i;
    }
    const struct {
        uint8_t type, flags;
        uint16_t seq;
        uint32_t ts, length;
    } expected[] = {
        {21, 6, 0, 100, 40},
        {106, 25 * 8 | 6 | 1, 0, 180, 1000},
        {106, 25 * 8 | 6, 1, 220, 900},
        {21, 6, 1, 230, 40},
    };
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(media[i].type, expected[i].type) << i;
        EXPECT_EQ(media[i].flags, expected[i].flags) << i;
        EXPECT_EQ(media[i].seq, expected[i].seq) << i;
        EXPECT_EQ(media[i].timestamp, expected[i].ts) << i;
        EXPECT_EQ(media[i].length, expected[i].length) << i;
    }
}

// A camera that keeps feeding the channel while the test runs: frame n is stamped n and
// every tenth is a key frame; each video frame comes with an audio frame.
class FeedingCamera {
public:
    static constexpr uint32_t kKeyEvery = 10;
    explicit FeedingCamera(CMeetingChannel* channel)
        : m_thread([this, channel] {
              const std::vector<BYTE> frame(200, 7);
              for (uint32_t n = 0; !m_stop.load(); ++n) {
                  m_fed = n;
                  channel->SendVideoFrame(6, frame.data(), 200, n % kKeyEvery == 0, 25, n);
                  channel->SendAudioFrame(21, frame.data(), 40, n);
                  std::this_thread::sleep_for(std::chrono::milliseconds(2));
              }
          }) {}
    ~FeedingCamera() {
        m_stop = true;
        m_thread.join();
    }
    uint32_t Fed() const { return m_fed.load(); }

private:
    std::atomic<bool> m_stop{false};
    std::atomic<uint32_t> m_fed{0};
    std::thread m_thread;
};

// The MCU closes the link twice while the camera runs. Each link starts as the first did:
// no video before that link's control 2, and after it only from the next key frame on.
TEST_F(MeetingChannelLink, EveryNewLinkWaitsForItsControlTwoAndAKeyFrame) {
    ASSERT_TRUE(Open({Ip("127.0.0.2")}));
    FeedingCamera camera(channel);
    const struct {
        size_t link;
        std::vector<uint16_t> controls;  // what the MCU sends once the stream is flowing
        bool video;                      // a video frame follows (after the controls)
    } rows[] = {
        {0, {2}, true},
        {1, {4}, false},  // a key-frame request alone does not start the own video
        {2, {2}, true},
    };
    auto isVideo = [](const Packet& p) { return p.type >= 100 && p.type != 254; };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.link);
        ASSERT_TRUE(mcu.WaitForConnections(row.link + 1, 5000));
        // The audio has been flowing on this link for a while before the MCU says anything.
        ASSERT_TRUE(mcu.WaitForPackets(row.link, 5000, [](const std::vector<Packet>& p) {
            return Media(p).size() >= 20;
        }));
        const uint32_t askedAt = camera.Fed();
        for (uint16_t code : row.controls) {
            ASSERT_TRUE(mcu.Send(row.link, FakeMcu::ControlBytes(code)));
        }
        if (row.video) {
            ASSERT_TRUE(mcu.WaitForPackets(row.link, 5000, [&](const std::vector<Packet>& p) {
                return std::any_of(p.begin(), p.end(), isVideo);
            }));
        } else {
            // Long enough for several key frames to have gone out, had video been on.
            const size_t seen = Media(mcu.GetPackets(row.link)).size();
            ASSERT_TRUE(mcu.WaitForPackets(row.link, 5000, [&](const std::vector<Packet>& p) {
                return Media(p).size() >= seen + 5 * FeedingCamera::kKeyEvery;
            }));
        }
        const std::vector<Packet> packets = mcu.GetPackets(row.link);
        const auto first = std::find_if(packets.begin(), packets.end(), isVideo);
        ASSERT_EQ(first != packets.end(), row.video);
        if (row.video) {
            EXPECT_GE(first->timestamp, askedAt);
            EXPECT_EQ(first->timestamp % FeedingCamera::kKeyEvery, 0u);
            EXPECT_EQ(first->flags & 1, 1);
        }
        if (row.link + 1 < std::size(rows)) mcu.Drop(row.link);
    }
}

TEST_F(MeetingChannelLink, NewLinkedSourceWaitsForAKeyFrame) {
    ASSERT_TRUE(Open({Ip("127.0.0.2")}));
    ASSERT_TRUE(WaitConnected());
    ASSERT_TRUE(mcu.Send(0, FakeMcu::ControlBytes(2)));
    const std::vector<BYTE> frame(100, 1);
    ASSERT_TRUE(WaitUntil([&] { return channel->SendVideoFrame(6, frame.data(), 100, 1, 25, 1); }));
    EXPECT_TRUE(channel->SendVideoFrame(6, frame.data(), 100, 0, 25, 2));
    // What the manager does when it links another encoder to this stream.
    channel->RequestKeyFrame();
    EXPECT_FALSE(channel->SendVideoFrame(6, frame.data(), 100, 0, 25, 3));
    EXPECT_TRUE(channel->SendVideoFrame(6, frame.data(), 100, 1, 25, 4));
}

TEST_F(MeetingChannelLink, KeyFrameAndPtzControls) {
    ASSERT_TRUE(Open({Ip("127.0.0.2")}, 0, 0));
    ASSERT_TRUE(WaitConnected());
    ASSERT_TRUE(WaitUntil([&] { return manager.KeyFrames().size() == 1; }));
    std::vector<uint8_t> ptz;
    FakeMcu::PutU32(&ptz, 101);
    FakeMcu::PutU32(&ptz, 0);
    std::vector<uint8_t> shortPtz(ptz.begin(), ptz.begin() + 4);
    std::vector<uint8_t> script;
    for (const auto& bytes :
         {FakeMcu::ControlBytes(4), FakeMcu::ControlBytes(11, shortPtz),
          FakeMcu::ControlBytes(4, {1}),  // a key-frame request with a payload is ignored
          FakeMcu::ControlBytes(11, ptz), FakeMcu::ControlBytes(77)}) {
        script.insert(script.end(), bytes.begin(), bytes.end());
    }
    ASSERT_TRUE(mcu.Send(0, script));
    ASSERT_TRUE(WaitUntil([&] { return manager.Ptz().size() == 1; }));
    EXPECT_EQ(manager.Ptz()[0], (std::vector<DWORD>{0, 101, 0}));
    EXPECT_EQ(manager.KeyFrames().size(), 2u);
}

TEST_F(MeetingChannelLink, OversizedHeaderIsALostLink) {
    ASSERT_TRUE(Open({Ip("127.0.0.2")}));
    ASSERT_TRUE(WaitConnected());
    // Announces one byte more than the limit; what follows would pass for a header.
    std::vector<uint8_t> bytes = FakeMcu::HeaderBytes(21, 6, 1, 0, 1048577);
    const std::vector<uint8_t> fake = FakeMcu::ControlBytes(3);
    bytes.insert(bytes.end(), fake.begin(), fake.end());
    ASSERT_TRUE(mcu.Send(0, bytes));
    EXPECT_TRUE(mcu.WaitForClosed(0, 5000));
    ASSERT_TRUE(mcu.WaitForConnections(2, 5000));
    EXPECT_TRUE(sink.Has(Text("与MCU(%s:%u)断开连接!", "127.0.0.2", mcu.GetPort())));
    ASSERT_TRUE(WaitConnected());
}

TEST_F(MeetingChannelLink, DroppedLinkIsReportedAndMadeAgain) {
    ASSERT_TRUE(Open({Ip("127.0.0.2")}));
    ASSERT_TRUE(WaitConnected());
    mcu.Drop(0);
    ASSERT_TRUE(mcu.WaitForConnections(2, 5000));
    EXPECT_TRUE(sink.Has(Text("与MCU(%s:%u)断开连接!", "127.0.0.2", mcu.GetPort())));
    EXPECT_TRUE(mcu.WaitForPackets(1, 5000, [](const std::vector<Packet>& p) {
        return CountCode(p, 101) == 1;
    }));
}

TEST_F(MeetingChannelLink, ReceiveVideoControlsAndTheRepeatedRefusal) {
    ASSERT_TRUE(Open({Ip("127.0.0.2")}));
    ASSERT_TRUE(WaitConnected());
    channel->SetReceiveVideoData(false);
    EXPECT_FALSE(channel->GetReceiveVideoData());
    ASSERT_TRUE(mcu.WaitForPackets(0, 5000, [](const std::vector<Packet>& p) {
        return CountCode(p, 3) == 1;
    }));
    // Video that keeps coming while unwanted repeats control 3 at most every 300 ms.
    const auto start = Clock::now();
    uint16_t seq = 1;
    while (Clock::now() - start < std::chrono::milliseconds(1000)) {
        ASSERT_TRUE(mcu.Send(0, FakeMcu::MediaBytes(106, 6, seq, seq * 40u, {0, 0, 1})));
        ++seq;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const size_t refusals = CountCode(mcu.GetPackets(0), 3);
    EXPECT_GE(refusals, 3u);
    EXPECT_LE(refusals, 5u);
    channel->SetReceiveVideoData(true);
    EXPECT_TRUE(mcu.WaitForPackets(0, 5000, [](const std::vector<Packet>& p) {
        return CountCode(p, 2) == 1;
    }));
    for (const Packet& p : mcu.GetPackets(0)) {
        if (p.type == 254 && (p.seq == 2 || p.seq == 3)) {
            EXPECT_EQ(p.length, 0u);
            EXPECT_EQ(p.flags, 0);
            EXPECT_EQ(p.timestamp, 0u);
        }
    }
}

TEST_F(MeetingChannelLink, KeepAliveAtItsPeriod) {
    ASSERT_TRUE(Open({Ip("127.0.0.2")}));
    ASSERT_TRUE(mcu.WaitForPackets(0, 5000, [](const std::vector<Packet>& p) {
        return CountCode(p, 1) >= 3;
    }));
    std::vector<int64_t> at;
    for (const Packet& p : mcu.GetPackets(0)) {
        if (p.type == 254 && p.seq == 1) at.push_back(p.atMs);
    }
    for (size_t i = 1; i < at.size(); ++i) EXPECT_GE(at[i] - at[i - 1], 150) << i;
}

// The socket of this process whose peer is ip:port (the channel's end of the link), or -1.
int SocketConnectedTo(const char* ip, uint16_t port) {
    DIR* fds = opendir("/proc/self/fd");
    if (!fds) return -1;
    int found = -1;
    while (dirent* e = readdir(fds)) {
        const int fd = atoi(e->d_name);
        if (fd <= 2 || fd == dirfd(fds)) continue;
        sockaddr_in peer{};
        socklen_t len = sizeof(peer);
        if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &len) != 0) continue;
        if (peer.sin_family != AF_INET || ntohs(peer.sin_port) != port) continue;
        char text[INET_ADDRSTRLEN] = {};
        inet_ntop(AF_INET, &peer.sin_addr, text, sizeof(text));
        if (strcmp(text, ip) == 0) {
            found = fd;
            break;
        }
    }
    closedir(fds);
    return found;
}

// A half-open link is ended by TCP keep-alive: the live socket to the MCU carries it with
// the timing's idle time, probe interval and probe count (the system's by default).
TEST_F(MeetingChannelLink, McuSocketCarriesTcpKeepAlive) {
    tag_MEETING_TIMING custom = ShortTiming();
    custom.iKeepIdleSec = 7;
    custom.iKeepIntervalSec = 2;
    custom.iKeepCount = 4;
    const struct {
        const char* name;
        tag_MEETING_TIMING timing;
        int idle, interval, count;
    } cases[] = {
        {"the system's values", ShortTiming(), 10, 5, 3},
        {"the timing's values", custom, 7, 2, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(Open({Ip("127.0.0.2")}, 1, 1, c.timing));
        ASSERT_TRUE(WaitConnected());
        const int fd = SocketConnectedTo("127.0.0.2", mcu.GetPort());
        ASSERT_GE(fd, 0) << "no socket to the MCU";
        const struct {
            int level, option, expected;
            const char* what;
        } options[] = {
            {SOL_SOCKET, SO_KEEPALIVE, 1, "SO_KEEPALIVE"},
            {IPPROTO_TCP, TCP_KEEPIDLE, c.idle, "TCP_KEEPIDLE"},
            {IPPROTO_TCP, TCP_KEEPINTVL, c.interval, "TCP_KEEPINTVL"},
            {IPPROTO_TCP, TCP_KEEPCNT, c.count, "TCP_KEEPCNT"},
        };
        for (const auto& o : options) {
            int value = -1;
            socklen_t len = sizeof(value);
            ASSERT_EQ(getsockopt(fd, o.level, o.option, &value, &len), 0) << o.what;
            EXPECT_EQ(value, o.expected) << o.what;
        }
        channel->Close();
        channel = nullptr;
        ASSERT_TRUE(mcu.WaitForClosed(mcu.GetConnectionCount() - 1, 5000));
    }
}

TEST_F(MeetingChannelLink, ReceiveDelayIsClamped) {
    ASSERT_TRUE(Open({Ip("127.0.0.2")}));
    const struct {
        int in, out;
    } cases[] = {{600, 500}, {-1, 500}, {0, 0}, {500, 500}, {250, 250}, {501, 500}};
    for (const auto& c : cases) {
        channel->SetReceiveDelay(c.in);
        EXPECT_EQ(channel->GetReceiveDelay(), c.out) << c.in;
    }
}

TEST_F(MeetingChannelLink, CloseIsPromptInEveryState) {
    // The system's limits on the connect, the answer and a payload: a Close that waited for
    // any of them would take 10 s or more, while a prompt one returns well within the bound
    // even on a loaded machine (where freeing a full send queue alone can take a second).
    tag_MEETING_TIMING limits = ShortTiming();
    const tag_MEETING_TIMING system;
    limits.dwConnectSec = system.dwConnectSec;
    limits.dwAnswerMs = system.dwAnswerMs;
    limits.dwPayloadMs = system.dwPayloadMs;
    constexpr long kPromptMs = 5000;
    std::vector<int> fillers;
    const struct {
        const char* name;
        std::function<void(MeetingChannelLink*, const tag_MEETING_TIMING&)> reach;
    } cases[] = {
        {"waiting for the answer",
         [](MeetingChannelLink* t, const tag_MEETING_TIMING& l) {
             t->mcu.SetAnswers({FakeMcu::kSilent});
             ASSERT_TRUE(t->Open({Ip("127.0.0.2")}, 1, 1, l));
             ASSERT_TRUE(WaitUntil([&] { return t->mcu.GetHello(t->mcu.GetConnectionCount() - 1).size() == 36; }));
         }},
        {"receiving",
         [](MeetingChannelLink* t, const tag_MEETING_TIMING& l) {
             t->mcu.SetAnswers({0});
             ASSERT_TRUE(t->Open({Ip("127.0.0.2")}, 1, 1, l));
             ASSERT_TRUE(t->WaitConnected());
         }},
        {"send blocked",
         [](MeetingChannelLink* t, const tag_MEETING_TIMING& l) {
             t->mcu.SetAnswers({0});
             ASSERT_TRUE(t->Open({Ip("127.0.0.2")}, 1, 1, l));
             ASSERT_TRUE(t->WaitConnected());
             t->mcu.StopReading(t->mcu.GetConnectionCount() - 1);
             ASSERT_TRUE(t->mcu.Send(t->mcu.GetConnectionCount() - 1, FakeMcu::ControlBytes(2)));
             const std::vector<BYTE> frame(256 * 1024, 7);
             ASSERT_TRUE(WaitUntil([&] { return t->channel->SendVideoFrame(6, frame.data(), int(frame.size()), 1, 25, 0); }));
             // Far more than the socket buffers hold: the send loop blocks on the socket.
             for (int i = 0; i < 200; ++i) t->channel->SendVideoFrame(6, frame.data(), int(frame.size()), 1, 25, i);
             ASSERT_TRUE(WaitUntil([&] { return t->channel->GetQueuedCount() > 0; }));
             std::this_thread::sleep_for(std::chrono::milliseconds(200));
         }},
    };
    for (const auto& c : cases) {
        c.reach(this, limits);
        if (HasFatalFailure()) return;
        const auto start = Clock::now();
        channel->Close();
        channel = nullptr;
        const auto ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
        EXPECT_LT(ms, kPromptMs) << c.name;
    }
    // Connecting to an address whose accept queue is full: the connect hangs.
    uint16_t port = 0;
    const int listener = PeerListen("127.0.0.5", 0, 0, &port);
    ASSERT_GE(listener, 0);
    if (PeerFillAcceptQueue("127.0.0.5", port, &fillers)) {
        owner.mcuPort = port;
        ASSERT_TRUE(Open({Ip("127.0.0.5")}, 1, 1, limits));
        ASSERT_TRUE(WaitUntil([&] {
            return sink.Has(Text("正在连接MCU(%s:%u)...", "127.0.0.5", port));
        }));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const auto start = Clock::now();
        channel->Close();
        channel = nullptr;
        EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start)
                      .count(),
                  kPromptMs);
    }
    for (int fd : fillers) close(fd);
    close(listener);
}
