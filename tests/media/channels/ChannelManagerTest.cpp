// The channel manager's rules with recording kinds in its kind table: what a second create,
// a find and a destroy reach, how local cameras and the screen are linked to meeting
// streams and which channels the keep rules hold, what a failed Init leaves, which types it
// refuses, and how a recording reaches every channel.

#include "media/channels/CAVChannelManager.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "media/channels/FakeOwner.h"
#include "media/channels/api/IAVChannelBaseEvent.h"
#include "media/channels/RecordingKinds.h"
#include "media/record/IAVMediaRecord.h"
#include "support/RecordingStatusSink.h"

namespace {


// The log names a channel as type/owner/number, so stream 1 of this room appears as 5/77/1.
constexpr DWORD kRoom = 77;

class ManagerTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(manager.Init(&owner)); }
    // Runs before the members are destroyed, so channels are closed while the owner, the fixture's
    // sinks and the recording kinds still exist.
    void TearDown() override { manager.Uninit(); }

    IAVChannelBase* Open(DWORD type, DWORD owner, DWORD number, HWND window = 0,
                         IAVChannelBaseEvent* event = nullptr) {
        return manager.CreateChannel(type, 0, owner, number, window, window, nullptr, 0, event);
    }
    std::vector<std::string> Links() {
        std::vector<std::string> out;
        std::lock_guard<std::mutex> l(kinds.log.lock);
        for (const std::string& c : kinds.log.calls) {
            if (c.rfind("Link ", 0) == 0) out.push_back(c);
        }
        return out;
    }
    RecordingLocal* Local(DWORD n) {
        return dynamic_cast<RecordingLocal*>(manager.FindChannel(AV_CHANNEL_MY, 0, n));
    }
    IAVChannelBase* LinkOf(DWORD n) {
        // Null can mean that camera n is not open or that it is open without a link; a test that
        // cares which one checks Local as well.
        RecordingLocal* local = Local(n);
        return local ? local->GetMeetingChannel() : nullptr;
    }

    RecordingKindsScope kinds;
    FakeOwner owner;
    CAVChannelManager manager;
    RecordingStatusSink sinkA{""}, sinkB{""};
};

TEST_F(ManagerTest, SecondCreateReturnsTheChannelWithNewWindowsAndSinkWithoutInit) {
    IAVChannelBase* first = Open(AV_CHANNEL_USER, 9002, 1, 11, &sinkA);
    ASSERT_NE(first, nullptr);
    kinds.log.Clear();
    IAVChannelBase* second = Open(AV_CHANNEL_USER, 9002, 1, 22, &sinkB);
    EXPECT_EQ(second, first);
    EXPECT_EQ(kinds.log.Count("Init 3/9002/1"), 0);
    EXPECT_EQ(kinds.log.Count("Video 3/9002/1 22"), 1);
    EXPECT_EQ(kinds.log.Count("Notify 3/9002/1 22"), 1);
    EXPECT_EQ(static_cast<RecordingKind*>(first)->m_event, &sinkB);
    EXPECT_EQ(manager.GetChannels().size(), 1u);
}

// A camera is stored under owner 0 whatever id it was opened with, and a find for it ignores the
// owner. For a device, owner 0 in a find reaches the one opened under 40, while 41 does not.
// Destroy has no such wildcard for a device: 0 fails where 40 works.
TEST_F(ManagerTest, WhichOwnerIdsReachAChannel) {
    IAVChannelBase* camera = Open(AV_CHANNEL_MY, 501, 2);  // the meeting layer's user id
    IAVChannelBase* device = Open(AV_CHANNEL_DEVICE, 40, 0);
    ASSERT_NE(camera, nullptr);
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(camera->GetOwnerID(), 0u);
    struct Case {
        DWORD type, owner, number;
        IAVChannelBase* want;
    } cases[] = {
        {AV_CHANNEL_MY, 0, 2, camera},       {AV_CHANNEL_MY, 501, 2, camera},
        {AV_CHANNEL_MY, 9, 2, camera},       {AV_CHANNEL_MY, 0, 3, nullptr},
        {AV_CHANNEL_DEVICE, 0, 0, device},   {AV_CHANNEL_DEVICE, 40, 0, device},
        {AV_CHANNEL_DEVICE, 41, 0, nullptr}, {AV_CHANNEL_USER, 40, 0, nullptr},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(manager.FindChannel(c.type, c.owner, c.number), c.want)
            << c.type << "/" << c.owner << "/" << c.number;
    }
    // A window (owner 0) reaches the camera the meeting layer opened: no second channel.
    EXPECT_EQ(Open(AV_CHANNEL_MY, 0, 2), camera);
    EXPECT_EQ(manager.GetChannels().size(), 2u);
    // Destroy takes the device's own id only, the camera's with any.
    EXPECT_FALSE(manager.DestroyChannel(AV_CHANNEL_DEVICE, 0, 0));
    EXPECT_TRUE(manager.DestroyChannel(AV_CHANNEL_DEVICE, 40, 0));
    EXPECT_TRUE(manager.DestroyChannel(AV_CHANNEL_MY, 501, 2));
    EXPECT_TRUE(manager.GetChannels().empty());
}

