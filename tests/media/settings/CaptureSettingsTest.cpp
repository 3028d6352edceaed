// The capture settings in "data\nuvro.ini" and the font file beside it: defaults from an
// empty file, every group written and read back, the font file's bytes at their LOGFONT
// offsets, the camera password kept protected, and texts with line breaks refused whole.

#include "media/settings/CaptureSettings.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "libs/mevik/audio/AudioSwitches.h"
#include "media/settings/SettingsTestRoot.h"
#include "platform/CodePage.h"

namespace {

// Copies four bytes in the machine's own byte order; memcpy lets p + offset sit at an unaligned
// address.
int32_t I32At(const BYTE* p, size_t offset) {
    int32_t v;
    memcpy(&v, p + offset, 4);
    return v;
}

// A file that cannot be opened gives an empty vector, so a missing file shows up as a failed
// comparison in the caller.
std::vector<BYTE> FileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<BYTE>(std::istreambuf_iterator<char>(in), {});
}

struct NamedValue {
    const char* name;
    int got;
    int want;
};

// EXPECT rather than ASSERT, so one run reports every differing value, with its key name to tell
// the rows apart.
void ExpectAll(const std::vector<NamedValue>& rows) {
    for (const NamedValue& r : rows) {
        EXPECT_EQ(r.got, r.want) << r.name;
    }
}

// Channel 3 has no section in the empty file, so each value must come from the reader's own
// defaults. Two of them matter beyond the dialogs: remote control starts switched off, and
// receiving video starts switched on.
TEST(CaptureSettings, EmptyFileGivesTheDefaultsOfEveryGroup) {
    SettingsTestRoot root;
    root.WriteIni("");
    const tag_VIDEO_CAPTURE_SETTING v = ReadVideoCaptureSetting(3);
    const tag_IPC_SETTING ipc = ReadIPCSetting(3);
    const tag_VIDEO_OSD_SETTING osd = ReadVideoOSDSetting(3);
    const tag_PTZ_SETTING ptz = ReadPTZSetting(3);
    const tag_AUDIO_CAPTURE_SETTING a = ReadAudioCaptureSetting(3);
    const tag_AUDIO_PLAY_SETTING play = ReadAudioPlaySetting();
    ExpectAll({
        {"CaptureType", v.nCaptureType, 0},  {"DeviceIndex", v.nDeviceIndex, 0},
        {"ColorSpace", v.nColorSpace, 4},    {"Deinterlace", v.nDeinterlace, 0},
        {"Codec", v.nCodec, 6},              {"Width", v.nWidth, 352},
        {"Height", v.nHeight, 288},          {"FPS", v.nFPS, 25},
        {"KBPS", v.nKBPS, 384},              {"IPC_Type", ipc.nType, 18},
        {"IPC_Port", ipc.nPort, 80},         {"IPC_Channel", ipc.nChannel, 0},
        {"IPC_Stream", ipc.nStream, 0},      {"OSD_Enable", osd.nEnable, 0},
        {"OSD_X", osd.nX, 5},                {"OSD_Y", osd.nY, 5},
        {"OSD_Color", int(osd.crColor), 0},  {"ptz_type", ptz.nProtocol, 2},
        {"ptz_com", ptz.nPort, 0},           {"ptz_address", ptz.nAddress, 1},
        {"ptz_bspeed", ptz.nBaud, 9600},     {"WaveInIndex", a.nDevice, 0},
        {"WaveInVolumn", a.nVolume, 50},     {"AudioCodec", a.nCodec, 21},
        {"AEC", a.nAEC, 1},                  {"AEC_Delay_MS", a.nAECDelay, 150},
        {"VAD", a.nVAD, 1},                  {"NS", a.nNS, 1},
        {"AGC", a.nAGC, 1},                  {"WaveOutIndex", play.nDevice, 0},
        {"WaveOutVolumn", play.nVolume, 50}, {"ReceiveVideoData", ReadReceiveVideoData(), 1},
        {"AllowRemoteControl", ReadAllowRemoteControl(), 0},
    });
    EXPECT_STREQ(ipc.szAddress, kDefaultIPCAddress);
    EXPECT_STREQ(ipc.szAccount, "");
    EXPECT_STREQ(ipc.szPassword, "");
    EXPECT_STREQ(osd.szText, "");
}

