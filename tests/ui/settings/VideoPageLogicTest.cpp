// The video page's mappings and the remote blocks without widgets: the stored values and the
// combo positions they show as (a stored MPEG4 codec comes back as MPEG4), the capture types
// of "data\videocap.conf", and a member's answer read as a peer's input (hand-written bytes
// at explicit offsets) and the set message written back.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ui/settings/VideoPageLogic.h"

namespace {

// Stores the value low byte first, so 0xFFFE becomes FE FF. The vector is not grown: at + 1 must
// already lie inside it.
void Put16(std::vector<uint8_t>& b, size_t at, uint16_t v) {
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}
// Same low-byte-first order for four bytes: 0xFF123456 is laid down as 56 34 12 FF, which puts the
// high byte at the last address.
void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
// Reads back what Put16 writes. The result is unsigned, so a negative value in a message is
// compared in its 16-bit form, -7 as 0xFFF9.
uint16_t Get16(const std::vector<uint8_t>& b, size_t at) {
    return static_cast<uint16_t>(b[at] | b[at + 1] << 8);
}
// Copies the characters without a terminator. Shorter texts end properly because Answer()
// zero-fills the buffer; a text that fills its field leaves no NUL at all, which is what some
// cases below want.
void PutText(std::vector<uint8_t>& b, size_t at, const std::string& s) {
    memcpy(b.data() + at, s.data(), s.size());
}

// A 462-byte video answer: {channel, kind 1, list at 2, block at 246}.
constexpr size_t kList = 2;
// The list is a 4-byte count and four names of 60 bytes, 244 in all, so the block starts at 2 +
// 244 = 246. Its 216 bytes end at 462.
constexpr size_t kBlock = 246;
// All bytes but the kind are zero: channel 0, no devices and an all-zero block. A test then sets
// just the bytes it is about.
std::vector<uint8_t> Answer() {
    std::vector<uint8_t> b(462, 0);
    b[0] = 0;
    b[1] = 1;
    return b;
}

// The mappings run while the table is being built, and the loop merely compares. Unlisted values
// follow different rules: a bit rate goes up to the next item (17 to 32, 300 to 384) or stops at
// the largest (5000 to 2048), while an unknown camera type falls back to position 0. A port stored
// as a negative 16-bit number gets 65536 added: -27759 + 65536 = 37777.
TEST(VideoPageLogic, StoredValuesShowAsTheirItems) {
    struct Case {
        const char* what;
        int got;
        int want;
    } cases[] = {
        {"codec 6 is H264", VideoCodecPosition(6), 0},
        {"codec 0, what the MPEG4 item stores, is MPEG4", VideoCodecPosition(0), 1},
        {"codec 1 is MPEG4", VideoCodecPosition(1), 1},
        {"codec 4 is H263", VideoCodecPosition(4), 2},
        {"codec 5 is H263+", VideoCodecPosition(5), 3},
        {"codec 9 is H263++", VideoCodecPosition(9), 4},
        {"1280x720", VideoSizeIndex(1280, 720), 12},
        {"352x288", VideoSizeIndex(352, 288), 4},
        {"1000x1000 is 320X240", VideoSizeIndex(1000, 1000), 3},
        {"300 kbit/s shows 384", VideoBitRateItem(300), 384},
        {"16 kbit/s", VideoBitRateItem(16), 16},
        {"17 kbit/s shows 32", VideoBitRateItem(17), 32},
        {"1024 kbit/s", VideoBitRateItem(1024), 1024},
        {"5000 kbit/s shows 2048", VideoBitRateItem(5000), 2048},
        {"camera type 44 first", IpcTypePosition(44), 0},
        {"camera type 2 second", IpcTypePosition(2), 1},
        {"camera type 18 third", IpcTypePosition(18), 2},
        {"camera type 7 first", IpcTypePosition(7), 0},
        {"position 2 is 18", IpcTypeFromPosition(2), 18},
        {"no position is 44", IpcTypeFromPosition(-1), 44},
        {"stored port -27759 is 37777", VideoPortValue(-27759), 37777},
        {"port 70000 is 65535", VideoPortValue(70000), 65535},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.got, c.want) << c.what;
    }
    // The MPEG4 item stores what it shows as.
    EXPECT_EQ(VideoCodecItems()[VideoCodecPosition(0)].data, 0);
}

