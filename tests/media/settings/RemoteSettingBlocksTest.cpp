// The remote-settings blocks: the video and audio answers read at their byte offsets (texts
// and lists cut, the camera password never sent), and the sets written by hand at their
// offsets, applied or refused whole (nothing written) by the checks on channel, capture
// type, device indexes, lengths and line breaks, with the camera password's keep rule.

#include "media/settings/RemoteSettingBlocks.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "media/settings/CaptureSettings.h"
#include "media/settings/SettingsTestRoot.h"
#include "platform/ByteOrder.h"
#include "platform/CodePage.h"

namespace {

// Offsets of the video record inside the answer (after channel, kind and the 244-byte list)
// and inside the set (after channel and kind).
constexpr size_t kAnswerVideo = 246;
// The set carries no device list, so its record starts right after the two header bytes. Inside
// the record a field has the same offset in both blocks: the width is at 246 + 8 in the answer and
// at 2 + 8 in the set. The record is 216 bytes long, which gives 462 and 218 bytes in all.
constexpr size_t kSetRecord = 2;

// Stops at the first NUL or at the field's width, so a field without a terminator yields its full
// width and does not run on into the next one.
std::string TextAt(const std::vector<uint8_t>& b, size_t at, size_t width) {
    const char* p = reinterpret_cast<const char*>(b.data() + at);
    return std::string(p, strnlen(p, width));
}

// Does no bounds check: at + n must lie within b, which is why the tests assert the block's size
// first.
bool AllZero(const std::vector<uint8_t>& b, size_t at, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        if (b[at + i] != 0) return false;
    }
    return true;
}

// Builds lists with the given lengths. The names carry their index, so a test can tell which entry
// landed in which slot; for the sets, the lengths are what device indexes are checked against.
tag_LOCAL_DEVICE_LISTS Devices(size_t video, size_t in, size_t out) {
    tag_LOCAL_DEVICE_LISTS d;
    for (size_t i = 0; i < video; ++i) d.videoCapture.push_back("cam" + std::to_string(i));
    for (size_t i = 0; i < in; ++i) d.soundCapture.push_back("mic" + std::to_string(i));
    for (size_t i = 0; i < out; ++i) d.waveOut.push_back("spk" + std::to_string(i));
    return d;
}

// Writes neither a NUL nor padding, so the field must have been zeroed beforehand; the caller also
// keeps the text within the field.
void PutText(std::vector<uint8_t>& b, size_t at, const std::string& s) { memcpy(b.data() + at, s.data(), s.size()); }

// A 218-byte video set for the channel, at its offsets: USB camera 1, 640 x 480 at 15 fps,
// 512 kbit/s, on-screen text "hall" at (7, 9), PTZ protocol 8 on COM3 address 2 at 4800
// baud, camera type 2 at 127.0.0.1:80 as "admin" with no password.
std::vector<uint8_t> VideoSet(uint8_t channel) {
    std::vector<uint8_t> b(218, 0);
    b[0] = channel;
    // Kind 1 marks a video block; audio blocks carry 0 here.
    b[1] = 1;
    uint8_t* r = b.data() + kSetRecord;
    r[3] = 0;  // capture type
    r[4] = 1;  // device index
    // Bytes 5, 6 and 7 are colour space, deinterlacing and codec, in the same order as in the
    // answer.
    r[5] = 4;
    r[6] = 0;
    r[7] = 6;
    PutU16LE(r + 8, 640);
    PutU16LE(r + 10, 480);
    PutU16LE(r + 12, 15);
    PutU16LE(r + 14, 512);
    r[16] = 1;
    PutText(b, kSetRecord + 17, "hall");
    PutU16LE(r + 80, 7);
    PutU16LE(r + 82, 9);
    PutU32LE(r + 84, 0x00FF00);
    // The font takes 60 bytes, 88 to 147, filled with 1 to 60 so that its two ends can be
    // recognised when read back. Byte 148 after it stays 0.
    for (int i = 0; i < 60; ++i) r[88 + i] = static_cast<uint8_t>(i + 1);
    r[149] = 8;
    // The port is an index counted from 0, so 2 means COM3.
    r[150] = 2;
    r[151] = 2;
    PutU16LE(r + 152, 4800);
    PutU32LE(r + 156, 2);
    // The three camera texts have fixed widths: address 20 bytes at 160, account 20 at 180,
    // password 12 at 200. The password is left all zero here, which counts as empty.
    PutText(b, kSetRecord + 160, "127.0.0.1");
    PutText(b, kSetRecord + 180, "admin");
    PutU16LE(r + 212, 80);
    r[214] = 3;
    r[215] = 1;
    return b;
}