TEST_F(ManagerTest, ScreenTakesMeetingStreamOneFromCameraOneAndGivesItBack) {
    // A new camera is linked only to a stream of the owner's current meeting, so the id has to be
    // set before camera 0 opens below.
    owner.meetingId = kRoom;
    Open(AV_CHANNEL_MY, 0, 1);
    IAVChannelBase* meeting1 = Open(AV_CHANNEL_MEETING, kRoom, 1);
    IAVChannelBase* meeting0 = Open(AV_CHANNEL_MEETING, kRoom, 0);
    Open(AV_CHANNEL_MY, 0, 0);
    EXPECT_EQ(LinkOf(1), meeting1);
    EXPECT_EQ(LinkOf(0), meeting0);

    // Number 7 is the screen. It feeds stream 1, so camera 1 loses its link when the screen opens,
    // while camera 0 keeps stream 0.
    Open(AV_CHANNEL_MY, 0, 7);
    EXPECT_EQ(LinkOf(1), nullptr);
    EXPECT_EQ(LinkOf(7), meeting1);
    EXPECT_EQ(LinkOf(0), meeting0);

    // Although linked, the screen really closes: the rule that keeps a linked camera does not hold
    // it. Stream 1 then goes back to camera 1, which is still open.
    EXPECT_TRUE(manager.DestroyChannel(AV_CHANNEL_MY, 0, 7));
    EXPECT_EQ(LinkOf(1), meeting1);
    EXPECT_EQ(Local(7), nullptr);
}

// The reverse order of the test above: the screen keeps stream 1 whichever of the two opens first.
TEST_F(ManagerTest, CameraOneOpeningWhileTheScreenFeedsStreamOneStaysUnlinked) {
    owner.meetingId = kRoom;
    IAVChannelBase* meeting1 = Open(AV_CHANNEL_MEETING, kRoom, 1);
    Open(AV_CHANNEL_MY, 0, 7);
    ASSERT_EQ(LinkOf(7), meeting1);
    Open(AV_CHANNEL_MY, 0, 1);
    EXPECT_EQ(LinkOf(1), nullptr);
    EXPECT_EQ(LinkOf(7), meeting1);
}

TEST_F(ManagerTest, NewMeetingStreamTakesItsCameraOrTheScreenForStreamOne) {
    owner.meetingId = kRoom;
    Open(AV_CHANNEL_MY, 0, 0);
    Open(AV_CHANNEL_MY, 0, 1);
    Open(AV_CHANNEL_MY, 0, 7);
    // The cameras opened first and wait without links until a stream arrives. For stream 1 both
    // camera 1 and the screen are open, and the screen wins.
    IAVChannelBase* meeting0 = Open(AV_CHANNEL_MEETING, kRoom, 0);
    IAVChannelBase* meeting1 = Open(AV_CHANNEL_MEETING, kRoom, 1);
    EXPECT_EQ(LinkOf(0), meeting0);
    EXPECT_EQ(LinkOf(7), meeting1);
    EXPECT_EQ(LinkOf(1), nullptr);
    // A new camera is not linked to another room's stream; a new stream takes its camera.
    owner.meetingId = kRoom + 1;
    Open(AV_CHANNEL_MEETING, kRoom, 2);
    Open(AV_CHANNEL_MY, 0, 2);
    EXPECT_EQ(LinkOf(2), nullptr);
    // The room matters on one side only: camera 2 opened after a stream of room 77 while the
    // meeting was 78 and got no link, but a stream of room 77 that opens after camera 3 takes it.
    Open(AV_CHANNEL_MY, 0, 3);
    Open(AV_CHANNEL_MEETING, kRoom, 3);
    EXPECT_EQ(LinkOf(3), manager.FindChannel(AV_CHANNEL_MEETING, kRoom, 3));
}