// The values written differ from the defaults in the test above, except NS, which is 1 in both. A
// reader that missed its key and fell back to the default would therefore fail here.
TEST(CaptureSettings, EveryGroupReadsBackWhatWasWritten) {
    SettingsTestRoot root;
    ASSERT_TRUE(WriteVideoCaptureSetting(2, 1, 3, 2, 1, 0, 1280, 720, 15, 2048));
    ASSERT_TRUE(WriteIPCSetting(2, 44, "127.0.0.1", 554, "viewer", "pw-1", 2, 1));
    ASSERT_TRUE(WritePTZSetting(2, 7, 3, 12, 4800));
    // In order: channel 2, device -1 (none), volume 80, codec 22, AEC off, delay 90 ms, VAD off,
    // NS on, AGC off. The -1 has to survive the trip through text with its sign.
    ASSERT_TRUE(WriteAudioCaptureSetting(2, -1, 80, 22, 0, 90, 0, 1, 0));
    ASSERT_TRUE(WriteAudioPlaySetting(1, 70));
    ASSERT_TRUE(WriteReceiveVideoData(0));
    ASSERT_TRUE(WriteAllowRemoteControl(1));
    // Only the success of this write is checked; the test does not read the number back.
    ASSERT_TRUE(WriteVideoChannelNumber(4));
    BYTE font[kOsdFontBytes];
    // Bytes 1, 2, 3 and so on: no two are alike, so a shifted, swapped or truncated font cannot
    // compare equal.
    for (int i = 0; i < kOsdFontBytes; ++i) font[i] = BYTE(i + 1);
    ASSERT_TRUE(WriteVideoOSDSetting(2, 1, "Gate 2", 40, 60, 0x00FF00, font));

    const tag_VIDEO_CAPTURE_SETTING v = ReadVideoCaptureSetting(2);
    const tag_IPC_SETTING ipc = ReadIPCSetting(2);
    const tag_VIDEO_OSD_SETTING osd = ReadVideoOSDSetting(2);
    const tag_PTZ_SETTING ptz = ReadPTZSetting(2);
    const tag_AUDIO_CAPTURE_SETTING a = ReadAudioCaptureSetting(2);
    const tag_AUDIO_PLAY_SETTING play = ReadAudioPlaySetting();
    ExpectAll({
        {"CaptureType", v.nCaptureType, 1},   {"DeviceIndex", v.nDeviceIndex, 3},
        {"ColorSpace", v.nColorSpace, 2},     {"Deinterlace", v.nDeinterlace, 1},
        {"Codec", v.nCodec, 0},               {"Width", v.nWidth, 1280},
        {"Height", v.nHeight, 720},           {"FPS", v.nFPS, 15},
        {"KBPS", v.nKBPS, 2048},              {"IPC_Type", ipc.nType, 44},
        {"IPC_Port", ipc.nPort, 554},         {"IPC_Channel", ipc.nChannel, 2},
        {"IPC_Stream", ipc.nStream, 1},       {"OSD_Enable", osd.nEnable, 1},
        {"OSD_X", osd.nX, 40},                {"OSD_Y", osd.nY, 60},
        {"OSD_Color", int(osd.crColor), 0x00FF00},
        {"ptz_type", ptz.nProtocol, 7},       {"ptz_com", ptz.nPort, 3},
        {"ptz_address", ptz.nAddress, 12},    {"ptz_bspeed", ptz.nBaud, 4800},
        {"WaveInIndex", a.nDevice, -1},       {"WaveInVolumn", a.nVolume, 80},
        {"AudioCodec", a.nCodec, 22},         {"AEC", a.nAEC, 0},
        {"AEC_Delay_MS", a.nAECDelay, 90},    {"VAD", a.nVAD, 0},
        {"NS", a.nNS, 1},                     {"AGC", a.nAGC, 0},
        {"WaveOutIndex", play.nDevice, 1},    {"WaveOutVolumn", play.nVolume, 70},
        {"ReceiveVideoData", ReadReceiveVideoData(), 0},
        {"AllowRemoteControl", ReadAllowRemoteControl(), 1},
    });
    EXPECT_STREQ(ipc.szAddress, "127.0.0.1");
    EXPECT_STREQ(ipc.szAccount, "viewer");
    EXPECT_STREQ(ipc.szPassword, "pw-1");
    EXPECT_STREQ(osd.szText, "Gate 2");
    EXPECT_EQ(memcmp(osd.font, font, kOsdFontBytes), 0);
    // The file on disk is checked apart from the reader: it holds the raw font bytes with no
    // header, and its name ends in the channel number.
    EXPECT_EQ(FileBytes(root.root / "data" / "vosd_font_2"),
              std::vector<BYTE>(font, font + kOsdFontBytes));
    EXPECT_NE(root.ReadIni().find("[Generic]"), std::string::npos);
    // Another channel's section is untouched.
    EXPECT_EQ(ReadVideoCaptureSetting(1).nWidth, 352);
}