TEST(VideoPageLogic, CombosListTheirItems) {
    EXPECT_EQ(VideoPtzProtocolItems().size(), 43u);
    // A value without an item gives -1, which must not be used as an index. Callers have to choose
    // their own fallback.
    EXPECT_EQ(VideoItemPosition(VideoPtzProtocolItems(), 3), -1);
    // Goes from value to position to label, since a gap such as the missing 3 means that value and
    // position need not agree. The trailing space belongs to the label, and an exact search by
    // label needs it.
    EXPECT_EQ(VideoPtzProtocolItems()[VideoItemPosition(VideoPtzProtocolItems(), 28)].label,
              "B01SD ");
    EXPECT_EQ(VideoFrameRateItems().size(), 12u);
    EXPECT_EQ(VideoFrameRateItems().back().label, "60(fps)");
    // The label changes its unit here: the item for 1024 kbit/s reads in mbps.
    EXPECT_EQ(VideoBitRateItems()[8].label, "1(mbps)");
    EXPECT_EQ(VideoSizeItems()[16].label, "1920X1080");
    // Ports count from zero, so position 9 is COM10.
    EXPECT_EQ(VideoSerialPortItems()[9].label, "COM10");
    EXPECT_EQ(VideoItemPosition(VideoColorSpaceItems(), 4), -1) << "colour space 4 is not offered";
}

// The third row shows the parsing rules together. Spaces, tabs and line ends all separate words,
// file order is kept, and matching is by whole word and case: "usb" and "IPCX" add nothing. A
// repeated word counts once, as the first row shows.
TEST(VideoPageLogic, CaptureTypesFromTheConfFile) {
    struct Case {
        const char* text;
        std::vector<int> types;
    } cases[] = {
        {"USB USB IPC", {0, 3}},
        {"", {}},
        {"  XELT\nipVGA\tHK VGA usb IPCX USB", {5, 4, 1, 2, 0}},
    };
    for (const Case& c : cases) {
        std::vector<int> got;
        for (const auto& item : ParseVideoCaptureTypes(c.text)) got.push_back(item.data);
        EXPECT_EQ(got, c.types) << c.text;
    }
    EXPECT_EQ(ParseVideoCaptureTypes("IPC")[0].label, "IPC");
}

TEST(VideoPageLogic, TypeViewEnablesByType) {
    // The second argument is true for local mode. Type 1 then turns into type 3, while the same
    // type in remote mode keeps a view of its own.
    const tag_VIDEO_TYPE_VIEW ipc = VideoCaptureTypeView(1, true);
    EXPECT_EQ(ipc.type, 3) << "local mode shows HK as the network camera";
    EXPECT_EQ(ipc.devices, VDL_IPC);
    const tag_VIDEO_TYPE_VIEW hk = VideoCaptureTypeView(1, false);
    EXPECT_EQ(hk.codec, VCV_HK264);
    EXPECT_EQ(hk.numberedCount, 8);
    // An empty enable list together with VCV_UNCHANGED means that choosing type 4 leaves the
    // controls and the codec as the previous type set them.
    EXPECT_EQ(VideoCaptureTypeView(4, true).enable.size(), 0u);
    EXPECT_EQ(VideoCaptureTypeView(4, true).codec, VCV_UNCHANGED);
    // Returns -1 for a control the view does not mention, so a missing entry cannot pass for a
    // disabled one.
    auto enabled = [](const tag_VIDEO_TYPE_VIEW& v, UINT id) {
        for (const auto& e : v.enable) {
            if (e.id == id) return e.enable ? 1 : 0;
        }
        return -1;
    };
    EXPECT_EQ(enabled(VideoCaptureTypeView(3, true), 102), 1);
    EXPECT_EQ(enabled(VideoCaptureTypeView(3, true), 3050), 0);
    EXPECT_EQ(enabled(VideoCaptureTypeView(0, true), 102), 0);
    EXPECT_EQ(enabled(VideoCaptureTypeView(2, true), 3049), 0);
    EXPECT_EQ(enabled(VideoCaptureTypeView(2, true), 10097), 1);
    EXPECT_EQ(enabled(VideoCaptureTypeView(1, false), 10097), 0);
    EXPECT_EQ(VideoCaptureTypeView(5, true).numberedFormat, std::string("VUD Video %d"));
}