TEST_F(ManagerTest, LinkedCameraOutlivesItsWindowUntilUninit) {
    owner.meetingId = kRoom;
    Open(AV_CHANNEL_MEETING, kRoom, 0);
    ASSERT_NE(Open(AV_CHANNEL_MY, 0, 0, 33, &sinkA), nullptr);
    Open(AV_CHANNEL_MY, 0, 4);  // not linked: no meeting stream 4
    kinds.log.Clear();
    // False means that the camera was kept because it still feeds stream 0. It only loses its
    // window and sink, which the zeros in the log and the null event below show.
    EXPECT_FALSE(manager.DestroyChannel(AV_CHANNEL_MY, 0, 0));
    ASSERT_NE(Local(0), nullptr);
    EXPECT_EQ(kinds.log.Count("Video 2/0/0 0"), 1);
    EXPECT_EQ(kinds.log.Count("Notify 2/0/0 0"), 1);
    EXPECT_EQ(Local(0)->m_event, nullptr);

    manager.DestroyAllChannels();
    // The meeting channel is closed (not in the room), which unlinks the camera; the walk
    // then closes the camera as well. In the room both stay.
    EXPECT_TRUE(manager.GetChannels().empty());

    // State 2 means being in the room. Now the meeting stream stays, its linked camera 0 stays
    // with it, and the unlinked camera 5 is closed, which leaves two channels.
    owner.meetingState = 2;
    Open(AV_CHANNEL_MEETING, kRoom, 0);
    Open(AV_CHANNEL_MY, 0, 0);
    Open(AV_CHANNEL_MY, 0, 5);
    manager.DestroyAllChannels();
    ASSERT_EQ(manager.GetChannels().size(), 2u);
    EXPECT_NE(Local(0), nullptr);
    EXPECT_EQ(Local(5), nullptr);
    kinds.log.Clear();
    // Uninit overrides the keep rules and closes both remaining channels, once each, even in the
    // room.
    manager.Uninit();
    EXPECT_EQ(kinds.log.Count("Close 2/0/0"), 1);
    EXPECT_EQ(kinds.log.Count("Close 5/77/0"), 1);
    ASSERT_TRUE(manager.Init(&owner));
}

TEST_F(ManagerTest, MeetingStreamStaysInTheRoomAndClosesAfterwards) {
    owner.meetingId = kRoom;
    owner.meetingState = 2;
    IAVChannelBase* meeting = Open(AV_CHANNEL_MEETING, kRoom, 1, 44, &sinkA);
    Open(AV_CHANNEL_MY, 0, 1);
    kinds.log.Clear();
    // In the room a meeting stream is not closed: destroy answers false, stops its video reception
    // and takes away its window and sink. The link from camera 1 stays, so the camera can go on
    // feeding it.
    EXPECT_FALSE(manager.DestroyChannel(AV_CHANNEL_MEETING, kRoom, 1));
    EXPECT_EQ(manager.FindChannel(AV_CHANNEL_MEETING, kRoom, 1), meeting);
    EXPECT_EQ(kinds.log.Count("ReceiveVideo 5/77/1 0"), 1);
    EXPECT_EQ(kinds.log.Count("Video 5/77/1 0"), 1);
    EXPECT_EQ(static_cast<RecordingKind*>(meeting)->m_event, nullptr);
    EXPECT_EQ(LinkOf(1), meeting);
    // Missing in the room: false, nothing changes.
    EXPECT_FALSE(manager.DestroyChannel(AV_CHANNEL_MEETING, kRoom, 0));

    // Out of the room the same call closes the stream. It has to unlink camera 1 too, or the
    // camera would hold a pointer to a channel that is gone.
    owner.meetingState = 0;
    EXPECT_TRUE(manager.DestroyChannel(AV_CHANNEL_MEETING, kRoom, 1));
    EXPECT_EQ(manager.FindChannel(AV_CHANNEL_MEETING, kRoom, 1), nullptr);
    EXPECT_EQ(LinkOf(1), nullptr);
    EXPECT_EQ(kinds.log.Count("Close 5/77/1"), 1);
}

