// The local capture channel against a recording local source: where it publishes, what a
// close leaves behind, how subscriber input and link events are handled and what mute
// blocks. Captures are driven through the channel's own capture callbacks.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "media/channels/AVChannelKinds.h"
#include "media/channels/ChannelFakes.h"
#include "support/RecordingStatusSink.h"
#include "media/channels/api/CAVManager.h"
#include "media/channels/CMyChannel.h"
#include "media/channels/FakeOwner.h"
#include "media/channels/api/IAVChannelBaseEvent.h"
#include "media/channels/CMeetingChannel.h"
#include "media/relay/IVideoMCUManager.h"
#include "platform/CodePage.h"
#include "platform/PathResolver.h"
#include "platform/TestTempDir.h"

namespace {

using channelfakes::Block;
using channelfakes::FakeLocalSource;
using channelfakes::FakeRelay;
using channelfakes::FakeSource;
using channelfakes::Publish;
using channelfakes::Sent;
using Sink = RecordingStatusSink;

// A meeting channel that counts what a linked local channel hands it (never started).
class MeetingSink : public CMeetingChannel {
public:
    // The base gets no manager, which is enough because the tests only call the two overridden
    // send methods.
    MeetingSink() : CMeetingChannel(nullptr) {}
    bool SendVideoFrame(DWORD, const BYTE*, int, int, int, DWORD) override {
        ++video;
        return true;
    }
    bool SendAudioFrame(DWORD, const BYTE*, int, DWORD) override {
        ++audio;
        return true;
    }
    // Plain counters suffice, since the tests invoke the encoder callbacks on their own thread.
    int video = 0, audio = 0;
};

// Builds a channel on a fake relay and a fake owner. The record and the owner start with the same
// two relay blocks, so a test changes just the block or id it is about.
class MyChannelTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetDataRootOverride(dir.Path());
        Block(&owner.vtdu1, 11, "127.0.0.2", 9901);
        Block(&owner.vtdu2, 12, "127.0.0.3", 9902);
        manager.Init(&owner);
        memset(&record, 0, sizeof(record));
        record.StreamID = 0x3300;
        Block(&record.VTDU[0], 11, "127.0.0.2", 9901);
        Block(&record.VTDU[1], 12, "127.0.0.3", 9902);
    }
    void TearDown() override {
        // A test that closes the channel itself must reset this pointer, or the channel would be
        // closed a second time here.
        if (channel) channel->Close();
        manager.Uninit();
    }
    // Audio only, so that no capture device is needed.
    CMyChannel* Open(DWORD number, DWORD mode = 1) {
        // The pointer holds one channel, so an earlier one has to be closed before Open is called
        // again.
        channel = new CMyChannel(&manager);
        // Init is expected to succeed even when the relay's source does not open;
        // SourceThatDoesNotOpenIsClosedAndFreed relies on that.
        EXPECT_TRUE(channel->Init(mode, 99, number, &relay, 0, &record, sizeof(record), &sink));
        return channel;
    }

    TestTempDir dir;
    FakeOwner owner;
    CAVManager manager;
    FakeRelay relay;
    Sink sink;
    tag_MEDIA_ADDRESS_INFO record;
    CMyChannel* channel = nullptr;
};

