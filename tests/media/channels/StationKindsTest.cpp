// The relay-station and device-talk kinds through the real channel manager and its table.

#include <gtest/gtest.h>

#include "media/channels/api/AVChannelRecords.h"
#include "media/channels/CAVChannelManager.h"
#include "media/channels/CDeviceTalkChannel.h"
#include "media/channels/CZJTSession.h"
#include "media/channels/FakeOwner.h"

namespace {

TEST(StationKinds, ManagerCreatesEachKindOfItsOwnClass) {
    FakeOwner owner;
    CAVChannelManager manager;
    ASSERT_TRUE(manager.Init(&owner));
    tag_ZJT_TIMING timing;
    timing.dwRetryMs = 100;
    SetZJTTiming(timing);
    tag_VTDU_ADDRESS station{};  // no address: the session retries until closed
    tag_DEVICE_TALK_INFO talk{500, 600};
    IAVChannelBase* seven = manager.CreateChannel(AV_CHANNEL_ZJT, 1, 31, 0, 0, 0, &station,
                                                  sizeof(station), nullptr);
    IAVChannelBase* eight = manager.CreateChannel(AV_CHANNEL_DEVICE_TALK, 1, 32, 0, 0, 0, &talk,
                                                  sizeof(talk), nullptr);
    ASSERT_NE(seven, nullptr);
    ASSERT_NE(eight, nullptr);
    EXPECT_NE(dynamic_cast<CZJTSession*>(seven), nullptr);
    EXPECT_NE(dynamic_cast<CDeviceTalkChannel*>(eight), nullptr);
    EXPECT_EQ(seven->GetChannelType(), 7u);
    EXPECT_EQ(eight->GetChannelType(), 8u);
    // The monitoring layer finds the station with owner 0.
    EXPECT_EQ(manager.FindChannel(AV_CHANNEL_ZJT, 0, 0), seven);
    // A talk record of the wrong size is refused and nothing is listed.
    EXPECT_EQ(manager.CreateChannel(AV_CHANNEL_DEVICE_TALK, 1, 33, 0, 0, 0, &talk, 7, nullptr),
              nullptr);
    EXPECT_EQ(manager.FindChannel(AV_CHANNEL_DEVICE_TALK, 33, 0), nullptr);
    EXPECT_TRUE(manager.ReleaseChannel(seven));
    EXPECT_TRUE(manager.ReleaseChannel(eight));
    manager.Uninit();
}

}  // namespace