// A 14-byte audio set: microphone 0 at volume 60, codec 20, echo cancelling 1 with 100 ms,
// VAD 0, NS 1, AGC 0, speaker 1 at volume 70.
std::vector<uint8_t> AudioSet(uint8_t channel) {
    // Two header bytes, then the record: microphone, volume, codec, AEC, delay, VAD, NS, AGC,
    // speaker, volume and two zero bytes. A record offset n is therefore byte 2 + n of the block.
    return {channel, 0, 0, 60, 20, 1, 100, 0, 1, 0, 1, 70, 0, 0};
}

// ---- answers -------------------------------------------------------------------------------

TEST(RemoteVideoAnswer, SettingsAtTheirOffsetsTextsCutAndNoPassword) {
    SettingsTestRoot root;
    const std::string longText(100, 'T');
    const std::string longAccount = "account-of-25-characters";
    ASSERT_TRUE(WriteVideoCaptureSetting(2, 3, -1, 5, 1, 9, 704, 576, 30, 2048));
    ASSERT_TRUE(WriteVideoOSDSetting(2, 1, longText.c_str(), 11, 12, 0x123456, nullptr));
    // Address 200 and baud rate 38400, like port 40000 below, lie above the signed range of their
    // one- and two-byte fields, so reading them back shows that they are sent unsigned.
    ASSERT_TRUE(WritePTZSetting(2, 42, 3, 200, 38400));
    ASSERT_TRUE(WriteIPCSetting(2, 44, "127.0.0.1", 40000, longAccount.c_str(), "secret", 5, 1));
    tag_LOCAL_DEVICE_LISTS devices = Devices(6, 0, 0);
    // Longer than the 60-byte slot, in a middle entry, so an overrun would damage the name after
    // it.
    devices.videoCapture[1] = std::string(70, 'N');

    const std::vector<uint8_t> b = BuildRemoteVideoAnswer(2, devices);
    // 2 header bytes, a 4-byte count, four names of 60 bytes and the 216-byte record make 462.
    // ASSERT, because the checks below index into the block.
    ASSERT_EQ(b.size(), 462u);
    EXPECT_EQ(b[0], 2);
    EXPECT_EQ(b[1], 1);
    EXPECT_EQ(GetU32LE(b.data() + 2), 4u) << "six devices are sent as four";
    EXPECT_EQ(TextAt(b, 6, 60), "cam0");
    // Slot 1 starts at 6 + 60 = 66. The 70 characters are cut to 59, so the last byte of the slot
    // stays a NUL.
    EXPECT_EQ(TextAt(b, 66, 60), std::string(59, 'N'));
    EXPECT_EQ(b[66 + 59], 0);
    EXPECT_EQ(TextAt(b, 186, 60), "cam3");

    const size_t v = kAnswerVideo;
    EXPECT_TRUE(AllZero(b, v + 0, 3));
    EXPECT_EQ(b[v + 3], 3);
    EXPECT_EQ(b[v + 4], 0xFF) << "device index -1";
    EXPECT_EQ(b[v + 5], 5);
    EXPECT_EQ(b[v + 6], 1);
    EXPECT_EQ(b[v + 7], 9);
    EXPECT_EQ(GetU16LE(b.data() + v + 8), 704);
    EXPECT_EQ(GetU16LE(b.data() + v + 10), 576);
    EXPECT_EQ(GetU16LE(b.data() + v + 12), 30);
    EXPECT_EQ(GetU16LE(b.data() + v + 14), 2048);
    EXPECT_EQ(b[v + 16], 1);
    // The text field is 63 bytes wide, from 17 to 79: 62 characters and the NUL.
    EXPECT_EQ(TextAt(b, v + 17, 63), std::string(62, 'T'));
    EXPECT_EQ(b[v + 79], 0);
    EXPECT_EQ(GetU16LE(b.data() + v + 80), 11);
    EXPECT_EQ(GetU16LE(b.data() + v + 82), 12);
    EXPECT_EQ(GetU32LE(b.data() + v + 84), 0x123456u);
    EXPECT_EQ(static_cast<int32_t>(GetU32LE(b.data() + v + 88)), -20) << "the default font's height";
    EXPECT_EQ(b[v + 148], 0);
    EXPECT_EQ(b[v + 149], 42);
    EXPECT_EQ(b[v + 150], 3);
    EXPECT_EQ(b[v + 151], 200);
    EXPECT_EQ(GetU16LE(b.data() + v + 152), 38400);
    EXPECT_TRUE(AllZero(b, v + 154, 2));
    EXPECT_EQ(GetU32LE(b.data() + v + 156), 44u);
    EXPECT_EQ(TextAt(b, v + 160, 20), "127.0.0.1");
    // Cut to 19 characters plus the NUL. A caller that sends this answer back returns the
    // shortened account, which the password rule for sets has to recognise.
    EXPECT_EQ(TextAt(b, v + 180, 20), longAccount.substr(0, 19));
    EXPECT_TRUE(AllZero(b, v + 200, 12)) << "the camera password is never sent";
    EXPECT_EQ(GetU16LE(b.data() + v + 212), 40000);
    EXPECT_EQ(b[v + 214], 5);
    EXPECT_EQ(b[v + 215], 1);
}