// Channel 100 is an alias: what is written for it is read back as channel 0. Codec 20 is used
// because the default is 21, so a default cannot pass for the written value.
TEST(CaptureSettings, BroadcastMicrophoneUsesAudioSectionZero) {
    SettingsTestRoot root;
    ASSERT_TRUE(WriteAudioCaptureSetting(100, 2, 60, 20, 1, 100, 1, 1, 1));
    EXPECT_EQ(ReadAudioCaptureSetting(0).nCodec, 20);
    // The alias must not leave a section under its own number as well, or the two could drift
    // apart.
    EXPECT_EQ(root.ReadIni().find("audio_100"), std::string::npos);
}

TEST(OsdFont, DefaultFontAtItsRecordOffsets) {
    SettingsTestRoot root;
    BYTE font[kOsdFontBytes];
    // Filled with 0xEE first, so the zeros expected below must have been written by the reader and
    // are not left over from the buffer.
    memset(font, 0xEE, sizeof(font));
    // The outputs that are not wanted are passed as null; the font is filled in all the same.
    ReadVideoOSDSetting(1, nullptr, nullptr, 0, nullptr, nullptr, nullptr, font);
    // In a LOGFONT a negative height asks for a character height, a positive one for a cell
    // height, so the sign is part of the value.
    EXPECT_EQ(I32At(font, 0), -20);   // height
    EXPECT_EQ(I32At(font, 16), 700);  // weight
    EXPECT_EQ(font[23], 134);         // character set
    // The face in the ANSI code page (GBK): 黑 BA DA, 体 CC E5, then NULs.
    const BYTE face[] = {0xBA, 0xDA, 0xCC, 0xE5, 0};
    // Five bytes are compared, the terminating NUL included, so a longer face name starting with
    // the same characters would fail.
    EXPECT_EQ(memcmp(font + 28, face, sizeof(face)), 0);
    // Offsets 4, 8 and 12 are the low bytes of width, escapement and orientation, 20 to 22 the
    // style flags, 24 to 27 the precision, quality and pitch bytes, and 59 the last byte of the
    // face name.
    for (int i : {4, 8, 12, 20, 21, 22, 24, 25, 26, 27, 59}) {
        EXPECT_EQ(font[i], 0) << "byte " << i;
    }
}

