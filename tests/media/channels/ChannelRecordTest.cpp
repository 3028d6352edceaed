// The channel base's record sinks with the real recorder: the title record, video and audio
// frames read back from the ".con" file by the test reader; no title and no stream without
// a window's sink; and two channels sharing one record key, one of them closed while the
// other goes on recording.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "media/channels/CMyAVChannelBase.h"
#include "media/channels/api/IAVChannelBaseEvent.h"
#include "support/RecordingStatusSink.h"
#include "media/record/ConTestReader.h"
#include "media/record/IAVMediaRecord.h"

namespace {


class RecordChannel : public CMyAVChannelBase {
public:
    RecordChannel() : CMyAVChannelBase(nullptr) {}
    // Starting a video record asks for a key frame; counting the requests lets a test see whether
    // the recording really began.
    void RequestKeyFrame() override { ++keyFrameAsks; }
    int keyFrameAsks = 0;
};

std::string TempFile(const std::string& name) {
    const char* tmp = std::getenv("NUVRO_TEST_TMP");
    std::filesystem::create_directories(tmp ? tmp : "/tmp");
    return (std::filesystem::path(tmp ? tmp : "/tmp") /
            (name + "-" + std::to_string(getpid()) + ".con"))
        .string();
}

// A key frame with the media library's size prefix {u16 w, u16 h, u32 0}.
std::vector<BYTE> VideoFrame(BYTE fill) {
    // The sizes are little-endian: 352 is 0x0160, stored as 60 01, and 288 is 0x0120, stored as 20
    // 01. With the 40 fill bytes a frame is 48 bytes long.
    std::vector<BYTE> f = {0x60, 0x01, 0x20, 0x01, 0, 0, 0, 0};  // 352 x 288
    f.insert(f.end(), 40, fill);
    return f;
}

std::vector<ConTestRecord> WithPayloadType(const ConTestFile& file, uint8_t type) {
    std::vector<ConTestRecord> out;
    for (const ConTestRecord& r : file.records) {
        if (r.payloadType == type && !r.payload.empty()) out.push_back(r);
    }
    return out;
}

class RecordFile {
public:
    explicit RecordFile(const std::string& name) : path(TempFile(name)) {
        EXPECT_TRUE(CreateIAVMediaRecord(&record));
        EXPECT_TRUE(record->Open(path.c_str(), "", 0, 0, 0));
    }
    ~RecordFile() { std::filesystem::remove(path); }
    IAVMediaStream* Stream(uint8_t type, uint32_t owner, uint32_t number) {
        IAVMediaStream* s = nullptr;
        EXPECT_TRUE(record->CreateStream(type, owner, number, &s));
        return s;
    }
    ConTestFile CloseAndRead() {
        // The file is read only after the recorder has closed it. Each test closes its channels
        // first, while the recorder that made their streams is still open; no stream can be made
        // after this.
        record->Close();
        record = nullptr;
        return ReadConTestFile(path);
    }
    std::string path;
    IAVMediaRecord* record = nullptr;
};

TEST(ChannelRecording, TitleThenFramesAsTheReaderSeesThem) {
    RecordFile file("channel-title");
    RecordingStatusSink sink{"cam", 2, 5};  // a channel in cell 5 of screen 2
    RecordChannel channel;
    // The sink has to be set before recording starts, because the title is taken from it and a
    // video stream is not kept without one.
    channel.SetEvent(&sink);
    channel.StartVideoRecord(file.Stream(1, 7, 0));
    channel.StartAudioRecord(file.Stream(2, 7, 0));
    // One request for both starts: starting the audio record adds none.
    EXPECT_EQ(channel.keyFrameAsks, 1);
    const std::vector<BYTE> video = VideoFrame(0xAB);
    channel.RecordVideoFrame(video.data(), int(video.size()), 6, 352, 288, 1, 12345);
    const BYTE audio[32] = {1, 2, 3};
    channel.RecordAudioFrame(audio, sizeof(audio), 21, 999);
    channel.RecordAudioFrame(nullptr, 10, 21, 0);  // dropped
    channel.RecordAudioFrame(audio, 0, 21, 0);     // dropped
    channel.Close();
    const ConTestFile f = file.CloseAndRead();
    ASSERT_TRUE(f.headerOk);
    EXPECT_TRUE(f.wholeFile);

    const std::vector<ConTestRecord> titles = WithPayloadType(f, 100);
    ASSERT_EQ(titles.size(), 1u);
    // The title payload is screen, cell, length and text: 2, 5, then 4 for "cam" with its
    // terminating zero, 7 bytes in all.
    EXPECT_EQ(titles[0].payload, (std::vector<uint8_t>{2, 5, 4, 'c', 'a', 'm', 0}));
    EXPECT_EQ(titles[0].key, 1);
    const std::vector<ConTestRecord> frames = WithPayloadType(f, 6);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].payload, video);
    EXPECT_EQ(frames[0].key, 1);
    EXPECT_EQ(frames[0].owner, 7u);
    const std::vector<ConTestRecord> sound = WithPayloadType(f, 21);
    ASSERT_EQ(sound.size(), 1u);
    EXPECT_EQ(sound[0].key, 1);  // audio always counts as a key frame
    EXPECT_EQ(sound[0].payload.size(), 32u);
}