TEST_F(MyChannelTest, PublishesToBothRelaysAndTheMeetingRelay) {
    struct Case {
        const char* name;
        DWORD secondId;
        int meetingState;  // 2: in a meeting (the fake's meeting block is its first relay)
        const char* ownFirst;
        std::vector<std::string> published;
    };
    const Case cases[] = {
        {"two relays", 12, 0, "127.0.0.2", {"127.0.0.2", "127.0.0.3"}},
        {"one relay twice", 11, 0, "127.0.0.2", {"127.0.0.2"}},
        {"meeting relay already among ours", 12, 2, "127.0.0.2", {"127.0.0.2", "127.0.0.3"}},
        {"meeting relay of its own", 12, 2, "127.0.0.9",
         {"127.0.0.2", "127.0.0.3", "127.0.0.9"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        record.VTDU[1].ID = c.secondId;
        owner.meetingState = c.meetingState;
        // Changes the meeting relay too, because the fake owner serves its first block as the
        // meeting block.
        Block(&owner.vtdu1, 11, c.ownFirst, 9909);
        CMyChannel* ch = Open(5);
        FakeLocalSource* s = relay.LastLocal();
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->streamId, 0x3300u);
        EXPECT_EQ(s->context, reinterpret_cast<void*>(1));
        std::vector<std::string> got;
        for (const Publish& p : s->publishes) got.push_back(p.address);
        EXPECT_EQ(got, c.published);
        if (s->publishes.size() == 3) {
            // The third publish is the one to the meeting relay, and its key is the stream id.
            EXPECT_EQ(s->publishes[2].key, 0x3300u);
        }
        EXPECT_EQ(ch->GetChannelType(), 2u);
        // Open passed 99 as the owner, but a local channel reports 0.
        EXPECT_EQ(ch->GetOwnerID(), 0u);
        ch->Close();
        channel = nullptr;
    }
}

TEST_F(MyChannelTest, QuickCloseAndReopenPublishesAgain) {
    Open(0)->Close();
    channel = nullptr;
    // Close must take the stream id off the relay at once, because the next channel registers the
    // same id.
    EXPECT_EQ(relay.destroyed, std::vector<uint32_t>{0x3300});
    ASSERT_TRUE(relay.LastLocal()->closed);
    Open(0);
    // A second source exists only if the relay accepted the id again; otherwise LastLocal would
    // still return the first one.
    ASSERT_EQ(relay.locals.size(), 2u) << "the id was still registered";
    EXPECT_FALSE(relay.LastLocal()->publishes.empty());
}

TEST_F(MyChannelTest, SourceThatDoesNotOpenIsClosedAndFreed) {
    // Makes the fake's source fail to open. The channel must then close it, publish nothing and
    // release the id, yet stay usable enough for TearDown to close it.
    relay.openResult = false;
    Open(0);
    EXPECT_TRUE(relay.LastLocal()->closed);
    EXPECT_TRUE(relay.LastLocal()->publishes.empty());
    EXPECT_EQ(relay.destroyed, std::vector<uint32_t>{0x3300});
}

TEST_F(MyChannelTest, MuteBlocksAudioOnly) {
    CMyChannel* ch = Open(7);
    MeetingSink meeting;
    // Links the sink, so each encoded frame can go two ways: to the relay source and to the
    // meeting.
    ch->SetMeetingChannel(&meeting);
    const uint8_t frame[20] = {};
    ch->OnVideoEncoded(frame, sizeof(frame), 1, 352, 288, 6, 0);
    ch->OnAudioEncoded(frame, sizeof(frame), 21, 100);
    ch->SetAudioMute(true);
    // Video sent while audio is muted must still reach both receivers.
    ch->OnVideoEncoded(frame, sizeof(frame), 0, 352, 288, 6, 0);
    ch->OnAudioEncoded(frame, sizeof(frame), 21, 100);
    // Lifting the first mute before setting the other shows that the meeting mute blocks audio by
    // itself.
    ch->SetAudioMute(false);
    ch->SetMeetingMute(true);
    ch->OnAudioEncoded(frame, sizeof(frame), 21, 100);
    // The sink is destroyed when the test body ends, before TearDown closes the channel, so the
    // link has to be cut here.
    ch->SetMeetingChannel(nullptr);
    FakeLocalSource* s = relay.LastLocal();
    std::vector<uint8_t> types;
    for (const Sent& f : s->sent) types.push_back(f.type);
    // Of five frames three get through: video as 106, the first audio frame under its codec number
    // 21, and the second video. Both muted audio frames are missing here and in the meeting's
    // count of 1.
    EXPECT_EQ(types, (std::vector<uint8_t>{106, 21, 106}));
    EXPECT_EQ(meeting.video, 2);
    EXPECT_EQ(meeting.audio, 1);
    EXPECT_EQ(ch->GetMeetingChannel(), nullptr);
}

TEST_F(MyChannelTest, TransparentDataTable) {
    CMyChannel* ch = Open(0);
    struct Case {
        uint8_t type;
        std::vector<uint8_t> bytes;
    };
    // None of these may crash or reach anything without a capture; the speed byte is kept.
    const Case cases[] = {
        {2, {77}}, {2, {}}, {2, {1, 2}}, {1, {1, 2, 3}}, {11, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
        {12, {}}, {13, {25, 0, 0, 0}}, {14, {1}}, {15, {0}}, {0, {}}, {255, {9}},
    };
    for (const Case& c : cases) {
        // An empty payload is passed as a null pointer with length 0, so the handler must check
        // the length before it reads.
        ch->OnTransparentData(reinterpret_cast<void*>(1), c.type,
                              c.bytes.empty() ? nullptr : c.bytes.data(),
                              static_cast<uint32_t>(c.bytes.size()));
    }
    // None of the records may switch off the receive flag.
    EXPECT_EQ(ch->GetReceiveVideoData(), true);
}

TEST_F(MyChannelTest, LinkEventsBecomeStatusTexts) {
    CMyChannel* ch = Open(0);
    struct Case {
        uint32_t event;
        const char* text;
    };
    // The address arrives as a number with its first octet on top, so 0x7F000002 prints as
    // 127.0.0.2. The value 42 appears only in the text of event 7. Unknown events such as 12 and 0
    // still produce one text, an empty one.
    const Case cases[] = {
        {1, "正在连接VTDU(127.0.0.2:9901)..."},
        {2, "连接VTDU(127.0.0.2:9901)成功!"},
        {3, "连接VTDU(127.0.0.2:9901)失败!"},
        {4, "与VTDU(127.0.0.2:9901)断开连接!"},
        {5, "连接VTDU(127.0.0.2:9901)时超时!"},
        {6, "与VTDU(127.0.0.2:9901)连接后,VTDU超时!"},
        {7, "收到VTDU(127.0.0.2:9901)丢包信息:42!"},
        {8, "VTDU(127.0.0.2:9901)请求发送数据..."},
        {12, ""},
        {0, ""},
    };
    for (const Case& k : cases) {
        // Drops the texts of Init and of the previous row, so the count of one below belongs to
        // this event alone.
        sink.Clear();
        ch->OnLocalSourceEvent(nullptr, k.event, 0x7F000002, 9901, 42, 0);
        ASSERT_EQ(sink.Texts().size(), 1u);
        EXPECT_EQ(sink.Texts()[0], AnsiLiteral(k.text)) << k.event;
    }
}

TEST_F(MyChannelTest, InitRefusesAnotherRecordSize) {
    CMyChannel probe(&manager);
    // A record four bytes short must be refused before any source is created on the relay, which
    // the empty list confirms.
    EXPECT_FALSE(probe.Init(1, 0, 0, &relay, 0, &record, sizeof(record) - 4, &sink));
    EXPECT_TRUE(relay.locals.empty());
    AVChannelConstructor make = GetAVChannelConstructor(2);
    ASSERT_NE(make, nullptr);
    IAVChannelBase* c = make(&manager);
    EXPECT_EQ(c->GetChannelType(), 2u);
    // This channel was never initialised, so Close has to cope without a source. The pointer is
    // not used afterwards.
    c->Close();
}

}  // namespace
