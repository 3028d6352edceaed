#include "media/record/CAVMediaRecord.h"

#include <gtest/gtest.h>
#include <malloc.h>

#include <ctime>
#include <filesystem>

#include "media/record/ConTestReader.h"
#include "media/record/RecorderTestUtil.h"
#include "platform/MessageOnlyWindow.h"
#include "platform/TestTempDir.h"

namespace {

constexpr uint32_t kNotifyMessage = 2030;

class RecorderTest : public ::testing::Test {
protected:
    IAVMediaRecord* OpenRecorder(const std::string& name, HWND notify = 0) {
        IAVMediaRecord* rec = nullptr;
        EXPECT_TRUE(CreateIAVMediaRecord(&rec));
        m_path = m_dir.File(name);
        EXPECT_TRUE(rec->Open(m_path.c_str(), "", 3, notify, kNotifyMessage));
        return rec;
    }
    IAVMediaStream* Stream(IAVMediaRecord* rec, uint8_t type, uint32_t owner, uint32_t channel) {
        IAVMediaStream* s = nullptr;
        EXPECT_TRUE(rec->CreateStream(type, owner, channel, &s));
        return s;
    }
    static void Write(IAVMediaStream* s, const std::vector<uint8_t>& data, uint8_t payloadType,
                      uint8_t key, uint32_t ts) {
        s->WriteFrame(data.data(), static_cast<uint32_t>(data.size()), payloadType, key, ts);
    }