TEST_F(ManagerTest, FailedInitLeavesNoTrace) {
    owner.meetingId = kRoom;
    Open(AV_CHANNEL_MY, 0, 1);
    kinds.log.initFails[AV_CHANNEL_MEETING] = true;
    EXPECT_EQ(Open(AV_CHANNEL_MEETING, kRoom, 1), nullptr);
    // A channel whose Init failed is still closed once, and it is neither listed nor linked. The
    // one channel left is the camera.
    EXPECT_EQ(kinds.log.Count("Close 5/77/1"), 1);
    EXPECT_EQ(manager.FindChannel(AV_CHANNEL_MEETING, 0, 1), nullptr);
    EXPECT_EQ(LinkOf(1), nullptr);
    EXPECT_EQ(manager.GetChannels().size(), 1u);
    // A later create runs Init again.
    kinds.log.initFails[AV_CHANNEL_MEETING] = false;
    EXPECT_NE(Open(AV_CHANNEL_MEETING, kRoom, 1), nullptr);
    // The log is not cleared in this test, so the two entries are the failed Init and the later
    // one.
    EXPECT_EQ(kinds.log.Count("Init 5/77/1"), 2);
}

TEST_F(ManagerTest, TypesOutsideTheTableAndEmptyRowsMakeNothing) {
    // Open is tried before and after an attempt to set a constructor. The setter must give null
    // and store nothing; if it kept the lambda, the second Open would run it and report a failure.
    for (DWORD type : {0u, 4u, 6u, 9u, 100u}) {
        EXPECT_EQ(Open(type, 1, 0), nullptr) << type;
        EXPECT_EQ(GetAVChannelConstructor(type), nullptr) << type;
        EXPECT_EQ(SetAVChannelConstructor(type, [](CAVManager*) -> IAVChannelBase* {
                      ADD_FAILURE() << "a type outside the table was constructed";
                      return nullptr;
                  }),
                  nullptr);
        EXPECT_EQ(Open(type, 1, 0), nullptr) << type;
    }
    // Rows that no kind has filled yet.
    EXPECT_EQ(Open(AV_CHANNEL_DEVICE_TALK, 40, 0), nullptr);
    EXPECT_EQ(Open(AV_CHANNEL_ZJT, 0, 0), nullptr);
    EXPECT_TRUE(manager.GetChannels().empty());
}

TEST(ManagerWithoutOwner, AnswersTheNeutralValues) {
    RecordingKindsScope kinds;
    CAVChannelManager manager;
    EXPECT_EQ(manager.CreateChannel(AV_CHANNEL_DEVICE, 0, 1, 0, 0, 0, nullptr, 0, nullptr),
              nullptr);
    // The manager's own default. The fixture's owner answers 9920 in the next test, so the two
    // sources can't be mixed up.
    EXPECT_EQ(manager.GetMeetingMCUPort(), 9915);
    EXPECT_EQ(manager.GetVtduInfo1(), nullptr);
    tag_VTDU_INFO info;
    EXPECT_FALSE(manager.GetMeetingVtduInfo(&info));
    EXPECT_EQ(manager.GetSendBitrate(), 0.0);
    EXPECT_EQ(manager.GetAudioEngine(), nullptr);
    EXPECT_FALSE(manager.AttachRecordStreams(nullptr));
    EXPECT_FALSE(manager.ReleaseChannel(nullptr));
}

TEST_F(ManagerTest, OwnerAnswersPassThrough) {
    EXPECT_EQ(manager.GetMeetingMCUPort(), 9920);
    EXPECT_EQ(manager.GetVtduInfo1(), &owner.vtdu1);
    EXPECT_EQ(manager.GetVtduInfo2(), &owner.vtdu2);
    tag_VTDU_INFO info;
    EXPECT_FALSE(manager.GetMeetingVtduInfo(&info));
    owner.meetingState = 2;
    EXPECT_TRUE(manager.GetMeetingVtduInfo(&info));
    EXPECT_NE(manager.GetAudioEngine(), nullptr);
    EXPECT_NE(manager.GetRelay(), nullptr);
}

