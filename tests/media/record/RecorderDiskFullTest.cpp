// A recording that runs out of room: the file must still parse to its end, with a complete
// header. Once on a small tmpfs (needs root to mount it), once under a file-size limit of
// the process, which gives the same short write without root.

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>

#include "media/record/CAVMediaRecord.h"
#include "media/record/ConTestReader.h"
#include "media/record/RecorderTestUtil.h"
#include "platform/TestTempDir.h"

namespace {

// Writes well past `room` bytes of video and audio and closes the recording.
void RecordPast(const std::string& path, size_t room) {
    IAVMediaRecord* rec = nullptr;
    ASSERT_TRUE(CreateIAVMediaRecord(&rec));
    ASSERT_TRUE(rec->Open(path.c_str(), "", 3, 0, 2030));
    IAVMediaStream* video = nullptr;
    IAVMediaStream* audio = nullptr;
    ASSERT_TRUE(rec->CreateStream(1, 9, 0, &video));
    ASSERT_TRUE(rec->CreateStream(2, 9, 0, &audio));
    const std::vector<uint8_t> key = PrefixedFrame(352, 288, 30000);
    const std::vector<uint8_t> sound(300, 0x33);
    size_t written = 0;
    for (uint32_t i = 0; written < 2 * room; ++i) {
        video->WriteFrame(key.data(), static_cast<uint32_t>(key.size()), 6, 1, i);
        audio->WriteFrame(sound.data(), static_cast<uint32_t>(sound.size()), 20, 1, i);
        written += key.size() + sound.size() + 48;
    }
    video->Close();
    audio->Close();
    rec->Close();
}

void ExpectCutAtARecord(const ConTestFile& f, size_t room) {
    ASSERT_TRUE(f.headerOk);
    EXPECT_TRUE(f.wholeFile) << "a torn record at the end";
    EXPECT_EQ(f.magic, 0x8001u);
    EXPECT_EQ(f.kind, 3u);
    EXPECT_EQ(f.fileSize, f.size);
    EXPECT_LE(f.size, room);
    ASSERT_GE(f.records.size(), 2u);
    EXPECT_EQ(f.firstTimestamp, f.records.front().timestamp);
    EXPECT_EQ(f.lastTimestamp, f.records.back().timestamp);
}

TEST(RecorderDiskFull, SmallTmpfsFileParsesToItsEnd) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "mounting a small tmpfs needs root; the file-size limit case still runs";
    }
    TestTempDir dir;
    const std::string mnt = dir.File("full");
    std::filesystem::create_directory(mnt);
    if (mount("tmpfs", mnt.c_str(), "tmpfs", 0, "size=512k") != 0) {
        GTEST_SKIP() << "tmpfs could not be mounted here: " << strerror(errno);
    }
    const std::string path = mnt + "/full.con";
    RecordPast(path, 512 * 1024);
    const ConTestFile f = ReadConTestFile(path);
    umount2(mnt.c_str(), MNT_DETACH);
    ExpectCutAtARecord(f, 512 * 1024);
    EXPECT_GT(f.size, 256u * 1024);
}

TEST(RecorderDiskFull, FileSizeLimitFileParsesToItsEnd) {
    TestTempDir dir;
    const std::string path = dir.File("limited.con");
    constexpr rlim_t kRoom = 300 * 1024 + 77;  // never at a record boundary
    signal(SIGXFSZ, SIG_IGN);
    rlimit old;
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit lim = old;
    lim.rlim_cur = kRoom;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &lim), 0);
    RecordPast(path, kRoom);
    setrlimit(RLIMIT_FSIZE, &old);
    const ConTestFile f = ReadConTestFile(path);
    ExpectCutAtARecord(f, kRoom);
    EXPECT_GT(f.size, kRoom - 40000);
}

}  // namespace