// The cut must fall on a character boundary even when that leaves a byte of the field unused; half
// a two-byte character would garble the end of the text.
TEST(RemoteVideoAnswer, LongAnsiTextIsCutBetweenCharacters) {
    SettingsTestRoot root;
    // One ASCII byte, then two-byte characters: byte 62 would split the 31st of them.
    std::string text = "a";
    for (int i = 0; i < 40; ++i) text += "议";
    const std::string ansi = Utf8ToAnsiString(text);
    // One byte for the letter and 40 times two for the others. This also confirms that the
    // conversion used a two-byte code page, on which the numbers below depend.
    ASSERT_EQ(ansi.size(), 81u);
    ASSERT_TRUE(WriteVideoOSDSetting(0, 1, ansi.c_str(), 5, 5, 0, nullptr));
    const std::vector<uint8_t> b = BuildRemoteVideoAnswer(0, {});
    // The field has room for 62 bytes, 0 to 61, but the 31st two-byte character occupies bytes 61
    // and 62. It is dropped whole, leaving 1 + 30 * 2 = 61 bytes.
    EXPECT_EQ(TextAt(b, kAnswerVideo + 17, 63), ansi.substr(0, 61));
    EXPECT_EQ(GetU32LE(b.data() + 2), 0u) << "no devices";
    // With no devices the four name slots are still present and zeroed, so the record keeps its
    // fixed offset.
    EXPECT_TRUE(AllZero(b, 6, 240));
}