TEST_F(ManagerTest, FanOutsReachOnlyTheirKinds) {
    owner.meetingId = kRoom;
    // Set before any channel exists, so the manager has to remember the value and hand it to
    // channels created later.
    manager.SetMeetingMute(1);
    Open(AV_CHANNEL_DEVICE, 40, 0);
    Open(AV_CHANNEL_USER, 9002, 1);
    Open(AV_CHANNEL_MEETING, kRoom, 1);
    Open(AV_CHANNEL_MY, 0, 1);
    Open(AV_CHANNEL_MY, 0, 2);
    // New device, user and meeting channels start with the stored mute.
    EXPECT_EQ(kinds.log.Count("MeetingMute 1/40/0 1"), 1);
    EXPECT_EQ(kinds.log.Count("MeetingMute 3/9002/1 1"), 1);
    EXPECT_EQ(kinds.log.Count("MeetingMute 5/77/1 1"), 1);
    EXPECT_EQ(kinds.log.Count("MeetingMute 2/0/1 1"), 0);
    kinds.log.Clear();
    manager.SetMeetingMute(0);
    manager.SetReceiveVideoData(0);
    manager.RequestLocalKeyFrame(1);
    manager.LocalPTZControl(2, 7, 50);
    // The whole log is compared, so it also proves what is not reached: meeting stream 5/77/1 got
    // the mute at creation but none of these later changes, and the cameras get neither mute nor
    // receive calls. Entries follow the order of the calls and, within a call, the order in which
    // the channels were opened.
    const std::vector<std::string> want = {
        "MeetingMute 1/40/0 0", "MeetingMute 3/9002/1 0", "ReceiveVideo 1/40/0 0",
        "ReceiveVideo 3/9002/1 0", "KeyFrame 2/0/1", "PTZ 2/0/2 7 50"};
    std::lock_guard<std::mutex> l(kinds.log.lock);
    EXPECT_EQ(kinds.log.calls, want);
}

// Streams handed out by a recording, with what was asked.
class FakeStream : public IAVMediaStream {
public:
    explicit FakeStream(std::vector<std::string>* log, std::string name)
        : m_log(log), m_name(std::move(name)) {}
    void WriteFrame(const void*, uint32_t, uint8_t, uint8_t, uint32_t) override {}
    void Close() override {
        m_log->push_back("close " + m_name);
        // Close ends the stream's life, so its holder must not touch it afterwards, and a stream
        // has to come from new.
        delete this;
    }

private:
    std::vector<std::string>* m_log;
    std::string m_name;
};

class FakeRecord : public IAVMediaRecord {
public:
    bool Open(const char*, const char*, uint32_t, HWND, uint32_t) override { return true; }
    void Close() override {}
    bool CreateStream(uint8_t type, uint32_t ownerId, uint32_t number,
                      IAVMediaStream** out) override {
        const std::string name = std::to_string(type) + " " + std::to_string(ownerId) + " " +
                                 std::to_string(number);
        log.push_back("create " + name);
        *out = new FakeStream(&log, name);
        return true;
    }
    std::vector<std::string> log;
};


TEST_F(ManagerTest, RecordingReachesListedAndNewChannels) {
    RecordingStatusSink sink;
    Open(AV_CHANNEL_DEVICE, 40, 0, 1, &sink);
    FakeRecord record;
    manager.StartRecord(&record);
    // If this call took effect, the device would get a second pair of streams and the log would
    // hold extra create entries.
    manager.StartRecord(&record);  // held already: ignored
    Open(AV_CHANNEL_USER, 9002, 1, 2, &sink);
    const std::vector<std::string> started = {"create 1 40 0", "create 2 40 0",
                                              "create 1 9002 1", "create 2 9002 1"};
    EXPECT_EQ(record.log, started);
    // Has to come before the test ends: the record is local and would be gone by the time TearDown
    // closes channels that still held its streams.
    manager.StopRecord();
    std::vector<std::string> want = started;
    for (const char* s : {"close 1 40 0", "close 2 40 0", "close 1 9002 1", "close 2 9002 1"}) {
        want.push_back(s);
    }
    EXPECT_EQ(record.log, want);
    // Without a recording nothing is attached.
    EXPECT_FALSE(manager.AttachRecordStreams(manager.FindChannel(AV_CHANNEL_DEVICE, 40, 0)));
    Open(AV_CHANNEL_DEVICE, 41, 0, 3, &sink);
    EXPECT_EQ(record.log, want);
}

}  // namespace
