// Decoding real streams through the plug-in and comparing with the reference decode.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "tests/decoder/FramixHost.h"
#include "tests/decoder/TestStreams.h"

namespace framix_test {
namespace {

// Output buffers are filled with this value before a decode, so a byte that still holds it counts
// as untouched.
constexpr uint8_t kSentinel = 0xA5;
constexpr size_t kGuard = 4096;  // bytes past the reported size that must stay untouched

// Gives the caller a decoder opened at the stream's own size, so the first picture can already be
// copied out. GoogleTest's ASSERT macros need a function returning void, so failures here are
// recorded with EXPECT and the caller carries on with the returned holder; the null check keeps
// Open from being called through a null pointer.
DecoderHolder OpenFor(const TestStream& s) {
    DecoderHolder decoder(SharedModule().Create(s.framixType));
    EXPECT_NE(decoder.p, nullptr);
    if (decoder.p) {
        EXPECT_TRUE(decoder->Open(s.framixType, s.width, s.height, 0, 0, nullptr));
    }
    return decoder;
}

// Scans from the given offset to the end of the buffer and reports the first changed byte. With
// the picture size as the offset it checks the guard area behind the picture; with 0 it shows that
// the decode wrote nothing at all.
[[nodiscard]] testing::AssertionResult GuardIntact(const Bytes& out, size_t from) {
    for (size_t i = from; i < out.size(); ++i) {
        if (out[i] != kSentinel) {
            return testing::AssertionFailure() << "byte " << i << " written past " << from;
        }
    }
    return testing::AssertionSuccess();
}

struct PlanarCase {
    const char* name;
    StreamKind stream;
    int mode;
    // One letter per plane, luma first. The same string drives LayOut and supplies the plane
    // labels in failure messages, so it must have three letters.
    const char* order;  // the planes as they must come out
    int chromaRowStep;  // 2: every second chroma row of a 4:2:2 picture
};

// GoogleTest finds this through argument-dependent lookup, so it has to stay in the same namespace
// as the type. Without it a failing case would be printed as raw bytes.
void PrintTo(const PlanarCase& c, std::ostream* os) {
    *os << c.name;
}

class FramixPlanar : public testing::TestWithParam<PlanarCase> {};

TEST_P(FramixPlanar, WritesPlanesOfTheReferenceDecode) {
    const PlanarCase& c = GetParam();
    const TestStream& s = GetStream(c.stream);
    DecoderHolder decoder = OpenFor(s);
    // One decoder takes the whole stream in order, because a later access unit may be predicted
    // from earlier pictures. Unit i must deliver reference picture i in the same call, so a
    // decoder that held pictures back would fail here.
    for (size_t i = 0; i < s.accessUnits.size(); ++i) {
        SCOPED_TRACE(testing::Message() << s.name << " access unit " << i);
        const RefPicture& ref = s.reference[i];
        const Bytes expected = LayOut(ref, c.order, c.chromaRowStep);
        // Taken from the expected layout and not from the reference planes, which still hold all
        // chroma rows when chromaRowStep is 2. For 640x480 4:2:2 this gives (460800 - 307200) / 2
        // = 76800 bytes, while the reference U plane has 320 * 480 = 153600.
        const size_t chroma = (expected.size() - ref.y.size()) / 2;
        Bytes out(expected.size() + kGuard, kSentinel);
        int outLength = 0;
        int width = s.width;
        int height = s.height;
        const Bytes& au = s.accessUnits[i];
        const int r = decoder->Decode(au.data(), static_cast<int>(au.size()), out.data(),
                                      &outLength, c.mode, &width, &height, 0);
        // Fatal, because the plane comparison below has no meaning if the picture has another
        // size.
        ASSERT_EQ(r, static_cast<int>(expected.size()));
        EXPECT_EQ(outLength, r);
        EXPECT_EQ(width, s.width);
        EXPECT_EQ(height, s.height);
        // Order "YVU" labels the second plane V and the third U, so a mismatch names the plane
        // that is really at that offset.
        const std::string second(1, c.order[1]);
        const std::string third(1, c.order[2]);
        EXPECT_TRUE(SamePlanes(expected, out.data(),
                               {{"Y", ref.y.size()}, {second, chroma}, {third, chroma}}));
        EXPECT_TRUE(GuardIntact(out, expected.size()));
    }
}

// The lambda at the end supplies the last part of the test name, as in
// Layouts/FramixPlanar.WritesPlanesOfTheReferenceDecode/H264Mode1. GoogleTest requires these names
// to be unique and made of letters and digits, so a new case needs a name of that form.
INSTANTIATE_TEST_SUITE_P(
    Layouts, FramixPlanar,
    testing::Values(PlanarCase{"H264Mode1", StreamKind::H264_720p, 1, "YVU", 1},
                    PlanarCase{"H264Mode4", StreamKind::H264_720p, 4, "YUV", 1},
                    PlanarCase{"H264FullRangeMode1", StreamKind::H264_720p_Full, 1, "YVU", 1},
                    PlanarCase{"Mpeg4Mode1", StreamKind::Mpeg4_4CIF, 1, "YVU", 1},
                    PlanarCase{"Mpeg4Mode4", StreamKind::Mpeg4_4CIF, 4, "YUV", 1},
                    // MJPEG 4:2:0 goes out as Y, V, U whatever the mode.
                    PlanarCase{"Mjpeg420Mode1", StreamKind::Mjpeg420, 1, "YVU", 1},
                    PlanarCase{"Mjpeg420Mode4", StreamKind::Mjpeg420, 4, "YVU", 1},
                    PlanarCase{"Mjpeg420Mode0", StreamKind::Mjpeg420, 0, "YVU", 1},
                    // MJPEG 4:2:2 drops every second chroma row; U first only in mode 4.
                    PlanarCase{"Mjpeg422Mode4", StreamKind::Mjpeg422, 4, "YUV", 2},
                    PlanarCase{"Mjpeg422Mode1", StreamKind::Mjpeg422, 1, "YVU", 2},
                    PlanarCase{"Mjpeg422Mode0", StreamKind::Mjpeg422, 0, "YVU", 2},
                    // Odd sizes keep the last chroma column and row: the planes fill the
                    // reported 4:2:0 size exactly.
                    PlanarCase{"Mjpeg422OddSizeMode4", StreamKind::Mjpeg422Odd, 4, "YUV", 2}),
    [](const testing::TestParamInfo<PlanarCase>& info) { return std::string(info.param.name); });

// Checks the 4:2:2 layout with plain offsets and without LayOut, so a mistake in that helper
// cannot hide one in the decoder. Luma takes 640 * 480 = 307200 bytes, U starts there, V starts
// 76800 bytes later at 384000, and the picture ends at 460800.
TEST(FramixMjpeg422, ModeFourGivesLumaThenTwoQuarterPlanes) {
    const TestStream& s = GetStream(StreamKind::Mjpeg422);
    DecoderHolder decoder = OpenFor(s);
    Bytes out(460800 + kGuard, kSentinel);
    int outLength = 0;
    int width = 640;
    int height = 480;
    const Bytes& au = s.accessUnits[0];
    EXPECT_EQ(decoder->Decode(au.data(), static_cast<int>(au.size()), out.data(), &outLength, 4,
                              &width, &height, 0),
              307200 + 2 * 320 * 240);
    const RefPicture& ref = s.reference[0];
    // The row arithmetic below relies on full-height chroma: output row 239 is compared with
    // source row 478, which exists only if the reference has 480 chroma rows.
    ASSERT_EQ(ref.chromaWidth, 320);
    ASSERT_EQ(ref.chromaHeight, 480);
    // Chroma row r of the output is row 2r of the 4:2:2 picture.
    for (int r : {0, 1, 119, 239}) {
        EXPECT_EQ(0, std::memcmp(out.data() + 307200 + r * 320, ref.u.data() + 2 * r * 320, 320))
            << "U row " << r;
        EXPECT_EQ(
            0, std::memcmp(out.data() + 307200 + 76800 + r * 320, ref.v.data() + 2 * r * 320, 320))
            << "V row " << r;
    }
    EXPECT_TRUE(GuardIntact(out, 460800));
}

struct RgbCase {
    const char* name;
    StreamKind stream;
};

void PrintTo(const RgbCase& c, std::ostream* os) {
    *os << c.name;
}

class FramixRgb : public testing::TestWithParam<RgbCase> {};

TEST_P(FramixRgb, ModeZeroMatchesReferenceConversion) {
    const TestStream& s = GetStream(GetParam().stream);
    DecoderHolder decoder = OpenFor(s);
    // The cast comes first so that the whole product is computed as size_t. RGB24 takes three
    // bytes a pixel, so 1280x720 gives 2764800 bytes.
    const size_t size = static_cast<size_t>(s.width) * s.height * 3;
    for (size_t i = 0; i < s.accessUnits.size(); ++i) {
        SCOPED_TRACE(testing::Message() << s.name << " access unit " << i);
        Bytes out(size + kGuard, kSentinel);
        int outLength = 0;
        int width = s.width;
        int height = s.height;
        const Bytes& au = s.accessUnits[i];
        ASSERT_EQ(decoder->Decode(au.data(), static_cast<int>(au.size()), out.data(), &outLength,
                                  FRAMIX_OUTPUT_RGB24, &width, &height, 0),
                  static_cast<int>(size));
        // The RGB result comes from a colour conversion, so it is compared with a tolerance of 2
        // instead of byte for byte.
        EXPECT_TRUE(WithinTolerance(ReferenceRgb(s.reference[i]), out.data(), 2));
        EXPECT_TRUE(GuardIntact(out, size));
    }
}

// Limited range, full range (decoded as YUVJ420P), and MPEG-4.
INSTANTIATE_TEST_SUITE_P(Streams, FramixRgb,
                         testing::Values(RgbCase{"H264", StreamKind::H264_720p},
                                         RgbCase{"H264FullRange", StreamKind::H264_720p_Full},
                                         RgbCase{"Mpeg4", StreamKind::Mpeg4_4CIF}),
                         [](const testing::TestParamInfo<RgbCase>& info) {
                             return std::string(info.param.name);
                         });

// Opens a 1280x720 stream as 640x480. The first Decode must report the real size through its
// return value, length, width and height; the caller then passes the corrected width and height
// back in, and the second call delivers pixels.
TEST(FramixDecode, LearnsTheSizeFromTheFirstPicture) {
    struct Case {
        int mode;
        int size;
    };
    const TestStream& s = GetStream(StreamKind::H264_720p);
    // The expected sizes are 1382400 bytes for the planar mode and 2764800 for RGB24. The buffer
    // has room for the full picture from the start, so a copy made too early would show up in it.
    for (const Case& c : {Case{1, 1280 * 720 * 3 / 2}, Case{0, 1280 * 720 * 3}}) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode);
        DecoderHolder decoder(SharedModule().Create(6));
        ASSERT_TRUE(decoder->Open(6, 640, 480, 0, 0, nullptr));
        Bytes out(static_cast<size_t>(c.size) + kGuard, kSentinel);
        int outLength = 0;
        int width = 640;
        int height = 480;
        const Bytes& first = s.accessUnits[0];
        EXPECT_EQ(decoder->Decode(first.data(), static_cast<int>(first.size()), out.data(),
                                  &outLength, c.mode, &width, &height, 0),
                  c.size);
        EXPECT_EQ(outLength, c.size);
        EXPECT_EQ(width, 1280);
        EXPECT_EQ(height, 720);
        EXPECT_TRUE(GuardIntact(out, 0)) << "nothing is copied at the wrong size";

