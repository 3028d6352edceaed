// The audio page's logic without widgets: a member's 502-byte answer read at its offsets, the
// peer's values narrowed to what the controls offer, and the 14 bytes a remote save sends.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "ui/settings/AudioPageLogic.h"

namespace {

// Stores v low byte first, whatever the machine's own byte order: byte i takes the bits from 8 * i
// up, so 7 at offset 2 becomes 07 00 00 00. The caller must keep at + 4 within the size of b.
void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
// Copies the characters without their terminator, so a name ends where it should because the bytes
// after it are already zero. The text has to be shorter than its 60-byte slot.
void PutText(std::vector<uint8_t>& b, size_t at, const char* text) { std::memcpy(&b[at], text, std::strlen(text)); }

// An answer written by hand: channel 1, kind 0, capture list at 2, output list at 246, the
// block at 490.
std::vector<uint8_t> Answer() {
    std::vector<uint8_t> b(502, 0);
    b[0] = 1;
    b[1] = 0;
    Put32(b, 2, 7);  // more than the four slots
    PutText(b, 6, "Mic A");
    PutText(b, 6 + 60, "Mic B");
    // These are bytes 126 to 185 and the next slot begins at 186, so a reader that looked for a
    // zero without a limit would run on into "Mic D".
    std::memset(&b[6 + 120], 'x', 60);  // no terminator in its slot
    PutText(b, 6 + 180, "Mic D");
    Put32(b, 246, 2);
    PutText(b, 250, "Speaker");
    PutText(b, 250 + 60, "Headset");
    b[490] = 0xFF;  // WaveInIndex -1
    b[491] = 80;
    b[492] = 22;
    b[493] = 1;
    b[494] = 200;  // read unsigned
    b[495] = 0;
    b[496] = 1;
    b[497] = 0;
    b[498] = 1;
    b[499] = 30;
    return b;
}

TEST(AudioRemoteAnswer, ReadsEveryFieldAtItsOffset) {
    const std::vector<uint8_t> b = Answer();
    tag_AUDIO_REMOTE_ANSWER a;
    ASSERT_TRUE(AudioRemoteAnswerRead(b.data(), b.size(), &a));
    EXPECT_EQ(a.channel, 1);
    // The count is kept as it was sent; the cut to four slots is made later, by
    // AudioRemoteDeviceNames.
    EXPECT_EQ(a.capture.Count, 7u);
    EXPECT_EQ(a.output.Count, 2u);
    EXPECT_STREQ(a.output.Name[1], "Headset");
    EXPECT_EQ(a.block.WaveInIndex, -1);
    EXPECT_EQ(a.block.WaveInVolumn, 80);
    EXPECT_EQ(a.block.AudioCodec, 22);
    EXPECT_EQ(a.block.AEC_Delay_MS, 200);
    EXPECT_EQ(a.block.WaveOutIndex, 1);
    EXPECT_EQ(a.block.WaveOutVolumn, 30);

    const std::vector<std::string> capture = AudioRemoteDeviceNames(a.capture);
    ASSERT_EQ(capture.size(), 4u) << "a count of 7 lists the four slots";
    EXPECT_EQ(capture[0], "Mic A");
    EXPECT_EQ(capture[2], std::string(59, 'x')) << "a name without a terminator stops at 59";
    EXPECT_EQ(capture[3], "Mic D");
    EXPECT_EQ(AudioRemoteDeviceNames(a.output), (std::vector<std::string>{"Speaker", "Headset"}));
}

TEST(AudioRemoteAnswer, RefusesOtherLengthsAndTheVideoKind) {
    std::vector<uint8_t> b = Answer();
    tag_AUDIO_REMOTE_ANSWER a;
    // A marker that differs from the answer's channel 1, so a refused read that had already stored
    // something would show at the end.
    a.channel = 77;
    // The buffer stays at its full 502 bytes and just the length passed is short. 500 and 501
    // already cover the ten values of the block, so they show that the length must match exactly.
    for (size_t len : {size_t{0}, size_t{2}, size_t{500}, size_t{501}}) {
        EXPECT_FALSE(AudioRemoteAnswerRead(b.data(), len, &a)) << len;
    }
    b.push_back(0);
    EXPECT_FALSE(AudioRemoteAnswerRead(b.data(), b.size(), &a)) << "503 bytes";
    b.pop_back();
    // The length is back to 502, so the kind byte alone causes this refusal.
    b[1] = 1;
    EXPECT_FALSE(AudioRemoteAnswerRead(b.data(), b.size(), &a)) << "kind 1 is video";
    EXPECT_EQ(a.channel, 77) << "a refused answer leaves the output alone";
}

TEST(AudioRemoteAnswer, DeviceCountsClampToTheFourSlots) {
    tag_REMOTE_DEVICE_LIST list{};
    // Every slot holds a name, so the number listed depends on the count and not on empty text.
    for (int i = 0; i < 4; ++i) std::snprintf(list.Name[i], sizeof(list.Name[i]), "d%d", i);
    // The last two counts have the top bit set. Taken as signed they would be negative and pass
    // under a limit of four, so the comparison has to be unsigned.
    for (auto [count, listed] : {std::pair<uint32_t, size_t>{0, 0}, {1, 1}, {4, 4}, {5, 4}, {0x80000000u, 4},
                                 {0xFFFFFFFFu, 4}}) {
        list.Count = count;
        EXPECT_EQ(AudioRemoteDeviceNames(list).size(), listed) << count;
    }
}

// A member's block as the controls show it: what no control offers becomes the first item.
TEST(AudioPageValues, BlockValuesNarrowToWhatTheControlsOffer) {
    // Two inputs and three outputs, so the valid indexes are 0..1 and 0..2. The flag gives the
    // output combo a "disable" item too, which is why an unknown output index becomes -1 here and
    // not 0.
    const tag_AUDIO_DEVICE_CHOICES devices{2, 3, true};
    struct Case {
        const char* what;
        int8_t inIndex, outIndex;
        uint8_t inVolume, codec, delay;
        int wantIn, wantOut, wantInVolume, wantCodec, wantDelay;
    };
    const Case cases[] = {
        {"listed values stay", 1, 2, 70, 19, 150, 1, 2, 70, 19, 150},
        {"delay 200 read unsigned", 0, 0, 50, 21, 200, 0, 0, 50, 21, 200},
        {"no device", -1, -1, 50, 0, 50, -1, -1, 50, 0, 50},
        {"indexes past the lists", 2, 3, 50, 21, 100, -1, -1, 50, 21, 100},
        {"negative indexes", -7, -128, 50, 21, 100, -1, -1, 50, 21, 100},
        {"unlisted codec and delay", 0, 0, 50, 7, 75, 0, 0, 50, 2, 50},
        {"volume 0", 0, 0, 0, 21, 150, 0, 0, 1, 21, 150},
        {"volume 255", 0, 0, 255, 21, 150, 0, 0, 100, 21, 150},
    };
    for (const Case& c : cases) {
        tag_REMOTE_AUDIO_SETTING b{};
        b.WaveInIndex = c.inIndex;
        b.WaveOutIndex = c.outIndex;
        b.WaveInVolumn = c.inVolume;
        // Both volumes get the same input, so wantInVolume serves for both: 0 rises to 1 and 255
        // falls to 100 on either side.
        b.WaveOutVolumn = c.inVolume;
        b.AudioCodec = c.codec;
        b.AEC_Delay_MS = c.delay;
        b.AEC = 1;
        b.VAD = 0;
        // Any non-zero byte has to count as on, not just 1.
        b.NS = 0xFF;
        b.AGC = 0;
        const tag_AUDIO_PAGE_VALUES v = AudioPageFromBlock(b, devices);
        EXPECT_EQ(v.inputDevice, c.wantIn) << c.what;
        EXPECT_EQ(v.outputDevice, c.wantOut) << c.what;
        EXPECT_EQ(v.inputVolume, c.wantInVolume) << c.what;
        EXPECT_EQ(v.outputVolume, c.wantInVolume) << c.what;
        EXPECT_EQ(v.codec, c.wantCodec) << c.what;
        EXPECT_EQ(v.aecDelay, c.wantDelay) << c.what;
        EXPECT_TRUE(v.aec && !v.vad && v.ns && !v.agc) << c.what;
    }
}

// Local mode: the output combo has no "disable" item, so an unknown output device selects
// the first device; the input combo's first item is "disable".
TEST(AudioPageValues, StoredDevicesSelectTheFirstItemWhenUnlisted) {
    const tag_AUDIO_DEVICE_CHOICES local{1, 1, false};
    struct Case {
        int storedIn, storedOut, wantIn, wantOut;
    };
    // -1 is a real choice for the input and stays -1, while the output has no such item and falls
    // to device 0. The stored 5 lies past the single device and takes the same two ways.
    for (Case c : {Case{0, 0, 0, 0}, Case{-1, -1, -1, 0}, Case{5, 5, -1, 0}}) {
        tag_AUDIO_CAPTURE_SETTING capture;
        capture.nDevice = c.storedIn;
        tag_AUDIO_PLAY_SETTING play;
        play.nDevice = c.storedOut;
        const tag_AUDIO_PAGE_VALUES v = AudioPageFromStored(capture, play, local);
        EXPECT_EQ(v.inputDevice, c.wantIn) << c.storedIn;
        EXPECT_EQ(v.outputDevice, c.wantOut) << c.storedOut;
    }
    EXPECT_EQ(AudioSelectDevice(3, 0, false), -1) << "an empty output combo selects nothing";
}

TEST(AudioPageValues, RemoteSaveSendsFourteenBytesOfOfferedValues) {
    tag_AUDIO_PAGE_VALUES v;
    v.inputDevice = 1;
    v.inputVolume = 64;
    v.codec = 22;
    v.aec = false;
    v.aecDelay = 200;
    v.vad = true;
    v.ns = false;
    v.agc = true;
    v.outputDevice = -1;
    v.outputVolume = 100;
    const auto bytes = AudioRemoteSetBytes(3, AudioPageToBlock(v, tag_AUDIO_DEVICE_CHOICES{2, 2, true}));
    // After the channel and a zero byte come the values in the order the answer's block has them:
    // input 1 at 64, codec 22, echo cancelling off with delay 200, then 1, 0, 1 for the three
    // switches. Output -1 goes out as 0xFF, followed by volume 100 and two zero bytes.
    const std::array<uint8_t, 14> want = {3, 0, 1, 64, 22, 0, 200, 1, 0, 1, 0xFF, 100, 0, 0};
    EXPECT_EQ(bytes, want);

    // Values no control offers never go out.
    v.inputDevice = 9;
    // The limits must be applied before the value is cut to a byte: 300 cut first would become 44,
    // a volume that looks valid, where 100 is wanted.
    v.inputVolume = 300;
    v.codec = 1234;
    v.aecDelay = 0;
    v.outputDevice = 2;
    v.outputVolume = -4;
    const auto narrowed = AudioRemoteSetBytes(0, AudioPageToBlock(v, tag_AUDIO_DEVICE_CHOICES{2, 2, true}));
    // Devices 9 and 2 are past lists of two and become 0xFF, codec 1234 becomes 2, delay 0 becomes
    // 50 and volume -4 becomes 1. The switches pass through unchanged.
    const std::array<uint8_t, 14> wantNarrowed = {0, 0, 0xFF, 100, 2, 0, 50, 1, 0, 1, 0xFF, 1, 0, 0};
    EXPECT_EQ(narrowed, wantNarrowed);
}

TEST(AudioPageValues, DefaultsChangeEverythingButTheDevices) {
    tag_AUDIO_PAGE_VALUES v;
    // Each starting value differs from its default, so a field that the function forgot would keep
    // its old value and fail below.
    v.inputDevice = -1;
    v.outputDevice = 2;
    v.inputVolume = v.outputVolume = 3;
    v.codec = 0;
    v.aecDelay = 50;
    v.aec = v.vad = v.ns = v.agc = false;
    const tag_AUDIO_PAGE_VALUES d = AudioPageDefaults(v);
    EXPECT_EQ(d.inputDevice, -1);
    EXPECT_EQ(d.outputDevice, 2);
    EXPECT_EQ(d.inputVolume, 50);
    EXPECT_EQ(d.outputVolume, 100);
    EXPECT_EQ(d.codec, 21);
    EXPECT_EQ(d.aecDelay, 150);
    EXPECT_TRUE(d.aec && d.vad && d.ns && d.agc);
}

}  // namespace
