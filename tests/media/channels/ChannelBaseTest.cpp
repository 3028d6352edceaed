// The channel base's split rendering: the part rectangles, the copy of one rectangle of a
// planar picture, the parts a picture player receives (read back through its snapshot), and
// the pictures it refuses instead of reading or writing past a buffer.

#include "media/channels/CMyAVChannelBase.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "libs/mevik/video/IVideoPlayer.h"

namespace {

// CalcSplitRect answers whether it can split into the given count (2 and 4 here, not 1, 3 or 8),
// not whether the index names a part: index 2 of 2 still gives true and leaves the rectangle
// alone. Edges come from halving, so a width of 353 splits at 176 and part 1 spans 176 to 353,
// which is 177 columns.
TEST(CalcSplitRect, PartsOfHalvesAndQuarters) {
    struct Case {
        int index, count, width, height;
        bool ok;
        tag_SPLIT_RECT want;
    } cases[] = {
        {0, 2, 352, 288, true, {0, 0, 176, 288}},
        {1, 2, 352, 288, true, {176, 0, 352, 288}},
        {0, 4, 352, 288, true, {0, 0, 176, 144}},
        {1, 4, 352, 288, true, {176, 0, 352, 144}},
        {2, 4, 352, 288, true, {0, 144, 176, 288}},
        {3, 4, 352, 288, true, {176, 144, 352, 288}},
        {1, 2, 353, 289, true, {176, 0, 353, 289}},  // odd sizes: the right part is wider
        {3, 4, 353, 289, true, {176, 144, 353, 289}},
        {0, 3, 352, 288, false, {-1, -1, -1, -1}},
        {0, 1, 352, 288, false, {-1, -1, -1, -1}},
        {0, 8, 352, 288, false, {-1, -1, -1, -1}},
        {2, 2, 352, 288, true, {-1, -1, -1, -1}},  // outside the count: left alone
        {-1, 4, 352, 288, true, {-1, -1, -1, -1}},
    };
    for (const Case& c : cases) {
        // No real part has a negative edge, so the -1 fill tells an untouched rectangle from a
        // written one, even for a part that starts at 0.
        tag_SPLIT_RECT r{-1, -1, -1, -1};
        EXPECT_EQ(CMyAVChannelBase::CalcSplitRect(c.index, &r, c.count, c.width, c.height), c.ok)
            << c.index << " of " << c.count;
        EXPECT_EQ(r.left, c.want.left) << c.index << " of " << c.count;
        EXPECT_EQ(r.top, c.want.top) << c.index << " of " << c.count;
        EXPECT_EQ(r.right, c.want.right) << c.index << " of " << c.count;
        EXPECT_EQ(r.bottom, c.want.bottom) << c.index << " of " << c.count;
    }
}

// An 8 x 8 picture: Y bytes 0..63, first chroma plane 100..115, second 200..215.
std::vector<BYTE> Picture8x8() {
    // 96 bytes are 64 of Y and two chroma planes of 16. A sample's value gives its place: Y is row
    // * 8 + column, chroma is 100 or 200 plus row * 4 + column, so a failed comparison shows which
    // sample was copied.
    std::vector<BYTE> p(96);
    for (int i = 0; i < 64; ++i) p[i] = BYTE(i);
    for (int i = 0; i < 16; ++i) p[64 + i] = BYTE(100 + i);
    for (int i = 0; i < 16; ++i) p[80 + i] = BYTE(200 + i);
    return p;
}

// Expected bytes follow from the position: Y row 2, column 4 is 2 * 8 + 4 = 20, and chroma row 1,
// column 2 is 100 + 1 * 4 + 2 = 106. Formats 1 and 4 differ in which chroma plane is written
// first; the Y part is the same for both.
TEST(CopyYUVRect, RectangleOfAnEightByEightPictureInBothPlaneOrders) {
    const std::vector<BYTE> src = Picture8x8();
    // The 4 x 4 rectangle at (4, 2): Y rows 2..5, columns 4..7; chroma rows 1..2, columns
    // 2..3 of the 4 x 4 planes.
    const std::vector<BYTE> y = {20, 21, 22, 23, 28, 29, 30, 31, 36, 37, 38, 39, 44, 45, 46, 47};
    struct Case {
        int format;
        std::vector<BYTE> first, second;
    } cases[] = {
        {1, {106, 107, 110, 111}, {206, 207, 210, 211}},
        {4, {206, 207, 210, 211}, {106, 107, 110, 111}},
    };
    for (const Case& c : cases) {
        // The part needs 16 + 4 + 4 = 24 bytes, and 8 more act as a guard. Their fill, 0xEE or
        // 238, is above the largest source byte, 215, so it can't be mistaken for a copied sample.
        std::vector<BYTE> dest(24 + 8, 0xEE);
        CMyAVChannelBase::CopyYUVRect(dest.data(), 4, 4, src.data(), 8, 8, 4, 2, c.format);
        std::vector<BYTE> want = y;
        want.insert(want.end(), c.first.begin(), c.first.end());
        want.insert(want.end(), c.second.begin(), c.second.end());
        want.insert(want.end(), 8, 0xEE);  // nothing past the part
        EXPECT_EQ(dest, want) << "format " << c.format;
    }
}

TEST(CopyYUVRect, RectanglesOutsideTheSourceCopyNothing) {
    const std::vector<BYTE> src = Picture8x8();
    // In the first row x 5 + width 4 = 9 runs past the 8 columns. The others try the same for the
    // rows, a part larger than the source, a negative start and an empty part.
    struct Case {
        int w, h, x, y;
    } cases[] = {{4, 4, 5, 0}, {4, 4, 0, 5}, {9, 2, 0, 0}, {2, 9, 0, 0}, {4, 4, -2, 0},
                 {4, 4, 0, -2}, {0, 4, 0, 0}, {4, 0, 0, 0}};
    for (const Case& c : cases) {
        std::vector<BYTE> dest(256, 0xEE);
        CMyAVChannelBase::CopyYUVRect(dest.data(), c.w, c.h, src.data(), 8, 8, c.x, c.y, 1);
        EXPECT_EQ(dest, std::vector<BYTE>(256, 0xEE)) << c.w << "x" << c.h << "@" << c.x << "," << c.y;
    }
}

// A channel whose split players a test can read back.
class SplitChannel : public CMyAVChannelBase {
public:
    SplitChannel() : CMyAVChannelBase(nullptr) {}
    using CMyAVChannelBase::GetSplitPlayer;
};

std::string TempPath(const std::string& name) {
    const char* tmp = std::getenv("NUVRO_TEST_TMP");
    std::filesystem::create_directories(tmp ? tmp : "/tmp");
    return (std::filesystem::path(tmp ? tmp : "/tmp") /
            (name + "-" + std::to_string(getpid()) + ".bmp"))
        .string();
}

// The 24-bit BMP's pixel (x, y from the top) as {b, g, r}.
std::vector<BYTE> BmpPixel(const std::string& path, int x, int y) {
    std::ifstream in(path, std::ios::binary);
    std::vector<BYTE> f((std::istreambuf_iterator<char>(in)), {});
    // Fewer than 54 bytes can't hold the 14-byte file header and the 40-byte info header. A
    // missing file reads as empty and ends here as well, so a caller checks the size of the result
    // before using it.
    if (f.size() < 54) return {};
    auto i32 = [&](size_t o) { return int32_t(f[o] | f[o + 1] << 8 | f[o + 2] << 16 | f[o + 3] << 24); };
    const int32_t offset = i32(10), width = i32(18), height = i32(22);
    // A positive height means that rows are stored from the bottom up: with height 48, y 20 is
    // stored row 27. A negative height means top-down and needs no flip.
    const int row = height > 0 ? height - 1 - y : y;
    // BMP rows are padded to a multiple of 4 bytes: 32 pixels take 96 bytes as they are, 33 pixels
    // take 99 and are padded to 100.
    const size_t stride = (size_t(width) * 3 + 3) & ~size_t(3);
    const size_t at = size_t(offset) + size_t(row) * stride + size_t(x) * 3;
    if (at + 3 > f.size()) return {};
    return {f[at], f[at + 1], f[at + 2]};
}

// A grey picture whose left half is dark and right half light.
std::vector<BYTE> TwoToneYUV(int w, int h) {
    // 128 is the neutral chroma value, which keeps the picture grey; the loop below overwrites the
    // Y plane only.
    std::vector<BYTE> p(size_t(w) * h * 3 / 2, 128);
    for (int r = 0; r < h; ++r) {
        for (int c = 0; c < w; ++c) p[size_t(r) * w + c] = c < w / 2 ? 40 : 220;
    }
    return p;
}

TEST(SplitRendering, TwoWindowsGetTheTwoHalves) {
    SplitChannel channel;
    const HWND windows[2] = {0x7001, 0x7002};
    ASSERT_TRUE(channel.SetSplitWindows(0, windows, 2));
    const std::vector<BYTE> picture = TwoToneYUV(64, 48);
    channel.RenderSplitVideo(picture.data(), int(picture.size()), 64, 48, 1, 0);
    struct Case {
        int index;
        bool dark;
    } cases[] = {{0, true}, {1, false}};
    for (const Case& c : cases) {
        IVideoPlayer* player = channel.GetSplitPlayer(c.index);
        ASSERT_NE(player, nullptr) << c.index;
        EXPECT_EQ(player->GetWidth(), 32);
        EXPECT_EQ(player->GetHeight(), 48);
        const std::string path = TempPath("split-" + std::to_string(c.index));
        ASSERT_TRUE(player->SaveSnapshot(path.c_str()));
        // Column 31 of window 0 is source column 31, the last dark one, and column 0 of window 1
        // is source column 32, the first light one, so a part that reaches across the middle
        // fails.
        for (int x : {0, 15, 31}) {
            const std::vector<BYTE> px = BmpPixel(path, x, 20);
            ASSERT_EQ(px.size(), 3u);
            if (c.dark) {
                EXPECT_LT(px[1], 80) << "window " << c.index << " x " << x;
            } else {
                EXPECT_GT(px[1], 180) << "window " << c.index << " x " << x;
            }
        }
        std::filesystem::remove(path);
    }
    channel.Close();
    EXPECT_EQ(channel.GetSplitPlayer(0), nullptr);
}

TEST(SplitRendering, WindowCountsThatDrawNothing) {
    SplitChannel channel;
    // Only three entries are set, but the array has 33 so that the count of 33 below stays within
    // it.
    const HWND windows[33] = {0x7001, 0x7002, 0x7003};
    EXPECT_FALSE(channel.SetSplitWindows(0, windows, 1));
    EXPECT_FALSE(channel.SetSplitWindows(1, windows, 2));
    EXPECT_FALSE(channel.SetSplitWindows(0, windows, 33));
    EXPECT_FALSE(channel.SetSplitWindows(0, nullptr, 2));
    // Three windows are accepted here, but CalcSplitRect has no split into three, so rendering
    // makes no player.
    ASSERT_TRUE(channel.SetSplitWindows(0, windows, 3));
    const std::vector<BYTE> picture = TwoToneYUV(64, 48);
    channel.RenderSplitVideo(picture.data(), int(picture.size()), 64, 48, 1, 0);
    EXPECT_EQ(channel.GetSplitPlayer(0), nullptr);
    channel.ClearSplitWindows();
    channel.RenderSplitVideo(picture.data(), int(picture.size()), 64, 48, 1, 0);
    EXPECT_EQ(channel.GetSplitPlayer(0), nullptr);
}

TEST(SplitRendering, PicturesThatWouldOverrunAreRefused) {
    SplitChannel channel;
    const HWND windows[2] = {0x7001, 0x7002};
    ASSERT_TRUE(channel.SetSplitWindows(0, windows, 2));
    // The two sizes are separate so that a case can claim more than it holds. A 64 x 48 picture
    // needs 4608 bytes; "length above the bytes" holds 3072 and claims 4607, one too few, so it
    // must be refused on the claimed length before the planes are read.
    struct Case {
        const char* what;
        int width, height;
        size_t bytes;  // what the caller really holds
        int length;    // what it says it holds
    } cases[] = {
        // Each half (2048 x 2160) is larger than the split buffer.
        {"4096 x 2160", 4096, 2160, 4096u * 2160 * 3 / 2, 4096 * 2160 * 3 / 2},
        {"short picture", 640, 480, 1000, 1000},
        {"length above the bytes", 64, 48, 64 * 48, 64 * 48 * 3 / 2 - 1},
        {"zero width", 0, 48, 64 * 48 * 3 / 2, 64 * 48 * 3 / 2},
        {"negative height", 64, -48, 64 * 48 * 3 / 2, 64 * 48 * 3 / 2},
    };
    for (const Case& c : cases) {
        // Exactly the caller's bytes on the heap: a read past them is an ASan error.
        std::vector<BYTE> picture(c.bytes, 90);
        channel.RenderSplitVideo(picture.data(), c.length, int16_t(c.width), int16_t(c.height),
                                 1, 0);
        EXPECT_EQ(channel.GetSplitPlayer(0), nullptr) << c.what;
        EXPECT_EQ(channel.GetSplitPlayer(1), nullptr) << c.what;
    }
    channel.Close();
}

TEST(ChannelBase, CommonAnswersOfAChannelWithNothingOpen) {
    SplitChannel channel;
    EXPECT_FALSE(channel.Init(0, 1, 2, nullptr, 0, nullptr, 0, nullptr));
    EXPECT_EQ(channel.GetChannelType(), 0u);
    EXPECT_EQ(channel.GetVideoCodec(), 6u);
    EXPECT_EQ(channel.GetAudioCodec(), 17u);
    EXPECT_EQ(channel.GetMixerInput(), -1);
    EXPECT_FALSE(channel.OpenAudioMixer());  // no manager
    EXPECT_FALSE(channel.GetReceiveVideoData());
    EXPECT_FALSE(channel.SaveSnapshot("/nonexistent"));
    EXPECT_EQ(channel.GetAudioBitrate(), 0.0);
    channel.Close();
}

}  // namespace