// The summary is a prefix for the type followed by address, port, channel and stream, joined by
// colons. The two literals in the second case are one string, "HKh:80:0:0". A type outside the
// three known ones gives an empty text.
TEST(VideoPageLogic, IpcSummaryByType) {
    EXPECT_EQ(IpcSummary(44, "10.0.0.9", 37777, 2, 1), "XELT10.0.0.9:37777:2:1");
    EXPECT_EQ(IpcSummary(2, "h", 80, 0, 0),
              "HK"
              "h:80:0:0");
    EXPECT_EQ(IpcSummary(18, "h", 50000, 15, 0), "Onvifh:50000:15:0");
    EXPECT_EQ(IpcSummary(3, "h", 80, 0, 0), "");
}

// Nearly every field carries a value the reader has to limit, so one pass shows how each is
// brought into range: counts are clamped, texts cut, and unlisted choices replaced by item 0.
TEST(VideoPageLogic, AnswerReadAsPeerInput) {
    std::vector<uint8_t> b = Answer();
    b[0] = 3;
    Put32(b, kList, 7);  // more than four devices
    PutText(b, kList + 4, "cam0");
    // The second name starts at 4 + 60 = 64 in the list and fills its whole slot. The reader must
    // stop at 59 characters and not run on into "cam2".
    memset(b.data() + kList + 64, 'A', 60);  // no NUL in its 60 bytes
    PutText(b, kList + 124, "cam2");
    PutText(b, kList + 184, "cam3");
    b[kBlock + 3] = 0;     // CaptureType
    // The device byte is signed: 0xFF means no device, not device 255.
    b[kBlock + 4] = 0xFF;  // device -1
    b[kBlock + 5] = 4;     // colour space no combo lists
    b[kBlock + 7] = 77;    // a codec nobody knows
    Put16(b, kBlock + 8, 1280);
    Put16(b, kBlock + 10, 720);
    Put16(b, kBlock + 12, 7);  // frame rate not listed
    Put16(b, kBlock + 14, 512);
    // A flag other than 0 or 1; it has to come out as 1.
    b[kBlock + 16] = 9;
    memset(b.data() + kBlock + 17, 'T', 63);  // OSD text without a NUL
    Put16(b, kBlock + 80, 0xFFFE);            // OSD_X -2
    Put32(b, kBlock + 84, 0xFF123456);        // the high byte is no colour
    b[kBlock + 149] = 3;                      // protocol 3 is not offered
    b[kBlock + 150] = 12;                     // COM13
    b[kBlock + 151] = 200;
    // Above 32767, so a signed 16-bit read would turn the baud rate negative.
    Put16(b, kBlock + 152, 57600);
    Put32(b, kBlock + 156, 2);
    memset(b.data() + kBlock + 160, '1', 20);
    PutText(b, kBlock + 180, "admin");
    memset(b.data() + kBlock + 200, 'p', 12);
    Put16(b, kBlock + 212, 50000);
    // Channels run from 0 to 15, shown as 1 to 16. The value 16 is one past the end and falls back
    // to 0.
    b[kBlock + 214] = 16;  // camera channel past "16"
    b[kBlock + 215] = 1;

    tag_REMOTE_VIDEO_PAGE page;
    ASSERT_TRUE(ReadRemoteVideoAnswer(b.data(), b.size(), &page));
    EXPECT_EQ(page.channel, 3);
    ASSERT_EQ(page.devices.size(), 4u);
    EXPECT_EQ(page.devices[0], "cam0");
    EXPECT_EQ(page.devices[1], std::string(59, 'A'));
    EXPECT_EQ(page.devices[3], "cam3");
    const tag_VIDEO_PAGE_VALUES& v = page.values;
    EXPECT_EQ(v.deviceIndex, -1);
    EXPECT_EQ(v.colorSpace, 0) << "item 0";
    EXPECT_EQ(VideoCodecPosition(v.codec), 0) << "an unlisted codec shows item 0";
    EXPECT_EQ(v.width, 1280);
    EXPECT_EQ(v.fps, 5) << "item 0";
    EXPECT_EQ(v.kbps, 512);
    EXPECT_EQ(v.osdEnable, 1);
    EXPECT_EQ(v.osdText, std::string(62, 'T'));
    EXPECT_EQ(v.osdX, -2);
    EXPECT_EQ(v.osdColor, 0x123456u);
    EXPECT_EQ(v.ptzType, 0);
    EXPECT_EQ(v.ptzCom, 0);
    EXPECT_EQ(v.ptzAddress, 200);
    EXPECT_EQ(v.ptzBaud, 57600);
    EXPECT_EQ(v.ipcType, 2);
    EXPECT_EQ(v.ipcAddress, std::string(19, '1'));
    EXPECT_EQ(v.ipcAccount, "admin");
    EXPECT_EQ(v.ipcPassword, std::string(11, 'p'));
    EXPECT_EQ(v.ipcPort, 50000) << "the two bytes are read unsigned";
    EXPECT_EQ(v.ipcChannel, 0);
    EXPECT_EQ(v.ipcStream, 1);
}