// The file is laid over the default font byte by byte, not field by field. With 30 bytes it covers
// everything up to the first two bytes of the face name at offset 28; bytes 30 to 59 stay as in
// the default.
TEST(OsdFont, ShortFileReplacesOnlyItsOwnBytes) {
    SettingsTestRoot root;
    std::vector<char> head(30, char(0x11));
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the font is read below. It creates no folders: "data" must already exist under the root.
    std::ofstream(root.root / "data" / "vosd_font_4", std::ios::binary).write(head.data(), 30);
    BYTE expected[kOsdFontBytes];
    GetDefaultOsdFont(expected);
    memset(expected, 0x11, 30);
    const tag_VIDEO_OSD_SETTING osd = ReadVideoOSDSetting(4);
    EXPECT_EQ(memcmp(osd.font, expected, kOsdFontBytes), 0);
}

// The font file and the ini keys are written separately: losing the font does not fail the call or
// hold back the other settings.
TEST(OsdFont, UnwritableFontPathStillWritesTheKeys) {
    SettingsTestRoot root;
    // A folder where the file would go: the replacement cannot land.
    std::filesystem::create_directories(root.root / "data" / "vosd_font_5" / "x");
    // These bytes differ from the default font, so getting the default back below shows that they
    // were not stored.
    BYTE font[kOsdFontBytes] = {1, 2, 3};
    EXPECT_TRUE(WriteVideoOSDSetting(5, 1, "kept", 7, 8, 0x123456, font));
    const tag_VIDEO_OSD_SETTING osd = ReadVideoOSDSetting(5);
    EXPECT_EQ(osd.nEnable, 1);
    EXPECT_STREQ(osd.szText, "kept");
    EXPECT_EQ(osd.nX, 7);
    BYTE def[kOsdFontBytes];
    GetDefaultOsdFont(def);
    EXPECT_EQ(memcmp(osd.font, def, kOsdFontBytes), 0);
    // No temporary file is left behind.
    for (const auto& e : std::filesystem::directory_iterator(root.root / "data")) {
        // The dot at the end of the pattern matters: the blocking folder itself is named
        // "vosd_font_5" and must not match, while a name with a suffix after the dot would.
        EXPECT_EQ(e.path().filename().string().find("vosd_font_5."), std::string::npos)
            << e.path();
    }
}

// The second write inverts all four switches of the first, so each is seen both on and off, and
// none can pass by keeping its starting value.
TEST(AudioSwitches, WritingTheAudioSettingsSwitchesTheLibraryAtOnce) {
    SettingsTestRoot root;
    ASSERT_TRUE(WriteAudioCaptureSetting(0, 0, 50, 21, 0, 150, 1, 0, 1));
    tag_AUDIO_SWITCHES s = GetAudioSwitches();
    EXPECT_FALSE(s.bAEC);
    EXPECT_TRUE(s.bVAD);
    EXPECT_FALSE(s.bNS);
    EXPECT_TRUE(s.bAGC);
    ASSERT_TRUE(WriteAudioCaptureSetting(0, 0, 50, 21, 1, 150, 0, 1, 0));
    // s is a copy taken at the time of the call, so it has to be fetched again after each write.
    s = GetAudioSwitches();
    EXPECT_TRUE(s.bAEC);
    EXPECT_FALSE(s.bVAD);
    EXPECT_TRUE(s.bNS);
    EXPECT_FALSE(s.bAGC);
}

TEST(CameraPassword, NeverOnDiskInClearAndCutOnlyAfterUnprotecting) {
    SettingsTestRoot root;
    const char* secret = "Pass-0123456789-abcdefgh";  // longer than any caller's buffer
    ASSERT_TRUE(WriteIPCSetting(1, 18, "127.0.0.1", 80, "admin", secret, 0, 0));
    const std::string ini = root.ReadIni();
    // Searching for the first nine characters also catches a password that was stored in clear but
    // cut short.
    EXPECT_EQ(ini.find("Pass-0123"), std::string::npos);
    // The key must be there; otherwise the check above would pass simply because nothing was
    // stored.
    EXPECT_NE(ini.find("IPC_Password"), std::string::npos);

    struct Case {
        DWORD capacity;
        const char* want;
    } cases[] = {{20, "Pass-0123456789-abc"}, {5, "Pass"}, {1, ""}, {64, secret}};
    for (const Case& c : cases) {
        // One byte more than the capacity passed on; the extra 'Z' must survive, or the reader
        // wrote beyond its limit.
        std::vector<char> out(c.capacity + 1, 'Z');
        ReadIPCSetting(1, nullptr, nullptr, 0, nullptr, nullptr, 0, out.data(), c.capacity,
                       nullptr, nullptr);
        EXPECT_STREQ(out.data(), c.want) << c.capacity;
        EXPECT_EQ(out[c.capacity], 'Z') << "written past capacity " << c.capacity;
    }
}