        // Width and height still hold the 1280x720 written by the first call, which is what lets
        // this call copy. The result is compared with reference 1, since the first picture was
        // decoded even though its pixels were not handed out.
        const Bytes& next = s.accessUnits[1];
        EXPECT_EQ(decoder->Decode(next.data(), static_cast<int>(next.size()), out.data(),
                                  &outLength, c.mode, &width, &height, 0),
                  c.size);
        if (c.mode == 1) {
            const RefPicture& ref = s.reference[1];
            EXPECT_TRUE(
                SamePlanes(LayOut(ref, "YVU"), out.data(),
                           {{"Y", ref.y.size()}, {"V", ref.v.size()}, {"U", ref.u.size()}}));
        } else {
            EXPECT_TRUE(WithinTolerance(ReferenceRgb(s.reference[1]), out.data(), 2));
        }
        EXPECT_TRUE(GuardIntact(out, static_cast<size_t>(c.size)));
    }
}

// For a layout the decoder does not support, Decode must return the caller's own length and leave
// length, size and buffer as they were.
TEST(FramixDecode, WritesNothingForAPictureItCannotLayOut) {
    struct Case {
        const char* name;
        StreamKind stream;
        int mode;
    };
    const Case cases[] = {
        {"H.264 4:2:2 in mode 1", StreamKind::H264_422, 1},
        {"H.264 4:2:2 in mode 4", StreamKind::H264_422, 4},
        {"H.264 4:2:2 in mode 0", StreamKind::H264_422, 0},
        {"MJPEG 4:4:4 in mode 4", StreamKind::Mjpeg444, 4},
        {"MJPEG 4:4:4 in mode 1", StreamKind::Mjpeg444, 1},
        {"H.264 in mode 2", StreamKind::H264_720p, 2},
        {"MPEG-4 in mode 5", StreamKind::Mpeg4_4CIF, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TestStream& s = GetStream(c.stream);
        DecoderHolder decoder = OpenFor(s);
        // Both the right size and a wrong one: neither may report a picture.
        for (int w : {s.width, 320}) {
            // Three bytes a pixel is enough for 4:4:4 planes or RGB24, so a picture copied by
            // mistake would land inside the buffer and be seen.
            Bytes out(static_cast<size_t>(s.width) * s.height * 3 + kGuard, kSentinel);
            int outLength = 4321;
            // With 320 the size differs from the stream's, the situation in which a supported
            // picture would have its real size reported. Here the wrong width must stay as it is.
            int width = w;
            int height = s.height;
            const Bytes& au = s.accessUnits[0];
            EXPECT_EQ(decoder->Decode(au.data(), static_cast<int>(au.size()), out.data(),
                                      &outLength, c.mode, &width, &height, 0),
                      4321);
            EXPECT_EQ(outLength, 4321);
            EXPECT_EQ(width, w);
            EXPECT_EQ(height, s.height);
            EXPECT_TRUE(GuardIntact(out, 0));
        }
    }
}

TEST(FramixDecode, HalfAnAccessUnitLeavesTheLengthUnchanged) {
    // The first half of each key frame, and of a later frame: no complete picture.
    for (StreamKind kind : {StreamKind::H264_720p, StreamKind::Mpeg4_4CIF}) {
        const TestStream& s = GetStream(kind);
        // Unit 0 is cut with no earlier picture in the decoder; unit 3 is cut after three whole
        // units, when the decoder already has pictures that it could wrongly hand out again.
        for (size_t unit : {size_t{0}, size_t{3}}) {
            SCOPED_TRACE(testing::Message() << s.name << " access unit " << unit);
            DecoderHolder decoder = OpenFor(s);
            Bytes out(static_cast<size_t>(s.width) * s.height * 3 / 2 + kGuard, kSentinel);
            for (size_t i = 0; i < unit; ++i) {
                int outLength = 0;
                int width = s.width;
                int height = s.height;
                const Bytes& au = s.accessUnits[i];
                decoder->Decode(au.data(), static_cast<int>(au.size()), out.data(), &outLength, 1,
                                &width, &height, 0);
            }
            // The whole units above wrote their pictures here, so the fill must be renewed before
            // the check from offset 0 can mean anything.
            std::fill(out.begin(), out.end(), kSentinel);
            const Bytes& au = s.accessUnits[unit];
            int outLength = 99;
            int width = s.width;
            int height = s.height;
            EXPECT_EQ(decoder->Decode(au.data(), static_cast<int>(au.size() / 2), out.data(),
                                      &outLength, 1, &width, &height, 0),
                      99);
            EXPECT_EQ(outLength, 99);
            EXPECT_EQ(width, s.width);
            EXPECT_TRUE(GuardIntact(out, 0));
        }
    }
}

// FFmpeg asks for padding behind its input because its bitstream readers may read past the end.
// This input has none: the next byte lies on a protected page, so reading it ends the test process
// with a fault.
TEST(FramixDecode, AccessUnitEndingAtAnUnreadablePage) {
    const long page = sysconf(_SC_PAGESIZE);
    for (StreamKind kind : {StreamKind::H264_720p, StreamKind::Mpeg4_4CIF, StreamKind::Mjpeg420}) {
        const TestStream& s = GetStream(kind);
        SCOPED_TRACE(s.name);
        DecoderHolder decoder = OpenFor(s);
        const Bytes& au = s.accessUnits[0];
        // Rounds the size up to whole pages. With 4096-byte pages, a unit of 5000 bytes gives 9095
        // / 4096 = 2 pages, or 8192 bytes, and the data then starts at offset 3192.
        const size_t readable = (au.size() + page - 1) / page * page;
        auto* map = static_cast<uint8_t*>(mmap(nullptr, readable + page, PROT_READ | PROT_WRITE,
                                               MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
        ASSERT_NE(map, MAP_FAILED);
        // Fatal, because without the protected page an overread would go unnoticed and the test
        // would prove nothing.
        ASSERT_EQ(mprotect(map + readable, page, PROT_NONE), 0);
        uint8_t* data = map + readable - au.size();  // ends exactly at the page boundary
        std::memcpy(data, au.data(), au.size());
        const RefPicture& ref = s.reference[0];
        Bytes out(ref.y.size() + ref.u.size() + ref.v.size());
        int outLength = 0;
        int width = s.width;
        int height = s.height;
        EXPECT_EQ(decoder->Decode(data, static_cast<int>(au.size()), out.data(), &outLength, 1,
                                  &width, &height, 0),
                  static_cast<int>(out.size()));
        EXPECT_TRUE(SamePlanes(LayOut(ref, "YVU"), out.data(),
                               {{"Y", ref.y.size()}, {"V", ref.v.size()}, {"U", ref.u.size()}}));
        munmap(map, readable + page);
    }
}

TEST(FramixDecode, NullPointersAndNonPositiveLengthsChangeNothing) {
    const TestStream& s = GetStream(StreamKind::Mjpeg420);
    DecoderHolder decoder = OpenFor(s);
    const Bytes& au = s.accessUnits[0];
    Bytes out(460800 + kGuard, kSentinel);
    struct Case {
        const char* name;
        // True passes the real pointer and false passes null, so each row spoils a single
        // argument.
        bool data, buffer, width, height;
        int length;
    };
    const int full = static_cast<int>(au.size());
    const Case cases[] = {
        {"null data", false, true, true, true, full},
        {"zero length", true, true, true, true, 0},
        {"negative length", true, true, true, true, -5},
        {"null out buffer", true, false, true, true, full},
        {"null width", true, true, false, true, full},
        {"null height", true, true, true, false, full},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int outLength = 77;
        int width = 640;
        int height = 480;
        EXPECT_EQ(decoder->Decode(c.data ? au.data() : nullptr, c.length,
                                  c.buffer ? out.data() : nullptr, &outLength, 1,
                                  c.width ? &width : nullptr, c.height ? &height : nullptr, 0),
                  77);
        EXPECT_EQ(outLength, 77);
        EXPECT_EQ(width, 640);
        EXPECT_EQ(height, 480);
        EXPECT_TRUE(GuardIntact(out, 0));
    }
    // The length pointer is tested apart from the table: with no caller's length to give back, the
    // return value must be 0.
    int width = 640;
    int height = 480;
    EXPECT_EQ(decoder->Decode(au.data(), full, out.data(), nullptr, 1, &width, &height, 0), 0);
    EXPECT_TRUE(GuardIntact(out, 0));
    // The decoder is still whole.
    int outLength = 0;
    // The same unit can be decoded here because an MJPEG frame does not depend on other frames. A
    // full 640x480 4:2:0 picture of 460800 bytes shows that the refused calls left the decoder
    // usable.
    EXPECT_EQ(decoder->Decode(au.data(), full, out.data(), &outLength, 1, &width, &height, 0),
              460800);
}

}  // namespace
}  // namespace framix_test