TEST(VideoPageLogic, RefusesAnswersOfAnotherSizeOrKind) {
    tag_REMOTE_VIDEO_PAGE page;
    // A marker value, to show later that the refused answers wrote nothing.
    page.channel = 42;
    std::vector<uint8_t> b = Answer();
    // Growing the buffer keeps the header bytes valid, so the length alone is the reason for
    // refusal. The same holds for the 461 bytes below, one short.
    b.resize(500);
    EXPECT_FALSE(ReadRemoteVideoAnswer(b.data(), b.size(), &page));
    b.resize(461);
    EXPECT_FALSE(ReadRemoteVideoAnswer(b.data(), b.size(), &page));
    b = Answer();
    b[1] = 0;  // audio
    EXPECT_FALSE(ReadRemoteVideoAnswer(b.data(), b.size(), &page));
    EXPECT_EQ(page.channel, 42) << "a refused answer leaves the output alone";
    // Restoring the kind byte makes the same buffer acceptable, which pins the last refusal on
    // that byte.
    b[1] = 1;
    EXPECT_TRUE(ReadRemoteVideoAnswer(b.data(), b.size(), &page));
    EXPECT_TRUE(page.devices.empty());
}

// The values go through both steps: VideoValuesToBlock fills the 216-byte block, and
// BuildRemoteVideoSet puts channel and kind in front, giving 218 bytes.
TEST(VideoPageLogic, SetMessageAtItsOffsets) {
    tag_VIDEO_PAGE_VALUES v;
    v.captureType = 3;
    v.deviceIndex = -1;
    v.colorSpace = 14;
    v.deinterlace = 1;
    v.codec = 0;
    v.width = 1280;
    v.height = 720;
    v.fps = 30;
    v.kbps = 2048;
    v.osdEnable = 1;
    v.osdText = std::string(100, 'x');
    v.osdX = -7;
    v.osdY = 300;
    v.osdColor = 0x00ABCDEF;
    // The first and last of the 60 font bytes are marked, so a shifted or shortened copy shows up
    // at offset 88 or 147.
    v.osdFont[0] = 0xEC;
    v.osdFont[59] = 0x5A;
    v.ptzType = 43;
    v.ptzCom = 9;
    v.ptzAddress = 255;
    v.ptzBaud = 115200;
    v.ipcType = 18;
    v.ipcAddress = "192.168.100.200:554x";  // 20 characters
    v.ipcAccount = "acc";
    v.ipcPassword = "0123456789abc";
    v.ipcPort = 50000;
    v.ipcChannel = 15;
    v.ipcStream = 1;
    tag_REMOTE_VIDEO_SETTING block;
    // Filling the block with 0xCC first exposes any reserved byte or text tail that the conversion
    // forgets to clear.
    memset(&block, 0xCC, sizeof(block));
    VideoValuesToBlock(v, &block);
    const std::vector<uint8_t> s = BuildRemoteVideoSet(5, block);
    ASSERT_EQ(s.size(), 218u);
    constexpr size_t o = 2;
    EXPECT_EQ(s[0], 5);
    EXPECT_EQ(s[1], 1);
    EXPECT_EQ(s[o + 0] | s[o + 1] | s[o + 2], 0) << "reserved";
    EXPECT_EQ(s[o + 3], 3);
    EXPECT_EQ(s[o + 4], 0xFF);
    EXPECT_EQ(s[o + 5], 14);
    EXPECT_EQ(s[o + 6], 1);
    EXPECT_EQ(s[o + 7], 0);
    EXPECT_EQ(Get16(s, o + 8), 1280);
    EXPECT_EQ(Get16(s, o + 10), 720);
    EXPECT_EQ(Get16(s, o + 12), 30);
    EXPECT_EQ(Get16(s, o + 14), 2048);
    EXPECT_EQ(s[o + 16], 1);
    // The string is built up to the first NUL, so this also proves that the 63-byte field is
    // terminated after 62 characters.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&s[o + 17])), std::string(62, 'x'));
    EXPECT_EQ(Get16(s, o + 80), 0xFFF9);
    EXPECT_EQ(Get16(s, o + 82), 300);
    // The colour is stored low byte first: 0x00ABCDEF becomes EF CD AB 00.
    EXPECT_EQ(s[o + 84], 0xEF);
    EXPECT_EQ(s[o + 86], 0xAB);
    EXPECT_EQ(s[o + 87], 0);
    EXPECT_EQ(s[o + 88], 0xEC);
    EXPECT_EQ(s[o + 147], 0x5A);
    EXPECT_EQ(s[o + 148], 0) << "reserved";
    EXPECT_EQ(s[o + 149], 43);
    EXPECT_EQ(s[o + 150], 9);
    EXPECT_EQ(s[o + 151], 255);
    // Plain truncation would send 115200 - 65536 = 49664, a plausible but wrong rate; the value is
    // clamped instead.
    EXPECT_EQ(Get16(s, o + 152), 65535) << "a baud rate above 65535 goes as 65535";
    EXPECT_EQ(s[o + 154] | s[o + 155], 0);
    EXPECT_EQ(s[o + 156], 18);
    // The address field has 20 bytes, so the 20th character, the x, gives way to the terminator.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&s[o + 160])), "192.168.100.200:554");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&s[o + 180])), "acc");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&s[o + 200])), "0123456789a");
    EXPECT_EQ(Get16(s, o + 212), 50000);
    EXPECT_EQ(s[o + 214], 15);
    EXPECT_EQ(s[o + 215], 1);
}

TEST(VideoPageLogic, CutsAnsiTextOnACharacterBoundary) {
    // "宋体" in GBK: two bytes per character.
    const std::string gbk = "a\xCB\xCE\xCC\xE5";
    // Four bytes would end in the middle of the second two-byte character, so the cut moves back
    // to three. With a limit of 2 just the "a" remains.
    EXPECT_EQ(VideoCutAnsi(gbk, 4), "a\xCB\xCE");
    EXPECT_EQ(VideoCutAnsi(gbk, 5), gbk);
    EXPECT_EQ(VideoCutAnsi(gbk, 2), "a");
}

}  // namespace