TEST(RemoteAudioAnswer, SettingsAndBothListsAtTheirOffsets) {
    SettingsTestRoot root;
    ASSERT_TRUE(WriteAudioCaptureSetting(1, -1, 80, 22, 0, 200, 1, 0, 1));
    ASSERT_TRUE(WriteAudioPlaySetting(2, 90));
    const std::vector<uint8_t> b = BuildRemoteAudioAnswer(1, Devices(0, 2, 5));
    // 2 header bytes, two lists of 4 + 240 bytes and the 12-byte record: 2 + 244 + 244 + 12 = 502.
    ASSERT_EQ(b.size(), 502u);
    EXPECT_EQ(b[0], 1);
    EXPECT_EQ(b[1], 0);
    EXPECT_EQ(GetU32LE(b.data() + 2), 2u);
    EXPECT_EQ(TextAt(b, 6 + 60, 60), "mic1");
    EXPECT_TRUE(AllZero(b, 6 + 120, 120)) << "unused name slots";
    // The second list starts at 2 + 244 = 246. Its five speakers are sent as four, so "spk3" in
    // the last slot, at 250 + 3 * 60, is the final name.
    EXPECT_EQ(GetU32LE(b.data() + 246), 4u);
    EXPECT_EQ(TextAt(b, 250 + 180, 60), "spk3");
    // The record in order: microphone -1 as 0xFF, volume, codec, AEC, delay, VAD, NS, AGC,
    // speaker, volume and two zero bytes. The delay of 200 goes out as an unsigned byte.
    const uint8_t want[12] = {0xFF, 80, 22, 0, 200, 1, 0, 1, 2, 90, 0, 0};
    EXPECT_EQ(std::vector<uint8_t>(b.begin() + 490, b.end()), std::vector<uint8_t>(want, want + 12));
}

// ---- sets ----------------------------------------------------------------------------------

TEST(RemoteSettingsSet, WrittenAsSentWithTheUnsignedFieldsWhole) {
    SettingsTestRoot root;
    // Switched on first, since the default is off: a set that reset the switch would then be
    // noticed at the end of the video checks.
    ASSERT_TRUE(WriteAllowRemoteControl(1));
    std::vector<uint8_t> video = VideoSet(7);
    // Baud rate and port are raised above 32767, where a signed 16-bit read would turn them
    // negative.
    PutU16LE(video.data() + kSetRecord + 152, 38400);
    PutU16LE(video.data() + kSetRecord + 212, 40000);
    // The set names device 1, so two cameras are needed for it to be accepted. Channel 7 is the
    // last one a video set may address; 8 is refused in the table below.
    ASSERT_EQ(ApplyRemoteSettingsSet(video.data(), video.size(), Devices(2, 0, 0)), REMOTE_SET_RESULT::VideoWritten);
    const tag_VIDEO_CAPTURE_SETTING c = ReadVideoCaptureSetting(7);
    EXPECT_EQ(c.nCaptureType, 0);
    EXPECT_EQ(c.nDeviceIndex, 1);
    EXPECT_EQ(c.nWidth, 640);
    EXPECT_EQ(c.nHeight, 480);
    EXPECT_EQ(c.nFPS, 15);
    EXPECT_EQ(c.nKBPS, 512);
    const tag_VIDEO_OSD_SETTING osd = ReadVideoOSDSetting(7);
    EXPECT_STREQ(osd.szText, "hall");
    EXPECT_EQ(osd.nX, 7);
    EXPECT_EQ(osd.nY, 9);
    EXPECT_EQ(osd.crColor, 0x00FF00u);
    EXPECT_EQ(osd.font[0], 1);
    EXPECT_EQ(osd.font[59], 60);
    const tag_PTZ_SETTING ptz = ReadPTZSetting(7);
    EXPECT_EQ(ptz.nProtocol, 8);
    EXPECT_EQ(ptz.nPort, 2) << "a port index, not a path";
    EXPECT_EQ(ptz.nAddress, 2);
    EXPECT_EQ(ptz.nBaud, 38400);
    const tag_IPC_SETTING ipc = ReadIPCSetting(7);
    EXPECT_EQ(ipc.nType, 2);
    EXPECT_STREQ(ipc.szAddress, "127.0.0.1");
    EXPECT_EQ(ipc.nPort, 40000);
    EXPECT_STREQ(ipc.szAccount, "admin");
    EXPECT_EQ(ipc.nChannel, 3);
    EXPECT_EQ(ipc.nStream, 1);
    EXPECT_EQ(ReadAllowRemoteControl(), 1) << "no set changes the remote-control switch";

    std::vector<uint8_t> audio = AudioSet(0);
    // Record byte 4 is the echo delay; 200 would come back negative if the byte were read as
    // signed.
    audio[2 + 4] = 200;
    // One microphone and two speakers make index 0 and index 1 the last valid ones.
    ASSERT_EQ(ApplyRemoteSettingsSet(audio.data(), audio.size(), Devices(0, 1, 2)), REMOTE_SET_RESULT::AudioWritten);
    const tag_AUDIO_CAPTURE_SETTING in = ReadAudioCaptureSetting(0);
    EXPECT_EQ(in.nDevice, 0);
    EXPECT_EQ(in.nVolume, 60);
    EXPECT_EQ(in.nCodec, 20);
    EXPECT_EQ(in.nAEC, 1);
    EXPECT_EQ(in.nAECDelay, 200);
    EXPECT_EQ(in.nVAD, 0);
    EXPECT_EQ(in.nNS, 1);
    EXPECT_EQ(in.nAGC, 0);
    const tag_AUDIO_PLAY_SETTING out = ReadAudioPlaySetting();
    EXPECT_EQ(out.nDevice, 1);
    EXPECT_EQ(out.nVolume, 70);
}

