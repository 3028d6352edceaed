// A device channel end to end: a management session logs in at the fake management server,
// which sends the terminal's relay blocks (80013) and a directory of one device with one
// channel; the test picks that channel and asks to open it; the server's 304-byte answer
// (80015) names the fake relay on 127.0.0.2, which serves encoded frames of a picture whose
// left half is red and right half blue; a window of the render library under X shows them,
// and the channel's sink reports the connection to the relay.

#include <gtest/gtest.h>

#include <QImage>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "libs/mevik/video/VideoTestSupport.h"
#include "cms/CmsTestSession.h"
#include "libs/mevik/render/VideoSurfaceProvider.h"
#include "media/channels/api/AVChannelRecords.h"
#include "media/channels/CAVChannelManager.h"
#include "media/channels/ChannelFakes.h"
#include "support/RecordingStatusSink.h"
#include "media/channels/FakeOwner.h"
#include "peers/CmsWire.h"
#include "peers/FakeCmsServer.h"
#include "peers/FakeRelayServer.h"
#include "platform/CodePage.h"
#include "platform/window/CWnd.h"
#include "support/QtTestEnvironment.h"

namespace {

using cmswire::Buf;

constexpr uint32_t kDevice = 200, kChannel = 300, kStream = 0x4545;

// The session keeps the server's answer to the open request.
class OpeningSession : public CmsTestSession {
public:
    void OnOpenChannelReply(tag_DEVICE_CHANNEL_INFO* info) override {
        CmsTestSession::OnOpenChannelReply(info);
        answer = *info;
        answered = true;
    }
    tag_DEVICE_CHANNEL_INFO answer{};
    bool answered = false;
};

// The owner's relay blocks are the session's, as the monitoring layer gives them.
class SessionOwner : public FakeOwner {
public:
    explicit SessionOwner(OpeningSession* s) : session(s) {}
    const tag_VTDU_INFO* GetOwnVtduInfo1() override { return session->GetVtduAddress1(); }
    const tag_VTDU_INFO* GetOwnVtduInfo2() override { return session->GetVtduInfo2(); }
    OpeningSession* session;
};

std::vector<uint8_t> RelayBlocks(uint16_t port) {
    Buf b;
    for (uint32_t id : {21u, 22u}) {
        b.U32(id).Field("127.0.0.2", 30).Zeros(90).Zeros(30).U16(port).Zeros(16);
    }
    return b.b;
}

std::vector<uint8_t> OneDevice() {
    Buf b;
    b.U32(1);
    b.U32(21).U32(kDevice).U32(0).U32(0).F64(0).F64(0).U32(0);
    b.U32(0).U8(0).U8(1).U8(6).U8(2).U32(0).Str("camera");
    return b.b;
}

std::vector<uint8_t> OneChannel() {
    Buf b;
    b.U32(1);
    b.U32(kChannel).U32(kDevice).F64(0).F64(0).U32(0).U32(0).U32(0);
    b.U8(3).U8(2).U8(0).U8(4).Str("gate");
    return b.b;
}

// The answer at its offsets: answer id, device, channel number, channel id, stream, device
// addresses (none), device port 0, the first relay (id 21, 127.0.0.2, port), the second
// (id 22), reserved, direct-only 0.
std::vector<uint8_t> OpenAnswer(uint16_t port) {
    Buf b;
    b.U32(0xA1).U32(kDevice).U32(3).U32(kChannel).U32(kStream);
    b.Zeros(16).U32(0);
    b.U32(21).Field("127.0.0.2", 30).Zeros(90).U32(port);
    b.U32(22).Field("127.0.0.2", 30).Zeros(90).U32(port);
    b.Zeros(5).U8(0).Zeros(2);
    EXPECT_EQ(b.Size(), 304u);
    return b.b;
}

Rgb MeanOf(const QImage& img, int x0, int y0, int w, int h) {
    Rgb m;
    for (int y = y0; y < y0 + h; ++y) {
        for (int x = x0; x < x0 + w; ++x) {
            const QRgb c = img.pixel(x, y);
            m.r += qRed(c);
            m.g += qGreen(c);
            m.b += qBlue(c);
        }
    }
    const double n = double(w) * h;
    m.r /= n;
    m.g /= n;
    m.b /= n;
    return m;
}

bool IsRed(const Rgb& c) { return c.r > 170 && c.g < 80 && c.b < 80; }
bool IsBlue(const Rgb& c) { return c.r < 80 && c.g < 80 && c.b > 170; }

TEST(DeviceChannelEndToEnd, ServerAnswerToPixelsInTheWindow) {
    FakeRelayServer relay;
    FakeRelayServer::Stream stream;
    stream.enabled = true;
    stream.audioPerSecond = 0;
    stream.videoFrames = EncodeRedBlueFrames(6, 25, 352, 288);
    ASSERT_FALSE(stream.videoFrames.empty());
    relay.SetStream(stream);
    ASSERT_TRUE(relay.Start("127.0.0.2"));

    FakeCmsServer server;
    ASSERT_TRUE(server.Start());
    cmswire::LoginReply reply;
    reply.userId = 501;
    reply.terminalId = 9001;
    reply.name = "op";
    server.SetLoginReply("operator", 9001, cmswire::BuildLoginReply(reply));
    server.AddFrameAfterLogin("operator", 80013, 0, RelayBlocks(relay.GetPort()));
    server.AddFrameAfterLogin("operator", 80047, 0, OneDevice());
    server.AddFrameAfterLogin("operator", 80048, 0, OneChannel());

    OpeningSession session;
    ASSERT_TRUE(session.Init());
    session.SetLoginInfo(9, "127.0.0.1", server.GetPort(), "operator", "0123456789abcdef", 0, 0);
    ASSERT_TRUE(session.StartSession());
    ASSERT_TRUE(session.PumpUntil(
        [&] { return session.IsLoggedIn() && session.FindChannel(kChannel) != nullptr &&
                     session.GetVtduAddress1()->ID == 21; },
        10000));
    // The test picks the directory's one channel.
    ASSERT_EQ(session.GetChannels().size(), 1u);
    const DWORD picked = session.GetChannels().begin()->first;
    session.RequestOpenChannel(picked, 0, 1);
    FakeCmsServer::Frame request;
    ASSERT_TRUE(server.WaitForFrame(0, 80014, 5000, &request));
    ASSERT_TRUE(server.SendFrame(0, 80015, 0, OpenAnswer(relay.GetPort())));
    ASSERT_TRUE(session.PumpUntil([&] { return session.answered; }, 5000));
    EXPECT_EQ(session.answer.ChannelID, kChannel);

    // The stand-in for the video cell: a window of the render library and the default
    // manager's device channel in it.
    InstallVideoSurfaceProvider();
    {
        CWnd window;
        ASSERT_TRUE(window.Create("cell", WS_POPUP | WS_VISIBLE, RECT{0, 0, 352, 288}, nullptr));
        SessionOwner owner(&session);
        CAVChannelManager manager;
        ASSERT_TRUE(manager.Init(&owner));
        RecordingStatusSink sink;
        IAVChannelBase* channel = manager.CreateChannel(
            AV_CHANNEL_DEVICE, 0, session.answer.DeviceID, session.answer.ChannelNo, 0,
            window.GetSafeHwnd(), &session.answer, sizeof(session.answer), &sink);
        ASSERT_NE(channel, nullptr);
        Rgb left, right;
        const bool shown = PumpUntil(
            [&] {
                const QImage img =
                    window.GetWidget()->grab().toImage().convertToFormat(QImage::Format_RGB32);
                if (img.width() < 352 || img.height() < 288) return false;
                left = MeanOf(img, 40, 100, 80, 80);
                right = MeanOf(img, 232, 100, 80, 80);
                return IsRed(left) && IsBlue(right);
            },
            15000);
        EXPECT_TRUE(shown) << "left " << left.r << "," << left.g << "," << left.b << " right "
                           << right.r << "," << right.g << "," << right.b;
        char utf8[64];
        snprintf(utf8, sizeof(utf8), "连接VTDU(127.0.0.2:%u)成功!", relay.GetPort());
        // Status texts are in the system's code page.
        const std::string want = Utf8ToAnsiString(utf8);
        EXPECT_TRUE(sink.Has(want)) << "the sink never saw " << utf8;
        manager.Uninit();
        window.DestroyWindow();
    }
    RemoveVideoSurfaceProvider();
    session.Uninit();
    server.Stop();
    relay.Stop();
}

}  // namespace