TEST(ChannelRecording, TitleIsCutTo254CharactersWhateverTheSinkWrote) {
    RecordFile file("channel-long-title");
    RecordingStatusSink sink{"cam", 2, 5};  // a channel in cell 5 of screen 2
    sink.wholeTitle = true;
    RecordChannel channel;
    channel.SetEvent(&sink);
    channel.StartVideoRecord(file.Stream(1, 8, 1));
    channel.Close();
    const std::vector<ConTestRecord> titles = WithPayloadType(file.CloseAndRead(), 100);
    ASSERT_EQ(titles.size(), 1u);
    // The length is a single byte, so 255 is the most it can say: 254 characters and the
    // terminating zero. With the 3 leading bytes the payload has 258, the last character at index
    // 256 and the zero at 257.
    ASSERT_EQ(titles[0].payload.size(), 3u + 255u);
    EXPECT_EQ(titles[0].payload[2], 255);
    EXPECT_EQ(titles[0].payload[3 + 253], 'x');
    EXPECT_EQ(titles[0].payload[3 + 254], 0);
}

TEST(ChannelRecording, WithoutASinkNothingIsRecordedAndTheStreamIsGivenBack) {
    RecordFile file("channel-no-sink");
    RecordChannel channel;
    channel.StartVideoRecord(file.Stream(1, 9, 0));
    // No key frame is asked for, as there is no stream to record to; the frame handed over below
    // is dropped rather than written without a title.
    EXPECT_EQ(channel.keyFrameAsks, 0);
    const std::vector<BYTE> video = VideoFrame(1);
    channel.RecordVideoFrame(video.data(), int(video.size()), 6, 352, 288, 1, 0);
    channel.Close();
    const ConTestFile f = file.CloseAndRead();
    EXPECT_TRUE(WithPayloadType(f, 100).empty());
    EXPECT_TRUE(WithPayloadType(f, 6).empty());
}

TEST(ChannelRecording, TwoChannelsOnOneKeyOneClosedTheOtherStillRecords) {
    RecordFile file("channel-shared-key");
    RecordingStatusSink sink{"cam", 2, 5};  // a channel in cell 5 of screen 2
    // On the heap, so that it can be deleted while the second channel goes on; the second must not
    // depend on anything the first one owned.
    auto* first = new RecordChannel;
    RecordChannel second;
    first->SetEvent(&sink);
    second.SetEvent(&sink);
    // Both streams have type 1, owner 40 and number 0, so two channels write under one key, and
    // closing the first stream must not end the key for the second.
    first->StartVideoRecord(file.Stream(1, 40, 0));
    second.StartVideoRecord(file.Stream(1, 40, 0));
    const std::vector<BYTE> a = VideoFrame(0xA1);
    const std::vector<BYTE> b = VideoFrame(0xB2);
    first->RecordVideoFrame(a.data(), int(a.size()), 6, 352, 288, 1, 0);
    first->Close();
    delete first;
    second.RecordVideoFrame(b.data(), int(b.size()), 6, 352, 288, 1, 0);
    second.Close();
    const std::vector<ConTestRecord> frames = WithPayloadType(file.CloseAndRead(), 6);
    // The fills 0xA1 and 0xB2 tell the frames apart: one from each channel, in the order they were
    // recorded.
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].payload, a);
    EXPECT_EQ(frames[1].payload, b);
}

}  // namespace