TEST(RemoteSettingsSet, OutOfBoundsSetsAreRefusedWholeAndWriteNothing) {
    struct Row {
        const char* name;
        std::vector<uint8_t> block;
        REMOTE_SET_RESULT want;
    };
    // Hands back a valid set for channel 1 after one edit, so a refusal can only come from the
    // byte or length that the row changes.
    const auto video = [](auto edit) {
        std::vector<uint8_t> b = VideoSet(1);
        edit(b);
        return b;
    };
    const auto audio = [](auto edit) {
        std::vector<uint8_t> b = AudioSet(1);
        edit(b);
        return b;
    };
    // The rows sit on both sides of each limit: capture type 5 passes and 6 does not, and 0xFF
    // means "none" for a device index but is refused as a capture type. Lengths must match
    // exactly, one byte more or less is refused, and the kind must fit the length. The line breaks
    // are placed inside "hall" and "admin", ahead of the NUL, so they belong to the text.
    const std::vector<Row> rows = {
        {"video as sent", VideoSet(1), REMOTE_SET_RESULT::VideoWritten},
        {"video device none", video([](auto& b) { b[2 + 4] = 0xFF; }), REMOTE_SET_RESULT::VideoWritten},
        {"capture type 5", video([](auto& b) { b[2 + 3] = 5; }), REMOTE_SET_RESULT::VideoWritten},
        {"capture type 6, the screen", video([](auto& b) { b[2 + 3] = 6; }), REMOTE_SET_RESULT::Refused},
        {"capture type -1", video([](auto& b) { b[2 + 3] = 0xFF; }), REMOTE_SET_RESULT::Refused},
        {"video channel 8", video([](auto& b) { b[0] = 8; }), REMOTE_SET_RESULT::Refused},
        {"video channel 9", video([](auto& b) { b[0] = 9; }), REMOTE_SET_RESULT::Refused},
        {"video device = count", video([](auto& b) { b[2 + 4] = 2; }), REMOTE_SET_RESULT::Refused},
        {"video device -2", video([](auto& b) { b[2 + 4] = 0xFE; }), REMOTE_SET_RESULT::Refused},
        {"video 217 bytes", video([](auto& b) { b.pop_back(); }), REMOTE_SET_RESULT::Refused},
        {"video 219 bytes", video([](auto& b) { b.push_back(0); }), REMOTE_SET_RESULT::Refused},
        {"video block with kind 0", video([](auto& b) { b[1] = 0; }), REMOTE_SET_RESULT::Refused},
        {"line break in the text", video([](auto& b) { b[2 + 19] = '\n'; }), REMOTE_SET_RESULT::Refused},
        {"line break in the account", video([](auto& b) { b[2 + 182] = '\r'; }), REMOTE_SET_RESULT::Refused},
        {"audio as sent", AudioSet(1), REMOTE_SET_RESULT::AudioWritten},
        {"audio devices none", audio([](auto& b) { b[2] = b[2 + 8] = 0xFF; }), REMOTE_SET_RESULT::AudioWritten},
        {"audio channel 9", audio([](auto& b) { b[0] = 9; }), REMOTE_SET_RESULT::Refused},
        {"microphone = count", audio([](auto& b) { b[2] = 1; }), REMOTE_SET_RESULT::Refused},
        {"speaker = count", audio([](auto& b) { b[2 + 8] = 2; }), REMOTE_SET_RESULT::Refused},
        {"speaker -2", audio([](auto& b) { b[2 + 8] = 0xFE; }), REMOTE_SET_RESULT::Refused},
        {"audio 13 bytes", audio([](auto& b) { b.pop_back(); }), REMOTE_SET_RESULT::Refused},
        {"audio block with kind 1", audio([](auto& b) { b[1] = 1; }), REMOTE_SET_RESULT::Refused},
        {"two bytes", {1, 1}, REMOTE_SET_RESULT::Refused},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A new folder for each row, so an accepted set cannot leave keys or a font file behind
        // for the next one.
        SettingsTestRoot root;
        // Starts from a file with content, so a refusal that emptied or rewrote it would show as
        // well.
        root.WriteIni("[video_1]\nCaptureType=2\n");
        const std::string before = root.ReadIni();
        // Two cameras, one microphone and two speakers: the "= count" rows use 2, 1 and 2, each
        // the first index past its list.
        EXPECT_EQ(ApplyRemoteSettingsSet(row.block.data(), row.block.size(), Devices(2, 1, 2)), row.want);
        if (row.want == REMOTE_SET_RESULT::Refused) {
            EXPECT_EQ(root.ReadIni(), before);
            // The font lives in its own file, which the ini comparison cannot see, so its absence
            // is checked separately.
            EXPECT_FALSE(std::filesystem::exists(root.root / "data" / "vosd_font_1"));
        } else {
            EXPECT_NE(root.ReadIni(), before);
        }
    }
}