    TestTempDir m_dir;
    std::string m_path;
};

TEST_F(RecorderTest, EmptyRecordingIsAComplete48ByteHeader) {
    const int64_t before = static_cast<int64_t>(time(nullptr));
    IAVMediaRecord* rec = OpenRecorder("empty.con");
    rec->Close();
    const int64_t after = static_cast<int64_t>(time(nullptr));

    const std::vector<uint8_t> bytes = ReadConTestBytes(m_path);
    ASSERT_EQ(bytes.size(), 48u);
    const ConTestFile f = ParseConBytes(bytes);
    EXPECT_EQ(f.magic, 0x8001u);
    EXPECT_EQ(f.kind, 3u);
    EXPECT_GE(f.startTime, before - 2);
    EXPECT_LE(f.startTime, after + 2);
    EXPECT_EQ(f.fileSize, 48u);
    EXPECT_EQ(f.firstTimestamp, 0u);
    EXPECT_EQ(f.lastTimestamp, 0u);
    EXPECT_TRUE(f.reservedZero);
    EXPECT_TRUE(f.records.empty());
}

// One recording through every rule of a stream's start: the title record, frames before the
// first key frame, a key frame without a size, the size prefix, audio sizes, markers.
TEST_F(RecorderTest, StreamsStartAtTheirFirstUsableFrameAndAreBracketedByMarkers) {
    IAVMediaRecord* rec = OpenRecorder("scenario.con");
    IAVMediaStream* video = Stream(rec, 1, 7001, 2);
    IAVMediaStream* audio = Stream(rec, 2, 7001, 2);
    IAVMediaStream* silent = Stream(rec, 1, 8000, 0);

    const std::vector<uint8_t> title{0, 3, 4, 'c', 'a', 'm', 0};
    const std::vector<uint8_t> early{1, 2, 3, 4, 5, 6};
    const std::vector<uint8_t> noSize{0, 0, 0, 0, 0x65, 0x88};
    const std::vector<uint8_t> key = PrefixedFrame(352, 288, 40);
    const std::vector<uint8_t> later{0x41, 0x9A, 0x02};
    const std::vector<uint8_t> audioZero{0, 0, 0, 0, 9, 9};
    const std::vector<uint8_t> audioFirst{0x10, 0x01, 0x20, 0x00, 7, 7, 7};
    const std::vector<uint8_t> audioNext{1, 2};
    const std::vector<uint8_t> silentNonKey{9, 9, 9, 9};

    Write(video, title, 100, 1, 1000);     // starts the stream, size 0 x 0
    Write(video, early, 6, 0, 1001);       // before the first key frame: dropped
    Write(video, noSize, 6, 1, 1002);      // key frame whose first four bytes are 0: dropped
    Write(video, early, 6, 0, 1003);       // still waiting: dropped
    Write(audio, audioZero, 20, 1, 1004);  // no size: dropped
    Write(video, key, 6, 1, 1005);         // sets 352 x 288
    Write(audio, audioFirst, 20, 1, 1006); // size 0x0110 x 0x0020
    Write(video, later, 6, 0, 1007);       // kept once started
    Write(audio, audioNext, 20, 7, 1008);  // any non-zero key is stored as 1
    Write(silent, silentNonKey, 6, 0, 1009);
    video->Close();
    audio->Close();
    silent->Close();
    rec->Close();

    const ConTestFile f = ReadConTestFile(m_path);
    ASSERT_TRUE(f.wholeFile);
    const std::vector<ExpectedRecord> want{
        StartMarker(1, 7001, 2, 1000),
        {1, 1, 100, 0, 0, 7001, 2, 1000, title},
        {1, 1, 6, 352, 288, 7001, 2, 1005, key},
        StartMarker(2, 7001, 2, 1006),
        {2, 1, 20, 0x0110, 0x0020, 7001, 2, 1006, audioFirst},
        {1, 0, 6, 352, 288, 7001, 2, 1007, later},
        {2, 1, 20, 0x0110, 0x0020, 7001, 2, 1008, audioNext},
        StopMarker(1, 7001, 2, 1007),
        StopMarker(2, 7001, 2, 1008),
        StopMarker(1, 8000, 0, 0),
    };
    ASSERT_EQ(f.records.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_TRUE(SameRecord(f.records[i], want[i])) << "record " << i;
    }
    EXPECT_EQ(f.fileSize, f.size);
    EXPECT_EQ(f.firstTimestamp, 1000u);
    EXPECT_EQ(f.lastTimestamp, 0u);  // the last record written is the silent stream's stop
}

TEST_F(RecorderTest, FirstTimestampZeroIsKeptAsTheFirst) {
    IAVMediaRecord* rec = OpenRecorder("zero.con");
    IAVMediaStream* marks = Stream(rec, 104, 0, 0);
    const std::vector<uint8_t> marker(9, 1);
    Write(marks, marker, 100, 1, 0);
    Write(marks, marker, 100, 1, 5);
    rec->Close();  // the stream is dropped without a stop marker
    const ConTestFile f = ReadConTestFile(m_path);
    ASSERT_TRUE(f.wholeFile);
    ASSERT_EQ(f.records.size(), 3u);
    EXPECT_TRUE(SameRecord(f.records[0], StartMarker(104, 0, 0, 0)));
    // A second start marker would follow if 0 were taken as "not started yet".
    EXPECT_EQ(f.records[2].type, 104);
    EXPECT_EQ(f.firstTimestamp, 0u);
    EXPECT_EQ(f.lastTimestamp, 5u);
}

TEST_F(RecorderTest, SecondOpenFailsAndLeavesTheOpenFileAlone) {
    IAVMediaRecord* rec = OpenRecorder("first.con");
    IAVMediaStream* marks = Stream(rec, 104, 0, 0);
    Write(marks, std::vector<uint8_t>(9, 2), 100, 1, 50);
    const std::string other = m_dir.File("second.con");
    EXPECT_FALSE(rec->Open(other.c_str(), "", 3, 0, kNotifyMessage));
    EXPECT_FALSE(rec->Open(m_path.c_str(), "", 4, 0, kNotifyMessage));
    EXPECT_FALSE(std::filesystem::exists(other));
    Write(marks, std::vector<uint8_t>(9, 3), 100, 1, 51);
    marks->Close();
    rec->Close();
    const ConTestFile f = ReadConTestFile(m_path);
    ASSERT_TRUE(f.wholeFile);
    EXPECT_EQ(f.kind, 3u);
    EXPECT_EQ(f.records.size(), 4u);
    EXPECT_EQ(f.fileSize, f.size);
}

// After a failed Open nothing writes the queue: records must not pile up in it.
TEST_F(RecorderTest, FailedOpenKeepsNoRecords) {
    CAVMediaRecord* rec = new CAVMediaRecord();
    const std::string path = m_dir.File("missing/folder/x.con");
    EXPECT_FALSE(rec->Open(path.c_str(), "", 3, 0, kNotifyMessage));
    IAVMediaStream* video = Stream(rec, 1, 1, 0);
    IAVMediaStream* audio = Stream(rec, 2, 1, 0);
    const std::vector<uint8_t> key = PrefixedFrame(640, 480, 2000);
#if !defined(NUVRO_SANITIZE_ADDRESS) && !defined(NUVRO_SANITIZE_THREAD)
    const size_t heapBefore = mallinfo2().uordblks;
#endif
    for (uint32_t i = 0; i < 10000; ++i) {
        Write(video, key, 6, i % 25 == 0, i);
        Write(audio, std::vector<uint8_t>(160, 1), 20, 1, i);
    }
    EXPECT_EQ(rec->GetCount(), 0u);
    EXPECT_EQ(rec->GetTotalBytes(), 0u);
#if !defined(NUVRO_SANITIZE_ADDRESS) && !defined(NUVRO_SANITIZE_THREAD)
    // 20,000 records of 2 KB would be 20 MB; allow noise from the test itself.
    EXPECT_LT(mallinfo2().uordblks, heapBefore + 256 * 1024);
#endif
    video->Close();
    audio->Close();
    rec->Close();
    EXPECT_FALSE(std::filesystem::exists(path));
}

// Device and user ids are separate spaces: two channels may record under one key. Each
// holder keeps the stream until its own Close; the last one writes the stop marker.
TEST_F(RecorderTest, SharedKeyLivesUntilItsLastHolderCloses) {
    IAVMediaRecord* rec = OpenRecorder("shared.con");
    IAVMediaStream* first = Stream(rec, 1, 42, 0);
    IAVMediaStream* second = Stream(rec, 1, 42, 0);
    const std::vector<uint8_t> key = PrefixedFrame(176, 144, 16);
    const std::vector<uint8_t> frame{1, 2, 3};
    Write(first, key, 6, 1, 10);
    Write(second, frame, 6, 0, 11);
    first->Close();
    Write(second, frame, 6, 0, 12);  // the stream must still be alive (ASan)
    Write(second, frame, 6, 0, 13);
    second->Close();
    rec->Close();

    const ConTestFile f = ReadConTestFile(m_path);
    ASSERT_TRUE(f.wholeFile);
    ASSERT_EQ(f.records.size(), 6u);
    EXPECT_TRUE(SameRecord(f.records[0], StartMarker(1, 42, 0, 10)));
    EXPECT_EQ(f.records[3].timestamp, 12u);
    EXPECT_EQ(f.records[4].timestamp, 13u);
    EXPECT_TRUE(SameRecord(f.records[5], StopMarker(1, 42, 0, 13)));
}

TEST_F(RecorderTest, DistinctKeysGetStreamsOfTheirOwn) {
    IAVMediaRecord* rec = OpenRecorder("keys.con");
    struct Key {
        uint8_t type;
        uint32_t owner, channel;
    };
    const Key keys[] = {{1, 5, 0}, {2, 5, 0}, {1, 6, 0}, {1, 5, 1}};
    std::vector<IAVMediaStream*> streams;
    for (const Key& k : keys) {
        streams.push_back(Stream(rec, k.type, k.owner, k.channel));
    }
    for (size_t i = 0; i < streams.size(); ++i) {
        for (size_t j = 0; j < i; ++j) EXPECT_NE(streams[i], streams[j]);
    }
    for (size_t i = 0; i < streams.size(); ++i) {
        Write(streams[i], PrefixedFrame(16, 16, 4), 6, 1, static_cast<uint32_t>(i));
        streams[i]->Close();
    }
    rec->Close();
    const ConTestFile f = ReadConTestFile(m_path);
    ASSERT_TRUE(f.wholeFile);
    ASSERT_EQ(f.records.size(), 12u);
    for (size_t i = 0; i < streams.size(); ++i) {
        EXPECT_TRUE(SameRecord(f.records[3 * i], StartMarker(keys[i].type, keys[i].owner,
                                                             keys[i].channel, uint32_t(i))));
        EXPECT_TRUE(SameRecord(f.records[3 * i + 2], StopMarker(keys[i].type, keys[i].owner,
                                                                keys[i].channel, uint32_t(i))));
    }
}

// The header can describe 4 GiB - 1 bytes: the owner is told once, in time to start the
// next file, and nothing is written that would pass the limit.
TEST_F(RecorderTest, SizeLimitNotifiesOnceAndKeepsTheHeaderExact) {
    int notifies = 0;
    MessageOnlyWindow window([&](UINT msg, WPARAM, LPARAM) {
        if (msg == kNotifyMessage) ++notifies;
        return LRESULT{0};
    });
    tag_RECORD_LIMITS limits;
    limits.qwNotifyBytes = 100000;
    limits.qwMaxBytes = 300000;
    CAVMediaRecord* rec = new CAVMediaRecord(limits);
    m_path = m_dir.File("limit.con");
    ASSERT_TRUE(rec->Open(m_path.c_str(), "", 3, window.GetSafeHwnd(), kNotifyMessage));
    IAVMediaStream* video = Stream(rec, 1, 3, 0);
    IAVMediaStream* audio = Stream(rec, 2, 3, 0);
    // Frames of 20 KB go to the file one write each, so every write past the notify point
    // is a chance to notify again.
    for (uint32_t i = 0; i < 40; ++i) {
        Write(video, PrefixedFrame(320, 240, 20000 + i), 6, 1, i);
        Write(audio, std::vector<uint8_t>(100, 4), 20, 1, i);
    }
    video->Close();
    audio->Close();
    rec->Close();
    window.PumpMessages();
    EXPECT_EQ(notifies, 1);

    const ConTestFile f = ReadConTestFile(m_path);
    ASSERT_TRUE(f.wholeFile);
    EXPECT_EQ(f.fileSize, f.size);
    EXPECT_LE(f.size, 300000u);
    // Stopped at the first record that did not fit: less than one record of room is left.
    EXPECT_GT(f.size, 300000u - 20200);
    ASSERT_FALSE(f.records.empty());
    EXPECT_EQ(f.lastTimestamp, f.records.back().timestamp);
}

}  // namespace