// A value that is not in protected form is returned as it stands, so older files keep working.
// Reading the settings and writing them back unchanged is enough to convert it.
TEST(CameraPassword, LegacyClearValueIsReadAndProtectedAtTheNextWrite) {
    SettingsTestRoot root;
    root.WriteIni("[video_0]\nIPC_Password=oldpass\nIPC_Account=cam\n");
    tag_IPC_SETTING ipc = ReadIPCSetting(0);
    EXPECT_STREQ(ipc.szPassword, "oldpass");
    ASSERT_TRUE(WriteIPCSetting(0, ipc.nType, ipc.szAddress, ipc.nPort, ipc.szAccount,
                                ipc.szPassword, ipc.nChannel, ipc.nStream));
    EXPECT_EQ(root.ReadIni().find("oldpass"), std::string::npos);
    // Read again after the conversion, to show that the protected form still gives the same
    // password.
    EXPECT_STREQ(ReadIPCSetting(0).szPassword, "oldpass");
}

TEST(RemoteTexts, LineBreaksAreRefusedWholeAndTheOldValuesStay) {
    SettingsTestRoot root;
    ASSERT_TRUE(WriteIPCSetting(6, 2, "127.0.0.1", 80, "a", "b", 1, 1));
    ASSERT_TRUE(WriteVideoOSDSetting(6, 1, "old", 5, 5, 0, nullptr));
    // The whole file is kept as text, so any change at all, in whichever key, shows in the
    // comparison below.
    const std::string before = root.ReadIni();
    struct Case {
        const char* what;
        bool written;
    } cases[] = {
        {"address", WriteIPCSetting(6, 44, "10.0.0.9\r\nIPC_Type=1", 81, "a", "b", 2, 2)},
        {"account", WriteIPCSetting(6, 44, "127.0.0.1", 81, "x\ny", "b", 2, 2)},
        {"password", WriteIPCSetting(6, 44, "127.0.0.1", 81, "a", "p\rq", 2, 2)},
        {"osd text", WriteVideoOSDSetting(6, 0, "new\nOSD_X=900", 9, 9, 1, nullptr)},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(c.written) << c.what;
    }
    EXPECT_EQ(root.ReadIni(), before);
    const tag_IPC_SETTING ipc = ReadIPCSetting(6);
    EXPECT_EQ(ipc.nType, 2);
    EXPECT_EQ(ipc.nPort, 80);
    EXPECT_STREQ(ipc.szPassword, "b");
    EXPECT_STREQ(ReadVideoOSDSetting(6).szText, "old");
}

// The cut leaves room for the NUL: 300 characters come back as 255 in the on-screen text and the
// address, and as 31 in the account.
TEST(TextCapacities, LongValuesAreCutToTheCallersBuffer) {
    SettingsTestRoot root;
    const std::string longText(300, 'x');
    ASSERT_TRUE(WriteVideoOSDSetting(0, 1, longText.c_str(), 0, 0, 0, nullptr));
    ASSERT_TRUE(WriteIPCSetting(0, 18, longText.c_str(), 80, longText.c_str(), "", 0, 0));
    const tag_VIDEO_OSD_SETTING osd = ReadVideoOSDSetting(0);
    EXPECT_EQ(strlen(osd.szText), 255u);
    const tag_IPC_SETTING ipc = ReadIPCSetting(0);
    EXPECT_EQ(strlen(ipc.szAddress), 255u);
    EXPECT_EQ(strlen(ipc.szAccount), 31u);
}

}  // namespace