// The answer never contains the password, so a caller changing something else sends it empty, and
// that must not erase it. It is kept only while address, port and account all match; otherwise the
// stored password would go to a different camera or login.
TEST(RemoteSettingsSet, EmptyPasswordKeepsTheStoredOneOnlyForTheSameCamera) {
    const std::string longAccount = "account-of-25-characters";
    struct Row {
        const char* name;
        std::string account;  // stored
        std::string sentIp, sentAccount, sentPassword;
        uint16_t sentPort;
        const char* want;
    };
    const Row rows[] = {
        {"unchanged camera keeps it", "admin", "127.0.0.1", "admin", "", 80, "secret"},
        {"another address drops it", "admin", "127.0.0.2", "admin", "", 80, ""},
        {"another port drops it", "admin", "127.0.0.1", "admin", "", 81, ""},
        {"another account drops it", "admin", "127.0.0.1", "root", "", 80, ""},
        {"a sent password replaces it", "admin", "127.0.0.1", "admin", "newpass", 80, "newpass"},
        {"a long account as the answer cut it keeps it", longAccount, "127.0.0.1", longAccount.substr(0, 19), "", 80,
         "secret"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SettingsTestRoot root;
        ASSERT_TRUE(WriteIPCSetting(1, 2, "127.0.0.1", 80, row.account.c_str(), "secret", 0, 0));
        std::vector<uint8_t> b = VideoSet(1);
        // Clears address, account and password together, 20 + 20 + 12 = 52 bytes. Without it
        // "root" written over "admin" would read as "rootn", since PutText adds no NUL.
        memset(b.data() + kSetRecord + 160, 0, 52);
        PutText(b, kSetRecord + 160, row.sentIp);
        PutText(b, kSetRecord + 180, row.sentAccount);
        PutText(b, kSetRecord + 200, row.sentPassword);
        PutU16LE(b.data() + kSetRecord + 212, row.sentPort);
        ASSERT_EQ(ApplyRemoteSettingsSet(b.data(), b.size(), Devices(2, 0, 0)), REMOTE_SET_RESULT::VideoWritten);
        EXPECT_STREQ(ReadIPCSetting(1).szPassword, row.want);
        // Holds for every row: a password that was kept must have been written back protected, and
        // one that was dropped or replaced must be gone.
        EXPECT_EQ(root.ReadIni().find("secret"), std::string::npos) << "stored protected";
    }
}

}  // namespace
