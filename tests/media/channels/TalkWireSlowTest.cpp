// The device talk through the real channel manager against the fake relay, in real time: an
// update for another device stream opens nothing on the wire for a whole second, while the
// matching one subscribes at once.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "media/channels/api/AVChannelRecords.h"
#include "media/channels/CAVChannelManager.h"
#include "media/channels/ChannelFakes.h"
#include "media/channels/FakeOwner.h"
#include "media/settings/CaptureSettings.h"
#include "peers/FakeRelayServer.h"
#include "platform/PathResolver.h"
#include "platform/TestTempDir.h"
#include "platform/Tick.h"

namespace {

using channelfakes::WaitFor;

TEST(TalkWireSlow, AnUpdateForAnotherStreamOpensNothingWithinASecond) {
    TestTempDir dir;
    SetDataRootOverride(dir.Path());
    ASSERT_TRUE(WriteAudioCaptureSetting(0, -1, 100, 21, 0, 0, 0, 0, 0));
    FakeRelayServer relay;
    ASSERT_TRUE(relay.Start("127.0.0.2"));
    FakeOwner owner;
    channelfakes::Block(&owner.vtdu1, 11, "127.0.0.2", relay.GetPort());
    channelfakes::Block(&owner.vtdu2, 12, "127.0.0.2", relay.GetPort());
    CAVChannelManager manager;
    ASSERT_TRUE(manager.Init(&owner));

    // The update built with kDeviceStream + 1, 0x871, differs from the matching one in the stream
    // id alone, so nothing else can explain why it is ignored.
    constexpr DWORD kDevice = 70, kLocalStream = 0x770, kDeviceStream = 0x870;
    const tag_DEVICE_TALK_INFO talk{kLocalStream, kDeviceStream};
    IAVChannelBase* ch = manager.CreateChannel(AV_CHANNEL_DEVICE_TALK, 1, kDevice, 0, 0, 0,
                                               &talk, sizeof(talk), nullptr);
    ASSERT_NE(ch, nullptr);
    auto update = [&](DWORD deviceStream) {
        tag_DEVICE_TALK_UPDATE u;
        // Clears the whole record first, so the fields and address slots not set below are zero.
        memset(&u, 0, sizeof(u));
        u.AudioCodec = 20;
        u.DeviceStreamID = deviceStream;
        u.VTDU[0].ID = 11;
        snprintf(u.VTDU[0].Address[0], 30, "127.0.0.2");
        u.VTDU[0].Port = relay.GetPort();
        u.VTDU[1] = u.VTDU[0];
        return u;
    };

    const tag_DEVICE_TALK_UPDATE other = update(kDeviceStream + 1);
    ch->UpdateInfo(&other, sizeof(other));
    // Gives a wrongly started link time to show up. The zero count also proves that creating the
    // channel opened no connection by itself.
    SleepMs(1000);
    EXPECT_EQ(relay.GetConnectionCount(), 0u) << "an update for another stream opened a link";

    const tag_DEVICE_TALK_UPDATE matching = update(kDeviceStream);
    ch->UpdateInfo(&matching, sizeof(matching));
    // SIZE_MAX means that no such connection was found. Success here also shows that the relay was
    // reachable all along, so the silence before was the channel's own choice.
    EXPECT_TRUE(WaitFor([&] { return relay.FindConnection(false, kDeviceStream) != SIZE_MAX; },
                        10000))
        << "the matching update did not subscribe";

    // The channel is destroyed while its manager and the relay still run; the relay stops only
    // after the manager has shut down.
    EXPECT_TRUE(manager.DestroyChannel(AV_CHANNEL_DEVICE_TALK, kDevice, 0));
    manager.Uninit();
    relay.Stop();
    SetDataRootOverride("");
}

}  // namespace
